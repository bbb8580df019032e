#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace spreadsheet {

// Writes a new .xlsx workbook with one worksheet ("Sheet1") row by row: every cell is a
// text cell holding the given text unchanged (an empty text leaves the cell empty). Rows
// go straight to a temporary file (libxlsxwriter's constant-memory mode), so memory does
// not grow with the number of rows. Nothing else is written: no widths, number formats
// or sheet names.
//
// The file appears only when close() succeeds; a writer destroyed before that leaves no
// file. Every failure throws SpreadsheetError.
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

    // The same for texts already in UTF-8 (what a data set's row store hands over).
    void writeRowUtf8(const std::vector<std::string> &cells);

    // Writes the file. Throws when it cannot be written; the writer is finished either way.
    void close();

    int rowCount() const;
    QString path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace spreadsheet
