// tolm-sheetreader: reads the first worksheet of a user's spreadsheet in a process of its own
// and streams its cells to standard output, so that a damaged file which makes a reader
// library misbehave can only end this short-lived process, never the program.
//
// Usage: tolm-sheetreader FILE. Output (QDataStream, Qt 6.4 format): "SHT1", the column and
// row counts, then per row its number of cells and (column, text) pairs, then "END1". Exit
// code 0 on success, 2 when the file is no readable spreadsheet.

#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // Memory and time are bounded whatever the file makes the libraries do.
    const rlimit memory{rlim_t(3) << 30, rlim_t(3) << 30};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);

    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    try {
        spreadsheet::SpreadsheetReader reader(QCoreApplication::arguments().at(1));
        if (reader.sheetNames().isEmpty())
            return 2;
        const spreadsheet::SheetTable table = reader.readSheet(0);
        QDataStream stream(&out);
        stream.setVersion(QDataStream::Qt_6_4);
        stream.writeRawData("SHT1", 4);
        stream << qint32(table.columnCount()) << qint32(table.rowCount());
        // Empty cells are left out, except those that keep the table's extent: the last
        // column of the first row and the first column of the last row.
        const auto sent = [&table](int r, int c) {
            return !table.cellView(r, c).isEmpty() || (r == 0 && c == table.columnCount() - 1) ||
                   (r == table.rowCount() - 1 && c == 0);
        };
        for (int r = 0; r < table.rowCount(); ++r) {
            qint32 cells = 0;
            for (int c = 0; c < table.columnCount(); ++c)
                cells += sent(r, c) ? 1 : 0;
            stream << cells;
            for (int c = 0; c < table.columnCount(); ++c) {
                if (sent(r, c))
                    stream << qint32(c) << table.cellView(r, c).toString();
            }
        }
        stream.writeRawData("END1", 4);
        out.flush();
    } catch (const spreadsheet::SpreadsheetError &) {
        return 2;
    } catch (const std::bad_alloc &) {
        return 2;
    }
    return 0;
}
