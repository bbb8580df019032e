/*
 * Edits the code list behind one column of a table, chosen in a combo box above a three-column
 * grid. The two public functions share a helper that checks the settings right and sets the table
 * code, initial field and code column switch before showing the dialog, since FormShow and
 * OpenCodeTable read them. A choice in the combo leads to OpenCodeTable, which points the grid at
 * the chosen column's fields and opens Qry1. Qry1NewRecord numbers new rows from the field and
 * table remembered there.
 */
#include "sys_code.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QLabel>

Tfrm_sys_code::Tfrm_sys_code(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_code"));
    setWindowTitle(QStringLiteral("设置选择下拉列字段内容"));

    const ChoiceBand band = addChoiceBand(
        74, 326, QStringLiteral("提示:只有在[设置列字段]功能中,<是否显示>打勾的选择类字段才会显示。"));
    pnl111 = band.panel;
    Label1 = band.label;
    dbcb1 = band.combo;
    Label2 = band.hint;

    // The columns start without field names because these depend on the column chosen later.
    // OpenCodeTable finds them by index 0, 1 and 2, so the order of these calls must stay.
    addTextColumn(QString(), QStringLiteral("下拉项内容"), 200);
    addTextColumn(QString(), QStringLiteral("下拉排序(数字)"), 120, Qt::AlignHCenter)->setDigitsOnly(true);
    addTextColumn(QString(), QStringLiteral("代码"), 200, Qt::AlignHCenter);
    setRowHeights(25, 25);
    setFixedSize(613, 476);

    connect(dbcb1, &DbComboBox::valueChanged, this, &Tfrm_sys_code::dbcb1Change);
    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_code::Qry1NewRecord);
}

void Tfrm_sys_code::FormShow()
{
    Tfrm_base_dbform::FormShow();
    FillCombo(*Qry,
              QStringLiteral("select SFIELD, SFIELDNAME1 from S_FIELD where stable=:stable and SFIELDTYPE='C' "
                             "and idisplay=1 order by SFIELDNAME1"),
              dbcb1, true, {{QStringLiteral("stable"), TableCode}});
    if (dbcb1->count() > 0 && !InitialField.isEmpty()) {
        dbcb1->setValue(InitialField);
        // Opens the list even if setValue emits no valueChanged; if it did, this second call stops
        // at the check for an unchanged field with an active query.
        OpenCodeTable();
    }
}

void Tfrm_sys_code::dbcb1Change()
{
    OpenCodeTable();
}

void Tfrm_sys_code::OpenCodeTable()
{
    const QString field = dbcb1->value();
    // Only a code column of the table names a code table.
    const QString table = codeTableName(TableCode, field);
    // Choosing the shown column again leaves its open query and any pending row alone. On every
    // early return the previous field, table and grid stay as they were.
    if (field.isEmpty() || table.isEmpty() || (field == m_field && Qry1->isActive()))
        return;
    // A row still pending for the column shown before is dropped.
    if (Qry1->isEditing())
        Qry1->cancel();
    m_field = field;
    m_codeTable = table;
    const QString name = dbcb1->currentText();
    DbGridColumn *names = dbgrid1->column(0);
    // For the field AC03 the columns read AC03NAME, AC03ORDER and AC03CODE, and the query sorts
    // W_AC03 by AC03ORDER.
    names->setFieldName(field + QStringLiteral("NAME"));
    names->setTitle(name + QStringLiteral("下拉项内容"));
    DbGridColumn *order = dbgrid1->column(1);
    order->setFieldName(field + QStringLiteral("ORDER"));
    order->setTitle(QStringLiteral("下拉排序(数字)"));
    DbGridColumn *code = dbgrid1->column(2);
    code->setFieldName(WithCodeColumn ? field + QStringLiteral("CODE") : QString());
    code->setTitle(name + QStringLiteral("代码"));
    code->setVisible(WithCodeColumn);
    // Table and column names cannot be bound as parameters, so they go into the text; the
    // codeTableName check must come first.
    OpenQuery(*Qry1, QStringLiteral("select * from %1 order by %2ORDER").arg(table, field));
}

void Tfrm_sys_code::Qry1NewRecord()
{
    if (m_codeTable.isEmpty())
        return;
    QString next;
    if (!nextPosition(m_field + QStringLiteral("ORDER"), m_codeTable, next)) {
        refuseNewRow(); // without the largest position no row is added
        return;
    }
    Qry1->fieldByName(m_field + QStringLiteral("ORDER")).setValue(next);
}

namespace {

void showCodeTable(int formColor, int controlColor, const QString &tableCode, const QString &initialField,
                   bool withCodeColumn)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_code dialog;
    dialog.TableCode = tableCode;
    dialog.InitialField = initialField;
    dialog.WithCodeColumn = withCodeColumn;
    QPalette p = dialog.dbcb1->palette();
    p.setColor(QPalette::Base, fromWinColor(controlColor));
    dialog.dbcb1->setPalette(p);
    dialog.showModal(formColor, controlColor);
}

} // namespace

void ShowCodeTable(int formColor, int controlColor, const QString &tableCode, const QString &initialField)
{
    showCodeTable(formColor, controlColor, tableCode, initialField, true);
}

void ShowCodeTableNoCodeColumn(int formColor, int controlColor, const QString &tableCode,
                               const QString &initialField)
{
    showCodeTable(formColor, controlColor, tableCode, initialField, false);
}
