/*
 * Deals the displayed columns out two to a row in one pass, stepping over the pair of places
 * reserved below the long text box.
 */
#include "entry_layout.h"

EntryLayout ComputeEntryLayout(const QList<EntryLayoutColumn> &columns, const QString &longField)
{
    EntryLayout layout;
    int k = 0;
    int freeA = -1, freeB = -1; // the two places under the long text box
    bool longPlaced = false;
    for (const EntryLayoutColumn &c : columns) {
        while (k == freeA || k == freeB)
            ++k;
        EntrySlot s;
        s.field = c.field;
        s.slot = k;
        s.row = k / 2 + 1;
        s.right = k % 2 == 1;
        layout.places << s;
        layout.lastRow = s.row;
        if (!longPlaced && c.field.compare(longField, Qt::CaseInsensitive) == 0) {
            longPlaced = true;
            // At k = 4 this reserves 6 and 8, so the following columns take 5, 7, 9, then 10.
            freeA = k + 2;
            freeB = k + 4;
        }
        ++k;
    }
    return layout;
}
