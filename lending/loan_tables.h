#pragma once

#include "core/base_var.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace db {
class Connection;
class Query;
}

// The loan table of a category and what it lends: records of {P}_A in the single-level
// categories, items of {T}_B in the two-level ones (whose loan column AIID holds the item's
// BIID). Every name here comes from the category prefix.
struct LoanShape {
    Category category;

    explicit LoanShape(Category c) : category(c) {}

    bool items() const { return isTwoLevel(category); }
    QString prefix() const { return QString(categoryPrefix(category)); }
    QChar level() const { return items() ? QLatin1Char('B') : QLatin1Char('A'); }
    // "W_aborrow", "N_Bborrow"
    QString loanTable() const { return prefix() + (items() ? QStringLiteral("_Bborrow") : QStringLiteral("_aborrow")); }
    // "W_A", "N_B": the table of the lent rows, also the table code of S_FIELD and S_QUERY.
    QString lentTable() const { return prefix() + QLatin1Char('_') + level(); }
    // "AIID", "BIID"
    QString keyColumn() const { return QString(level()) + QStringLiteral("IID"); }
    // "AC10", "BC10"
    QString statusColumn() const { return QString(level()) + QStringLiteral("C10"); }
    // "W_AC10", "N_BC10"
    QString statusList() const { return prefix() + QLatin1Char('_') + statusColumn(); }
    // The per-category class name of a lending window: "Tfrm_W_A_borrowadd", "Tfrm_N_B_borrow".
    QString formClass(const QString &suffix) const
    {
        return QStringLiteral("Tfrm_") + lentTable() + QLatin1Char('_') + suffix;
    }
};

// The status names that lending and returning write.
inline QString LentStatusName() { return QStringLiteral("借出"); }
inline QString NormalStatusName() { return QStringLiteral("正常"); }

// Lending writes the status column only while its display name is exactly "借阅状态".
bool StatusRuleOn(const LoanShape &shape);
// The code of the status list entry of that name (first row), or an invalid value when the
// rule is off or the list has no such entry. Runs on the work query.
QVariant StatusCodeFor(const LoanShape &shape, db::Query &work, const QString &statusName);
// Sets the status column of the lent row by one update on its key, inside the caller's
// transaction. DbError when no such row exists.
void WriteStatus(const LoanShape &shape, db::Connection &connection, qint64 key, const QVariant &code);
// Whether the lent row has an open loan (state 1).
bool HasOpenLoan(const LoanShape &shape, db::Connection &connection, qint64 key);
// After a commit: the caller's data set shows the written status when its current row is that
// record or item; any other row is left alone.
void ShowWrittenStatus(const LoanShape &shape, db::Query *recordQuery, qint64 key, const QVariant &code);

// The moment the lending windows take as "now" (the reminder's bounds, the proposed borrow
// date). Tests replace it; an empty function restores the system clock.
QDateTime LendingNow();
void SetLendingClock(std::function<QDateTime()> clock);
