#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The conditions of a list window's last query (its WhereSql) together with the values bound
// to them.
//
// `text` holds zero or more conditions, each beginning with " and ", over the columns of the
// record table without a table alias; it holds neither the base statement nor the ORDER BY.
// `params` holds the value of every placeholder that `text` uses. So:
//   - a list statement is BaseSql + text + ORDER BY, opened with `params`
//     (OpenQuery(*Qry1, BaseSql + WhereSql.text + orderBy, WhereSql.params));
//   - a receiver such as the batch edit applies exactly the same rows with
//     "update W_A set … where 1=1" + text, executed with `params` (plus its own values, whose
//     names must not begin with "w" followed by a digit).
// Values typed by the user enter only through bind(); column and table names in the text come
// from the category prefix and the known generic columns.
struct SqlConditions {
    QString text;
    QVariantMap params;

    bool isEmpty() const { return text.isEmpty(); }

    void clear()
    {
        text.clear();
        params.clear();
    }

    // Keeps the value under a fresh placeholder (":w1", ":w2", …) and returns the placeholder,
    // to be written into a condition: add("AS01 like " + bind("%" + typed + "%")).
    QString bind(const QVariant &value)
    {
        int n = int(params.size()) + 1;
        while (params.contains(QStringLiteral("w%1").arg(n)))
            ++n;
        const QString name = QStringLiteral("w%1").arg(n);
        params.insert(name, value);
        return QLatin1Char(':') + name;
    }

    // Appends " and " followed by the condition.
    void add(const QString &condition) { text += QStringLiteral(" and ") + condition; }
};
