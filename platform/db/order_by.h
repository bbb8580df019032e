#pragma once

#include "query.h"

#include <QString>
#include <optional>

namespace db {

// A statement whose last clause is a plain ORDER BY of result columns ("... order by AS14 DESC,
// a.AI02"): the statement without it and the sort keys. Nothing when the clause is missing or
// is anything else (expressions, COLLATE, LIMIT, a clause inside brackets), so the engine
// sorts as written.
struct TrailingOrderBy {
    QString statement;
    QList<SortKey> keys;
};
std::optional<TrailingOrderBy> splitTrailingOrderBy(const QString &sql);

// Text order as the engine's collations give it: code-point order, with NOCASE folding only
// the ASCII letters.
int compareSqlText(QStringView a, QStringView b, bool nocase);

} // namespace db
