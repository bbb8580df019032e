// tolm-sheetreader: reads the first worksheet of a user's spreadsheet in a process of its own
// and writes its table to standard output, so that a damaged or hostile file which makes a
// reader library misbehave, or takes long, can only end this short-lived process, never the
// program.
//
// Usage: tolm-sheetreader [--cut-chars N] [--floor-bytes N] [--cell-bytes N]
//                         [--counted-columns N] [--cpu-seconds N] [--memory-mib N] FILE
// The first four are the table's SheetLimits; --cpu-seconds bounds the processor time
// (120 s unless given), --memory-mib the address space (3072 MiB unless given). Output: the
// table's block (SheetTable::writeTo), which the program maps as it lies.
// Exit code 0 on success, 2 when the file is no readable spreadsheet or passes a limit; the
// output is then the reason, as UTF-8 text for the user. Exit code 2 without a reason: the
// arguments were not this program's, or the table could not be written out. Exit code 3: the
// file could not be read for a reason that is not the file's (the system leaves the program
// less memory than it gives itself), the output being that reason.

#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QDir>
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

// The address space the program gives itself unless told otherwise: a file that needs more
// is too large.
constexpr std::uint64_t kOwnMemoryMiB = 3072;

// Ends with the reason as the output.
int fail(const QString &reason, int exitCode = spreadsheet::kReaderRefusedTheFile)
{
    const QByteArray text = reason.toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return exitCode;
}

// Bounds the address space to the program's own bound; where the system allows less, to
// what it allows. True when the bound is the program's own.
bool boundMemory(rlim_t ownBytes)
{
    // (Built with AddressSanitizer, the program has reserved the address space of its shadow
    // memory before it starts: no bound on the address space leaves it room to run.)
#ifdef __SANITIZE_ADDRESS__
    return false;
#else
    const rlimit own{ownBytes, ownBytes};
    if (setrlimit(RLIMIT_AS, &own) == 0)
        return true;
    rlimit allowed{};
    if (getrlimit(RLIMIT_AS, &allowed) == 0) {
        allowed.rlim_cur = allowed.rlim_max;
        setrlimit(RLIMIT_AS, &allowed);
    }
    return false;
#endif
}

// The memory ran out: for the file's size under the program's own bound, else under the
// system's.
int outOfMemory(const QString &path, bool ownBound, std::uint64_t ownMiB)
{
    if (ownBound)
        return fail(spreadsheet::unreadableWorkbookText(path, QStringLiteral("文件太大，读取程序的内存不够")));
    rlimit allowed{};
    const QString file = QDir::toNativeSeparators(path);
    if (getrlimit(RLIMIT_AS, &allowed) == 0 && allowed.rlim_cur != RLIM_INFINITY)
        return fail(QStringLiteral("读取EXCEL文件的程序在读取文件 %1 时内存不够,与此文件无关:系统只允许它使用 %2 MB 内存,"
                                   "少于它应有的 %3 MB。请放宽系统对程序内存的限制(ulimit -v)后再导入。")
                        .arg(file)
                        .arg(allowed.rlim_cur >> 20)
                        .arg(ownMiB),
                    spreadsheet::kReaderCouldNotRead);
    return fail(QStringLiteral("读取EXCEL文件的程序在读取文件 %1 时内存不够,与此文件无关:系统的内存已经用尽。"
                               "请关闭其它程序后再导入。")
                    .arg(file),
                spreadsheet::kReaderCouldNotRead);
}

} // namespace

int main(int argc, char *argv[])
{
    // A file that crashes a library leaves no core image behind.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    // The arguments as QCoreApplication gives them (local 8-bit is UTF-8 here). Nothing in
    // this program needs an application object, and making one delays the reading.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    std::uint64_t cutChars = 0, countedColumns = 0, cpuSeconds = 120, memoryMiB = kOwnMemoryMiB;
    spreadsheet::SheetLimits limits;
    if (!takeOption(args, QStringLiteral("--cut-chars"), cutChars)
        || !takeOption(args, QStringLiteral("--floor-bytes"), limits.floorBytes)
        || !takeOption(args, QStringLiteral("--cell-bytes"), limits.cellBytes)
        || !takeOption(args, QStringLiteral("--counted-columns"), countedColumns)
        || !takeOption(args, QStringLiteral("--cpu-seconds"), cpuSeconds)
        || !takeOption(args, QStringLiteral("--memory-mib"), memoryMiB) || args.size() != 1
        || cutChars > spreadsheet::SheetTable::kMaxCellChars || countedColumns > UINT32_MAX || cpuSeconds == 0
        || memoryMiB == 0 || memoryMiB > (std::uint64_t(1) << 40))
        return 2;
    limits.cutChars = std::uint32_t(cutChars);
    limits.countedColumns = std::uint32_t(countedColumns);
    // Memory and time are bounded whatever the file makes the libraries do.
    const bool ownMemoryBound = boundMemory(rlim_t(memoryMiB) << 20);
    const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    spreadsheet::SheetTable table;
    try {
        spreadsheet::SpreadsheetReader reader(args.first());
        table = reader.readSheet(0, limits);
    } catch (const spreadsheet::SpreadsheetError &e) {
        return fail(e.message());
    } catch (const std::bad_alloc &) {
        return outOfMemory(args.first(), ownMemoryBound, memoryMiB);
    }
    try {
        table.writeTo(STDOUT_FILENO);
    } catch (const spreadsheet::SpreadsheetError &) {
        return 2;
    }
    return 0;
}
