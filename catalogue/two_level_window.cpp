/*
 * Extends the category window to two levels: a volume grid on Qry1 above an item grid on Qry2,
 * with the attachments of the current item beside the latter. Moving in Qry1 fires afterScroll,
 * which reopens Qry2 for the new volume, and the attachment list follows Qry2 by BIID. The
 * constructor builds the widgets and commands, FormCreate then keeps the unfiltered item
 * statement, and the item queries extend that text. Most overrides run the base's version for the
 * volumes and repeat its work for the items.
 */
#include "two_level_window.h"

#include "core/import_services.h"

#include "core/base_dm.h"
#include "core/base_export.h"
#include "core/settings_services.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/lending_services.h"
#include "core/query_services.h"
#include "core/win_color.h"
#include "db/db_error.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Sums under the integer and number columns; the text of every column from the integers on wraps.
void setUpTwoLevelGrid(DbGrid *grid, QChar level)
{
    // The column groups are told apart by position in the generic column order, not by name. For
    // level A the sums cover the positions from AI01 up to, but not including, AC01; wrapping
    // starts at AI01 and has no upper end.
    const int firstInteger = genericColumnIndex(level, QString(level) + QStringLiteral("I01"));
    const int firstCode = genericColumnIndex(level, QString(level) + QStringLiteral("C01"));
    for (DbGridColumn *column : grid->columns()) {
        const int index = genericColumnIndex(level, column->fieldName());
        if (index >= firstInteger)
            column->setWordWrap(true);
        if (index >= firstInteger && index < firstCode)
            column->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    }
}

} // namespace

TwoLevelWindow::TwoLevelWindow(Category category, QWidget *parent) : CategoryWindow(category, parent)
{
    // Without the data module the query is created with no connection, so the window can still be
    // constructed.
    Qry2 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry2->setObjectName(QStringLiteral("Qry2"));
    // The condition 1=1 lets later parts be appended starting with " and", and the alias a is the
    // one the volume filter uses in a.AIID.
    Qry2->setSql(QStringLiteral("select * from   %1 a where 1=1").arg(itemTableCode()));
    ds2 = new db::DataSource(Qry2, this);
    ds2->setObjectName(QStringLiteral("ds2"));
    ds2->setAutoEdit(false);

    // The item grid with the attachment box at its right, below the volume grid.
    pnlfile = new QFrame(pnlmain);
    pnlfile->setObjectName(QStringLiteral("pnlfile"));
    pnlfile->setFrameShape(QFrame::NoFrame);
    dbgrid2 = new DbGrid(pnlfile);
    dbgrid2->setObjectName(QStringLiteral("dbgrid2"));
    dbgrid2->setDataSet(Qry2);
    dbgrid2->setReadOnly(true);
    AddGenericColumns(dbgrid2, QLatin1Char('B'));
    dbgrid2->assignLookFrom(*dbgrid1);
    dbgrid2->setOptions(DbGrid::RowSelect | DbGrid::HighlightFocus | DbGrid::ColumnResize | DbGrid::ColumnMove
                        | DbGrid::RowSizing);
    dbgrid2->setDefaultRowHeight(dbgrid1->defaultRowHeight());
    dbgrid2->setSelectedRowColor(fromWinColor(edtColorS->color()));
    // The line above sets the present colour, and this connection follows later changes. With
    // dbgrid2 as its context the connection ends when the grid is destroyed.
    connect(edtColorS, &ColorCarrier::colorChanged, dbgrid2,
            [this](int bgr) { dbgrid2->setSelectedRowColor(fromWinColor(bgr)); });
    setUpTwoLevelGrid(dbgrid1, QLatin1Char('A'));
    setUpTwoLevelGrid(dbgrid2, QLatin1Char('B'));

    auto *file = new QHBoxLayout(pnlfile);
    file->setContentsMargins(0, 0, 0, 0);
    file->setSpacing(0);
    file->addWidget(dbgrid2, 1);
    // The -1 splitter sizes the panel that follows it, here the attachment box; spl2 below uses +1
    // for the volume grid in front of it.
    spl1 = new PanelSplitter(pnlfj, Qt::Horizontal, -1, pnlfile);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setPanelSize(122);
    file->addWidget(spl1);
    file->addWidget(pnlfj);

    auto *main = static_cast<QVBoxLayout *>(pnlmain->layout());
    spl2 = new PanelSplitter(dbgrid1, Qt::Vertical, +1, pnlmain);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setPanelSize(435);
    m_volumeSplitter = spl2;
    // The volume grid gets no stretch and pnlfile gets 1, so extra height goes to the items while
    // the volume grid keeps the size its splitter sets.
    main->setStretchFactor(dbgrid1, 0);
    main->addWidget(spl2);
    main->addWidget(pnlfile, 1);

    // This is what ties the two levels together: any scroll of the volume query reloads the items,
    // so code that moves through Qry1 row by row runs one item query per step.
    connect(Qry1, &db::Query::afterScroll, this, [this] { Qry1AfterScroll(); });
    // The attachments are those of the current item; a volume without items empties the list.
    attachments->setOwner(Qry2, QStringLiteral("BIID"));

    // The commands must exist before they are placed, because the menus and tool buttons take the
    // action pointers created here.
    buildItemCommands();
    placeTwoLevelCommands();
}

QString TwoLevelWindow::itemTableCode() const
{
    // With the prefix N this gives N_B. The same code names the table in the item query and keys
    // the item level's settings: fields, code lists, sort order, alignment and visibility.
    return QString(categoryPrefix(category())) + QStringLiteral("_B");
}

void TwoLevelWindow::FormCreate()
{
    CategoryWindow::FormCreate();
    // Taken while Qry2 still holds the constructor's text. OpenItemQuery later gives Qry2 a
    // filtered statement, so reading the base from there again would pile up conditions.
    ItemBaseSql = Qry2->sql() + QStringLiteral("\r\n");
}

void TwoLevelWindow::FormShow()
{
    // The add, edit and delete buttons choose the level first.
    bindToolButton(tlbAdd, actAdd0);
    bindToolButton(tlbEdit, actEdit0);
    bindToolButton(tlbDel, actDel0);
    CategoryWindow::FormShow();
    // The look is copied after the base's FormShow, so that whatever it changes on the volume grid
    // reaches the item grid as well.
    dbgrid2->setTitleHeight(dbgrid1->titleHeight());
    dbgrid2->setFixedColor(dbgrid1->fixedColor());
    dbgrid2->setOddRowColor(dbgrid1->oddRowColor());
    dbgrid2->setEvenRowColor(dbgrid1->evenRowColor());
    dbgrid2->setFont(dbgrid1->font());
    dbgrid2->setTitleFont(dbgrid1->titleFont());
    dbgrid2->setFlat(dbgrid1->isFlat());
}

void TwoLevelWindow::LoadCodeLists()
{
    CategoryWindow::LoadCodeLists();
    const QString p = categoryPrefix(category());
    for (DbGridColumn *column : dbgrid2->columns()) {
        const QString name = column->fieldName().toUpper();
        // Only generic code columns have a list table. For BC01 and prefix N the statement reads
        // BC01 and BC01NAME from N_BC01, ordered by BC01ORDER.
        if (name.startsWith(QLatin1String("BC")) && genericColumnIndex(QLatin1Char('B'), name) >= 0)
            FillColumnPickList(column, *Qry, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(name, p));
    }
}

void TwoLevelWindow::ApplyFieldCaptions()
{
    CategoryWindow::ApplyFieldCaptions();
    const CategoryCache &cache = Globals().Cache[std::size_t(category())];
    for (DbGridColumn *column : dbgrid2->columns()) {
        // The position in the generic order is also the index into CaptionsB, so the two must stay
        // in step. A column outside that order has a negative index and keeps its title.
        const int index = genericColumnIndex(QLatin1Char('B'), column->fieldName().toUpper());
        if (index >= 0)
            column->setTitle(cache.CaptionsB[std::size_t(index)]);
    }
}

void TwoLevelWindow::ApplyColumnAlignment()
{
    CategoryWindow::ApplyColumnAlignment();
    applyAlignment(dbgrid2, itemTableCode());
}

void TwoLevelWindow::ApplyItemColumnVisibility()
{
    applyVisibility(dbgrid2, itemTableCode());
}

void TwoLevelWindow::ApplyControlColors()
{
    const int c = edtColorbg2->color();
    dbgrid1->setColor(fromWinColor(c));
    dbgrid2->setColor(fromWinColor(c));
    CategoryWindow::ApplyControlColors();
    paintControl(spl2, c);
    // Copied last, so that the item grid ends with the look the volume grid has after the base's
    // colouring, not the one it had before.
    dbgrid2->assignLookFrom(*dbgrid1);
}

void TwoLevelWindow::beforeCatalogueQuery()
{
    // N clears the tick of every volume before each query (only rows that carry one are written).
    if (category() == Category::N)
        ExecQuery(*Qry, QStringLiteral("update N_A set AISE=0 where AISE<>0"));
}

void TwoLevelWindow::afterCatalogueQuery(bool opened)
{
    // An open volume query has read its first volume's items already.
    if (!opened)
        OpenItemQuery();
}

void TwoLevelWindow::Qry1AfterScroll()
{
    OpenItemQuery();
}

void TwoLevelWindow::OpenItemQuery()
{
    // A scroll can arrive while the window is still being set up. Until FormCreate has run,
    // ItemBaseSql is empty and the statement would begin with " and".
    if (!isCreated())
        return;
    // The volume stays an invalid variant when the query is closed or has no rows, which leads to
    // the empty item list below.
    const QVariant volume = Qry1->isActive() && !Qry1->isEmpty() ? Qry1->fieldByName(QStringLiteral("AIID")).value()
                                                                  : QVariant();
    if (!volume.isValid() || volume.isNull()) {
        // The condition matches no row, but Qry2 is still opened: the grid is emptied of the
        // previous volume's items, and the commands that test isActive and isEmpty see an open,
        // empty query.
        OpenQuery(*Qry2, ItemBaseSql + QStringLiteral(" and 1<>1"));
        return;
    }
    // The volume's key is bound as a parameter, while the sort order is appended as text and so
    // has to come last. OrderByB is read from the cache on each call, so a changed order takes
    // effect at the next opening.
    OpenQuery(*Qry2, ItemBaseSql + QStringLiteral(" and a.AIID=:aiid") + Globals().Cache[std::size_t(category())].OrderByB,
              {{QStringLiteral("aiid"), volume}});
}

// --- commands -------------------------------------------------------------------------

void TwoLevelWindow::buildItemCommands()
{
    // The suffix tells the level: 2 acts on the items, and 0 stands for the toolbar command whose
    // drop-down offers the volume command and the item command.
    actAdd2 = addCommand("actAdd2", QStringLiteral("文件记录增加"), "add", [this] { actAdd2Execute(); });
    actEdit2 = addCommand("actEdit2", QStringLiteral("文件记录修改"), "edit", [this] { actEdit2Execute(); });
    actDel2 = addCommand("actDel2", QStringLiteral("文件记录删除"), "delete", [this] { actDel2Execute(); });
    actInput2 = addCommand("actInput2", QStringLiteral("文件记录导入"), "import", [this] { actInput2Execute(); });
    actAdd0 = addCommand("actAdd0", QStringLiteral("增加"), "add", [this] { actAdd0Execute(); });
    actEdit0 = addCommand("actEdit0", QStringLiteral("修改"), "edit", [this] { actEdit0Execute(); });
    actDel0 = addCommand("actDel0", QStringLiteral("删除"), "delete", [this] { actDel0Execute(); });
    actInput0 = addCommand("actInput0", QStringLiteral("导入"), "import", [this] { actInput0Execute(); });
    actExport0 = addCommand("actExport0", QStringLiteral("导出"), "export", [this] { actExport0Execute(); });
    actFileQuery = addCommand("actFileQuery", QStringLiteral("文件"), "query", [this] { actFileQueryExecute(); });
    actFileQuery->setToolTip(QStringLiteral("案卷文件记录查询"));
    actExportMSExcel2 = addCommand("actExportMSExcel2", QStringLiteral("导出文件表格到MS EXCEL"), "export",
                                   [this] { actExportMSExcel2Execute(); });
    actExportWPSExcel2 = addCommand("actExportWPSExcel2", QStringLiteral("导出文件表格到WPS EXCEL"), "export",
                                    [this] { actExportWPSExcel2Execute(); });
    actSetField2 = addCommand("actSetField2", QStringLiteral("设置文件记录字段"), "settings",
                              [this] { actSetField2Execute(); });
    actSetCode2 = addCommand("actSetCode2", QStringLiteral("设置文件选择下拉字段内容"), "settings",
                             [this] { actSetCode2Execute(); });
    actSetEasy2 = addCommand("actSetEasy2", QStringLiteral("设置文件文本字段快捷录入"), "settings",
                             [this] { actSetEasy2Execute(); });
    actSetColDisplay2 = addCommand("actSetColDisplay2", QStringLiteral("设置文件记录表格显示列"), "settings",
                                   [this] { actSetColDisplay2Execute(); });
    actSetOrder2 = addCommand("actSetOrder2", QStringLiteral("设置文件记录表格排序方式"), "settings",
                              [this] { actSetOrder2Execute(); });
}

void TwoLevelWindow::placeTwoLevelCommands()
{
    // Builds the menu of a level-choosing command, volumes above items. The window owns the menu,
    // since QAction::setMenu does not take ownership.
    auto dropDown = [this](const char *name, QAction *command, QAction *volumes, QAction *items) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(name));
        m->addAction(volumes);
        m->addSeparator();
        m->addAction(items);
        command->setMenu(m);
        return m;
    };
    pmAdd = dropDown("pmAdd", actAdd0, actAdd, actAdd2);
    pmEdit1 = dropDown("pmEdit1", actEdit0, actEdit, actEdit2);
    pmDel = dropDown("pmDel", actDel0, actDel, actDel2);
    pmInput = dropDown("pmInput", actInput0, actInput, actInput2);
    // The base's export menu is extended, not replaced, so its volume entries stay above the two
    // item exports.
    pmExport->addSeparator();
    pmExport->addActions({actExportMSExcel2, actExportWPSExcel2});
    actExport0->setMenu(pmExport);

    bindToolButton(tlbCust1, actBin);
    bindToolButton(tlbCust2, actInput0);
    bindToolButton(tlbCust3, actBatchEdit);
    bindToolButton(tlbCust4, actSum);
    bindToolButton(tlbCust9, actFileQuery);
    bindToolButton(tlbCust10, actBatchDel);
    bindToolButton(tlbCust21, actRefresh);
    bindToolButton(tlbCust5, actBorrowOut);
    bindToolButton(tlbCust6, actBorrowIn);
    bindToolButton(tlbCust7, actBorrowInfo);
    bindToolButton(tlbExport, actExport0);

    // The settings menu is filled afresh, because appending would leave the item settings at the
    // end instead of next to their volume counterparts.
    pmSet->clear();
    pmSet->addActions({actSetSysname, actSetUI, actSetTreeCode});
    // These two entries carry a caption of their own that differs from the text of the action, so
    // they go through addMenuEntry and not addActions.
    addMenuEntry(pmSet, actSetField, QStringLiteral("设置案卷记录列字段"));
    addMenuEntry(pmSet, actSetField2, QStringLiteral("设置文件记录列字段"));
    pmSet->addActions({actSetTree, actSetQuery, actSetCode, actSetCode2, actSetEasy, actSetEasy2, actSetRowColor,
                       actSetColDisplay, actSetOrder, actSetColDisplay2, actSetOrder2});
    pmSet->addSeparator();
    pmSet->addActions({actBinSetDisplay, actSetDisplayTree, actSetDoQuery});
    pmSet->addSeparator();
    pmSet->addActions({actSetUser, actSetPassword, actBakDoc});

    pmEditB = new QMenu(this);
    pmEditB->setObjectName(QStringLiteral("pmEditB"));
    pmEditB->addActions({actAdd2, actEdit2, actDel2});
    dbgrid2->setPopupMenu(pmEditB);
    connect(dbgrid2, &QAbstractItemView::doubleClicked, this, [this] { dbgrid2DblClick(); });
    connect(dbgrid2, &DbGrid::titleBtnClick, this, &TwoLevelWindow::dbgrid2TitleBtnClick);
}

QList<CategoryWindow::RightsRow> TwoLevelWindow::RightsTable() const
{
    // The base's rows are copied and extended, so an item command follows the same right as its
    // volume counterpart. A row is recognised by its pointer to the UserRights member; a right
    // with no row in the base's table would add nothing here.
    QList<RightsRow> rows = CategoryWindow::RightsTable();
    for (RightsRow &row : rows) {
        if (row.flag == &UserRights::iradd)
            row.shown << actAdd2;
        else if (row.flag == &UserRights::iredit)
            row.shown << actEdit2;
        else if (row.flag == &UserRights::irdel)
            row.shown << actDel2;
        else if (row.flag == &UserRights::irinput)
            row.shown << actInput2 << actInput0;
        else if (row.flag == &UserRights::irexport)
            row.enabledOnly << actExportMSExcel2 << actExportWPSExcel2;
    }
    return rows;
}

QList<QAction *> TwoLevelWindow::settingsCommands() const
{
    return CategoryWindow::settingsCommands() << actSetOrder2 << actSetField2 << actSetCode2 << actSetEasy2;
}

QList<QAction *> TwoLevelWindow::middleCommands() const
{
    // The same commands, in the same order, as those bound to tlbCust1 to 4, 9, 10 and 21 in
    // placeTwoLevelCommands; a change to one list needs the same change in the other.
    return {actBin, actInput0, actBatchEdit, actSum, actFileQuery, actBatchDel, actRefresh};
}

void TwoLevelWindow::dbgrid2DblClick()
{
    // The double click calls the method directly and not through the action, so the action's
    // enabled state has to be tested here.
    if (Qry2->isActive() && !Qry2->isEmpty() && actEdit2->isEnabled())
        actEdit2Execute();
}

void TwoLevelWindow::actInput2Execute()
{
    if (!granted(actInput2))
        return;
    // Items are imported into the current volume, whose AIID is handed to the import, so without a
    // volume there is nothing to attach them to.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    ShowItemImportStep1(category(), edtColorbg1->color(), edtColorbg2->color(),
                        Qry1->fieldByName(QStringLiteral("AIID")).asString());
    // The item grid read again with its last statement, to show what the import added.
    OpenQuery(*Qry2, Qry2->sql(), Qry2->params());
}

void TwoLevelWindow::actFileQueryExecute()
{
    ShowCombinedQuery(category(), dbgrid1, edtColorbg1->color(), edtColorbg2->color(), edtColorS->color());
}

void TwoLevelWindow::actExportMSExcel2Execute()
{
    if (granted(actExportMSExcel2))
        ExportGridToMSExcel(dbgrid2);
}

void TwoLevelWindow::actExportWPSExcel2Execute()
{
    if (granted(actExportWPSExcel2))
        ExportGridToWPS(dbgrid2);
}

void TwoLevelWindow::actSetField2Execute()
{
    if (!granted(actSetField2))
        return;
    // The item grid takes the new captions and visibility at "刷新".
    ShowFieldDefinitions(themeFormColor(), themeControlColor(), itemTableCode());
}

void TwoLevelWindow::actSetCode2Execute()
{
    if (!granted(actSetCode2))
        return;
    ShowCodeTableNoCodeColumn(themeFormColor(), codeComboColor(), itemTableCode(), QString());
}

void TwoLevelWindow::actSetEasy2Execute()
{
    if (!granted(actSetEasy2))
        return;
    ShowQuickEntry(themeFormColor(), codeComboColor(), itemTableCode(), QString());
}

void TwoLevelWindow::actSetOrder2Execute()
{
    if (!granted(actSetOrder2))
        return;
    ShowSortOrder(themeFormColor(), themeControlColor(), itemTableCode());
    // The cached order must be rebuilt before the query runs again, because OpenItemQuery takes
    // its sort order from the cache.
    Globals().cache(category()).OrderByB = BuildOrderBy(*Qry, itemTableCode());
    // The open query runs again, and with it the items of the current volume.
    if (Qry1->isActive())
        BuildCatalogueQuery();
}

void TwoLevelWindow::actSetColDisplay2Execute()
{
    ChooseGridColumns(dbgrid2);
}

// --- lending ------------------------------------------------------------------------------

void TwoLevelWindow::actBorrowOutExecute()
{
    // In the two-level windows the loan is of a single item, identified by its BIID, and not of
    // the whole volume. A closed query ends the command silently, while an empty one tells the
    // user to choose an item first.
    if (!granted(actBorrowOut) || !Qry2->isActive())
        return;
    if (Qry2->isEmpty()) {
        ShowInfo(QStringLiteral("请先在文件表中选择要借出的文件！"));
        return;
    }
    // The lend dialog shows the item's new status in Qry2 itself.
    ShowBorrowAdd(category(), Qry2->fieldByName(QStringLiteral("BIID")).asString(), Qry2, themeFormColor(),
                  themeControlColor());
}

void TwoLevelWindow::actBorrowInExecute()
{
    // The ledger is opened for the category and not for an item, so unlike the other two lending
    // commands it needs no current row in Qry2.
    if (!granted(actBorrowIn))
        return;
    ShowBorrowLedger(category(), dbgrid1, themeFormColor(), themeControlColor(), edtColorS->color());
}

void TwoLevelWindow::actBorrowInfoExecute()
{
    if (!granted(actBorrowInfo) || !Qry2->isActive() || Qry2->isEmpty())
        return;
    ShowBorrowInfo(category(), Qry2->fieldByName(QStringLiteral("BIID")).asString(), dbgrid1, themeFormColor(),
                   themeControlColor(), edtColorS->color());
}
