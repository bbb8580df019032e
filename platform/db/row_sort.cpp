#include "row_sort.h"

#include "row_store.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace db {

namespace {

enum KeyClass : std::uint8_t { kNull = 0, kNumber = 1, kText = 2, kBlob = 3 };
constexpr std::size_t kClassCount = 4;

// An order-keeping 16-bit image of a UTF-16 unit under the engine's collations: code-point
// order, so surrogates (standing for code points above U+FFFF) rank above every other unit;
// NOCASE folds the ASCII capitals.
inline std::uint16_t unitRank(char16_t u, bool nocase)
{
    if (nocase && u >= u'A' && u <= u'Z')
        u = char16_t(u + 32);
    if (u < 0xD800)
        return u;
    if (u >= 0xE000)
        return std::uint16_t(u - 0x800);
    return std::uint16_t(u + 0x2000);
}

// Up to four big-endian collation units as one integer in their order; units past `available`
// (which belong to the next text) count as zero.
inline quint64 wordAt(const std::uint16_t *units, std::uint32_t available)
{
    if (available == 0)
        return 0;
    quint64 w;
    std::memcpy(&w, units, sizeof w);
    w = qFromBigEndian(w);
    return available >= 4 ? w : w & (~quint64(0) << (16 * (4 - available)));
}

// Where each row of the store stands among the rows being sorted (-1: not among them).
std::vector<int> placesInStore(const RowStore &store, const std::vector<int> &rows)
{
    std::vector<int> place(std::size_t(store.rowCount()), -1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        place[std::size_t(rows[i])] = int(i);
    return place;
}

// The units `a` and `b` share at their beginning under the collation, at most `limit`.
std::size_t sharedLength(QStringView a, QStringView b, std::size_t limit, bool nocase)
{
    const std::size_t n = std::min({limit, std::size_t(a.size()), std::size_t(b.size())});
    const char16_t *x = reinterpret_cast<const char16_t *>(a.utf16());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.utf16());
    if (std::memcmp(x, y, n * sizeof(char16_t)) == 0)
        return n;
    std::size_t j = 0;
    while (j < n && (x[j] == y[j] || unitRank(x[j], nocase) == unitRank(y[j], nocase)))
        ++j;
    return j;
}

// One column's keys over the rows being sorted, indexed by their place among them: each row's
// class and number, and its text copied into one contiguous array of big-endian collation
// units, four of which compare as one integer. The beginning every text of the column shares
// ("J001-WS·20" of archive numbers) is left out: texts differ only after it. The cells are
// read in the store's own order, where they lie one after the other, and the texts laid out in
// the order of the rows, so that rows already in (or near) the column's order compare
// neighbouring texts.
class ColumnKeys {
public:
    ColumnKeys(const RowStore &store, const std::vector<int> &place, std::size_t count, int column, bool nocase);

    KeyClass keyClass(int pos) const { return KeyClass(m_class[std::size_t(pos)] & ~kIntFlag); }
    int compare(int a, int b) const;

    bool isInt(int pos) const { return m_class[std::size_t(pos)] & kIntFlag; }
    qint64 intAt(int pos) const { return m_value[std::size_t(pos)].i; }
    double realAt(int pos) const { return m_value[std::size_t(pos)].d; }

    // Texts, by where their units (after the shared beginning) begin in the array.
    std::uint32_t textAt(int pos) const { return m_value[std::size_t(pos)].text; }
    // A text's first four units.
    quint64 leadingWord(std::uint32_t text) const { return wordAt(&m_units[text], lengthOf(text)); }
    // Compares two texts whose units before `from` are equal.
    int compareTexts(std::uint32_t a, std::uint32_t b, std::uint32_t from = 0) const;

private:
    static constexpr std::uint8_t kIntFlag = 0x80; // a number held as an integer
    union Value {
        qint64 i;
        double d;
        std::uint32_t text;
    };
    std::uint32_t lengthOf(std::uint32_t text) const
    {
        return std::uint32_t(m_units[text - 2]) | std::uint32_t(m_units[text - 1]) << 16;
    }

    std::vector<std::uint8_t> m_class;
    std::vector<Value> m_value;
    std::unique_ptr<std::uint16_t[]> m_units; // per text its length in two units, then its units
};

ColumnKeys::ColumnKeys(const RowStore &store, const std::vector<int> &place, std::size_t count, int column,
                       bool nocase)
    : m_class(count), m_value(count)
{
    // Classes, numbers, the texts' lengths and the beginning they share.
    QStringView firstText;
    std::size_t shared = 0;
    bool anyText = false;
    for (int row = 0; row < store.rowCount(); ++row) {
        const int pos = place[std::size_t(row)];
        if (pos < 0)
            continue;
        const RowStore::Cell cell = store.cellAt(row, column);
        std::uint8_t &cls = m_class[std::size_t(pos)];
        Value &v = m_value[std::size_t(pos)];
        switch (cell.tag) {
        case RowStore::Int:
            cls = kNumber | kIntFlag;
            v.i = cell.i;
            break;
        case RowStore::Real:
            cls = kNumber;
            v.d = cell.d;
            break;
        case RowStore::Text:
            cls = kText;
            v.text = std::uint32_t(cell.text.size());
            if (!anyText) {
                anyText = true;
                firstText = cell.text;
                shared = std::size_t(cell.text.size());
            } else if (shared > 0) {
                shared = sharedLength(firstText, cell.text, shared, nocase);
            }
            break;
        case RowStore::Blob:
            cls = kBlob;
            break;
        default:
            cls = kNull;
            break;
        }
    }
    // Each text's place in the array, in the order of the rows.
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < count; ++pos) {
        if (m_class[pos] != kText)
            continue;
        const std::size_t len = m_value[pos].text - shared;
        m_value[pos].text = std::uint32_t(units + 2);
        units += 2 + len;
    }
    m_units.reset(new std::uint16_t[units + 4]);
    std::fill_n(&m_units[units], 4, 0); // a word is read whole, also at the end

    for (int row = 0; row < store.rowCount(); ++row) {
        const int pos = place[std::size_t(row)];
        if (pos < 0 || m_class[std::size_t(pos)] != kText)
            continue;
        const QStringView text = store.cellAt(row, column).text;
        const std::size_t len = std::size_t(text.size()) - shared;
        std::uint16_t *out = &m_units[m_value[std::size_t(pos)].text];
        out[-2] = std::uint16_t(len);
        out[-1] = std::uint16_t(len >> 16);
        const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16()) + shared;
        for (std::size_t i = 0; i < len; ++i)
            out[i] = qToBigEndian(unitRank(s[i], nocase));
    }
}

int ColumnKeys::compareTexts(std::uint32_t a, std::uint32_t b, std::uint32_t from) const
{
    const std::uint32_t la = lengthOf(a), lb = lengthOf(b);
    const std::uint32_t n = std::min(la, lb);
    const std::uint16_t *x = m_units.get() + a, *y = m_units.get() + b;
    for (std::uint32_t i = from; i < n; i += 4) {
        const quint64 wx = wordAt(x + i, n - i), wy = wordAt(y + i, n - i);
        if (wx != wy)
            return wx < wy ? -1 : 1;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int ColumnKeys::compare(int a, int b) const
{
    const KeyClass ca = keyClass(a), cb = keyClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case kNumber:
        if (isInt(a) && isInt(b)) {
            const qint64 x = intAt(a), y = intAt(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const double x = isInt(a) ? double(intAt(a)) : realAt(a), y = isInt(b) ? double(intAt(b)) : realAt(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case kText:
        return compareTexts(textAt(a), textAt(b));
    default:
        return 0;
    }
}

template<typename Entry, typename Less>
void stableSortEntries(std::vector<Entry> &entries, bool descending, const Less &less)
{
    if (descending)
        std::stable_sort(entries.begin(), entries.end(), [&less](const Entry &a, const Entry &b) { return less(b, a); });
    else
        std::stable_sort(entries.begin(), entries.end(), less);
}

// Numbers: integers compare as integers, anything else by value as doubles.
void sortNumbers(const ColumnKeys &keys, int *first, int *last, bool descending)
{
    struct Entry {
        union {
            qint64 i;
            double d;
        } v;
        int pos;
        bool isInt;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(last - first));
    for (const int *p = first; p != last; ++p) {
        Entry e{};
        e.pos = *p;
        e.isInt = keys.isInt(*p);
        if (e.isInt)
            e.v.i = keys.intAt(*p);
        else
            e.v.d = keys.realAt(*p);
        entries.push_back(e);
    }
    stableSortEntries(entries, descending, [](const Entry &a, const Entry &b) {
        if (a.isInt && b.isInt)
            return a.v.i < b.v.i;
        return (a.isInt ? double(a.v.i) : a.v.d) < (b.isInt ? double(b.v.i) : b.v.d);
    });
    for (const Entry &e : entries)
        *first++ = e.pos;
}

// Texts: by their leading words, where most comparisons end, then by the rest of their units.
void sortTexts(const ColumnKeys &keys, int *first, int *last, bool descending)
{
    struct Entry {
        quint64 lead;
        std::uint32_t text;
        int pos;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(last - first));
    for (const int *p = first; p != last; ++p) {
        const std::uint32_t text = keys.textAt(*p);
        entries.push_back({keys.leadingWord(text), text, *p});
    }
    stableSortEntries(entries, descending, [&keys](const Entry &a, const Entry &b) {
        if (a.lead != b.lead)
            return a.lead < b.lead;
        return keys.compareTexts(a.text, b.text, 4) < 0;
    });
    for (const Entry &e : entries)
        *first++ = e.pos;
}

// Sorts the places [first, last) by one column, keeping the order of equal keys: the classes in
// the engine's order (nulls, numbers, texts, blobs; the other way round when descending),
// then the numbers and the texts each among themselves.
void sortByColumn(const ColumnKeys &keys, int *first, int *last, bool descending)
{
    const std::size_t n = std::size_t(last - first);
    if (n < 32) {
        // Few rows (a run of equal keys under a further column): no arrays of their own.
        std::stable_sort(first, last, [&keys, descending](int a, int b) {
            const int c = keys.compare(a, b);
            return descending ? c > 0 : c < 0;
        });
        return;
    }
    std::array<std::size_t, kClassCount> count{};
    for (const int *p = first; p != last; ++p)
        ++count[keys.keyClass(*p)];
    std::array<std::size_t, kClassCount> begin{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < kClassCount; ++k) {
        const std::size_t cls = descending ? kClassCount - 1 - k : k;
        begin[cls] = at;
        at += count[cls];
    }
    if (std::find(count.begin(), count.end(), n) == count.end()) {
        std::vector<int> grouped(n);
        std::array<std::size_t, kClassCount> next = begin;
        for (const int *p = first; p != last; ++p)
            grouped[next[keys.keyClass(*p)]++] = *p;
        std::copy(grouped.begin(), grouped.end(), first);
    }
    if (count[kNumber] > 1)
        sortNumbers(keys, first + begin[kNumber], first + begin[kNumber] + count[kNumber], descending);
    if (count[kText] > 1)
        sortTexts(keys, first + begin[kText], first + begin[kText] + count[kText], descending);
}

// Sorts places among the rows by several columns: by the first, then each run of rows equal
// there by the next.
class MultiColumnSort {
public:
    MultiColumnSort(const RowStore &store, const std::vector<int> &rows, const std::vector<ColumnOrder> &orders)
        : m_store(store), m_place(placesInStore(store, rows)), m_count(rows.size()), m_orders(orders),
          m_keys(orders.size())
    {
    }

    void sort(int *first, int *last, std::size_t level)
    {
        const ColumnKeys &keys = keysOf(level);
        sortByColumn(keys, first, last, m_orders[level].descending);
        if (level + 1 == m_orders.size())
            return;
        for (int *run = first; run != last;) {
            int *end = run + 1;
            while (end != last && keys.compare(*run, *end) == 0)
                ++end;
            if (end - run > 1)
                sort(run, end, level + 1);
            run = end;
        }
    }

private:
    // A further column's keys are taken out only when rows tie on the columns before it.
    const ColumnKeys &keysOf(std::size_t level)
    {
        if (!m_keys[level])
            m_keys[level] = std::make_unique<ColumnKeys>(m_store, m_place, m_count, m_orders[level].column,
                                                         m_orders[level].nocase);
        return *m_keys[level];
    }

    const RowStore &m_store;
    const std::vector<int> m_place;
    const std::size_t m_count;
    const std::vector<ColumnOrder> &m_orders;
    std::vector<std::unique_ptr<ColumnKeys>> m_keys;
};

} // namespace

void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys)
{
    if (keys.empty() || rows.size() < 2)
        return;
    std::vector<int> places(rows.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = int(i);
    MultiColumnSort(store, rows, keys).sort(places.data(), places.data() + places.size(), 0);
    std::vector<int> sorted(rows.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = rows[std::size_t(places[i])];
    rows.swap(sorted);
}

} // namespace db
