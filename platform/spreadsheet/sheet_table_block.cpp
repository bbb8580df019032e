// SheetTable's block, as it lies in memory and in a file. Integers are native words (both
// ends are this program on this machine). A header of eight words: the tag "SHTBLK04", then
// rows, columns, cell words, texts, numbers, text bytes; then, each after the other:
//   rows + 1 row starts (a row's first word; the top bit set for a row of pairs),
//   the cell words (see SheetTable),
//   texts + 1 text starts (a text's first byte),
//   the numbers (doubles, on an 8-byte boundary),
//   the texts' bytes (UTF-8), padded to an 8-byte boundary.

#include "sheet_table.h"

#include "spreadsheet_error.h"

#include <QByteArrayView>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spreadsheet {

namespace {

// The last two characters count the versions of the block's form; any change to it (a new kind
// of cell) makes a new one. A program still running when a newer one is installed starts the
// newer reader program: its block is then of another version, which is not a damaged one.
constexpr char kTag[8] = {'S', 'H', 'T', 'B', 'L', 'K', '0', '4'};

// Whether the tag is one of another version of the block.
bool isOtherVersion(const char (&tag)[8])
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::memcmp(tag, kTag, 6) == 0 && digit(tag[6]) && digit(tag[7]) && std::memcmp(tag, kTag, 8) != 0;
}

struct Header {
    char tag[8];
    std::uint32_t rows, columns, words, strings, numbers, textBytes;
};
static_assert(sizeof(Header) == 32);

// Excel's own sheet size.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
// UTF-8 bytes of a UTF-16 unit at most (three for a character of the BMP, four for a pair).
constexpr std::uint64_t kBytesPerUnit = 3;
constexpr std::uint64_t kBytesPerChar = 4;

constexpr std::uint64_t alignedTo8(std::uint64_t at)
{
    return (at + 7) & ~std::uint64_t(7);
}

// Where each part of a block lies.
struct Layout {
    std::uint64_t rowStart, words, stringStart, numbers, text, end;

    explicit Layout(const Header &h)
    {
        rowStart = sizeof(Header);
        words = rowStart + (std::uint64_t(h.rows) + 1) * 4;
        stringStart = words + std::uint64_t(h.words) * 4;
        numbers = alignedTo8(stringStart + (std::uint64_t(h.strings) + 1) * 4);
        text = numbers + std::uint64_t(h.numbers) * 8;
        end = alignedTo8(text + h.textBytes);
    }
};

ReaderProgramError broken()
{
    return ReaderProgramError(readerProgramFailedText(QStringLiteral("它交给本程序的表格不完整")));
}

ReaderProgramError otherVersion()
{
    return ReaderProgramError(QStringLiteral("读取EXCEL文件的程序与本程序的版本不同,与此文件无关。"
                                           "请重新启动本程序;仍然如此时,请重新安装本程序。"));
}

SpreadsheetError beyondLimits()
{
    return SpreadsheetError(QStringLiteral("电子表格的内容超出了可以导入的数量，无法读入"));
}

void put(int fd, const void *data, std::uint64_t bytes)
{
    const char *at = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, at, std::size_t(std::min<std::uint64_t>(bytes, std::uint64_t(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw SpreadsheetError(QStringLiteral("电子表格读取程序无法输出"));
        at += n;
        bytes -= std::uint64_t(n);
    }
}

void putZeros(int fd, std::uint64_t bytes)
{
    static const char zeros[8] = {};
    put(fd, zeros, bytes);
}

} // namespace

struct SheetTable::MappedStorage : SheetTable::Storage {
    MappedStorage(void *at, std::size_t bytes) : at(at), bytes(bytes) {}
    ~MappedStorage() override { munmap(at, bytes); }
    void *at;
    std::size_t bytes;
};

std::size_t SheetTable::memoryBytes() const
{
    const Header h{{}, std::uint32_t(m_rowCount), std::uint32_t(m_columnCount), m_wordCount, m_stringCount,
                   m_numberCount, m_textBytes};
    return std::size_t(Layout(h).end);
}

void SheetTable::writeTo(int fd) const
{
    Header h{{}, std::uint32_t(m_rowCount), std::uint32_t(m_columnCount), m_wordCount, m_stringCount,
             m_numberCount, m_textBytes};
    std::memcpy(h.tag, kTag, sizeof kTag);
    const Layout at(h);
    put(fd, &h, sizeof h);
    put(fd, m_rowStart, (std::uint64_t(m_rowCount) + 1) * 4);
    put(fd, m_words, std::uint64_t(m_wordCount) * 4);
    put(fd, m_stringStart, (std::uint64_t(m_stringCount) + 1) * 4);
    putZeros(fd, at.numbers - (at.stringStart + (std::uint64_t(m_stringCount) + 1) * 4));
    put(fd, m_numbers, std::uint64_t(m_numberCount) * 8);
    put(fd, m_text, m_textBytes);
    putZeros(fd, at.end - (at.text + m_textBytes));
}

SheetTable SheetTable::fromFile(int fd, const SheetLimits &limits, const std::atomic_bool *cancelled)
{
    const auto stop = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };

    // The header, and the size it gives, before anything is mapped.
    struct stat info;
    Header h;
    const ssize_t got = fstat(fd, &info) == 0 ? pread(fd, &h, sizeof h, 0) : -1;
    // A block of another version may well be sound: it is only not this program's to read.
    if (got >= ssize_t(sizeof h.tag) && isOtherVersion(h.tag))
        throw otherVersion();
    if (got != ssize_t(sizeof h) || info.st_size < off_t(sizeof h) || std::memcmp(h.tag, kTag, sizeof kTag) != 0)
        throw broken();
    if (h.rows > kMaxRows || h.columns > kMaxColumns || (h.rows == 0) != (h.columns == 0)
        || h.words > 2 * kMaxCells || h.strings > kMaxCells || h.numbers > kMaxCells || h.textBytes > kMaxTextBytes)
        throw broken();
    const Layout at(h);
    if (std::uint64_t(info.st_size) != at.end)
        throw broken();
    // Every row counted as holding cells: what no table of these rows may pass.
    if (!limits.allows(at.end, h.rows, h.columns))
        throw beyondLimits();

    void *mapped = mmap(nullptr, std::size_t(at.end), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED)
        throw SpreadsheetError(QStringLiteral("内存不足，无法读入电子表格"));
    SheetTable table;
    table.m_storage = std::make_unique<MappedStorage>(mapped, std::size_t(at.end));
    const char *base = static_cast<const char *>(mapped);
    const auto *rowStart = reinterpret_cast<const std::uint32_t *>(base + at.rowStart);
    const auto *words = reinterpret_cast<const std::uint32_t *>(base + at.words);
    const auto *stringStart = reinterpret_cast<const std::uint32_t *>(base + at.stringStart);
    const auto *numbers = reinterpret_cast<const double *>(base + at.numbers);
    const char *text = base + at.text;

    if ((rowStart[0] & ~kPairedRow) != 0 || rowStart[h.rows] != h.words || stringStart[0] != 0
        || stringStart[h.strings] != h.textBytes)
        throw broken();

    // Numbers: finite, as a reader keeps them.
    for (std::uint32_t i = 0; i < h.numbers; ++i) {
        if (!std::isfinite(numbers[i]))
            throw broken();
    }

    // Cells: each word of a known kind, naming a text or number there is, a date within the
    // years; each row within the words and the table's columns, pairs in column order.
    //
    // A word is valid when the value its kind looks at (the bits above the kind as a signed
    // number, shifted and masked) lies in the kind's range: the same few steps whatever the
    // kind, so that the check of a row runs without a branch for the processor to guess;
    // only a date with a time of day has its number looked at as well.
    struct WordCheck {
        std::int64_t low[8];
        std::uint64_t span[8];
        int shift[8];
        std::int64_t mask[8];
        const double *numbers;
        std::uint64_t numberCount;
        std::uint64_t stringCount;

        bool operator()(std::uint32_t word) const
        {
            const std::uint32_t kind = word & kKindMask;
            const std::int64_t value = (std::int64_t(std::int32_t(word) >> kKindBits) >> shift[kind]) & mask[kind];
            const bool valid = std::uint64_t(value - low[kind]) < span[kind];
            if (kind != std::uint32_t(CellKind::DateTime) || !valid)
                return valid;
            if (!(numbers[value] >= detail::kFirstDay && numbers[value] < detail::kLastDay + 1.0))
                return false;
            // A date shown as its time: the number after it names the text of that time.
            if (!((word >> kKindBits) & kShownAsTime))
                return true;
            const std::uint64_t next = std::uint64_t(value) + 1;
            return next < numberCount && numbers[next] >= 0 && numbers[next] < double(stringCount)
                   && numbers[next] == std::trunc(numbers[next]);
        }
    };
    WordCheck validWord{};
    validWord.numbers = numbers;
    validWord.numberCount = h.numbers;
    validWord.stringCount = h.strings;
    for (std::int64_t &mask : validWord.mask)
        mask = -1;
    const auto kind = [&](CellKind k, std::int64_t low, std::uint64_t span) {
        validWord.low[int(k)] = low;
        validWord.span[int(k)] = span;
    };
    kind(CellKind::Empty, 0, 1); // the word 0 alone
    kind(CellKind::Text, 0, h.strings);
    kind(CellKind::Error, 0, h.strings);
    kind(CellKind::Integer, -(std::int64_t(1) << (31 - kKindBits)), std::uint64_t(1) << (32 - kKindBits));
    kind(CellKind::Number, 0, h.numbers);
    kind(CellKind::Date, std::int64_t(detail::kFirstDay), std::uint64_t(detail::kLastDay - detail::kFirstDay) + 1);
    // A date with a time of day: the index of its number, above the bit of how it shows.
    kind(CellKind::DateTime, 0, h.numbers);
    validWord.shift[int(CellKind::DateTime)] = 1;
    // A short decimal: its places, 1 to 15, in the lowest bits.
    kind(CellKind(kDecimalWord), 1, (1u << kPlacesBits) - 1);
    validWord.mask[kDecimalWord] = (1 << kPlacesBits) - 1;

    std::uint64_t cells = 0;
    std::uint64_t rowsWithCells = 0;
    for (std::uint32_t r = 0; r < h.rows; ++r) {
        const std::uint32_t begin = rowStart[r] & ~kPairedRow;
        const std::uint32_t end = rowStart[r + 1] & ~kPairedRow;
        if (end < begin || end > h.words)
            throw broken();
        rowsWithCells += end > begin;
        if (rowStart[r] & kPairedRow) {
            if ((end - begin) % 2 != 0 || end == begin)
                throw broken();
            for (std::uint32_t i = begin; i < end; i += 2) {
                if (words[i] >= h.columns || (i > begin && words[i - 2] >= words[i]) || words[i + 1] == 0
                    || !validWord(words[i + 1]))
                    throw broken();
            }
            cells += (end - begin) / 2;
        } else {
            if (end - begin > h.columns)
                throw broken();
            bool valid = true;
            for (std::uint32_t i = begin; i < end; ++i) {
                valid &= validWord(words[i]);
                cells += words[i] != 0;
            }
            if (!valid)
                throw broken();
        }
        if ((r & 0xFFF) == 0 && stop())
            return SheetTable();
    }
    if (cells > kMaxCells)
        throw broken();

    // Texts: each within the texts' bytes, as long as a text may be, beginning at a
    // character. Texts that all begin at a character are valid UTF-8 each when their bytes
    // together are: those are looked at in one go, a stretch of texts at a time.
    const std::uint64_t longest = limits.cutChars ? kBytesPerChar * limits.cutChars : kBytesPerUnit * kMaxCellChars;
    for (std::uint32_t first = 0; first < h.strings;) {
        const std::uint32_t last = std::min<std::uint32_t>(h.strings, first + 0x10000);
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t from = stringStart[i], to = stringStart[i + 1];
            if (to < from || to - from > longest || to > h.textBytes
                || (from < h.textBytes && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80))
                throw broken();
        }
        if (!QByteArrayView(text + stringStart[first], qsizetype(stringStart[last] - stringStart[first])).isValidUtf8())
            throw broken();
        if (stop())
            return SheetTable();
        first = last;
    }
    if (!limits.allows(at.end, rowsWithCells, h.columns))
        throw beyondLimits();

    table.m_rowCount = int(h.rows);
    table.m_columnCount = int(h.columns);
    table.m_wordCount = h.words;
    table.m_stringCount = h.strings;
    table.m_numberCount = h.numbers;
    table.m_textBytes = h.textBytes;
    table.m_rowStart = rowStart;
    table.m_words = words;
    table.m_stringStart = stringStart;
    table.m_numbers = numbers;
    table.m_text = text;
    return table;
}

} // namespace spreadsheet
