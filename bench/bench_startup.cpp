// B5: from the start of the program to its painted login window, against a bare Qt window of
// the same size started the same way: both are fresh processes of this program on an X
// server (Xvfb, started here when none is given in BENCH_DISPLAY), timed from the start of
// the process to its report that the window's first paint has gone out. The login run makes
// the same calls as the program's main() on a program folder made by tolm-makedb. Medians of
// interleaved runs; also the time opening the database with its key takes in this process.
// Every database made now has a raw 256-bit key in its key file; the second line gives the
// same figures with the raw key handed over in TOLM_DB_KEY instead, no key file read.
//
//   bench_startup                 the benchmark
//   bench_startup --login DIR     (child) the program's start-up on the folder DIR
//   bench_startup --bare W H      (child) a bare window of W x H

#include "bench_stats.h"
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
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// Reports the first paint of the window named `windowName` (any window when empty) once the
// paint pass that drew it has finished, and ends the process.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString windowName) : m_windowName(std::move(windowName)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(watched)->window();
            if (m_windowName.isEmpty() || window->objectName() == m_windowName) {
                m_seen = true;
                const QSize size = window->size();
                QTimer::singleShot(0, [size] {
                    std::printf("painted %d %d\n", size.width(), size.height());
                    std::fflush(stdout);
                    ::_exit(0);
                });
            }
        }
        return false;
    }

private:
    QString m_windowName;
    bool m_seen = false;
};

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

int runBare(int argc, char *argv[], int width, int height)
{
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    FirstPaint probe{QString()};
    app.installEventFilter(&probe);
    QWidget window;
    window.setFixedSize(width, height);
    window.show();
    return app.exec();
}

// Milliseconds from the start of the child to its report; the report's size in `size`.
double timeChild(const QStringList &args, const QProcessEnvironment &env, QSize *size = nullptr)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), args);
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
    if (size && words.size() == 3)
        *size = QSize(words[1].toInt(), words[2].toInt());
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
    if (argc >= 4 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv, QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    XServer x;
    if (x.display().isEmpty()) {
        out << "B5: no X server (Xvfb) to start the windows on\n";
        return 1;
    }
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

        const QStringList login{QStringLiteral("--login"), folder.path()};
        QSize size;
        timeChild(login, env, &size); // fills the system's caches
        if (!size.isValid()) {
            out << "B5: the login window did not paint\n";
            return 1;
        }
        const QStringList bare{QStringLiteral("--bare"), QString::number(size.width()),
                               QString::number(size.height())};
        timeChild(bare, env);
        std::vector<double> keyed;
        const Interleaved run = interleave(
            benchRuns(9), [&] { return timeChild(bare, env); },
            [&] {
                if (!fromEnvironment)
                    keyed.push_back(keyedOpenMs(folder.path()));
                return timeChild(login, env);
            });
        if (!fromEnvironment)
            out << "B5: start to painted window under Xvfb, " << size.width() << " x " << size.height() << "\n"
                << "  bare Qt window: " << fixed(run.baselineMs(), 1) << " ms\n"
                << "  program to its painted login: " << fixed(run.measuredMs(), 1) << " ms\n"
                << "  B5 ratio (login / bare): " << fixed(run.ratio()) << "\n"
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
