#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class QIODevice;

namespace spreadsheet {

// The cells of one worksheet as texts, row 0 being the sheet's first row. The table spans
// the sheet's used range from A1: every row up to the last row that holds a cell, every
// column up to the rightmost cell; a cell the sheet does not hold reads as an empty text.
//
// Texts are kept compactly and sparsely: 12 bytes for each cell that holds a text (cells
// without one take nothing) plus the text in large UTF-16 chunks, and a text the sheet
// shares between cells is stored once. A sheet may hold at most kMaxCells texts of at most
// kMaxCellChars characters each; a larger one is refused with SpreadsheetError.
class SheetTable {
public:
    SheetTable();
    ~SheetTable();
    SheetTable(SheetTable &&) noexcept;
    SheetTable &operator=(SheetTable &&) noexcept;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // Valid as long as the table; empty outside the table.
    QStringView cellView(int row, int column) const;
    QString cell(int row, int column) const { return cellView(row, column).toString(); }
    // All columnCount() cells of a row.
    QStringList rowTexts(int row) const;

    // The names of the columns when the first row holds them: the first row's texts, with a
    // name made up for each column whose first cell is empty ("F" and the column number,
    // "F3" for column C) and a number appended to a name that an earlier column already
    // has ("名称1"), so that every column has one name of its own.
    QStringList columnNames() const;

    // The table as a byte stream, to hand it from one process to another: its own arrays,
    // so that neither side touches a cell. readFrom checks all it reads and throws
    // SpreadsheetError for anything but a whole, consistent table within the limits below;
    // writeTo throws it when the stream cannot be written.
    void writeTo(std::FILE *out) const;
    static SheetTable readFrom(QIODevice &in);

    // Bytes held for cells and texts (for benchmarks).
    std::size_t memoryBytes() const;

    // Excel's own limit of a cell's text.
    static constexpr std::uint32_t kMaxCellChars = 32767;
    static constexpr std::uint32_t kMaxCells = 20'000'000;
    static constexpr std::uint64_t kMaxTextChars = std::uint64_t(512) << 20;

private:
    friend class SheetTableBuilder;

    struct Cell {
        std::uint32_t pos = 0; // chunk index << kChunkShift | offset in the chunk
        std::uint32_t len = 0;
    };
    struct Entry {
        std::uint32_t column = 0;
        Cell cell;
    };
    static constexpr int kChunkShift = 18;
    static constexpr std::uint32_t kChunkChars = 1u << kChunkShift;
    static constexpr int kBlockShift = 16;
    static constexpr std::uint32_t kBlockCells = 1u << kBlockShift;

    const Entry *entryAt(std::uint32_t index) const
    {
        return &m_blocks[index >> kBlockShift][index & (kBlockCells - 1)];
    }

    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<std::uint32_t> m_rowStart; // rowCount + 1 positions in the entry list
    std::vector<std::unique_ptr<Entry[]>> m_blocks; // each row's entries by column
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    std::vector<std::uint32_t> m_chunkSize;
};

// Fills a SheetTable row by row. Rows must come in ascending order; cells of a row may
// come in any order. Used by the readers; not part of the public interface.
class SheetTableBuilder {
public:
    using Cell = SheetTable::Cell;

    // Rows skipped between two begun rows stay empty. Returns false when `row` lies before
    // the row begun last.
    bool beginRow(int row);
    // Stores a text and returns its place, for texts that several cells share.
    Cell store(QStringView text);
    void setCell(int column, QStringView text) { setCell(column, store(text)); }
    void setCell(int column, Cell cell);
    SheetTable finish();

    // The refusal of a cell text longer than SheetTable::kMaxCellChars, for readers that
    // see one coming before they hold it whole.
    [[noreturn]] static void refuseLongText();

private:
    using Entry = SheetTable::Entry;
    Entry *entryAt(std::uint32_t index);
    void closeRow();

    SheetTable m_table;
    int m_row = -1;
    std::uint32_t m_cellCount = 0;    // entries stored in all rows
    std::uint32_t m_rowFirstCell = 0; // first entry of the current row
    std::uint32_t m_chunkUsed = SheetTable::kChunkChars;
    std::uint64_t m_textChars = 0;
};

} // namespace spreadsheet
