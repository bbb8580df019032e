#include "class_codes.h"

QStringList QuotedCodes(const QString &list)
{
    QStringList codes;
    QString current;
    bool inQuotes = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar ch = list.at(i);
        if (inQuotes) {
            if (ch == QLatin1Char('\'')) {
                if (i + 1 < list.size() && list.at(i + 1) == QLatin1Char('\'')) {
                    current += ch;
                    ++i;
                } else {
                    inQuotes = false;
                    codes << current;
                    current.clear();
                }
            } else {
                current += ch;
            }
        } else if (ch == QLatin1Char('\'')) {
            inQuotes = true;
        }
    }
    return codes;
}

QString VisibleClassCodesSql(Category category, SqlConditions &bound)
{
    const QStringList allowed = QuotedCodes(Globals().AllowedClassCodes[std::size_t(category)]);
    QString sql = QStringLiteral("select as15, as15name from %1_as15 where as15<>'00'").arg(categoryPrefix(category));
    if (!allowed.isEmpty()) {
        QStringList names;
        for (const QString &code : allowed)
            names << bound.bind(code);
        sql += QStringLiteral(" and as15 in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return sql + QStringLiteral(" order by as15");
}
