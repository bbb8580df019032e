#pragma once

#include "settings_grid_dialog.h"

class QColorDialog;

// The status list of a category with the row colour of each status ("设置表格状态颜色提醒"):
// the rows of {P}_AC10; the category windows paint the rows of a status in its colour.
class Tfrm_sys_rowcolor : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_rowcolor(QWidget *parent = nullptr);

    QFrame *pnl111;
    QLabel *Label2;
    QColorDialog *dlgColor1;

    // The status list of the table code ("W_AC10"); empty for an unknown code.
    QString statusTable() const;

public slots:
    void Qry1NewRecord();
    void dbgrid1Columns2EditButtonClick();

protected:
    void FormShow() override;

private:
    void OpenColorTable();
};
