// The commands of the category windows: the actions with their captions, keys and hints, their
// places in the toolbar and the menus, the rights that offer them, and the handlers whose work
// is not a record operation.

#include "category_window.h"

#include "core/app_icons.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/import_services.h"
#include "core/lending_services.h"
#include "core/query_services.h"
#include "core/report_services.h"
#include "core/win_color.h"
#include "widgets/menus.h"
#include "widgets/db_combo_box.h"
#include "core/settings_services.h"

#include <QAction>
#include <algorithm>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Captions by template number less one: entry 0 goes to actPrint1 and, with "模板设置" added, to
// actPrint1Set. They last until ApplyPrintNames puts the category's own template names in their
// place or hides the commands whose name is blank.
const char16_t *const kSingleLevelPrintCaptions[8] = {u"收文处理单打印", u"发文处理单打印", u"归档文件目录打印",
                                                      u"归档文件目录打印(2015版)", u"归档文件目录封面打印",
                                                      u"打印六", u"打印七", u"打印八"};
// The last three are empty, so actPrint6 to actPrint8 begin without a caption in a two-level
// window. ApplyPrintNames gives them one when the category names those templates and hides them
// otherwise.
const char16_t *const kTwoLevelPrintCaptions[8] = {u"卷内目录一打印", u"卷内目录二打印", u"案卷封面打印",
                                                   u"打印四", u"打印五", u"", u"", u""};

// Switches both states together, so a command that is refused is neither seen nor reached by its
// key. A null action is accepted, since some commands exist in one shape of window only.
void allow(QAction *a, bool on)
{
    if (!a)
        return;
    a->setEnabled(on);
    a->setVisible(on);
}

} // namespace

// --- construction ---------------------------------------------------------------------

QAction *CategoryWindow::addCommand(const char *name, const QString &caption, const char *icon,
                                    std::function<void()> handler)
{
    // The handler hangs on triggered, so it runs for a click, a key and a trigger() from code, but
    // not for setChecked(). With the window as the connection's context, no handler runs once the
    // window is gone.
    QAction *a = addListAction(QLatin1String(name), caption, QLatin1String(icon));
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return a;
}

// Gives a command a second caption in one menu. The entry is an action of its own that mirrors the
// command's state and passes its click on, so the command's handler stays the one place where the
// work is done.
QAction *CategoryWindow::addMenuEntry(QMenu *menu, QAction *command, const QString &caption)
{
    auto *entry = new QAction(caption, menu);
    // The prefix "act" is cut off and "mni" put before the rest: actSetField becomes mniSetField.
    // A command whose name does not begin with three letters of prefix would lose part of its
    // name.
    entry->setObjectName(QStringLiteral("mni") + command->objectName().mid(3));
    entry->setIcon(command->icon());
    entry->setCheckable(command->isCheckable());
    // The caption is left out on purpose of the mirroring: it is what makes the entry differ. Code
    // that renames a command must therefore rename its entry too, through menuEntryOf.
    auto follow = [entry, command] {
        entry->setEnabled(command->isEnabled());
        entry->setVisible(command->isVisible());
        entry->setChecked(command->isChecked());
    };
    // The changed signal tells only of later changes, so the state the command has now is copied
    // once by hand.
    follow();
    // The entry is the context here: when its menu deletes it, the connection goes with it and
    // follow never touches a dead entry.
    connect(command, &QAction::changed, entry, follow);
    // Going through trigger() keeps the command's own rules: a disabled command does nothing, and
    // its handler still checks the right.
    connect(entry, &QAction::triggered, command, [command] { command->trigger(); });
    menu->addAction(entry);
    m_menuEntries.insert(command, entry);
    return entry;
}

// Gives the command itself when no separate entry was made, so the result can be renamed without a
// null check. Commands put straight into a menu, such as actSetTreeCode, take this way.
QAction *CategoryWindow::menuEntryOf(QAction *command) const
{
    return m_menuEntries.value(command, command);
}

// Makes the window's commands and renames those of the list-window base, which must exist by then.
// It has to run before the toolbar and menus are filled, as these take the action pointers as they
// are at that moment.
void CategoryWindow::buildActions()
{
    const bool t = twoLevel();
    // Picks the caption for the window's shape. With no second caption given, the two-level window
    // uses the single-level one.
    auto text = [t](const char16_t *single, const char16_t *two = nullptr) {
        return QString::fromUtf16(t && two ? two : single);
    };

    // The list-window base's commands, as this window names them.
    actAdd->setText(text(u"增加", u"案卷记录增加"));
    actEdit->setText(text(u"修改", u"案卷记录修改"));
    actDel->setText(text(u"删除", u"案卷记录删除"));
    // An icon text that was once set does not follow setText, so it is written again after the new
    // captions.
    for (QAction *a : {actAdd, actEdit, actDel})
        a->setIconText(a->text());
    if (t) {
        // The two-level window has no keys for these; its toolbar picks the level first.
        for (QAction *a : {actAdd, actEdit, actDel, actPrint})
            a->setShortcut(QKeySequence());
    }
    actExport->setText(text(u"表格导出", u"案卷记录导出"));
    // The toolbar keeps the short word in both shapes, though the two-level menu caption is the
    // longer "案卷记录导出".
    actExport->setIconText(QStringLiteral("导出"));
    actExportMSExcel->setText(text(u"导出到MS EXCEL", u"导出案卷表格到MS EXCEL"));
    actExportWPSExcel->setText(text(u"导出到WPS EXCEL", u"导出案卷表格到WPS EXCEL"));
    actSetColDisplay->setText(text(u"设置表格显示列", u"设置案卷记录表格显示列"));
    actSetOrder->setText(text(u"设置表格排序方式", u"设置案卷记录表格排序方式"));
    actPrintTable->setText(QStringLiteral("打印设置"));
    actPrintTable->setToolTip(QStringLiteral("打印设置"));
    actClose->setToolTip(QStringLiteral("关闭"));

    actInput = addCommand("actInput", text(u"导入", u"案卷记录导入"), "import", [this] { actInputExecute(); });
    actInput->setIconText(actInput->text());
    actInput->setToolTip(QStringLiteral("导入"));
    actBatchEdit = addCommand("actBatchEdit", QStringLiteral("批修"), "edit", [this] { actBatchEditExecute(); });
    actBatchEdit->setToolTip(QStringLiteral("批量修改"));
    actBatchDel = addCommand("actBatchDel", QStringLiteral("批删"), "delete", [this] { actBatchDelExecute(); });
    actSum = addCommand("actSum", QStringLiteral("统计"), "statistics", [this] { actSumExecute(); });
    if (!t)
        actSum->setToolTip(QStringLiteral("表格统计"));
    actRefresh = addCommand("actRefresh", QStringLiteral("刷新"), "refresh", [this] { actRefreshExecute(); });

    actBin = addCommand("actBin", QStringLiteral("附件"), "attach", [this] { actBinExecute(); });
    actBinAdd = addCommand("actBinAdd", QStringLiteral("增加附件"), "add", [this] { actBinAddExecute(); });
    actBinScan = addCommand("actBinScan", QStringLiteral("扫描增加附件"), "scan", [this] { actBinScanExecute(); });
    // Stays null in a two-level window. Whatever puts it in a menu or a list has to test for that,
    // as buildCommandPlaces and RightsTable do.
    actBinAddBatch = t ? nullptr
                       : addCommand("actBinAddBatch", QStringLiteral("批量增加附件"), "add",
                                    [this] { actBinAddBatchExecute(); });
    actBinDel = addCommand("actBinDel", QStringLiteral("删除附件"), "delete", [this] { actBinDelExecute(); });
    actBinOpen = addCommand("actBinOpen", QStringLiteral("打开附件"), "open", [this] { actBinOpenExecute(); });
    actBinSave = addCommand("actBinSave", QStringLiteral("另存附件"), "saveas", [this] { actBinSaveExecute(); });
    actBinIcoB = addCommand("actBinIcoB", QStringLiteral("大图标"), "", [this] { actBinIcoBExecute(); });
    actBinIcoS = addCommand("actBinIcoS", QStringLiteral("小图标"), "", [this] { actBinIcoSExecute(); });
    actBinIcoL = addCommand("actBinIcoL", QStringLiteral("列表"), "", [this] { actBinIcoLExecute(); });
    actBinSetDisplay = addCommand("actBinSetDisplay", QStringLiteral("显示文件附件"), "",
                                  [this] { actBinSetDisplayExecute(); });
    actBinSetDisplay->setCheckable(true);
    // Sets the starting state only: the handler listens to triggered, which setChecked does not
    // emit, so nothing is shown or hidden at this point.
    actBinSetDisplay->setChecked(true);

    // The menu entries of the attachment view: one of three, kept with the layout.
    m_binViews = new QActionGroup(this);
    m_binViews->setExclusive(true);
    // Makes a checkable entry that stands for a plain command. A click checks the entry within its
    // group and triggers the command, whose handler checks the same entry again. That second check
    // emits no triggered, so the two do not call each other in a circle.
    auto view = [this](const char *name, QAction *command) {
        auto *a = new QAction(command->text(), this);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        m_binViews->addAction(a);
        connect(a, &QAction::triggered, command, &QAction::trigger);
        return a;
    };
    mniBinIcoB = view("mniBinIcoB", actBinIcoB);
    mniBinIcoS = view("mniBinIcoS", actBinIcoS);
    mniBinIcoL = view("mniBinIcoL", actBinIcoL);
    // Agrees with AttachmentPanel, whose view style also begins as LargeIcons.
    mniBinIcoB->setChecked(true);

    actBorrowOut = addCommand("actBorrowOut", QStringLiteral("借阅"), "lend", [this] { actBorrowOutExecute(); });
    actBorrowIn = addCommand("actBorrowIn", QStringLiteral("归还"), "return", [this] { actBorrowInExecute(); });
    actBorrowInfo = addCommand("actBorrowInfo", QStringLiteral("历史"), "history", [this] { actBorrowInfoExecute(); });
    if (!t)
        actBorrowInfo->setToolTip(QStringLiteral("借阅归还历史记录"));
    // Null in a two-level window, like actBinAddBatch. lendingCommands and RightsTable leave it
    // out then.
    actBorrowRemind = t ? nullptr
                        : addCommand("actBorrowRemind", QStringLiteral("提醒"), "history",
                                     [this] { actBorrowRemindExecute(); });

    using Handler = void (CategoryWindow::*)();
    // Methods in the order of the command numbers: index 0 is actPrint1Execute, index 7
    // actPrint8Execute. The design table below must keep the same order, as one k picks from both.
    static constexpr Handler print[8] = {
        &CategoryWindow::actPrint1Execute, &CategoryWindow::actPrint2Execute, &CategoryWindow::actPrint3Execute,
        &CategoryWindow::actPrint4Execute, &CategoryWindow::actPrint5Execute, &CategoryWindow::actPrint6Execute,
        &CategoryWindow::actPrint7Execute, &CategoryWindow::actPrint8Execute};
    static constexpr Handler design[8] = {
        &CategoryWindow::actPrint1SetExecute, &CategoryWindow::actPrint2SetExecute,
        &CategoryWindow::actPrint3SetExecute, &CategoryWindow::actPrint4SetExecute,
        &CategoryWindow::actPrint5SetExecute, &CategoryWindow::actPrint6SetExecute,
        &CategoryWindow::actPrint7SetExecute, &CategoryWindow::actPrint8SetExecute};
    // One turn makes a pair: k = 2 gives actPrint3 and actPrint3Set. All eight pairs are always
    // made, so the other methods may use the arrays without null checks; those without a template
    // name are hidden later.
    for (int k = 0; k < 8; ++k) {
        const QString caption = QString::fromUtf16(t ? kTwoLevelPrintCaptions[k] : kSingleLevelPrintCaptions[k]);
        const QByteArray name = QByteArray("actPrint") + QByteArray::number(k + 1);
        // The method pointer is copied into the lambda, because k and the loop are long over when
        // the command is triggered.
        actPrintN[std::size_t(k)] =
            addCommand(name.constData(), caption, "print", [this, h = print[k]] { (this->*h)(); });
        actPrintNSet[std::size_t(k)] = addCommand((name + "Set").constData(), caption + QStringLiteral("模板设置"),
                                                  "settings", [this, h = design[k]] { (this->*h)(); });
    }

    actSetSysname = addCommand("actSetSysname", QStringLiteral("设置系统自定义名称"), "settings",
                               [this] { actSetSysnameExecute(); });
    actSetTreeCode = addCommand("actSetTreeCode", QStringLiteral("设置分类树"), "tree",
                                [this] { actSetTreeCodeExecute(); });
    actSetField = addCommand("actSetField", text(u"设置字段", u"设置案卷记录字段"), "settings",
                             [this] { actSetFieldExecute(); });
    actSetCode = addCommand("actSetCode", text(u"设置选择下拉字段内容", u"设置案卷选择下拉字段内容"), "settings",
                            [this] { actSetCodeExecute(); });
    actSetEasy = addCommand("actSetEasy", text(u"设置文本字段快捷录入", u"设置案卷文本字段快捷录入"), "settings",
                            [this] { actSetEasyExecute(); });
    actSetQuery = addCommand("actSetQuery", QStringLiteral("设置显示查询条件"), "settings",
                             [this] { actSetQueryExecute(); });
    actSetTree = addCommand("actSetTree", QStringLiteral("设置树型层次显示顺序"), "tree", [this] { actSetTreeExecute(); });
    actSetRowColor = addCommand("actSetRowColor", text(u"设置表格状态颜色提醒", u"设置案卷记录表格状态颜色提醒"),
                                "colors", [this] { actSetRowColorExecute(); });
    actSetDisplayTree = addCommand("actSetDisplayTree", QStringLiteral("显示树型层次"), "",
                                   [this] { actSetDisplayTreeExecute(); });
    actSetDisplayTree->setToolTip(QStringLiteral("显示树型层次"));
    actSetDisplayTree->setCheckable(true);
    // Checked without running the handler, as with actBinSetDisplay above.
    actSetDisplayTree->setChecked(true);
}

// Empties the menu first, so that it can be built again without doubled entries. All sixteen
// template commands go in, named or not: an action's visibility, set by ApplyPrintNames, decides
// what the menu shows.
void CategoryWindow::buildPrintMenu()
{
    pmPrint->clear();
    for (QAction *a : actPrintN)
        pmPrint->addAction(a);
    pmPrint->addSeparator();
    for (QAction *a : actPrintNSet)
        pmPrint->addAction(a);
    pmPrint->addAction(actPrintTable);
}

// The single-level window's toolbar, menus and popups.
void CategoryWindow::placeSingleLevelCommands()
{
    // To be run once for a window, after buildActions: a second run would make pmTree and pmQuery
    // anew and connect the two context menu signals twice, so that one right click opened two
    // menus.
    bindToolButton(tlbCust1, actBin);
    bindToolButton(tlbCust2, actInput);
    bindToolButton(tlbCust3, actBatchEdit);
    bindToolButton(tlbCust4, actSum);
    bindToolButton(tlbCust9, actBatchDel);
    bindToolButton(tlbCust10, actRefresh);
    bindToolButton(tlbCust5, actBorrowOut);
    bindToolButton(tlbCust6, actBorrowIn);
    bindToolButton(tlbCust7, actBorrowInfo);
    // actBorrowRemind exists in the single-level window only, which is one reason why a two-level
    // window cannot use this method.
    bindToolButton(tlbCust8, actBorrowRemind);

    pmSet->clear();
    // Entries made with addMenuEntry carry another wording than their command. The others in this
    // menu are the commands themselves and take over each change of caption directly.
    addMenuEntry(pmSet, actSetSysname, QStringLiteral("设置系统名称"));
    pmSet->addActions({actSetUI, actSetTreeCode});
    addMenuEntry(pmSet, actSetField, QStringLiteral("设置列字段"));
    addMenuEntry(pmSet, actSetCode, QStringLiteral("设置选择下拉列字段内容"));
    addMenuEntry(pmSet, actSetEasy, QStringLiteral("设置文本列字段快捷录入"));
    pmSet->addActions({actSetQuery, actSetTree, actSetColDisplay, actSetOrder, actSetRowColor});
    pmSet->addSeparator();
    pmSet->addActions({actSetDoQuery, actBinSetDisplay, actSetDisplayTree});
    pmSet->addSeparator();
    pmSet->addActions({actSetUser, actSetPassword, actBakDoc});

    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    pmTree->addActions({actSetTreeCode, actSetTree, actSetDisplayTree});
    // Without this policy the widget does not emit customContextMenuRequested, and the menu would
    // not open.
    tv1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates, hence the mapping through
    // viewport(). No check for an empty menu is made here, as ApplyUserRights does not hide
    // actSetDisplayTree.
    connect(tv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmTree->popup(tv1->viewport()->mapToGlobal(pos)); });

    pmQuery = new QMenu(this);
    pmQuery->setObjectName(QStringLiteral("pmQuery"));
    pmQuery->addAction(actSetQuery);
    pnlQuery->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlQuery, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) {
                // Without the settings right its one entry is hidden: no empty menu then.
                if (HasVisibleEntries(pmQuery))
                    pmQuery->popup(pnlQuery->mapToGlobal(pos));
            });
}

// Fills the menus that both shapes of window share. It needs the actions and the three view
// entries that buildActions makes, and it clears each menu first to drop what the base may have
// put there.
void CategoryWindow::buildCommandPlaces()
{
    // The record grid's popup holds the record commands only.
    pmEdit->clear();
    pmEdit->addActions({actAdd, actEdit, actDel});

    // The attachment menu, on the toolbar button "附件" and on the attachment list.
    pmBin->clear();
    pmBin->addActions({actBinAdd, actBinScan, actBinDel});
    // Single-level window only; the pointer is null otherwise and must not reach the menu.
    if (actBinAddBatch)
        pmBin->addAction(actBinAddBatch);
    pmBin->addSeparator();
    pmBin->addActions({actBinOpen, actBinSave});
    pmBin->addSeparator();
    QMenu *arrange = pmBin->addMenu(QStringLiteral("排列图标"));
    arrange->setObjectName(QStringLiteral("mniBinIco"));
    // The checkable entries go in here, not the actBinIco commands behind them, so the menu marks
    // the view in use.
    arrange->addActions({mniBinIcoB, mniBinIcoS, mniBinIcoL});
    actBin->setMenu(pmBin);
    buildPrintMenu();
}

// --- rights ---------------------------------------------------------------------------

QList<CategoryWindow::RightsRow> CategoryWindow::RightsTable() const
{
    // Drops the commands this shape of window does not have, so that users of the table can call
    // each action it lists without a null check.
    auto present = [](std::initializer_list<QAction *> actions) {
        QList<QAction *> list;
        for (QAction *a : actions)
            if (a)
                list << a;
        return list;
    };
    // One right covers the button that opens the print menu and all eight templates. Which of
    // these stay visible is settled afterwards by ApplyPrintNames.
    QList<QAction *> print = {actPrint};
    for (QAction *a : actPrintN)
        print << a;
    // Each row holds a right, the commands it shows or hides, and those it only enables or
    // disables. The attachment button actBin goes with irbin: a user with ir2 but not irbin is
    // granted adding, yet loses the button that carries the menu.
    return {
        {&UserRights::iradd, {actAdd}, {}},
        {&UserRights::iredit, {actEdit}, {}},
        {&UserRights::irdel, {actDel}, {}},
        {&UserRights::irinput, {actInput}, {}},
        {&UserRights::irexport, {actExport}, {actExportMSExcel, actExportWPSExcel}},
        {&UserRights::irbatch, {actBatchEdit}, {}},
        {&UserRights::ir4, {actBatchDel}, {}},
        {&UserRights::ir2, present({actBinAdd, actBinScan, actBinAddBatch}), {}},
        {&UserRights::ir3, {actBinDel}, {}},
        {&UserRights::irbin, {actBinOpen, actBin}, {}},
        {&UserRights::ir1, {actBinSave}, {}},
        {&UserRights::irborrow, present({actBorrowOut, actBorrowIn, actBorrowInfo, actBorrowRemind}), {}},
        {&UserRights::irprint, print, {}},
        {&UserRights::irset, settingsCommands(), {}},
    };
}

// The commands that the settings right alone would offer. actSetTree and actSetTreeCode are left
// out because they also depend on class mode, while actSetSysname and actSetUser are narrowed
// further by ApplyUserRights after the table has been applied.
QList<QAction *> CategoryWindow::settingsCommands() const
{
    QList<QAction *> list = {actSetSysname, actSetOrder, actSetField, actSetUser, actSetQuery, actSetCode,
                             actSetEasy,    actPrintTable};
    for (QAction *a : actPrintNSet)
        list << a;
    list << actSetRowColor;
    return list;
}

// The group whose visibility decides on tbSep5. No row of the rights table hides actSum or
// actRefresh, so the rights alone do not empty this group.
QList<QAction *> CategoryWindow::middleCommands() const
{
    return {actBin, actInput, actBatchEdit, actSum, actBatchDel, actRefresh};
}

// The group whose visibility decides on tbSep3. The reminder is added only where the window has
// it.
QList<QAction *> CategoryWindow::lendingCommands() const
{
    QList<QAction *> list = {actBorrowOut, actBorrowIn, actBorrowInfo};
    if (actBorrowRemind)
        list << actBorrowRemind;
    return list;
}

// Answers from what ApplyUserRights noted, not from the action's present state, which other code
// may change. A command the rights do not mention counts as granted, and so does one hidden merely
// because its template has no name.
bool CategoryWindow::granted(const QAction *command) const
{
    return m_granted.value(command, true);
}

// The code dialogs take the background of the AC01 combo box on the query panel. When the panel
// has no such combo, the theme's control colour stands in.
int CategoryWindow::codeComboColor() const
{
    const QWidget *combo = queryPanel->combo(genericColumnIndex(QLatin1Char('A'), QStringLiteral("AC01")));
    return combo ? toWinColor(combo->palette().color(QPalette::Base)) : themeControlColor();
}

// The steps depend on their order: the table sets the broad state, the special cases then
// overwrite some of it, the print names hide more, and the separators are judged last, when the
// visibility of every command is final.
void CategoryWindow::ApplyUserRights()
{
    const AppGlobals &g = Globals();
    const UserRights &r = g.UserRights;
    // Emptied first, so that no grant from an earlier call outlives a change of rights.
    m_granted.clear();
    // Sets the state and notes it for granted(). A later call for the same action replaces the
    // earlier answer, which the special cases below rely on.
    auto set = [this](QAction *a, bool on) {
        allow(a, on);
        m_granted.insert(a, on);
    };

    // 1. The table, row by row.
    for (const RightsRow &row : RightsTable()) {
        // The row holds a pointer to a member of UserRights, read here from the current user's
        // rights. Only the value 1 grants.
        const bool on = r.*row.flag == 1;
        for (QAction *a : row.shown)
            set(a, on);
        for (QAction *a : row.enabledOnly) {
            // Visibility stays as it was, so without the right these entries remain in view but
            // grey.
            a->setEnabled(on);
            m_granted.insert(a, on);
        }
    }

    // 2. The settings right's special cases.
    const bool settings = r.irset == 1;
    // With the settings right, class mode decides between two commands: on, it offers
    // actSetTreeCode; off, actSetTree. Without the right both are hidden.
    const bool classMode = g.ClassMode[std::size_t(m_category)];
    set(actSetSysname, settings && g.SysTitle.isEmpty());
    set(actSetUser, settings && g.CurUserID == QLatin1String("0000"));
    set(actSetTree, settings && !classMode);
    set(actSetTreeCode, settings && classMode);
    // The command is named after the category's own caption for AS15: were that caption "类别", the
    // command would read "设置类别".
    if (settings && classMode) {
        const int as15 = genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS15"));
        const QString caption = QStringLiteral("设置") + g.Cache[std::size_t(m_category)].Captions[std::size_t(as15)];
        actSetTreeCode->setText(caption);
        // Mirrored entries do not copy captions, so the entry is named as well. For a command
        // without an entry of its own, this sets the same caption again.
        menuEntryOf(actSetTreeCode)->setText(caption);
    }

    // 3. The print and design commands follow the template names.
    ApplyPrintNames();

    // 4. Toolbar separators around the groups that lost every button.
    auto anyVisible = [](const QList<QAction *> &actions) {
        // Asks for the action's own flag, not whether its button is on the screen, so the result
        // is right even before the window is shown.
        return std::any_of(actions.begin(), actions.end(), [](QAction *a) { return a->isVisible(); });
    };
    tbSep2->setVisible(anyVisible({actAdd, actDel, actEdit}));
    tbSep5->setVisible(anyVisible(middleCommands()));
    tbSep3->setVisible(anyVisible(lendingCommands()));
}

// Only renames and hides, and never shows. It must come after the rights table, which would make
// unnamed commands visible again. For the same reason a name filled in later brings its command
// back only through ApplyUserRights.
void CategoryWindow::ApplyPrintNames()
{
    const auto &names = Globals().PrintNames[std::size_t(m_category)];
    for (std::size_t k = 0; k < 8; ++k) {
        const QString &name = names[k];
        // A name of blanks counts as none. A command whose right is missing gets its caption too,
        // but stays hidden.
        if (!name.trimmed().isEmpty()) {
            actPrintN[k]->setText(name);
            actPrintNSet[k]->setText(name + QStringLiteral("模板设置"));
        } else {
            actPrintN[k]->setVisible(false);
            actPrintNSet[k]->setVisible(false);
        }
    }
    // Replaces the shorter "打印设置" that buildActions gave it.
    actPrintTable->setText(QStringLiteral("打印模板名称设置"));
}

// --- handlers of commands carried out by other windows ----------------------------------
// Each checks its right; the window it opens is wired in when that window exists.

void CategoryWindow::actInputExecute()
{
    // The right is checked here as well as on the action, since a handler is a plain method that
    // other code can call without going through the menu.
    if (!granted(actInput))
        return;
    // Every imported row gets a key above the largest one before the import.
    if (!OpenQuery(*Qry, QStringLiteral("select max(AIID) from %1").arg(tableCode())))
        return;
    // Stays empty when the query gives no row. ShowImportedRecords then sets no lower bound, and
    // every record the user may see counts as imported.
    const QString lastKey = Qry->eof() ? QString() : Qry->field(0).asString();
    ShowImportStep1(category(), edtColorbg1->color(), edtColorbg2->color());
    // The import may have added names to the code lists.
    if (!twoLevel())
        LoadCodeLists();
    // Runs however the dialog ended. If the largest key was 120 and two rows came in, the keys
    // above 120 are listed; if nothing came in, the list is empty.
    ShowImportedRecords(lastKey);
    ShowInfo(QStringLiteral("表格中显示是此次导入的记录, 查看其它记录请点执行查询按钮!"));
}

// Lists the records whose key is greater than lastKey, newest first, whatever order is set for the
// category. The key goes in as a bound number, not as text in the statement.
void CategoryWindow::ShowImportedRecords(const QString &lastKey)
{
    SqlConditions where;
    if (!lastKey.isEmpty())
        where.add(QStringLiteral("AIID>") + where.bind(lastKey.toLongLong()));
    // In class mode only the classification codes the user may see.
    AddClassConditions(category(), QString(), where);
    const bool opened = OpenQuery(*Qry1, BaseSql + where.text + QStringLiteral(" order by AIID desc"), where.params);
    // Keeps the condition that the grid now shows. After a failure it is one that no row meets, so
    // anything that uses WhereSql later finds nothing rather than the rows of an earlier query.
    WhereSql = opened ? where : SqlConditions{QStringLiteral(" and 1<>1"), {}};
    if (opened && !twoLevel() && dbgrid1->footerRowCount() > 0)
        dbgrid1->setSumListActive(true);
    // Called after a failure too, with the flag telling which it was.
    afterCatalogueQuery(opened);
}

// Checks no right, because the rights table has no row for actSum.
void CategoryWindow::actSumExecute()
{
    ShowSummaryStatistics(category(), dbgrid1, edtColorbg1->color(), edtColorbg2->color(), edtColorS->color());
}

// This and the other attachment handlers only check the right and hand over to the
// AttachmentPanel, which knows the owner record and the selected attachment.
void CategoryWindow::actBinAddExecute()
{
    if (!granted(actBinAdd))
        return;
    attachments->Add();
}

void CategoryWindow::actBinScanExecute()
{
    if (!granted(actBinScan))
        return;
    attachments->Scan();
}

void CategoryWindow::actBinAddBatchExecute()
{
    if (!granted(actBinAddBatch))
        return;
    // The attachment panel is not read again: the new attachments show at the next move.
    ShowBatchAttachForm(category(), edtColorbg1->color(), edtColorbg2->color());
}

void CategoryWindow::actBinDelExecute()
{
    if (!granted(actBinDel))
        return;
    attachments->Delete();
}

void CategoryWindow::actBinOpenExecute()
{
    if (!granted(actBinOpen))
        return;
    attachments->Open();
}

void CategoryWindow::actBinSaveExecute()
{
    if (!granted(actBinSave))
        return;
    attachments->SaveCopy();
}

void CategoryWindow::actBorrowOutExecute()
{
    if (!granted(actBorrowOut))
        return;
    // Lending needs a current record. A closed query is ruled out first, then one without rows; in
    // both cases the command ends without a message.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    // The lend dialog shows the record's new status in Qry1 itself.
    ShowBorrowAdd(category(), Qry1->fieldByName(QStringLiteral("AIID")).asString(), Qry1, themeFormColor(),
                  themeControlColor());
}

// Needs no current record, unlike lending: the ledger is opened for the category as a whole.
void CategoryWindow::actBorrowInExecute()
{
    if (!granted(actBorrowIn))
        return;
    ShowBorrowLedger(category(), dbgrid1, themeFormColor(), themeControlColor(), edtColorS->color());
    // Returns there may have changed the status of records shown here.
    actRefreshExecute();
}

void CategoryWindow::actBorrowInfoExecute()
{
    if (!granted(actBorrowInfo))
        return;
    // The history is that of one record, so without a current one there is nothing to show.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    ShowBorrowInfo(category(), Qry1->fieldByName(QStringLiteral("AIID")).asString(), dbgrid1, themeFormColor(),
                   themeControlColor(), edtColorS->color());
}

void CategoryWindow::actBorrowRemindExecute()
{
    // The null test is needed besides granted(), which would answer true for a pointer it has no
    // note of.
    if (!actBorrowRemind || !granted(actBorrowRemind))
        return;
    ShowBorrowRemind(category(), dbgrid1, themeFormColor(), themeControlColor(), edtColorS->color());
}

// Here k counts from 0, as in the action arrays, while template paths count from 1:
// actPrint3Execute passes 2 and prints template 3.
void CategoryWindow::printTemplate(int k)
{
    if (!granted(actPrintN[std::size_t(k)]))
        return;
    // Only an open query with rows prints; otherwise nothing happens and nothing is said.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    ShowTemplateReport(PrintTemplatePath(m_category, k + 1), printData(), this, printLayout);
}

// Has the same preconditions as printTemplate, since the designer is given the print data of the
// open query together with the fields and variable names.
void CategoryWindow::designTemplate(int k)
{
    if (!granted(actPrintNSet[std::size_t(k)]))
        return;
    // As printing: only an open query with rows, and nothing said otherwise.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    QStringList variables;
    // The number is padded to two digits, giving AC01NAME to AC10NAME. With AS15NAME that makes 11
    // names, and the two-level window adds BC01NAME to BC10NAME for 21.
    for (int i = 1; i <= 10; ++i)
        variables << QStringLiteral("AC%1NAME").arg(i, 2, 10, QLatin1Char('0'));
    variables << QStringLiteral("AS15NAME");
    if (twoLevel())
        for (int i = 1; i <= 10; ++i)
            variables << QStringLiteral("BC%1NAME").arg(i, 2, 10, QLatin1Char('0'));
    DesignTemplateReport(PrintTemplatePath(m_category, k + 1), printData(), designerFields(), variables, this);
}

// One method for each command, because buildActions keeps them as member pointers. The number
// passed is always one less than the number in the name.
void CategoryWindow::actPrint1Execute() { printTemplate(0); }
void CategoryWindow::actPrint2Execute() { printTemplate(1); }
void CategoryWindow::actPrint3Execute() { printTemplate(2); }
void CategoryWindow::actPrint4Execute() { printTemplate(3); }
void CategoryWindow::actPrint5Execute() { printTemplate(4); }
void CategoryWindow::actPrint6Execute() { printTemplate(5); }
void CategoryWindow::actPrint7Execute() { printTemplate(6); }
void CategoryWindow::actPrint8Execute() { printTemplate(7); }
// The design commands follow the same numbering, so actPrint1SetExecute opens the template that
// actPrint1Execute prints.
void CategoryWindow::actPrint1SetExecute() { designTemplate(0); }
void CategoryWindow::actPrint2SetExecute() { designTemplate(1); }
void CategoryWindow::actPrint3SetExecute() { designTemplate(2); }
void CategoryWindow::actPrint4SetExecute() { designTemplate(3); }
void CategoryWindow::actPrint5SetExecute() { designTemplate(4); }
void CategoryWindow::actPrint6SetExecute() { designTemplate(5); }
void CategoryWindow::actPrint7SetExecute() { designTemplate(6); }
void CategoryWindow::actPrint8SetExecute() { designTemplate(7); }

void CategoryWindow::actPrintExecute()
{
    // The button drops the print menu down; the command prints nothing.
    Tfrm_base_dbsingle::actPrintExecute();
}

void CategoryWindow::actSetTreeCodeExecute()
{
    // Outside class mode this is refused even with the settings right, as ApplyUserRights notes
    // the grant for class mode only.
    if (!granted(actSetTreeCode))
        return;
    // The tree is not rebuilt: new codes show after "刷新" or at the next opening.
    ShowTreeCodes(themeFormColor(), themeControlColor(), QString(categoryPrefix(m_category)) + QStringLiteral("_AS15"));
}

void CategoryWindow::actSetFieldExecute()
{
    if (!granted(actSetField))
        return;
    ShowFieldDefinitions(themeFormColor(), themeControlColor(), tableCode());
    // The dialog has refreshed the caption cache. A two-level window shows changed visibility
    // at "刷新" or the next opening.
    ApplyFieldCaptions();
    if (!twoLevel())
        ApplyColumnVisibility();
    // Done for both shapes of window, and after the visibility where that is applied.
    ApplyColumnAlignment();
}

// The two shapes use different dialogs: the two-level window opens the one without a code column.
// Both work on this category's table.
void CategoryWindow::actSetCodeExecute()
{
    if (!granted(actSetCode))
        return;
    // The window's lists take the changes at "刷新" or the next opening.
    if (twoLevel())
        ShowCodeTableNoCodeColumn(themeFormColor(), codeComboColor(), tableCode(), QString());
    else
        ShowCodeTable(themeFormColor(), codeComboColor(), tableCode(), QString());
}

void CategoryWindow::actSetEasyExecute()
{
    if (!granted(actSetEasy))
        return;
    ShowQuickEntry(themeFormColor(), codeComboColor(), tableCode(), QString());
}

void CategoryWindow::actSetQueryExecute()
{
    if (!granted(actSetQuery))
        return;
    // The panel is laid out again however the dialog was closed; the rows in the grid stay as they
    // are.
    ShowQueryConditions(themeFormColor(), themeControlColor(), tableCode());
    LayoutQueryPanel(); // no query runs
}

void CategoryWindow::actSetTreeExecute()
{
    // The counterpart of actSetTreeCodeExecute: refused in class mode, even with the settings
    // right.
    if (!granted(actSetTree))
        return;
    ShowTreeLevels(themeFormColor(), themeControlColor(), tableCode());
    // Whatever the dialog changed: the levels again, and the tree from its first level.
    LoadTreeLevels(*Qry, m_category);
    // Comes after LoadTreeLevels, since the root is built from the levels just read. These are
    // read through Qry, so the records open in Qry1 are left alone.
    BuildTreeRoot();
}

void CategoryWindow::actSetOrderExecute()
{
    if (!granted(actSetOrder))
        return;
    ShowSortOrder(themeFormColor(), themeControlColor(), tableCode());
    // The category's order, for this window and every later one.
    Globals().cache(m_category).OrderBy = BuildOrderBy(*Qry, tableCode());
    // Only an open list is queried again. Before the first query the new order just waits in the
    // cache.
    if (Qry1->isActive())
        BuildCatalogueQuery();
}

void CategoryWindow::actSetRowColorExecute()
{
    if (!granted(actSetRowColor))
        return;
    // The new colours show after "刷新" or at the next opening.
    ShowRowColors(themeFormColor(), codeComboColor(), tableCode());
}

// --- handlers carried out here --------------------------------------------------------

void CategoryWindow::dbgrid1DblClick()
{
    // Looks at the action's state instead of granted(), so a double click does nothing whenever
    // the edit command is disabled, for want of the right or for another reason.
    if (Qry1->isActive() && actEdit->isEnabled())
        actEditExecute();
}

void CategoryWindow::actExportMSExcelExecute()
{
    // The base does the export; this override only puts the right in front of it.
    if (granted(actExportMSExcel))
        Tfrm_base_dbsingle::actExportMSExcelExecute();
}

void CategoryWindow::actExportWPSExcelExecute()
{
    if (granted(actExportWPSExcel))
        Tfrm_base_dbsingle::actExportWPSExcelExecute();
}

void CategoryWindow::actBinIcoBExecute()
{
    // Needed when the command is triggered other than through its menu entry. The exclusive group
    // unchecks the other two. It comes before applyAttachmentView, which is given no argument to
    // tell it the style.
    mniBinIcoB->setChecked(true);
    applyAttachmentView();
}

void CategoryWindow::actBinIcoSExecute()
{
    mniBinIcoS->setChecked(true);
    applyAttachmentView();
}

void CategoryWindow::actBinIcoLExecute()
{
    mniBinIcoL->setChecked(true);
    applyAttachmentView();
}

// The grant asked for here is narrower than the settings right: ApplyUserRights gives it only to
// the user "0000".
void CategoryWindow::actSetUserExecute()
{
    // Replaces the base's: in class mode the users' classification codes of this category are
    // set there too.
    if (!granted(actSetUser))
        return;
    if (Globals().ClassMode[std::size_t(m_category)])
        ShowUsersWithTreeCodeFilter(themeFormColor(), themeControlColor(), tableCode());
    else
        ShowUsers(themeFormColor(), themeControlColor());
}
