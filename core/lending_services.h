#pragma once

// Entry points of the lending windows that the category windows open. Each category window
// calls them with its own category: loans of records in W, Z, X and Y, of items in N and O.
// Colours are 0x00BBGGRR integers; every window is shown modally and freed when it closes.

#include "base_var.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class DbGrid;

namespace db {
class Query;
}

// The lend dialog ("文件借阅") for the record (AIID) or item (BIID) with the key. recordQuery is
// the caller's record or item data set, positioned on that row: when the category's status
// column is named "借阅状态", the saved loan's status shows in its current row at once.
void ShowBorrowAdd(Category category, const QString &recordKey, db::Query *recordQuery, int formColor,
                   int controlColor);

// The loan ledger ("文件借阅") of the category, in the look of the source grid. A return there
// may change status codes of records or items.
void ShowBorrowLedger(Category category, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor);

// The loan history ("文件借阅历史记录") of the record or item with the key.
void ShowBorrowInfo(Category category, const QString &recordKey, DbGrid *sourceGrid, int formColor, int controlColor,
                    int selectedRowColor);

// The due-loan reminder ("借阅提醒"); single-level categories only (nothing happens for N, O).
void ShowBorrowRemind(Category category, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor);

// A loan not yet returned (state 1), as a delete's question names it.
struct OpenLoan {
    qint64 lentKey = 0; // the record's AIID (W, Z, X, Y) or the item's BIID (N, O)
    QString borrower;
    QVariant dueDate;   // a day serial; null when the loan has none
};

// The loans not yet returned of the records (W, Z, X, Y) or items (N, O) with the keys, or, with
// ofVolumes, of the items of the volumes (N, O) with the keys: in the order of the keys, each
// one's loans by borrow date. One statement on the work query; nothing when it fails, which has
// been reported with the statement.
std::optional<QList<OpenLoan>> OpenLoansOf(Category category, const QList<qint64> &keys, bool ofVolumes,
                                           db::Query &work);
