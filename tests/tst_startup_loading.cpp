/*
 * Runs the data module's DataModuleCreate against a scratch database and checks what it leaves in
 * the global state, in the S_SET table and in message boxes. A typical test seeds or damages
 * tables through the scratch database's connection, builds a Tfrm_base_dm on a folder, loads it,
 * then compares Globals() or queries the tables again. Globals() and the key's environment
 * variable outlive a single test, so both are set up before and cleared after every test function
 * and data row. Tests that count message boxes create a ScriptedPresenter before the loading
 * starts.
 */
#include "core/base_dm.h"
#include "core/base_form.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "scripted_presenter.h"
#include "test_database.h"

#include <QGuiApplication>
#include <QtTest>

// The data module's loading of the global state from a real database.
class TestStartupLoading : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptySettingsGetAllDefaults();
    void storedSettingsAreRead();
    void categoryCachesFromMetadata();
    void emptySystemTitleEmptiesEveryTitle();
    void metadataEdgeCases();
    void missingDatabaseStopsAfterThePaths();
    void fontSizeNotANumberStopsTheSettings();
    void fontSizeOutsideTheFontDialogIsClamped_data();
    void fontSizeOutsideTheFontDialogIsClamped();
    void failingSelectTakesTheDefault();
    void networkFolderIsSaidOnce();
    void openingBesideOtherWork_data();
    void openingBesideOtherWork();

private:
    // Made anew by init for every test and every data row, so rows inserted or tables dropped in
    // one test do not reach the next.
    std::unique_ptr<TestDatabase> m_db;
    // The key setting is taken out of the environment by each loading.
    void load(Tfrm_base_dm &dm)
    {
        // The key set by init would serve the first loading only; a test that loads twice needs it
        // put back here.
        qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
        dm.DataModuleCreate();
    }
};

void TestStartupLoading::init()
{
    // Some tests read a font size of 0 or an empty title as proof that a step was not reached,
    // which holds only from a freshly reset state.
    Globals().reset();
    m_db = std::make_unique<TestDatabase>();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
}

void TestStartupLoading::cleanup()
{
    // The data modules are locals of the test functions, so they are already destroyed when the
    // database goes.
    m_db.reset();
    // A test that ends before its loading would otherwise leave the key set.
    qunsetenv(db::DatabaseKey::environmentVariable());
    Globals().reset();
}

void TestStartupLoading::emptySettingsGetAllDefaults()
{
    ScriptedPresenter boxes;
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    QCOMPARE(boxes.count(), 0);
    const AppGlobals &g = Globals();
    // One row for each entry of settingKeys(), so a new setting changes both numbers.
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 63);
    QCOMPARE(Tfrm_base_dm::settingKeys().size(), 63);
    QCOMPARE(g.SysFontName, QStringLiteral("宋体"));
    QCOMPARE(g.SysFontSize, 10);
    // A default is also written back to the table as text, not just kept in memory.
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='SYSFONTSIZE'").toString(), QStringLiteral("10"));
    QCOMPARE(g.SysTitle, QStringLiteral("沐衡综合档案管理系统V13.0"));
    QCOMPARE(g.ModuleName[categoryIndex(Category::W)], QStringLiteral("文书档案管理"));
    QCOMPARE(g.ModuleName[categoryIndex(Category::O)], QStringLiteral("工程项目档案管理"));
    for (Category c : kAllCategories)
        QCOMPARE(g.CategoryTitle[std::size_t(c)], g.SysTitle); // step 8 overwrites the titles
    // The category titles in memory are overwritten by now, so Z's own default can only be seen in
    // its stored row.
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='Z_SYS'").toString(), QStringLiteral("沐衡rizurizeZ12.0"));
    QCOMPARE(g.PrintNames[categoryIndex(Category::W)][3], QStringLiteral("归档文件目录打印(2015版)"));
    QCOMPARE(g.PrintNames[categoryIndex(Category::N)][2], QStringLiteral("案卷封面打印"));
    // Index 5 is the sixth name, stored as N_PRINT6. Its default is empty, yet it still gets a
    // row, without which the count would be 62.
    QCOMPARE(g.PrintNames[categoryIndex(Category::N)][5], QString());
    QCOMPARE(m_db->scalar("select count(*) from S_SET where SNAME='N_PRINT6' and SVALUE=''").toInt(), 1);
    // The taskbar title during the login is O's title.
    QCOMPARE(ApplicationTitle(), QStringLiteral("沐衡工程项目档案管理系统V12.0"));
    QCOMPARE(g.DbMode, QStringLiteral("0"));
    QCOMPARE(g.UiIniPath, m_db->folder() + "/tolm130.ini");
    QCOMPARE(g.HelpPath, m_db->folder() + "/tolm130.doc");
    QCOMPARE(g.Cache[categoryIndex(Category::W)].UploadDir, m_db->folder() + "/W_UPFILE");
    QVERIFY(g.ClassMode[categoryIndex(Category::Z)] && g.ClassMode[categoryIndex(Category::Y)]
            && g.ClassMode[categoryIndex(Category::O)]);
    QVERIFY(!g.ClassMode[categoryIndex(Category::W)] && !g.ClassMode[categoryIndex(Category::N)]);

    // A second start inserts nothing more.
    Globals().reset();
    Tfrm_base_dm again(m_db->folder());
    load(again);
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 63);
}

void TestStartupLoading::storedSettingsAreRead()
{
    m_db->connection().execute("insert into S_SET(SNAME,SVALUE) values('SYSFONTSIZE','12'),('W_MOD','收发文'),"
                               "('D_SYS','市档案馆')");
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    QCOMPARE(Globals().SysFontSize, 12);
    QCOMPARE(Globals().ModuleName[categoryIndex(Category::W)], QStringLiteral("收发文"));
    // D_SYS holds the system title, which replaces N's own title as it does every category's.
    QCOMPARE(Globals().CategoryTitle[categoryIndex(Category::N)], QStringLiteral("市档案馆"));
}

void TestStartupLoading::categoryCachesFromMetadata()
{
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    const AppGlobals &g = Globals();
    const CategoryCache &w = g.Cache[categoryIndex(Category::W)];
    QCOMPARE(w.Captions[genericColumnIndex('A', "AS14")], QStringLiteral("档号"));
    QCOMPARE(w.Captions[genericColumnIndex('A', "AC10")], QStringLiteral("借阅状态"));
    QVERIFY(w.OrderBy.startsWith(" order by "));
    // Needed before the next check: two empty strings would compare equal there and prove nothing.
    QVERIFY(!w.TreeLevels[0].Field.isEmpty());
    // The type is the second character of the field name: a field AS14 would give S.
    QCOMPARE(w.TreeLevels[0].FieldType, w.TreeLevels[0].Field.mid(1, 1));
    QVERIFY(w.CaptionsB[0].isEmpty()); // single level: no item captions
    const CategoryCache &n = g.Cache[categoryIndex(Category::N)];
    QCOMPARE(n.CaptionsB[genericColumnIndex('B', "BC10")], QStringLiteral("借阅状态"));
    QVERIFY(!n.OrderByB.isEmpty());
    QVERIFY(!n.OrderByAB.isEmpty());
}

void TestStartupLoading::emptySystemTitleEmptiesEveryTitle()
{
    m_db->connection().execute("insert into S_SET(SNAME,SVALUE) values('D_SYS','')");
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    QCOMPARE(Globals().SysTitle, QString());
    for (Category c : kAllCategories)
        QCOMPARE(Globals().CategoryTitle[std::size_t(c)], QString());
}

void TestStartupLoading::metadataEdgeCases()
{
    auto &c = m_db->connection();
    c.execute("update S_FIELD set SFIELD='as01' where STABLE='W_A' and SFIELD='AS01'"); // lower case: no caption
    c.execute("delete from S_TREE where STABLE='X_A'");
    c.execute("delete from S_ORDER where STABLE='Y_A'");
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    const AppGlobals &g = Globals();
    // Index 0 is the slot of AS01, the field renamed above.
    QCOMPARE(g.Cache[categoryIndex(Category::W)].Captions[0], QString());
    for (const TreeLevelDef &level : g.Cache[categoryIndex(Category::X)].TreeLevels)
        QVERIFY(level.Field.isEmpty() && level.FieldType.isEmpty());
    // Without order rows the whole clause has to be missing, since a bare " order by " is not
    // valid SQL.
    QCOMPARE(g.Cache[categoryIndex(Category::Y)].OrderBy, QString());
}

void TestStartupLoading::missingDatabaseStopsAfterThePaths()
{
    // Holds no database file; the loading has to throw rather than create one.
    QTemporaryDir empty;
    Tfrm_base_dm dm(empty.path());
    QVERIFY_THROWS_EXCEPTION(db::DbError, load(dm));
    const AppGlobals &g = Globals();
    QCOMPARE(g.DbMode, QStringLiteral("0"));
    QCOMPARE(g.AppDir, empty.path());
    QVERIFY(g.ClassMode[categoryIndex(Category::Z)]);
    // From here on the values belong to steps after the opening, so they are still as the reset
    // left them.
    QCOMPARE(g.SysFontSize, 0);
    QVERIFY(g.SysTitle.isEmpty());
    QVERIFY(g.Cache[categoryIndex(Category::W)].UploadDir.isEmpty());
}

// The database opened on another thread while the start-up does other work: the same loading,
// and the same error where the file is missing or the key is malformed. The key was taken out
// of the environment before the other work began, so that nothing changes the environment
// while that work (the fonts' lookup) reads it.
void TestStartupLoading::openingBesideOtherWork_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("database") << true << TestDatabase::keySetting();
    QTest::newRow("missing file") << false << TestDatabase::keySetting();
    // The file is present in this row, so the failure can come only from the key.
    QTest::newRow("malformed key") << true << QByteArray("raw:not-hexadecimal");
}

void TestStartupLoading::openingBesideOtherWork()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, key);
    ScriptedPresenter boxes;
    QTemporaryDir empty;
    Tfrm_base_dm dm(present ? m_db->folder() : empty.path());
    bool worked = false;
    // Starts as true so that the check at the end fails unless the callback has really looked.
    bool keyInEnvironment = true;
    // Only records what it sees: a failing QVERIFY in here would return from the lambda, not from
    // the test.
    dm.setWhileOpening([&] {
        worked = true;
        keyInEnvironment = qEnvironmentVariableIsSet(db::DatabaseKey::environmentVariable());
    });
    // load() is not used because it would replace the row's key with the valid one.
    qputenv(db::DatabaseKey::environmentVariable(), key);
    if (present && key == TestDatabase::keySetting()) {
        dm.DataModuleCreate();
        QVERIFY(dm.conPublic.isOpen());
        QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 63);
        QCOMPARE(Globals().SysFontSize, 10);
        QCOMPARE(ApplicationTitle(), DefaultCategoryTitle(Category::O));
    } else {
        QVERIFY_THROWS_EXCEPTION(db::DbError, dm.DataModuleCreate());
        QVERIFY(!dm.conPublic.isOpen());
        QCOMPARE(Globals().SysFontSize, 0);
    }
    // Checked for all rows: the other work runs even when the opening fails, and the failure
    // arrives as an exception, without a box.
    QVERIFY(worked);
    QVERIFY(!keyInEnvironment);
    QCOMPARE(boxes.count(), 0);
}

void TestStartupLoading::fontSizeNotANumberStopsTheSettings()
{
    m_db->connection().execute("insert into S_SET(SNAME,SVALUE) values('SYSFONTSIZE','ten')");
    Tfrm_base_dm dm(m_db->folder());
    QVERIFY_THROWS_EXCEPTION(db::DbError, load(dm));
    // The font name is read before the size, so its default is already stored; with the inserted
    // size that makes the 2 rows below.
    QCOMPARE(Globals().SysFontName, QStringLiteral("宋体"));
    QVERIFY(Globals().SysTitle.isEmpty());
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 2); // nothing after the size
}

// A stored size the font dialog cannot give (a size in the thousands kept every window
// laying itself out for minutes) is taken as the nearest size it offers; the row is left.
void TestStartupLoading::fontSizeOutsideTheFontDialogIsClamped_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("size");
    QTest::newRow("largest offered") << "512" << 512;
    QTest::newRow("just above") << "513" << 512;
    QTest::newRow("thousands") << "1000" << 512;
    // Still fits a 32-bit int (at most 2147483647), so this row tests the clamping and not an
    // overflow.
    QTest::newRow("far beyond") << "2000000000" << 512;
    QTest::newRow("smallest offered") << "1" << 1;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("negative") << "-12" << 1;
    // Blanks around the number are accepted, and the stored text keeps them.
    QTest::newRow("usual, with blanks") << " 14 " << 14;
}

void TestStartupLoading::fontSizeOutsideTheFontDialogIsClamped()
{
    QFETCH(QString, stored);
    QFETCH(int, size);
    m_db->connection().execute("insert into S_SET(SNAME,SVALUE) values('SYSFONTSIZE',:v)", {{"v", stored}});
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    QCOMPARE(Globals().SysFontSize, size);
    // Created after the loading, so that it takes its font from the size just read.
    Tfrm_base_form window;
    QCOMPARE(window.font().pointSize(), size);
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='SYSFONTSIZE'").toString(), stored);
    QVERIFY(!Globals().SysTitle.isEmpty()); // the settings after it are read
}

void TestStartupLoading::failingSelectTakesTheDefault()
{
    // A missing metadata table: its statement's box, then the step goes on as if empty.
    m_db->connection().execute("drop table S_TREE");
    ScriptedPresenter boxes;
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    QCOMPARE(boxes.count(), 6); // one per category's tree statement
    QCOMPARE(boxes.last().caption, QStringLiteral("错误"));
    // The failed statement follows a line break written as \n\r, in that order; the match is
    // exact.
    QVERIFY(boxes.last().text.contains(QStringLiteral("\n\rselect a.INO,a.SFIELD,b.SFIELDTYPE from S_TREE a")));
    QCOMPARE(Globals().SysFontSize, 10);
}

QTEST_MAIN(TestStartupLoading)
void TestStartupLoading::networkFolderIsSaidOnce()
{
    // Leaves the data module's connection as the one opened under the replaced probe.
    m_db->connection().close();
    // Reports every path as a network folder, so no real share is needed.
    db::Connection::setNetworkFileSystemProbe([](const QString &) { return true; });
    ScriptedPresenter boxes;
    Tfrm_base_dm dm(m_db->folder());
    load(dm);
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave the
    // probe in place for later tests.
    db::Connection::setNetworkFileSystemProbe({});
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QVERIFY(boxes.last().text.contains(QStringLiteral("几台计算机")));
    QCOMPARE(Globals().SysFontSize, 10); // the loading went on
}

#include "tst_startup_loading.moc"
