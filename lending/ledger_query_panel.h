#pragma once

#include "loan_tables.h"

#include "core/sql_conditions.h"

#include <QList>
#include <array>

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

// The query panel of a loan ledger: the fields of the lent level's generic columns (records
// AS01 … AD04, items BS01 … BD04; label lbl<col>, editor dbed<col> / dbcb<col> / dbdts<col>,
// lbl<col>3, dbdte<col>; tag 8, hidden until the S_QUERY rows place them), for records also the
// classification combo dbcbAS15 and the attachment-name box dbedbinname, and the four loan
// filters that are always shown: borrow date range, due date range, state and borrower.
//
// Three rows of editor height H: the loan filters on top, query slots 1–4, query slots 5–8.
class LedgerQueryPanel {
public:
    static constexpr int kTag = 8;
    static constexpr int kDesignHeight = 111;

    LedgerQueryPanel(QWidget *panel, const LoanShape &shape, Tfrm_base_dbform *keyFilters);

    const LoanShape &shape() const { return m_shape; }
    QWidget *panel() const { return m_panel; }

    QLabel *label(int index) const { return m_labels[std::size_t(index)]; }
    DbEdit *edit(int index) const { return m_edits[std::size_t(index)]; }
    DbComboBox *combo(int index) const { return m_combos[std::size_t(index)]; }
    DbDateTimePicker *dateFrom(int index) const { return m_dateFrom[std::size_t(index)]; }
    DbDateTimePicker *dateTo(int index) const { return m_dateTo[std::size_t(index)]; }
    QLabel *dash(int index) const { return m_dashes[std::size_t(index)]; }

    DbComboBox *dbcbAS15 = nullptr;   // records only
    QLabel *lblbinname = nullptr;     // records only
    DbEdit *dbedbinname = nullptr;    // records only

    QLabel *lbl01, *lbl01b, *lbl02, *lbl02b, *lbl03, *lbl04;
    DbDateTimePicker *dbtpStart1, *dbtpStart2, *dbtpEnd1, *dbtpEnd2;
    DbComboBox *dbcbState;
    DbEdit *dbeduser;

    // Every editor: the generic ones, the classification and attachment-name boxes, the four
    // loan filters.
    QList<QWidget *> editors() const;

    // Places the fields of the S_QUERY rows of the lent table in the band of the screen width
    // and moves the loan filters of slots 1 to 4 into the top row above them. Without rows
    // (or when they cannot be read) the panel keeps its design height and places.
    void layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery);

    // The conditions of the ledger query, every value bound. A number field holding text that
    // is no number warns and ends the command (SilentAbort).
    SqlConditions conditions() const;

    // The name of a column as the user knows it: its label's caption, else the column code.
    QString displayName(int index) const;

private:
    void placeDesign(QToolButton *btnClearQuery, QToolButton *btnDoQuery);

    QWidget *m_panel;
    LoanShape m_shape;
    std::array<QLabel *, kGenericColumnCount> m_labels{};
    std::array<DbEdit *, kGenericColumnCount> m_edits{};
    std::array<DbComboBox *, kGenericColumnCount> m_combos{};
    std::array<DbDateTimePicker *, kGenericColumnCount> m_dateFrom{};
    std::array<DbDateTimePicker *, kGenericColumnCount> m_dateTo{};
    std::array<QLabel *, kGenericColumnCount> m_dashes{};
};
