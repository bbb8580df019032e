/*
 * Opens category windows under chosen user rights and compares what their toolbars, menus and
 * actions then offer with expected lists. Tests share state through Globals(): each sets the
 * rights, user, title or names it needs and then calls open, because a window is expected to
 * reflect the values present when it is created. The two text helpers turn a toolbar or menu into
 * a list of captions, so one comparison covers presence, order and separators. Slots ending in
 * _data supply rows, and Qt Test runs the slot of the matching name once for each row.
 */
#include "catalogue/category_window.h"
#include "catalogue/single_level_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/dbgrid.h"
#include "window_driver.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

// The commands of the category windows: their places in the toolbar and the menus, and which
// of them the user's rights offer.
class TestCategoryCommands : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test run, and once more for each data row, so
    // changes a row makes to the rights or the title must not be relied on by the next one.
    void init();
    void cleanup();

    void fullRights_data();
    void fullRights();
    void allFlagsOff_data();
    void allFlagsOff();
    void rightsTable_data();
    void rightsTable();
    void settingsSpecialCases_data();
    void settingsSpecialCases();
    void printNames();
    void printEntriesNeedThePrintButton();
    void twoLevelDropDowns();
    void shortcutsAndHints();
    void handlersCheckTheirRights();
    void usersByClassMode_data();
    void usersByClassMode();
    void queryPanelPopupNeedsTheSettingsRight_data();
    void queryPanelPopupNeedsTheSettingsRight();

private:
    // Gives the caller ownership of the window, or null if it did not appear in time; callers
    // check this with QVERIFY before touching it.
    std::unique_ptr<CategoryWindow> open(Category c);
    static QStringList toolbarTexts(QToolBar *bar);
    static QStringList menuTexts(QMenu *menu);
    static void setAll(UserRights &r, int value);

    // Passed as smart pointers to StartProgram and StopProgram. Members are destroyed in reverse
    // order, so m_dm would go before m_db if either were still held at the end.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

// Starts each run as user 0000 with a default-constructed set of rights. Tests that raise a single
// flag, such as rightsTable, build on that reset, and the user id matters because the users
// command is expected for 0000 but not for 0001 or 0003.
void TestCategoryCommands::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    g.UserRights = UserRights();
}

void TestCategoryCommands::cleanup()
{
    StopProgram(m_db, m_dm);
}

// Shows the window before returning it, which the button checks need: QWidget::isVisible is true
// only while all parents are shown too, so a button in an unshown window would look hidden
// whatever the rights say.
std::unique_ptr<CategoryWindow> TestCategoryCommands::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->show();
    // On a timeout the early return also destroys the window, since w still owns it, and the
    // caller's QVERIFY turns the null into a failed test.
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void TestCategoryCommands::setAll(UserRights &r, int value)
{
    // Pointers to members let one loop write all the listed flags. A flag left out of the list
    // keeps its earlier value, so a new field in UserRights has to be added here for setAll to
    // cover it.
    for (int UserRights::*flag : {&UserRights::iradd, &UserRights::irdel, &UserRights::iredit, &UserRights::irborrow,
                                  &UserRights::irbin, &UserRights::irprint, &UserRights::irinput, &UserRights::irexport,
                                  &UserRights::irbatch, &UserRights::irset, &UserRights::ir1, &UserRights::ir2,
                                  &UserRights::ir3, &UserRights::ir4, &UserRights::irn, &UserRights::iro,
                                  &UserRights::irw, &UserRights::irx, &UserRights::iry, &UserRights::irz})
        r.*flag = value;
}

// The captions of the shown buttons, "|" for a shown separator.
QStringList TestCategoryCommands::toolbarTexts(QToolBar *bar)
{
    // Separators are listed exactly as they are, not merged as in menuTexts. A comparison
    // therefore also proves that the window hides the separator of a group that has become empty:
    // two neighbours would show up as "|", "|" and fail.
    QStringList list;
    for (QAction *a : bar->actions()) {
        // Visibility is asked of the action and the caption of the button. A widget in the bar
        // that is not a QToolButton adds nothing to the list.
        if (!a->isVisible())
            continue;
        if (a->isSeparator())
            list << QStringLiteral("|");
        else if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            list << b->text();
    }
    return list;
}

// The shown entries as the menu draws them: "|" for a separator, none at either end or twice.
QStringList TestCategoryCommands::menuTexts(QMenu *menu)
{
    QStringList list;
    for (QAction *a : menu->actions()) {
        if (!a->isVisible())
            continue;
        // A separator is kept only after an entry, which drops leading and repeated ones. Shown
        // actions "|", A, "|", "|", B, "|" become A, "|", B, "|" here, and the check after the
        // loop removes the last one, leaving A, "|", B.
        if (a->isSeparator()) {
            if (!list.isEmpty() && list.last() != QLatin1String("|"))
                list << QStringLiteral("|");
        } else {
            list << a->text();
        }
    }
    // One removal is enough, because the loop never stores two separators in a row.
    if (!list.isEmpty() && list.last() == QLatin1String("|"))
        list.removeLast();
    return list;
}

// --- places -----------------------------------------------------------------------------

void TestCategoryCommands::fullRights_data()
{
    // QFETCH finds these columns by name and checks their type, so the names and types must match
    // those in fullRights exactly.
    QTest::addColumn<Category>("category");
    QTest::addColumn<QStringList>("toolbar");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("attachments");
    QTest::addColumn<QStringList>("exports");
    QTest::addColumn<QStringList>("gridPopup");
    // Begins with a separator because it is appended to the group of settings commands. The N row
    // can't reuse it, as there the query window entry comes after the two display entries instead
    // of before them.
    const QStringList tail = {"|", "打开窗口执行查询", "显示文件附件", "显示树型层次", "|", "设置用户", "设置密码", "备份恢复数据"};
    QTest::newRow("W") << Category::W
                       << QStringList{"增加", "修改", "删除", "|", "附件", "导入", "批修", "统计", "批删", "刷新", "|",
                                      "借阅", "归还", "历史", "提醒", "|", "打印", "导出", "设置", "帮助", "|", "关闭"}
                       << QStringList{"设置系统名称", "设置主题字体与颜色", "设置列字段", "设置选择下拉列字段内容",
                                      "设置文本列字段快捷录入", "设置显示查询条件", "设置树型层次显示顺序",
                                      "设置表格显示列", "设置表格排序方式", "设置表格状态颜色提醒"} + tail
                       << QStringList{"增加附件", "扫描增加附件", "删除附件", "批量增加附件", "|", "打开附件",
                                      "另存附件", "|", "排列图标"}
                       << QStringList{"导出到MS EXCEL", "导出到WPS EXCEL"}
                       << QStringList{"增加", "修改", "删除"};
    // Compared with W, this window adds a file button to the toolbar and has no reminder button or
    // batch attachment entry, and its settings and exports come in separate sets for the two
    // record levels.
    QTest::newRow("N") << Category::N
                       << QStringList{"增加", "修改", "删除", "|", "附件", "导入", "批修", "统计", "文件", "批删", "刷新",
                                      "|", "借阅", "归还", "历史", "|", "打印", "导出", "设置", "帮助", "|", "关闭"}
                       << QStringList{"设置系统自定义名称", "设置主题字体与颜色", "设置案卷记录列字段",
                                      "设置文件记录列字段", "设置树型层次显示顺序", "设置显示查询条件",
                                      "设置案卷选择下拉字段内容", "设置文件选择下拉字段内容",
                                      "设置案卷文本字段快捷录入", "设置文件文本字段快捷录入",
                                      "设置案卷记录表格状态颜色提醒", "设置案卷记录表格显示列",
                                      "设置案卷记录表格排序方式", "设置文件记录表格显示列", "设置文件记录表格排序方式",
                                      "|", "显示文件附件", "显示树型层次", "打开窗口执行查询", "|", "设置用户",
                                      "设置密码", "备份恢复数据"}
                       << QStringList{"增加附件", "扫描增加附件", "删除附件", "|", "打开附件", "另存附件", "|", "排列图标"}
                       << QStringList{"导出案卷表格到MS EXCEL", "导出案卷表格到WPS EXCEL", "|", "导出文件表格到MS EXCEL",
                                      "导出文件表格到WPS EXCEL"}
                       << QStringList{"案卷记录增加", "案卷记录修改", "案卷记录删除"};
}

// With all flags raised and no system title, nothing should be held back, so the lists show the
// complete layout and its order. Lists shortened by missing rights are checked in allFlagsOff.
void TestCategoryCommands::fullRights()
{
    QFETCH(Category, category);
    QFETCH(QStringList, toolbar);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, attachments);
    QFETCH(QStringList, exports);
    QFETCH(QStringList, gridPopup);
    setAll(Globals().UserRights, 1);
    Globals().SysTitle.clear(); // the naming command is offered only then

    auto w = open(category);
    QVERIFY(w);
    QCOMPARE(toolbarTexts(w->tb2), toolbar);
    QCOMPARE(menuTexts(w->pmSet), settings);
    QCOMPARE(menuTexts(w->pmBin), attachments);
    QCOMPARE(menuTexts(w->pmExport), exports);
    QCOMPARE(menuTexts(w->pmEdit), gridPopup);
    QCOMPARE(menuTexts(w->pmHelp), (QStringList{"帮助", "|", "关于"}));
    // Every button with a menu drops it down.
    QCOMPARE(w->tlbCust1->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(w->tlbPrint->defaultAction()->menu(), w->pmPrint);
    QCOMPARE(w->tlbSet->defaultAction()->menu(), w->pmSet);
    QCOMPARE(w->lv1->contextMenuPolicy(), Qt::CustomContextMenu);

    if (category == Category::W) {
        QCOMPARE(menuTexts(w->pmTree), (QStringList{"设置树型层次显示顺序", "显示树型层次"}));
        QVERIFY(w->pmQuery);
        QCOMPARE(menuTexts(w->pmQuery), QStringList{"设置显示查询条件"});
        QCOMPARE(w->pnlQuery->contextMenuPolicy(), Qt::CustomContextMenu);
    } else {
        // The unchecked cast holds because the only row besides W is N, which opens a
        // TwoLevelWindow. A new row with a single-level category would need its own branch.
        auto *t = static_cast<TwoLevelWindow *>(w.get());
        QVERIFY(!w->pmTree && !w->pmQuery);
        QCOMPARE(menuTexts(t->pmEditB), (QStringList{"文件记录增加", "文件记录修改", "文件记录删除"}));
        // The level buttons carry actions of their own, separate from the commands of either
        // level. That is why twoLevelDropDowns can find the add button still shown when its menu
        // has no entries left.
        QCOMPARE(t->tlbAdd->defaultAction(), t->actAdd0);
        QCOMPARE(t->tlbExport->defaultAction(), t->actExport0);
        QCOMPARE(t->tlbCust2->defaultAction(), t->actInput0);
    }
    w->close();
}

void TestCategoryCommands::allFlagsOff_data()
{
    // These lists hold what remains with every flag at zero. W and Z expect the same result, while
    // N keeps its add, edit, delete and export buttons because they only open menus.
    QTest::addColumn<Category>("category");
    QTest::addColumn<QStringList>("toolbar");
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("W") << Category::W << QStringList{"统计", "刷新", "|", "设置", "帮助", "|", "关闭"}
                       << QStringList{"设置主题字体与颜色", "设置表格显示列", "|", "打开窗口执行查询", "显示文件附件",
                                      "显示树型层次", "|", "设置密码", "备份恢复数据"};
    QTest::newRow("Z") << Category::Z << QStringList{"统计", "刷新", "|", "设置", "帮助", "|", "关闭"}
                       << QStringList{"设置主题字体与颜色", "设置表格显示列", "|", "打开窗口执行查询", "显示文件附件",
                                      "显示树型层次", "|", "设置密码", "备份恢复数据"};
    QTest::newRow("N") << Category::N
                       << QStringList{"增加", "修改", "删除", "统计", "文件", "刷新", "|", "导出", "设置", "帮助", "|", "关闭"}
                       << QStringList{"设置主题字体与颜色", "设置案卷记录表格显示列", "设置文件记录表格显示列", "|",
                                      "显示文件附件", "显示树型层次", "打开窗口执行查询", "|", "设置密码",
                                      "备份恢复数据"};
}

void TestCategoryCommands::allFlagsOff()
{
    QFETCH(Category, category);
    QFETCH(QStringList, toolbar);
    QFETCH(QStringList, settings);
    // A user other than 0000 is needed to lose the users entry. The cleared title alone would
    // favour the naming command, so its absence from the expected lists shows that the settings
    // right is required as well.
    Globals().CurUserID = QStringLiteral("0003");
    Globals().SysTitle.clear();

    auto w = open(category);
    QVERIFY(w);
    QCOMPARE(toolbarTexts(w->tb2), toolbar);
    QCOMPARE(menuTexts(w->pmSet), settings);
    QVERIFY(menuTexts(w->pmEdit).isEmpty());
    QVERIFY(menuTexts(w->pmPrint).isEmpty());
    if (auto *t = qobject_cast<TwoLevelWindow *>(w.get())) {
        // The level buttons stay, with nothing to pick; the export button lists four disabled entries.
        for (QMenu *m : {t->pmAdd, t->pmEdit1, t->pmDel})
            QVERIFY(menuTexts(m).isEmpty());
        // Four export entries plus the separator between the two levels make 5. The export right
        // changes only whether these entries are enabled, so they stay in the list without it.
        QCOMPARE(menuTexts(t->pmExport).size(), 5);
        for (QAction *a : {t->actExportMSExcel, t->actExportWPSExcel, t->actExportMSExcel2, t->actExportWPSExcel2})
            QVERIFY(a->isVisible() && !a->isEnabled());
        QVERIFY(menuTexts(t->pmEditB).isEmpty());
    } else {
        QCOMPARE(menuTexts(w->pmTree), QStringList{"显示树型层次"});
        QVERIFY(menuTexts(w->pmQuery).isEmpty());
    }
    w->close();
}

// --- the rights table -------------------------------------------------------------------

void TestCategoryCommands::rightsTable_data()
{
    // Each row raises one flag. The shown column names the actions that must become both visible
    // and enabled, while enabledOnly names the export entries, which are visible in any case and
    // only change their enabled state.
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("enabledOnly");
    // Leaving out the last argument means that no export entry may be enabled, which holds for
    // every row except the two for irexport.
    auto row = [](const char *name, Category c, const char *flag, const QStringList &shown,
                  const QStringList &enabledOnly = {}) {
        QTest::newRow(name) << c << QString::fromLatin1(flag) << shown << enabledOnly;
    };
    row("S iradd", Category::W, "iradd", {"actAdd"});
    row("T iradd", Category::N, "iradd", {"actAdd", "actAdd2"});
    row("S iredit", Category::W, "iredit", {"actEdit"});
    row("T iredit", Category::O, "iredit", {"actEdit", "actEdit2"});
    row("S irdel", Category::X, "irdel", {"actDel"});
    row("T irdel", Category::N, "irdel", {"actDel", "actDel2"});
    row("S irinput", Category::W, "irinput", {"actInput"});
    row("T irinput", Category::N, "irinput", {"actInput", "actInput2", "actInput0"});
    row("S irexport", Category::W, "irexport", {"actExport"}, {"actExportMSExcel", "actExportWPSExcel"});
    row("T irexport", Category::N, "irexport", {"actExport"},
        {"actExportMSExcel", "actExportWPSExcel", "actExportMSExcel2", "actExportWPSExcel2"});
    row("irbatch", Category::Y, "irbatch", {"actBatchEdit"});
    row("ir4", Category::W, "ir4", {"actBatchDel"});
    row("S ir2", Category::W, "ir2", {"actBinAdd", "actBinScan", "actBinAddBatch"});
    row("T ir2", Category::N, "ir2", {"actBinAdd", "actBinScan"});
    row("ir3", Category::W, "ir3", {"actBinDel"});
    row("irbin", Category::N, "irbin", {"actBinOpen", "actBin"});
    row("ir1", Category::W, "ir1", {"actBinSave"});
    row("S irborrow", Category::W, "irborrow", {"actBorrowOut", "actBorrowIn", "actBorrowInfo", "actBorrowRemind"});
    row("T irborrow", Category::N, "irborrow", {"actBorrowOut", "actBorrowIn", "actBorrowInfo"});
    row("irprint", Category::W, "irprint",
        {"actPrint", "actPrint1", "actPrint2", "actPrint3", "actPrint4", "actPrint5", "actPrint6", "actPrint7",
         "actPrint8"});
    // The settings commands common to all three irset rows; each row adds its own tree command.
    // actSetUser belongs here because init logs in as 0000. actSetSysname is left out, so these
    // rows also need a system title that is not empty after the program start.
    const QStringList settings = {"actSetOrder", "actSetField", "actSetUser", "actSetQuery", "actSetCode",
                                  "actSetEasy", "actPrintTable", "actPrint1Set", "actPrint2Set", "actPrint3Set",
                                  "actPrint4Set", "actPrint5Set", "actPrint6Set", "actPrint7Set", "actPrint8Set",
                                  "actSetRowColor"};
    row("S irset", Category::W, "irset", settings + QStringList{"actSetTree"});
    row("S irset class mode", Category::Z, "irset", settings + QStringList{"actSetTreeCode"});
    row("T irset", Category::O, "irset",
        settings + QStringList{"actSetTreeCode", "actSetOrder2", "actSetField2", "actSetCode2", "actSetEasy2"});
    // A category flag by itself must offer no command, so both lists are empty and every governed
    // action found in the window has to be hidden and disabled.
    row("category flag only", Category::W, "irw", {});
}

void TestCategoryCommands::rightsTable()
{
    QFETCH(Category, category);
    QFETCH(QString, flag);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, enabledOnly);
    // Every template named, so that only the rights decide.
    for (auto &names : Globals().PrintNames)
        for (QString &name : names)
            name = QStringLiteral("模板");
    UserRights &r = Globals().UserRights;
    // Translates the row's text into the field to raise. QHash::value returns a null member
    // pointer for an unknown key, which must not be applied to r, so a row with a new flag needs
    // an entry here first.
    const QHash<QString, int UserRights::*> flags = {
        {"iradd", &UserRights::iradd},   {"iredit", &UserRights::iredit},     {"irdel", &UserRights::irdel},
        {"irinput", &UserRights::irinput}, {"irexport", &UserRights::irexport}, {"irbatch", &UserRights::irbatch},
        {"ir4", &UserRights::ir4},       {"ir2", &UserRights::ir2},           {"ir3", &UserRights::ir3},
        {"irbin", &UserRights::irbin},   {"ir1", &UserRights::ir1},           {"irborrow", &UserRights::irborrow},
        {"irprint", &UserRights::irprint}, {"irset", &UserRights::irset},     {"irw", &UserRights::irw}};
    r.*flags.value(flag) = 1;

    auto w = open(category);
    QVERIFY(w);
    // Every command governed by some right: shown and enabled exactly when the flag gives it.
    const QStringList governed = {"actAdd", "actEdit", "actDel", "actAdd2", "actEdit2", "actDel2", "actInput",
                                  "actInput2", "actInput0", "actExport", "actBatchEdit", "actBatchDel", "actBinAdd",
                                  "actBinScan", "actBinAddBatch", "actBinDel", "actBinOpen", "actBin", "actBinSave",
                                  "actBorrowOut", "actBorrowIn", "actBorrowInfo", "actBorrowRemind", "actPrint",
                                  "actPrint1", "actPrint8", "actSetSysname", "actSetOrder", "actSetField",
                                  "actSetUser", "actSetQuery", "actSetCode", "actSetEasy", "actPrintTable",
                                  "actPrint1Set", "actPrint8Set", "actSetRowColor", "actSetTree", "actSetTreeCode",
                                  "actSetOrder2", "actSetField2", "actSetCode2", "actSetEasy2"};
    for (const QString &name : governed) {
        // Looks the action up by object name anywhere below the window. Not finding one counts as
        // a command this kind of window lacks, so the names here must match the object names
        // letter for letter.
        auto *a = w->findChild<QAction *>(name);
        if (!a)
            continue; // not in this shape
        // Tests both directions: for the row "S iradd", actAdd must be on and actEdit, actDel and
        // the other governed actions must be off. A row's names are compared only through the
        // governed list, so a new command belongs there as well as in its rows.
        const bool on = shown.contains(name);
        QVERIFY2(a->isVisible() == on && a->isEnabled() == on, qPrintable(name));
        QCOMPARE(w->granted(a), on);
    }
    for (const char *raw : {"actExportMSExcel", "actExportWPSExcel", "actExportMSExcel2", "actExportWPSExcel2"}) {
        const QString name = QString::fromLatin1(raw);
        auto *a = w->findChild<QAction *>(name);
        if (!a)
            continue;
        // With irexport on W the first two entries are enabled; with any other single flag they
        // are still visible but disabled.
        QVERIFY2(a->isVisible(), qPrintable(name)); // only enabled or disabled
        QCOMPARE(a->isEnabled(), enabledOnly.contains(name));
    }
    // Never governed.
    for (const char *name : {"actSum", "actRefresh", "actDoQuery", "actClearQuery", "actSetColDisplay", "actSetUI",
                             "actSetPassword", "actBakDoc", "actHelp", "actClose", "actSetDoQuery",
                             "actSetDisplayTree", "actBinSetDisplay"})
        QVERIFY2(w->findChild<QAction *>(name)->isVisible(), name);
    w->close();
}

void TestCategoryCommands::settingsSpecialCases_data()
{
    // The rows combine three independent rules: the naming command needs an empty title, the users
    // command needs user 0000, and the category's class mode picks the tree command. The settings
    // right is raised for all of them, so it decides nothing here.
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("sysTitle");
    QTest::addColumn<bool>("sysname");
    QTest::addColumn<bool>("users");
    QTest::addColumn<QString>("treeCommand"); // the classification or level command offered
    QTest::newRow("W administrator") << Category::W << "0000" << "综合档案" << false << true << "设置树型层次显示顺序";
    QTest::newRow("X clerk, no title") << Category::X << "0001" << "" << true << false << "设置树型层次显示顺序";
    QTest::newRow("Z") << Category::Z << "0000" << "综合档案" << false << true << "设置类别号";
    QTest::newRow("Y clerk") << Category::Y << "0001" << "综合档案" << false << false << "设置类别号";
    QTest::newRow("O no title") << Category::O << "0000" << "" << true << true << "设置类别号";
    QTest::newRow("N") << Category::N << "0001" << "综合档案" << false << false << "设置树型层次显示顺序";
}

void TestCategoryCommands::settingsSpecialCases()
{
    QFETCH(Category, category);
    QFETCH(QString, user);
    QFETCH(QString, sysTitle);
    QFETCH(bool, sysname);
    QFETCH(bool, users);
    QFETCH(QString, treeCommand);
    AppGlobals &g = Globals();
    g.CurUserID = user;
    g.SysTitle = sysTitle;
    g.UserRights.irset = 1;
    // In class mode the command's text is expected to be "设置" followed by this column's caption,
    // so "类别号" gives "设置类别号". The caption is written before open so that the window is built with
    // it; categories without class mode keep their fixed text.
    const int as15 = genericColumnIndex('A', QStringLiteral("AS15"));
    g.cache(category).Captions[std::size_t(as15)] = QStringLiteral("类别号");

    auto w = open(category);
    QVERIFY(w);
    QCOMPARE(w->actSetSysname->isVisible(), sysname);
    QCOMPARE(w->actSetUser->isVisible(), users);
    // The entry in the menu is checked apart from the action, since both have to disappear
    // together.
    QCOMPARE(w->menuEntryOf(w->actSetUser)->isVisible(), users);
    // The mode comes from the program's own table rather than from the row, so the treeCommand in
    // a row must agree with it. Exactly one of the two tree commands may be visible.
    const bool classMode = g.ClassMode[std::size_t(category)];
    QCOMPARE(w->actSetTreeCode->isVisible(), classMode);
    QCOMPARE(w->actSetTree->isVisible(), !classMode);
    const QStringList settings = menuTexts(w->pmSet);
    QVERIFY2(settings.contains(treeCommand), qPrintable(settings.join(',')));
    QVERIFY(!settings.contains(classMode ? "设置树型层次显示顺序" : "设置分类树"));
    if (classMode)
        QCOMPARE(w->actSetTreeCode->text(), treeCommand);
    if (w->pmTree)
        QCOMPARE(menuTexts(w->pmTree), (QStringList{treeCommand, "显示树型层次"}));
    w->close();
}

// --- print entries ----------------------------------------------------------------------

void TestCategoryCommands::printNames()
{
    AppGlobals &g = Globals();
    g.UserRights.irprint = 1;
    g.UserRights.irset = 1;
    // Kept as a reference so that the later assignments change the list the program uses, not a
    // copy.
    auto &names = g.PrintNames[std::size_t(Category::W)];
    // Only blank names hide a template: the third is just spaces and the fourth is null, so six of
    // eight remain. The spaces around the second name survive in the menu, which shows that
    // trimming serves the blank test and not the caption.
    names = {QStringLiteral("收文"), QStringLiteral(" 发文 "), QStringLiteral("   "), QString(),
             QStringLiteral("封面"), QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八")};

    // Both rights are needed for the full menu: irprint gives the entries before the separator and
    // irset the design entries after it.
    auto w = open(Category::W);
    QVERIFY(w);
    QCOMPARE(menuTexts(w->pmPrint), (QStringList{"收文", " 发文 ", "封面", "六", "七", "八", "|", "收文模板设置",
                                                 " 发文 模板设置", "封面模板设置", "六模板设置", "七模板设置",
                                                 "八模板设置", "打印模板名称设置"}));
    QCOMPARE(w->actPrintTable->toolTip(), QStringLiteral("打印设置"));
    // A name filled in again comes back with the next rights step; a cleared one goes.
    names[2] = QStringLiteral("目录");
    names[0].clear();
    // Now the names at index 0 and 3 are blank and the other six are filled, so the first six menu
    // entries are those at 1, 2, 4, 5, 6 and 7. The design caption must follow the new name too.
    w->ApplyUserRights();
    QCOMPARE(menuTexts(w->pmPrint).mid(0, 6), (QStringList{" 发文 ", "目录", "封面", "六", "七", "八"}));
    QVERIFY(!w->actPrintN[0]->isVisible() && !w->actPrintNSet[0]->isVisible());
    QVERIFY(w->actPrintNSet[2]->isVisible());
    QCOMPARE(w->actPrintNSet[2]->text(), QStringLiteral("目录模板设置"));
    w->close();

    // The two-level set has no design caption for templates 6 to 8: empty names hide them.
    auto n = open(Category::N);
    QVERIFY(n);
    // Five print entries, one separator, five design entries and the entry for the template names,
    // 12 in all.
    QCOMPARE(menuTexts(n->pmPrint).size(), 5 + 1 + 5 + 1);
    QVERIFY(!n->actPrintN[5]->isVisible());
    n->close();
}

void TestCategoryCommands::printEntriesNeedThePrintButton()
{
    // The settings right alone: the design entries are enabled, but their menu's button is not there.
    Globals().UserRights.irset = 1;
    auto w = open(Category::W);
    QVERIFY(w);
    // This result counts only because open has already shown the window; in an unshown window the
    // button would be invisible for any rights.
    QVERIFY(!w->tlbPrint->isVisible());
    QVERIFY(w->actPrintTable->isEnabled());
    QVERIFY(w->actPrintNSet[0]->isEnabled());
    QVERIFY(!w->actPrintN[0]->isVisible());
    w->close();
}

void TestCategoryCommands::twoLevelDropDowns()
{
    setAll(Globals().UserRights, 1);
    auto w = open(Category::O);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    QCOMPARE(menuTexts(t->pmAdd), (QStringList{"案卷记录增加", "|", "文件记录增加"}));
    QCOMPARE(menuTexts(t->pmEdit1), (QStringList{"案卷记录修改", "|", "文件记录修改"}));
    QCOMPARE(menuTexts(t->pmDel), (QStringList{"案卷记录删除", "|", "文件记录删除"}));
    QCOMPARE(menuTexts(t->pmInput), (QStringList{"案卷记录导入", "|", "文件记录导入"}));
    // InstantPopup makes a click open the menu at once, so the button never triggers an action of
    // its own.
    for (QToolButton *b : {t->tlbAdd, t->tlbEdit, t->tlbDel, t->tlbCust2, t->tlbExport})
        QCOMPARE(b->popupMode(), QToolButton::InstantPopup);
    // With this policy Qt hands a right click to the grid's contextMenuEvent and does not emit
    // customContextMenuRequested, unlike lv1, for which fullRights expects the custom policy.
    QCOMPARE(t->dbgrid2->contextMenuPolicy(), Qt::DefaultContextMenu);
    w->close();

    // Without the add, edit and delete rights the level buttons remain, their entries go.
    Globals().UserRights.iradd = 0;
    // A second window is created under the lowered right, while the first is closed but still
    // owned by w. Only iradd was cleared, and it governs the add entries of both levels, so the
    // menu ends up empty, its separator included.
    auto again = open(Category::O);
    QVERIFY(again);
    auto *t2 = static_cast<TwoLevelWindow *>(again.get());
    QVERIFY(t2->tlbAdd->isVisible());
    QCOMPARE(menuTexts(t2->pmAdd), QStringList());
    again->close();
}

void TestCategoryCommands::shortcutsAndHints()
{
    setAll(Globals().UserRights, 1);
    auto w = open(Category::W);
    QVERIFY(w);
    QCOMPARE(w->actAdd->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(w->actEdit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(w->actDel->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    QCOMPARE(w->actPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QCOMPARE(w->actAdd->toolTip(), QStringLiteral("新增一条数据记录（快捷键：Ctrl+N）"));
    QCOMPARE(w->actSum->toolTip(), QStringLiteral("表格统计"));
    QCOMPARE(w->actBatchEdit->toolTip(), QStringLiteral("批量修改"));
    QCOMPARE(w->actBorrowInfo->toolTip(), QStringLiteral("借阅归还历史记录"));
    QCOMPARE(w->actClose->toolTip(), QStringLiteral("关闭"));
    w->close();

    auto n = open(Category::N);
    QVERIFY(n);
    // The two-level window leaves these four commands without a key, although the hint of actAdd
    // is expected to be the same text as in W. The query command does have its key here.
    for (QAction *a : {n->actAdd, n->actEdit, n->actDel, n->actPrint})
        QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->objectName()));
    QCOMPARE(n->actDoQuery->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(n->actAdd->toolTip(), QStringLiteral("新增一条数据记录（快捷键：Ctrl+N）"));
    QCOMPARE(static_cast<TwoLevelWindow *>(n.get())->actFileQuery->toolTip(), QStringLiteral("案卷文件记录查询"));
    n->close();
}

// Checks the handler itself instead of the visibility of its command, by counting the dialogs that
// appear while it runs. The first half expects none for user 0001, the second exactly one for user
// 0000.
void TestCategoryCommands::handlersCheckTheirRights()
{
    // The users command of a clerk with the settings right is hidden; calling its handler
    // (as a shortcut or a stale menu would) opens nothing.
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0001");
    g.UserRights.irset = 1;
    auto w = open(Category::W);
    QVERIFY(w);
    {
        // The inner block ends this guard before the second one is created, so each count belongs
        // to one call.
        RejectModalDialogs guard;
        w->actSetUserExecute();
        QCOMPARE(guard.rejected(), 0);
    }
    w->close();
    // Removes the clerk's window before the user changes, leaving the next window to be built for
    // 0000.
    w.reset();

    g.CurUserID = QStringLiteral("0000");
    auto admin = open(Category::W);
    QVERIFY(admin);
    // Has to exist before the handler is called: the handler would otherwise wait in the modal
    // dialog with nobody to dismiss it.
    RejectModalDialogs guard;
    admin->actSetUserExecute();
    QCOMPARE(guard.rejected(), 1);
    admin->close();
}

void TestCategoryCommands::usersByClassMode_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<bool>("filter");
    QTest::newRow("W: plain") << Category::W << false;
    QTest::newRow("Z: with the classification filter") << Category::Z << true;
    QTest::newRow("O: with the classification filter") << Category::O << true;
}

void TestCategoryCommands::usersByClassMode()
{
    QFETCH(Category, category);
    QFETCH(bool, filter);
    Globals().UserRights.irset = 1;
    auto w = open(category);
    QVERIFY(w);
    // Starts as the opposite of the expected value, so the comparison at the end fails if the
    // dialog was never inspected.
    bool filterShown = !filter;
    QString title;
    // Set up before the trigger, because the modal dialog keeps control until it is closed. The
    // callback stores its findings in the local variables, which must outlive the driver, and then
    // closes the dialog so that trigger can return.
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *dialog) {
        title = dialog->windowTitle();
        auto *grid = dialog->findChild<DbGrid *>(QStringLiteral("dbgrid1"));
        // The classification filter is recognised purely by position, as the last column of the
        // grid. A column added after it would make this look at the wrong one.
        filterShown = grid && grid->column(grid->columnCount() - 1)->isVisible();
        dialog->close();
    });
    w->actSetUser->trigger();
    QVERIFY(driver.acted());
    QCOMPARE(title, QStringLiteral("用户设置"));
    QCOMPARE(filterShown, filter);
    w->close();
}

// A right click on the query panel offers "设置显示查询条件" with the settings right, and
// nothing at all without it (no empty menu).
void TestCategoryCommands::queryPanelPopupNeedsTheSettingsRight_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<int>("irset");
    QTest::addColumn<bool>("offered");
    QTest::newRow("W with the right") << Category::W << 1 << true;
    QTest::newRow("W without") << Category::W << 0 << false;
    QTest::newRow("Z without") << Category::Z << 0 << false;
}

void TestCategoryCommands::queryPanelPopupNeedsTheSettingsRight()
{
    QFETCH(Category, category);
    QFETCH(int, irset);
    QFETCH(bool, offered);
    // The order matters: every right is granted first and irset is set afterwards, so it is the
    // only one that differs between the rows. The reverse order would overwrite the row's value
    // with 1.
    setAll(Globals().UserRights, 1);
    Globals().UserRights.irset = irset;
    auto w = open(category);
    QVERIFY(w);
    // A point 5 pixels in from the right and top edges; a panel 800 wide gives (795, 5). The event
    // carries the same point in screen coordinates as well.
    const QPoint pos(w->pnlQuery->width() - 5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, pos, w->pnlQuery->mapToGlobal(pos));
    // Delivers the event straight to the panel and returns when it has been handled, so the menu's
    // state can be read on the next line. That works only while the panel opens its menu without
    // waiting for a choice.
    QApplication::sendEvent(w->pnlQuery, &click);
    QCOMPARE(w->pmQuery->isVisible(), offered);
    // Looks for a popup of any kind, which also catches an empty menu or a different one appearing
    // when nothing should be offered.
    QCOMPARE(QApplication::activePopupWidget() != nullptr, offered);
    if (offered) {
        QCOMPARE(menuTexts(w->pmQuery), QStringList{"设置显示查询条件"});
        // An open popup grabs mouse and keyboard input, so it is closed before the window is
        // destroyed at the end of the function.
        w->pmQuery->close();
    }
}

// Creates the application object and runs the test slots. The moc file has to be included after it
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestCategoryCommands)
#include "tst_category_commands.moc"
