// tolm-sheetreader: reads the first worksheet of a user's spreadsheet in a process of its own
// and writes its cells to standard output, so that a damaged file which makes a reader
// library misbehave can only end this short-lived process, never the program.
//
// Usage: tolm-sheetreader FILE. Output: the table's byte stream (SheetTable::writeTo).
// Exit code 0 on success, 2 when the file is no readable spreadsheet.

#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QCoreApplication>
#include <cstdio>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // Memory and time are bounded whatever the file makes the libraries do.
    const rlimit memory{rlim_t(3) << 30, rlim_t(3) << 30};
    setrlimit(RLIMIT_AS, &memory);
    const rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);
    // A file that crashes a library leaves no core image behind.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    try {
        spreadsheet::SpreadsheetReader reader(QCoreApplication::arguments().at(1));
        if (reader.sheetNames().isEmpty())
            return 2;
        static char buffer[1 << 20];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        reader.readSheet(0).writeTo(stdout);
        if (std::fflush(stdout) != 0)
            return 2;
    } catch (const spreadsheet::SpreadsheetError &) {
        return 2;
    } catch (const std::bad_alloc &) {
        return 2;
    }
    return 0;
}
