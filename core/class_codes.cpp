#include "class_codes.h"

#include "base_func.h"

QString VisibleClassCodesSql(Category category, SqlConditions &bound)
{
    const QStringList allowed = ParseQuotedList(Globals().AllowedClassCodes[std::size_t(category)]);
    QString sql = QStringLiteral("select as15, as15name from %1_as15 where as15<>'00'").arg(categoryPrefix(category));
    if (!allowed.isEmpty()) {
        QStringList names;
        for (const QString &code : allowed)
            names << bound.bind(code);
        sql += QStringLiteral(" and as15 in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return sql + QStringLiteral(" order by as15");
}
