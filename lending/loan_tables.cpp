/*
 * Reads and writes the loan state of records and items, and supplies the clock the lending code
 * goes by. For a status change, StatusCodeFor finds the code, WriteStatus stores it and
 * ShowWrittenStatus brings an open list in line. LoanShape supplies the table and column names, so
 * the same statements serve both levels.
 */
#include "loan_tables.h"

#include "core/base_func.h"
#include "core/lending_services.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/query.h"

#include <QHash>
#include <algorithm>

namespace {

// A static inside the function is built on first use, so the clock can be set or read from other
// static initializers.
std::function<QDateTime()> &lendingClock()
{
    static std::function<QDateTime()> c;
    return c;
}

} // namespace

// The rule depends on the caption alone: it is on while the status column bears exactly this
// title, and renaming the column turns it off.
bool StatusRuleOn(const LoanShape &shape)
{
    const CategoryCache &cache = Globals().Cache[std::size_t(shape.category)];
    const int index = genericColumnIndex(shape.level(), shape.statusColumn());
    const auto &captions = shape.items() ? cache.CaptionsB : cache.Captions;
    return captions[std::size_t(index)] == QStringLiteral("借阅状态");
}

// An invalid QVariant covers three cases a caller cannot tell apart: the rule is off, the list
// could not be read, or it has no entry of that name.
QVariant StatusCodeFor(const LoanShape &shape, db::Query &work, const QString &statusName)
{
    if (!StatusRuleOn(shape))
        return QVariant();
    const QString col = shape.statusColumn();
    const QString sql = QStringLiteral("select %1, %1NAME from %2 where %1NAME=:name").arg(col, shape.statusList());
    if (!OpenQuery(work, sql, {{QStringLiteral("name"), statusName}}) || work.isEmpty())
        return QVariant();
    const QVariant code = work.field(0).value();
    work.close();
    return code;
}

void WriteStatus(const LoanShape &shape, db::Connection &connection, qint64 key, const QVariant &code)
{
    const QString sql = QStringLiteral("update %1 set %2=:code where %3=:key")
                            .arg(shape.lentTable(), shape.statusColumn(), shape.keyColumn());
    // No row changed means the key was not found; throwing keeps the caller from going on as if
    // the status had been stored.
    if (connection.execute(sql, {{QStringLiteral("code"), code}, {QStringLiteral("key"), key}}) == 0)
        throw db::DbError(QStringLiteral("无法为更新定位行。该行可能已被删除,或已被其他用户修改。"), sql);
}

bool HasOpenLoan(const LoanShape &shape, db::Connection &connection, qint64 key)
{
    const QString sql = QStringLiteral("select count(*) from %1 where AIID=:key and ISTATE=1").arg(shape.loanTable());
    return connection.scalar(sql, {{QStringLiteral("key"), key}}).toLongLong() > 0;
}

void ShowWrittenStatus(const LoanShape &shape, db::Query *recordQuery, qint64 key, const QVariant &code)
{
    // Touches nothing but the current row, and only if it is the one just written. A list that has
    // moved to another row, or is being edited, stays as it is.
    if (!recordQuery || !recordQuery->isActive() || recordQuery->isEmpty() || recordQuery->isEditing())
        return;
    const db::Field keyField = recordQuery->findField(shape.keyColumn());
    if (!keyField.isValid() || keyField.value().toLongLong() != key
        || !recordQuery->findField(shape.statusColumn()).isValid())
        return;
    recordQuery->assumeFieldValue(shape.statusColumn(), code);
}

// An empty optional means the query failed; an empty list means there are no open loans, or
// nothing to ask for. Callers must keep the two apart, or a failed read would look like "not
// lent".
std::optional<QList<OpenLoan>> OpenLoansOf(Category category, const QList<qint64> &keys, bool ofVolumes,
                                           db::Query &work)
{
    const LoanShape shape(category);
    QList<OpenLoan> loans;
    if (keys.isEmpty() || (ofVolumes && !shape.items()))
        return loans;
    // The owner of a loan: the lent record or item, or the volume of the lent item.
    const QString owner = ofVolumes ? QStringLiteral("b.AIID") : QStringLiteral("c.AIID");
    QString sql = QStringLiteral("select %1, c.AIID, c.SUSER, c.DEDATE from %2 c").arg(owner, shape.loanTable());
    if (ofVolumes)
        sql += QStringLiteral(" inner join %1 b on b.BIID=c.AIID").arg(shape.lentTable());
    sql += QStringLiteral(" where c.ISTATE=1");
    // One key by its index; for many, the open loans (few by nature) sorted out here.
    QVariantMap params;
    // A single key is bound into the statement. With several, every open loan is read and the loop
    // below drops those whose owner was not asked for.
    if (keys.size() == 1) {
        sql += QStringLiteral(" and %1=:key").arg(owner);
        params.insert(QStringLiteral("key"), keys.first());
    }
    sql += QStringLiteral(" order by c.DSDATE, c.IID");
    if (!OpenQuery(work, sql, params))
        return std::nullopt;
    QHash<qint64, qsizetype> place;
    place.reserve(keys.size());
    // Maps a key to its position in `keys`. If a key occurs twice the later position stays, and
    // its loans are still returned once.
    for (qsizetype i = 0; i < keys.size(); ++i)
        place.insert(keys.at(i), i);
    QList<std::pair<qsizetype, OpenLoan>> found;
    for (; !work.eof(); work.next()) {
        const auto at = place.constFind(work.field(0).asLargeInt());
        if (at == place.constEnd())
            continue;
        found.append({*at, OpenLoan{work.field(1).asLargeInt(), work.field(2).asString(), work.field(3).value()}});
    }
    work.close();
    // Groups the loans in the order of `keys`; being stable, it keeps the borrow-date order within
    // a key. For keys 7, 3 and rows owned by 3, 7, 3 the result is the loan of 7, then both of 3.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &f : found)
        loans.append(std::move(f.second));
    return loans;
}

QDateTime LendingNow()
{
    return lendingClock() ? lendingClock()() : QDateTime::currentDateTime();
}

// An empty function brings LendingNow() back to the system time.
void SetLendingClock(std::function<QDateTime()> clock_)
{
    lendingClock() = std::move(clock_);
}

