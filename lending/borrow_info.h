#pragma once

#include "loan_tables.h"

#include "core/base_dbform.h"

class ColorCarrier;
class DbGrid;

// "文件借阅历史记录": every loan of one record or item, newest borrow date first, read-only.
// objectName Tfrm_W_A_borrowinfo, Tfrm_N_B_borrowinfo, …
class Tfrm_borrowinfo : public Tfrm_base_dbform {
    Q_OBJECT
public:
    Tfrm_borrowinfo(Category category, const QString &recordKey, QWidget *parent = nullptr);
    ~Tfrm_borrowinfo() override;

    const LoanShape shape;
    QString RecordKey;

    db::Query *Qry1;
    DbGrid *dbgrid1;
    ColorCarrier *edtColorbg1, *edtColorbg2, *edtColorS;

protected:
    void FormShow() override;

private:
    // Widens the columns to their titles and sizes the window to its columns.
    void FitToColumns();
};
