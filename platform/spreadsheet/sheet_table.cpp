#include "sheet_table.h"

#include "spreadsheet_error.h"

#include <QSet>
#include <algorithm>
#include <cstring>

namespace spreadsheet {

SheetTable::SheetTable() = default;
SheetTable::~SheetTable() = default;
SheetTable::SheetTable(SheetTable &&) noexcept = default;
SheetTable &SheetTable::operator=(SheetTable &&) noexcept = default;

QStringView SheetTable::cellView(int row, int column) const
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
    const char16_t *chunk = m_chunks[c->pos >> kChunkShift].get();
    return QStringView(chunk + (c->pos & (kChunkChars - 1)), qsizetype(c->len));
}

QStringList SheetTable::rowTexts(int row) const
{
    QStringList texts;
    if (row < 0 || row >= m_rowCount)
        return texts;
    texts.resize(m_columnCount);
    for (std::uint32_t i = m_rowStart[row]; i < m_rowStart[row + 1]; ++i) {
        const Entry *e = entryAt(i);
        texts[qsizetype(e->column)] = cellView(row, int(e->column)).toString();
    }
    return texts;
}

QStringList SheetTable::columnNames() const
{
    QStringList names;
    names.reserve(m_columnCount);
    for (int col = 0; col < m_columnCount; ++col) {
        const QString text = cellView(0, col).toString();
        names.append(text.isEmpty() ? QStringLiteral("F%1").arg(col + 1) : text);
    }
    // Make the names unique without regard to letter case, later columns giving way.
    QSet<QString> taken;
    for (QString &name : names) {
        QString candidate = name;
        for (int n = 1; taken.contains(candidate.toCaseFolded()); ++n)
            candidate = name + QString::number(n);
        name = candidate;
        taken.insert(candidate.toCaseFolded());
    }
    return names;
}

std::size_t SheetTable::memoryBytes() const
{
    std::size_t bytes = m_rowStart.capacity() * sizeof(std::uint32_t);
    bytes += m_blocks.size() * kBlockCells * sizeof(Entry);
    for (std::uint32_t size : m_chunkSize)
        bytes += std::size_t(size) * sizeof(char16_t);
    return bytes;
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

SheetTableBuilder::Cell SheetTableBuilder::store(QStringView text)
{
    if (text.isEmpty())
        return {};
    if (std::size_t(text.size()) > SheetTable::kMaxCellChars)
        refuseLongText();
    const auto len = std::uint32_t(text.size());
    m_textChars += len;
    if (m_textChars > SheetTable::kMaxTextChars)
        throw SpreadsheetError(QStringLiteral("电子表格的内容太多，无法读入"));
    if (len > SheetTable::kChunkChars - m_chunkUsed) {
        if (m_table.m_chunks.size() >= (std::size_t(1) << (32 - SheetTable::kChunkShift)))
            throw SpreadsheetError(QStringLiteral("电子表格的内容太多，无法读入"));
        // A text longer than a chunk gets a chunk of its own, which nothing else shares.
        const std::uint32_t size = std::max(len, SheetTable::kChunkChars);
        m_table.m_chunks.push_back(std::unique_ptr<char16_t[]>(new char16_t[size]));
        m_table.m_chunkSize.push_back(size);
        m_chunkUsed = 0;
    }
    const auto index = std::uint32_t(m_table.m_chunks.size() - 1);
    std::memcpy(m_table.m_chunks.back().get() + m_chunkUsed, text.utf16(), len * sizeof(char16_t));
    const Cell cell{(index << SheetTable::kChunkShift) | m_chunkUsed, len};
    m_chunkUsed = len > SheetTable::kChunkChars ? SheetTable::kChunkChars : m_chunkUsed + len;
    return cell;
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
    m_chunkUsed = SheetTable::kChunkChars;
    m_textChars = 0;
    return table;
}

} // namespace spreadsheet
