#include "class_codes.h"

#include "base_func.h"

namespace {

QString classCodesSql(Category category, bool withRoot, SqlConditions &bound)
{
    QStringList conditions;
    if (!withRoot)
        conditions << QStringLiteral("as15<>'00'");
    const QStringList allowed = ParseQuotedList(Globals().AllowedClassCodes[std::size_t(category)]);
    if (!allowed.isEmpty()) {
        QStringList names;
        for (const QString &code : allowed)
            names << bound.bind(code);
        conditions << QStringLiteral("as15 in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QString sql = QStringLiteral("select as15, as15name from %1_as15").arg(categoryPrefix(category));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    return sql + QStringLiteral(" order by as15");
}

} // namespace

QString VisibleClassCodesSql(Category category, SqlConditions &bound)
{
    return classCodesSql(category, false, bound);
}

QString ClassCodesSql(Category category, SqlConditions &bound)
{
    return classCodesSql(category, true, bound);
}
