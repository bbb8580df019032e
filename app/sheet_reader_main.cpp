// tolm-sheetreader: reads the first worksheet of a user's spreadsheet in a process of its own
// and streams its cells to standard output, so that a damaged file which makes a reader
// library misbehave can only end this short-lived process, never the program.
//
// Usage: tolm-sheetreader FILE. Output, integers as 32-bit native words: "SHT2", the column
// and row counts, then per row its number of cells and per cell its column, its length in
// UTF-16 units and those units, then "END2". Exit code 0 on success, 2 when the file is no
// readable spreadsheet.

#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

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
    std::string buffer;
    buffer.reserve(1 << 20);
    const auto flush = [&buffer] {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size())
            throw spreadsheet::SpreadsheetError(QStringLiteral("output"));
        buffer.clear();
    };
    const auto put = [&buffer](qint32 value) { buffer.append(reinterpret_cast<const char *>(&value), 4); };
    try {
        spreadsheet::SpreadsheetReader reader(QCoreApplication::arguments().at(1));
        if (reader.sheetNames().isEmpty())
            return 2;
        const spreadsheet::SheetTable table = reader.readSheet(0);
        buffer.append("SHT2", 4);
        put(table.columnCount());
        put(table.rowCount());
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
            put(cells);
            for (int c = 0; c < table.columnCount(); ++c) {
                if (!sent(r, c))
                    continue;
                const QStringView text = table.cellView(r, c);
                put(c);
                put(qint32(text.size()));
                buffer.append(reinterpret_cast<const char *>(text.utf16()), std::size_t(text.size()) * 2);
            }
            if (buffer.size() >= (1 << 20))
                flush();
        }
        buffer.append("END2", 4);
        flush();
        std::fflush(stdout);
    } catch (const spreadsheet::SpreadsheetError &) {
        return 2;
    } catch (const std::bad_alloc &) {
        return 2;
    }
    return 0;
}
