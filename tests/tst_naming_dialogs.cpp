/*
 * Drives the two settings dialogs of a category window and checks three places after each change:
 * the S_SET table, the shared state in Globals() and the window's own title, menu and print
 * commands. Two tests build a dialog directly to check its looks. The others open a real window,
 * trigger one of its commands and let a driver edit the modal dialog and close it. The window is
 * inspected only after that close, because it takes over new names and fills in missing rows then.
 * S_SET keys join a category prefix to a suffix, such as W_SYS, W_MOD or W_PRINT3.
 */
#include "catalogue/category_window.h"
#include "catalogue/naming_dialogs.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/query.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/dbgrid.h"
#include "window_driver.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QtTest>

// The naming and print-name dialogs of the category windows and what the window takes from
// them when they close.
class TestNamingDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void namingDialogLooks();
    void renameCategory();
    void undoneEditChangesNothing();
    void missingRowsGetTheirDefaults_data();
    void missingRowsGetTheirDefaults();
    void failedReadIsShownNotInserted();
    void printNameDialogLooks();
    void printEntriesFollowTheNames();
    void missingPrintRowGetsItsDefault();

private:
    std::unique_ptr<CategoryWindow> open(Category c);
    // Runs the command; the driver acts on its dialog, then closes it.
    bool runWithDialog(QAction *command, const std::function<void(Tfrm_base_dbdialog &)> &act);
    static void setValue(Tfrm_base_dbdialog &d, const QString &name, const QString &value);
    QString setting(const QString &key);

    // QTest calls init() and cleanup() around each test function and each data row, so these three
    // are rebuilt every time and no test sees another's edits to them.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
};

void TestNamingDialogs::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    // Starting from a default object drops any right set earlier in the process; then just the two
    // rights set below are granted.
    g.UserRights = UserRights();
    g.UserRights.irset = 1;
    g.UserRights.irprint = 1;
    g.SysTitle.clear(); // the naming command is offered only without a system title
    m_boxes = std::make_unique<ScriptedPresenter>();
}

void TestNamingDialogs::cleanup()
{
    // Torn down in the reverse of the order in init(): the presenter goes before the program and
    // its database.
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

// Returns null if the window is not exposed in time. QVERIFY cannot be used here, since it expands
// to a plain return and this function has a result, so each caller checks the pointer itself.
std::unique_ptr<CategoryWindow> TestNamingDialogs::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

bool TestNamingDialogs::runWithDialog(QAction *command, const std::function<void(Tfrm_base_dbdialog &)> &act)
{
    // The driver must exist before trigger(), because the modal dialog holds up that call until
    // something closes it. The references captured by the lambda stay valid for the same reason.
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *w) {
        auto *d = qobject_cast<Tfrm_base_dbdialog *>(w);
        if (d)
            act(*d);
        // Closes the widget even when the cast gave null and act was skipped, so an unexpected
        // modal window does not leave the test waiting.
        w->close();
    });
    command->trigger();
    return driver.acted();
}

void TestNamingDialogs::setValue(Tfrm_base_dbdialog &d, const QString &name, const QString &value)
{
    // locate() makes the named row current, and the edit below applies to that row. A failed
    // QVERIFY leaves only this helper: the failure is recorded, but the caller carries on with its
    // next step.
    QVERIFY(d.Qry1->locate("SNAME", name));
    d.tlbEdit->trigger();
    d.Qry1->fieldByName("SVALUE").setValue(value);
    d.tlbSave->trigger();
}

QString TestNamingDialogs::setting(const QString &key)
{
    // Reads through the test database, not the dialog's dataset, so a value that was edited but
    // never stored does not count.
    return m_db->scalar("select SVALUE from S_SET where SNAME=:k", {{"k", key}}).toString();
}

// --- naming -----------------------------------------------------------------------------

void TestNamingDialogs::namingDialogLooks()
{
    Tfrm_P_sysname d(Category::N);
    d.applyColors(0x00ECD5BC, 0x00FAF2EB);
    QCOMPARE(d.objectName(), QStringLiteral("Tfrm_N_sysname"));
    QCOMPARE(d.windowTitle(), QStringLiteral("设置系统名称"));
    QCOMPARE(d.size(), QSize(436, 302));
    QVERIFY(!d.tlbAdd->isVisible() && !d.tlbAdd->isEnabled());
    QVERIFY(!d.tlbDel->isVisible() && !d.tlbDel->isEnabled());
    QCOMPARE(d.dbgrid1->columnCount(), 1);
    QCOMPARE(d.dbgrid1->column(0)->title(), QStringLiteral("自定义名称"));
    QCOMPARE(d.dbgrid1->column(0)->width(), 347);
    // The grid-editor dialogs' title font.
    QCOMPARE(d.dbgrid1->titleFont().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(d.dbgrid1->titleFont().pixelSize(), 15);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Module name, then title: always in that order.
    QCOMPARE(d.Qry1->recordCount(), 2);
    QCOMPARE(d.Qry1->fieldByName("SNAME").asString(), QStringLiteral("N_MOD"));
    d.close();
}

void TestNamingDialogs::renameCategory()
{
    auto w = open(Category::W);
    QVERIFY(w);
    QVERIFY(w->actSetSysname->isVisible());
    QVERIFY(runWithDialog(w->actSetSysname, [&](Tfrm_base_dbdialog &d) {
        QCOMPARE(d.objectName(), QStringLiteral("Tfrm_W_sysname"));
        // Both rows are saved in one visit to the dialog. W_SYS should reach CategoryTitle and the
        // window title, W_MOD should reach ModuleName and the text of mnuEdit.
        setValue(d, "W_SYS", "文书档案室");
        setValue(d, "W_MOD", "文书");
    }));
    QCOMPARE(setting("W_SYS"), QStringLiteral("文书档案室"));
    QCOMPARE(Globals().CategoryTitle[std::size_t(Category::W)], QStringLiteral("文书档案室"));
    QCOMPARE(Globals().ModuleName[std::size_t(Category::W)], QStringLiteral("文书"));
    QCOMPARE(w->windowTitle(), QStringLiteral("文书档案室"));
    QCOMPARE(w->mnuEdit->text(), QStringLiteral("文书"));
    QCOMPARE(m_boxes->count(), 0);
    w->close();
}

void TestNamingDialogs::undoneEditChangesNothing()
{
    const QString before = setting("Z_MOD");
    auto w = open(Category::Z);
    QVERIFY(w);
    QVERIFY(runWithDialog(w->actSetSysname, [&](Tfrm_base_dbdialog &d) {
        QVERIFY(d.Qry1->locate("SNAME", "Z_MOD"));
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("SVALUE").setValue(QStringLiteral("不要的"));
        d.tlbUndo->trigger();
    }));
    QCOMPARE(setting("Z_MOD"), before);
    QCOMPARE(w->mnuEdit->text(), before);
    w->close();
}

void TestNamingDialogs::missingRowsGetTheirDefaults_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("module");
    QTest::newRow("W") << Category::W << "沐衡文书档案管理系统V13.0" << "文书档案管理";
    QTest::newRow("O") << Category::O << "沐衡工程项目档案管理系统V12.0" << "工程项目档案管理";
}

void TestNamingDialogs::missingRowsGetTheirDefaults()
{
    QFETCH(Category, category);
    QFETCH(QString, title);
    QFETCH(QString, module);
    const QString p = categoryPrefix(category);
    auto w = open(category);
    QVERIFY(w);
    // Another program deletes the rows while the window is open.
    m_dm->conPublic.execute(QStringLiteral("delete from S_SET where SNAME in ('%1_SYS','%1_MOD')").arg(p));
    // Zero records here show that opening the dialog does not insert the defaults. The checks
    // below find them in the table and on the window once it has closed.
    QVERIFY(runWithDialog(w->actSetSysname, [](Tfrm_base_dbdialog &d) { QCOMPARE(d.Qry1->recordCount(), 0); }));
    QCOMPARE(setting(p + "_SYS"), title);
    QCOMPARE(setting(p + "_MOD"), module);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->mnuEdit->text(), module);
    w->close();
}

void TestNamingDialogs::failedReadIsShownNotInserted()
{
    auto w = open(Category::X);
    QVERIFY(w);
    const QString title = w->windowTitle();
    QVERIFY(runWithDialog(w->actSetSysname, [&](Tfrm_base_dbdialog &) {
        // The table disappears while the dialog is open, so the dialog's own read has succeeded
        // and the window's read after the close fails.
        m_dm->conPublic.execute("alter table S_SET rename to S_SET_AWAY");
    }));
    // The table has to be back before the count below can query it.
    m_dm->conPublic.execute("alter table S_SET_AWAY rename to S_SET");
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    // Still exactly one row: a failed read must not be treated like a missing row, which would get
    // a default.
    QCOMPARE(m_db->scalar("select count(*) from S_SET where SNAME='X_SYS'").toInt(), 1);
    QCOMPARE(w->windowTitle(), title);
    w->close();
}

// --- print names ------------------------------------------------------------------------

void TestNamingDialogs::printNameDialogLooks()
{
    Tfrm_P_printname d(Category::W);
    QCOMPARE(d.objectName(), QStringLiteral("Tfrm_W_printname"));
    QCOMPARE(d.windowTitle(), QStringLiteral("设置系统自定义名称"));
    QCOMPARE(d.size(), QSize(436, 351));
    QCOMPARE(d.Label2->text(), QStringLiteral("提示:系统提供8个模板，名称为空时打印菜单不显示。"));
    QCOMPARE(d.dbgrid1->column(0)->width(), 320);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.pnl111->height(), 39);
    QVERIFY(d.pnl111->geometry().top() >= d.tbmain->geometry().bottom());
    QCOMPARE(d.Qry1->recordCount(), 8);
    QStringList names;
    // Walks the rows in dataset order, so the comparison checks their order as well as their
    // names.
    for (d.Qry1->first(); !d.Qry1->eof(); d.Qry1->next())
        names << d.Qry1->fieldByName("SNAME").asString();
    QCOMPARE(names, (QStringList{"W_PRINT1", "W_PRINT2", "W_PRINT3", "W_PRINT4", "W_PRINT5", "W_PRINT6", "W_PRINT7",
                                 "W_PRINT8"}));
    d.close();
}

void TestNamingDialogs::printEntriesFollowTheNames()
{
    auto w = open(Category::W);
    QVERIFY(w);
    // The arrays count from 0 and the keys from 1, so index 2 belongs to W_PRINT3.
    QVERIFY(w->actPrintN[2]->isVisible());
    QVERIFY(runWithDialog(w->actPrintTable, [&](Tfrm_base_dbdialog &d) { setValue(d, "W_PRINT3", ""); }));
    QVERIFY(!w->actPrintN[2]->isVisible());
    QVERIFY(!w->actPrintNSet[2]->isVisible());
    QVERIFY(Globals().PrintNames[std::size_t(Category::W)][2].isEmpty());

    // Naming the template again must bring the same entry back in the open window. The settings
    // command's text is the name plus a fixed ending.
    QVERIFY(runWithDialog(w->actPrintTable, [&](Tfrm_base_dbdialog &d) { setValue(d, "W_PRINT3", "案卷目录"); }));
    QVERIFY(w->actPrintN[2]->isVisible());
    QCOMPARE(w->actPrintN[2]->text(), QStringLiteral("案卷目录"));
    QCOMPARE(w->actPrintNSet[2]->text(), QStringLiteral("案卷目录模板设置"));
    QCOMPARE(w->actPrintTable->text(), QStringLiteral("打印模板名称设置"));
    w->close();
}

void TestNamingDialogs::missingPrintRowGetsItsDefault()
{
    auto w = open(Category::N);
    QVERIFY(w);
    // Sets a missing row against an empty one. Deleting N_PRINT4 leaves 7 of the 8 records, since
    // the emptied N_PRINT1 still counts. After the close N_PRINT4 (index 3) has its default and is
    // visible, while N_PRINT1 (index 0) stays empty.
    m_dm->conPublic.execute("delete from S_SET where SNAME='N_PRINT4'");
    m_dm->conPublic.execute("update S_SET set SVALUE='' where SNAME='N_PRINT1'");
    QVERIFY(runWithDialog(w->actPrintTable, [](Tfrm_base_dbdialog &d) { QCOMPARE(d.Qry1->recordCount(), 7); }));
    QCOMPARE(setting("N_PRINT4"), QStringLiteral("一维码打印"));
    QCOMPARE(w->actPrintN[3]->text(), QStringLiteral("一维码打印"));
    QVERIFY(w->actPrintN[3]->isVisible());
    QVERIFY(!w->actPrintN[0]->isVisible()); // an empty name hides its template
    w->close();
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestNamingDialogs)
#include "tst_naming_dialogs.moc"
