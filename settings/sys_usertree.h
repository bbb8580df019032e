#pragma once

#include "core/base_dbdialog.h"

class DbComboBox;
class QLabel;

// The classification filter of one user in one category ("…用户分类数据过滤设置"): the
// classification codes (S_USERTREE rows) whose records the user may see. A user without
// rows for the category sees all of its records.
class Tfrm_sys_usertree : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_usertree(QWidget *parent = nullptr);

    QLabel *pnlNotice;
    DbComboBox *dbcbAS15; // hidden: the classification entries, "names\tcode"
    QString TableCode;    // the category's record table code, SSYS of the rows
    QString UserCode;     // SUSERID of the rows

public slots:
    void Qry1NewRecord();

protected:
    void FormShow() override;
};

// Shows the filter of the user for the category of the record table code modally.
void ShowUserTreeFilter(int formColor, int gridColor, const QString &tableCode, const QString &userCode);
