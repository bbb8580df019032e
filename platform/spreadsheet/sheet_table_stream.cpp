// SheetTable's byte stream. Integers are 32-bit native words (both ends are this program
// on this machine): "SHT4", rows, columns, cells, chunks; the rows + 1 row starts; per
// chunk the bytes it holds and those bytes; the cells as (column, place, length) triples;
// per column the bytes of its name and those bytes (UTF-8); "END4".

#include "sheet_table.h"

#include "spreadsheet_error.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace spreadsheet {

namespace {

constexpr char kHead[4] = {'S', 'H', 'T', '4'};
constexpr char kTail[4] = {'E', 'N', 'D', '4'};
// Excel's own sheet size.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
// UTF-8 bytes of a UTF-16 unit at most (three for a character of the BMP, four for a pair).
constexpr std::uint32_t kBytesPerUnit = 3;
constexpr std::uint32_t kBytesPerChar = 4;
// The number a column name may have appended.
constexpr std::uint32_t kNameNumberBytes = 5;

SpreadsheetError broken()
{
    return SpreadsheetError(QStringLiteral("电子表格读取程序的输出不完整"));
}

void put(std::FILE *out, const void *data, std::size_t bytes)
{
    if (bytes > 0 && std::fwrite(data, 1, bytes, out) != bytes)
        throw SpreadsheetError(QStringLiteral("电子表格读取程序无法输出"));
}

void get(QIODevice &in, void *data, std::size_t bytes)
{
    auto *at = static_cast<char *>(data);
    while (bytes > 0) {
        const qint64 n = in.read(at, qint64(std::min<std::size_t>(bytes, std::size_t(1) << 30)));
        if (n <= 0)
            throw broken();
        at += n;
        bytes -= std::size_t(n);
    }
}

std::uint32_t getWord(QIODevice &in)
{
    std::uint32_t value = 0;
    get(in, &value, sizeof value);
    return value;
}

void expect(QIODevice &in, const char (&tag)[4])
{
    char read[4];
    get(in, read, sizeof read);
    if (std::memcmp(read, tag, sizeof read) != 0)
        throw broken();
}

} // namespace

void SheetTable::writeTo(std::FILE *out) const
{
    const auto cellCount = std::uint32_t(m_rowStart.empty() ? 0 : m_rowStart.back());
    // Only the used part of each chunk goes out.
    std::vector<std::uint32_t> used(m_chunks.size(), 0);
    for (std::uint32_t i = 0; i < cellCount; ++i) {
        const Cell &c = entryAt(i)->cell;
        if (c.len == 0)
            continue;
        std::uint32_t &u = used[c.pos >> kChunkShift];
        u = std::max(u, (c.pos & (kChunkBytes - 1)) + c.len);
    }
    const std::uint32_t head[] = {std::uint32_t(m_rowCount), std::uint32_t(m_columnCount), cellCount,
                                  std::uint32_t(m_chunks.size())};
    put(out, kHead, sizeof kHead);
    put(out, head, sizeof head);
    if (m_rowStart.empty()) // a table never filled: its one row start
        put(out, &cellCount, sizeof cellCount);
    else
        put(out, m_rowStart.data(), m_rowStart.size() * sizeof(std::uint32_t));
    for (std::size_t k = 0; k < m_chunks.size(); ++k) {
        put(out, &used[k], sizeof used[k]);
        put(out, m_chunks[k].get(), used[k]);
    }
    for (std::uint32_t first = 0; first < cellCount; first += kBlockCells)
        put(out, entryAt(first), std::min(kBlockCells, cellCount - first) * sizeof(Entry));
    for (const QString &name : columnNames()) {
        const QByteArray utf8 = name.toUtf8();
        const auto size = std::uint32_t(utf8.size());
        put(out, &size, sizeof size);
        put(out, utf8.constData(), size);
    }
    put(out, kTail, sizeof kTail);
}

SheetTable SheetTable::readFrom(QIODevice &in, const SheetLimits &limits)
{
    static_assert(sizeof(Entry) == 3 * sizeof(std::uint32_t), "cells travel as three words");
    expect(in, kHead);
    const std::uint32_t rows = getWord(in);
    const std::uint32_t columns = getWord(in);
    const std::uint32_t cellCount = getWord(in);
    const std::uint32_t chunkCount = getWord(in);
    if (rows > kMaxRows || columns > kMaxColumns || cellCount > kMaxCells ||
        chunkCount > (std::uint32_t(1) << (32 - kChunkShift)) || (rows == 0) != (columns == 0) ||
        std::uint64_t(cellCount) > std::uint64_t(rows) * columns)
        throw broken();

    SheetTable table;
    table.m_rowCount = int(rows);
    table.m_columnCount = int(columns);
    table.m_rowStart.resize(std::size_t(rows) + 1);
    get(in, table.m_rowStart.data(), table.m_rowStart.size() * sizeof(std::uint32_t));
    if (table.m_rowStart.front() != 0 || table.m_rowStart.back() != cellCount)
        throw broken();
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (table.m_rowStart[r + 1] < table.m_rowStart[r])
            throw broken();
    }

    // What the table will hold, checked against the limits before each part is taken in.
    const std::uint64_t rowsWithCells = table.rowsWithCells();
    std::uint64_t held = table.m_rowStart.size() * sizeof(std::uint32_t)
                         + std::uint64_t((cellCount + kBlockCells - 1) / kBlockCells) * kBlockCells * sizeof(Entry);
    const auto take = [&](std::uint64_t bytes) {
        held += bytes;
        if (!limits.allows(held, rowsWithCells, columns))
            throw SpreadsheetError(QStringLiteral("电子表格的内容超出了可以导入的数量，无法读入"));
    };
    take(0);

    std::uint64_t textBytes = 0;
    table.m_chunks.reserve(chunkCount);
    table.m_chunkSize.reserve(chunkCount);
    for (std::uint32_t k = 0; k < chunkCount; ++k) {
        const std::uint32_t size = getWord(in);
        textBytes += size;
        if (textBytes > kMaxTextBytes || size > kChunkBytes)
            throw broken();
        take(size);
        table.m_chunks.push_back(std::unique_ptr<char[]>(new char[std::max<std::uint32_t>(size, 1)]));
        table.m_chunkSize.push_back(size);
        get(in, table.m_chunks.back().get(), size);
    }

    for (std::uint32_t first = 0; first < cellCount; first += kBlockCells) {
        table.m_blocks.push_back(std::unique_ptr<Entry[]>(new Entry[kBlockCells]));
        get(in, table.m_blocks.back().get(), std::min(kBlockCells, cellCount - first) * sizeof(Entry));
    }
    // Every cell within its row's columns, in column order, and its text within its chunk
    // and the length a text may have.
    const std::uint32_t longestText = limits.cutChars ? kBytesPerChar * limits.cutChars : kBytesPerUnit * kMaxCellChars;
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t i = table.m_rowStart[r]; i < table.m_rowStart[r + 1]; ++i) {
            const Entry *e = table.entryAt(i);
            if (e->column >= columns || (i > table.m_rowStart[r] && table.entryAt(i - 1)->column >= e->column))
                throw broken();
            if (e->cell.len == 0)
                continue;
            const std::uint32_t chunk = e->cell.pos >> kChunkShift;
            const std::uint32_t offset = e->cell.pos & (kChunkBytes - 1);
            if (chunk >= chunkCount || e->cell.len > longestText ||
                std::uint64_t(offset) + e->cell.len > table.m_chunkSize[chunk])
                throw broken();
        }
    }

    // A name is a first-row text or a made-up one, with a number appended at most.
    table.m_names.reserve(columns);
    QByteArray name;
    for (std::uint32_t c = 0; c < columns; ++c) {
        const std::uint32_t size = getWord(in);
        if (size == 0 || size > longestText + kNameNumberBytes)
            throw broken();
        name.resize(size);
        get(in, name.data(), size);
        table.m_names.append(QString::fromUtf8(name));
        take(sizeof(QString) + std::uint64_t(table.m_names.back().size()) * sizeof(QChar));
    }
    expect(in, kTail);
    return table;
}

} // namespace spreadsheet
