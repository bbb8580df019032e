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
    void secondCopyIsRefused();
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
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::key());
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
    QTest::addColumn<bool>("missingFile");
    QTest::addColumn<QString>("replacement"); // what the database file is replaced with
    QTest::addColumn<QString>("says");
    QTest::newRow("missing data130.dbf") << true << QString() << QStringLiteral("找不到数据库文件");
    QTest::newRow("wrong key") << false << QString() << QStringLiteral("数据库密码不正确");
    QTest::newRow("key file moved away") << false << QStringLiteral("no key file")
                                         << QStringLiteral("找不到数据库密钥文件");
    QTest::newRow("zero-byte file") << false << QStringLiteral("empty") << QStringLiteral("不是本系统的数据库");
    QTest::newRow("database without the tables") << false << QStringLiteral("foreign")
                                                  << QStringLiteral("不是本系统的数据库");
}

void TestStartup::unusableDatabaseStillShowsTheLogin()
{
    QFETCH(bool, missingFile);
    QFETCH(QString, replacement);
    QFETCH(QString, says);
    QTemporaryDir emptyFolder;
    const QString folder = missingFile ? emptyFolder.path() : m_db->folder();
    if (replacement.isEmpty() && !missingFile)
        qputenv(db::DatabaseKey::environmentVariable(), "not-the-key");
    if (replacement == QLatin1String("no key file")) {
        // The key comes from the file beside the database, which is not there.
        qunsetenv(db::DatabaseKey::environmentVariable());
        QVERIFY(!QFile::exists(QDir(m_db->folder()).filePath(db::DatabaseKey::fileName())));
    } else if (!replacement.isEmpty()) {
        m_db->connection().close();
        QFile::remove(m_db->path());
        QFile(m_db->path()).open(QIODevice::WriteOnly);
        if (replacement == QLatin1String("foreign")) {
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
    QCOMPARE(RunProgram(folder, m_guardFolder.path()), 0);
    QVERIFY(login.acted());
    QCOMPARE(boxesBeforeLogin, 1); // the start-up's one error box
    QVERIFY(ApplicationTerminated());
    // The start-up's box says why; the login only that the database is not open, never that
    // the user is unknown.
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.boxes().at(0).kind, MessageKind::Error);
    QVERIFY2(boxes.boxes().at(0).text.contains(says), qPrintable(boxes.boxes().at(0).text));
    QCOMPARE(boxes.boxes().at(1).kind, MessageKind::Error);
    QCOMPARE(boxes.boxes().at(1).text,
             QStringLiteral("数据库没有打开，无法登录！\n请按“退  出”结束程序，按启动时提示的办法处理后再启动。"));
    QCOMPARE(codeAfterLookup, QString());
    QVERIFY(!QFile::exists(emptyFolder.path() + "/data130.dbf"));
    QCOMPARE(fileHash(m_db->path()), before);
    // Without a connection the settings were not loaded.
    QCOMPARE(Globals().SysFontSize, 0);
}

void TestStartup::secondCopyIsRefused()
{
    SingleInstanceGuard running(QStringLiteral("Z_ORO120"), m_guardFolder.path());
    QVERIFY(running.acquire());
    ScriptedPresenter boxes;
    bool windowShown = false;
    WindowDriver anyDialog(WindowDriver::activeModal(), [&](QWidget *window) {
        windowShown = true;
        window->close();
    });
    QCOMPARE(RunProgram(m_db->folder(), m_guardFolder.path()), 0);
    QCoreApplication::processEvents();
    QVERIFY(!windowShown);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.last().text, QStringLiteral("软件已运行,不重复运行！"));
    // No database was opened: the start-up loading would have inserted the settings.
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 0);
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
