/*
 * Reads and writes one column of a data set's current row through a query pointer and a column
 * index, holding no value itself. Reads go through value(), which asks the query anew, so they
 * follow the current row and its edit buffer. setValue() hands the value to the query, which
 * converts and checks it. A handle without a column reads as null and ignores writes.
 */
#include "field.h"

#include "dates.h"
#include "query.h"

namespace db {

namespace {
// def() returns a reference, so an invalid handle needs a definition that outlives the call.
const FieldDef kNoField;
}

QString FieldDef::title() const
{
    return caption.isEmpty() ? QStringLiteral("字段 ") + name : caption;
}

QString integerRangeMessage(const QString &value, const QString &columnTitle)
{
    return QStringLiteral("'%1' 超出了 %2 的整数范围(%3 至 %4)")
        .arg(value.trimmed(), columnTitle)
        .arg(kIntegerColumnMin)
        .arg(kIntegerColumnMax);
}

const FieldDef &Field::def() const
{
    return isValid() ? m_query->fieldDef(m_index) : kNoField;
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QVariant Field::value() const
{
    return isValid() ? m_query->fieldValue(m_index) : QVariant();
}

QString Field::asString() const
{
    return isValid() ? m_query->formatValue(m_index, value()) : QString();
}

int Field::asInteger() const
{
    return int(asLargeInt());
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    return v.toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return QDateTime();
    if (v.typeId() == QMetaType::QString) {
        // Text that does not parse as a date gives an invalid date-time, the same as null.
        const auto serial = parseDateText(v.toString());
        return serial ? fromDaySerial(*serial) : QDateTime();
    }
    return fromDaySerial(v.toDouble());
}

QString Field::displayText() const
{
    return asString();
}

void Field::setValue(const QVariant &value)
{
    if (isValid())
        m_query->setFieldValue(m_index, value);
}

} // namespace db
