#include "row_sort.h"

#include "row_store.h"

#include <algorithm>
#include <cstdint>

namespace db {

namespace {

enum KeyClass : std::uint32_t { kNull = 0, kNumber = 1, kText = 2, kBlob = 3 };

// One cell's sort key: its class, and a number, or a text with its first four units packed
// into an integer in collation order (most comparisons end there).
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
    switch (store.tag(row, col)) {
    case RowStore::Int:
        k.v.i = store.intAt(row, col);
        k.lenAndClass = (kNumber << 30) | Key::kIntFlag;
        break;
    case RowStore::Real:
        k.v.d = store.realAt(row, col);
        k.lenAndClass = kNumber << 30;
        break;
    case RowStore::Text: {
        const QStringView t = store.textAt(row, col);
        k.text = reinterpret_cast<const char16_t *>(t.utf16());
        k.v.prefix = textPrefix(k.text, t.size(), nocase);
        k.lenAndClass = (kText << 30) | (std::uint32_t(std::min<qsizetype>(t.size(), Key::kLenMask)));
        break;
    }
    case RowStore::Blob:
        k.lenAndClass = kBlob << 30;
        break;
    default:
        break;
    }
    return k;
}

// Texts whose packed prefixes are equal: the rest, skipping runs of equal units at once.
int compareTextTail(const Key &a, const Key &b, bool nocase)
{
    const std::uint32_t la = a.len(), lb = b.len();
    const std::uint32_t n = std::min(la, lb);
    std::uint32_t i = std::min<std::uint32_t>(kPrefixUnits, n);
    while (i < n) {
        const auto [pa, pb] = std::mismatch(a.text + i, a.text + n, b.text + i);
        i = std::uint32_t(pa - a.text);
        if (i == n)
            break;
        const char16_t x = unitRank(*pa, nocase), y = unitRank(*pb, nocase);
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

inline int compareKeys(const Key &a, const Key &b, bool nocase)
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
        return compareTextTail(a, b, nocase);
    default:
        return 0;
    }
}

} // namespace

void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys)
{
    if (keys.empty() || rows.size() < 2)
        return;
    const std::size_t n = rows.size();
    const ColumnOrder first = keys.front();
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = {keyOf(store, rows[i], first.column, first.nocase), int(i)};
    // Further keys, by the rows' place in `rows`.
    std::vector<std::vector<Key>> further(keys.size() - 1);
    for (std::size_t k = 1; k < keys.size(); ++k) {
        further[k - 1].resize(n);
        for (std::size_t i = 0; i < n; ++i)
            further[k - 1][i] = keyOf(store, rows[i], keys[k].column, keys[k].nocase);
    }

    if (further.empty()) {
        if (first.descending)
            std::stable_sort(entries.begin(), entries.end(), [nocase = first.nocase](const Entry &a, const Entry &b) {
                return compareKeys(b.key, a.key, nocase) < 0;
            });
        else
            std::stable_sort(entries.begin(), entries.end(), [nocase = first.nocase](const Entry &a, const Entry &b) {
                return compareKeys(a.key, b.key, nocase) < 0;
            });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
            int c = compareKeys(a.key, b.key, first.nocase);
            if (c != 0)
                return first.descending ? c > 0 : c < 0;
            for (std::size_t k = 1; k < keys.size(); ++k) {
                const std::vector<Key> &column = further[k - 1];
                c = compareKeys(column[std::size_t(a.index)], column[std::size_t(b.index)], keys[k].nocase);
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
