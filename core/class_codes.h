#pragma once

#include "base_var.h"
#include "sql_conditions.h"

// Statements of (AS15, AS15NAME) rows of a category's classification table {P}_AS15 in code
// order, restricted to the logged-in user's permitted codes of the category when there are
// any (bound into `bound`).

// Every classification but the root "00" that stands for all of them.
QString VisibleClassCodesSql(Category category, SqlConditions &bound);
// Every classification, the root "00" ("全部") included.
QString ClassCodesSql(Category category, SqlConditions &bound);
