#pragma once

// Figures every benchmark reports the same way: the median of several runs, the baseline
// measured in the same process between the runs of what it is compared with.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double worstOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

inline double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// Runs the baseline and the measured work in turn, `runs` times each.
struct Interleaved {
    std::vector<double> baseline, measured;
    double baselineMs() const { return medianOf(baseline); }
    double measuredMs() const { return medianOf(measured); }
    double ratio() const { return measuredMs() / baselineMs(); }
    // The highest ratio of one run to the baseline run beside it.
    double worstRatio() const
    {
        double worst = 0;
        for (std::size_t i = 0; i < measured.size() && i < baseline.size(); ++i)
            worst = std::max(worst, measured[i] / baseline[i]);
        return worst;
    }
};

inline Interleaved interleave(int runs, const std::function<double()> &baseline, const std::function<double()> &measured)
{
    Interleaved r;
    for (int i = 0; i < runs; ++i) {
        r.baseline.push_back(baseline());
        r.measured.push_back(measured());
    }
    return r;
}

// The offscreen platform unless the caller chose one; before the application is made.
inline void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The benchmark's argument `index` as a whole number, or `fallback` when it is not given.
inline int benchArgument(int argc, char *argv[], int index, int fallback)
{
    return argc > index ? QString::fromLocal8Bit(argv[index]).toInt() : fallback;
}

inline int benchRuns(int fallback)
{
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS");
    return runs > 0 ? runs : fallback;
}

// The process's peak resident memory in MB since the last resetPeakMemory(); 0 when the
// system does not say.
inline double peakMemoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The process's resident memory now, in MB; 0 when the system does not say.
inline double residentMemoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

inline void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The machine's load averages (1, 5 and 15 minutes), as the system gives them.
inline QString machineLoad()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2);
}

inline QString fixed(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}
