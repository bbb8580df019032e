#include "sys_easy.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QLabel>

Tfrm_sys_easy::Tfrm_sys_easy(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_easy"));
    setWindowTitle(QStringLiteral("设置文本列字段快捷录入"));
    // This dialog keeps the design font instead of the system font.
    QFont design(QStringLiteral("微软雅黑"));
    design.setPixelSize(15);
    setFont(design);

    const ChoiceBand band =
        addChoiceBand(69, 368, QStringLiteral("提示:只有在[设置列字段]中,<快捷录入>打钩的才会显示。"));
    pnl111 = band.panel;
    Label1 = band.label;
    dbcb1 = band.combo;
    Label2 = band.hint;

    addTextColumn(QStringLiteral("SEASY"), QStringLiteral("快捷值"), 100);
    addTextColumn(QStringLiteral("SVALUE"), QStringLiteral("完整值"), 400);
    setRowHeights(25, 25);
    setFixedSize(604, 456);

    connect(dbcb1, &DbComboBox::valueChanged, this, &Tfrm_sys_easy::dbcb1Change);
    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_easy::Qry1NewRecord);
}

void Tfrm_sys_easy::FormShow()
{
    Tfrm_base_dbform::FormShow();
    FillCombo(*Qry,
              QStringLiteral("select SFIELD, SFIELDNAME1 from S_FIELD where stable=:stable and ieasy=1 and "
                             "idisplay=1 order by SFIELDNAME1"),
              dbcb1, true, {{QStringLiteral("stable"), TableCode}});
    dbcb1->setValue(InitialField);
    dbcb1Change();
}

void Tfrm_sys_easy::dbcb1Change()
{
    const QString field = dbcb1->value();
    if (field.isEmpty() || (field == m_field && Qry1->isActive()))
        return;
    if (Qry1->isEditing())
        Qry1->cancel(); // a row pending for the column shown before is dropped
    m_field = field;
    OpenQuery(*Qry1, QStringLiteral("select * from s_easy where stable=:stable and  sfield=:sfield"),
              {{QStringLiteral("stable"), TableCode}, {QStringLiteral("sfield"), field}});
}

void Tfrm_sys_easy::Qry1NewRecord()
{
    Qry1->fieldByName(QStringLiteral("SFIELD")).setValue(m_field);
    Qry1->fieldByName(QStringLiteral("STABLE")).setValue(TableCode);
}

void ShowQuickEntry(int formColor, int controlColor, const QString &tableCode, const QString &initialField)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_easy dialog;
    dialog.TableCode = tableCode;
    dialog.InitialField = initialField;
    QPalette p = dialog.dbcb1->palette();
    p.setColor(QPalette::Base, fromWinColor(controlColor));
    dialog.dbcb1->setPalette(p);
    dialog.showModal(formColor, controlColor);
}
