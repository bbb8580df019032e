#pragma once

#include "cell_text.h"
#include "growing_block.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace spreadsheet {

// What a table read for a narrower purpose than the spreadsheet's own may hold, beyond the
// table's absolute limits. A reader applies them as it builds the table; a table taken in
// from a file is checked against them again.
struct SheetLimits {
    // Texts longer than this many characters are cut to it. 0 keeps every text whole, and
    // one longer than a spreadsheet cell may be is refused.
    std::uint32_t cutChars = 0;
    // The most the table may hold, in bytes (as memoryBytes() counts them): floorBytes plus
    // cellBytes for each cell of the rows that hold one, a row counting as wide as the table
    // but no wider than countedColumns (0: no narrower either). floorBytes and cellBytes
    // both 0: only the absolute limits count.
    std::uint64_t floorBytes = 0;
    std::uint64_t cellBytes = 0;
    std::uint32_t countedColumns = 0;

    bool allows(std::uint64_t bytes, std::uint64_t rowsWithCells, std::uint32_t columns) const
    {
        const std::uint64_t width = countedColumns ? std::min(columns, countedColumns) : columns;
        return (floorBytes == 0 && cellBytes == 0) || bytes <= floorBytes + cellBytes * width * rowsWithCells;
    }
};

// What a cell holds: nothing, a text, or a number as the sheet keeps it, a whole number or
// not, a date, a date with a time of day, or a date (with its time of day) that the sheet
// shows as its time of day alone, with that text; or an error, the result of a formula that
// failed ("#DIV/0!", kUnknownErrorText for an error the file does not name) or whose result
// the file does not hold (no text).
enum class CellKind : std::uint8_t { Empty, Text, Integer, Number, Date, DateTime, Error = 7, DateShownAsTime };

// The text of an error cell whose error the file gives by a code no spreadsheet program
// writes, or by no text at all: an error still, which a formula without a result is not.
inline constexpr std::string_view kUnknownErrorText = "（错误值）";

// A cell's value. A text is UTF-8 and lives as long as its table; so is an error's text and
// the time a date shown as its time shows. A number is the number its text (numberText)
// stands for; a date is a day serial of the program's dates (days since 1899-12-30, the time
// of day as the fraction).
struct CellValue {
    CellKind kind = CellKind::Empty;
    std::string_view text;
    double number = 0;
};

// Room for the text of a number or a date.
struct CellText {
    char bytes[40];
};

// The text a cell shows, the way a text-mode spreadsheet driver gives it: a text as it is,
// a number in plain decimal notation (numberText), a date as "yyyy-mm-dd", with
// " hh:mm:ss" when it has a time of day, a date shown as its time as its time format shows
// it, an error as its text. It lies in the table or in `room`.
std::string_view textOf(const CellValue &value, CellText &room);

// The cells of one worksheet, row 0 being the sheet's first row. The table spans the
// sheet's used range from A1: every row up to the last row that holds a cell, every column
// up to the rightmost cell; a cell the sheet does not hold is empty.
//
// The table is one block in a form that is used as it lies, so that a table written to a
// file by one process is mapped by another and read in place: a word per cell (a row as
// wide as its last cell, or as (column, cell) pairs when that is smaller), whole numbers
// and dates in the word itself, other numbers as numbers, texts as UTF-8 once each (a text
// the sheet shares between cells is stored once). A sheet may hold at most kMaxCells cells
// and kMaxCells texts, each of at most kMaxCellChars UTF-16 units (a spreadsheet cell's
// own limit), kMaxTextBytes in all; a larger one is refused with SpreadsheetError.
class SheetTable {
public:
    SheetTable();
    ~SheetTable();
    SheetTable(SheetTable &&) noexcept;
    SheetTable &operator=(SheetTable &&) noexcept;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // Empty outside the table.
    CellValue value(int row, int column) const
    {
        if (unsigned(row) >= unsigned(m_rowCount) || column < 0)
            return {};
        const std::uint32_t from = m_rowStart[row];
        const std::uint32_t begin = from & ~kPairedRow;
        const std::uint32_t end = m_rowStart[row + 1] & ~kPairedRow;
        if (!(from & kPairedRow))
            return std::uint32_t(column) < end - begin ? decode(m_words[begin + std::uint32_t(column)]) : CellValue{};
        // (column, cell) pairs by column.
        std::uint32_t lo = 0, hi = (end - begin) / 2;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (m_words[begin + 2 * mid] < std::uint32_t(column))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == (end - begin) / 2 || m_words[begin + 2 * lo] != std::uint32_t(column))
            return {};
        return decode(m_words[begin + 2 * lo + 1]);
    }
    std::string_view text(int row, int column, CellText &room) const { return textOf(value(row, column), room); }
    QString cell(int row, int column) const;
    // All columnCount() cells of a row as texts.
    QStringList rowTexts(int row) const;

    // The names of the columns when the first row holds them: the first row's texts, with a
    // name made up for each column whose first cell is empty ("F" and the column number,
    // "F3" for column C) and a number appended to a name that an earlier column already
    // has ("名称1"), so that every column has one name of its own.
    QStringList columnNames() const;

    // The table's block, to hand it from one process to another. writeTo writes it to a file
    // descriptor and throws SpreadsheetError when it cannot. fromFile maps the block that a
    // file holds, read only, and checks all of it before the table is used: anything but a
    // whole, consistent table within the absolute limits and the given ones throws
    // SpreadsheetError. When `cancelled` turns true the check stops and an empty table
    // comes back.
    void writeTo(int fd) const;
    static SheetTable fromFile(int fd, const SheetLimits &limits = {}, const std::atomic_bool *cancelled = nullptr);

    // The bytes of the table's block.
    std::size_t memoryBytes() const;
    // Rows that hold at least one cell.
    std::size_t rowsWithCells() const;

    // A spreadsheet cell's own limit, in UTF-16 units.
    static constexpr std::uint32_t kMaxCellChars = 32767;
    static constexpr std::uint32_t kMaxCells = 20'000'000;
    static constexpr std::uint64_t kMaxTextBytes = std::uint64_t(1) << 30;

private:
    friend class SheetTableBuilder;
    // What owns the table's block: the builder's arrays, or a mapped file.
    struct Storage {
        virtual ~Storage() = default;
    };
    struct BuiltStorage;
    struct MappedStorage;

    // A cell word: the kind in the low bits, above them a whole number, a day, the index of
    // a text or number, or a short decimal number: its digits and, in the lowest four bits,
    // the places after the point (1 to 15). A date with a time of day has the index of its
    // number above a bit that tells whether the sheet shows it as its time alone; the number
    // after such a date's is the index of the text of that time.
    static constexpr int kKindBits = 3;
    static constexpr std::uint32_t kKindMask = (1u << kKindBits) - 1;
    static constexpr std::uint32_t kDecimalWord = 6;
    static constexpr int kPlacesBits = 4;
    static constexpr double kPowersOf10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr std::uint32_t kShownAsTime = 1;
    // A row start's top bit: the row is held as (column, cell) pairs.
    static constexpr std::uint32_t kPairedRow = 0x8000'0000u;

    CellValue decode(std::uint32_t word) const
    {
        const std::uint32_t payload = word >> kKindBits;
        switch (CellKind(word & kKindMask)) {
        case CellKind::Text:
            return {CellKind::Text,
                    std::string_view(m_text + m_stringStart[payload], m_stringStart[payload + 1] - m_stringStart[payload]),
                    0};
        case CellKind::Integer:
            return {CellKind::Integer, {}, double(std::int32_t(word) >> kKindBits)};
        case CellKind::Number:
            return {CellKind::Number, {}, m_numbers[payload]};
        case CellKind::Date:
            return {CellKind::Date, {}, double(std::int32_t(word) >> kKindBits)};
        case CellKind::DateTime: {
            const double *date = m_numbers + (payload >> 1);
            if (!(payload & kShownAsTime))
                return {CellKind::DateTime, {}, *date};
            const auto shown = std::uint32_t(date[1]);
            return {CellKind::DateShownAsTime,
                    std::string_view(m_text + m_stringStart[shown], m_stringStart[shown + 1] - m_stringStart[shown]),
                    *date};
        }
        case CellKind::Error:
            return {CellKind::Error,
                    std::string_view(m_text + m_stringStart[payload], m_stringStart[payload + 1] - m_stringStart[payload]),
                    0};
        default:
            if ((word & kKindMask) != kDecimalWord)
                return {};
            // Both exact: the quotient is the number nearest to the decimal, as its text reads.
            return {CellKind::Number, {},
                    double(std::int32_t(word) >> (kKindBits + kPlacesBits))
                        / kPowersOf10[payload & ((1u << kPlacesBits) - 1)]};
        }
    }
    QStringList namesFromFirstRow() const;

    int m_rowCount = 0;
    int m_columnCount = 0;
    std::uint32_t m_wordCount = 0;
    std::uint32_t m_stringCount = 0;
    std::uint32_t m_numberCount = 0;
    std::uint32_t m_textBytes = 0;
    const std::uint32_t *m_rowStart;          // rowCount + 1 places in the words
    const std::uint32_t *m_words = nullptr;   // each row's cells
    const std::uint32_t *m_stringStart;       // stringCount + 1 places in the text
    const double *m_numbers = nullptr;
    const char *m_text = nullptr;
    std::unique_ptr<Storage> m_storage;
};

// Fills a SheetTable row by row. Rows must come in ascending order; cells of a row may
// come in any order. Used by the readers; not part of the public interface.
class SheetTableBuilder {
public:
    // A cell's word, for cells that share it.
    struct Cell {
        std::uint32_t word = 0;
    };

    explicit SheetTableBuilder(const SheetLimits &limits = {});
    ~SheetTableBuilder();

    // Rows skipped between two begun rows stay empty. Returns false when `row` lies before
    // the row begun last.
    bool beginRow(int row);
    // Stores a text (valid UTF-8) and returns its cell.
    Cell store(std::string_view utf8);
    Cell storeText(const QString &text);
    // A number cell. A number that is not whole is kept as the number its text stands for
    // (numberText), so that both say the same.
    Cell number(double value);
    // The same for a number written the way numberText writes it (plain digits, at most 15
    // significant ones), which is taken as it stands.
    Cell plainNumber(std::string_view text);
    // The cell of a number of at most eight digits, when the text is written the way
    // numberText writes it (an optional minus, no leading zero, a fraction that does not end
    // in zero, no exponent): plainNumber's cell, found in one look at the characters. False
    // for any other text.
    bool shortPlainNumber(std::string_view text, Cell &cell) const;
    // A date cell, from a day serial already rounded to the second and between
    // detail::kFirstDay and detail::kLastDay; the second form one that the sheet shows as its
    // time of day alone, the UTF-8 text `shown`.
    Cell date(double daySerial);
    Cell dateShownAsTime(double daySerial, std::string_view shown);
    // A cell whose number format shows a date or a time, from the workbook's date serial
    // (dateOfSerial): a date, with its time of day (shown as that time under a time format,
    // timeText); a time of day alone, and an elapsed time, as its text; a number that is no
    // date (before the first day, past the last) as that number.
    Cell dateSerial(double serial, bool date1904, const detail::NumberFormat &format);
    // An error cell with its text ("#N/A", kUnknownErrorText), empty for a formula without
    // a result.
    Cell error(std::string_view text);
    void setCell(int column, std::string_view utf8) { setCell(column, store(utf8)); }
    // A cell given again replaces the one given before.
    void setCell(int column, Cell cell)
    {
        // Cells normally come in column order, each after the one before: no search.
        const auto col = std::uint32_t(column);
        if (m_row < 0 || col >= kMaxColumns || !m_cellsInOrder || (!m_cells.empty() && m_cells.back().first >= col))
            return setCellOutOfOrder(column, cell);
        // The cell belongs to the used range even when it holds nothing.
        m_rowCount = m_row + 1;
        m_columnCount = std::max(m_columnCount, column + 1);
        if (cell.word != 0)
            m_cells.emplace_back(col, cell.word);
    }
    // Throws SpreadsheetError when the table holds more than the limits allow.
    SheetTable finish();

    // How many bytes of a cell's raw text a reader needs to keep at most, when a character
    // takes up to `bytesPerChar` bytes in it: beyond that, the text is cut or refused
    // anyway. A reader that holds more calls overlong().
    std::size_t keptBytes(std::size_t bytesPerChar) const
    {
        // One character more than is kept whole, so that a cut text still ends in a whole one.
        return bytesPerChar * (std::size_t(m_limits.cutChars ? m_limits.cutChars : SheetTable::kMaxCellChars) + 1);
    }
    // The text has grown past keptBytes(): refused when texts are not cut; when they are,
    // the rest of it may be dropped.
    void overlong() const;
    // A text (valid UTF-8) as the table keeps it: cut to the limits' characters; one longer
    // than a spreadsheet cell may be is refused.
    std::string_view kept(std::string_view text) const;

private:
    void setCellOutOfOrder(int column, Cell cell);
    void closeRow();
    Cell numberAt(double value);
    Cell textAt(std::string_view text, CellKind kind);
    [[noreturn]] static void refuseLongText();
    [[noreturn]] static void refuseTooMuch();

    SheetLimits m_limits;
    int m_row = -1;
    int m_rowCount = 0;
    int m_columnCount = 0;
    std::uint64_t m_cellCount = 0;
    static constexpr std::uint32_t kMaxColumns = 16384;
    // The cells of the row being filled, as (column, word) in the order given.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_cells;
    bool m_cellsInOrder = true;
    // Once a row's cells came out of column order: where each column's cell lies in m_cells
    // (its index + 1, 0 for none), so that a cell given again replaces its word at once.
    std::vector<std::uint32_t> m_cellAt;
    GrowingBlock<std::uint32_t> m_rowStart;
    GrowingBlock<std::uint32_t> m_words;
    GrowingBlock<std::uint32_t> m_stringStart;
    GrowingBlock<double> m_numbers;
    GrowingBlock<char> m_text;
};

} // namespace spreadsheet
