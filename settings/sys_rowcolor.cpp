#include "sys_rowcolor.h"

#include "core/base_func.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "widgets/dbgrid.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

Tfrm_sys_rowcolor::Tfrm_sys_rowcolor(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_rowcolor"));
    setWindowTitle(QStringLiteral("设置表格状态颜色提醒"));

    pnl111 = new QFrame(this);
    pnl111->setObjectName(QStringLiteral("pnl111"));
    pnl111->setFixedHeight(44);
    Label2 = new QLabel(QStringLiteral("提示:主界面表格行颜色提醒，软件固定AC10选择字段状态，点颜色按钮设置颜色。"), pnl111);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *row = new QHBoxLayout(pnl111);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(Label2);
    addBand(pnl111);

    dlgColor1 = new QColorDialog(this);
    dlgColor1->setObjectName(QStringLiteral("dlgColor1"));
    dlgColor1->setOption(QColorDialog::DontUseNativeDialog);
    dlgColor1->setCurrentColor(fromWinColor(0xFFE6E6));

    addTextColumn(QStringLiteral("AC10NAME"), QStringLiteral("下拉项内容"), 200);
    addTextColumn(QStringLiteral("AC10ORDER"), QStringLiteral("下拉排序(数字)"), 120, Qt::AlignHCenter);
    DbGridColumn *color = addTextColumn(QStringLiteral("AC10CODE"), QStringLiteral("颜色代码"), 200, Qt::AlignHCenter);
    color->setEditButton(true);
    setRowHeights(25, 25);
    setFixedSize(669, 476);

    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_rowcolor::Qry1NewRecord);
    connect(dbgrid1, &DbGrid::editButtonClick, this, [this](int, DbGridColumn *column) {
        if (column->fieldName() == QLatin1String("AC10CODE"))
            dbgrid1Columns2EditButtonClick();
    });
}

QString Tfrm_sys_rowcolor::statusTable() const
{
    // Only the record and volume tables have a status list.
    if (!isTableCode(TableCode) || TableCode.at(2) != QLatin1Char('A'))
        return QString();
    return TableCode.left(2) + QStringLiteral("AC10");
}

void Tfrm_sys_rowcolor::FormShow()
{
    Tfrm_base_dbform::FormShow();
    OpenColorTable();
}

void Tfrm_sys_rowcolor::OpenColorTable()
{
    const QString table = statusTable();
    if (table.isEmpty())
        return;
    OpenQuery(*Qry1, QStringLiteral("select * from %1 order by AC10ORDER").arg(table));
}

void Tfrm_sys_rowcolor::Qry1NewRecord()
{
    QString next;
    if (!nextPosition(QStringLiteral("AC10ORDER"), statusTable(), next)) {
        refuseNewRow();
        return;
    }
    Qry1->fieldByName(QStringLiteral("AC10ORDER")).setValue(next);
}

// The colour is stored at once as the decimal digits of its 0x00BBGGRR value. The dialog
// opens at the colour chosen last here.
void Tfrm_sys_rowcolor::dbgrid1Columns2EditButtonClick()
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (dlgColor1->exec() != QDialog::Accepted)
        return;
    if (!Qry1->isEditing())
        Qry1->edit();
    Qry1->fieldByName(QStringLiteral("AC10CODE")).setValue(QString::number(toWinColor(dlgColor1->currentColor())));
    postPending();
}

void ShowRowColors(int formColor, int controlColor, const QString &tableCode)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_rowcolor dialog;
    dialog.TableCode = tableCode;
    dialog.showModal(formColor, controlColor);
}
