#pragma once

#include <QList>
#include <QString>

// Where the entry forms put the displayed columns: two to a row, in display order, the long
// text box three rows high with the two places under it left free.

// One displayed column as the column definitions give it.
struct EntryLayoutColumn {
    QString field;    // "AS01" …
    QString type;     // the type letter of the definition
    bool easy = false;
    bool required = false;
};

struct EntrySlot {
    QString field;
    int slot = 0; // 0, 1, 2, … two to a row
    int row = 1;  // 1-based
    bool right = false;
};

struct EntryLayout {
    QList<EntrySlot> places; // in display order
    int lastRow = 0;        // the row of the last placed column; 0 when none is displayed
};

// The slots of the columns in display order. After the long text column (slot k0) the next
// columns take k0 + 1, k0 + 3 and k0 + 5: the places k0 + 2 and k0 + 4 under the box stay free.
EntryLayout ComputeEntryLayout(const QList<EntryLayoutColumn> &columns, const QString &longField);

// Pixel measures of the layout, h being the row height (edit-box height + 2).
namespace EntryMeasures {
constexpr int kLeftEdge = 12;
constexpr int kRightEdge = 515;
constexpr int kLabelWidth = 80;
constexpr int kEditorWidth = 372;
constexpr int kButtonLeft = 452;  // from the column edge
constexpr int kButtonWidth = 26;
constexpr int kMarkerLeft = 484;  // from the column edge
constexpr int kFormWidth = 1018;
inline int columnEdge(bool right) { return right ? kRightEdge : kLeftEdge; }
inline int editorTop(int row, int h) { return (row - 1) * h + 10; }
inline int labelTop(int row, int h) { return (row - 1) * h + 13; }
inline int commandTop(int lastRow, int h) { return lastRow * h + 30; }
inline int formHeight(int lastRow, int h) { return lastRow * h + 110; }
} // namespace EntryMeasures
