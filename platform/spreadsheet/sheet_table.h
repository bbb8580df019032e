#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

class QIODevice;

namespace spreadsheet {

// What a table read for a narrower purpose than the spreadsheet's own may hold, beyond the
// table's absolute limits. A reader applies them as it builds the table; a table read from
// a byte stream is checked against them again.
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

// The cells of one worksheet as texts, row 0 being the sheet's first row. The table spans
// the sheet's used range from A1: every row up to the last row that holds a cell, every
// column up to the rightmost cell; a cell the sheet does not hold reads as an empty text.
//
// Texts are kept as UTF-8, compactly and sparsely: 12 bytes for each cell that holds a text
// (cells without one take nothing) plus the text in large chunks, and a text the sheet
// shares between cells is stored once. A sheet may hold at most kMaxCells texts, each of
// at most kMaxCellChars UTF-16 units (a spreadsheet cell's own limit), kMaxTextBytes in
// all; a larger one is refused with SpreadsheetError.
class SheetTable {
public:
    SheetTable();
    ~SheetTable();
    SheetTable(SheetTable &&) noexcept;
    SheetTable &operator=(SheetTable &&) noexcept;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // A cell's text as UTF-8, valid as long as the table; empty outside the table.
    std::string_view cellUtf8(int row, int column) const;
    QString cell(int row, int column) const;
    // All columnCount() cells of a row.
    QStringList rowTexts(int row) const;

    // The names of the columns when the first row holds them: the first row's texts, with a
    // name made up for each column whose first cell is empty ("F" and the column number,
    // "F3" for column C) and a number appended to a name that an earlier column already
    // has ("名称1"), so that every column has one name of its own. A table read from a byte
    // stream has the names its writer worked out.
    QStringList columnNames() const;

    // The table and its column names as a byte stream, to hand them from one process to
    // another: its own arrays, so that neither side touches a cell. readFrom checks all it
    // reads and throws SpreadsheetError for anything but a whole, consistent table within
    // the absolute limits and the given ones; writeTo throws it when the stream cannot be
    // written.
    void writeTo(std::FILE *out) const;
    static SheetTable readFrom(QIODevice &in, const SheetLimits &limits = {});

    // Bytes held for cells and texts.
    std::size_t memoryBytes() const;
    // Rows that hold at least one cell.
    std::size_t rowsWithCells() const;

    // A spreadsheet cell's own limit, in UTF-16 units.
    static constexpr std::uint32_t kMaxCellChars = 32767;
    static constexpr std::uint32_t kMaxCells = 20'000'000;
    static constexpr std::uint64_t kMaxTextBytes = std::uint64_t(1) << 30;

private:
    friend class SheetTableBuilder;

    struct Cell {
        std::uint32_t pos = 0; // chunk index << kChunkShift | offset in the chunk
        std::uint32_t len = 0; // bytes
    };
    struct Entry {
        std::uint32_t column = 0;
        Cell cell;
    };
    static constexpr int kChunkShift = 18;
    static constexpr std::uint32_t kChunkBytes = 1u << kChunkShift;
    static constexpr int kBlockShift = 16;
    static constexpr std::uint32_t kBlockCells = 1u << kBlockShift;

    const Entry *entryAt(std::uint32_t index) const
    {
        return &m_blocks[index >> kBlockShift][index & (kBlockCells - 1)];
    }
    QStringList namesFromFirstRow() const;

    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<std::uint32_t> m_rowStart; // rowCount + 1 positions in the entry list
    std::vector<std::unique_ptr<Entry[]>> m_blocks; // each row's entries by column
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::uint32_t> m_chunkSize;
    QStringList m_names; // from a byte stream
};

// Fills a SheetTable row by row. Rows must come in ascending order; cells of a row may
// come in any order. Used by the readers; not part of the public interface.
class SheetTableBuilder {
public:
    using Cell = SheetTable::Cell;

    explicit SheetTableBuilder(const SheetLimits &limits = {});

    // Rows skipped between two begun rows stay empty. Returns false when `row` lies before
    // the row begun last.
    bool beginRow(int row);
    // Stores a text (valid UTF-8) and returns its place, for texts that several cells share.
    Cell store(std::string_view utf8);
    Cell storeText(const QString &text);
    void setCell(int column, std::string_view utf8) { setCell(column, store(utf8)); }
    void setCell(int column, Cell cell);
    // Throws SpreadsheetError when the table holds more than the limits allow.
    SheetTable finish();

    // How many bytes of a cell's raw text a reader needs to keep at most, when a character
    // takes up to `bytesPerChar` bytes in it: beyond that, the text is cut or refused
    // anyway. A reader that holds more calls overlong().
    std::size_t keptBytes(std::size_t bytesPerChar) const;
    // The text has grown past keptBytes(): refused when texts are not cut; when they are,
    // the rest of it may be dropped.
    void overlong() const;

private:
    using Entry = SheetTable::Entry;
    Entry *entryAt(std::uint32_t index);
    void closeRow();
    [[noreturn]] static void refuseLongText();

    SheetLimits m_limits;
    SheetTable m_table;
    int m_row = -1;
    std::uint32_t m_cellCount = 0;    // entries stored in all rows
    std::uint32_t m_rowFirstCell = 0; // first entry of the current row
    std::uint32_t m_chunkUsed = SheetTable::kChunkBytes;
    std::uint64_t m_textBytes = 0;
};

} // namespace spreadsheet
