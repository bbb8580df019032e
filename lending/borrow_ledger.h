#pragma once

#include "ledger_query_panel.h"
#include "loan_tables.h"

#include "core/base_dbsingle.h"
#include "report/grid_printer.h"
#include "formstate/form_state_storage.h"

#include <memory>

// "文件借阅": the loan ledger of a category, a list window of its loans joined with the lent
// records (W, Z, X, Y; objectName Tfrm_W_A_borrow, …) or items (N, O; Tfrm_N_B_borrow, …).
//
// The query panel holds the query fields of the lent table (S_QUERY) and the four loan
// filters; the list is ordered by borrow date, then due date. Commands: return of an open loan
// (the return dialog, then the list again), the history of the record (records only), delete
// of one loan row (the list again, also after Cancel), printing, export, column display and
// "打开窗口执行查询". Kept in the layout file: the query-on-open tick and the grid's column
// order, widths and row height (the item ledger also the columns' visibility); the grid's look
// is the opener's.
class Tfrm_borrow_ledger : public Tfrm_base_dbsingle {
    Q_OBJECT
public:
    explicit Tfrm_borrow_ledger(Category category, QWidget *parent = nullptr);
    ~Tfrm_borrow_ledger() override;

    const LoanShape shape;
    std::unique_ptr<LedgerQueryPanel> queryPanel;

    QAction *actBorrowIn;
    QAction *actBorrowInfo; // records only
    QAction *mnuCust2;      // popup "归还"
    QAction *mnuCust3;      // popup "记录", records only

    FormStateStorage PropStorageEh1;

    // The screen width the query panel is laid out for (the primary screen's; tests set it).
    void setPanelScreenWidth(int width) { m_screenWidth = width; }

    void LoadCodeLists();
    void ApplyFieldCaptions();
    void LayoutQueryPanel();
    void ColorQueryEditors();
    void ApplyColumnVisibility();
    void RunLedgerQuery();

public slots:
    void actDoQueryExecute() override;
    void actDelExecute() override;
    void actPrintExecute() override;
    void actPrintTableExecute() override;
    virtual void actBorrowInExecute();
    virtual void actBorrowInfoExecute();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void buildCommands();
    // Previews the grid scaled to the page's width through the grid printer ("文件借阅记录");
    // nothing on an empty list.
    void printLedger(report::GridPrintOptions::Orientation orientation);
    int m_screenWidth = 0;
};
