#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class Query;
}

namespace report {

// Read-only rows that a template walks under an alias. Dates are QDate or QDateTime values.
class DataTable {
public:
    virtual ~DataTable() = default;
    virtual int rowCount() const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // -1 when there is no such field (letter case ignored).
    virtual int fieldIndex(const QString &name) const;
};

// Rows held in memory (tests, item lists, grid texts).
class MemoryTable : public DataTable {
public:
    explicit MemoryTable(QStringList fields = {}) : m_fields(std::move(fields)) {}
    void addRow(std::vector<QVariant> row) { m_rows.push_back(std::move(row)); }

    int rowCount() const override { return int(m_rows.size()); }
    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.at(field); }
    QVariant value(int row, int field) const override;

private:
    QStringList m_fields;
    std::vector<std::vector<QVariant>> m_rows;
};

// The rows of an open data set in its current order, read without moving its cursor. The
// data set must stay as it is while the report uses it (the preview is modal over it).
class QueryTable : public DataTable {
public:
    explicit QueryTable(const db::Query *query);
    // Keeps a data set of its own alive as long as the table.
    explicit QueryTable(std::shared_ptr<const db::Query> query);
    int rowCount() const override;
    int fieldCount() const override;
    QString fieldName(int field) const override;
    QVariant value(int row, int field) const override;
    int fieldIndex(const QString &name) const override;

private:
    std::shared_ptr<const db::Query> m_owned;
    const db::Query *m_query;
    std::vector<bool> m_isDate;
};

// The row being printed of each alias, for the variable callback.
class RowContext {
public:
    struct Entry {
        const DataTable *table = nullptr;
        int row = -1;
    };
    // The value of a field of the alias's current row; invalid when there is none.
    QVariant value(const QString &alias, const QString &field) const;
    int row(const QString &alias) const;
    const DataTable *table(const QString &alias) const;

    void set(const QString &alias, const DataTable *table, int row) { m_entries[alias] = {table, row}; }
    void clear(const QString &alias) { m_entries.remove(alias); }

private:
    QHash<QString, Entry> m_entries;
};

// What a report is printed over: tables under their aliases, detail tables fetched per row of
// their master, and the answer to names that are neither fields nor the engine's own.
class ReportData {
public:
    using DetailProvider = std::function<std::shared_ptr<DataTable>(int masterRow)>;
    using VariableCallback = std::function<std::optional<QVariant>(const QString &name, const RowContext &rows)>;

    void addTable(const QString &alias, std::shared_ptr<DataTable> table);
    // Rows of `alias` that belong to one row of `masterAlias`.
    void addDetail(const QString &alias, const QString &masterAlias, DetailProvider provider);
    void setVariableCallback(VariableCallback callback) { m_variables = std::move(callback); }

    bool hasAlias(const QString &alias) const;
    std::shared_ptr<DataTable> table(const QString &alias) const;
    // The detail rows for the master's row; null when `alias` is no detail of `masterAlias`.
    std::shared_ptr<DataTable> detail(const QString &alias, const QString &masterAlias, int masterRow) const;
    // The aliases of the tables (details not included).
    QStringList tableAliases() const { return m_tables.keys(); }
    bool isDetail(const QString &alias) const { return m_details.contains(alias); }
    QString masterOf(const QString &alias) const { return m_details.value(alias).master; }
    const VariableCallback &variableCallback() const { return m_variables; }

private:
    struct Detail {
        QString master;
        DetailProvider provider;
    };
    QHash<QString, std::shared_ptr<DataTable>> m_tables;
    QHash<QString, Detail> m_details;
    VariableCallback m_variables;
};

} // namespace report
