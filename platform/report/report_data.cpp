/*
 * Gives access to report values by table alias, row and field, over rows held in memory or over a
 * query. RowContext pairs an alias with a table and its current row, while ReportData keeps the
 * tables themselves and the providers that make detail tables for a master row. An unknown alias
 * or field yields a null table or an empty value instead of an error.
 */
#include "report_data.h"

#include "db/dates.h"
#include "db/query.h"

namespace report {

int DataTable::fieldIndex(const QString &name) const
{
    // The first of several names that differ only in case wins.
    for (int i = 0, n = fieldCount(); i < n; ++i)
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemoryTable::value(int row, int field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const auto &r = m_rows[std::size_t(row)];
    // Rows may be shorter than others; their missing cells read as empty.
    return field >= 0 && field < int(r.size()) ? r[std::size_t(field)] : QVariant();
}

QueryTable::QueryTable(const db::Query *query) : m_query(query)
{
    // The flags are taken once and their number serves as the field count, so the query must
    // already be active here. One opened later shows no fields.
    if (query && query->isActive())
        for (int i = 0; i < query->fieldCount(); ++i)
            m_isDate.push_back(query->fieldDef(i).kind == db::FieldKind::Date);
}

QueryTable::QueryTable(std::shared_ptr<const db::Query> query) : QueryTable(query.get())
{
    // The delegated constructor has read through the raw pointer; the shared one now keeps the
    // query alive.
    m_owned = std::move(query);
}

int QueryTable::rowCount() const
{
    return m_query && m_query->isActive() ? m_query->recordCount() : 0;
}

int QueryTable::fieldCount() const
{
    return int(m_isDate.size());
}

QString QueryTable::fieldName(int field) const
{
    return m_query->fieldDef(field).name;
}

int QueryTable::fieldIndex(const QString &name) const
{
    return m_query && m_query->isActive() ? m_query->fieldIndex(name) : -1;
}

QVariant QueryTable::value(int row, int field) const
{
    // The field must lie within the field count, as it indexes m_isDate unchecked.
    const QVariant v = m_query->valueAt(row, field);
    if (v.isNull() || !m_isDate[std::size_t(field)])
        return v;
    bool ok = false;
    const double serial = v.toDouble(&ok);
    if (!ok)
        return v;
    const QDateTime dt = db::fromDaySerial(serial);
    // Midnight counts as having no time, so such a value becomes a plain date.
    return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
}

QVariant RowContext::value(const QString &alias, const QString &field) const
{
    const auto it = m_entries.constFind(alias);
    // A negative row means there is no current row.
    if (it == m_entries.cend() || !it->table || it->row < 0)
        return {};
    const int f = it->table->fieldIndex(field);
    return f < 0 ? QVariant() : it->table->value(it->row, f);
}

int RowContext::row(const QString &alias) const
{
    return m_entries.value(alias).row;
}

const DataTable *RowContext::table(const QString &alias) const
{
    return m_entries.value(alias).table;
}

void ReportData::addTable(const QString &alias, std::shared_ptr<DataTable> table)
{
    m_tables.insert(alias, std::move(table));
}

void ReportData::addDetail(const QString &alias, const QString &masterAlias, DetailProvider provider)
{
    m_details.insert(alias, {masterAlias, std::move(provider)});
}

bool ReportData::hasAlias(const QString &alias) const
{
    return m_tables.contains(alias) || m_details.contains(alias);
}

std::shared_ptr<DataTable> ReportData::table(const QString &alias) const
{
    return m_tables.value(alias);
}

std::shared_ptr<DataTable> ReportData::detail(const QString &alias, const QString &masterAlias, int masterRow) const
{
    const auto it = m_details.constFind(alias);
    // A detail answers only for the master it was registered with.
    if (it == m_details.cend() || it->master != masterAlias || !it->provider)
        return nullptr;
    // Asked anew at each call; nothing is cached here.
    return it->provider(masterRow);
}

} // namespace report
