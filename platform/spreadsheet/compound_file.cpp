/*
 * Opens a compound file held whole in memory and hands out its named streams as byte arrays. The
 * constructor checks the header, then loads the FAT and the mini stream's table, then the
 * directory; this order is needed because the mini table, the directory and the mini stream are
 * all found by following FAT chains. A later lookup walks the directory tree and copies the stream
 * out, through the FAT or, for a small stream, through the mini table. Failed checks end in
 * damaged(), which throws, so a half-read container never becomes an object.
 */
#include "compound_file.h"

#include "little_endian.h"
#include "spreadsheet_error.h"

#include <algorithm>
#include <cstring>

namespace spreadsheet::detail {

namespace {

constexpr char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
// Ends a chain in the FAT. The next constant marks a missing sibling or child in the directory,
// and wholeChain() also takes it as the start of an empty chain.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
// Streams below this size lie in the mini stream, in pieces of 64 bytes.
constexpr std::uint64_t kMiniCutoff = 4096;
constexpr int kMiniShift = 6;
constexpr int kEntryBytes = 128;

[[noreturn]] void damaged(const QString &why)
{
    throw SpreadsheetError(QStringLiteral("复合文件已损坏（%1）").arg(why));
}

} // namespace

CompoundFile::CompoundFile(QByteArray bytes) : m_bytes(std::move(bytes))
{
    const char *h = m_bytes.constData();
    if (m_bytes.size() < 512 || std::memcmp(h, kSignature, sizeof kSignature) != 0)
        damaged(QStringLiteral("文件头无效"));
    // Version and sector size must agree: version 3 goes with 512-byte sectors (shift 9), version
    // 4 with 4096-byte ones (shift 12). Later code tells the versions apart by the shift alone.
    const std::uint16_t major = u16(h + 26);
    m_sectorShift = u16(h + 30);
    if (u16(h + 28) != 0xFFFE || !((major == 3 && m_sectorShift == 9) || (major == 4 && m_sectorShift == 12))
        || u16(h + 32) != kMiniShift || u32(h + 56) != kMiniCutoff)
        damaged(QStringLiteral("文件头无效"));
    // Only 512 bytes were asked for above, but a version 4 header takes up 4096. sectorCount()
    // subtracts the header's sector in unsigned arithmetic, which would wrap round for a shorter
    // file.
    if (m_bytes.size() < (qsizetype(1) << m_sectorShift))
        damaged(QStringLiteral("文件被截断"));
    readTables();
    readDirectory();
}

std::uint32_t CompoundFile::sectorCount() const
{
    // The header fills the first sector's room; a last sector cut short still counts, and
    // only what a stream takes of it must be there.
    const std::uint64_t after = std::uint64_t(m_bytes.size()) - (std::uint64_t(1) << m_sectorShift);
    // Rounds up. With 512-byte sectors a file of 1300 bytes has 788 after the header, and (788 +
    // 511) >> 9 gives 2 sectors, the second holding only 276 bytes.
    const std::uint64_t count = (after + (std::uint64_t(1) << m_sectorShift) - 1) >> m_sectorShift;
    return std::uint32_t(std::min<std::uint64_t>(count, kEndOfChain - 6)); // sector numbers above are marks
}

const char *CompoundFile::sector(std::uint32_t index) const
{
    // Sector 0 lies behind the header, hence the + 1. The sum is made in 64 bits because a large
    // index would overflow 32 once shifted.
    const std::uint64_t at = (std::uint64_t(index) + 1) << m_sectorShift;
    // The whole sector must be there, unlike in read(), because the callers go through tables and
    // directory entries up to the sector's end.
    if (index >= sectorCount() || at + (std::uint64_t(1) << m_sectorShift) > std::uint64_t(m_bytes.size()))
        damaged(QStringLiteral("文件被截断"));
    return m_bytes.constData() + at;
}

std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t> &table,
                                               std::uint64_t needed, std::uint32_t limit) const
{
    // A chain without repeats cannot have more sectors than `limit`, so a longer one is refused
    // before room is reserved for it.
    if (needed > limit)
        damaged(QStringLiteral("流的长度超出文件"));
    std::vector<std::uint32_t> sectors;
    sectors.reserve(std::size_t(needed));
    std::vector<bool> seen(limit);
    std::uint32_t s = start;
    for (std::uint64_t i = 0; i < needed; ++i) {
        // An end or free mark met too early is at or above `limit` and fails here too. The walk
        // stops after `needed` sectors, so the link behind the last one is not looked at, and with
        // none needed neither is `start`.
        if (s >= limit || s >= table.size() || seen[s])
            damaged(QStringLiteral("扇区链断开或有循环"));
        seen[s] = true;
        sectors.push_back(s);
        s = table[s];
    }
    return sectors;
}

std::vector<std::uint32_t> CompoundFile::wholeChain(std::uint32_t start) const
{
    std::vector<std::uint32_t> sectors;
    if (start == kNoEntry)
        return sectors; // some writers mark an empty chain so
    const std::uint32_t limit = sectorCount();
    std::vector<bool> seen(limit);
    // The step to m_fat[s] runs only after the body has checked s against the table's size.
    for (std::uint32_t s = start; s != kEndOfChain; s = m_fat[s]) {
        if (s >= limit || s >= m_fat.size() || seen[s])
            damaged(QStringLiteral("扇区链断开或有循环"));
        seen[s] = true;
        sectors.push_back(s);
    }
    return sectors;
}

QByteArray CompoundFile::read(std::uint32_t start, std::uint64_t size) const
{
    const int sectorSize = 1 << m_sectorShift;
    // The size is rounded up to whole sectors: 4100 bytes in 512-byte sectors need 9, of which the
    // last gives only 4 bytes.
    const std::vector<std::uint32_t> sectors =
        chain(start, m_fat, (size + std::uint64_t(sectorSize) - 1) >> m_sectorShift, sectorCount());
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    std::uint64_t done = 0;
    for (const std::uint32_t s : sectors) {
        const std::uint64_t at = (std::uint64_t(s) + 1) << m_sectorShift;
        const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(sectorSize), size - done);
        // Only the bytes taken must lie in the file, so a stream may end inside a last sector that
        // was cut short.
        if (at + take > std::uint64_t(m_bytes.size()))
            damaged(QStringLiteral("文件被截断"));
        std::memcpy(out.data() + done, m_bytes.constData() + at, std::size_t(take));
        done += take;
    }
    return out;
}

QByteArray CompoundFile::readMini(std::uint32_t start, std::uint64_t size) const
{
    // The number of pieces the mini stream holds, rounded up, is the limit for the chain, as
    // sectorCount() is in read().
    const std::uint64_t pieces = std::uint64_t(m_miniStream.size() + 63) >> kMiniShift;
    const std::vector<std::uint32_t> sectors =
        chain(start, m_miniFat, (size + 63) >> kMiniShift, std::uint32_t(std::min<std::uint64_t>(pieces, kEndOfChain)));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    std::uint64_t done = 0;
    for (const std::uint32_t s : sectors) {
        // No + 1 as for sectors: the mini stream has no header before its first piece.
        const std::uint64_t at = std::uint64_t(s) << kMiniShift;
        const std::uint64_t take = std::min<std::uint64_t>(64, size - done);
        if (at + take > std::uint64_t(m_miniStream.size()))
            damaged(QStringLiteral("流的长度超出文件"));
        std::memcpy(out.data() + done, m_miniStream.constData() + at, std::size_t(take));
        done += take;
    }
    return out;
}

void CompoundFile::readTables()
{
    const char *h = m_bytes.constData();
    const std::uint32_t sectors = sectorCount();
    const std::uint32_t entriesPerSector = std::uint32_t(1) << (m_sectorShift - 2);

    // The sectors of the FAT: the first 109 listed in the header, the others in a chain of
    // sectors that each list as many as they hold but one, the last naming the next.
    const std::uint32_t fatCount = u32(h + 44);
    // The FAT cannot take more sectors than the file has; checking this first also bounds the
    // reserve below.
    if (fatCount > sectors)
        damaged(QStringLiteral("分配表无效"));
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(h + 76 + 4 * i));
    std::vector<bool> seen(sectors);
    // Entered only when the header's 109 places were not enough. A 512-byte sector has 128
    // entries, so each list sector names up to 127 FAT sectors and its last entry leads to the
    // next list sector.
    for (std::uint32_t list = u32(h + 68); fatSectors.size() < fatCount;) {
        if (list >= sectors || seen[list])
            damaged(QStringLiteral("分配表无效"));
        seen[list] = true;
        const char *p = sector(list);
        for (std::uint32_t i = 0; i + 1 < entriesPerSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(p + 4 * i));
        list = u32(p + 4 * (entriesPerSector - 1));
    }
    m_fat.reserve(std::size_t(fatCount) * entriesPerSector);
    // The position of an entry in m_fat is the number of the sector it describes, so the FAT's
    // sectors must be appended in the order listed.
    for (const std::uint32_t s : fatSectors) {
        const char *p = sector(s);
        for (std::uint32_t i = 0; i < entriesPerSector; ++i)
            m_fat.push_back(u32(p + 4 * i));
    }

    // The mini stream's table, in a chain of the FAT.
    for (const std::uint32_t s : wholeChain(u32(h + 60))) {
        const char *p = sector(s);
        for (std::uint32_t i = 0; i < entriesPerSector; ++i)
            m_miniFat.push_back(u32(p + 4 * i));
    }
}

void CompoundFile::readDirectory()
{
    const char *h = m_bytes.constData();
    const bool version3 = m_sectorShift == 9;
    for (const std::uint32_t s : wholeChain(u32(h + 48))) {
        const char *p = sector(s);
        // Entries fill a sector exactly, 4 in 512 bytes or 32 in 4096, so none crosses into the
        // next sector.
        for (int at = 0; at + kEntryBytes <= (1 << m_sectorShift); at += kEntryBytes) {
            const char *e = p + at;
            Entry entry;
            // The name's length in bytes, its closing zero included.
            const int length = std::min<int>(u16(e + 64), 64) / 2;
            QString name;
            for (int i = 0; i < length; ++i) {
                const char16_t ch = u16(e + 2 * i);
                if (ch == 0)
                    break;
                name.append(QChar(ch));
            }
            entry.name = name;
            entry.type = std::uint8_t(e[66]);
            entry.left = u32(e + 68);
            entry.right = u32(e + 72);
            entry.child = u32(e + 76);
            entry.start = u32(e + 116);
            // Version 3 files keep the size in 32 bits; what lies above them is to be ignored.
            entry.size = version3 ? u32(e + 120) : u64(e + 120);
            m_entries.push_back(entry);
        }
    }
    // The root must come first: stream() starts from the front entry's child without checking
    // again.
    if (m_entries.empty() || m_entries.front().type != 5)
        damaged(QStringLiteral("目录无效"));
    // The root entry's start and size describe the mini stream. It lies in ordinary sectors and is
    // read through the FAT even when it is smaller than kMiniCutoff.
    const Entry &root = m_entries.front();
    if (root.size > 0)
        m_miniStream = read(root.start, root.size);
}

std::optional<QByteArray> CompoundFile::stream(QStringView name) const
{
    // The entries of a storage form a tree through their left and right siblings, from the
    // storage's child.
    std::vector<std::uint32_t> pending{m_entries.front().child};
    // An entry reached twice means the tree has a loop or a shared branch, and is refused.
    std::vector<bool> seen(m_entries.size());
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index == kNoEntry)
            continue;
        if (index >= m_entries.size() || seen[index])
            damaged(QStringLiteral("目录无效"));
        seen[index] = true;
        const Entry &entry = m_entries[index];
        // Both siblings are visited whatever the names, so the search does not rely on the tree
        // being sorted. The child of a storage is not followed, which keeps the search to the top
        // level.
        if (entry.type == 2 && name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.size < kMiniCutoff ? readMini(entry.start, entry.size) : read(entry.start, entry.size);
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    return std::nullopt;
}

} // namespace spreadsheet::detail
