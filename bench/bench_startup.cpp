// B5: from the start of the program to its painted login window, against a bare Qt window of
// the same size started the same way: the bare window is an executable of its own that links
// only QtWidgets (bare-window), the program's start-up a fresh process of this program, both
// on an X server (Xvfb, started here when none is given in BENCH_DISPLAY) with a session bus
// (dbus-daemon, likewise), timed from the start of the process to its report that the
// window's first paint has gone out. The login run makes the same calls as the program's
// main() on a program folder made by tolm-makedb. Medians of interleaved runs, and the
// slowest run of each; also the time opening the database with its key takes in this
// process, and the shared libraries each process had loaded when its window was painted.
// Every database made now has a raw 256-bit key in its key file; the second line gives the
// same figures with the raw key handed over in TOLM_DB_KEY instead, no key file read.
//
//   bench_startup                 the benchmark
//   bench_startup --login DIR     (child) the program's start-up on the folder DIR

#include "bench_stats.h"
#include "first_paint.h"
#include "catalogue/category_window.h"
#include "core/archive_application.h"
#include "core/startup.h"
#include "db/connection.h"
#include "db/database_key.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

namespace {

int runLogin(int argc, char *argv[], const QString &folder)
{
    // As main() does.
    int qtArgc = argc > 0 ? 1 : 0;
    ArchiveApplication app(qtArgc, argv);
    FirstPaint probe(QStringLiteral("Tfrm_sys_login"));
    app.installEventFilter(&probe);
    RegisterCategoryWindows();
    return RunProgram(folder, folder);
}

// What a child reported besides its time.
struct Painted {
    QSize size;
    int objects = 0; // shared objects loaded
};

// Milliseconds from the start of the child to its report.
double timeChild(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                 Painted *painted = nullptr)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    child.start(program, args);
    QByteArray output;
    while (!output.contains('\n') && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    const double ms = t.nsecsElapsed() / 1e6;
    child.waitForFinished(10000);
    if (!output.startsWith("painted")) {
        QTextStream(stderr) << "child " << args.join(' ') << " did not paint: " << output
                            << child.readAllStandardError() << "\n";
        return -1;
    }
    const QList<QByteArray> words = output.trimmed().split(' ');
    if (painted && words.size() == 4)
        *painted = {QSize(words[1].toInt(), words[2].toInt()), words[3].toInt()};
    return ms;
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
// login's texts does, before their first paint) first tries to start one itself.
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

// The time the database's open takes with its key (the key's derivation is most of it).
double keyedOpenMs(const QString &folder)
{
    const QByteArray key = db::DatabaseKey::load(folder).current.engineKey();
    return millisecondsOf([&] {
        db::Connection c;
        c.open(QDir(folder).filePath(QStringLiteral("data130.dbf")), key);
        c.close();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--login") == 0)
        return runLogin(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString bareWindow = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bare-window"));
    XServer x;
    if (x.display().isEmpty()) {
        out << "B5: no X server (Xvfb) to start the windows on\n";
        return 1;
    }
    const SessionBus bus;
    // Twice: with the raw key the program folder's key file keeps, and with a raw key given in
    // the environment, as an installation without a key file has it.
    QByteArray raw(32, '\0');
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    const QByteArray environmentKey = db::DatabaseKey::raw(raw).serialized();
    for (const bool fromEnvironment : {false, true}) {
        QTemporaryDir folder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QString::fromLatin1(db::DatabaseKey::environmentVariable()));
        if (fromEnvironment)
            env.insert(QString::fromLatin1(db::DatabaseKey::environmentVariable()),
                       QString::fromLatin1(environmentKey));
        QProcess make;
        make.setProcessEnvironment(env);
        make.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/tolm-makedb")),
                   {folder.path()});
        make.write("bench-password\n");
        make.closeWriteChannel();
        if (!make.waitForFinished(60000) || make.exitCode() != 0) {
            out << "B5: could not make the program folder: " << make.readAllStandardError() << "\n";
            return 1;
        }
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!bus.address().isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

        const QString self = QCoreApplication::applicationFilePath();
        const QStringList login{QStringLiteral("--login"), folder.path()};
        Painted program;
        timeChild(self, login, env, &program); // fills the system's caches
        if (!program.size.isValid()) {
            out << "B5: the login window did not paint\n";
            return 1;
        }
        const QStringList size{QString::number(program.size.width()), QString::number(program.size.height())};
        Painted bare;
        timeChild(bareWindow, size, env, &bare);
        std::vector<double> keyed;
        const Interleaved run = interleave(
            benchRuns(9), [&] { return timeChild(bareWindow, size, env); },
            [&] {
                if (!fromEnvironment)
                    keyed.push_back(keyedOpenMs(folder.path()));
                return timeChild(self, login, env);
            });
        const auto slowest = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
        if (!fromEnvironment)
            out << "B5: start to painted window under Xvfb, " << program.size.width() << " x "
                << program.size.height() << ", " << run.measured.size() << " runs each, "
                << (bus.address().isEmpty() ? "no session bus (dbus-daemon missing)" : "on a session bus") << "\n"
                << "  bare Qt window (QtWidgets only, " << bare.objects << " shared objects loaded): "
                << fixed(run.baselineMs(), 1) << " ms (slowest " << fixed(slowest(run.baseline), 1) << ")\n"
                << "  program to its painted login (" << program.objects << " shared objects loaded): "
                << fixed(run.measuredMs(), 1) << " ms (slowest " << fixed(slowest(run.measured), 1) << ")\n"
                << "  B5 ratio (login / bare): " << fixed(run.ratio()) << "; must (1.5): "
                << (run.ratio() <= 1.5 ? "met" : "NOT met") << ", goal (1.3): " << (run.ratio() <= 1.3 ? "met" : "not met")
                << "\n"
                << "  opening the database with its raw key from the key file (in the bench process): "
                << fixed(medianOf(keyed), 1) << " ms\n";
        else
            out << "  with the raw key given in TOLM_DB_KEY instead of the key file: bare "
                << fixed(run.baselineMs(), 1) << " ms, login " << fixed(run.measuredMs(), 1) << " ms, B5 ratio "
                << fixed(run.ratio()) << "\n";
        out.flush();
    }
    return 0;
}
