#include "core/archive_application.h"
#include "core/base_var.h"
#include "core/startup.h"
#include "core/base_func.h"
#include "core/sys_login.h"
#include "core/sys_main.h"
#include "auth/password_hash.h"
#include "db/database_key.h"
#include "private_tmpdir.h"
#include "scripted_presenter.h"
#include "shell/private_temp_folder.h"
#include "shell/single_instance_guard.h"
#include "test_database.h"
#include "window_driver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QCalendarWidget>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include <optional>
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every allocation of the database engine fails while it lives: the engine is shut down and
// started again on an allocator that refuses, and afterwards on its own again. No connection
// may be open meanwhile.
class EngineOutOfMemory {
public:
    EngineOutOfMemory()
    {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_GETMALLOC, &s_engines);
        sqlite3_mem_methods refusing = s_engines;
        refusing.xMalloc = [](int) -> void * { return nullptr; };
        refusing.xRealloc = [](void *, int) -> void * { return nullptr; };
        sqlite3_config(SQLITE_CONFIG_MALLOC, &refusing);
    }
    ~EngineOutOfMemory()
    {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &s_engines);
        sqlite3_initialize();
    }
    EngineOutOfMemory(const EngineOutOfMemory &) = delete;
    EngineOutOfMemory &operator=(const EngineOutOfMemory &) = delete;

private:
    static inline sqlite3_mem_methods s_engines{};
};

} // namespace

// The program's run as a whole: the instance check, the data module, the login and the
// main window with its message loop.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PasswordHash::setCost(PasswordHash::Cost::Minimal); }
    void init();
    void cleanup();

    void goodDatabaseLogsInAndRuns();
    void exitInTheFirstLoginEndsWithoutMainWindow();
    void unusableDatabaseStillShowsTheLogin_data();
    void unusableDatabaseStillShowsTheLogin();
    void refusedStartOpensNothing_data();
    void refusedStartOpensNothing();
    void lockFilesNotTheUsersAreNoCopyRunning_data();
    void lockFilesNotTheUsersAreNoCopyRunning();
    void startRemovesTheTempFoldersOfKilledRuns();
    void chineseLocaleWhateverTheSystems();
    void chineseCharactersInSimplifiedShapes();
    void chineseButtonTexts();

private:
    static QByteArray fileHash(const QString &path);
    // Answers the login dialog with "退  出" (and closes any other window that comes first).
    static void exitTheLogin(QWidget *window);
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_guardFolder;
};

void TestStartup::init()
{
    m_db = std::make_unique<TestDatabase>();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
}

void TestStartup::cleanup()
{
    m_db.reset();
    qunsetenv(db::DatabaseKey::environmentVariable());
    Globals().reset();
    ClearTermination();
}

void TestStartup::exitTheLogin(QWidget *window)
{
    if (auto *dialog = qobject_cast<Tfrm_sys_login *>(window))
        dialog->btnCancel->click();
    else
        window->close();
}

QByteArray TestStartup::fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void TestStartup::goodDatabaseLogsInAndRuns()
{
    ScriptedPresenter boxes;
    QString titleDuringLogin;
    WindowDriver login(WindowDriver::activeModal(), [&](QWidget *window) {
        titleDuringLogin = ApplicationTitle();
        auto *dialog = qobject_cast<Tfrm_sys_login *>(window);
        if (!dialog) {
            window->close();
            return;
        }
        dialog->edtbh->setFocus();
        dialog->edtbh->setText(QStringLiteral("0000"));
        dialog->edtpassword->setFocus(Qt::TabFocusReason);
        dialog->edtpassword->setText(TestDatabase::adminPassword());
        dialog->btnOk->click();
        if (dialog->isVisible())
            dialog->btnCancel->click();
    });
    QString mainTitle;
    QStringList buttons;
    WindowDriver mainWindow(WindowDriver::activeWindowOf<Tfrm_sys_main>(), [&](QWidget *window) {
        auto *w = static_cast<Tfrm_sys_main *>(window);
        mainTitle = w->windowTitle();
        for (Category c : kAllCategories) {
            if (w->categoryButton(c)->isVisible())
                buttons << w->categoryButton(c)->text();
        }
        w->tbexit->click(); // the question is answered with OK
    });

    QCOMPARE(RunProgram(m_db->folder(), m_guardFolder.path()), 0);
    QVERIFY(login.acted());
    QVERIFY(mainWindow.acted());
    QCOMPARE(titleDuringLogin, QStringLiteral("沐衡工程项目档案管理系统V12.0"));
    QCOMPARE(mainTitle, QStringLiteral("沐衡综合档案管理系统V13.0"));
    QCOMPARE(buttons.size(), 6);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("确认要退出系统吗?"));
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 63);
    QVERIFY(m_db->scalar("select count(*) from S_NEWVALUE where SUSERID='0000'").toInt() > 0);
    // The main window wrote its layout when the program ended.
    QFile ini(m_db->folder() + "/tolm130.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[Tfrm_sys_main]"));
    // The lock is free again.
    SingleInstanceGuard next(QStringLiteral("Z_ORO120"), m_guardFolder.path());
    QVERIFY(next.acquire());
}

void TestStartup::startRemovesTheTempFoldersOfKilledRuns()
{
    // What a run killed during an import leaves in the temporary folder: its marked folder.
    PrivateTmpDir tmp;
    const QString left = QDir(tmp.path()).filePath(TempDirPrefix() + QStringLiteral("-Ab12Cd"));
    QVERIFY(QDir().mkpath(left));
    for (const QString &name : {Shell::PrivateTempFolder::lockFileName(), QStringLiteral("sheet-XyZ123")}) {
        QFile f(QDir(left).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    ScriptedPresenter boxes;
    WindowDriver login(WindowDriver::activeModal(), exitTheLogin);
    QCOMPARE(RunProgram(m_db->folder(), m_guardFolder.path()), 0);
    QVERIFY(login.acted());
    QVERIFY(!QFileInfo::exists(left));
}

void TestStartup::exitInTheFirstLoginEndsWithoutMainWindow()
{
    ScriptedPresenter boxes;
    WindowDriver login(WindowDriver::activeModal(), exitTheLogin);
    bool mainWindowShown = false;
    WindowDriver mainWindow(WindowDriver::activeWindowOf<Tfrm_sys_main>(), [&](QWidget *window) {
        mainWindowShown = true;
        window->close();
    });
    QCOMPARE(RunProgram(m_db->folder(), m_guardFolder.path()), 0);
    QVERIFY(login.acted());
    QVERIFY(!mainWindowShown);
    QVERIFY(!mainWindow.acted());
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(m_db->scalar("select count(*) from S_NEWVALUE").toInt(), 0);
    QVERIFY(!QFile::exists(m_db->folder() + "/tolm130.ini"));
}

void TestStartup::unusableDatabaseStillShowsTheLogin_data()
{
    // The state of the program folder, and what the start-up's error box must and must not
    // say. {db}: the database, {folder}: the program folder, {keyfile}: its key file.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");
    const QString details = QStringLiteral("\n详细信息：");
    const QString notTheKey = QStringLiteral("file is encrypted or is not a database");
    const QString malformed = QStringLiteral("database disk image is malformed");
    const QString restoreDatabase = QStringLiteral("请从备份中恢复数据库：把备份的系统文件夹中的 data130.dbf 和与它一起备份的"
                                                   "密钥文件 data130.key 一同复制到 {folder}，再启动本程序。");
    const QString damaged = QStringLiteral("数据库文件 {db} 已损坏，无法打开。\n");
    const QString keyAdvice = QStringLiteral("请从保存这个数据库的那份备份中取出与它一起备份的密钥文件 data130.key，"
                                             "复制到 {folder}，替换现在的密钥文件，再启动本程序。");
    const QStringList keyWords{QStringLiteral("密钥打不开数据库"), QStringLiteral("密钥文件不是这个数据库的")};

    QTest::newRow("missing data130.dbf") << "missing" << QStringList{"找不到数据库文件"} << QStringList{};
    // Something that is no file under the name of the engine's journal, log or shared memory.
    const QString inTheWay = QStringLiteral("数据库 {db} 无法打开：它旁边的 {db}%1 不是数据库的文件，而是%2。\n"
                                            "请把 {db}%1 移走或删除(它不是本程序建立的)，再启动本程序。");
    const QStringList engineWords{"disk I/O error", "unable to open database file"};
    QTest::newRow("a folder under the journal's name") << "journal folder"
                                                       << QStringList{inTheWay.arg("-journal", "一个文件夹")} << engineWords;
    QTest::newRow("a folder under the log's name") << "wal folder" << QStringList{inTheWay.arg("-wal", "一个文件夹")}
                                                   << engineWords;
    QTest::newRow("a pipe under the shared memory's name") << "shm pipe"
                                                           << QStringList{inTheWay.arg("-shm", "一个特殊文件")} << engineWords;
    QTest::newRow("key file moved away") << "no key file" << QStringList{"找不到数据库密钥文件 {keyfile}"} << QStringList{};
    QTest::newRow("another database's key file")
        << "another key file"
        << QStringList{"数据库密钥文件 {keyfile} 中的密钥打不开数据库 {db}：这个密钥文件不是这个数据库的。\n" + keyAdvice,
                       details + notTheKey}
        << QStringList{"已损坏，无法打开"};
    QTest::newRow("a key in the environment that is not the database's")
        << "wrong key"
        << QStringList{"环境变量 TOLM_DB_KEY 中的密钥打不开数据库 {db}：这不是这个数据库的密钥。", details + notTheKey}
        << QStringList{"已损坏，无法打开"};
    // The engine cannot tell a damaged first page from a key that is not the file's.
    QTest::newRow("the first page damaged")
        << "first page damaged"
        << QStringList{"密钥打不开数据库 {db}", "若密钥确是这个数据库的，则是数据库文件的开头已损坏，请从备份中恢复数据库。",
                       details + notTheKey}
        << QStringList{};
    QTest::newRow("cut off after whole pages") << "cut at a page" << QStringList{damaged + restoreDatabase + details + malformed}
                                               << keyWords;
    QTest::newRow("cut off within a page") << "cut within a page" << QStringList{damaged + restoreDatabase + details}
                                           << keyWords;
    QTest::newRow("shorter than a page")
        << "shorter than a page"
        << QStringList{damaged + restoreDatabase + details + "文件只有 2000 字节，不足一页(4096 字节)"} << keyWords;
    QTest::newRow("zero-byte file") << "empty" << QStringList{damaged + restoreDatabase + details + "文件是空的(0 字节)"}
                                    << keyWords;
    QTest::newRow("database without the tables") << "foreign" << QStringList{"不是本系统的数据库"} << keyWords;
    QTest::newRow("no memory for the engine")
        << "no memory" << QStringList{"无法打开数据库 {db}：内存不足。" + details + "out of memory"}
        << QStringList{"已损坏", "无法打开数据库文件"} + keyWords;
}

// A database that cannot be opened: the start-up's one box says why and what to do, in the
// clerk's words first and the engine's on a line of details, never calling the key a
// password; the login then says that nobody can log in and repeats that box, and writes
// nothing.
void TestStartup::unusableDatabaseStillShowsTheLogin()
{
    QFETCH(QString, state);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);
    QTemporaryDir emptyFolder;
    const bool missingFile = state == QLatin1String("missing");
    const QString folder = missingFile ? emptyFolder.path() : m_db->folder();
    const QString keyFile = QDir(m_db->folder()).filePath(db::DatabaseKey::fileName());
    if (state == QLatin1String("wrong key"))
        qputenv(db::DatabaseKey::environmentVariable(), "not-the-key");
    if (state == QLatin1String("no key file") || state == QLatin1String("another key file")) {
        // The key comes from the file beside the database.
        qunsetenv(db::DatabaseKey::environmentVariable());
        QVERIFY(!QFile::exists(keyFile));
        if (state == QLatin1String("another key file"))
            db::DatabaseKey::save(m_db->folder(), db::DatabaseKey::generate());
    }
    if (!missingFile && state != QLatin1String("wrong key") && !state.contains(QLatin1String("key file")))
        m_db->connection().close();
    QFile file(m_db->path());
    if (state == QLatin1String("cut at a page"))
        QVERIFY(file.resize(file.size() / 2 / 4096 * 4096));
    else if (state == QLatin1String("cut within a page"))
        QVERIFY(file.resize(file.size() / 2 / 4096 * 4096 + 1000));
    else if (state == QLatin1String("shorter than a page"))
        QVERIFY(file.resize(2000));
    else if (state == QLatin1String("first page damaged")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(100));
        file.write("damaged!");
        file.close();
    } else if (state == QLatin1String("journal folder") || state == QLatin1String("wal folder")) {
        QVERIFY(QDir().mkdir(m_db->path() + (state.startsWith(QLatin1String("wal")) ? "-wal" : "-journal")));
    } else if (state == QLatin1String("shm pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(m_db->path() + "-shm").constData(), 0600), 0);
    } else if (state == QLatin1String("empty") || state == QLatin1String("foreign")) {
        QFile::remove(m_db->path());
        QFile(m_db->path()).open(QIODevice::WriteOnly);
        if (state == QLatin1String("foreign")) {
            db::Connection other;
            other.create(m_db->path(), TestDatabase::key());
            other.execute(QStringLiteral("create table notes(t text)"));
        }
    }
    const QByteArray before = fileHash(m_db->path());

    ScriptedPresenter boxes;
    int boxesBeforeLogin = -1;
    QString codeAfterLookup = QStringLiteral("unset");
    WindowDriver login(WindowDriver::activeModal(), [&](QWidget *window) {
        boxesBeforeLogin = boxes.count();
        auto *dialog = qobject_cast<Tfrm_sys_login *>(window);
        if (!dialog) {
            window->close();
            return;
        }
        dialog->edtbh->setFocus();
        dialog->edtbh->setText(QStringLiteral("0000"));
        dialog->edtpassword->setFocus(Qt::TabFocusReason);
        codeAfterLookup = dialog->edtbh->text();
        // The code typed again, and "退  出" clicked: one click ends the program, with no
        // further box.
        dialog->edtbh->setFocus();
        dialog->edtbh->setText(QStringLiteral("0000"));
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    std::optional<EngineOutOfMemory> noMemory;
    if (state == QLatin1String("no memory"))
        noMemory.emplace();
    QCOMPARE(RunProgram(folder, m_guardFolder.path()), 0);
    noMemory.reset();
    QVERIFY(login.acted());
    QCOMPARE(boxesBeforeLogin, 1); // the start-up's one error box
    QVERIFY(ApplicationTerminated());
    // The start-up's box says why; the login only that the database is not open, never that
    // the user is unknown, and says the start-up's box again.
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.boxes().at(0).kind, MessageKind::Error);
    const QString said = boxes.boxes().at(0).text;
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{db}"), QDir::toNativeSeparators(QDir(folder).filePath("data130.dbf")))
            .replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(folder))
            .replace(QStringLiteral("{keyfile}"), QDir::toNativeSeparators(keyFile));
    };
    for (const QString &text : std::as_const(holds))
        QVERIFY2(said.contains(expand(text)), qPrintable(said + QStringLiteral("\n--- lacks ---\n") + expand(text)));
    for (const QString &text : std::as_const(lacks))
        QVERIFY2(!said.contains(text), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("数据库密码")), qPrintable(said));
    // The engine's English only after the clerk's words, on its line of details.
    for (const QString &line : said.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("file is encrypted")) || line.contains(QStringLiteral("malformed"))
            || line.contains(QStringLiteral("out of memory")))
            QVERIFY2(line.startsWith(QStringLiteral("详细信息：")), qPrintable(said));
    }
    QCOMPARE(boxes.boxes().at(1).kind, MessageKind::Error);
    QCOMPARE(boxes.boxes().at(1).text, DatabaseNotOpenText(said));
    QVERIFY(boxes.boxes().at(1).text.contains(said));
    QCOMPARE(codeAfterLookup, QString());
    QVERIFY(!QFile::exists(emptyFolder.path() + "/data130.dbf"));
    QCOMPARE(fileHash(m_db->path()), before);
    // Without a connection the settings were not loaded.
    QCOMPARE(Globals().SysFontSize, 0);
}

void TestStartup::refusedStartOpensNothing_data()
{
    // How the lock's folder stands, and how the one box begins. {lock}: the lock file.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("said");
    const QString cannotCreate = QStringLiteral("无法建立运行锁：{lock}：");
    QTest::newRow("another copy holds the lock") << "held" << QStringLiteral("软件已运行,不重复运行！");
    QTest::newRow("folder missing, a file in its way")
        << "file in the way" << cannotCreate + QStringLiteral("路径中有一部分不是文件夹\n");
    QTest::newRow("lock file's name taken by a folder")
        << "folder in the way" << cannotCreate + QStringLiteral("这是一个文件夹,不是文件\n");
    QTest::newRow("folder not writable") << "read-only" << cannotCreate + QStringLiteral("没有权限\n");
}

// Another copy running, or a lock file that cannot be made: one box says which, and the run
// ends with no window and no database opened.
void TestStartup::refusedStartOpensNothing()
{
    QFETCH(QString, state);
    QFETCH(QString, said);
    if (state == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("the superuser writes into a read-only folder");
    QTemporaryDir place;
    QString folder = place.path();
    SingleInstanceGuard running(QStringLiteral("Z_ORO120"), folder);
    if (state == QLatin1String("held")) {
        QVERIFY(running.acquire());
    } else if (state == QLatin1String("file in the way")) {
        QFile file(place.filePath(QStringLiteral("runtime")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        folder = file.fileName() + QStringLiteral("/folder");
    } else if (state == QLatin1String("folder in the way")) {
        QVERIFY(QDir().mkpath(running.lockFilePath()));
    } else if (state == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString lockFile = SingleInstanceGuard(QStringLiteral("Z_ORO120"), folder).lockFilePath();

    ScriptedPresenter boxes;
    bool windowShown = false;
    WindowDriver anyDialog(WindowDriver::activeModal(), [&](QWidget *window) {
        windowShown = true;
        window->close();
    });
    const int code = RunProgram(m_db->folder(), folder);
    QFile::setPermissions(place.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(code, 0);
    QCoreApplication::processEvents();
    QVERIFY(!windowShown);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    const QString text = boxes.last().text;
    QVERIFY2(text.startsWith(QString(said).replace(QStringLiteral("{lock}"), QDir::toNativeSeparators(lockFile))),
             qPrintable(text));
    if (state == QLatin1String("held"))
        QCOMPARE(text, AlreadyRunningText());
    // No database was opened: the start-up loading would have inserted the settings.
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 0);
}

void TestStartup::lockFilesNotTheUsersAreNoCopyRunning_data()
{
    // What lies where the lock file is looked for first: a link to the lock another copy
    // holds, or a file of another user held locked; in a stand-in runtime folder, or, when
    // there is no runtime folder of the user's own, in the temporary folder. Then how the
    // folder of the user's own in the temporary folder stands ("": free), and how the one box
    // begins (empty: the program starts, its lock in that folder). {fallback}: its lock file.
    QTest::addColumn<QString>("lockFile");
    QTest::addColumn<bool>("runtimeFolder");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("said");
    const QString link = QStringLiteral("link");
    const QString foreign = QStringLiteral("another user's");
    QTest::newRow("a link to a held lock in the runtime folder") << link << true << QString() << QString();
    QTest::newRow("another user's held lock in the runtime folder") << foreign << true << QString() << QString();
    QTest::newRow("no runtime folder, a link to a held lock in the temporary folder")
        << link << false << QString() << QString();
    QTest::newRow("no runtime folder, another user's held lock in the temporary folder")
        << foreign << false << QString() << QString();
    const QString refused = QStringLiteral("无法建立运行锁：{fallback}：");
    QTest::newRow("the folder of the user's own a link")
        << link << true << link << refused + QStringLiteral("它所在的文件夹是一个符号链接\n");
    QTest::newRow("the folder of the user's own another user's")
        << link << true << foreign << refused + QStringLiteral("它所在的文件夹属于另一个用户\n");
    QTest::newRow("a file in the place of the folder of the user's own")
        << link << true << QStringLiteral("file") << refused + QStringLiteral("它所在的文件夹的位置已有同名的文件\n");
    QTest::newRow("another user's lock file in the folder of the user's own")
        << link << true << QStringLiteral("another user's lock file") << refused + QStringLiteral("它属于另一个用户\n");
}

// A lock file that is not the user's own says nothing of the user's copies: the program takes
// its lock in a folder of the user's own in the temporary folder, and starts; where no such
// folder can be had, it says so, and where, and does not start.
void TestStartup::lockFilesNotTheUsersAreNoCopyRunning()
{
    QFETCH(QString, lockFile);
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, fallback);
    QFETCH(QString, said);
    const QString foreign = QStringLiteral("another user's");
    if ((lockFile == foreign || fallback.startsWith(foreign)) && ::geteuid() != 0)
        QSKIP("only the superuser makes files of another user");
    constexpr uid_t kAnotherUser = 65534;
    PrivateTmpDir tmp;
    QTemporaryDir place;
    // The lock another copy holds, where a link leads.
    SingleInstanceGuard elsewhere(QStringLiteral("Z_ORO120"), place.filePath(QStringLiteral("elsewhere")));
    QVERIFY(elsewhere.acquire());

    // Without a runtime folder of the user's own (the variable names no folder, and the one
    // in the temporary folder is taken by a file) the lock file was looked for in the
    // temporary folder itself.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const QString guardFolder = runtimeFolder ? place.filePath(QStringLiteral("runtime")) : QString();
    QString first = QDir(guardFolder).filePath(QStringLiteral("Z_ORO120.lock"));
    if (!runtimeFolder) {
        const QString noFolder = place.filePath(QStringLiteral("not-a-folder"));
        QVERIFY(QFile(noFolder).open(QIODevice::WriteOnly));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(noFolder));
        const QString userName = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QVERIFY(QFile(QDir(tmp.path()).filePath(QStringLiteral("runtime-") + userName)).open(QIODevice::WriteOnly));
        first = QDir(tmp.path()).filePath(QStringLiteral("Z_ORO120-%1.lock").arg(::geteuid()));
    }
    QVERIFY(QDir().mkpath(QFileInfo(first).absolutePath()));
    // A file of another user, held locked as its copy would.
    const auto anotherUsersLock = [&](const QString &path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0 && (::fchown(fd, kAnotherUser, kAnotherUser) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    int foreignLock = -1;
    if (lockFile == foreign) {
        foreignLock = anotherUsersLock(first);
        QVERIFY(foreignLock >= 0);
    } else {
        QVERIFY(QFile::link(elsewhere.lockFilePath(), first));
    }
    // The folder of the user's own: named after the lock and the user's id.
    const QString own = QDir(tmp.path()).filePath(QStringLiteral("Z_ORO120-%1").arg(::geteuid()));
    const QString ownLock = QDir(own).filePath(QStringLiteral("Z_ORO120.lock"));
    int foreignOwnLock = -1;
    if (fallback == QLatin1String("link")) {
        QVERIFY(QFile::link(place.filePath(QStringLiteral("elsewhere")), own));
    } else if (fallback == foreign) {
        QVERIFY(QDir().mkpath(own));
        QVERIFY(::chown(QFile::encodeName(own).constData(), kAnotherUser, kAnotherUser) == 0);
    } else if (fallback == QLatin1String("file")) {
        QVERIFY(QFile(own).open(QIODevice::WriteOnly));
    } else if (!fallback.isEmpty()) {
        QVERIFY(QDir().mkpath(own));
        foreignOwnLock = anotherUsersLock(ownLock);
        QVERIFY(foreignOwnLock >= 0);
    }

    ScriptedPresenter boxes;
    bool ownLockHeld = false;
    WindowDriver login(WindowDriver::activeModal(), [&](QWidget *window) {
        ownLockHeld = !SingleInstanceGuard(QStringLiteral("Z_ORO120"), own).acquire();
        exitTheLogin(window);
    });
    const int code = RunProgram(m_db->folder(), guardFolder);
    if (runtimeBefore.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    for (const int fd : {foreignLock, foreignOwnLock}) {
        if (fd >= 0)
            ::close(fd);
    }
    QCOMPARE(code, 0);
    // What is not the user's is left as it was.
    QVERIFY(lockFile == foreign ? QFileInfo(first).ownerId() == kAnotherUser : QFileInfo(first).isSymLink());
    if (!said.isEmpty()) {
        QVERIFY(!login.acted());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().kind, MessageKind::Error);
        const QString text = boxes.last().text;
        QVERIFY2(text.startsWith(QString(said).replace(QStringLiteral("{fallback}"), QDir::toNativeSeparators(ownLock))),
                 qPrintable(text));
        QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 0);
        return;
    }
    // The program ran, its lock held in the folder of the user's own, closed to others.
    QVERIFY(login.acted());
    QCOMPARE(boxes.count(), 0);
    QVERIFY(ownLockHeld);
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QCOMPARE(QFileInfo(ownLock).ownerId(), ::geteuid());
}

void TestStartup::chineseLocaleWhateverTheSystems()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // as on an English system
    InstallChineseTranslation(*QCoreApplication::instance());
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().language(), QLocale::Chinese);
    QCOMPARE(calendar.locale().standaloneMonthName(1), QStringLiteral("一月"));
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

void TestStartup::chineseCharactersInSimplifiedShapes()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")) ||
        QFontDatabase::families().contains(QStringLiteral("宋体")))
        QSKIP("needs the simplified-Chinese CJK face and no font named 宋体");
    PreferSimplifiedChineseGlyphs();
    const QFont font(QStringLiteral("宋体"), 10);
    QTextLayout layout(QStringLiteral("档号2024直"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    QVERIFY2(faces.contains(QStringLiteral("Noto Sans CJK SC")), qPrintable(faces.join(u',')));
    // The Latin face, and so the metrics every window was laid out with, stay as they were.
    QCOMPARE(QFontMetrics(font).height(), QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 10)).height());
}

void TestStartup::chineseButtonTexts()
{
    if (!InstallChineseTranslation(*QCoreApplication::instance()))
        QSKIP("Qt's Chinese translation is not installed");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

int main(int argc, char *argv[])
{
    ArchiveApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
