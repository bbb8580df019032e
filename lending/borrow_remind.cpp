/*
 * Lists open loans joined with the records they lend, on two pages that run the same statement and
 * differ just in the day bound as :due. The constructor builds both grids through one lambda and
 * then walks their columns to fill code pick lists and captions, so the columns have to exist
 * first. ShowBorrowRemind hands over the opener's look and colours between construction and
 * exec(), and the two queries run when the form is shown. The popup commands act on the page in
 * front, except the column choice, which changes both grids together.
 */
#include "borrow_remind.h"

#include "loan_grid.h"

#include "core/base_dm.h"
#include "core/base_export.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/color_carrier.h"
#include "core/lending_services.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/dates.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

Tfrm_borrowremind::Tfrm_borrowremind(Category category, QWidget *parent)
    : Tfrm_base_dbform(parent), shape(category),
      PropStorageEh1(this, Globals().UiIniPath, shape.formClass(QStringLiteral("borrowremind")))
{
    setObjectName(shape.formClass(QStringLiteral("borrowremind")));
    setWindowTitle(QStringLiteral("借阅提醒"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setEscapeCloses(true);
    resize(1000, 600);

    db::Connection *connection = frm_base_dm ? &frm_base_dm->conPublic : nullptr;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    mui1 = pm1->addAction(QStringLiteral("设置表格显示列"));
    mui1->setObjectName(QStringLiteral("mui1"));
    mui2 = pm1->addAction(QStringLiteral("导出MS EXCEL表格内容"));
    mui2->setObjectName(QStringLiteral("mui2"));
    mui3 = pm1->addAction(QStringLiteral("导出WPS EXCEL表格内容"));
    mui3->setObjectName(QStringLiteral("mui3"));
    connect(mui1, &QAction::triggered, this, &Tfrm_borrowremind::mui1Click);
    connect(mui2, &QAction::triggered, this, &Tfrm_borrowremind::mui2Click);
    connect(mui3, &QAction::triggered, this, &Tfrm_borrowremind::mui3Click);

    // `query` and `grid` are references to the member pointers, so a call assigns Qry1 and
    // dbgrid1, or Qry2 and dbgrid2, as it goes. Both grids get the same columns in the same order:
    // the loan columns first, then those of the lent record.
    auto page = [&](const char *sheetName, const QString &caption, const char *queryName, const char *gridName,
                    db::Query *&query, DbGrid *&grid) {
        auto *sheet = new QWidget(PageControl1);
        sheet->setObjectName(QLatin1String(sheetName));
        query = new db::Query(connection, this);
        query->setObjectName(QLatin1String(queryName));
        grid = new DbGrid(sheet);
        grid->setObjectName(QLatin1String(gridName));
        grid->setDataSet(query);
        grid->setReadOnly(true);
        grid->setOption(DbGrid::RowSelect);
        grid->setPopupMenu(pm1);
        AddLoanColumns(grid, QStringLiteral("IBSTATE"), LentStatusName(), QStringLiteral("借阅原因"));
        AddLentColumns(grid, shape);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        PageControl1->addTab(sheet, caption);
        return sheet;
    };
    TabSheet1 = page("TabSheet1", QStringLiteral("今天到期的"), "Qry1", "dbgrid1", Qry1, dbgrid1);
    TabSheet2 = page("TabSheet2", QStringLiteral("一周后到期的"), "Qry2", "dbgrid2", Qry2, dbgrid2);
    // The second page comes up in front. Its later bound also takes in everything the first page
    // lists, so opening on it hides no overdue loan.
    PageControl1->setCurrentWidget(TabSheet2);

    // The two background carriers just hold colours for the column chooser. The third one drives
    // the grids: its signal repaints the selected row on both pages.
    edtColorbg1 = new ColorCarrier(QStringLiteral("edtColorbg1"), ColorCarrier::kFormDesign, this);
    edtColorbg2 = new ColorCarrier(QStringLiteral("edtColorbg2"), ColorCarrier::kControlDesign, this);
    edtColorS = new ColorCarrier(QStringLiteral("edtColorS"), ColorCarrier::kSelectedDesign, this);
    for (DbGrid *grid : {dbgrid1, dbgrid2}) {
        grid->setSelectedRowColor(fromWinColor(edtColorS->color()));
        connect(edtColorS, &ColorCarrier::colorChanged, grid, [grid](int bgr) { grid->setSelectedRowColor(fromWinColor(bgr)); });
        // Measured with the font the grid has now; TakeGridLook fits the columns again once the
        // opener's look is in place.
        FitDateColumns(grid);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    // Both grids take the opener's look at every opening: only their columns' order, widths
    // and visibility are kept.
    for (DbGrid *grid : {dbgrid1, dbgrid2}) {
        grid->setColumnStateParts(DbGrid::ColumnVisibility);
        PropStorageEh1.addProperty(grid->objectName(), QStringLiteral("columnState"));
    }

    // Both calls loop over the grids' columns, so they must stay behind the page() calls that add
    // them.
    LoadCodePickLists();
    ApplyFieldCaptions();
}

Tfrm_borrowremind::~Tfrm_borrowremind() = default;

// Gives the code columns their lists. A column AC03 reads AC03 and AC03NAME from the table named
// prefix plus _AC03, sorted by AC03ORDER. Names that merely begin with AC but are no generic
// column are passed over, because no such table may be assumed for them. The inherited Qry does
// the reading, which leaves Qry1 and Qry2 alone.
void Tfrm_borrowremind::LoadCodePickLists()
{
    PropStorageEh1.setIniPath(Globals().UiIniPath);
    for (DbGrid *grid : {dbgrid1, dbgrid2}) {
        for (DbGridColumn *column : grid->columns()) {
            const QString name = column->fieldName().toUpper();
            if (!name.startsWith(QLatin1String("AC")) || genericColumnIndex(QLatin1Char('A'), name) < 0)
                continue;
            FillColumnPickList(column, *Qry,
                               QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(name, shape.prefix()));
        }
    }
}

// Loan columns such as SUSER have no generic index and keep the titles they were built with. Level
// A is enough here because ShowBorrowRemind opens no window for a two-level category.
void Tfrm_borrowremind::ApplyFieldCaptions()
{
    const CategoryCache &cache = Globals().Cache[std::size_t(shape.category)];
    for (DbGrid *grid : {dbgrid1, dbgrid2})
        for (DbGridColumn *column : grid->columns())
            if (const int i = genericColumnIndex(QLatin1Char('A'), column->fieldName().toUpper()); i >= 0)
                column->setTitle(cache.Captions[std::size_t(i)]);
}

// The loan's state is selected as IBSTATE, the field name the constructor gave the state column;
// the two must change together. The comparison with :due is strict, so the bound day itself is
// left out.
QString Tfrm_borrowremind::RemindSql() const
{
    return QStringLiteral("select c.IID,a.*,c.SUSER,c.SAIM,c.DSDATE,c.DEDATE,c.DSJEDATE, c.ISTATE as IBSTATE,c.SREMARK "
                          "from %1 a, %2 c where a.aiid=c.aiid  and c.istate=1  and c.DEDATE<:due order by c.dedate, c.iid")
        .arg(shape.lentTable(), shape.loanTable());
}

void Tfrm_borrowremind::FormShow()
{
    Tfrm_base_dbform::FormShow();
    // Due dates are whole days: a loan due on a day is due for all of it, whatever time of
    // day it holds. So each page lists what is due before the first day after its last one.
    const QDate today = LendingNow().date();
    // With today at 10 March, the first page binds 11 March: a loan due on the 10th at 17:00 is
    // listed, one due on the 11th at 00:00 is not. The second page binds 18 March, so the 17th is
    // its last day. Both bounds come from one reading of the clock and cannot disagree around
    // midnight.
    const auto bound = [](const QDate &day) { return DateToSqlNumber(Globals().DbMode, db::toDaySerial(day)).toDouble(); };
    OpenQuery(*Qry1, RemindSql(), {{QStringLiteral("due"), bound(today.addDays(1))}});
    OpenQuery(*Qry2, RemindSql(), {{QStringLiteral("due"), bound(today.addDays(8))}});
}

DbGrid *Tfrm_borrowremind::activeGrid() const
{
    return PageControl1->currentWidget() == TabSheet1 ? dbgrid1 : dbgrid2;
}

void Tfrm_borrowremind::mui1Click()
{
    // The first grid stands for both: its titles and the indexes of its visible columns go to the
    // chooser, which returns the new choice in `positions`. With "0" and "2" returned, column 1 is
    // hidden on both pages. A false result leaves the grids as they are.
    const QList<DbGridColumn *> first = dbgrid1->columns();
    QStringList titles, positions;
    for (int i = 0; i < first.size(); ++i) {
        titles << first.at(i)->titleOrFieldName();
        if (first.at(i)->isVisible())
            positions << QString::number(i);
    }
    if (!ShowColumnChooser(edtColorbg1->color(), edtColorbg2->color(), titles, positions))
        return;
    QSet<int> shown;
    for (const QString &p : std::as_const(positions))
        shown.insert(p.toInt());
    // By position, on both pages.
    const QList<DbGridColumn *> second = dbgrid2->columns();
    for (int i = 0; i < first.size(); ++i) {
        first.at(i)->setVisible(shown.contains(i));
        if (i < second.size())
            second.at(i)->setVisible(shown.contains(i));
    }
}

void Tfrm_borrowremind::mui2Click()
{
    ExportGridToMSExcel(activeGrid());
}

void Tfrm_borrowremind::mui3Click()
{
    ExportGridToWPS(activeGrid());
}

// The window lives on the stack and exec() blocks until it is closed, so its queries and grids are
// gone when this returns. The look and the carriers' colours are set beforehand, since the chooser
// reads them while the window is open.
void ShowBorrowRemind(Category category, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor)
{
    if (isTwoLevel(category))
        return;
    Tfrm_borrowremind window(category, QApplication::activeWindow());
    window.setFormColor(formColor);
    TakeGridLook(window.dbgrid1, sourceGrid, selectedRowColor);
    TakeGridLook(window.dbgrid2, sourceGrid, selectedRowColor);
    window.edtColorbg1->setColor(formColor);
    window.edtColorbg2->setColor(controlColor);
    window.edtColorS->setColor(selectedRowColor);
    window.exec();
}
