/*
 * Checks the list-window base through a small descendant, ListWindow, that has query fields and
 * commands of its own. Showing the window runs FormCreate once, which fills BaseSql; tests then
 * reopen Qry1 through OpenQuery with BaseSql plus a condition or an order and look at the grid,
 * the status bar and the message boxes. A test that needs rows calls openDatabase or addRecords,
 * and the others run without a database. Globals, the help opener, the desktop lookup, the
 * spreadsheet system and HOME belong to the whole process, so what a test puts there has to be
 * taken back.
 */
#include "core/base_dbsingle.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/color_carrier.h"
#include "core/help_viewer.h"
#include "core/status_panels.h"
#include "core/win_color.h"
#include "db/database_key.h"
#include "scripted_presenter.h"
#include "settings/sys_uiset.h"
#include "shell/shell.h"
#include <QPushButton>
#include <QComboBox>
#include "window_driver.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "program_fixture.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/dbgrid.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTextBrowser>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <malloc.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

using spreadsheet::SpreadsheetLauncher;
using Marker = DbGridColumn::SortMarker;

// A list window as a descendant makes one: the statement of the record table, query fields
// of every kind on the panel, and commands of its own named after the hint table.
class ListWindow : public Tfrm_base_dbsingle {
public:
    // The statement, the fields and the commands are set up here because FormCreate runs later and
    // works from what it finds: BaseSql comes from the statement of Qry1, and hints reach commands
    // that already exist by then.
    ListWindow()
    {
        Qry1->setSql(QStringLiteral("select *\nfrom W_A a where 1=1"));
        auto place = [this](QWidget *w, const char *name, int x, int y, int width) {
            w->setObjectName(QLatin1String(name));
            w->setGeometry(x, y, width, 24);
        };
        auto label = [this](const QString &text, int x, int y) {
            auto *l = new QLabel(text, pnlQuery);
            l->setGeometry(x, y + 3, 65, 20);
        };
        label(QStringLiteral("档号"), 3, 4);
        dbedAS14 = new DbEdit(pnlQuery);
        place(dbedAS14, "dbedAS14", 68, 4, 160);
        label(QStringLiteral("题名"), 233, 4);
        edtTitle = new QLineEdit(pnlQuery);
        place(edtTitle, "edtTitle", 298, 4, 160);
        label(QStringLiteral("保管期限"), 463, 4);
        dbcbAC01 = new DbComboBox(pnlQuery);
        dbcbAC01->setMapList(true);
        // Each entry is the shown text, a tab and the stored value, so setting the value "2" shows
        // 长期.
        dbcbAC01->setItems({QStringLiteral("永久\t1"), QStringLiteral("长期\t2")});
        place(dbcbAC01, "dbcbAC01", 528, 4, 160);
        label(QStringLiteral("成文日期"), 3, 34);
        dbdtsAD01 = new DbDateTimePicker(pnlQuery);
        place(dbdtsAD01, "dbdtsAD01", 68, 34, 77);
        dbdteAD01 = new DbDateTimePicker(pnlQuery);
        place(dbdteAD01, "dbdteAD01", 151, 34, 77);
        label(QStringLiteral("年度"), 233, 34);
        dbedAI01 = new DbEdit(pnlQuery); // disabled: keeps its text
        place(dbedAI01, "dbedAI01", 298, 34, 160);
        dbedAI01->setEnabled(false);
        dbedAS02 = new DbEdit(pnlQuery); // hidden: cleared as well
        place(dbedAS02, "dbedAS02", 0, 0, 10);
        dbedAS02->hide();
        chkMine = new QCheckBox(QStringLiteral("仅本人"), pnlQuery); // another kind: kept
        place(chkMine, "chkMine", 463, 34, 80);
        carrier = new ColorCarrier(QStringLiteral("edtPanelColor"), 0, pnlQuery); // a derived kind: kept
        inner = new QFrame(pnlQuery); // not directly on the panel: kept
        innerEdit = new QLineEdit(inner);
        btnClearQuery->setGeometry(693, 4, 92, 24);
        btnDoQuery->setGeometry(693, 34, 92, 24);
        pnlQuery->setFixedHeight(62);

        actFirst = addListAction(QStringLiteral("actFirst"), QStringLiteral("首条"), QStringLiteral("first"));
        // Made without addListAction, with actList as its parent only. It still has to get its
        // hint, and its capitals show that the name is matched without regard to letter case.
        actLast = new QAction(QStringLiteral("末条"), actList);
        actLast->setObjectName(QStringLiteral("ACTLAST"));
        actNext = addListAction(QStringLiteral("actnext"), QStringLiteral("后一条"), QStringLiteral("next"));
        actOwn = addListAction(QStringLiteral("actOwn"), QStringLiteral("自用"));
    }

    int creates = 0;
    DbEdit *dbedAS14, *dbedAI01, *dbedAS02;
    QLineEdit *edtTitle, *innerEdit;
    DbComboBox *dbcbAC01;
    DbDateTimePicker *dbdtsAD01, *dbdteAD01;
    QCheckBox *chkMine;
    ColorCarrier *carrier;
    QFrame *inner;
    QAction *actFirst, *actLast, *actNext, *actOwn;

protected:
    // The base version runs first and the count follows, so a count of 1 also means that the
    // base's creation code ran to its end once.
    void FormCreate() override
    {
        Tfrm_base_dbsingle::FormCreate();
        ++creates;
    }
};

class TestBaseDbSingle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void creationRunsOnceBeforeTheShow();
    void actions_data();
    void actions();
    void toolbarButtonsAndMenus();
    void placeholdersShowTheirBoundAction();
    void recordCountAfterEachOpen();
    void statusBarPanels();
    void titleClicksCycleTheSort();
    void titleClickOrdersArchiveNumbersAsTheEngine();
    void titleClickOnAiseOrEmptyListDoesNothing();
    void titleClicksKeepTheCurrentRecord_data();
    void titleClicksKeepTheCurrentRecord();
    void clearingThePanel();
    void deleteAsksFirst();
    void openedWindowsGetTheColours();
    void closingSwitchesSumsOff();
    void closedWindowGivesItsRowsMemoryBack();
    void helpWithoutDocumentSaysWhere();
    void helpDocumentIsShipped();
    void helpShowsTheGuide_data();
    void helpShowsTheGuide();
    void helpAsksTheDesktopOnce();
    void exportWithoutWpsSaysSo();
    void screenshot();

private:
    // Both pointers stay null in a test that opens no database, and cleanup passes them to
    // StopProgram in that state too.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;

    // The database and the data module, for the tests that read or write rows.
    void openDatabase();
    void addRecords();
    static void clickTitle(DbGrid &grid, const QString &field);
    static QStringList column(db::Query &q, const QString &field);
    static QStringList menuItems(const QMenu *menu);
};

// Globals live as long as the process, so a font, help path or user set by one test would reach
// the next without the reset. No database is opened here, which spares the tests that do without
// one.
void TestBaseDbSingle::init()
{
    Globals().reset();
    Globals().CurUserName = QStringLiteral("系统管理员");
}

void TestBaseDbSingle::openDatabase()
{
    m_db = std::make_unique<TestDatabase>();
    // The key setting has to be in the environment before the data module starts, and the module
    // takes its folder from the test database, so the database comes first and DataModuleCreate
    // last.
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
    m_dm = std::make_unique<Tfrm_base_dm>(m_db->folder());
    m_dm->DataModuleCreate();
    // Set again after the start, so that the tests find this name whatever DataModuleCreate leaves
    // in Globals.
    Globals().CurUserName = QStringLiteral("系统管理员");
}

void TestBaseDbSingle::cleanup()
{
    // Drops the system that exportWithoutWpsSaysSo installs. QtTest runs cleanup after a failed
    // check as well, so the next test does not inherit it.
    SpreadsheetLauncher::resetSystem();
    StopProgram(m_db, m_dm);
}

void TestBaseDbSingle::addRecords()
{
    if (!m_db)
        openDatabase();
    // AS01 runs b, a, c in the order of insertion. Fetched, ascending and descending order are
    // thus three different lists, and a check on AS01 can tell which one it sees.
    m_db->insert("W_A", {{"AS14", "WS-001"}, {"AS01", "b"}, {"AC01", 1}, {"AISE", 0}});
    m_db->insert("W_A", {{"AS14", "WS-002"}, {"AS01", "a"}, {"AC01", 2}, {"AISE", 1}});
    m_db->insert("W_A", {{"AS14", "WS-003"}, {"AS01", "c"}, {"AC01", 1}, {"AISE", 0}});
}

void TestBaseDbSingle::clickTitle(DbGrid &grid, const QString &field)
{
    QHeaderView *titles = grid.horizontalHeader();
    const int position = grid.columnByFieldName(field)->index();
    // The column's index is its place on screen, while the header measures sections by logical
    // number; the two part ways once columns have been moved.
    const int logical = titles->logicalIndex(position);
    // A click outside the visible part of the header would miss, so the column is scrolled into
    // view before its position is measured.
    grid.scrollTo(grid.model()->index(0, logical));
    // The middle of the section is used because a press close to its edge would start resizing the
    // column instead of sorting.
    const QPoint at(titles->sectionViewportPosition(logical) + titles->sectionSize(logical) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

// Lists one field in the query's present row order, which is what a title click changes.
QStringList TestBaseDbSingle::column(db::Query &q, const QString &field)
{
    QStringList values;
    for (int row = 0; row < q.recordCount(); ++row)
        values << q.displayTextAt(row, q.fieldIndex(field));
    return values;
}

// Items as their texts, "-" for a separator, a submenu as its title and its items in braces.
QStringList TestBaseDbSingle::menuItems(const QMenu *menu)
{
    QStringList items;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            items << QStringLiteral("-");
        else if (QMenu *sub = a->menu(); sub && sub->menuAction() == a)
            items << sub->title() + QLatin1Char('{') + menuItems(sub).join(QLatin1Char(',')) + QLatin1Char('}');
        else
            items << a->text();
    }
    return items;
}

void TestBaseDbSingle::creationRunsOnceBeforeTheShow()
{
    if (!m_db)
        openDatabase();
    ListWindow w;
    // Construction alone must not run FormCreate: a virtual call from the base constructor would
    // not reach the descendant's override, and the descendant's statement would not be set yet.
    QCOMPARE(w.creates, 0);
    QVERIFY(w.BaseSql.isEmpty());
    w.show();
    QCOMPARE(w.creates, 1);
    // The line feed comes back as a Windows line break and the last line gets one too, so a
    // condition appended to BaseSql starts on a line of its own.
    QCOMPARE(w.BaseSql, QStringLiteral("select *\r\nfrom W_A a where 1=1\r\n"));
    QCOMPARE(w.windowTitle(), QStringLiteral("沐衡综合档案管理系统V13.0"));
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    w.hide();
    w.show();
    // A call after the creation must do nothing. Other tests call it first, to get a finished
    // window without showing one.
    w.ensureCreated();
    QCOMPARE(w.creates, 1);
}

void TestBaseDbSingle::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("hint"); // empty: none given
    auto row = [](const char *name, const char16_t *caption, const char *shortcut, const char16_t *hint) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf16(caption) << QString::fromLatin1(shortcut)
                            << QString::fromUtf16(hint);
    };
    row("actAdd", u"增加", "Ctrl+N", u"新增一条数据记录（快捷键：Ctrl+N）");
    row("actEdit", u"修改", "Ctrl+E", u"保存当前数据记录（快捷键：Ctrl+E）");
    row("actDel", u"删除", "Ctrl+D", u"删除当前数据记录（快捷键：Ctrl+D）");
    row("actDoQuery", u"执行查询", "Ctrl+F", u"执行查询");
    row("actClearQuery", u"清除条件", "", u"清除所有条件");
    row("actPrint", u"打印", "Ctrl+P", u"打印当前查询数据记录（快捷键：Ctrl+P）");
    row("actPrintTable", u"打印表格数据", "", u"打印表格数据");
    row("actExport", u"表格导出", "", u"表格导出");
    row("actExportMSExcel", u"导出到MS EXCEL", "", u"");
    row("actExportWPSExcel", u"导出到WPS EXCEL", "", u"");
    row("actSet", u"设置", "", u"");
    row("actSetColDisplay", u"设置表格显示列", "", u"");
    row("actSetOrder", u"设置表格排序方式", "", u"");
    row("actSetUI", u"设置主题字体与颜色", "", u"");
    row("actSetDoQuery", u"打开窗口执行查询", "", u"");
    row("actSetUser", u"设置用户", "", u"");
    row("actSetPassword", u"设置密码", "", u"");
    row("actBakDoc", u"备份恢复数据", "", u"");
    // Two commands share the caption 帮助: actHelp has the hint but no key, and actHelpF1 holds F1
    // itself. Qt treats one key on two active actions as ambiguous and triggers neither, so the
    // key may sit on just one of them.
    row("actHelp", u"帮助", "", u"显示帮助文件（快捷键：F1）");
    row("actHelpF1", u"帮助", "F1", u"");
    row("actAbout", u"关于", "", u"");
    row("actClose", u"关闭", "", u"");
    // The descendant's own, named in any letter case.
    row("actFirst", u"首条", "", u"第一条记录（快捷键：Home）");
    row("ACTLAST", u"末条", "", u"最后一条记录（快捷键：End）");
    row("actnext", u"后一条", "", u"后一条记录（快捷键：↓）");
}

void TestBaseDbSingle::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(QString, hint);
    ListWindow w;
    w.ensureCreated();
    // findChild compares names exactly, which is why the rows spell ACTLAST and actnext as the
    // descendant does. Looking at direct children only also proves that actList owns the command.
    QAction *a = w.actList->findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->shortcut().toString(), shortcut);
    // A QAction without a tooltip answers with its text, so there is no empty hint to compare
    // with.
    if (!hint.isEmpty())
        QCOMPARE(a->toolTip(), hint);
    if (a != static_cast<ListWindow &>(w).actLast) // made without addListAction
        QVERIFY(w.actions().contains(a)); // its shortcut works in the whole window
}

void TestBaseDbSingle::toolbarButtonsAndMenus()
{
    ListWindow w;
    w.show();
    QVERIFY(w.actSetDoQuery->isCheckable() && w.actSetDoQuery->isChecked());
    w.actSetDoQuery->trigger();
    QVERIFY(!w.actSetDoQuery->isChecked());
    QCOMPARE(w.actOwn->toolTip(), QStringLiteral("自用")); // not in the table: no hint

    // tb2 in its order; only the bound buttons and the plain separators show.
    QStringList shown;
    // A tool bar holds each widget through an action of its own, and the visibility of that action
    // decides whether the button takes up room. The loop therefore asks the slot and not the
    // button.
    for (QAction *slot : w.tb2->actions()) {
        if (!slot->isVisible())
            continue;
        // A separator has its name on the action itself, a button on the widget behind the slot.
        shown << (slot->isSeparator() ? slot->objectName() : w.tb2->widgetForAction(slot)->objectName());
    }
    QCOMPARE(shown, QStringList({"tlbAdd", "tlbEdit", "tlbDel", "tbSep3", "tlbPrint", "tlbExport", "tlbSet", "tlbHelp",
                                 "tbSep4", "tlbClose"}));
    QCOMPARE(w.tlbExport->text(), QStringLiteral("导出"));
    QCOMPARE(w.tlbSet->text(), QStringLiteral("设置"));
    const QList<QPair<QToolButton *, QMenu *>> dropDowns = {
        {w.tlbPrint, w.pmPrint}, {w.tlbExport, w.pmExport}, {w.tlbSet, w.pmSet}, {w.tlbHelp, w.pmHelp}};
    // The menu hangs on the button's default action, and InstantPopup makes a click open it
    // instead of triggering the action. tlbAdd, checked after the loop, stands for the buttons
    // that act at once.
    for (const auto &[button, menu] : dropDowns) {
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button->defaultAction()->menu(), menu);
    }
    QCOMPARE(w.tlbAdd->popupMode(), QToolButton::DelayedPopup);
    QCOMPARE(w.btnDoQuery->defaultAction(), w.actDoQuery);
    QCOMPARE(w.btnClearQuery->defaultAction(), w.actClearQuery);
    QCOMPARE(w.mnuEdit->text(), QStringLiteral("模块名称"));

    // The list shows every separator the menu holds, hence three in a row; QMenu draws
    // neighbouring separators as one by default.
    QCOMPARE(menuItems(w.pmEdit),
             QStringList({"增加", "修改", "删除", "-", "-", "-", "查询", "执行查询",
                          "打印{打印表格数据,-,表格导出{导出到MS EXCEL,导出到WPS EXCEL}}",
                          "设置{设置表格显示列,-,设置表格排序方式,-,设置主题字体与颜色,-,打开窗口执行查询}", "-", "关闭"}));
    QCOMPARE(menuItems(w.pmSet), QStringList({"设置表格显示列", "设置表格排序方式", "设置主题字体与颜色", "-",
                                              "打开窗口执行查询", "-", "设置用户", "设置密码", "备份恢复数据"}));
    QCOMPARE(menuItems(w.pmExport), QStringList({"导出到MS EXCEL", "导出到WPS EXCEL"}));
    QCOMPARE(menuItems(w.pmHelp), QStringList({"帮助", "-", "关于"}));
    QVERIFY(w.pmPrint->actions().isEmpty());
    QCOMPARE(w.dbgrid1->popupMenu(), w.pmEdit);
    QCOMPARE(w.pmHelp->actions().first()->shortcut(), QKeySequence(Qt::Key_F1));
}

void TestBaseDbSingle::placeholdersShowTheirBoundAction()
{
    ListWindow w;
    // isVisible() is false for every child of a hidden window, so without this show the loop below
    // would pass whatever the buttons do.
    w.show();
    // tlbCust knows the numbers 1 to 12 and 21 to 24; 13 lies in the gap and gives null.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21, 22, 23, 24})
        QVERIFY2(w.tlbCust(n) && !w.tlbCust(n)->isVisible(), qPrintable(QString::number(n)));
    QVERIFY(!w.tlbCust(13));

    QAction *actImport = w.addListAction(QStringLiteral("actImport"), QStringLiteral("导入"), QStringLiteral("import"));
    QSignalSpy triggered(actImport, &QAction::triggered);
    w.bindToolButton(w.tlbCust5, actImport);
    QVERIFY(w.tlbCust5->isVisible());
    QCOMPARE(w.tlbCust5->text(), QStringLiteral("导入"));
    QTest::mouseClick(w.tlbCust5, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
    // The button follows its action after the binding too, in both enabling and visibility, so a
    // descendant only has to change the action.
    actImport->setEnabled(false);
    QVERIFY(!w.tlbCust5->isEnabled());
    actImport->setVisible(false); // a command the user has no right to
    QVERIFY(!w.tlbCust5->isVisible());
    actImport->setVisible(true);
    QVERIFY(w.tlbCust5->isVisible());

    // A level-choosing command on a standard button: its menu drops down.
    QAction *actAdd0 = w.addListAction(QStringLiteral("actAdd0"), QStringLiteral("增加"), QStringLiteral("add"));
    auto *pmAdd = new QMenu(&w);
    pmAdd->addAction(w.actAdd);
    actAdd0->setMenu(pmAdd);
    w.bindToolButton(w.tlbAdd, actAdd0);
    QCOMPARE(w.tlbAdd->defaultAction(), actAdd0);
    QCOMPARE(w.tlbAdd->popupMode(), QToolButton::InstantPopup);
    // Binding replaces the former action and does not add to it: with actAdd still on the button,
    // its visibility and its trigger would go on mattering.
    QCOMPARE(w.tlbAdd->actions(), QList<QAction *>{actAdd0});
    w.actAdd->setVisible(false); // the old action no longer decides
    QVERIFY(w.tlbAdd->isVisible());

    // Binding null turns the button back into a hidden placeholder.
    w.bindToolButton(w.tlbCust5, nullptr);
    QVERIFY(!w.tlbCust5->isVisible());
}

void TestBaseDbSingle::recordCountAfterEachOpen()
{
    if (!m_db)
        openDatabase();
    addRecords();
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    QCOMPARE(w.stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有3条"));
    w.WhereSql.clear();
    // bind stores the value and returns its placeholder, and add puts " and " in front. The
    // statement thus ends in "where 1=1", a line break and " and AS14 = :w1", with WS-002 handed
    // over as a parameter. The "1=1" in the base statement is what lets each condition start with
    // "and".
    w.WhereSql.add(QStringLiteral("AS14 = ") + w.WhereSql.bind(QStringLiteral("WS-002")));
    QCOMPARE(w.WhereSql.text, QStringLiteral(" and AS14 = :w1"));
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + w.WhereSql.text, w.WhereSql.params));
    QCOMPARE(w.stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有1条"));
    // The condition 1<>1 is valid SQL that no row meets, which gives an empty but open query.
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" and 1<>1")));
    QCOMPARE(w.stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有0条"));

    // A failed query leaves the grid empty, and the count says so.
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    ScriptedPresenter boxes;
    QVERIFY(!OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" and nosuchcolumn = 1")));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(w.dbgrid1->model()->rowCount(), 0);
    QCOMPARE(w.stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有0条"));
}

void TestBaseDbSingle::statusBarPanels()
{
    ListWindow w;
    w.show();
    // The show maximizes the window; it has to be back in its normal state before a resize sets
    // its width.
    w.setWindowState(Qt::WindowNoState);
    for (int width : {1000, 1303}) {
        w.resize(width, 700);
        QApplication::processEvents();
        QCOMPARE(w.stbMain->width(), width);
        // Integer division drops the remainder: a width of 1000 gives panels of 333, and 1303
        // gives 434.
        QCOMPARE(w.stbMain->panelWidth(0), width / 3);
        QCOMPARE(w.stbMain->panelWidth(1), width / 3);
        QCOMPARE(w.stbMain->panelText(1), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(w.stbMain->panelText(2), QStringLiteral("系统管理员"));
    }
    // Painted in the control colour.
    w.edtColorbg2->setColor(0x000000FF);
    const QImage image = w.stbMain->grab().toImage();
    const QRect panel1 = w.stbMain->panelRect(1);
    QCOMPARE(image.pixelColor(panel1.right() - 2, panel1.top() + 1), QColor(Qt::red));
}

void TestBaseDbSingle::titleClicksCycleTheSort()
{
    addRecords();
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    DbGridColumn *as01 = w.dbgrid1->columnByFieldName(QStringLiteral("AS01"));
    // The first click sorts descending, the second ascending, and the third goes back to b, a, c,
    // the order in which the rows were fetched.
    const QList<QPair<Marker, QStringList>> steps = {{Marker::Descending, {"c", "b", "a"}},
                                                     {Marker::Ascending, {"a", "b", "c"}},
                                                     {Marker::None, {"b", "a", "c"}}};
    for (const auto &[marker, order] : steps) {
        clickTitle(*w.dbgrid1, QStringLiteral("AS01"));
        QCOMPARE(as01->sortMarker(), marker);
        QCOMPARE(column(*w.Qry1, QStringLiteral("AS01")), order);
    }
}

// Archive numbers share long beginnings, differ in the length of their parts and in the case
// of their letters: clicks on their title give the engine's own order, equal numbers in the
// order they were fetched.
void TestBaseDbSingle::titleClickOrdersArchiveNumbersAsTheEngine()
{
    openDatabase();
    // One number is null and one occurs twice, as the fourth and the eighth row. SQLite takes null
    // as smaller than any value, so it comes first in ascending order and last in descending
    // order.
    for (const QVariant &number :
         {QVariant("J012-WS·2019-Y-BGS-0002"), QVariant("j012-WS·2019-Y-BGS-0001"), QVariant("J012-WS·2019-D30-BGS-0001"),
          QVariant("J012-WS·2019-Y-BGS-0001"), QVariant("WS·2019-0012"), QVariant(), QVariant("J012-WS·2018-Y-RS-0010"),
          QVariant("J012-WS·2019-Y-BGS-0001"), QVariant("J012-WS·2019-Y-BGS-001")})
        m_db->insert("W_A", {{"AS14", number}, {"AISE", 0}});
    // Asks SQLite directly for the keys in a given order, so the expected list owes nothing to the
    // sorting done by the window. The prepared statement belongs to this lambda and is finalized
    // after the last row.
    const auto engineOrder = [this](const QString &order) {
        QStringList keys;
        sqlite3_stmt *stmt = m_db->connection().prepare("select AIID from W_A order by " + order, {});
        while (sqlite3_step(stmt) == SQLITE_ROW)
            keys << QString::number(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        return keys;
    };
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    // The orders follow the click cycle. AIID stays ascending beside "AS14 desc", so equal numbers
    // keep their fetched order in both directions; a descending sort made by reversing the
    // ascending one would fail here.
    for (const QString &order : {QStringLiteral("AS14 desc, AIID"), QStringLiteral("AS14, AIID"), QStringLiteral("AIID")}) {
        clickTitle(*w.dbgrid1, QStringLiteral("AS14"));
        QCOMPARE(column(*w.Qry1, QStringLiteral("AIID")), engineOrder(order));
    }
}

void TestBaseDbSingle::titleClickOnAiseOrEmptyListDoesNothing()
{
    addRecords();
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    // AISE holds 0, 1, 0 for b, a, c, so a descending sort would bring a to the top and the order
    // check would notice it.
    clickTitle(*w.dbgrid1, QStringLiteral("AISE"));
    QCOMPARE(w.dbgrid1->columnByFieldName(QStringLiteral("AISE"))->sortMarker(), Marker::None);
    QCOMPARE(column(*w.Qry1, QStringLiteral("AS01")), QStringList({"b", "a", "c"}));

    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" and 1<>1")));
    clickTitle(*w.dbgrid1, QStringLiteral("AS01"));
    QCOMPARE(w.dbgrid1->columnByFieldName(QStringLiteral("AS01"))->sortMarker(), Marker::None);
    // No sort key may be left either: the click on an empty list must not reach the query, not
    // merely leave the marker off.
    QVERIFY(w.Qry1->sortKeys().isEmpty());
}

void TestBaseDbSingle::titleClicksKeepTheCurrentRecord_data()
{
    QTest::addColumn<int>("recNo");
    QTest::newRow("far down the list") << 70;
    // The first in the window's order and in the ascending one: the third click scrolls
    // nothing, so only a repaint shows the order it brings back.
    QTest::newRow("the first") << 1;
}

// A clerk's three clicks on a title with a record chosen: the record stays the current one
// and in view at every click, the third click gives back the window's own order, and what the
// window shows is what it shows when every cell is drawn afresh.
void TestBaseDbSingle::titleClicksKeepTheCurrentRecord()
{
    QFETCH(int, recNo);
    openDatabase();
    // 37 and 90 have no common factor, so (i * 37) % 90 gives each number from 0 to 89 once, in a
    // scattered order: 0, 37, 74, 21 and so on. No two AS01 values are equal, and sorting moves
    // nearly every row.
    for (int i = 0; i < 90; ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("WS-%1").arg(i % 9)},
                             {"AS01", QStringLiteral("市政发〔2019〕%1号").arg((i * 37) % 90)},
                             {"AISE", 0}});
    ListWindow w;
    w.setWindowState(Qt::WindowNoState);
    w.resize(900, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    const QStringList fetched = column(*w.Qry1, QStringLiteral("AIID"));
    DbGrid &grid = *w.dbgrid1;
    w.Qry1->setRecNo(recNo);
    const QString chosen = w.Qry1->fieldByName(QStringLiteral("AIID")).asString();
    // Takes the picture from the screen after the pending events. w.grab() would draw the widgets
    // anew and so hide a cell that the click forgot to repaint.
    const auto shown = [&w] {
        QApplication::processEvents();
        return w.screen()->grabWindow(w.winId()).toImage();
    };
    // The picture is thrown away; the call only makes sure that the unsorted list is painted
    // before the first click.
    shown();
    for (const Marker marker : {Marker::Descending, Marker::Ascending, Marker::None}) {
        clickTitle(grid, QStringLiteral("AS01"));
        const QImage clicked = shown();
        QCOMPARE(grid.columnByFieldName(QStringLiteral("AS01"))->sortMarker(), marker);
        QCOMPARE(w.Qry1->fieldByName(QStringLiteral("AIID")).asString(), chosen);
        // The record stays the same while its row number changes with each sort, so the grid's
        // current row has to follow the query's.
        QCOMPARE(grid.currentIndex().row(), w.Qry1->currentRow());
        const QRect current = grid.visualRect(grid.currentIndex());
        QVERIFY(current.top() >= 0 && current.bottom() < grid.viewport()->height());
        // The reference picture: the painted cells are dropped and both the cells and the titles
        // are drawn again. If it equals the picture taken after the click, the click itself had
        // repainted everything it changed.
        grid.forgetPaintedCells();
        grid.viewport()->repaint();
        grid.horizontalHeader()->viewport()->repaint();
        QVERIFY(clicked == shown());
    }
    QCOMPARE(column(*w.Qry1, QStringLiteral("AIID")), fetched);
    QVERIFY(w.Qry1->sortKeys().isEmpty());
}

void TestBaseDbSingle::clearingThePanel()
{
    ListWindow w;
    w.show();
    w.dbedAS14->setValue(QStringLiteral("WS-001"));
    w.edtTitle->setText(QStringLiteral("通知"));
    w.dbcbAC01->setValue(QStringLiteral("2"));
    w.dbdtsAD01->setDate(QDate(2024, 1, 1));
    w.dbdteAD01->setDate(QDate(2024, 12, 31));
    w.dbedAI01->setValue(QStringLiteral("2024"));
    w.dbedAS02->setValue(QStringLiteral("办公室"));
    w.chkMine->setChecked(true);
    w.carrier->setText(QStringLiteral("颜色"));
    w.innerEdit->setText(QStringLiteral("里面"));
    // Proves that the stored 2 was turned into its text, so the empty text after the clearing
    // means something.
    QCOMPARE(w.dbcbAC01->currentText(), QStringLiteral("长期"));

    // A field is emptied when it lies directly on the panel, is one of the query field kinds and
    // is enabled. Being hidden does not exempt it, while being disabled does.
    w.actClearQuery->trigger();
    QCOMPARE(w.dbedAS14->text(), QString());
    QCOMPARE(w.edtTitle->text(), QString());
    QCOMPARE(w.dbcbAC01->value(), QString());
    QCOMPARE(w.dbcbAC01->currentText(), QString());
    QCOMPARE(w.dbcbAC01->count(), 2); // the entries stay
    // A cleared picker holds no date at all, not today's date, so its text is empty too.
    QVERIFY(!w.dbdtsAD01->date().isValid() && w.dbdtsAD01->text().isEmpty());
    QVERIFY(!w.dbdteAD01->date().isValid());
    QCOMPARE(w.dbedAS02->text(), QString()); // hidden, but enabled
    QCOMPARE(w.dbedAI01->text(), QStringLiteral("2024")); // disabled
    QVERIFY(w.chkMine->isChecked());
    QCOMPARE(w.carrier->text(), QStringLiteral("颜色"));
    QCOMPARE(w.innerEdit->text(), QStringLiteral("里面"));
}

void TestBaseDbSingle::deleteAsksFirst()
{
    addRecords();
    ScriptedPresenter boxes;
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    // Record numbers start at 1, so this is WS-002, the row that must be gone from the table after
    // the second delete.
    w.Qry1->setRecNo(2);
    boxes.queueAnswer(MessageAnswer::Cancel);
    w.actDel->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Confirm);
    QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(w.Qry1->recordCount(), 3);

    // The queued Cancel is used up, and the presenter answers OK when nothing is queued.
    w.actDel->trigger(); // OK
    QCOMPARE(w.Qry1->recordCount(), 2);
    QCOMPARE(m_db->scalar("select count(*) from W_A where AS14='WS-002'").toInt(), 0);
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 2);

    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" and 1<>1")));
    // The boxes seen so far are forgotten, so the final count of 0 covers both a delete on an
    // empty list and one on a closed query.
    boxes.clear();
    w.actDel->trigger();
    w.Qry1->close();
    w.actDel->trigger();
    QCOMPARE(boxes.count(), 0);
}

void TestBaseDbSingle::openedWindowsGetTheColours()
{
    openDatabase();
    Globals().CurUserID = QStringLiteral("0000");
    ListWindow w;
    w.show();
    // Three different values show which carrier feeds the dialogs: the 0x00112233 expected below
    // is the one in edtColorbg1.
    w.edtColorbg1->setColor(0x00112233);
    w.edtColorbg2->setColor(0x00445566);
    w.edtColorS->setColor(0x00778899);

    // Each command opens its dialog in the window's form colour; the test closes it.
    struct Opened {
        QString caption;
        int formColor;
    };
    auto open = [](QAction *action) {
        Opened seen;
        // The trigger below returns only once the modal dialog has closed. The driver is therefore
        // set up before it and works from inside the dialog's event loop, reading the caption and
        // the colour while the dialog is still open.
        WindowDriver driver([] { return QApplication::activeModalWidget(); }, [&seen](QWidget *dialog) {
            seen = {dialog->windowTitle(), toWinColor(dialog->palette().color(QPalette::Window))};
            // The password dialog closes only by its cancel button.
            if (auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")))
                cancel->click();
            else
                static_cast<QDialog *>(dialog)->reject();
        });
        action->trigger();
        return seen;
    };
    const Opened password = open(w.actSetPassword);
    QCOMPARE(password.caption, QStringLiteral("设置密码"));
    QCOMPARE(password.formColor, 0x00112233);
    const Opened backup = open(w.actBakDoc);
    QCOMPARE(backup.caption, QStringLiteral("备份与恢复数据"));
    QCOMPARE(backup.formColor, 0x00112233);
    const Opened users = open(w.actSetUser);
    QCOMPARE(users.caption, QStringLiteral("用户设置"));
    QCOMPARE(users.formColor, 0x00112233);
    QCOMPARE(open(w.actAbout).caption, QStringLiteral("关于"));

    // The interface dialog's OK sets the carriers; the window then takes the form colour.
    WindowDriver driver([] { return QApplication::activeModalWidget(); }, [](QWidget *dialog) {
        auto *uiset = qobject_cast<Tfrm_sys_uiset *>(dialog);
        QVERIFY(uiset);
        uiset->dbcb1->setCurrentIndex(uiset->dbcb1->findText(QStringLiteral("护眼绿")));
        uiset->btn1->click();
    });
    w.actSetUI->trigger();
    // A check that fails inside the lambda leaves only the lambda. acted() is what catches the
    // case where no dialog came up.
    QVERIFY(driver.acted());
    const QColor form = fromWinColor(0x00A9DCCB);
    QCOMPARE(w.edtColorbg1->color(), 0x00A9DCCB);
    QCOMPARE(w.palette().color(QPalette::Window), form);
    // The tool bar panel and both bars are checked one by one, as a part with a palette of its own
    // would not take the window's colour.
    for (QWidget *part : {static_cast<QWidget *>(w.pnlToolBar), static_cast<QWidget *>(w.tb1), static_cast<QWidget *>(w.tb2)})
        QCOMPARE(part->palette().color(QPalette::Window), form);
    QCOMPARE(w.dbgrid1->selectedRowColor(), fromWinColor(0x00CAEADF));
}

void TestBaseDbSingle::closingSwitchesSumsOff()
{
    ListWindow w;
    w.show();
    w.dbgrid1->setFooterRowCount(1);
    w.dbgrid1->setSumListActive(true);
    // Closing ends the showing but not the object, which lives on the stack, so the grid can still
    // be examined below.
    w.actClose->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.dbgrid1->sumListActive());
    // Only the summing goes off; the footer row itself stays as it was set.
    QCOMPARE(w.dbgrid1->footerRowCount(), 1);
}

namespace {
// The process's resident memory, in MB.
double residentMB()
{
    // The second number in statm is the count of resident pages: 25600 pages of 4096 bytes make
    // 100 MB. The result is 0 where the file cannot be read.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.size() > 1 ? pages.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}
} // namespace

void TestBaseDbSingle::closedWindowGivesItsRowsMemoryBack()
{
    // A long list's rows lie in many small pieces, which the allocator keeps for later when
    // they are freed. Once a closed list window has gone, the program is no bigger than
    // before the window opened.
    //
    // Left to itself, glibc hands large pieces straight back to the system and gives back the
    // top of its heap when that is free; in a program that has run a while, large pieces come
    // from the heap as well and what the program took later (caches, pictures, the
    // database's pages) lies above a closed window's rows. The allocator is set so here.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // With these values, pieces below 32 MB come from the heap, and the free top of the heap is
    // returned by itself only when it exceeds 1 GB. Both settings hold for the process, not just
    // for this test.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (!m_db)
        openDatabase();
    // The recursive part counts i from 1 up to :rows, so one statement makes all the rows. AS50
    // pads i to 100 digits, which alone puts 15 million characters into the 150000 rows.
    m_db->connection().execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < :rows) "
                       "insert into W_A(AS01, AS02, AS03, AS14, AS50, AI01, AI02, AF01, AD01, AC01, AISE) "
                       "select '题名' || i, '责任者' || i, 'D-' || i, 'WS-' || i, printf('%0100d', i), i, i % 7, "
                       "i / 4.0, 45000 + i % 3000, 1, 0 from n"),
        {{QStringLiteral("rows"), 150000}});
    double rowsMB = 0;
    const auto openAndClose = [&](const QString &condition, int rows) {
        auto w = std::make_unique<ListWindow>();
        w->show();
        QVERIFY(OpenQuery(*w->Qry1, w->BaseSql + condition));
        QCOMPARE(w->Qry1->recordCount(), rows);
        // The size is read while the query is still open. The window is then closed, destroyed and
        // its events processed, before the caller measures the process again.
        rowsMB = double(w->Qry1->memoryBytes()) / (1024 * 1024);
        w->actClose->trigger();
        QVERIFY(!w->isVisible());
        w.reset();
        QCoreApplication::processEvents();
    };
    // A first window of a few rows brings in what stays for good (fonts and the like).
    openAndClose(QStringLiteral(" and AIID <= 10"), 10);
    // Measured after the small window, so the fonts and other things loaded once do not count as
    // memory kept by the large one.
    const double before = residentMB();
    openAndClose(QString(), 150000);
    const double kept = residentMB() - before;
    // The rows must be large enough for the next check to stand out from ordinary noise: at 60 MB
    // of rows, less than 15 MB may stay behind.
    QVERIFY2(rowsMB > 40, qPrintable(QString::number(rowsMB)));
    QVERIFY2(kept < rowsMB / 4, qPrintable(QStringLiteral("rows %1 MB, kept %2 MB").arg(rowsMB).arg(kept)));
}

void TestBaseDbSingle::helpWithoutDocumentSaysWhere()
{
    ScriptedPresenter boxes;
    QTemporaryDir folder;
    Globals().HelpPath = folder.filePath(QStringLiteral("tolm130.doc")); // not there
    ListWindow w;
    w.show();
    w.actHelpF1->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QVERIFY(boxes.last().text.contains(Globals().HelpPath));
    QVERIFY(w.isVisible());
}

void TestBaseDbSingle::helpDocumentIsShipped()
{
    // The guide beside the program, a document the desktop opens, on the commands that exist.
    QFile doc(QFINDTESTDATA("../app/help/tolm130.doc"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    // The document is HTML text in spite of its extension, so it can be read as UTF-8 and searched
    // for the captions of the commands.
    QVERIFY(text.startsWith(QLatin1String("<!DOCTYPE html>")));
    for (const char16_t *command : {u"执行查询", u"清除条件", u"导出到MS EXCEL", u"设置表格显示列", u"注销", u"用户设置"})
        QVERIFY2(text.contains(QString::fromUtf16(command)), qPrintable(QString::fromUtf16(command)));
}

// F1 shows the guide shipped beside the program: through the desktop's program when it has
// one, otherwise in the program's own viewer, never only a message.
void TestBaseDbSingle::helpShowsTheGuide_data()
{
    QTest::addColumn<bool>("desktopOpensIt");
    QTest::newRow("desktop with a program for it") << true;
    QTest::newRow("desktop without one") << false;
}

void TestBaseDbSingle::helpShowsTheGuide()
{
    QFETCH(bool, desktopOpensIt);
    // The program folder as scripts/run makes it: the guide copied beside the program.
    QTemporaryDir program;
    Globals().HelpPath = program.filePath(QStringLiteral("tolm130.doc"));
    QVERIFY(QFile::copy(QFINDTESTDATA("../app/help/tolm130.doc"), Globals().HelpPath));
    QStringList asked;
    // The opener takes the desktop's place: it notes the path and returns false to play a desktop
    // that could not open the document.
    SetHelpDocumentOpener([&](const QString &path) {
        asked << path;
        return desktopOpensIt;
    });
    ScriptedPresenter boxes;
    ListWindow w;
    w.show();
    // Qt matches a shortcut only in the active window, so the key press has to wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(asked, QStringList{Globals().HelpPath});
    QCOMPARE(boxes.count(), 0);
    auto *viewer = w.findChild<HelpViewer *>();
    if (desktopOpensIt) {
        QVERIFY(!viewer);
    } else {
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        // The viewer is found as a child of the list window and yet is a window of its own, not a
        // part drawn inside the list.
        QVERIFY(viewer->isWindow());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("档案管理系统 使用说明"));
        QVERIFY(viewer->txtHelp->toPlainText().contains(QStringLiteral("一、登录")));
        // F1 again brings the same window forward.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(w.findChildren<HelpViewer *>().size(), 1);
        QVERIFY(viewer->isVisible());
    }
    // The opener refers to asked and desktopOpensIt, which are locals of this test, so it must be
    // taken out before they go.
    SetHelpDocumentOpener({});
}

// Asking the desktop which program opens a type runs a process that may take seconds: the
// answer is asked once per type and run, by F1 and by the spreadsheet export alike.
void TestBaseDbSingle::helpAsksTheDesktopOnce()
{
    QTemporaryDir program;
    Globals().HelpPath = program.filePath(QStringLiteral("tolm130.doc"));
    QVERIFY(QFile::copy(QFINDTESTDATA("../app/help/tolm130.doc"), Globals().HelpPath));
    QStringList asked;
    // Replaces the step below the help opener: the opener itself stays the program's own, and the
    // list shows each question it puts to the desktop.
    Shell::SetDefaultApplicationLookup([&asked](const QString &mimeType) {
        asked << mimeType;
        return std::optional<QString>(QString()); // no program for it: the built-in viewer shows
    });
    // The guard runs on an early return from a failed check as well, and before asked is
    // destroyed, since it was declared after it.
    const auto restore = qScopeGuard([] { Shell::SetDefaultApplicationLookup({}); });
    ScriptedPresenter boxes;
    ListWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    auto *viewer = w.findChild<HelpViewer *>();
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(asked.size(), 1);
    // The viewer is closed so that the second F1 has to decide anew how to show the guide; the
    // unchanged count proves that the first answer was remembered.
    viewer->close();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY(w.findChild<HelpViewer *>());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(boxes.count(), 0);

    // The spreadsheet export asks for its own type once too.
    SpreadsheetLauncher::resetSystem();
    QVERIFY(!SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Default));
    QVERIFY(!SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Default));
    // Two calls add one question: one entry is the guide's type and the other the spreadsheet's,
    // which the next line shows to be different.
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked.last() != asked.first());
}

void TestBaseDbSingle::exportWithoutWpsSaysSo()
{
    addRecords();
    SpreadsheetLauncher::System none;
    // Each way to open a workbook is shut: no executable is found, no default application is
    // known, and neither opening an address nor starting a program succeeds. The export can then
    // end only in its message.
    none.findExecutable = [](const QString &) { return QString(); };
    none.defaultApplication = [](const QString &) { return std::optional<QString>(QString()); };
    none.openUrl = [](const QUrl &) { return false; };
    none.startDetached = [](const QString &, const QStringList &) { return false; };
    SpreadsheetLauncher::setSystem(none);
    // The workbooks are written to the documents folder of a home of the test's own.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    ScriptedPresenter boxes;
    ListWindow w;
    w.show();
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    w.Qry1->setRecNo(3);
    w.actExportWPSExcel->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QVERIFY(boxes.last().text.startsWith(QStringLiteral("EXCEL打开失败，请安装完整版的WPS!\n")));
    // The message has to name the place of the workbook, so that the user can find it although
    // nothing could open it.
    QVERIFY(boxes.last().text.contains(home.path()));
    w.actExportMSExcel->trigger();
    QVERIFY(boxes.last().text.startsWith(QStringLiteral("EXCEL打开失败：找不到可以打开.xlsx文件的电子表格程序。\n")));
    qputenv("HOME", oldHome);
    // The export goes through the rows but has to leave the user on the chosen record, with all
    // rows in place and no wait cursor left over.
    QCOMPARE(w.Qry1->recNo(), 3);
    QCOMPARE(w.Qry1->recordCount(), 3);
    QVERIFY(!QApplication::overrideCursor());
}

void TestBaseDbSingle::screenshot()
{
    if (!m_db)
        openDatabase();
    Globals().SysFontName = QStringLiteral("Noto Sans CJK SC");
    Globals().SysFontSize = 10;
    Globals().CurUserName = QStringLiteral("系统管理员");
    const QStringList titles = {"关于2024年度档案整理工作的通知", "办公室会议纪要", "年度财务决算报告",
                                "人事任免文件", "安全生产检查情况通报", "信息化建设项目验收意见"};
    for (int i = 0; i < titles.size(); ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("J001-WS·2024-%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                             {"AS01", titles.at(i)},
                             {"AS02", QStringLiteral("办公室")},
                             {"AI01", 2024},
                             {"AI02", 3 + i * 2},
                             {"AC01", 1 + i % 2},
                             {"AD01", 45300.0 + i * 17}});
    ListWindow w;
    w.mnuEdit->setText(QStringLiteral("文书档案管理"));
    DbGrid *g = w.dbgrid1;
    g->addColumn("AS14", QStringLiteral("档号"), 150);
    g->addColumn("AS01", QStringLiteral("题名"), 280);
    g->addColumn("AS02", QStringLiteral("责任者"), 90);
    g->addColumn("AI01", QStringLiteral("年度"), 60)->setAlignment(Qt::AlignCenter);
    g->addColumn("AI02", QStringLiteral("页数"), 60)->setAlignment(Qt::AlignCenter);
    DbGridColumn *ac01 = g->addColumn("AC01", QStringLiteral("保管期限"), 80);
    // The first list holds the stored values and the second the texts shown for them, matched by
    // position: 1 shows 永久 and 2 shows 长期.
    ac01->setPickEntries({"1", "2"}, {"永久", "长期"});
    ac01->setAlignment(Qt::AlignCenter);
    g->addColumn("AD01", QStringLiteral("成文日期"), 100)->setAlignment(Qt::AlignCenter);
    g->setDefaultRowHeight(25);
    g->setTitleHeight(25);
    QAction *actRefresh = w.addListAction(QStringLiteral("actRefresh"), QStringLiteral("刷新"), QStringLiteral("refresh"));
    QAction *actImport = w.addListAction(QStringLiteral("actImport"), QStringLiteral("导入"), QStringLiteral("import"));
    w.bindToolButton(w.tlbCust1, actRefresh);
    w.bindToolButton(w.tlbCust5, actImport);
    // The frame was never given a place and would cover the first query fields in the picture.
    w.inner->hide();
    w.show();
    // Comes after the show, which maximizes the window; the picture is to have a fixed size of
    // 1280 by 800.
    w.setWindowState(Qt::WindowNoState);
    w.resize(1280, 800);
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + QStringLiteral(" order by AIID")));
    w.Qry1->setRecNo(2);
    QApplication::processEvents();
    // The offscreen platform leaves the last mouse position over the module button.
    for (QWidget *button : w.tb1->findChildren<QToolButton *>())
        button->setAttribute(Qt::WA_UnderMouse, false);
    // The picture goes to the temporary folder for a person to look at. The check is only that it
    // could be saved, not what it shows.
    const QString path = QDir::temp().filePath(QStringLiteral("list_window.png"));
    QVERIFY(w.grab().save(path));
}

// The test class is declared in a source file and not in a header, so its generated meta-object
// code has to be included after it, as the next line does.
QTEST_MAIN(TestBaseDbSingle)
#include "tst_base_dbsingle.moc"
