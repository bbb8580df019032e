#pragma once

#include "core/base_var.h"
#include "report/report_document.h"

#include <QHash>
#include <QVariantMap>

class DbGrid;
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
// Values at their columns' full length: the titles, the responsible and the remarks as long
// as their columns hold (Chinese characters, no spaces), the archive number 48 characters and
// the classification number 23; the other columns as LongestValues gives them.
QVariantMap FullLengthValues(TestDatabase &db, Category c, QChar level);
// How many characters a text column of a table holds.
int ColumnLength(TestDatabase &db, const QString &table, const QString &column);
// A text of words of `length` Chinese characters.
QString FullLengthText(int length);
// Whether a text is a code a grid printout keeps whole: at most 16 characters of Latin letters,
// digits and marks with no more than four Chinese characters ("J001", "1-12",
// "市档发〔2023〕3号", "库房2-1排"), no space.
bool IsShortCode(const QString &text);
// The texts a grid printout shows of those values that print whole: dates, years and other
// numbers, and the codes among the texts (archive numbers, page ranges, fonds, box, file,
// drawing and document numbers, places).
QStringList WholeValues(TestDatabase &db, Category c, QChar level, const QVariantMap &values);
// The values of one level a printout's table test prints: usual ones, the longest usual ones,
// values at their columns' full length, or a sparse row: the usual archive number alone.
enum class ValueSet { Usual, Longest, FullLength, ArchiveNumberOnly };
QVariantMap ValuesOf(TestDatabase &db, Category c, QChar level, ValueSet set);
// The values with those of the shown columns of one level captioned as `byCaption` says.
QVariantMap WithCaptioned(TestDatabase &db, Category c, QChar level, QVariantMap values,
                          const QHash<QString, QVariant> &byCaption);
// The values with every column but the kept ones empty.
QVariantMap OnlyColumns(QVariantMap values, const QStringList &kept);
// A web address of `length` characters.
QString WebAddress(int length);

// Where a laid-out document cuts a value: a text clipped by its box, or a line broken inside
// a run of Latin letters or digits ("2026-12-0" / "5", "27-4" / "0", "J0" / "01"; a long code
// may break at its separators, "BGS-" / "0012"); empty when nothing is cut.
QString CutValue(const report::ReportDocument &doc);

// What a laid-out grid printout gets wrong: a problem the layout reported (a row taller than
// a page, cut), an item outside the page's printable area, a type under 2 mm, a text clipped
// by its box or in a box narrower than one wide character, or one of `whole` (each printed at
// least once) not on one line; empty when nothing.
QString GridPrintoutFault(const report::ReportDocument &doc, const QStringList &whole);

// The short texts a laid-out grid printout breaks over lines: a cell's value of up to
// `values` characters and, when `titles` is not 0, a column title of up to `titles` and the
// titles whose first line holds less than their first two characters; each with where it
// stands, empty when none.
QStringList BrokenShortTexts(const report::ReportDocument &doc, qsizetype values = 6, qsizetype titles = 4);

// A column title of a laid-out grid printout (one page) with less than its first two
// characters on its first line while another column is more than a millimetre wider than its
// cells' lines and its own title's first two characters need; empty when none.
QString NarrowTitleBesideRoom(const report::ReportDocument &doc);

// What a laid-out printout of `grid` leaves out of its cells: read down each column, page
// after page, its cells' lines give every text the column shows, row after row (and its
// footer sum), whole and in order, spaces aside; and every page shows the column titles and
// cells under them.
// Empty when nothing is missing.
QString CellTextNotPrinted(const report::ReportDocument &doc, const DbGrid &grid);
