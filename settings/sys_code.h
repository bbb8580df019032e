#pragma once

#include "settings_grid_dialog.h"

// The code lists of a table's code columns ("设置选择下拉列字段内容"): the entries of the list
// of one chosen column, with their names, positions and, where shown, their short codes.
class Tfrm_sys_code : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_code(QWidget *parent = nullptr);

    QString InitialField;
    bool WithCodeColumn = true;
    QFrame *pnl111;
    QLabel *Label1;
    DbComboBox *dbcb1;
    QLabel *Label2;

    // The code table of the chosen column ("W_AC03"); empty while none is chosen.
    QString codeTable() const { return m_codeTable; }

public slots:
    void dbcb1Change();
    void Qry1NewRecord();

protected:
    void FormShow() override;

private:
    void OpenCodeTable();

    QString m_field;     // the chosen code column, "AC03"
    QString m_codeTable; // its table, "W_AC03"
};
