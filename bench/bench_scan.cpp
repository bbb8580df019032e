// Scans one page at 1200 dpi in colour from SANE's test device through the scan helper, as the
// scanner dialog does, and measures how long the window's thread is held up at most while the
// page comes: the longest gap between the ticks of a 5 ms timer, from the start of the scan to
// its end. The page is 80 × 100 mm (3780 × 4724 pixels, 71 MB) unless the first argument gives
// its width and height in millimetres ("210x297": A4, 557 MB). Baseline, in the same run: one
// copy of a page of that size into new memory. Prints the median and the worst of the runs.

#include "bench_stats.h"
#include "scanner/scan_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kRuns = 5;
constexpr int kDpi = 1200;

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct Scan {
    double longestStallMs = 0;
    double totalMs = 0;
    QSize page;
};

Scan scanOnce(const QVariantMap &options)
{
    Scan result;
    scanner::ScanJob job(QStringLiteral("test:0"), options, 1);
    QEventLoop loop;
    QElapsedTimer clock, sinceTick;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        result.longestStallMs = std::max(result.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QObject::connect(&job, &scanner::ScanJob::pageScanned, [&](const QImage &page) { result.page = page.size(); });
    QObject::connect(&job, &scanner::ScanJob::finished, &loop, [&](bool ok, const QString &error) {
        if (!ok)
            QTextStream(stderr) << "scan failed: " << error << "\n";
        loop.quit();
    });
    clock.start();
    sinceTick.start();
    tick.start();
    job.start();
    loop.exec();
    result.longestStallMs = std::max(result.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
    result.totalMs = clock.nsecsElapsed() / 1e6;
    return result;
}

double copyOnce(qsizetype bytes)
{
    static QByteArray source;
    if (source.size() != bytes)
        source = QByteArray(bytes, 'p');
    return millisecondsOf([&] {
        QByteArray copy(bytes, Qt::Uninitialized);
        std::memcpy(copy.data(), source.constData(), size_t(bytes));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    double widthMm = 80, heightMm = 100;
    if (argc > 1) {
        const QStringList size = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x'));
        if (size.size() == 2) {
            widthMm = size[0].toDouble();
            heightMm = size[1].toDouble();
        }
    }
    // SANE's test device only, through a configuration of the benchmark's own.
    QTemporaryDir config;
    if (!writeFile(QDir(config.path()).filePath(QStringLiteral("dll.conf")), "test\n")
        || !writeFile(QDir(config.path()).filePath(QStringLiteral("test.conf")),
                      "resolution 50.0\ngeometry_max 400.0\nbr_x 80.0\nbr_y 100.0\n"))
        return 1;
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(config.path()));
    QCoreApplication app(argc, argv);
    scanner::setHelperProgram(QStringLiteral(SCANNER_HELPER_PATH));

    const QVariantMap options{{QStringLiteral("mode"), QStringLiteral("Color")},
                              {QStringLiteral("resolution"), kDpi},
                              {QStringLiteral("br-x"), widthMm},
                              {QStringLiteral("br-y"), heightMm}};
    std::vector<double> stalls, totals, copies;
    QSize page;
    for (int i = 0; i < kRuns; ++i) {
        const Scan scan = scanOnce(options);
        stalls.push_back(scan.longestStallMs);
        totals.push_back(scan.totalMs);
        page = scan.page;
        copies.push_back(copyOnce(qsizetype(page.width()) * page.height() * 4));
    }
    QTextStream out(stdout);
    out << QStringLiteral("SC1 page of %1 x %2 pixels at %3 dpi, colour (%4 MB), %5 runs\n")
               .arg(page.width())
               .arg(page.height())
               .arg(kDpi)
               .arg(qint64(page.width()) * page.height() * 4 / (1024 * 1024))
               .arg(kRuns);
    out << QStringLiteral("   window held up at most: median %1 ms, worst %2 ms\n")
               .arg(medianOf(stalls), 0, 'f', 1)
               .arg(*std::max_element(stalls.begin(), stalls.end()), 0, 'f', 1);
    out << QStringLiteral("   whole scan: median %1 ms; one copy of the page (baseline): median %2 ms\n")
               .arg(medianOf(totals), 0, 'f', 0)
               .arg(medianOf(copies), 0, 'f', 1);
    out << QStringLiteral("   longest hold-up / one page copy: %1\n").arg(medianOf(stalls) / medianOf(copies), 0, 'f', 2);
    return 0;
}
