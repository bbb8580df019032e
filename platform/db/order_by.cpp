/*
 * Lets sorted results be produced in memory in the order the engine would give. One function cuts
 * a plain trailing ORDER BY off a statement and returns its terms as sort keys, or nothing when
 * the clause is of another form; Query::open() then fetches without it and sorts the rows itself.
 * The other compares two texts by code point, optionally without ASCII letter case.
 */
#include "order_by.h"

#include <QRegularExpression>

namespace db {

std::optional<TrailingOrderBy> splitTrailingOrderBy(const QString &sql)
{
    // Find the last "order by" outside quotes, comments and brackets.
    qsizetype lastOrder = -1;
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0)
                return std::nullopt;
            // A doubled quote needs no case of its own: in 'it''s' the scan stops at the second
            // quote and the next character opens a new quoted part.
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            return std::nullopt; // comments: leave the statement alone
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            return std::nullopt;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O'))
                   && (i == 0 || !sql.at(i - 1).isLetterOrNumber())) {
            static const QRegularExpression orderBy(QStringLiteral("^order\\s+by\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (orderBy.match(QStringView(sql).mid(i)).hasMatch())
                lastOrder = i;
        }
    }
    if (lastOrder < 0)
        return std::nullopt;
    // The match must reach the end of the text, so a LIMIT, a COLLATE, an expression or a column
    // number makes it fail.
    static const QRegularExpression clause(
        QStringLiteral(R"(^order\s+by\s+((?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*(?:\s+(?:asc|desc))?)"
                       R"((?:\s*,\s*(?:[A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_][A-Za-z0-9_]*(?:\s+(?:asc|desc))?)*)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = clause.match(QStringView(sql).mid(lastOrder));
    if (!m.hasMatch())
        return std::nullopt;
    TrailingOrderBy result;
    result.statement = sql.left(lastOrder);
    for (const QString &term : m.captured(1).split(QLatin1Char(','))) {
        const QStringList words = term.simplified().split(QLatin1Char(' '));
        SortKey key;
        // "a.AI02 desc" gives the field AI02, descending.
        key.field = words.first().section(QLatin1Char('.'), -1);
        key.descending = words.size() > 1 && words.at(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        result.keys << key;
    }
    return result;
}

int compareSqlText(QStringView a, QStringView b, bool nocase)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x == y)
            continue;
        if (nocase) {
            // Folding goes to lower case: 'Z' becomes 122 and sorts after '_' (95), while
            // unfolded, at 90, it sorts before.
            if (x >= u'A' && x <= u'Z')
                x += 32;
            if (y >= u'A' && y <= u'Z')
                y += 32;
            if (x == y)
                continue;
        }
        // Surrogates stand for code points above every other UTF-16 unit.
        const auto rank = [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF ? int(u) + 0x10000 : int(u); };
        // U+1F600 starts with the unit 0xD83D, below U+FF21; ranked as 0x1D83D it sorts above.
        return rank(x) < rank(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace db
