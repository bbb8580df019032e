#include "row_sort.h"

#include "row_store.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

namespace db {

namespace {

enum KeyClass : std::uint8_t { kNull = 0, kNumber = 1, kText = 2, kBlob = 3 };
constexpr std::size_t kClassCount = 4;

// An array kept for the next sort: it grows when a sort needs more, and what it held is not
// kept when it grows.
template<typename T>
class Scratch {
public:
    T *take(std::size_t count) { return reserve(count, count); }
    // For sizes that differ from column to column (the texts' units): room for half as much
    // again, so that a somewhat longer column fits. Its pages are not touched until used.
    T *takeWithRoom(std::size_t count) { return reserve(count, count + count / 2); }
    void release()
    {
        m_data.reset();
        m_capacity = 0;
    }
    std::size_t bytes() const { return m_capacity * sizeof(T); }

private:
    T *reserve(std::size_t count, std::size_t capacity)
    {
        if (count > m_capacity) {
            m_data.reset();
            m_data.reset(new T[capacity]);
            m_capacity = capacity;
        }
        return m_data.get();
    }

    std::unique_ptr<T[]> m_data;
    std::size_t m_capacity = 0;
};

// One value of a column sorted among the others of its kind: a number, or a text's first
// four collation units with where the rest of its units begin; and the row's place.
struct Entry {
    union {
        qint64 i;
        double d;
        quint64 lead;
    } key;
    std::uint32_t extra; // numbers: whether the key is an integer; texts: where its units begin
    int pos;
};

// The stable merge sort below: std::stable_sort's order, with the caller's buffer instead
// of memory of its own.
template<typename T, typename Less>
void insertionSort(T *first, T *last, const Less &less)
{
    if (first == last)
        return;
    for (T *i = first + 1; i < last; ++i) {
        const T v = *i;
        T *j = i;
        for (; j != first && less(v, *(j - 1)); --j)
            *j = *(j - 1);
        *j = v;
    }
}

// Merges two sorted runs into `out`, the first run's element first of equal ones.
template<typename T, typename Less>
T *mergeRuns(const T *a, const T *aEnd, const T *b, const T *bEnd, T *out, const Less &less)
{
    // Runs already in order (rows near the column's order) are only copied.
    if (a != aEnd && b != bEnd && less(*b, *(aEnd - 1))) {
        while (a != aEnd && b != bEnd)
            *out++ = less(*b, *a) ? *b++ : *a++;
    }
    out = std::copy(a, aEnd, out);
    return std::copy(b, bEnd, out);
}

// Merges the neighbouring runs of `step` elements of [first, last) pairwise into `out`.
template<typename T, typename Less>
void mergePass(const T *first, const T *last, T *out, std::size_t step, const Less &less)
{
    while (std::size_t(last - first) >= 2 * step) {
        out = mergeRuns(first, first + step, first + step, first + 2 * step, out, less);
        first += 2 * step;
    }
    const std::size_t rest = std::min(std::size_t(last - first), step);
    mergeRuns(first, first + rest, first + rest, last, out, less);
}

constexpr std::size_t kInsertionRun = 8;

// Sorts [first, last) bottom-up, the passes going to `buffer` (as large) and back.
template<typename T, typename Less>
void mergeSortWithBuffer(T *first, T *last, T *buffer, const Less &less)
{
    const std::size_t n = std::size_t(last - first);
    for (T *run = first; run < last; run += std::min<std::size_t>(kInsertionRun, std::size_t(last - run)))
        insertionSort(run, run + std::min<std::size_t>(kInsertionRun, std::size_t(last - run)), less);
    for (std::size_t step = kInsertionRun; step < n; step *= 4) {
        mergePass(first, last, buffer, step, less);
        mergePass(buffer, buffer + n, first, step * 2, less);
    }
}

// Sorts [first, last) keeping the order of equal elements; `buffer` holds at least half of
// them (rounded up).
template<typename T, typename Less>
void stableSort(T *first, T *last, T *buffer, const Less &less)
{
    const std::size_t n = std::size_t(last - first);
    if (n <= 2 * kInsertionRun) {
        insertionSort(first, last, less);
        return;
    }
    T *const mid = first + (n + 1) / 2;
    mergeSortWithBuffer(first, mid, buffer, less);
    mergeSortWithBuffer(mid, last, buffer, less);
    if (!less(*mid, *(mid - 1)))
        return;
    // The first half goes to the buffer and is merged back with the second, which never
    // falls behind the output; what is left of the second half is already in place.
    const T *a = buffer;
    const T *const aEnd = std::copy(first, mid, buffer);
    const T *b = mid;
    T *out = first;
    while (a != aEnd && b != last)
        *out++ = less(*b, *a) ? *b++ : *a++;
    std::copy(a, aEnd, out);
}

template<typename T, typename Less>
void stableSort(T *first, T *last, T *buffer, bool descending, const Less &less)
{
    if (descending)
        stableSort(first, last, buffer, [&less](const T &a, const T &b) { return less(b, a); });
    else
        stableSort(first, last, buffer, less);
}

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

// The units `a` and `b` share at their beginning under the collation, at most `limit`.
std::size_t sharedLength(QStringView a, QStringView b, std::size_t limit, bool nocase)
{
    const std::size_t n = std::min({limit, std::size_t(a.size()), std::size_t(b.size())});
    const char16_t *x = reinterpret_cast<const char16_t *>(a.utf16());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.utf16());
    // Four units at a time while they are the same.
    std::size_t j = 0;
    for (quint64 wx, wy; j + 4 <= n; j += 4) {
        std::memcpy(&wx, x + j, sizeof wx);
        std::memcpy(&wy, y + j, sizeof wy);
        if (wx != wy)
            break;
    }
    while (j < n && (x[j] == y[j] || unitRank(x[j], nocase) == unitRank(y[j], nocase)))
        ++j;
    return j;
}

// The arrays of one column's keys.
struct KeyArrays {
    union Value {
        qint64 i;
        double d;
        std::uint32_t text;
    };
    Scratch<std::uint8_t> classes;
    Scratch<Value> values;
    Scratch<std::uint16_t> units;

    void release()
    {
        classes.release();
        values.release();
        units.release();
    }
    std::size_t bytes() const { return classes.bytes() + values.bytes() + units.bytes(); }
};

// One column's keys over the rows being sorted, indexed by their place among them: each row's
// class and number, and its text copied into one contiguous array of big-endian collation
// units, four of which compare as one integer. The beginning every text of the column shares
// ("J001-WS·20" of archive numbers) is left out: texts differ only after it. The cells are
// read in the store's own order, where they lie one after the other, and the texts laid out in
// the order of the rows, so that rows already in (or near) the column's order compare
// neighbouring texts.
class ColumnKeys {
public:
    ColumnKeys(const RowStore &store, const int *place, std::size_t count, int column, bool nocase,
               KeyArrays &arrays);

    KeyClass keyClass(int pos) const { return KeyClass(m_class[pos] & ~kIntFlag); }
    int compare(int a, int b) const;

    bool isInt(int pos) const { return m_class[pos] & kIntFlag; }
    qint64 intAt(int pos) const { return m_value[pos].i; }
    double realAt(int pos) const { return m_value[pos].d; }

    // Texts, by where their units (after the shared beginning) begin in the array.
    std::uint32_t textAt(int pos) const { return m_value[pos].text; }
    // A text's first four units.
    quint64 leadingWord(std::uint32_t text) const { return wordAt(&m_units[text], lengthOf(text)); }
    // Compares two texts whose units before `from` are equal.
    int compareTexts(std::uint32_t a, std::uint32_t b, std::uint32_t from = 0) const;

private:
    static constexpr std::uint8_t kIntFlag = 0x80; // a number held as an integer
    std::uint32_t lengthOf(std::uint32_t text) const
    {
        return std::uint32_t(m_units[text - 2]) | std::uint32_t(m_units[text - 1]) << 16;
    }

    std::uint8_t *m_class;
    KeyArrays::Value *m_value;
    std::uint16_t *m_units; // per text its length in two units, then its units
};

ColumnKeys::ColumnKeys(const RowStore &store, const int *place, std::size_t count, int column, bool nocase,
                       KeyArrays &arrays)
    : m_class(arrays.classes.take(count)), m_value(arrays.values.take(count))
{
    // Classes, numbers, the texts' lengths and the beginning they share.
    QStringView firstText;
    std::size_t shared = 0;
    bool anyText = false;
    store.forEachCell(column, [&](int row, const RowStore::Cell &cell) {
        const int pos = place[row];
        if (pos < 0)
            return;
        std::uint8_t &cls = m_class[pos];
        KeyArrays::Value &v = m_value[pos];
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
    });
    // Each text's place in the array, in the order of the rows.
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < count; ++pos) {
        if (m_class[pos] != kText)
            continue;
        const std::size_t len = m_value[pos].text - shared;
        m_value[pos].text = std::uint32_t(units + 2);
        units += 2 + len;
    }
    m_units = arrays.units.takeWithRoom(units + 4);
    std::fill_n(&m_units[units], 4, 0); // a word is read whole, also at the end

    store.forEachCell(column, [&](int row, const RowStore::Cell &cell) {
        const int pos = place[row];
        if (pos < 0 || cell.tag != RowStore::Text)
            return;
        const std::size_t len = std::size_t(cell.text.size()) - shared;
        std::uint16_t *out = &m_units[m_value[pos].text];
        out[-2] = std::uint16_t(len);
        out[-1] = std::uint16_t(len >> 16);
        const char16_t *s = reinterpret_cast<const char16_t *>(cell.text.utf16()) + shared;
        for (std::size_t i = 0; i < len; ++i)
            out[i] = qToBigEndian(unitRank(s[i], nocase));
    });
}

int ColumnKeys::compareTexts(std::uint32_t a, std::uint32_t b, std::uint32_t from) const
{
    const std::uint32_t la = lengthOf(a), lb = lengthOf(b);
    const std::uint32_t n = std::min(la, lb);
    const std::uint16_t *x = m_units + a, *y = m_units + b;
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

} // namespace

// The arrays one sort works in, kept for the next.
struct SortWorkspace::Buffers {
    Scratch<int> places;     // the rows' places among the rows sorted, in their sorted order
    Scratch<int> storePlace; // per row of the store its place among them (-1: not among them)
    Scratch<int> grouped;    // places grouped by class; the sorted rows at the end
    Scratch<Entry> entries;
    Scratch<Entry> mergeBuffer;
    std::vector<KeyArrays> levels; // per sort column

    void release()
    {
        for (Scratch<int> *s : {&places, &storePlace, &grouped})
            s->release();
        entries.release();
        mergeBuffer.release();
        levels.clear();
        levels.shrink_to_fit();
    }
    std::size_t bytes() const
    {
        std::size_t n = places.bytes() + storePlace.bytes() + grouped.bytes() + entries.bytes() + mergeBuffer.bytes();
        for (const KeyArrays &level : levels)
            n += level.bytes();
        return n;
    }
};

SortWorkspace::SortWorkspace() : m_buffers(std::make_unique<Buffers>()) {}

SortWorkspace::~SortWorkspace() = default;

void SortWorkspace::release()
{
    m_buffers->release();
}

std::size_t SortWorkspace::memoryBytes() const
{
    return m_buffers->bytes();
}

namespace {

using Buffers = SortWorkspace::Buffers;

// An unsigned image of a number key that orders as the keys do: an integer's bits with the
// sign flipped; a real's bits with the sign flipped when it is positive, all of them when it
// is negative (and -0 taken as 0, which it equals).
inline quint64 integerImage(qint64 v)
{
    return quint64(v) ^ (quint64(1) << 63);
}

inline quint64 realImage(double v)
{
    if (v == 0)
        v = 0; // -0 equals 0
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >> 63 ? ~bits : bits | (quint64(1) << 63);
}

// Sorts entries by their images (key.lead), keeping the order of equal ones: one counting
// pass per byte in which the images differ, lowest byte first, the passes going to `buffer`
// (as large) and back. Returns where the sorted entries are: [first, last) or the buffer.
Entry *radixSort(Entry *first, Entry *last, Entry *buffer, bool descending)
{
    const std::size_t n = std::size_t(last - first);
    quint64 differing = 0;
    const quint64 firstImage = first->key.lead;
    for (const Entry *e = first; e != last; ++e)
        differing |= e->key.lead ^ firstImage;
    Entry *from = first, *to = buffer;
    for (int shift = 0; shift < 64; shift += 8) {
        if (!((differing >> shift) & 0xff))
            continue; // every key has the same byte here
        std::array<std::uint32_t, 256> count{};
        for (const Entry *e = from; e != from + n; ++e)
            ++count[(e->key.lead >> shift) & 0xff];
        std::array<std::uint32_t, 256> start;
        std::uint32_t at = 0;
        for (std::size_t k = 0; k < 256; ++k) {
            const std::size_t digit = descending ? 255 - k : k;
            start[digit] = at;
            at += count[digit];
        }
        for (const Entry *e = from; e != from + n; ++e)
            to[start[(e->key.lead >> shift) & 0xff]++] = *e;
        std::swap(from, to);
    }
    return from;
}

// Numbers: integers compare as integers, anything else by value as doubles. A column of
// integers only, or of reals only, is sorted by the bytes of its keys; one holding both by
// comparisons.
void sortNumbers(const ColumnKeys &keys, int *first, int *last, bool descending, Buffers &buffers)
{
    const std::size_t n = std::size_t(last - first);
    Entry *const entries = buffers.entries.take(n);
    Entry *e = entries;
    std::size_t integers = 0;
    bool unordered = false; // a real that is not a number orders with nothing
    for (const int *p = first; p != last; ++p, ++e) {
        e->pos = *p;
        e->extra = keys.isInt(*p);
        if (e->extra) {
            e->key.i = keys.intAt(*p);
            ++integers;
        } else {
            e->key.d = keys.realAt(*p);
            unordered = unordered || std::isnan(e->key.d);
        }
    }
    Entry *sorted = entries;
    if ((integers == n || integers == 0) && !unordered) {
        for (e = entries; e != entries + n; ++e)
            e->key.lead = e->extra ? integerImage(e->key.i) : realImage(e->key.d);
        sorted = radixSort(entries, entries + n, buffers.mergeBuffer.take(n), descending);
    } else {
        stableSort(entries, entries + n, buffers.mergeBuffer.take((n + 1) / 2), descending,
                   [](const Entry &a, const Entry &b) {
                       if (a.extra && b.extra)
                           return a.key.i < b.key.i;
                       return (a.extra ? double(a.key.i) : a.key.d) < (b.extra ? double(b.key.i) : b.key.d);
                   });
    }
    for (e = sorted; e != sorted + n; ++e)
        *first++ = e->pos;
}

// Texts: by their leading words, where most comparisons end, then by the rest of their units.
void sortTexts(const ColumnKeys &keys, int *first, int *last, bool descending, Buffers &buffers)
{
    const std::size_t n = std::size_t(last - first);
    Entry *const entries = buffers.entries.take(n);
    Entry *e = entries;
    for (const int *p = first; p != last; ++p, ++e) {
        e->extra = keys.textAt(*p);
        e->key.lead = keys.leadingWord(e->extra);
        e->pos = *p;
    }
    stableSort(entries, entries + n, buffers.mergeBuffer.take((n + 1) / 2), descending,
               [&keys](const Entry &a, const Entry &b) {
                   if (a.key.lead != b.key.lead)
                       return a.key.lead < b.key.lead;
                   return keys.compareTexts(a.extra, b.extra, 4) < 0;
               });
    for (e = entries; e != entries + n; ++e)
        *first++ = e->pos;
}

// Sorts the places [first, last) by one column, keeping the order of equal keys: the classes in
// the engine's order (nulls, numbers, texts, blobs; the other way round when descending),
// then the numbers and the texts each among themselves.
void sortByColumn(const ColumnKeys &keys, int *first, int *last, bool descending, Buffers &buffers)
{
    const std::size_t n = std::size_t(last - first);
    if (n < 32) {
        // Few rows (a run of equal keys under a further column): compared cell by cell.
        insertionSort(first, last, [&keys, descending](int a, int b) {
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
        int *const grouped = buffers.grouped.take(n);
        std::array<std::size_t, kClassCount> next = begin;
        for (const int *p = first; p != last; ++p)
            grouped[next[keys.keyClass(*p)]++] = *p;
        std::copy(grouped, grouped + n, first);
    }
    if (count[kNumber] > 1)
        sortNumbers(keys, first + begin[kNumber], first + begin[kNumber] + count[kNumber], descending, buffers);
    if (count[kText] > 1)
        sortTexts(keys, first + begin[kText], first + begin[kText] + count[kText], descending, buffers);
}

// Sorts places among the rows by several columns: by the first, then each run of rows equal
// there by the next.
class MultiColumnSort {
public:
    MultiColumnSort(const RowStore &store, const std::vector<int> &rows, const std::vector<ColumnOrder> &orders,
                    Buffers &buffers)
        : m_store(store), m_count(rows.size()), m_orders(orders), m_buffers(buffers), m_keys(orders.size())
    {
        if (m_buffers.levels.size() < orders.size())
            m_buffers.levels.resize(orders.size());
        // Where each row of the store stands among the rows being sorted.
        int *const place = m_buffers.storePlace.take(std::size_t(store.rowCount()));
        std::fill_n(place, store.rowCount(), -1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            place[rows[i]] = int(i);
        m_place = place;
    }

    void sort(int *first, int *last, std::size_t level)
    {
        const ColumnKeys &keys = keysOf(level);
        sortByColumn(keys, first, last, m_orders[level].descending, m_buffers);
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
            m_keys[level].emplace(m_store, m_place, m_count, m_orders[level].column, m_orders[level].nocase,
                                  m_buffers.levels[level]);
        return *m_keys[level];
    }

    const RowStore &m_store;
    const int *m_place = nullptr;
    const std::size_t m_count;
    const std::vector<ColumnOrder> &m_orders;
    Buffers &m_buffers;
    std::vector<std::optional<ColumnKeys>> m_keys;
};

} // namespace

void sortRowsByColumns(const RowStore &store, std::vector<int> &rows, const std::vector<ColumnOrder> &keys,
                       SortWorkspace &workspace)
{
    if (keys.empty() || rows.size() < 2)
        return;
    Buffers &buffers = *workspace.m_buffers;
    const std::size_t n = rows.size();
    int *const places = buffers.places.take(n);
    std::iota(places, places + n, 0);
    MultiColumnSort(store, rows, keys, buffers).sort(places, places + n, 0);
    int *const sorted = buffers.grouped.take(n);
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = rows[std::size_t(places[i])];
    std::copy(sorted, sorted + n, rows.begin());
}

} // namespace db
