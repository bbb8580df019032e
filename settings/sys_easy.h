#pragma once

#include "settings_grid_dialog.h"

// The quick-entry words of a table's text columns ("设置文本列字段快捷录入"): for the chosen
// column, pairs of a word and the full text that replaces it in the entry forms.
class Tfrm_sys_easy : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_easy(QWidget *parent = nullptr);

    QString InitialField;
    QFrame *pnl111;
    QLabel *Label1;
    DbComboBox *dbcb1;
    QLabel *Label2;

    // The chosen column ("AS05"); empty while none is chosen.
    QString chosenField() const { return m_field; }

public slots:
    void dbcb1Change();
    void Qry1NewRecord();

protected:
    void FormShow() override;

private:
    QString m_field;
};
