/*
 * Keeps a table of typed cells in memory and moves values in and out of it. A row number splits
 * into a block index (the bits above kBlockShift) and a slot index (the low 12 bits). Setters go
 * through slotFor(), which writes the tag and hands back the slot to fill; characters and blobs
 * live in shared lists, and their slots hold only where they are. Getters look at the tag first,
 * since the slot is a union and only the tag tells which member is valid. reset() has to set the
 * column count before rows are appended, because appendRow() sizes each block by it.
 */
#include "row_store.h"

#include <cstring>

namespace db {

void RowStore::reset(int columnCount)
{
    m_columns = columnCount;
    m_rows = 0;
    m_blocks.clear();
    m_chunks.clear();
    m_chunkUsed = kChunkChars;
    m_overflowTexts.clear();
    m_blobs.clear();
    m_allocated = 0;
}

int RowStore::appendRow()
{
    const int row = m_rows++;
    // Row 4095 still belongs to block 0, while row 4096 gives index 1 and adds a block. The new
    // column entries hold null pointers, so the row reads as null without a cell being written.
    if ((row >> kBlockShift) >= int(m_blocks.size())) {
        Block b;
        b.columns.reset(new ColumnBlock[std::size_t(m_columns)]);
        m_blocks.push_back(std::move(b));
        m_allocated += sizeof(ColumnBlock) * std::size_t(m_columns);
    }
    return row;
}

// Gives nullptr for a column with no tag array in this block, which the getters take as null. Row
// and column are not checked here and must lie within the store.
const RowStore::ColumnBlock *RowStore::columnBlock(int row, int col) const
{
    const ColumnBlock &cb = m_blocks[std::size_t(row >> kBlockShift)].columns[std::size_t(col)];
    return cb.tags ? &cb : nullptr;
}

RowStore::Tag RowStore::tag(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    return cb ? Tag(cb->tags[row & (kBlockRows - 1)]) : Null;
}

RowStore::Slot *RowStore::slotFor(int row, int col, Tag tag)
{
    ColumnBlock &cb = m_blocks[std::size_t(row >> kBlockShift)].columns[std::size_t(col)];
    if (!cb.tags) {
        // A missing tag array already reads as null, so storing null needs no memory. This is the
        // one case that returns nullptr, so setters with a value can use the result unchecked.
        if (tag == Null)
            return nullptr;
        cb.tags.reset(new std::uint8_t[kBlockRows]);
        // Zero is the Null tag, so the block's other rows read as null; their slots stay
        // uninitialised until a value is set.
        std::memset(cb.tags.get(), 0, kBlockRows);
        cb.cells.reset(new Slot[kBlockRows]);
        m_allocated += kBlockRows * (sizeof(Slot) + 1);
    }
    const int r = row & (kBlockRows - 1);
    cb.tags[r] = tag;
    return &cb.cells[r];
}

qint64 RowStore::intAt(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    if (!cb)
        return 0;
    const int r = row & (kBlockRows - 1);
    switch (Tag(cb->tags[r])) {
    // Other kinds are converted on reading: the real 2.9 gives 2, and a text that is no integer
    // gives 0.
    case Int: return cb->cells[r].i;
    case Real: return qint64(cb->cells[r].d);
    case Text: return textAt(row, col).toLongLong();
    default: return 0;
    }
}

double RowStore::realAt(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    if (!cb)
        return 0;
    const int r = row & (kBlockRows - 1);
    switch (Tag(cb->tags[r])) {
    case Int: return double(cb->cells[r].i);
    case Real: return cb->cells[r].d;
    case Text: return textAt(row, col).toDouble();
    default: return 0;
    }
}

QStringView RowStore::textAt(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    if (!cb)
        return {};
    const int r = row & (kBlockRows - 1);
    if (cb->tags[r] != Text)
        return {};
    // The view borrows the store's characters and stays usable until reset() or destruction, as
    // later texts are only appended.
    const auto &t = cb->cells[r].t;
    if (t.off & kOverflowFlag)
        return m_overflowTexts[t.off & ~kOverflowFlag];
    // The offset packs chunk and position: 262149 is (1 << 18) + 5, so chunk 1, character 5.
    const char16_t *chunk = m_chunks[t.off >> kChunkShift].get();
    return QStringView(chunk + (t.off & (kChunkChars - 1)), qsizetype(t.len));
}

RowStore::Cell RowStore::cellAt(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    return cb ? cellIn(*cb, row & (kBlockRows - 1)) : Cell();
}

QByteArray RowStore::blobAt(int row, int col) const
{
    const ColumnBlock *cb = columnBlock(row, col);
    if (!cb)
        return {};
    const int r = row & (kBlockRows - 1);
    return cb->tags[r] == Blob ? m_blobs[std::size_t(cb->cells[r].i)] : QByteArray();
}

QVariant RowStore::variantAt(int row, int col) const
{
    switch (tag(row, col)) {
    case Int: return QVariant(intAt(row, col));
    case Real: return QVariant(realAt(row, col));
    case Text: return QVariant(textAt(row, col).toString());
    case Blob: return QVariant(blobAt(row, col));
    default: return QVariant();
    }
}

void RowStore::setNull(int row, int col)
{
    slotFor(row, col, Null);
}

void RowStore::setInt(int row, int col, qint64 v)
{
    slotFor(row, col, Int)->i = v;
}

void RowStore::setReal(int row, int col, double v)
{
    slotFor(row, col, Real)->d = v;
}

void RowStore::setText(int row, int col, QStringView v)
{
    setText(row, col, reinterpret_cast<const char16_t *>(v.utf16()), v.size());
}

// Finds room without claiming it: the caller writes the characters, then adds the number used to
// m_chunkUsed. A text never straddles chunks. With 262140 characters used, a text of 10 opens a
// new chunk and starts at position 0.
char16_t *RowStore::reserveText(qsizetype len, quint32 *offset)
{
    if (m_chunks.empty() || m_chunkUsed + quint32(len) > kChunkChars) {
        // Default-initialised: pages are only touched as texts are written into them.
        m_chunks.emplace_back(new char16_t[kChunkChars]);
        m_chunkUsed = 0;
        m_allocated += kChunkChars * sizeof(char16_t);
    }
    *offset = (quint32(m_chunks.size() - 1) << kChunkShift) | m_chunkUsed;
    return m_chunks.back().get() + m_chunkUsed;
}

void RowStore::setText(int row, int col, const char16_t *data, qsizetype len)
{
    Slot *s = slotFor(row, col, Text);
    // From 262144 characters on, a text goes to the overflow list, and the flag bit turns `off`
    // into an index there.
    if (quint32(len) >= kChunkChars) {
        s->t.off = quint32(m_overflowTexts.size()) | kOverflowFlag;
        s->t.len = quint32(len);
        m_overflowTexts.emplace_back(reinterpret_cast<const QChar *>(data), len);
        return;
    }
    char16_t *dst = reserveText(len, &s->t.off);
    // An empty text may come with a null pointer, which memcpy must not get even for zero bytes.
    if (len)
        std::memcpy(dst, data, std::size_t(len) * sizeof(char16_t));
    s->t.len = quint32(len);
    m_chunkUsed += quint32(len);
}

void RowStore::setTextUtf8(int row, int col, const char *data, qsizetype bytes)
{
    // UTF-8 never has fewer bytes than its text has UTF-16 units.
    if (quint32(bytes) >= kChunkChars) {
        // Decoding first gives the real length: 300000 bytes of three-byte characters are only
        // 100000 units and still fit a chunk.
        setText(row, col, QString::fromUtf8(data, bytes));
        return;
    }
    Slot *s = slotFor(row, col, Text);
    // Room is reserved for the byte count, the upper bound, but only the units written are
    // claimed, so the next text follows directly.
    auto *dst = reinterpret_cast<QChar *>(reserveText(bytes, &s->t.off));
    const QChar *end = m_utf8.appendToBuffer(dst, QByteArrayView(data, bytes));
    s->t.len = quint32(end - dst);
    m_chunkUsed += s->t.len;
}

void RowStore::setBlob(int row, int col, const QByteArray &v)
{
    // The slot holds the blob's index in m_blobs. A cell written again points at the newer blob,
    // and the older one stays held until reset().
    slotFor(row, col, Blob)->i = qint64(m_blobs.size());
    m_blobs.push_back(v);
}

void RowStore::setVariant(int row, int col, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        setNull(row, col);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        setInt(row, col, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        setReal(row, col, v.toDouble());
        break;
    case QMetaType::QByteArray:
        setBlob(row, col, v.toByteArray());
        break;
    default:
        // Other types, dates for instance, are kept as their string form and come back as text.
        setText(row, col, v.toString());
    }
}

std::size_t RowStore::memoryBytes() const
{
    std::size_t bytes = m_allocated;
    for (const QString &s : m_overflowTexts)
        bytes += std::size_t(s.size()) * 2;
    for (const QByteArray &b : m_blobs)
        bytes += std::size_t(b.size());
    return bytes;
}

} // namespace db
