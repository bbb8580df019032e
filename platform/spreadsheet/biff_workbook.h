#pragma once

#include "biff_text.h"
#include "cell_text.h"
#include "sheet_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>
#include <vector>

namespace spreadsheet::detail {

// A cell of a worksheet with the value its records give, stored in a table builder.
struct BiffCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    SheetTableBuilder::Cell cell;
};

// The records of an .xls workbook stream, BIFF8 (Excel 97-2003) or BIFF5 (Excel 5.0/95): the
// worksheets and every cell they hold. Texts come from the shared string table (BIFF8) or
// the cell records themselves, BIFF5 texts in the workbook's code page. What a number is
// follows its cell format: a number format that shows a date or a time makes it a date
// (dateSerial).
//
// A damaged stream throws SpreadsheetError with the reason; every record is checked to lie
// within the stream before it is read, and no length a record gives makes the reader hold
// more than the stream's own size allows.
class BiffWorkbook {
public:
    // Reads the workbook's globals: its version, date system, code page, number and cell
    // formats, shared strings and the names and places of its worksheets.
    explicit BiffWorkbook(QByteArray stream);
    BiffWorkbook(const BiffWorkbook &) = delete;
    BiffWorkbook &operator=(const BiffWorkbook &) = delete;

    // The worksheets in the workbook's order, hidden ones too; chart sheets, macro sheets
    // and modules hold no cells and are not listed.
    int sheetCount() const { return int(m_sheets.size()); }
    QStringList sheetNames() const;

    // The cells of worksheet `index` in row and column order (a cell given twice by its last
    // record), stored in `builder`: texts (rich text as its plain text); numbers as numbers
    // or dates; a formula as the result it was last calculated to: a number, a text (none
    // when empty), TRUE or FALSE, or an error; a formula whose result the file does not hold
    // as an error cell without text; formatted blank cells as empty cells. Logical values
    // are TRUE and FALSE, errors their texts ("#DIV/0!"). The cells span what the sheet
    // holds, whatever range its DIMENSIONS record gives.
    std::vector<BiffCell> cells(int index, SheetTableBuilder &builder) const;

    // The text of an error code ("#N/A" for 0x2A); kUnknownErrorText for a code that names no
    // error.
    static std::string_view errorText(std::uint8_t code);

private:
    struct Sheet {
        std::uint32_t offset = 0;
        std::string_view name; // as stored: BIFF8 a short Unicode string, BIFF5 bytes in the code page
    };
    // Where a shared string begins in the string table's records.
    struct Place {
        std::uint32_t piece = 0;
        std::uint32_t at = 0;
    };

    void readSharedStrings(std::vector<std::string_view> pieces);
    // A text of a record: BIFF8 a Unicode text, BIFF5 bytes in the workbook's code page; its
    // count of characters or bytes two bytes long, or one for a short text.
    QString text(ContinuedBytes &in, bool shortCount = false) const;
    const NumberFormat &numberFormat(std::uint16_t xf) const;

    QByteArray m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    CodePageDecoder m_codePage;
    std::vector<NumberFormat> m_xfFormats; // per cell format: its number format
    std::vector<Sheet> m_sheets;
    std::vector<std::string_view> m_sstPieces; // the string table's record and its CONTINUE records
    std::vector<Place> m_sharedStrings;
};

} // namespace spreadsheet::detail
