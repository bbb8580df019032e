#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace db {

class Query;

enum class FieldKind { Unknown, Integer, Float, Text, Date, Blob };

// What a data set knows of one result column.
struct FieldDef {
    QString name;        // column name as the statement returns it
    QString table;       // base table it comes from, empty for an expression
    QString origin;      // column name in that table
    QString declType;    // declared type of the base column
    FieldKind kind = FieldKind::Unknown;
    int maxLength = 0;   // for texts: VARCHAR(n); 0 is unlimited
    bool isKey = false;  // the table's integer primary key
    bool nocase = false; // texts compare without ASCII letter case (the column's collation)
    bool writable = false;
};

// A handle on one field of a data set's current row (or its edit buffer).
class Field {
public:
    Field() = default;
    Field(Query *query, int index) : m_query(query), m_index(index) {}

    bool isValid() const { return m_query && m_index >= 0; }
    int index() const { return m_index; }
    const FieldDef &def() const;
    QString fieldName() const { return def().name; }
    FieldKind kind() const { return def().kind; }
    int maxLength() const { return def().maxLength; }

    bool isNull() const;
    QVariant value() const;          // integers as qint64, dates as day serials, texts as QString
    QString asString() const;        // dates as "yyyy-mm-dd", empty for null
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    QDateTime asDateTime() const;    // invalid for null
    QString displayText() const;

    // The data set must be in edit or insert state. Texts are converted to the field's
    // kind; a value that does not fit (not a number, not a date, too long) raises DbError.
    void setValue(const QVariant &value);
    void setAsString(const QString &text) { setValue(text); }
    void clear() { setValue(QVariant()); }

private:
    Query *m_query = nullptr;
    int m_index = -1;
};

} // namespace db
