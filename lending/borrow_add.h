#pragma once

#include "loan_tables.h"

#include "core/base_dbform.h"
#include "db/data_source.h"

#include <QPointer>

class DbDateTimePicker;
class DbEdit;
class QLabel;
class QPushButton;

// "文件借阅": records one loan of a record (W, Z, X, Y) or an item (N, O). objectName
// Tfrm_W_A_borrowadd, Tfrm_N_B_borrowadd, …
//
// The new loan row is appended to Qry1 when the dialog shows; "保存" checks the borrower and
// the dates, then writes the loan and, with the status rule on, the "借出" status of the lent
// row in one transaction, and after the commit shows that status in the opener's data set
// (ds2). One save per opening; a failed save rolls back, says why and keeps the entries.
class Tfrm_borrowadd : public Tfrm_base_dbform {
    Q_OBJECT
public:
    Tfrm_borrowadd(Category category, const QString &recordKey, db::Query *recordQuery, QWidget *parent = nullptr);
    ~Tfrm_borrowadd() override;

    const LoanShape shape;
    QString RecordKey;

    db::Query *Qry1;
    db::DataSource *ds1;
    db::DataSource *ds2; // the opener's record or item data set

    QLabel *lblUser, *lblAim, *lblStart, *lblEnd, *lblRemark;
    DbEdit *dbedUser;
    DbEdit *dbedAim;
    DbDateTimePicker *dbtpStart;
    DbDateTimePicker *dbtpEnd;
    DbEdit *dbedRemark;
    QPushButton *btnSave;
    QPushButton *btnClose;

    // The entry fields' background (0x00BBGGRR).
    void setControlColor(int bgr);

public slots:
    void btnSaveClick();
    void btnCloseClick();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    bool CheckBorrower();
    bool CheckDates();
};
