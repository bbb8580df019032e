#include "borrow_info.h"

#include "loan_grid.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/color_carrier.h"
#include "core/lending_services.h"
#include "core/win_color.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Room beside a title in its cell: the header's margins and its raised edge.
constexpr int kTitlePadding = 6;

} // namespace

Tfrm_borrowinfo::Tfrm_borrowinfo(Category category, const QString &recordKey, QWidget *parent)
    : Tfrm_base_dbform(parent), shape(category), RecordKey(recordKey)
{
    setObjectName(shape.formClass(QStringLiteral("borrowinfo")));
    setWindowTitle(QStringLiteral("文件借阅历史记录"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setEscapeCloses(true);

    Qry1 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    dbgrid1 = new DbGrid(this);
    dbgrid1->setObjectName(QStringLiteral("dbgrid1"));
    dbgrid1->setDataSet(Qry1);
    dbgrid1->setReadOnly(true);
    dbgrid1->setOption(DbGrid::RowSelect);
    AddLoanColumns(dbgrid1, QStringLiteral("ISTATE"), QStringLiteral("借阅"), QStringLiteral("借阅目的"));
    for (DbGridColumn *column : dbgrid1->columns())
        column->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    edtColorbg1 = new ColorCarrier(QStringLiteral("edtColorbg1"), ColorCarrier::kFormDesign, this);
    edtColorbg2 = new ColorCarrier(QStringLiteral("edtColorbg2"), ColorCarrier::kControlDesign, this);
    edtColorS = new ColorCarrier(QStringLiteral("edtColorS"), ColorCarrier::kSelectedDesign, this);
    dbgrid1->setSelectedRowColor(fromWinColor(edtColorS->color()));
    connect(edtColorS, &ColorCarrier::colorChanged, dbgrid1, [this](int bgr) { dbgrid1->setSelectedRowColor(fromWinColor(bgr)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dbgrid1);
    // The record's history is the larger window, with wider columns.
    if (!shape.items()) {
        for (DbGridColumn *column : dbgrid1->columns())
            column->setWidth(column->width() + 10);
    }
    FitToColumns();
}

Tfrm_borrowinfo::~Tfrm_borrowinfo() = default;

void Tfrm_borrowinfo::FitToColumns()
{
    // Each column shows its title and its state names whole, in the fonts the grid has now.
    const QFontMetrics titles(dbgrid1->titleFont());
    const QFontMetrics cells(dbgrid1->font());
    for (DbGridColumn *column : dbgrid1->columns()) {
        int needed = titles.horizontalAdvance(column->title()) + 2 * kTitlePadding;
        for (const QString &name : column->pickList())
            needed = std::max(needed, cells.horizontalAdvance(name) + 2 * kTitlePadding);
        if (column->width() < needed)
            column->setWidth(needed);
    }
    FitDateColumns(dbgrid1);
    // The window is as wide as its columns with the scroll bar beside them (no wider than
    // the screen), so no column hides behind it.
    const QHeaderView *numbers = dbgrid1->verticalHeader();
    int width = 2 * dbgrid1->frameWidth() + dbgrid1->horizontalHeader()->length()
                + (numbers->isHidden() ? 0 : numbers->sizeHint().width())
                + dbgrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dbgrid1);
    if (const QScreen *s = screen())
        width = std::min(width, s->availableGeometry().width());
    setFixedSize(width, shape.items() ? 360 : 420);
}

void Tfrm_borrowinfo::FormShow()
{
    Tfrm_base_dbform::FormShow();
    bool ok = false;
    const qint64 key = RecordKey.trimmed().toLongLong(&ok);
    // Equal borrow dates by the loan's id, so the order is the same every time.
    OpenQuery(*Qry1, QStringLiteral("select * from %1 where aiid=:key order by dsdate desc, iid desc").arg(shape.loanTable()),
              {{QStringLiteral("key"), ok ? QVariant(key) : QVariant()}});
    // The opener's fonts and the row numbers are known now.
    FitToColumns();
}

void ShowBorrowInfo(Category category, const QString &recordKey, DbGrid *sourceGrid, int formColor, int controlColor,
                    int selectedRowColor)
{
    Tfrm_borrowinfo dialog(category, recordKey, QApplication::activeWindow());
    dialog.setFormColor(formColor);
    TakeGridLook(dialog.dbgrid1, sourceGrid, selectedRowColor);
    dialog.edtColorbg1->setColor(formColor);
    dialog.edtColorbg2->setColor(controlColor);
    dialog.edtColorS->setColor(selectedRowColor);
    dialog.exec();
}
