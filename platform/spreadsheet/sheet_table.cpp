#include "sheet_table.h"

#include "spreadsheet_error.h"
#include "utf8_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace spreadsheet {

SheetTable::SheetTable() = default;
SheetTable::~SheetTable() = default;
SheetTable::SheetTable(SheetTable &&) noexcept = default;
SheetTable &SheetTable::operator=(SheetTable &&) noexcept = default;

std::string_view SheetTable::cellUtf8(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0)
        return {};
    // The row's entries are sorted by column.
    std::uint32_t lo = m_rowStart[row];
    std::uint32_t hi = m_rowStart[row + 1];
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (entryAt(mid)->column < std::uint32_t(column))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == m_rowStart[row + 1] || entryAt(lo)->column != std::uint32_t(column))
        return {};
    const Cell *c = &entryAt(lo)->cell;
    if (c->len == 0)
        return {};
    const char *chunk = m_chunks[c->pos >> kChunkShift].get();
    return std::string_view(chunk + (c->pos & (kChunkBytes - 1)), c->len);
}

QString SheetTable::cell(int row, int column) const
{
    const std::string_view text = cellUtf8(row, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList SheetTable::rowTexts(int row) const
{
    QStringList texts;
    if (row < 0 || row >= m_rowCount)
        return texts;
    texts.resize(m_columnCount);
    for (std::uint32_t i = m_rowStart[row]; i < m_rowStart[row + 1]; ++i) {
        const Entry *e = entryAt(i);
        texts[qsizetype(e->column)] = cell(row, int(e->column));
    }
    return texts;
}

QStringList SheetTable::columnNames() const
{
    return m_names.isEmpty() ? namesFromFirstRow() : m_names;
}

QStringList SheetTable::namesFromFirstRow() const
{
    QStringList names;
    names.reserve(m_columnCount);
    for (int col = 0; col < m_columnCount; ++col) {
        const QString text = cell(0, col);
        names.append(text.isEmpty() ? QStringLiteral("F%1").arg(col + 1) : text);
    }
    // Make the names unique without regard to letter case, later columns giving way: a
    // taken name gets the first number n for which name + n is free. The numbers tried for
    // a name only grow, as names are only ever taken, so each goes on where the last one
    // of the same name stopped: every name is looked at a bounded number of times.
    QSet<QString> taken;
    taken.reserve(names.size());
    QHash<QString, int> lastNumber;
    for (QString &name : names) {
        const QString folded = name.toCaseFolded();
        if (!taken.contains(folded)) {
            taken.insert(folded);
            continue;
        }
        int &n = lastNumber[folded];
        QString candidate;
        do
            candidate = folded + QString::number(++n);
        while (taken.contains(candidate));
        taken.insert(candidate);
        name += QString::number(n);
    }
    return names;
}

std::size_t SheetTable::memoryBytes() const
{
    std::size_t bytes = m_rowStart.capacity() * sizeof(std::uint32_t);
    bytes += m_blocks.size() * kBlockCells * sizeof(Entry);
    for (std::uint32_t size : m_chunkSize)
        bytes += size;
    for (const QString &name : m_names)
        bytes += sizeof(QString) + std::size_t(name.size()) * sizeof(QChar);
    return bytes;
}

std::size_t SheetTable::rowsWithCells() const
{
    std::size_t rows = 0;
    for (int r = 0; r < m_rowCount; ++r)
        rows += m_rowStart[std::size_t(r) + 1] > m_rowStart[std::size_t(r)];
    return rows;
}

SheetTableBuilder::SheetTableBuilder(const SheetLimits &limits) : m_limits(limits)
{
}

bool SheetTableBuilder::beginRow(int row)
{
    if (row < m_row)
        return false;
    if (row == m_row)
        return true;
    closeRow();
    while (m_row < row) {
        m_table.m_rowStart.push_back(m_cellCount);
        ++m_row;
    }
    m_rowFirstCell = m_cellCount;
    return true;
}

std::size_t SheetTableBuilder::keptBytes(std::size_t bytesPerChar) const
{
    // One character more than is kept whole, so that a cut text still ends in a whole one.
    return bytesPerChar * (std::size_t(m_limits.cutChars ? m_limits.cutChars : SheetTable::kMaxCellChars) + 1);
}

void SheetTableBuilder::overlong() const
{
    if (m_limits.cutChars == 0)
        refuseLongText();
}

SheetTableBuilder::Cell SheetTableBuilder::store(std::string_view text)
{
    if (text.empty())
        return {};
    // Only a text of more bytes than a limit has characters can exceed it.
    if (m_limits.cutChars && text.size() > m_limits.cutChars)
        text = firstChars(text, m_limits.cutChars);
    if (text.size() > SheetTable::kMaxCellChars && utf16Length(text) > SheetTable::kMaxCellChars)
        refuseLongText();
    const auto len = std::uint32_t(text.size());
    m_textBytes += len;
    if (m_textBytes > SheetTable::kMaxTextBytes)
        throw SpreadsheetError(QStringLiteral("电子表格的内容太多，无法读入"));
    if (len > SheetTable::kChunkBytes - m_chunkUsed) {
        if (m_table.m_chunks.size() >= (std::size_t(1) << (32 - SheetTable::kChunkShift)))
            throw SpreadsheetError(QStringLiteral("电子表格的内容太多，无法读入"));
        // A text longer than a chunk gets a chunk of its own, which nothing else shares.
        const std::uint32_t size = std::max(len, SheetTable::kChunkBytes);
        m_table.m_chunks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_table.m_chunkSize.push_back(size);
        m_chunkUsed = 0;
    }
    const auto index = std::uint32_t(m_table.m_chunks.size() - 1);
    std::memcpy(m_table.m_chunks.back().get() + m_chunkUsed, text.data(), len);
    const Cell cell{(index << SheetTable::kChunkShift) | m_chunkUsed, len};
    m_chunkUsed = len > SheetTable::kChunkBytes ? SheetTable::kChunkBytes : m_chunkUsed + len;
    return cell;
}

SheetTableBuilder::Cell SheetTableBuilder::storeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return store(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void SheetTableBuilder::refuseLongText()
{
    throw SpreadsheetError(
        QStringLiteral("电子表格中有单元格的文字超过 %1 个字符，无法读入").arg(SheetTable::kMaxCellChars));
}

SheetTableBuilder::Entry *SheetTableBuilder::entryAt(std::uint32_t index)
{
    return &m_table.m_blocks[index >> SheetTable::kBlockShift][index & (SheetTable::kBlockCells - 1)];
}

void SheetTableBuilder::setCell(int column, Cell cell)
{
    if (m_row < 0 || column < 0)
        return;
    // The cell belongs to the used range even when it holds no text.
    m_table.m_rowCount = m_row + 1;
    m_table.m_columnCount = std::max(m_table.m_columnCount, column + 1);
    // A cell given again replaces its text (cells normally come in column order: no search).
    const bool inOrder = m_cellCount == m_rowFirstCell || entryAt(m_cellCount - 1)->column < std::uint32_t(column);
    for (std::uint32_t i = inOrder ? m_cellCount : m_rowFirstCell; i < m_cellCount; ++i) {
        if (entryAt(i)->column == std::uint32_t(column)) {
            entryAt(i)->cell = cell;
            return;
        }
    }
    if (cell.len == 0)
        return;
    if (m_cellCount >= SheetTable::kMaxCells)
        throw SpreadsheetError(QStringLiteral("电子表格的单元格超过 %1 个，无法读入").arg(SheetTable::kMaxCells));
    if ((m_cellCount & (SheetTable::kBlockCells - 1)) == 0
        && (m_cellCount >> SheetTable::kBlockShift) >= m_table.m_blocks.size())
        m_table.m_blocks.push_back(std::unique_ptr<Entry[]>(new Entry[SheetTable::kBlockCells]));
    *entryAt(m_cellCount++) = Entry{std::uint32_t(column), cell};
}

void SheetTableBuilder::closeRow()
{
    // Cells of a row may come in any order: sort the row's entries by column.
    bool sorted = true;
    for (std::uint32_t i = m_rowFirstCell + 1; i < m_cellCount && sorted; ++i)
        sorted = entryAt(i - 1)->column < entryAt(i)->column;
    if (sorted)
        return;
    std::vector<Entry> row;
    row.reserve(m_cellCount - m_rowFirstCell);
    for (std::uint32_t i = m_rowFirstCell; i < m_cellCount; ++i)
        row.push_back(*entryAt(i));
    std::sort(row.begin(), row.end(), [](const Entry &a, const Entry &b) { return a.column < b.column; });
    for (std::uint32_t i = 0; i < row.size(); ++i)
        *entryAt(m_rowFirstCell + i) = row[i];
}

SheetTable SheetTableBuilder::finish()
{
    closeRow();
    // Rows after the last one that holds a cell are not part of the table.
    m_table.m_rowStart.resize(std::size_t(m_table.m_rowCount));
    m_table.m_rowStart.push_back(m_cellCount);
    m_table.m_rowStart.shrink_to_fit();
    SheetTable table = std::move(m_table);
    m_table = SheetTable();
    m_row = -1;
    m_cellCount = 0;
    m_rowFirstCell = 0;
    m_chunkUsed = SheetTable::kChunkBytes;
    m_textBytes = 0;
    if (!m_limits.allows(table.memoryBytes(), table.rowsWithCells(), std::uint32_t(table.columnCount())))
        throw SpreadsheetError(QStringLiteral("电子表格的内容超出了可以导入的数量，无法读入"));
    return table;
}

} // namespace spreadsheet
