// B5: from the start of the installed program to its painted login window, against a bare Qt
// window of the same size showing the same kind of content: an executable that links only
// QtWidgets (bare-window) with the login's two Chinese labels and two line edits in the
// program's font; beside it the same bare window empty. Every process is started the same
// way, as a plain process (posix_spawn) on an X server (Xvfb, started here when none is given
// in BENCH_DISPLAY) with a session bus (dbus-daemon, likewise), and timed by the same
// observer: bench-first-flush, preloaded into it, takes the place of QBackingStore::flush and
// notes the monotonic clock once the first frame has reached the X server (the starter
// notes the clock just before it starts the process). The program is the tolm just built,
// copied into a program folder of its own whose database tolm-makedb made, as scripts/run
// installs it. Medians of interleaved runs (the order turning from run to run) and the
// slowest run of each.
//
// The program runs twice over: with its raw key in the key file, and with the same raw key
// given in TOLM_DB_KEY, in a program folder made with the key in the environment (no key
// file), as such an installation is made.

#include "bench_stats.h"
#include "core/base_dm.h"
#include "core/startup.h"
#include "db/database_key.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcess>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What the observer wrote when the process's first frame was shown.
struct Frame {
    double ms = -1; // from the start of the process
    QSize size;
    int objects = 0; // shared objects loaded
    bool ok() const { return ms >= 0; }
};

// The texts as the array of C strings that exec takes, ending in a null pointer.
std::vector<char *> nullTerminated(QList<QByteArray> &texts)
{
    std::vector<char *> out;
    for (QByteArray &t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Starts program with args and the environment given as a plain process and waits for the
// frame its observer reports (and for its end, which the observer brings about).
Frame timeFirstFrame(const QString &program, const QStringList &args, const QStringList &environment,
                     const QString &reportPath)
{
    QFile::remove(reportPath);
    QList<QByteArray> argStore{QFile::encodeName(program)}, envStore;
    for (const QString &a : args)
        argStore << a.toLocal8Bit();
    for (const QString &e : environment)
        envStore << e.toLocal8Bit();
    std::vector<char *> argv = nullTerminated(argStore), envp = nullTerminated(envStore);

    pid_t pid = 0;
    const double start = monotonicMs();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return {};
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 30000 && !ended; waited += 2) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            QThread::msleep(2);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return {};
    }
    QFile report(reportPath);
    if (!report.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> words = report.readAll().trimmed().split(' ');
    if (words.size() != 4)
        return {};
    Frame frame;
    frame.ms = words[0].toLongLong() / 1e6 - start;
    frame.size = QSize(words[1].toInt(), words[2].toInt());
    frame.objects = words[3].toInt();
    return frame;
}

// An X server of our own for the children, unless BENCH_DISPLAY names one.
class XServer {
public:
    XServer()
    {
        m_display = qEnvironmentVariable("BENCH_DISPLAY");
        if (!m_display.isEmpty())
            return;
        for (int n = 91; n < 140; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                    QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                return;
            for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
                QThread::msleep(50);
            m_display = QStringLiteral(":%1").arg(n);
            return;
        }
    }
    ~XServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// A session bus of our own for the children, as every desktop has one, unless the environment
// names one: without it each Qt program that asks the bus something (the accessibility of the
// texts does, before their first paint) first tries to start one itself.
class SessionBus {
public:
    SessionBus()
    {
        m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (!m_address.isEmpty())
            return;
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// A program folder as scripts/run installs one: the program copied in, the database made by
// tolm-makedb (with the key given in the environment when there is one).
bool installProgram(const QString &folder, const QString &build, const QByteArray &environmentKey, QTextStream &out)
{
    // A new program folder is its owner's alone.
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFile::copy(QDir(build).filePath(QStringLiteral("app/tolm")), QDir(folder).filePath(QStringLiteral("tolm")))) {
        out << "B5: could not copy the program into " << folder << "\n";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(db::DatabaseKey::environmentVariable()));
    if (!environmentKey.isEmpty())
        env.insert(QString::fromLatin1(db::DatabaseKey::environmentVariable()), QString::fromLatin1(environmentKey));
    QProcess make;
    make.setProcessEnvironment(env);
    make.start(QDir(build).filePath(QStringLiteral("app/tolm-makedb")), {folder});
    make.write("bench-password\n");
    make.closeWriteChannel();
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        out << "B5: could not make the database: " << make.readAllStandardError() << "\n";
        return false;
    }
    return true;
}

struct Subject {
    QString name;
    QString program;
    QStringList args;
    QStringList environment; // added to the common one
    std::vector<double> ms;
    Frame frame; // of the first run
    double median() const { return medianOf(ms); }
    double slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString build = QDir::cleanPath(benchDir + QStringLiteral("/.."));
    XServer x;
    if (x.display().isEmpty()) {
        out << "B5: no X server (Xvfb) to start the windows on\n";
        return 1;
    }
    const SessionBus bus;
    QTemporaryDir work; // program folders, runtime folder, the observer's reports
    const QString runtime = QDir(work.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString withKeyFile = QDir(work.path()).filePath(QStringLiteral("program"));
    const QString withoutKeyFile = QDir(work.path()).filePath(QStringLiteral("program-env"));
    QByteArray raw(32, '\0');
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray environmentKey = db::DatabaseKey::raw(raw).serialized();
    if (!installProgram(withKeyFile, build, QByteArray(), out) || !installProgram(withoutKeyFile, build, environmentKey, out))
        return 1;

    const QString reportPath = QDir(work.path()).filePath(QStringLiteral("frame"));
    QStringList common;
    for (const char *name : {"PATH", "HOME", "LANG", "LC_ALL", "USER", "LOGNAME"})
        if (qEnvironmentVariableIsSet(name))
            common << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    common << QStringLiteral("DISPLAY=") + x.display() << QStringLiteral("QT_QPA_PLATFORM=xcb")
           << QStringLiteral("XDG_RUNTIME_DIR=") + runtime
           << QStringLiteral("LD_PRELOAD=") + QDir(benchDir).filePath(QStringLiteral("bench-first-flush.so"))
           << QStringLiteral("BENCH_FIRST_FLUSH_FILE=") + reportPath;
    if (!bus.address().isEmpty())
        common << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address();

    // The login's size and font, as the program shows it.
    const QString bare = QDir(benchDir).filePath(QStringLiteral("bare-window"));
    std::vector<Subject> subjects{
        {QStringLiteral("program, key file"), QDir(withKeyFile).filePath(QStringLiteral("tolm")), {}, {}, {}, {}},
        {QStringLiteral("program, TOLM_DB_KEY"), QDir(withoutKeyFile).filePath(QStringLiteral("tolm")), {},
         {QStringLiteral("TOLM_DB_KEY=") + QString::fromLatin1(environmentKey)}, {}, {}},
        {QStringLiteral("bare window, labels and edits"), bare, {}, {}, {}, {}},
        {QStringLiteral("bare window, empty"), bare, {}, {}, {}, {}},
    };
    const auto run = [&](Subject &s) { return timeFirstFrame(s.program, s.args, common + s.environment, reportPath); };
    Subject &program = subjects[0];
    program.frame = run(program); // also fills the system's caches
    // The login is the first window and sizes itself to its built-in picture.
    if (!program.frame.ok() || program.frame.size != QSize(500, 310)) {
        out << "B5: the program's first window was not its login (" << program.frame.size.width() << " x "
            << program.frame.size.height() << ")\n";
        return 1;
    }
    const QStringList size{QString::number(program.frame.size.width()), QString::number(program.frame.size.height())};
    // The program's login font, and the faces the program has it stand for.
    PreferSimplifiedChineseGlyphs();
    subjects[2].args = size + QStringList{DefaultSysFontName(), QString::number(kDefaultSysFontSize)}
                       + QFont::substitutes(DefaultSysFontName());
    subjects[3].args = size;
    for (std::size_t i = 1; i < subjects.size(); ++i) {
        subjects[i].frame = run(subjects[i]);
        if (!subjects[i].frame.ok()) {
            out << "B5: " << subjects[i].name << " showed no window\n";
            return 1;
        }
    }
    const int runs = benchRuns(21);
    const QString loadBefore = machineLoad();
    for (int r = 0; r < runs; ++r)
        for (std::size_t k = 0; k < subjects.size(); ++k) {
            Subject &s = subjects[(k + std::size_t(r)) % subjects.size()];
            const Frame f = run(s);
            if (!f.ok()) {
                out << "B5: " << s.name << " showed no window in run " << r + 1 << "\n";
                return 1;
            }
            s.ms.push_back(f.ms);
        }

    const Subject &fromEnvironment = subjects[1], &content = subjects[2], &empty = subjects[3];
    out << "B5: start of a plain process to its window's first frame under Xvfb (the frame's flush reaching "
           "the X server, seen by the preloaded bench-first-flush in every process alike), "
        << program.frame.size.width() << " x " << program.frame.size.height() << ", " << runs
        << " interleaved runs each, " << (bus.address().isEmpty() ? "no session bus (dbus-daemon missing)" : "on a session bus")
        << ", load before " << loadBefore << "\n";
    for (const Subject &s : subjects)
        out << "  " << s.name << " (" << s.frame.objects << " shared objects loaded): median " << fixed(s.median(), 1)
            << " ms, slowest " << fixed(s.slowest(), 1) << " ms\n";
    const double ratio = program.median() / content.median();
    out << "  B5 ratio (program / bare window with labels and edits): " << fixed(ratio) << "; must (1.5): "
        << (ratio <= 1.5 ? "met" : "NOT met") << ", goal (1.3): " << (ratio <= 1.3 ? "met" : "not met") << "\n"
        << "  program / empty bare window: " << fixed(program.median() / empty.median()) << "\n";
    const double environmentRatio = fromEnvironment.median() / content.median();
    const double keySources = fromEnvironment.median() / program.median();
    out << "  with the raw key in TOLM_DB_KEY: B5 ratio " << fixed(environmentRatio) << "; must (1.5): "
        << (environmentRatio <= 1.5 ? "met" : "NOT met") << "; against the key file " << fixed(keySources)
        << "; must (no more than the key file, 5% allowed for the runs' noise, 1.05): "
        << (keySources <= 1.05 ? "met" : "NOT met") << "\n"
        << "  load afterwards " << machineLoad() << "\n";
    return 0;
}
