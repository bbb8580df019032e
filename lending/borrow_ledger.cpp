/*
 * Runs the ledger window, which lists the loans of one category joined to the records or items
 * they lent, and lets the user filter, return, delete and print them. The constructor builds the
 * join, the grid columns, the query panel and the commands; FormCreate then fills code lists and
 * captions, and FormShow applies colours and column visibility. RunLedgerQuery reads the panel's
 * conditions and reopens Qry1, and the return and delete commands call it again so the grid
 * follows the database. ShowBorrowLedger must create the window first and set the colours before
 * running it, because FormShow reads them.
 */
#include "borrow_ledger.h"

#include "borrow_edit.h"
#include "loan_grid.h"

#include "core/app_icons.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/class_codes.h"
#include "core/color_carrier.h"
#include "core/lending_services.h"
#include "core/report_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>

// The storage section is named with shape.formClass, so shape has to be declared before
// PropStorageEh1: members are initialised in declaration order, whatever the order written here.
Tfrm_borrow_ledger::Tfrm_borrow_ledger(Category category, QWidget *parent)
    : Tfrm_base_dbsingle(parent), shape(category),
      PropStorageEh1(this, Globals().UiIniPath, shape.formClass(QStringLiteral("borrow")))
{
    setObjectName(shape.formClass(QStringLiteral("borrow")));
    mnuEdit->setText(QStringLiteral("文件借阅管理"));
    // The loan table keeps the key of what was lent in AIID in both cases. It is matched with Biid
    // for items and with aiid for records.
    const QString joinKey = shape.items() ? QStringLiteral("a.Biid=c.aiid") : QStringLiteral("a.aiid=c.aiid");
    // The loan's ISTATE is renamed IBSTATE, which keeps it apart from the columns that a.* brings
    // in. The grid and actBorrowInExecute read it under that name. The statement ends inside its
    // where clause, so filter conditions can be appended directly.
    Qry1->setSql(QStringLiteral("select c.IID,a.*,c.SUSER,c.SAIM,c.DSDATE,c.DEDATE,c.DSJEDATE,\n"
                                "c.ISTATE as IBSTATE,c.SREMARK \n"
                                "from %1 a, %2 c where %3")
                     .arg(shape.lentTable(), shape.loanTable(), joinKey));

    AddLoanColumns(dbgrid1, QStringLiteral("IBSTATE"), LentStatusName(), QStringLiteral("借阅原因"));
    AddLentColumns(dbgrid1, shape);
    // Only adds vertical centring; the horizontal alignment each column already has is kept.
    for (DbGridColumn *column : dbgrid1->columns())
        column->setAlignment(column->alignment() | Qt::AlignVCenter);
    dbgrid1->setOption(DbGrid::RowSelect);
    // Comes after both sets of columns have been added, so that it finds all of them.
    FitDateColumns(dbgrid1);

    // Has to exist before FormCreate, which fills its combos, sets its labels and lays it out.
    queryPanel = std::make_unique<LedgerQueryPanel>(pnlQuery, shape, this);
    buildCommands();

    // The grid's look comes from the opener at every opening, so only the columns' order and
    // widths and the row height are kept, and the columns' visibility in the item ledger only:
    // the record ledger opens with every loan column shown.
    dbgrid1->setColumnStateParts(shape.items() ? DbGrid::ColumnVisibility | DbGrid::RowHeight : DbGrid::RowHeight);
    // The checked state of this action decides in FormShow whether the ledger queries as soon as
    // it opens, so the user's choice carries over between openings.
    PropStorageEh1.addProperty(QStringLiteral("actSetDoQuery"), QStringLiteral("checked"));
    PropStorageEh1.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("columnState"));
}

Tfrm_borrow_ledger::~Tfrm_borrow_ledger() = default;

void Tfrm_borrow_ledger::buildCommands()
{
    actBorrowIn = addListAction(QStringLiteral("actBorrowIn"), QStringLiteral("归还"), QStringLiteral("return"));
    actBorrowIn->setToolTip(QStringLiteral("文件归还"));
    connect(actBorrowIn, &QAction::triggered, this, [this] { actBorrowInExecute(); });
    bindToolButton(tlbCust1, actBorrowIn);
    // The popup gets an action of its own, separate from the toolbar's, but both run
    // actBorrowInExecute.
    mnuCust2 = new QAction(QStringLiteral("归还"), this);
    mnuCust2->setObjectName(QStringLiteral("mnuCust2"));
    connect(mnuCust2, &QAction::triggered, this, [this] { actBorrowInExecute(); });

    // The history command exists for records only. For items both pointers stay null, and the
    // popup code below tests for that.
    actBorrowInfo = nullptr;
    mnuCust3 = nullptr;
    if (!shape.items()) {
        actBorrowInfo = addListAction(QStringLiteral("actBorrowInfo"), QStringLiteral("历史"), QStringLiteral("history"));
        actBorrowInfo->setToolTip(QStringLiteral("借阅归还历史记录"));
        connect(actBorrowInfo, &QAction::triggered, this, [this] { actBorrowInfoExecute(); });
        bindToolButton(tlbCust2, actBorrowInfo);
        mnuCust3 = new QAction(QStringLiteral("记录"), this);
        mnuCust3->setObjectName(QStringLiteral("mnuCust3"));
        connect(mnuCust3, &QAction::triggered, this, [this] { actBorrowInfoExecute(); });
    }

    // The ledger neither adds nor edits, and has no sort order of its own; the record ledger
    // offers no interface or password settings either. Users and backup are the main window's.
    for (QAction *a : {actAdd, actEdit, actSetOrder, actSetUser, actBakDoc})
        a->setVisible(false);
    if (!shape.items()) {
        actSetUI->setVisible(false);
        actSetPassword->setVisible(false);
    }

    PrintWithoutMenu();

    // Grid popup: "删除", a separator, "归还", "记录", then the base's entries.
    const QList<QAction *> entries = pmEdit->actions();
    const int del = int(entries.indexOf(actDel));
    // Picks the entry that follows the delete action. Example: with delete at index 2 of 5
    // entries, the new ones go in front of index 3. If delete is missing or last, the pointer is
    // null and insertAction appends at the end. Inserting each one before the same entry keeps
    // them in the order of the calls.
    QAction *before = del >= 0 && del + 1 < entries.size() ? entries.at(del + 1) : nullptr;
    QAction *separator = new QAction(this);
    separator->setSeparator(true);
    pmEdit->insertAction(before, separator);
    pmEdit->insertAction(before, mnuCust2);
    if (mnuCust3)
        pmEdit->insertAction(before, mnuCust3);
}

// --- creation and show --------------------------------------------------------------------

void Tfrm_borrow_ledger::FormCreate()
{
    Tfrm_base_dbsingle::FormCreate();
    // Takes the path that Globals() holds at creation time, which may have been set after the
    // constructor ran.
    PropStorageEh1.setIniPath(Globals().UiIniPath);
    LoadCodeLists();
    ApplyFieldCaptions();
    LayoutQueryPanel();
}

void Tfrm_borrow_ledger::LoadCodeLists()
{
    const QChar level = shape.level();
    const QString p = shape.prefix();
    for (int n = 1; n <= 10; ++n) {
        // Builds two-digit column names, from C01 to C10 behind the level letter. With level A,
        // prefix W and n = 3 the query becomes: select AC03, AC03NAME from W_AC03 order by
        // AC03ORDER.
        const QString col = QStringLiteral("%1C%2").arg(level).arg(n, 2, 10, QLatin1Char('0'));
        FillCombo(*Qry, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(col, p),
                  queryPanel->combo(genericColumnIndex(level, col)), true);
    }
    const bool classMode = !shape.items() && Globals().ClassMode[std::size_t(shape.category)];
    // Each class by the path of its real names, as the category window shows it; the root
    // "00" ("全部") too, as in the user's classes.
    if (classMode)
        FillClassCombo(*Qry, shape.category, queryPanel->dbcbAS15, true);
    // Runs after the combos are filled, because the grid's pick lists are copied from them. That
    // way the grid and the filter offer the same entries.
    for (DbGridColumn *column : dbgrid1->columns()) {
        const QString name = column->fieldName().toUpper();
        const int index = genericColumnIndex(level, name);
        // The index test comes first, so the second character is read only from names known to be
        // generic columns and not from a shorter or unrelated one.
        if (index >= 0 && name.at(1) == QLatin1Char('C'))
            FillColumnPickListFromStrings(column, queryPanel->combo(index)->items());
        else if (classMode && name == QLatin1String("AS15"))
            FillColumnPickListFromStrings(column, queryPanel->dbcbAS15->items());
    }
}

void Tfrm_borrow_ledger::ApplyFieldCaptions()
{
    const CategoryCache &cache = Globals().Cache[std::size_t(shape.category)];
    // Items and records have separate caption sets in the category's cache.
    const auto &captions = shape.items() ? cache.CaptionsB : cache.Captions;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString caption = captions[std::size_t(i)];
        // A generic column may be absent from the grid, so the title is set only where one is
        // found. The panel has a label for each index.
        if (DbGridColumn *column = dbgrid1->columnByFieldName(genericColumnName(shape.level(), i)))
            column->setTitle(caption);
        queryPanel->label(i)->setText(caption);
    }
}

void Tfrm_borrow_ledger::LayoutQueryPanel()
{
    int width = m_screenWidth;
    // Falls back to the primary screen when no positive width has been set. Without a screen
    // either, the width is passed on as it is.
    if (width <= 0)
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            width = screen->geometry().width();
    queryPanel->layout(*Qry, width, btnClearQuery, btnDoQuery);
}

void Tfrm_borrow_ledger::FormShow()
{
    Tfrm_base_dbsingle::FormShow();
    ColorQueryEditors();
    ApplyColumnVisibility();
    // Comes last, so the rows load into a grid whose colours and visible columns are already
    // settled.
    if (actSetDoQuery->isChecked())
        RunLedgerQuery();
}

void Tfrm_borrow_ledger::ColorQueryEditors()
{
    const QColor color = fromWinColor(edtColorbg2->color());
    QList<QWidget *> controls = queryPanel->editors();
    controls << dbgrid1;
    for (QWidget *w : std::as_const(controls)) {
        // Works on a copy of the widget's palette and changes only the Base role, so text and
        // selection colours stay as they were.
        QPalette p = w->palette();
        p.setColor(QPalette::Base, color);
        w->setPalette(p);
    }
    dbgrid1->setColor(color);
}

void Tfrm_borrow_ledger::ApplyColumnVisibility()
{
    // Reads the display settings stored for the lent table. If the query fails, the columns keep
    // their present visibility.
    if (!OpenQuery(*Qry, QStringLiteral("select * from S_FIELD where STABLE=:stable"),
                   {{QStringLiteral("stable"), shape.lentTable()}}))
        return;
    const int field = Qry->fieldIndex(QStringLiteral("SFIELD"));
    const int display = Qry->fieldIndex(QStringLiteral("IDISPLAY"));
    // A column is shown only if its IDISPLAY is "1" after trimming; another value, or an empty
    // one, hides it. Columns with no row in S_FIELD are not touched. Field names must match in
    // case as well.
    for (; !Qry->eof(); Qry->next())
        if (DbGridColumn *column = dbgrid1->columnByFieldName(Qry->field(field).asString(), Qt::CaseSensitive))
            column->setVisible(Qry->field(display).asString().trimmed() == QLatin1String("1"));
    Qry->close();
}

// --- query --------------------------------------------------------------------------------

void Tfrm_borrow_ledger::RunLedgerQuery()
{
    const SqlConditions where = queryPanel->conditions();
    WhereSql = where;
    // Text and parameters come from the same conditions() call and must stay together, since the
    // placeholders in the text are bound from those parameters. Rows are ordered by borrow date,
    // then due date.
    OpenQuery(*Qry1, BaseSql + WhereSql.text + QStringLiteral(" order by c.dsdate,c.dedate"), WhereSql.params);
}

void Tfrm_borrow_ledger::actDoQueryExecute()
{
    RunLedgerQuery();
}

// --- commands -----------------------------------------------------------------------------

void Tfrm_borrow_ledger::actBorrowInExecute()
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    // Only state "1" counts as still out. Tfrm_borrowedit stores 2 when a loan is closed, so that
    // loan, like one with an empty state, gets the message instead of the dialog.
    if (Qry1->fieldByName(QStringLiteral("IBSTATE")).asString() != QLatin1String("1")) {
        ShowInfo(QStringLiteral("此文件已归还!"));
        return;
    }
    ShowBorrowEdit(shape.category, Qry1->fieldByName(QStringLiteral("IID")).asString(),
                   Qry1->fieldByName(shape.keyColumn()).asString(), edtColorbg1->color(), edtColorbg2->color());
    // Runs once the dialog has closed, whether or not anything was saved. A returned loan then
    // shows its new state, or drops out if the filter excludes it.
    RunLedgerQuery();
}

void Tfrm_borrow_ledger::actBorrowInfoExecute()
{
    if (shape.items() || !Qry1->isActive() || Qry1->isEmpty())
        return;
    // Hands over the ledger's own grid and colours, so the history window takes on the same look.
    ShowBorrowInfo(shape.category, Qry1->fieldByName(QStringLiteral("AIID")).asString(), dbgrid1,
                   edtColorbg1->color(), edtColorbg2->color(), edtColorS->color());
}

void Tfrm_borrow_ledger::actDelExecute()
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (Confirm(QStringLiteral("删除后将不能再恢复，确认要删除吗？"))) {
        try {
            // Deletes by the loan's IID from the loan table, so the record or item joined to it in
            // the grid is not deleted.
            ExecQuery(*Qry, QStringLiteral("delete from %1 where iid=:iid").arg(shape.loanTable()),
                      {{QStringLiteral("iid"), Qry1->fieldByName(QStringLiteral("IID")).value()}});
        } catch (const db::DbError &) {
            return; // shown by ExecQuery; the list stays as it is
        }
    }
    // Also reached when the user declines, in which case the list is simply read again.
    RunLedgerQuery();
}

void Tfrm_borrow_ledger::printLedger(report::GridPrintOptions::Orientation orientation)
{
    // An unopened or empty ledger prints nothing.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    report::GridPrintOptions options;
    options.heading = QStringLiteral("文件借阅记录");
    options.headingFamily = QStringLiteral("宋体");
    options.headingSize = 12;
    options.fitToPageWidth = true;
    options.orientation = orientation;
    PrintGrid(*dbgrid1, options, this);
}

void Tfrm_borrow_ledger::actPrintExecute()
{
    Tfrm_base_dbsingle::actPrintExecute();
    // Landscape, whatever the width of the shown columns; later grid printouts keep it.
    printLedger(report::GridPrintOptions::Orientation::Landscape);
}

void Tfrm_borrow_ledger::actPrintTableExecute()
{
    Tfrm_base_dbsingle::actPrintTableExecute();
    // The orientation the previous grid printout left.
    printLedger(report::GridPrintOptions::Orientation::Unchanged);
}

void ShowBorrowLedger(Category category, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor)
{
    Tfrm_borrow_ledger window(category, QApplication::activeWindow());
    // Creation comes first: it runs FormCreate, and the look and colours set below are meant for
    // the finished grid.
    window.ensureCreated();
    window.setFormColor(formColor);
    TakeGridLook(window.dbgrid1, sourceGrid, selectedRowColor);
    window.edtColorbg1->setColor(formColor);
    // Has to be set before exec(), because ColorQueryEditors takes the editors' and the grid's
    // background from this carrier when the window shows.
    window.edtColorbg2->setColor(controlColor);
    window.edtColorS->setColor(selectedRowColor);
    window.exec();
}
