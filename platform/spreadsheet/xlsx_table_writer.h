#pragma once

#include "spreadsheet_error.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace spreadsheet {

// The workbook's path leads to one of the archive's own files (the database's, or a stored
// attachment's place): nothing is written, and the message is the save dialogs' refusal.
class RefusedFileError : public SpreadsheetError {
public:
    using SpreadsheetError::SpreadsheetError;
};

// One cell of a row handed to XlsxTableWriter::writeRowCells: a text in UTF-8 (an empty
// text leaves the cell empty), a number, or a date given as a day serial counted from
// 1899-12-30 (the data sets' own dates). `text` counts only for a text cell.
struct TableCell {
    enum Kind : unsigned char { Text, Number, Date };
    Kind kind = Text;
    double number = 0;
    std::string text;
};

// Writes a new .xlsx workbook with one worksheet ("Sheet1") row by row. writeRow writes
// text cells holding the given texts unchanged (an empty text leaves the cell empty);
// writeRowCells writes texts, numbers and dates. Rows go straight to a temporary file
// (libxlsxwriter's constant-memory mode), so memory does not grow with the number of rows.
// Nothing else is written: no widths or sheet names, and no number format but the dates'.
//
// The file appears only when close() succeeds; a writer destroyed before that leaves no
// file. It is written as every file a clerk chose is (Shell::StagedFile): one of the
// archive's own files is refused with RefusedFileError. Every failure throws SpreadsheetError.
class XlsxTableWriter {
public:
    // The most rows and columns a worksheet holds, and the longest text of a cell.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxCellChars = 32767;

    // Starts the workbook that close() writes to `path` (an existing file is replaced).
    explicit XlsxTableWriter(const QString &path);
    ~XlsxTableWriter();
    XlsxTableWriter(const XlsxTableWriter &) = delete;
    XlsxTableWriter &operator=(const XlsxTableWriter &) = delete;

    // Appends the next row, cells from column A on. A text longer than a cell holds is cut
    // at kMaxCellChars characters.
    void writeRow(const QStringList &cells);
    // The same, with a font colour per cell; a missing or invalid colour keeps the
    // default font.
    void writeRow(const QStringList &cells, const QList<QColor> &fontColors);

    // The next row of typed cells (what a data set's row store hands over). Numbers are
    // number cells; dates are number cells shown "yyyy-mm-dd". A date a spreadsheet cannot
    // hold as one (before 1900-01-01 or after 9999-12-31) and a number that is no finite
    // value are written as their text.
    void writeRowCells(const std::vector<TableCell> &cells);

    // Writes the file. Throws when it cannot be written; the writer is finished either way.
    void close();

    int rowCount() const;
    QString path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace spreadsheet
