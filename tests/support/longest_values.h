#pragma once

#include "core/base_var.h"
#include "report/report_document.h"

#include <QVariantMap>

class TestDatabase;

// The longest values a clerk enters in the columns the delivered column definitions show on
// one level ('A' records and volumes, 'B' items) of a category: the archive number the
// delivered composition makes with the category's longest codes, four-digit numbers, page
// ranges, dates, each code list's longest name, and texts as long as each caption's usually
// are. Code columns get codes of the category's lists.
QVariantMap LongestValues(TestDatabase &db, Category c, QChar level);

// Where a laid-out document cuts a value: a text clipped by its box, or a line broken inside
// a number ("2026-12-0" / "5", "27-4" / "0"); empty when nothing is cut.
QString CutValue(const report::ReportDocument &doc);
