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
// Ordinary values of the same columns: the archive number of the first codes, two-digit
// numbers, dates, each code list's first code, and texts of a usual length.
QVariantMap UsualValues(TestDatabase &db, Category c, QChar level);
// The texts a grid printout shows of those values that print whole: dates, years and other
// numbers, and the archive numbers, page ranges, fonds, box, file and drawing numbers.
QStringList WholeValues(TestDatabase &db, Category c, QChar level, const QVariantMap &values);
// The values with every column but the kept ones empty.
QVariantMap OnlyColumns(QVariantMap values, const QStringList &kept);
// A web address of `length` characters.
QString WebAddress(int length);

// Where a laid-out document cuts a value: a text clipped by its box, or a line broken inside
// a number ("2026-12-0" / "5", "27-4" / "0"); empty when nothing is cut.
QString CutValue(const report::ReportDocument &doc);

// What a laid-out grid printout gets wrong: a problem the layout reported (a row taller than
// a page, cut), an item beyond the page's printable width, a type under 2 mm, a text clipped
// by its box or in a box narrower than one wide character, or one of `whole` (each printed at
// least once) not on one line; empty when nothing.
QString GridPrintoutFault(const report::ReportDocument &doc, const QStringList &whole);
