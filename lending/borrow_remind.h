#pragma once

#include "loan_tables.h"

#include "core/base_dbform.h"
#include "formstate/form_state_storage.h"

class ColorCarrier;
class DbGrid;
class QAction;
class QMenu;
class QTabWidget;
class QWidget;

// "借阅提醒" of a single-level category: the open loans due by today (overdue ones included)
// and those due by the seventh day from today, on two pages, with the records they lend.
// objectName Tfrm_W_A_borrowremind, …; the column order, widths and visibility of both grids
// are kept in the layout file under that name, their look is the opener's.
class Tfrm_borrowremind : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_borrowremind(Category category, QWidget *parent = nullptr);
    ~Tfrm_borrowremind() override;

    const LoanShape shape;

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2;
    db::Query *Qry1, *Qry2;
    DbGrid *dbgrid1, *dbgrid2;
    QMenu *pm1;
    QAction *mui1, *mui2, *mui3;
    ColorCarrier *edtColorbg1, *edtColorbg2, *edtColorS;

    FormStateStorage PropStorageEh1;

    // The statement of both pages; the bound :due is the first day no longer listed.
    QString RemindSql() const;

public slots:
    void mui1Click();
    void mui2Click();
    void mui3Click();

protected:
    void FormShow() override;

private:
    void LoadCodePickLists();
    void ApplyFieldCaptions();
    DbGrid *activeGrid() const;
};
