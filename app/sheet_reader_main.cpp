// tolm-sheetreader: reads the first worksheet of a user's spreadsheet in a process of its own
// and writes its table to standard output, so that a damaged or hostile file which makes a
// reader library misbehave, or takes long, can only end this short-lived process, never the
// program.
//
// Usage: tolm-sheetreader [--cut-chars N] [--floor-bytes N] [--cell-bytes N]
//                         [--counted-columns N] [--cpu-seconds N] FILE
// The first four are the table's SheetLimits; --cpu-seconds bounds the processor time
// (120 s unless given). Output: the table's block (SheetTable::writeTo), which the program
// maps as it lies.
// Exit code 0 on success, 2 when the file is no readable spreadsheet or passes a limit; the
// output is then the reason, as UTF-8 text for the user. Exit code 2 without a reason: the
// arguments were not this program's, or the table could not be written out.

#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Takes the option "--name N" out of the arguments into `value`, which keeps its value when
// the option is not given; false when the number is missing or no number.
bool takeOption(QStringList &args, const QString &name, std::uint64_t &value)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return true;
    bool ok = false;
    value = at + 1 < args.size() ? args.at(at + 1).toULongLong(&ok) : 0;
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
    return ok;
}

// Refuses the file: the reason is the output.
int refuse(const QString &reason)
{
    const QByteArray text = reason.toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Memory and time are bounded whatever the file makes the libraries do. (Built with
    // AddressSanitizer, the program has reserved the address space of its shadow memory
    // before it starts: no bound on the address space leaves it room to run.)
#ifndef __SANITIZE_ADDRESS__
    const rlimit memory{rlim_t(3) << 30, rlim_t(3) << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // A file that crashes a library leaves no core image behind.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    // The arguments as QCoreApplication gives them (local 8-bit is UTF-8 here). Nothing in
    // this program needs an application object, and making one delays the reading.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    std::uint64_t cutChars = 0, countedColumns = 0, cpuSeconds = 120;
    spreadsheet::SheetLimits limits;
    if (!takeOption(args, QStringLiteral("--cut-chars"), cutChars)
        || !takeOption(args, QStringLiteral("--floor-bytes"), limits.floorBytes)
        || !takeOption(args, QStringLiteral("--cell-bytes"), limits.cellBytes)
        || !takeOption(args, QStringLiteral("--counted-columns"), countedColumns)
        || !takeOption(args, QStringLiteral("--cpu-seconds"), cpuSeconds) || args.size() != 1
        || cutChars > spreadsheet::SheetTable::kMaxCellChars || countedColumns > UINT32_MAX || cpuSeconds == 0)
        return 2;
    limits.cutChars = std::uint32_t(cutChars);
    limits.countedColumns = std::uint32_t(countedColumns);
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    spreadsheet::SheetTable table;
    try {
        spreadsheet::SpreadsheetReader reader(args.first());
        table = reader.readSheet(0, limits);
    } catch (const spreadsheet::SpreadsheetError &e) {
        return refuse(e.message());
    } catch (const std::bad_alloc &) {
        // The memory this process may take ran out.
        return refuse(spreadsheet::unreadableWorkbookText(args.first(), QStringLiteral("文件太大，读取程序的内存不够")));
    }
    try {
        table.writeTo(STDOUT_FILENO);
    } catch (const spreadsheet::SpreadsheetError &) {
        return 2;
    }
    return 0;
}
