#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QStringDecoder>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace db {

// Compact storage of a data set's rows: rows are grouped in blocks of 4096; inside a
// block every column has its own slot array (8 bytes a cell) and tag array (1 byte a
// cell), allocated only when the column holds a non-null value in that block. Texts
// live in one UTF-16 arena of large chunks. About a third of the memory of one QVariant
// per cell, and nothing is reallocated as rows arrive.
class RowStore {
public:
    enum Tag : std::uint8_t { Null = 0, Int, Real, Text, Blob };

    RowStore() = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void reset(int columnCount);
    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    int appendRow(); // a new all-null row; returns its index

    Tag tag(int row, int col) const;
    qint64 intAt(int row, int col) const;
    double realAt(int row, int col) const;
    QStringView textAt(int row, int col) const;
    QByteArray blobAt(int row, int col) const;
    QVariant variantAt(int row, int col) const;
    // One cell's kind and value in one look-up (the text or blob index only for those kinds).
    struct Cell {
        Tag tag = Null;
        qint64 i = 0;
        double d = 0;
        QStringView text;
    };
    Cell cellAt(int row, int col) const;
    // Calls visit(row, cell) for every row of the column in the store's order: a whole
    // column read block by block, without a look-up per cell.
    template<typename Visit>
    void forEachCell(int col, Visit &&visit) const;

    void setNull(int row, int col);
    void setInt(int row, int col, qint64 v);
    void setReal(int row, int col, double v);
    void setText(int row, int col, QStringView v);
    void setText(int row, int col, const char16_t *data, qsizetype len);
    // Decodes UTF-8 straight into the arena (the engine's own text form: no copy in between).
    void setTextUtf8(int row, int col, const char *data, qsizetype bytes);
    void setBlob(int row, int col, const QByteArray &v);
    void setVariant(int row, int col, const QVariant &v);

    // Bytes held for rows and texts (for benchmarks and diagnostics).
    std::size_t memoryBytes() const;

private:
    static constexpr int kBlockShift = 12;
    static constexpr int kBlockRows = 1 << kBlockShift;
    static constexpr int kChunkShift = 18;
    static constexpr quint32 kChunkChars = 1u << kChunkShift;
    static constexpr quint32 kOverflowFlag = 0x80000000u;

    union Slot {
        qint64 i;
        double d;
        struct { quint32 off; quint32 len; } t;
    };
    struct ColumnBlock {
        std::unique_ptr<Slot[]> cells;
        std::unique_ptr<std::uint8_t[]> tags;
    };
    struct Block {
        std::unique_ptr<ColumnBlock[]> columns;
    };

    Cell cellIn(const ColumnBlock &block, int r) const;
    Slot *slotFor(int row, int col, Tag tag); // allocates the column block when needed
    char16_t *reserveText(qsizetype len, quint32 *offset); // room for len characters in the arena
    const ColumnBlock *columnBlock(int row, int col) const;

    int m_columns = 0;
    int m_rows = 0;
    std::vector<Block> m_blocks;
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    quint32 m_chunkUsed = kChunkChars; // forces a chunk on the first text
    std::vector<QString> m_overflowTexts; // texts longer than a chunk
    std::vector<QByteArray> m_blobs;
    std::size_t m_allocated = 0;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

inline RowStore::Cell RowStore::cellIn(const ColumnBlock &block, int r) const
{
    Cell cell;
    cell.tag = Tag(block.tags[r]);
    const Slot &slot = block.cells[r];
    switch (cell.tag) {
    case Int: cell.i = slot.i; break;
    case Real: cell.d = slot.d; break;
    case Text:
        if (slot.t.off & kOverflowFlag)
            cell.text = m_overflowTexts[slot.t.off & ~kOverflowFlag];
        else
            cell.text = QStringView(m_chunks[slot.t.off >> kChunkShift].get() + (slot.t.off & (kChunkChars - 1)),
                                    qsizetype(slot.t.len));
        break;
    case Blob: cell.i = slot.i; break;
    default: break;
    }
    return cell;
}

template<typename Visit>
void RowStore::forEachCell(int col, Visit &&visit) const
{
    for (int first = 0; first < m_rows; first += kBlockRows) {
        const ColumnBlock &block = m_blocks[std::size_t(first >> kBlockShift)].columns[std::size_t(col)];
        const int rows = std::min(m_rows - first, kBlockRows);
        if (!block.tags) {
            for (int r = 0; r < rows; ++r)
                visit(first + r, Cell());
            continue;
        }
        for (int r = 0; r < rows; ++r)
            visit(first + r, cellIn(block, r));
    }
}

} // namespace db
