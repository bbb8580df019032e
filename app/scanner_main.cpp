// tolm-scanner: runs one device operation of the scanner dialog in a process of its own, so
// that a driver which hangs, crashes or leaves its process broken can only end this
// short-lived process, never the program; the program ends it when it does not stop in time.
//
// Usage: tolm-scanner list
//        tolm-scanner probe POSITION
//        tolm-scanner scan DEVICE MAXPAGES OPTIONS
// OPTIONS is the device settings as scanner::helper::optionsArgument writes them. During a
// scan, the end of standard input (or any byte on it) cancels. Standard output: the records of
// scanner::helper, the outcome last. Exit code 0 when the outcome was written, 2 otherwise.

#include "scanner/sane_scanner.h"
#include "scanner/scan_process.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Set from the thread that watches standard input; they outlive main's frame.
std::atomic<bool> g_cancelled{false};
int g_wakeFd = -1;

// Cancels the scan when standard input ends or brings anything.
void watchInput()
{
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
    g_cancelled = true;
    if (g_wakeFd >= 0)
        eventfd_write(g_wakeFd, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // A driver's reader that writes to a pipe its cancel has closed, and a write to a program
    // that has gone, get an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A driver that crashes leaves no core image behind.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    bool written = false;
    if (args.size() == 1 && args[0] == QLatin1String("list")) {
        // The outcome tells whether SANE could start at all; its devices may be none.
        const bool started = scanner::initialise();
        written = (!started || scanner::helper::writeRecord(out, scanner::helper::ListRecord,
                                                            scanner::helper::listPayload(scanner::devices())))
                  && scanner::helper::writeRecord(out, scanner::helper::OutcomeRecord,
                                                  scanner::helper::outcomePayload({started, started ? QString() : QStringLiteral("SANE")}));
    } else if (args.size() == 2 && args[0] == QLatin1String("probe")) {
        bool number = false;
        const int position = args[1].toInt(&number);
        if (!number)
            return 2;
        const scanner::Probe probe = scanner::probeDevice(position);
        written = (!probe.ok || scanner::helper::writeRecord(out, scanner::helper::ProbeRecord, scanner::helper::probePayload(probe)))
                  && scanner::helper::writeRecord(out, scanner::helper::OutcomeRecord,
                                                  scanner::helper::outcomePayload({probe.ok, probe.error}));
    } else if (args.size() == 4 && args[0] == QLatin1String("scan")) {
        bool number = false;
        const int maxPages = args[2].toInt(&number);
        if (!number)
            return 2;
        g_wakeFd = eventfd(0, EFD_CLOEXEC);
        std::thread(watchInput).detach();
        const scanner::ScanControl control{g_cancelled, g_wakeFd, [&out](const QImage &page) {
                                               return scanner::helper::writeRecord(out, scanner::helper::PageRecord,
                                                                                   scanner::helper::pagePayload(page));
                                           }};
        const scanner::ScanOutcome outcome =
            scanner::scanPages(args[1], scanner::helper::optionsFrom(args[3]), maxPages, control);
        written = scanner::helper::writeRecord(out, scanner::helper::OutcomeRecord,
                                               scanner::helper::outcomePayload(outcome));
    }
    return written ? 0 : 2;
}
