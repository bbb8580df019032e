#pragma once

#include "base_var.h"
#include "sql_conditions.h"

#include <QStringList>

// The classification codes (AS15 of {P}_AS15) a user may see in a category.

// The codes of a list of quoted codes as the login keeps them ("'01','0102','it''s'").
QStringList QuotedCodes(const QString &list);

// "select as15, as15name from {P}_as15 where as15<>'00'", restricted to the logged-in user's
// permitted codes of the category when there are any (bound into `bound`), "order by as15".
QString VisibleClassCodesSql(Category category, SqlConditions &bound);
