/*
 * Runs a SELECT, keeps its rows in memory and lets callers scroll, sort, edit and delete them,
 * writing changes back with SQL it builds. Rows stay in a RowStore under a fixed physical index;
 * m_order lists those indexes in view order and m_current is a position in it, so sorting,
 * deleting and undoing a delete rearrange m_order alone. An edit works on m_buffer, which reads of
 * the current row see until post() writes it or cancel() drops it. Changes posted inside a
 * transaction are logged, so a rollback can take the view back too.
 */
#include "query.h"

#include "connection.h"
#include "dates.h"
#include "db_error.h"
#include "value_text.h"
#include "order_by.h"
#include "row_sort.h"
#include "row_store.h"

#include <QRegularExpression>
#include <algorithm>
#include <numeric>
#include <cmath>
#include <sqlcipher/sqlite3.h>

namespace db {

namespace {

// The tests look for parts of the type name in a fixed order and the first hit wins: DATETIME is a
// date, VARCHAR(40) is text with a maxLength of 40. An empty type, as an expression has, gives
// Unknown and the length 0, meaning no limit.
FieldKind kindOfDeclType(const QString &declType, int *maxLength)
{
    const QString t = declType.toUpper();
    *maxLength = 0;
    if (t.isEmpty())
        return FieldKind::Unknown;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldKind::Date;
    if (t.contains(QLatin1String("INT")))
        return FieldKind::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB"))) {
        static const QRegularExpression len(QStringLiteral("\\((\\d+)\\)"));
        const auto m = len.match(t);
        if (m.hasMatch())
            *maxLength = m.captured(1).toInt();
        return FieldKind::Text;
    }
    if (t.contains(QLatin1String("BLOB")))
        return FieldKind::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB"))
        || t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC")))
        return FieldKind::Float;
    return FieldKind::Unknown;
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Same value as the database would see it; texts compare exactly.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals null and nothing else, so going from null to an empty text counts as a change.
    if (isNullValue(a) || isNullValue(b))
        return isNullValue(a) && isNullValue(b);
    // Numbers compare as doubles, so 5 read as an integer equals 5.0 read as a real.
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

// Doubling the inner quotes keeps a name one identifier: a"b becomes "a""b". SQL cannot bind names
// as parameters, so the generated statements put them in through here.
QString quoteName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

const QString kNotEditing = QStringLiteral("数据集不在编辑或插入状态");
const QString kClosed = QStringLiteral("数据集未打开,不能执行此操作");
const QString kEmpty = QStringLiteral("数据集为空,不能执行此操作");

} // namespace

Query::Query(Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_store(std::make_unique<RowStore>())
{
}

Query::~Query()
{
    // The connection may still list this set for a running transaction (see recordUndo()), so it
    // must be taken off before the object goes.
    if (m_connection)
        m_connection->delist(this);
}

void Query::setConnection(Connection *connection)
{
    // Closes while m_connection is still the old one, because close() takes the set off that
    // connection's list.
    close();
    m_connection = connection;
}

// Parameters and the client-side sort go with the old text, as both name things in it. Captions
// stay, and so does an update table named through setUpdateTable(); one derived from the old
// columns is cleared.
void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_params.clear();
    m_sortKeys.clear();
    if (!m_updateTableExplicit)
        m_updateTable.clear();
}

void Query::setParam(const QString &name, const QVariant &value)
{
    QString n = name;
    // ":id" and "id" name the same parameter; the map holds names without the colon.
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    m_params.insert(n, value);
}

void Query::setParams(const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        setParam(it.key(), it.value());
}

void Query::requireActive() const
{
    if (m_state == DataSetState::Inactive)
        throw DbError(kClosed, m_sql);
}

// Prepares the statement, describes its columns, fetches all rows, works out what can be written
// and in which order rows stand, and lands on the first row. The state turns to Browse after all
// of that, so a failure on the way leaves the set inactive and sends no afterOpen.
void Query::open()
{
    if (!m_connection)
        throw DbError(QStringLiteral("数据库未连接"), m_sql);
    close();
    // A plain ORDER BY of result columns is done here after the fetch: sorting the fetched
    // rows in memory is faster than the engine's sorter. Same order, ties in table order.
    QList<SortKey> statementOrder;
    sqlite3_stmt *stmt = nullptr;
    if (const auto split = splitTrailingOrderBy(m_sql)) {
        stmt = m_connection->prepare(split->statement, m_params);
        describeColumns(stmt);
        for (const SortKey &key : split->keys) {
            int matches = 0;
            for (const FieldDef &f : m_fields)
                matches += f.name.compare(key.field, Qt::CaseInsensitive) == 0 ? 1 : 0;
            // Each sort key must name exactly one result column. With "order by AS14" and no AS14
            // in the result, or two of them, the statement is prepared again in full and the
            // engine sorts.
            if (matches != 1) {
                sqlite3_finalize(stmt);
                stmt = nullptr;
                break;
            }
        }
        if (stmt)
            statementOrder = split->keys;
    }
    if (!stmt) {
        stmt = m_connection->prepare(m_sql, m_params);
        describeColumns(stmt);
    }
    // When fetch() throws, the statement must still be finalized, and the rows read so far are
    // dropped so that no partial result stays behind.
    try {
        fetch(stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
        m_fields.clear();
        m_store->reset(0);
        throw;
    }
    sqlite3_finalize(stmt);
    resolveUpdateTable();

    m_order.resize(std::size_t(m_store->rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    if (!statementOrder.isEmpty())
        sortRows(statementOrder);
    // The statement's order, to come back to when a client-side sort is cleared; rows added
    // later follow it in the order they came.
    m_baseRank.assign(m_order.size(), 0);
    // m_baseRank is the inverse of m_order: with m_order {2, 0, 1} it becomes {1, 2, 0}, so stored
    // row 2 has rank 0. applySort() relies on this.
    for (std::size_t pos = 0; pos < m_order.size(); ++pos)
        m_baseRank[std::size_t(m_order[pos])] = int(pos);
    // A sort set with sortBy() outlives close(), so opening again shows the same order.
    if (!m_sortKeys.isEmpty())
        applySort();
    m_current = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    setState(DataSetState::Browse);
    notify(Change::Reset, -1);
    emit afterOpen();
    emit afterScroll();
}

// Table, origin and declared type are null for an expression, so such a column gets the kind
// Unknown, no key mark and no collation, and cannot be written. open() may call this twice in one
// opening; assign() replaces the earlier list.
void Query::describeColumns(sqlite3_stmt *stmt)
{
    sqlite3 *db = m_connection->handle();
    const int n = sqlite3_column_count(stmt);
    m_fields.assign(std::size_t(n), FieldDef());
    for (int i = 0; i < n; ++i) {
        FieldDef &f = m_fields[std::size_t(i)];
        f.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        const char *decl = sqlite3_column_decltype(stmt, i);
        f.table = table ? QString::fromUtf8(table) : QString();
        f.origin = origin ? QString::fromUtf8(origin) : QString();
        f.declType = decl ? QString::fromUtf8(decl) : QString();
        f.kind = kindOfDeclType(f.declType, &f.maxLength);
        f.caption = m_captions.value(f.name.toUpper());
        if (table && origin) {
            int notNull = 0, primaryKey = 0, autoInc = 0;
            const char *dataType = nullptr, *collation = nullptr;
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt, i), table, origin, &dataType,
                                              &collation, &notNull, &primaryKey, &autoInc)
                == SQLITE_OK) {
                // A text primary key does not count as the key here; such rows are found through
                // locateRowId() instead.
                f.isKey = primaryKey && f.kind == FieldKind::Integer;
                f.nocase = collation && qstricmp(collation, "NOCASE") == 0;
            }
        }
    }
}

// The caller owns the statement and finalizes it, after a failure too. Cells are stored by the
// type of the value, not of the column, because SQLite lets an integer column hold a text; the
// formatting methods therefore look at both the tag and the field's kind.
void Query::fetch(sqlite3_stmt *stmt)
{
    const int n = int(m_fields.size());
    m_store->reset(n);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int row = m_store->appendRow();
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                m_store->setInt(row, c, sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                m_store->setReal(row, c, sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT: {
                // The text is asked for before its length: sqlite3_column_text() may convert the
                // value, and the byte count must be that of the converted text.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                m_store->setTextUtf8(row, c, text, sqlite3_column_bytes(stmt, c));
                break;
            }
            case SQLITE_BLOB:
                m_store->setBlob(row, c, QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                                    sqlite3_column_bytes(stmt, c)));
                break;
            // For NULL, nothing is written to the new cell.
            default:
                break;
            }
        }
    }
    // Any other code means the rows broke off early; without this check a partial result would
    // pass for a complete one.
    if (rc != SQLITE_DONE)
        m_connection->raise(m_sql);
}

// Decides what can be written. Without an explicit table the columns must come from one base
// table, expressions not counted; a join of two tables leaves m_updateTable empty, and inserting,
// editing and deleting are refused. With an explicit table, its own columns in a join become
// writable and the others stay read-only.
void Query::resolveUpdateTable()
{
    if (!m_updateTableExplicit) {
        QString table;
        bool single = true;
        for (const FieldDef &f : m_fields) {
            if (f.table.isEmpty())
                continue;
            if (table.isEmpty())
                table = f.table;
            else if (table.compare(f.table, Qt::CaseInsensitive) != 0)
                single = false;
        }
        m_updateTable = single ? table : QString();
    }
    m_keyIndex = -1;
    for (int i = 0; i < int(m_fields.size()); ++i) {
        FieldDef &f = m_fields[std::size_t(i)];
        f.writable = !m_updateTable.isEmpty() && !f.origin.isEmpty()
                     && f.table.compare(m_updateTable, Qt::CaseInsensitive) == 0;
        // A column selected twice is written once, by its first occurrence.
        for (int j = 0; j < i && f.writable; ++j)
            if (m_fields[std::size_t(j)].writable
                && m_fields[std::size_t(j)].origin.compare(f.origin, Qt::CaseInsensitive) == 0)
                f.writable = false;
        // The key must be writable, and so belong to the update table: the key of another joined
        // table would address the wrong rows.
        if (f.writable && f.isKey && m_keyIndex < 0)
            m_keyIndex = i;
    }
}

// Pending input is dropped, not posted; a caller that wants it saved calls checkBrowseMode() or
// post() first. The SQL text, the parameters, the sort keys and the captions stay for the next
// open().
void Query::close()
{
    if (m_state == DataSetState::Inactive)
        return;
    m_state = DataSetState::Inactive;
    m_fields.clear();
    m_store->reset(0);
    // The rows go, and with them what their order and sorts held.
    std::vector<int>().swap(m_order);
    std::vector<int>().swap(m_baseRank);
    std::vector<int>().swap(m_rankSlots);
    m_sortWorkspace.release();
    m_buffer.clear();
    m_original.clear();
    m_assigned.clear();
    m_modified = false;
    m_current = -1;
    m_eof = m_bof = true;
    m_keyIndex = -1;
    // Without rows there is nothing for a rollback to restore, so the log goes and the set leaves
    // the connection's list.
    m_undoLog.clear();
    if (m_connection)
        m_connection->delist(this);
    notify(Change::Reset, -1);
    emit stateChanged();
    emit afterClose();
}

// Any open result is closed first. The number returned is that of Connection::execute(), which
// postEdit() and deleteRecord() read as the count of rows changed.
int Query::execSql()
{
    if (!m_connection)
        throw DbError(QStringLiteral("数据库未连接"), m_sql);
    close();
    return m_connection->execute(m_sql, m_params);
}

void Query::requery()
{
    QVariant key;
    // The key and its name are taken before open(), which clears rows and fields. The record is
    // then found by key rather than by position, so it stays current when rows before it came or
    // went. When it is gone, the set stays on the first row.
    if (isActive() && m_keyIndex >= 0 && m_current >= 0)
        key = fieldValue(m_keyIndex);
    const QString keyName = keyField();
    open();
    if (!isNullValue(key))
        locate(keyName, key);
}

int Query::recordCount() const
{
    return int(m_order.size());
}

// Methods that must send row notices between the change of state and its signal set m_state
// directly and emit stateChanged() themselves.
void Query::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Query::notify(Change change, int row)
{
    // While controls are disabled, notices are merged into one Reset that enableControls() sends,
    // since the single row numbers could be out of date by then.
    if (m_disableCount > 0) {
        m_pendingReset = true;
        return;
    }
    emit dataChanged(change, row);
}

void Query::disableControls()
{
    ++m_disableCount;
}

// Calls nest: after two calls of disableControls() the first enable sends nothing and the second
// sends the held Reset. A surplus call returns at once, so the count cannot go below zero.
void Query::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingReset) {
        m_pendingReset = false;
        emit dataChanged(Change::Reset, -1);
        emit currentRowChanged(m_current);
    }
}

// Lets listeners put input they still hold into the buffer before it is judged or written.
void Query::updateRecord()
{
    if (isEditing())
        emit updateRecordRequested();
}

// Ends an edit before the current row changes: posts when a field was set, else cancels.
// updateRecord() comes first because input handed in there can set m_modified. When post() throws,
// the exception passes through the navigation methods before they move, so the set stays on the
// row being edited.
void Query::checkBrowseMode()
{
    if (!isEditing())
        return;
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

// Callers pass a position in range, or -1 for an empty set. forceScroll is for cases where the
// position is unchanged but another record now lies there, as after deleting a row in the middle.
// afterScroll goes out even while controls are disabled; currentRowChanged then waits for
// enableControls().
void Query::moveTo(int row, bool forceScroll)
{
    const int previous = m_current;
    m_current = row;
    if (row != previous || forceScroll) {
        if (m_disableCount == 0)
            emit currentRowChanged(m_current);
        else
            m_pendingReset = true;
        emit afterScroll();
    }
}

void Query::first()
{
    requireActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_order.empty();
    moveTo(m_order.empty() ? -1 : 0);
}

void Query::last()
{
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_order.empty();
    // For an empty set this gives -1, the mark for no current row.
    moveTo(int(m_order.size()) - 1);
}

// m_eof is set by trying to go past the last row, not by reaching it. With three rows, two calls
// reach index 2 and the third stays there and sets m_eof, so a loop that runs until the end
// handles the last row too. prior() treats m_bof the same way.
void Query::next()
{
    requireActive();
    checkBrowseMode();
    if (m_current + 1 >= int(m_order.size())) {
        m_eof = true;
        return;
    }
    m_bof = m_eof = false;
    moveTo(m_current + 1);
}

void Query::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_bof = m_eof = false;
    moveTo(m_current - 1);
}

// With 10 rows and the current index 7, moveBy(5) aims at 12: m_eof is set and the row becomes 9.
// Going past the start sets m_bof and stops at 0.
void Query::moveBy(int distance)
{
    requireActive();
    checkBrowseMode();
    if (m_order.empty())
        return;
    const int target = m_current + distance;
    const int last = int(m_order.size()) - 1;
    m_eof = target > last;
    m_bof = target < 0;
    moveTo(std::clamp(target, 0, last));
}

// Record numbers count from 1 and are clamped: 0 goes to the first row, a number beyond the count
// to the last.
void Query::setRecNo(int recNo)
{
    requireActive();
    checkBrowseMode();
    if (m_order.empty())
        return;
    m_bof = m_eof = false;
    moveTo(std::clamp(recNo - 1, 0, int(m_order.size()) - 1));
}

// Searches in view order from the first row, not from the current one, and stops at the first
// match. The value is converted as for an assignment, so "12" finds 12 in an integer column, and
// text that is no number throws instead of returning false. Texts must match in letter case, even
// in a NOCASE column. Without a match the current row stays.
bool Query::locate(const QString &fieldName, const QVariant &value)
{
    requireActive();
    checkBrowseMode();
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw DbError(QStringLiteral("找不到字段 %1").arg(fieldName), m_sql);
    const QVariant wanted = convertForField(col, value);
    for (int pos = 0; pos < int(m_order.size()); ++pos) {
        if (sameValue(storedValue(m_order[std::size_t(pos)], col), wanted)) {
            m_bof = m_eof = false;
            moveTo(pos);
            return true;
        }
    }
    return false;
}

// A bookmark is the physical row index, so it survives sorting and the deletion of other rows.
// Opening again numbers the rows anew, and an old bookmark may then fit another record.
Query::Bookmark Query::bookmark() const
{
    return m_current < 0 ? -1 : m_order[std::size_t(m_current)];
}

bool Query::bookmarkValid(Bookmark bookmark) const
{
    // A deleted row leaves m_order, which makes its bookmark invalid although the store still has
    // the row.
    return bookmark >= 0 && std::find(m_order.begin(), m_order.end(), int(bookmark)) != m_order.end();
}

void Query::gotoBookmark(Bookmark bookmark)
{
    requireActive();
    checkBrowseMode();
    const auto it = std::find(m_order.begin(), m_order.end(), int(bookmark));
    if (it == m_order.end())
        throw DbError(QStringLiteral("找不到书签所指的记录"), m_sql);
    m_bof = m_eof = false;
    moveTo(int(it - m_order.begin()));
}

// When two result columns share a name, the first one is found.
int Query::fieldIndex(const QString &name) const
{
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field Query::fieldByName(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("找不到字段 %1").arg(name), m_sql);
    return Field(this, i);
}

// Unlike fieldByName(), a missing column gives an invalid handle, which reads as null and ignores
// writes.
Field Query::findField(const QString &name)
{
    const int i = fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

void Query::setFieldCaption(const QString &name, const QString &caption)
{
    // Kept under the upper-case name, as describeColumns() looks it up, so a caption may be given
    // before the set is opened and holds for later openings too.
    m_captions.insert(name.toUpper(), caption);
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[std::size_t(i)].caption = caption;
}

QString Query::keyField() const
{
    return m_keyIndex < 0 ? QString() : m_fields[std::size_t(m_keyIndex)].name;
}

// An empty name hands the choice back to resolveUpdateTable(), which derives the table from the
// columns.
void Query::setUpdateTable(const QString &table)
{
    m_updateTable = table;
    m_updateTableExplicit = !table.isEmpty();
    if (isActive())
        resolveUpdateTable();
}

QVariant Query::storedValue(int physical, int col) const
{
    return m_store->variantAt(physical, col);
}

// During an edit the current row is read from m_buffer, so callers see values not yet posted.
// storedValue() bypasses the buffer and shows what was last fetched or posted.
QVariant Query::valueAt(int row, int col) const
{
    if (row < 0 || row >= int(m_order.size()) || col < 0 || col >= int(m_fields.size()))
        return QVariant();
    if (row == m_current && isEditing())
        return m_buffer[std::size_t(col)];
    return storedValue(m_order[std::size_t(row)], col);
}

bool Query::isNullAt(int row, int col) const
{
    if (row == m_current && isEditing())
        return isNullValue(m_buffer[std::size_t(col)]);
    if (row < 0 || row >= int(m_order.size()))
        return true;
    // The cell's tag answers the question, so no QVariant is built for a stored row.
    return m_store->tag(m_order[std::size_t(row)], col) == RowStore::Null;
}

// Returns false and leaves out untouched for nulls, texts and positions outside the set. A number
// held as text does not count: "12" in a text cell gives false.
bool Query::numberAt(int row, int col, double &out) const
{
    if (row < 0 || row >= int(m_order.size()) || col < 0 || col >= int(m_fields.size()))
        return false;
    if (row == m_current && isEditing()) {
        const QVariant &value = m_buffer[std::size_t(col)];
        if (!isNumeric(value))
            return false;
        out = value.toDouble();
        return true;
    }
    const RowStore::Cell cell = m_store->cellAt(m_order[std::size_t(row)], col);
    switch (cell.tag) {
    case RowStore::Int:
        out = double(cell.i);
        return true;
    case RowStore::Real:
        out = cell.d;
        return true;
    default:
        return false;
    }
}

// The field's kind decides the form of a number, while a text found in a date or integer column is
// shown as it stands. Other doubles get 15 significant digits, which hides binary rounding: 0.1 +
// 0.2 shows as 0.3.
QString Query::formatValue(int col, const QVariant &value) const
{
    if (isNullValue(value))
        return QString();
    switch (m_fields[std::size_t(col)].kind) {
    case FieldKind::Date:
        return isNumeric(value) ? formatDaySerial(value.toDouble()) : value.toString();
    case FieldKind::Integer:
        return isNumeric(value) ? QString::number(value.toLongLong()) : value.toString();
    default:
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    }
}

QString Query::displayTextAt(int row, int col) const
{
    if (row < 0 || row >= int(m_order.size()) || col < 0 || col >= int(m_fields.size()))
        return QString();
    if (row == m_current && isEditing())
        return formatValue(col, valueAt(row, col));
    // The common case of a grid cell: straight from the store, without a QVariant.
    const int physical = m_order[std::size_t(row)];
    const FieldKind kind = m_fields[std::size_t(col)].kind;
    switch (m_store->tag(physical, col)) {
    case RowStore::Null:
        return QString();
    case RowStore::Text:
        return m_store->textAt(physical, col).toString();
    // A day serial may be stored as an integer or as a real, so both cases look for the Date kind.
    case RowStore::Int:
        if (kind != FieldKind::Date)
            return QString::number(m_store->intAt(physical, col));
        return formatDaySerial(double(m_store->intAt(physical, col)));
    case RowStore::Real:
        if (kind == FieldKind::Date)
            return formatDaySerial(m_store->realAt(physical, col));
        if (kind == FieldKind::Integer)
            return QString::number(qint64(m_store->realAt(physical, col)));
        return QString::number(m_store->realAt(physical, col), 'g', 15);
    default:
        return formatValue(col, valueAt(row, col));
    }
}

// UTF-8 counterpart of displayTextAt(): it formats numbers in a stack buffer and writes into the
// caller's string, whose capacity can serve from cell to cell. A row being edited takes the way
// through QString.
void Query::displayTextUtf8At(int row, int col, std::string &out) const
{
    out.clear();
    if (row < 0 || row >= int(m_order.size()) || col < 0 || col >= int(m_fields.size()))
        return;
    const auto fromQString = [&out](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        out.assign(utf8.constData(), std::size_t(utf8.size()));
    };
    if (row == m_current && isEditing())
        return fromQString(displayTextAt(row, col));
    const int physical = m_order[std::size_t(row)];
    const FieldKind kind = m_fields[std::size_t(col)].kind;
    // Sized for the longer of the two formats, as number and date texts are both written here.
    char buf[std::max(kNumberTextSize, kDayTextSize)];
    int n = -1;
    const RowStore::Cell cell = m_store->cellAt(physical, col);
    switch (cell.tag) {
    case RowStore::Null:
        return;
    case RowStore::Text:
        utf8Text(cell.text, out);
        return;
    case RowStore::Int:
        n = kind == FieldKind::Date ? formatDaySerial(double(cell.i), buf, sizeof buf) : integerText(cell.i, buf);
        break;
    case RowStore::Real:
        if (kind == FieldKind::Date)
            n = formatDaySerial(cell.d, buf, sizeof buf);
        else if (kind == FieldKind::Integer)
            n = integerText(qint64(cell.d), buf);
        else
            n = realText(cell.d, buf);
        break;
    default:
        break;
    }
    // Still negative when no case above handled the tag or the formatter returned no length;
    // displayTextAt() then does the cell.
    if (n < 0)
        return fromQString(displayTextAt(row, col));
    out.assign(buf, std::size_t(n));
}

QVariant Query::fieldValue(int col) const
{
    return m_current < 0 ? QVariant() : valueAt(m_current, col);
}

// Turns an assigned value into the form the buffer, the store and the engine get: text, qint64,
// double, day serial or bytes. Null stays null for any kind. Blank text becomes null for numbers
// and dates but stays text in a text column. A value that does not fit throws, before the caller
// has stored anything.
QVariant Query::convertForField(int col, const QVariant &value) const
{
    if (isNullValue(value))
        return QVariant();
    const FieldDef &f = m_fields[std::size_t(col)];
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    switch (f.kind) {
    case FieldKind::Text: {
        const QString s = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 15)
                                                               : value.toString();
        // The limit counts UTF-16 units, as QString::size() does, so a character beyond U+FFFF
        // uses two.
        if (f.maxLength > 0 && s.size() > f.maxLength)
            throw DbError(QStringLiteral("%1 最多 %2 个字符").arg(f.title()).arg(f.maxLength));
        return s;
    }
    case FieldKind::Integer: {
        const auto refuse = [&f](const QString &shown) {
            return DbError(QStringLiteral("'%1' 不是 %2 的有效整数值").arg(shown, f.title()));
        };
        qint64 v = 0;
        if (isText) {
            // Text must be written as a whole number: " 12 " is taken and "12.0" refused, while
            // the double 12.0 is accepted further down.
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            v = t.toLongLong(&ok);
            if (!ok)
                throw refuse(text);
        } else {
            if (!isNumeric(value))
                throw refuse(value.toString());
            const double d = value.toDouble();
            // Refuses 12.5, and NaN as well, which is unequal to everything.
            if (d != std::floor(d))
                throw refuse(value.toString());
            // The range is tested on the double before the conversion, because a value such as
            // 1e300 has no qint64 that could be tested afterwards.
            if (d < double(kIntegerColumnMin) || d > double(kIntegerColumnMax))
                throw DbError(integerRangeMessage(value.toString(), f.title()));
            v = value.toLongLong();
        }
        // Catches text such as "3000000000", which fits a qint64 but not a 32-bit column.
        if (!fitsIntegerColumn(v))
            throw DbError(integerRangeMessage(isText ? text : value.toString(), f.title()));
        return QVariant(v);
    }
    case FieldKind::Float: {
        const auto refuse = [&f](const QString &shown) {
            return DbError(QStringLiteral("'%1' 不是 %2 的有效数值").arg(shown, f.title()));
        };
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            const double v = t.toDouble(&ok);
            if (!ok)
                throw refuse(text);
            return QVariant(v);
        }
        if (!isNumeric(value))
            throw refuse(value.toString());
        return QVariant(value.toDouble());
    }
    case FieldKind::Date: {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().isValid() ? QVariant(toDaySerial(value.toDate())) : QVariant();
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? QVariant(toDaySerial(value.toDateTime())) : QVariant();
        // A number is taken to be a day serial already.
        if (isNumeric(value))
            return QVariant(value.toDouble());
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        const auto serial = parseDateText(t);
        if (!serial)
            throw DbError(QStringLiteral("'%1' 不是 %2 的有效日期").arg(value.toString(), f.title()));
        return QVariant(*serial);
    }
    case FieldKind::Blob:
        return QVariant(value.toByteArray());
    // A column of unknown kind takes the value as it is, except that dates become day serials, as
    // in date columns.
    default:
        if (value.typeId() == QMetaType::QDate)
            return QVariant(toDaySerial(value.toDate()));
        if (value.typeId() == QMetaType::QDateTime)
            return QVariant(toDaySerial(value.toDateTime()));
        return value;
    }
}

void Query::setFieldValue(int col, const QVariant &value)
{
    if (!isEditing())
        throw DbError(kNotEditing, m_sql);
    // Conversion comes first, so a refused value leaves the buffer and the flags alone.
    const QVariant converted = convertForField(col, value);
    m_buffer[std::size_t(col)] = converted;
    // Tells postInsert() to name the column. Setting null marks it too, so NULL is written rather
    // than the table's default.
    m_assigned[std::size_t(col)] = true;
    m_modified = true;
    emit fieldChanged(col);
    notify(Change::RowChanged, m_current);
}

void Query::append()
{
    insertRowAt(-1);
}

void Query::insert()
{
    insertRowAt(m_current);
}

// The new row gets its place in the store and in m_order at once, so views can show it while it is
// edited; its values stay in m_buffer until post(). A negative position appends, which is also
// what insert() does on an empty set, where m_current is -1.
void Query::insertRowAt(int position)
{
    requireActive();
    // An earlier edit must end before its buffer is reused for the new row.
    checkBrowseMode();
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("此查询的结果不能修改"), m_sql);
    const int physical = m_store->appendRow();
    // -1 appends after the last row; an insert goes before the current row.
    position = position < 0 ? int(m_order.size()) : std::max(position, 0);
    m_order.insert(m_order.begin() + position, physical);
    m_buffer.assign(m_fields.size(), QVariant());
    m_original = m_buffer;
    m_assigned.assign(m_fields.size(), false);
    m_modified = false;
    m_current = position;
    m_bof = m_eof = false;
    m_state = DataSetState::Insert;
    notify(Change::RowInserted, position);
    emit stateChanged();
    // Sent when the state is Insert and the buffer is ready, so a handler can fill in values with
    // setFieldValue(); doing so marks the row as modified.
    emit newRecord();
    // Forced, because m_current already equals position and no scroll signal would follow
    // otherwise.
    moveTo(position, true);
}

// Copies the stored row into m_buffer and keeps a second copy in m_original, against which
// postEdit() compares. Nothing is locked or read again in the database, so another user's change
// comes to light at post(). On an empty set it starts a new row instead.
void Query::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (m_order.empty()) {
        append();
        return;
    }
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("此查询的结果不能修改"), m_sql);
    const int physical = m_order[std::size_t(m_current)];
    m_buffer.resize(m_fields.size());
    for (int c = 0; c < int(m_fields.size()); ++c)
        m_buffer[std::size_t(c)] = storedValue(physical, c);
    m_original = m_buffer;
    m_assigned.assign(m_fields.size(), false);
    m_modified = false;
    setState(DataSetState::Edit);
}

void Query::writeRow(int physical, const std::vector<QVariant> &values)
{
    for (int c = 0; c < int(values.size()); ++c)
        m_store->setVariant(physical, c, values[std::size_t(c)]);
}

// Names the writable columns that were assigned, so the others get the table's defaults. The key
// is left out, even one set by hand, for the engine to give. With no column to name it uses
// DEFAULT VALUES, as SQL does not allow an empty column list.
void Query::postInsert()
{
    QStringList columns, placeholders;
    QVariantMap params;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        const FieldDef &f = m_fields[std::size_t(c)];
        if (!f.writable || f.isKey || !m_assigned[std::size_t(c)])
            continue;
        const QString p = QStringLiteral("p%1").arg(c);
        columns << quoteName(f.origin);
        placeholders << QLatin1Char(':') + p;
        params.insert(p, m_buffer[std::size_t(c)]);
    }
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(m_updateTable))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteName(m_updateTable), columns.join(QLatin1Char(',')),
                                       placeholders.join(QLatin1Char(',')));
    m_connection->execute(sql, params);
    // Read the new row back: its key, and the defaults the database gave it.
    const qint64 key = m_connection->lastInsertId();
    QStringList select;
    QList<int> cols;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        if (m_fields[std::size_t(c)].writable) {
            select << quoteName(m_fields[std::size_t(c)].origin);
            cols << c;
        }
    }
    // Searching by rowid works even when the result has no key column.
    const QString reread = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :k")
                               .arg(select.join(QLatin1Char(',')), quoteName(m_updateTable));
    sqlite3_stmt *stmt = m_connection->prepare(reread, {{QStringLiteral("k"), key}});
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < cols.size(); ++i) {
            QVariant v;
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: v = QVariant(qint64(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: v = QVariant(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT:
                v = QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                               sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                v = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                        sqlite3_column_bytes(stmt, i)));
                break;
            default: break;
            }
            // The values read back replace the entered ones in m_buffer, which post() then writes
            // to the store.
            m_buffer[std::size_t(cols[i])] = v;
        }
    }
    sqlite3_finalize(stmt);
}

// Writes the columns whose value differs from the one read. With a key column ID, changing column
// 2, named A, from 5 to 7 gives UPDATE "T" SET "A" = :v2 WHERE "ID" = :k AND "A" IS :o2, with v2 =
// 7 and o2 = 5. Columns left alone are not checked, so two users who change different columns of
// one row do not collide.
void Query::postEdit()
{
    QStringList sets, checks;
    QVariantMap params;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        const FieldDef &f = m_fields[std::size_t(c)];
        if (!f.writable || f.isKey || sameValue(m_buffer[std::size_t(c)], m_original[std::size_t(c)]))
            continue;
        const QString v = QStringLiteral("v%1").arg(c), o = QStringLiteral("o%1").arg(c);
        sets << quoteName(f.origin) + QLatin1String(" = :") + v;
        // The row must still hold what we read, or another user changed it meanwhile.
        checks << quoteName(f.origin) + QLatin1String(" IS :") + o;
        params.insert(v, m_buffer[std::size_t(c)]);
        params.insert(o, m_original[std::size_t(c)]);
    }
    // Fields were set to the values they already had: the post succeeds without a statement.
    if (sets.isEmpty())
        return;
    QString keyColumn;
    if (m_keyIndex >= 0) {
        keyColumn = quoteName(m_fields[std::size_t(m_keyIndex)].origin);
        // The key as read, since the one in the buffer may have been set to something else.
        params.insert(QStringLiteral("k"), m_original[std::size_t(m_keyIndex)]);
    } else {
        keyColumn = QStringLiteral("rowid");
        params.insert(QStringLiteral("k"), locateRowId(m_original));
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :k AND %4")
                            .arg(quoteName(m_updateTable), sets.join(QLatin1Char(',')), keyColumn,
                                 checks.join(QLatin1String(" AND ")));
    // No row matched: it is gone or one of the old values differs. Throwing here keeps the set in
    // the Edit state with the input still in the buffer.
    if (m_connection->execute(sql, params) == 0)
        throw DbError(QStringLiteral("无法为更新定位行。该行可能已被删除,或已被其他用户修改。"), sql);
}

qint64 Query::locateRowId(const std::vector<QVariant> &values) const
{
    // Without the key among the columns, the row is the one table row that holds every
    // selected value as read; none or several is an error, never a guess.
    QStringList checks;
    QVariantMap params;
    for (int c = 0; c < int(m_fields.size()); ++c) {
        const FieldDef &f = m_fields[std::size_t(c)];
        if (!f.writable)
            continue;
        const QString o = QStringLiteral("o%1").arg(c);
        // IS instead of =, here and in postEdit(), because = does not match a null with a null.
        checks << quoteName(f.origin) + QLatin1String(" IS :") + o;
        params.insert(o, values[std::size_t(c)]);
    }
    // Two rows are enough to tell a single match from several, so the engine need not look for
    // more.
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 2")
                            .arg(quoteName(m_updateTable), checks.join(QLatin1String(" AND ")));
    sqlite3_stmt *stmt = m_connection->prepare(sql, params);
    QList<qint64> found;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found << sqlite3_column_int64(stmt, 0);
    // Finalized before the checks below can throw, so the statement is not left open.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->raise(sql);
    if (found.isEmpty())
        throw DbError(QStringLiteral("无法为更新定位行。该行可能已被删除,或已被其他用户修改。"), sql);
    if (found.size() > 1)
        throw DbError(QStringLiteral("无法确定要修改的行:表中有多行内容完全相同。"), sql);
    return found.first();
}

// The SQL runs first and memory follows: when postInsert() or postEdit() throws, the state and
// m_modified stay as they were, so the user can correct the input and post again. The row keeps
// its place even when a sorted column changed; the next sort moves it.
void Query::post()
{
    requireActive();
    if (!isEditing())
        return;
    // The listeners of these two signals may still change the buffer, so both come before it is
    // copied and written.
    updateRecord();
    emit beforePost();
    const bool inserting = m_state == DataSetState::Insert;
    const int physical = m_order[std::size_t(m_current)];
    // Filled before the SQL runs, because postInsert() overwrites m_buffer with what the table
    // then holds, and an undo must bring back what the user entered.
    UndoEntry entry;
    entry.kind = UndoEntry::Posted;
    entry.physical = physical;
    entry.wasInsert = inserting;
    entry.userValues = m_buffer;
    entry.assigned = m_assigned;
    entry.before = m_original;
    if (inserting)
        postInsert();
    else
        postEdit();
    writeRow(physical, m_buffer);
    recordUndo(std::move(entry));
    m_modified = false;
    setState(DataSetState::Browse);
    notify(Change::RowChanged, m_current);
    emit afterPost();
}

// Takes over a value that was saved by other means: it writes the store, runs no SQL and logs no
// undo entry, so a rollback does not take it back here. It is refused during an edit because
// post() would write the older buffer over it.
void Query::assumeFieldValue(const QString &name, const QVariant &value)
{
    requireActive();
    if (isEditing())
        throw DbError(QStringLiteral("数据集正在编辑，不能接收已保存的值"), m_sql);
    if (m_current < 0)
        throw DbError(QStringLiteral("数据集没有当前记录"), m_sql);
    const int col = fieldIndex(name);
    if (col < 0)
        throw DbError(QStringLiteral("找不到字段 %1").arg(name), m_sql);
    m_store->setVariant(m_order[std::size_t(m_current)], col, convertForField(col, value));
    notify(Change::RowChanged, m_current);
}

// An edited row shows its stored values again, which the edit did not touch. A new row leaves
// m_order, while its row in the store stays behind unused. When a row appended at index 4 is
// cancelled, four rows remain and index 3 becomes current.
void Query::cancel()
{
    if (!isEditing())
        return;
    const int position = m_current;
    const bool inserting = m_state == DataSetState::Insert;
    m_modified = false;
    // Set before the notices below, so that a listener reading the row gets the store and not the
    // dropped buffer.
    m_state = DataSetState::Browse;
    if (inserting) {
        removeFromOrder(position);
        m_current = m_order.empty() ? -1 : std::min(position, int(m_order.size()) - 1);
        m_eof = m_bof = m_order.empty();
    } else {
        notify(Change::RowChanged, position);
    }
    emit stateChanged();
    emit afterCancel();
    if (inserting)
        moveTo(m_current, true);
}

// The row stays in the store. The physical indexes in bookmarks and undo entries therefore keep
// their meaning, and an undone delete can put the row back.
void Query::removeFromOrder(int position)
{
    m_order.erase(m_order.begin() + position);
    notify(Change::RowRemoved, position);
}

// A row still being inserted is not in the table yet, so it is cancelled without SQL. Otherwise
// the DELETE runs first and the row leaves the view once it took effect. The position then shows
// the row that followed, or the new last one.
void Query::deleteRecord()
{
    requireActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_order.empty())
        throw DbError(kEmpty, m_sql);
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("此查询的结果不能修改"), m_sql);
    emit beforeDelete();
    const int position = m_current;
    const int physical = m_order[std::size_t(position)];
    QVariant key;
    QString keyColumn;
    // With a key the row is found by it alone, whatever others changed in the row. Without one,
    // the stored values must match exactly one row of the table.
    if (m_keyIndex >= 0) {
        key = storedValue(physical, m_keyIndex);
        keyColumn = quoteName(m_fields[std::size_t(m_keyIndex)].origin);
    } else {
        std::vector<QVariant> row(m_fields.size());
        for (int c = 0; c < int(m_fields.size()); ++c)
            row[std::size_t(c)] = storedValue(physical, c);
        key = locateRowId(row);
        keyColumn = QStringLiteral("rowid");
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = :k").arg(quoteName(m_updateTable), keyColumn);
    if (m_connection->execute(sql, {{QStringLiteral("k"), key}}) == 0)
        throw DbError(QStringLiteral("无法定位要删除的行,它可能已被其他用户删除。"), sql);
    UndoEntry entry;
    entry.kind = UndoEntry::Deleted;
    entry.physical = physical;
    entry.position = position;
    recordUndo(std::move(entry));
    removeFromOrder(position);
    m_current = m_order.empty() ? -1 : std::min(position, int(m_order.size()) - 1);
    m_eof = m_bof = m_order.empty();
    emit afterDelete();
    moveTo(m_current, true);
}

// Outside a transaction there is nothing to roll back, so no entry is kept. The level records how
// deep the transaction was nested, so that undoing an inner level leaves the outer one's changes
// in place.
void Query::recordUndo(UndoEntry entry)
{
    if (!m_connection || !m_connection->inTransaction())
        return;
    entry.level = m_connection->transactionLevel();
    m_undoLog.push_back(std::move(entry));
    m_connection->enlist(this);
}

// Entries of a finished inner level pass to the one around it: releasing level 2 turns their level
// into 1, and undoing level 1 later takes them back too.
void Query::releaseTransactionLevel(int level)
{
    for (UndoEntry &e : m_undoLog)
        if (e.level >= level)
            e.level = level - 1;
}

void Query::forgetTransaction()
{
    m_undoLog.clear();
}

// Takes back this level's changes and those of deeper ones, newest first. The order matters
// because a delete's position holds for the rows as they stood at that moment. With rows A, B, C,
// deleting A and then B logs position 0 twice; undoing puts B at 0 and then A at 0, which gives A,
// B, C again.
void Query::undoTransactionLevel(int level)
{
    // close() has dropped the rows, so there is nothing to rearrange.
    if (!isActive()) {
        m_undoLog.clear();
        return;
    }
    bool restoredEdit = false;
    int editPosition = -1;
    while (!m_undoLog.empty() && m_undoLog.back().level >= level) {
        UndoEntry e = std::move(m_undoLog.back());
        m_undoLog.pop_back();
        if (e.kind == UndoEntry::Deleted) {
            const int pos = std::min(e.position, int(m_order.size()));
            m_order.insert(m_order.begin() + pos, e.physical);
            continue;
        }
        const auto it = std::find(m_order.begin(), m_order.end(), e.physical);
        if (it == m_order.end())
            continue;
        const int pos = int(it - m_order.begin());
        // One row at most can return to editing, and none when an edit is already under way. Other
        // posted rows lose their changes below: new ones leave the order, edited ones get their
        // earlier values back.
        if (!restoredEdit && m_state == DataSetState::Browse) {
            // The last row posted goes back to being edited, with what the user entered,
            // so that saving again tries again.
            restoredEdit = true;
            editPosition = pos;
            m_buffer = e.userValues;
            m_assigned = e.assigned;
            m_original = e.before;
            m_modified = true;
            if (e.wasInsert) {
                // The key belonged to the undone insert; the next post() gets a new one.
                if (m_keyIndex >= 0)
                    m_buffer[std::size_t(m_keyIndex)] = QVariant();
                m_state = DataSetState::Insert;
            } else {
                // The store and m_original both return to the values from before the edit, so the
                // next post() compares against those.
                writeRow(e.physical, e.before);
                m_state = DataSetState::Edit;
            }
        } else if (e.wasInsert) {
            m_order.erase(it);
        } else {
            writeRow(e.physical, e.before);
        }
    }
    if (restoredEdit)
        m_current = editPosition;
    else if (m_current >= int(m_order.size()))
        m_current = int(m_order.size()) - 1;
    m_eof = m_bof = m_order.empty();
    notify(Change::Reset, -1);
    emit stateChanged();
    // Forced, as the position may be the same while another record now lies there.
    moveTo(m_current, true);
}

void Query::applySort()
{
    // The rows in the statement's order (rows added later after them, in the order they came),
    // placed by their rank rather than sorted, so the sort below keeps it for equal keys.
    const std::size_t fetched = m_baseRank.size();
    // Both counts are needed: one row deleted and one added leave m_order at the fetched size, yet
    // it then holds an index beyond m_baseRank.
    if (m_order.size() == fetched && std::size_t(m_store->rowCount()) == fetched) {
        // The rows fetched, no more and no fewer: each goes to its rank.
        for (std::size_t p = 0; p < fetched; ++p)
            m_order[std::size_t(m_baseRank[p])] = int(p);
    } else {
        // The fetched rows' ranks are below their count, and the rows added later are stored
        // after them: a row's own index is a free slot that keeps them in the order they came.
        m_rankSlots.assign(std::size_t(m_store->rowCount()), -1);
        // With ranks {1, 2, 0}, stored row 0 deleted and row 3 added, rows 2, 1 and 3 take the
        // slots 0, 2 and 3. Slot 1 stays -1 and is skipped, giving the order 2, 1, 3.
        for (const int physical : m_order) {
            const std::size_t p = std::size_t(physical);
            const std::size_t slot = p < fetched ? std::size_t(m_baseRank[p]) : p;
            m_rankSlots[slot] = physical;
        }
        std::size_t pos = 0;
        for (const int physical : m_rankSlots)
            if (physical >= 0)
                m_order[pos++] = physical;
    }
    sortRows(m_sortKeys);
}

// Names that match no column are passed over, so sorting by a missing column is no error.
void Query::sortRows(const QList<SortKey> &sortKeys)
{
    std::vector<ColumnOrder> keys;
    for (const SortKey &k : sortKeys) {
        const int col = fieldIndex(k.field);
        if (col >= 0)
            keys.push_back({col, k.descending, m_fields[std::size_t(col)].nocase});
    }
    sortRowsByColumns(*m_store, m_order, keys, m_sortWorkspace);
}

// On a closed set the keys are just kept, and open() applies them. On an open one a running edit
// ends first, so the sort sees posted values. An empty list brings back the statement's order.
void Query::sortBy(const QList<SortKey> &keys)
{
    m_sortKeys = keys;
    if (!isActive())
        return;
    checkBrowseMode();
    // The physical index is remembered across the sort, so the same record stays current at its
    // new position. As the record does not change, no afterScroll is sent.
    const int physical = m_current < 0 ? -1 : m_order[std::size_t(m_current)];
    applySort();
    if (physical >= 0)
        m_current = int(std::find(m_order.begin(), m_order.end(), physical) - m_order.begin());
    notify(Change::Reset, -1);
    if (m_disableCount == 0)
        emit currentRowChanged(m_current);
}

// Counts capacities rather than sizes, since that is what the vectors hold on to. The edit buffer,
// the undo log and the field list are not included.
std::size_t Query::memoryBytes() const
{
    return m_store->memoryBytes() + (m_order.capacity() + m_baseRank.capacity() + m_rankSlots.capacity()) * sizeof(int)
           + m_sortWorkspace.memoryBytes();
}

} // namespace db
