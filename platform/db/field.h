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
    QString caption;     // the name users know the column by ("题名"); empty when none was given

    // How messages name the field: its caption, else "字段" and its name.
    QString title() const;
};

// Integer columns hold what a 32-bit integer holds.
constexpr qint64 kIntegerColumnMin = -2147483647LL - 1;
constexpr qint64 kIntegerColumnMax = 2147483647LL;
inline bool fitsIntegerColumn(qint64 value) { return value >= kIntegerColumnMin && value <= kIntegerColumnMax; }
// The refusal of an integer beyond that range, naming the value and the column's title.
QString integerRangeMessage(const QString &value, const QString &columnTitle);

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
    QString title() const { return def().title(); }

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
