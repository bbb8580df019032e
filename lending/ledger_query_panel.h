#pragma once

#include "loan_tables.h"

#include "core/query_panel.h"
#include "core/sql_conditions.h"

#include <QList>

class DbComboBox;
class DbDateTimePicker;
class DbEdit;
class QLabel;
class QToolButton;
class QWidget;
class Tfrm_base_dbform;

namespace db {
class Query;
}

// The query panel of a loan ledger: the query fields of the lent level (the shared QueryPanel:
// records AS01 … AD04 with the classification combo and the attachment-name box, items
// BS01 … BD04), placed by the S_QUERY rows of the lent table, and the four loan filters that
// are always shown: borrow date range, due date range, state and borrower.
//
// Three rows of editor height H: the loan filters on top, query slots 1–4, query slots 5–8.
// The loan filter of each slot 1 to 4 that the rows place stands above that slot; the others
// keep their design places.
class LedgerQueryPanel {
public:
    static constexpr int kDesignHeight = 111;

    LedgerQueryPanel(QWidget *panel, const LoanShape &shape, Tfrm_base_dbform *keyFilters);

    const LoanShape &shape() const { return m_shape; }
    QWidget *panel() const { return fields.panel(); }

    // The lent level's fields.
    QueryPanel fields;
    QLabel *label(int index) const { return fields.label(index); }
    DbEdit *edit(int index) const { return fields.edit(index); }
    DbComboBox *combo(int index) const { return fields.combo(index); }
    DbDateTimePicker *dateFrom(int index) const { return fields.dateFrom(index); }
    DbDateTimePicker *dateTo(int index) const { return fields.dateTo(index); }
    QLabel *dash(int index) const { return fields.dash(index); }
    DbComboBox *const dbcbAS15; // records only
    DbEdit *const dbedbinname;  // records only

    QLabel *lbl01, *lbl01b, *lbl02, *lbl02b, *lbl03, *lbl04;
    DbDateTimePicker *dbtpStart1, *dbtpStart2, *dbtpEnd1, *dbtpEnd2;
    DbComboBox *dbcbState;
    DbEdit *dbeduser;

    // Every editor: the query fields, the classification and attachment-name boxes, the four
    // loan filters.
    QList<QWidget *> editors() const;

    // Places the query fields in the band of the screen width and the loan filters above them.
    // Without S_QUERY rows (or when they cannot be read) the panel keeps its design height and
    // places.
    void layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery);

    // The conditions of the ledger query, every value bound. A number field holding text that
    // is no number warns and ends the command (SilentAbort).
    SqlConditions conditions() const;

private:
    void placeDesign(QToolButton *btnClearQuery, QToolButton *btnDoQuery);
    // The slots 1 to 4 whose S_QUERY row placed a field (read on `work`).
    QList<int> placedSlots(db::Query &work) const;

    LoanShape m_shape;
};
