#pragma once

#include "base_var.h"

#include <QString>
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

// The query fields of one level on a list window's query panel: for each of the 38 generic
// columns of the record (volume) level 'A' or the item level 'B' a label and an editor named
// after the column; on level A also the classification combo dbcbAS15 and, in the
// single-level categories, the attachment-name box dbedbinname. Every label and editor lies
// directly on the panel, carries the tag 8 (the dynamic property "tag") and is bound to no
// data set: the editors only hold the values of the query conditions. The category windows
// have the fields of level A; the combined query has both levels on one panel.
//
//   text columns AS01–AS15, AS50   edit box dbed<col>
//   integer columns AI01–AI04      edit box dbed<col>, digits only
//   number columns AF01–AF04       edit box dbed<col>, digits and '.' only
//   code columns AC01–AC10         code-list combo dbcb<col> (name shown, code as value)
//   date columns AD01–AD04         pickers dbdts<col> (from) and dbdte<col> (to), dash lbl<col>3
// (likewise BS01 … BD04 on level B).
class QueryPanel {
public:
    static constexpr int kTag = 8;
    static constexpr const char *kTagProperty = "tag";

    // Makes the fields on the panel (all hidden until laid out). keyFilters, when given, gets
    // the integer and number key filters of the numeric boxes.
    QueryPanel(QWidget *panel, Category category, Tfrm_base_dbform *keyFilters = nullptr,
               QChar level = QLatin1Char('A'));

    QWidget *panel() const { return m_panel; }
    Category category() const { return m_category; }
    QChar level() const { return m_level; }
    // "W_A", "N_B", …: the table code of the level's S_QUERY rows.
    QString tableCode() const;
    bool hasBinName() const { return dbedbinname != nullptr; }

    // By index into the generic columns (genericColumnName(level(), index)); null where the
    // column has no control of that kind.
    QLabel *label(int index) const { return m_labels[std::size_t(index)]; }
    DbEdit *edit(int index) const { return m_edits[std::size_t(index)]; }
    DbComboBox *combo(int index) const { return m_combos[std::size_t(index)]; }
    DbDateTimePicker *dateFrom(int index) const { return m_dateFrom[std::size_t(index)]; }
    DbDateTimePicker *dateTo(int index) const { return m_dateTo[std::size_t(index)]; }
    QLabel *dash(int index) const { return m_dashes[std::size_t(index)]; }

    DbComboBox *dbcbAS15 = nullptr; // level A only
    DbEdit *dbedbinname = nullptr;  // single level only
    QLabel *lblbinname = nullptr;  // single level only

    // Every editor of the panel (not the labels), in column order, then dbcbAS15 and
    // dbedbinname.
    QList<QWidget *> editors() const;

    // Where a level's two rows of fields stand on the panel.
    struct Placement {
        int firstRow = 0;     // panel row of slots 1–4; slots 5–8 one row lower
        int panelRows = 2;    // rows of the whole panel (2, or 4 with both levels)
        bool ownsPanel = true; // hides every tagged field of the panel first, sets its height
                               // and places the two buttons
    };

    // Places the fields named by the S_QUERY rows of the level's table: read on `work`, one
    // row per slot INO 1 to 8 (slots 1–4 the first row, 5–8 the second), in the band of the
    // given screen width; every other field of the level is hidden. The two buttons go to the
    // band's right, one above the other. Rows without a control for their field or with a slot
    // outside 1 to 8 are passed over. Without rows the panel's height and the buttons stay as
    // they were, except that a panel too low for its rows grows to hold them. When the rows
    // cannot be read every field stays hidden and the panel's height and the buttons stay as
    // they were.
    void layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery,
                const Placement &placement);
    void layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery)
    {
        layout(work, screenWidth, btnClearQuery, btnDoQuery, Placement());
    }

    // The value a tree click wrote into a text box: while the box still holds it, the box asks
    // for an equal value instead of a contained one.
    static constexpr const char *kTreeValueProperty = "treeValue";
    // Empties the editor(s) of a column (and forgets a tree value).
    void clearColumn(int index);
    // Puts a value into the editor(s) of a column as a tree click does: text, integer and number
    // boxes take the text (marked as a tree value), a code combo selects the entry of that code
    // (none when there is no such entry), a date column takes the day in both pickers.
    void setColumnValue(int index, const QString &value);

    // The name of a column as the user knows it: its label's caption, else the column code.
    QString displayName(int index) const;

private:
    // Every label and editor of this level.
    QList<QWidget *> fields() const;

    QWidget *m_panel;
    Category m_category;
    QChar m_level;
    std::array<QLabel *, kGenericColumnCount> m_labels{};
    std::array<DbEdit *, kGenericColumnCount> m_edits{};
    std::array<DbComboBox *, kGenericColumnCount> m_combos{};
    std::array<DbDateTimePicker *, kGenericColumnCount> m_dateFrom{};
    std::array<DbDateTimePicker *, kGenericColumnCount> m_dateTo{};
    std::array<QLabel *, kGenericColumnCount> m_dashes{};
};

// Places and widths of query fields by the width of the screen: under 1360, up to 1599, and
// from 1600 pixels.
struct QueryPanelBand {
    int x[4]; // left of the four fields of a row
    int labelWidth;
    int editorWidth;
    int dateWidth;
    int dashWidth;
    int buttonsLeft;
    int buttonsWidth;
};
const QueryPanelBand &QueryPanelBandFor(int screenWidth);

// The type letter of a generic column of a level ('S', 'I', 'F', 'C' or 'D'), from its name; a
// null QChar for a name that is no generic column of the level.
QChar GenericColumnType(QChar level, const QString &column);
