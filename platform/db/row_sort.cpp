#include "row_sort.h"

#include "row_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace db {

namespace {

enum KeyClass : std::uint32_t { kNull = 0, kNumber = 1, kText = 2, kBlob = 3 };

// One cell's sort key: its class, and a number, or a text with four of its units (those after
// the beginning every text of the column shares) packed into an integer in collation order;
// most comparisons end there.
struct Key {
    union {
        qint64 i;
        double d;
        quint64 prefix;
    } v;
    const char16_t *text;
    std::uint32_t lenAndClass; // length in the low 29 bits, then "is an integer", then the class

    static constexpr std::uint32_t kLenMask = (1u << 29) - 1;
    static constexpr std::uint32_t kIntFlag = 1u << 29;
    KeyClass cls() const { return KeyClass(lenAndClass >> 30); }
    bool isInt() const { return lenAndClass & kIntFlag; }
    std::uint32_t len() const { return lenAndClass & kLenMask; }
    double number() const { return isInt() ? double(v.i) : v.d; }
};

struct Entry {
    Key key;
    int index; // place in the rows given, which equal keys keep
};

// An order-keeping 16-bit image of a UTF-16 unit under the engine's collations: code-point
// order, so surrogates (standing for code points above U+FFFF) rank above every other unit;
// NOCASE folds the ASCII capitals.
inline char16_t unitRank(char16_t u, bool nocase)
{
    if (nocase && u >= u'A' && u <= u'Z')
        u = char16_t(u + 32);
    if (u < 0xD800)
        return u;
    if (u >= 0xE000)
        return char16_t(u - 0x800);
    return char16_t(u + 0x2000);
}

constexpr int kPrefixUnits = 4;

quint64 textPrefix(const char16_t *s, qsizetype len, bool nocase)
{
    quint64 p = 0;
    for (int i = 0; i < kPrefixUnits; ++i)
        p = (p << 16) | (i < len ? unitRank(s[i], nocase) : 0);
    return p;
}

Key keyOf(const RowStore &store, int row, int col, bool nocase)
{
    Key k{};
    const RowStore::Cell cell = store.cellAt(row, col);
    switch (cell.tag) {
    case RowStore::Int:
        k.v.i = cell.i;
        k.lenAndClass = (kNumber << 30) | Key::kIntFlag;
        break;
    case RowStore::Real:
        k.v.d = cell.d;
        k.lenAndClass = kNumber << 30;
        break;
    case RowStore::Text:
        k.text = reinterpret_cast<const char16_t *>(cell.text.utf16());
        k.v.prefix = textPrefix(k.text, cell.text.size(), nocase);
        k.lenAndClass = (kText << 30) | (std::uint32_t(std::min<qsizetype>(cell.text.size(), Key::kLenMask)));
        break;
    case RowStore::Blob:
        k.lenAndClass = kBlob << 30;
        break;
    default:
        break;
    }
    return k;
}

// Texts whose packed prefixes (taken after the units every text of the column shares) are
// equal: the rest, skipping runs of equal units at once.
inline int compareTextTail(const Key &a, const Key &b, bool nocase, std::uint32_t shared)
{
    const std::uint32_t la = a.len(), lb = b.len();
    const std::uint32_t n = std::min(la, lb);
    std::uint32_t i = std::min<std::uint32_t>(shared + kPrefixUnits, n);
    // Equal texts (many in a column of few distinct values) in one go.
    if (la == lb && std::memcmp(a.text + i, b.text + i, (n - i) * sizeof(char16_t)) == 0)
        return 0;
    while (i < n) {
        // Equal runs four units at a time.
        while (i + 4 <= n && std::memcmp(a.text + i, b.text + i, 4 * sizeof(char16_t)) == 0)
            i += 4;
        while (i < n && a.text[i] == b.text[i])
            ++i;
        if (i == n)
            break;
        const char16_t x = unitRank(a.text[i], nocase), y = unitRank(b.text[i], nocase);
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

inline int compareKeys(const Key &a, const Key &b, bool nocase, std::uint32_t shared)
{
    const KeyClass ca = a.cls(), cb = b.cls();
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case kNumber:
        if (a.isInt() && b.isInt())
            return a.v.i < b.v.i ? -1 : (a.v.i > b.v.i ? 1 : 0);
        else {
            const double x = a.number(), y = b.number();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case kText:
        if (a.v.prefix != b.v.prefix)
            return a.v.prefix < b.v.prefix ? -1 : 1;
        return compareTextTail(a, b, nocase, shared);
    default:
        return 0;
    }
}

// The number of leading units all texts among `keys` share (under the collation), and their
// packed prefixes taken after them: keys like "J001-WS·2020-000123" differ only further on.
std::uint32_t packAfterSharedUnits(Key *keys, std::size_t count, std::size_t stride, bool nocase)
{
    const Key *first = nullptr;
    std::uint32_t shared = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Key &k = *reinterpret_cast<const Key *>(reinterpret_cast<const char *>(keys) + i * stride);
        if (k.cls() != kText)
            continue;
        if (!first) {
            first = &k;
            shared = k.len();
            continue;
        }
        std::uint32_t j = 0;
        const std::uint32_t n = std::min(shared, k.len());
        while (j < n && unitRank(k.text[j], nocase) == unitRank(first->text[j], nocase))
            ++j;
        shared = j;
        if (shared == 0)
            return 0;
    }
    for (std::size_t i = 0; shared > 0 && i < count; ++i) {
        Key &k = *reinterpret_cast<Key *>(reinterpret_cast<char *>(keys) + i * stride);
        if (k.cls() == kText)
            k.v.prefix = textPrefix(k.text + shared, qsizetype(k.len() - shared), nocase);
    }
    return shared;
}

} // namespace

void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys)
{
    if (keys.empty() || rows.size() < 2)
        return;
    const std::size_t n = rows.size();
    const ColumnOrder first = keys.front();
    std::vector<Entry> entries;
    entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        entries.push_back({keyOf(store, rows[i], first.column, first.nocase), int(i)});
    std::vector<std::uint32_t> shared(keys.size());
    shared[0] = packAfterSharedUnits(&entries[0].key, n, sizeof(Entry), first.nocase);
    // Further keys, by the rows' place in `rows`.
    std::vector<std::vector<Key>> further(keys.size() - 1);
    for (std::size_t k = 1; k < keys.size(); ++k) {
        further[k - 1].resize(n);
        for (std::size_t i = 0; i < n; ++i)
            further[k - 1][i] = keyOf(store, rows[i], keys[k].column, keys[k].nocase);
        shared[k] = packAfterSharedUnits(further[k - 1].data(), n, sizeof(Key), keys[k].nocase);
    }

    const bool allText = std::all_of(entries.begin(), entries.end(),
                                     [](const Entry &e) { return e.key.cls() == kText; });
    if (further.empty() && allText) {
        // Texts only: no class to look at.
        const auto less = [nocase = first.nocase, skip = shared[0]](const Key &a, const Key &b) {
            if (a.v.prefix != b.v.prefix)
                return a.v.prefix < b.v.prefix;
            return compareTextTail(a, b, nocase, skip) < 0;
        };
        if (first.descending)
            std::stable_sort(entries.begin(), entries.end(),
                             [&less](const Entry &a, const Entry &b) { return less(b.key, a.key); });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [&less](const Entry &a, const Entry &b) { return less(a.key, b.key); });
    } else if (further.empty()) {
        if (first.descending)
            std::stable_sort(entries.begin(), entries.end(),
                             [nocase = first.nocase, skip = shared[0]](const Entry &a, const Entry &b) {
                                 return compareKeys(b.key, a.key, nocase, skip) < 0;
                             });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [nocase = first.nocase, skip = shared[0]](const Entry &a, const Entry &b) {
                                 return compareKeys(a.key, b.key, nocase, skip) < 0;
                             });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
            int c = compareKeys(a.key, b.key, first.nocase, shared[0]);
            if (c != 0)
                return first.descending ? c > 0 : c < 0;
            for (std::size_t k = 1; k < keys.size(); ++k) {
                const std::vector<Key> &column = further[k - 1];
                c = compareKeys(column[std::size_t(a.index)], column[std::size_t(b.index)], keys[k].nocase,
                                shared[k]);
                if (c != 0)
                    return keys[k].descending ? c > 0 : c < 0;
            }
            return false;
        });
    }

    std::vector<int> sorted(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = rows[std::size_t(entries[i].index)];
    rows.swap(sorted);
}

} // namespace db
