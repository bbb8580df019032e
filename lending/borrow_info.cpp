#include "borrow_info.h"

#include "loan_grid.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/color_carrier.h"
#include "core/lending_services.h"
#include "core/win_color.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QVBoxLayout>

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
    if (shape.items()) {
        setFixedSize(700, 360);
    } else {
        setFixedSize(820, 420);
        for (DbGridColumn *column : dbgrid1->columns())
            column->setWidth(column->width() + 10);
    }
    FitDateColumns(dbgrid1);
}

Tfrm_borrowinfo::~Tfrm_borrowinfo() = default;

void Tfrm_borrowinfo::FormShow()
{
    Tfrm_base_dbform::FormShow();
    bool ok = false;
    const qint64 key = RecordKey.trimmed().toLongLong(&ok);
    // Equal borrow dates by the loan's id, so the order is the same every time.
    OpenQuery(*Qry1, QStringLiteral("select * from %1 where aiid=:key order by dsdate desc, iid desc").arg(shape.loanTable()),
              {{QStringLiteral("key"), ok ? QVariant(key) : QVariant()}});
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
