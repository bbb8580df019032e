#pragma once

#include "sheet_table.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace spreadsheet {

// Reads the worksheets of an Excel workbook, .xls (Excel 97-2003 and 5.0/95: the records of
// the workbook stream, the file read once when it is opened) or .xlsx (the sheet XML
// streamed out of the zip), as tables of texts. The kind of file is told by its contents,
// not by its name. Both kinds give the same table for the same workbook.
//
// Every cell shows as text the way a text-mode spreadsheet driver gives it (textOf):
// - texts unchanged (rich text as its plain text);
// - numbers in plain decimal notation, whole numbers without a fraction ("20240115", not
//   "20240115.0"), other numbers with up to 15 significant digits as the sheet shows them
//   (1E+17 as "100000000000000000"); the table keeps them as numbers;
// - cells with a date format as "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" when the time of day is
//   not midnight (the table keeps them as dates); cells with a time format, a date among
//   them, as that format shows the time ("13:30:00", "1:30 PM", "36:00:00" for an elapsed
//   time); a value that is no date (before the first day of the date system, past 9999)
//   stays the number it is;
// - TRUE and FALSE for logical cells; error cells (the table keeps them as errors) as their
//   error text ("#N/A");
// - formulas as the result they were last calculated to, as a cell holding that value; a
//   formula whose result the file does not hold as an error without text.
//
// Anything that makes the file unreadable throws SpreadsheetError with a message that
// names the file; the reader never crashes on a damaged file.
class SpreadsheetReader {
public:
    enum class Format { Xls, Xlsx };

    // Opens the workbook and lists its worksheets.
    explicit SpreadsheetReader(const QString &path);
    ~SpreadsheetReader();
    SpreadsheetReader(const SpreadsheetReader &) = delete;
    SpreadsheetReader &operator=(const SpreadsheetReader &) = delete;

    QString path() const;
    Format format() const;
    // The worksheets in the workbook's order (chart sheets are not listed).
    QStringList sheetNames() const;
    // The cells of worksheet `index` (0 for the first), within the limits given. A workbook
    // without worksheets is refused as damaged.
    SheetTable readSheet(int index, const SheetLimits &limits = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace spreadsheet
