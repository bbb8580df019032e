#pragma once

#include "base_var.h"
#include "sql_conditions.h"

// The classification codes (AS15 of {P}_AS15) that the logged-in user may see in a category:
// "select as15, as15name from {P}_as15 where as15<>'00'", restricted to the user's permitted
// codes of the category when there are any (bound into `bound`), "order by as15".
QString VisibleClassCodesSql(Category category, SqlConditions &bound);
