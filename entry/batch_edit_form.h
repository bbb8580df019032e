#pragma once

#include "core/base_dbform.h"
#include "core/base_var.h"
#include "core/sql_conditions.h"

class DbComboBox;
class DbDateTimePicker;
class DbEdit;
class QLabel;
class QPushButton;

// The batch edit of a category's records or volumes ("表格字段内容批量修改",
// "Tfrm_W_A_batchedit" …): one chosen displayed column set to one value in every row that the
// category window's conditions select, by one update statement.
class BatchEditForm : public Tfrm_base_dbform {
    Q_OBJECT
public:
    BatchEditForm(Category category, const SqlConditions &conditions, QWidget *parent = nullptr);

    QLabel *Label4, *Label1, *Label3;
    DbComboBox *dbcb1; // the column
    DbComboBox *dbcb3; // a code, or the classification in classification mode
    DbEdit *dbed3;     // a text or a number
    DbDateTimePicker *dbdtp3;
    QPushButton *btn1, *btn2;

    void setEditorColor(int bgr);
    // The generic column chosen, in upper case; empty when the chooser names none.
    QString chosenColumn() const;

    void dbcb1Change();
    void btn1Click();
    void btn2Click();

protected:
    void FormShow() override;

private:
    QString tableCode() const;
    bool classCombo(const QString &column) const;
    // The value to set, read and checked by the column's type: false (after a warning) when
    // it is refused. A null value is an invalid QVariant.
    bool readValue(const QString &column, QVariant &value);
    void resetChoices();

    Category m_category;
    SqlConditions m_conditions;
};
