#pragma once

#include "loan_tables.h"

#include "core/base_dbform.h"
#include "db/data_source.h"

class DbDateTimePicker;
class DbEdit;
class QLabel;
class QPushButton;

// "文件归还": closes one open loan. objectName Tfrm_W_A_borrowedit, Tfrm_N_B_borrowedit, …
//
// Shows the loan (borrower, purpose, borrow and due date read-only); the user enters the
// actual return date and may change the remark. "保存" sets the loan to state 2 and, with the
// status rule on and no other loan of the record or item still out, its status to "正常", in
// one transaction. One save per opening; a failed save rolls back, says why and keeps the
// entries.
class Tfrm_borrowedit : public Tfrm_base_dbform {
    Q_OBJECT
public:
    Tfrm_borrowedit(Category category, const QString &loanId, const QString &recordKey, QWidget *parent = nullptr);
    ~Tfrm_borrowedit() override;

    const LoanShape shape;
    QString LoanId;
    QString RecordKey;

    db::Query *Qry1; // the loan row
    db::DataSource *ds1;

    QLabel *lblsjEnd, *lblRemark, *lblUser, *lblAim, *lblStart, *lblEnd;
    DbDateTimePicker *dbtpsjEnd;
    DbEdit *dbedRemark;
    QPushButton *btnSave;
    QPushButton *btnClose;
    // Shown, not edited.
    DbEdit *dbedUser;
    DbEdit *dbedAim;
    DbDateTimePicker *dbtpStart;
    DbDateTimePicker *dbtpEnd;

    // Paints the fields that take the control colour: all six for records, the due date only
    // for items.
    void setControlColor(int bgr);

public slots:
    void btnSaveClick();
    void btnCloseClick();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    bool CheckReturnDate();
    void showLoan();
};

// The return dialog for the loan with the id, of the record or item with the key.
void ShowBorrowEdit(Category category, const QString &loanId, const QString &recordKey, int formColor,
                    int controlColor);
