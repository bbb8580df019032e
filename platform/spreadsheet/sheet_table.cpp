/*
 * Packs spreadsheet cells into flat arrays row by row and gives them back as text. The builder
 * turns each value into a 32-bit word, which holds a kind and either a small number or an index
 * into the numbers or texts, with 0 for an empty cell. Rows must come in ascending order, since
 * closeRow() packs a row's words for good once a later row begins. finish() moves the arrays into
 * a SheetTable, which reads them through plain pointers and keeps the storage they point into.
 */
#include "sheet_table.h"

#include "cell_text.h"
#include "spreadsheet_error.h"
#include "utf8_text.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace spreadsheet {

namespace {

// The place of every row and text when a table holds none.
constexpr std::uint32_t kNoPlaces[1] = {0};

// Whole numbers kept in a cell word: what the bits above the kind hold.
constexpr double kWordIntegerLimit = double(1 << 28);

} // namespace

// The result points into the value's own text or into `room`, so it must not be used after either
// is gone.
std::string_view textOf(const CellValue &value, CellText &room)
{
    switch (value.kind) {
    case CellKind::Text:
    case CellKind::Error:
    case CellKind::DateShownAsTime:
        return value.text;
    case CellKind::Integer: {
        const auto end = std::to_chars(room.bytes, room.bytes + sizeof room.bytes, qint64(value.number)).ptr;
        return std::string_view(room.bytes, std::size_t(end - room.bytes));
    }
    case CellKind::Number:
        return std::string_view(room.bytes, std::size_t(detail::numberText(value.number, room.bytes, sizeof room.bytes)));
    case CellKind::Date:
    case CellKind::DateTime:
        return std::string_view(room.bytes, std::size_t(detail::dayText(value.number, room.bytes, sizeof room.bytes)));
    case CellKind::Empty:
        break;
    }
    return {};
}

// Owns the memory of a table made by the builder; the table's pointers lead into these blocks.
struct SheetTable::BuiltStorage : SheetTable::Storage {
    GrowingBlock<std::uint32_t> rowStart, words, stringStart;
    GrowingBlock<double> numbers;
    GrowingBlock<char> text;
};

// Places come one more than there are rows or texts, so even an empty table needs the single 0
// that ends its zero rows.
SheetTable::SheetTable() : m_rowStart(kNoPlaces), m_stringStart(kNoPlaces)
{
}

SheetTable::~SheetTable() = default;

SheetTable::SheetTable(SheetTable &&other) noexcept : m_rowStart(kNoPlaces), m_stringStart(kNoPlaces)
{
    *this = std::move(other);
}

SheetTable &SheetTable::operator=(SheetTable &&other) noexcept
{
    if (this == &other)
        return *this;
    // The other table is left like a newly made one. The pointers stay good because the storage
    // behind them moves along and is not copied.
    m_rowCount = std::exchange(other.m_rowCount, 0);
    m_columnCount = std::exchange(other.m_columnCount, 0);
    m_wordCount = std::exchange(other.m_wordCount, 0);
    m_stringCount = std::exchange(other.m_stringCount, 0);
    m_numberCount = std::exchange(other.m_numberCount, 0);
    m_textBytes = std::exchange(other.m_textBytes, 0);
    m_rowStart = std::exchange(other.m_rowStart, kNoPlaces);
    m_words = std::exchange(other.m_words, nullptr);
    m_stringStart = std::exchange(other.m_stringStart, kNoPlaces);
    m_numbers = std::exchange(other.m_numbers, nullptr);
    m_text = std::exchange(other.m_text, nullptr);
    m_storage = std::move(other.m_storage);
    return *this;
}

QString SheetTable::cell(int row, int column) const
{
    CellText room;
    const std::string_view text = this->text(row, column, room);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList SheetTable::rowTexts(int row) const
{
    QStringList texts;
    // A row outside the table gives an empty list, while a row inside it gives one entry for each
    // column.
    if (row < 0 || row >= m_rowCount)
        return texts;
    texts.reserve(m_columnCount);
    for (int column = 0; column < m_columnCount; ++column)
        texts.append(cell(row, column));
    return texts;
}

QStringList SheetTable::columnNames() const
{
    return namesFromFirstRow();
}

QStringList SheetTable::namesFromFirstRow() const
{
    QStringList names;
    names.reserve(m_columnCount);
    for (int col = 0; col < m_columnCount; ++col) {
        const QString text = cell(0, col);
        // An empty name becomes F with the column's number from 1, so the third column is F3. It
        // then takes part in the search for duplicates like the others.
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
        // Starts at 0 for a name not met before. For the columns a1, a, A the third finds a taken,
        // then a1 taken, and ends as A2: comparing is done on the folded name, but the number is
        // added to the name as written.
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

std::size_t SheetTable::rowsWithCells() const
{
    std::size_t rows = 0;
    // The top-level flag kPairedRow shares the word with the row's place, so it is masked off
    // before two places are compared. Equal places mean a row without cells.
    for (int r = 0; r < m_rowCount; ++r)
        rows += (m_rowStart[r + 1] & ~kPairedRow) > (m_rowStart[r] & ~kPairedRow);
    return rows;
}

// ---------------------------------------------------------------------------------------

SheetTableBuilder::SheetTableBuilder(const SheetLimits &limits) : m_limits(limits)
{
    // Text i runs from place i to place i + 1, so the list needs a first 0 and is always one
    // longer than the number of texts.
    m_stringStart.push_back(0);
}

SheetTableBuilder::~SheetTableBuilder() = default;

bool SheetTableBuilder::beginRow(int row)
{
    // A row already passed is refused, and the current row may be named again to go on with it.
    if (row < m_row)
        return false;
    if (row == m_row)
        return true;
    // The old row's words must be in m_words before the next start is taken from its size. Skipped
    // rows get that same start and so come out empty.
    closeRow();
    while (m_row < row) {
        m_rowStart.push_back(std::uint32_t(m_words.size()));
        ++m_row;
    }
    return true;
}

void SheetTableBuilder::overlong() const
{
    // With a cut length set, a long text is no error here and the call simply returns.
    if (m_limits.cutChars == 0)
        refuseLongText();
}

void SheetTableBuilder::refuseLongText()
{
    throw SpreadsheetError(
        QStringLiteral("电子表格中有单元格的文字超过 %1 个字符，无法读入").arg(SheetTable::kMaxCellChars));
}

void SheetTableBuilder::refuseTooMuch()
{
    throw SpreadsheetError(QStringLiteral("电子表格的内容太多，无法读入"));
}

SheetTableBuilder::Cell SheetTableBuilder::store(std::string_view text)
{
    if (text.empty())
        return {};
    return textAt(text, CellKind::Text);
}

SheetTableBuilder::Cell SheetTableBuilder::error(std::string_view text)
{
    return textAt(text, CellKind::Error);
}

// The cut comes before the refusal, so a long text that the cut brings within kMaxCellChars is
// kept.
std::string_view SheetTableBuilder::kept(std::string_view text) const
{
    // Only a text of more bytes than a limit has characters can exceed it.
    if (m_limits.cutChars && text.size() > m_limits.cutChars)
        text = firstChars(text, m_limits.cutChars);
    if (text.size() > SheetTable::kMaxCellChars && utf16Length(text) > SheetTable::kMaxCellChars)
        refuseLongText();
    return text;
}

SheetTableBuilder::Cell SheetTableBuilder::textAt(std::string_view text, CellKind kind)
{
    text = kept(text);
    // The number of texts so far is the new text's index.
    const std::size_t index = m_stringStart.size() - 1;
    if (m_text.size() + text.size() > SheetTable::kMaxTextBytes || index >= SheetTable::kMaxCells)
        refuseTooMuch();
    if (!text.empty()) // an error's text may be
        m_text.append(text.data(), text.size());
    // After the texts "ab" and "cde" the places are 0, 2, 5: the second has index 1 and covers the
    // bytes from 2 up to 5.
    m_stringStart.push_back(std::uint32_t(m_text.size()));
    return {std::uint32_t(index << SheetTable::kKindBits) | std::uint32_t(kind)};
}

SheetTableBuilder::Cell SheetTableBuilder::storeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return store(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

SheetTableBuilder::Cell SheetTableBuilder::numberAt(double value)
{
    if (m_numbers.size() >= SheetTable::kMaxCells)
        refuseTooMuch();
    m_numbers.push_back(value);
    return {std::uint32_t((m_numbers.size() - 1) << SheetTable::kKindBits) | std::uint32_t(CellKind::Number)};
}

SheetTableBuilder::Cell SheetTableBuilder::number(double value)
{
    // Infinities and NaN have no numeric cell and are kept as their text.
    if (!std::isfinite(value))
        return storeText(detail::numberText(value));
    // Whole numbers below 2^28 in size live in the word itself and take no place in m_numbers.
    // Negative zero becomes plain 0 here.
    if (value == std::trunc(value) && std::fabs(value) < kWordIntegerLimit)
        return {(std::uint32_t(std::int32_t(value)) << SheetTable::kKindBits) | std::uint32_t(CellKind::Integer)};
    // The value is written out and read back, so what is stored is the number its text stands for,
    // without digits that the text does not show.
    char text[32];
    const int length = detail::numberText(value, text, sizeof text);
    double shown = value;
    std::from_chars(text, text + length, shown);
    return numberAt(shown);
}

// A fast way for short numbers in their plainest spelling, which need no conversion to double. On
// false the cell is untouched and plainNumber() takes the general way.
bool SheetTableBuilder::shortPlainNumber(std::string_view text, Cell &cell) const
{
    const char *at = text.data();
    const char *const end = at + text.size();
    const bool negative = at < end && *at == '-';
    // Steps over the sign, which does not count towards the eight characters.
    at += negative;
    // Up to eight digits fit a cell word as a whole number, up to seven with a point.
    if (at == end || end - at > 8)
        return false;
    const char *const whole = at;
    std::int32_t value = 0;
    // Characters below '0' become huge once unsigned, so one comparison checks both ends. Eight
    // digits reach at most 99,999,999, which is below 2^28 and cannot overflow the sum.
    for (; at < end && unsigned(*at - '0') < 10; ++at)
        value = value * 10 + (*at - '0');
    // No digit at all, or a leading zero as in 007, is left to the general way.
    if (at == whole || (*whole == '0' && at - whole > 1))
        return false;
    if (at == end) {
        if (negative && value == 0) // "-0"
            return false;
        cell.word = (std::uint32_t(negative ? -value : value) << SheetTable::kKindBits) | std::uint32_t(CellKind::Integer);
        return true;
    }
    // A last zero, as in 1.50, is turned down, as is a second character that belongs to no plain
    // decimal, such as the e in 1e3.
    if (*at != '.' || end[-1] == '0')
        return false;
    const char *const fraction = ++at;
    for (; at < end && unsigned(*at - '0') < 10; ++at)
        value = value * 10 + (*at - '0');
    const auto places = std::uint32_t(at - fraction);
    // Below 0.0001 a number is written with an exponent.
    if (at != end || places == 0 || (*whole == '0' && places >= 4 && std::string_view(fraction, 4) == "0000"))
        return false;
    // The digits are kept as one whole number beside the count of places: -12.5 is held as -125
    // with 1 place.
    cell.word = (std::uint32_t(negative ? -value : value) << (SheetTable::kKindBits + SheetTable::kPlacesBits))
                | (places << SheetTable::kKindBits) | SheetTable::kDecimalWord;
    return true;
}

SheetTableBuilder::Cell SheetTableBuilder::plainNumber(std::string_view text)
{
    if (Cell cell; shortPlainNumber(text, cell))
        return cell;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number within double's range; 12abc and 1e999 stay texts as given.
    if (ec != std::errc() || end != text.data() + text.size())
        return store(text);
    // The value counts here, not its spelling: 007 becomes 7 and 1e3 becomes 1000.
    if (value == std::trunc(value) && std::fabs(value) < kWordIntegerLimit)
        return {(std::uint32_t(std::int32_t(value)) << SheetTable::kKindBits) | std::uint32_t(CellKind::Integer)};
    return numberAt(value);
}

SheetTableBuilder::Cell SheetTableBuilder::date(double serial)
{
    if (serial == double(std::int32_t(serial))) // whole: the days all lie within 32 bits
        return {(std::uint32_t(std::int32_t(serial)) << SheetTable::kKindBits) | std::uint32_t(CellKind::Date)};
    // A day with a fraction goes to m_numbers. Its index is doubled, 5 becoming 10, to leave the
    // lowest bit for the mark that dateShownAsTime() sets.
    const std::uint32_t index = numberAt(serial).word >> SheetTable::kKindBits;
    return {((index << 1) << SheetTable::kKindBits) | std::uint32_t(CellKind::DateTime)};
}

SheetTableBuilder::Cell SheetTableBuilder::dateShownAsTime(double serial, std::string_view shown)
{
    // The date's number, then the index of its text as the number after it.
    const std::uint32_t text = textAt(shown, CellKind::Text).word >> SheetTable::kKindBits;
    // These two numbers must be stored one right after the other, since the word holds only the
    // index of the first. A double holds any 32-bit index exactly.
    const std::uint32_t index = numberAt(serial).word >> SheetTable::kKindBits;
    numberAt(double(text));
    return {(((index << 1) | SheetTable::kShownAsTime) << SheetTable::kKindBits) | std::uint32_t(CellKind::DateTime)};
}

SheetTableBuilder::Cell SheetTableBuilder::dateSerial(double serial, bool date1904, const detail::NumberFormat &format)
{
    // Elapsed time is no calendar date, so it becomes text without asking dateOfSerial(). A serial
    // that is not finite goes to number(), which stores it as text too.
    if (format.shows == detail::FormatShows::Elapsed)
        return std::isfinite(serial) ? store(detail::timeText(serial, format)) : number(serial);
    double day = 0;
    switch (detail::dateOfSerial(serial, date1904, format.shows, day)) {
    case detail::SerialDate::Date:
        // A real date under a format that shows only the time keeps both: the day as a number and
        // the text as shown.
        return format.shows == detail::FormatShows::TimeOfDay ? dateShownAsTime(day, detail::timeText(serial, format))
                                                              : date(day);
    case detail::SerialDate::TimeOfDay:
        return store(detail::timeText(serial, format));
    case detail::SerialDate::NoDate:
        break;
    }
    return number(serial);
}

void SheetTableBuilder::setCellOutOfOrder(int column, Cell cell)
{
    // A cell given before any row has begun, or with a negative column, is dropped.
    if (m_row < 0 || column < 0)
        return;
    if (column >= int(kMaxColumns))
        throw SpreadsheetError(QStringLiteral("列数超过 16384"));
    // The table grows to take in this place even if the cell is empty.
    m_rowCount = m_row + 1;
    m_columnCount = std::max(m_columnCount, column + 1);
    const auto col = std::uint32_t(column);
    // Out of order: from now on the row's cells are found by their column.
    if (m_cellAt.empty())
        m_cellAt.assign(kMaxColumns, 0);
    // Entries are positions plus one, so that 0 can mean no cell. With columns 2 and 5 already
    // given, they become 1 and 2, and a new column 3 gets 3.
    if (m_cellsInOrder) {
        for (std::size_t i = 0; i < m_cells.size(); ++i)
            m_cellAt[m_cells[i].first] = std::uint32_t(i + 1);
        m_cellsInOrder = false;
    }
    // A cell given twice keeps the later value, even an empty one, which closeRow() then removes.
    if (const std::uint32_t at = m_cellAt[col]) {
        m_cells[at - 1].second = cell.word;
    } else if (cell.word != 0) {
        m_cells.emplace_back(col, cell.word);
        m_cellAt[col] = std::uint32_t(m_cells.size());
    }
}

void SheetTableBuilder::closeRow()
{
    if (!m_cellsInOrder) {
        // Only the entries used are reset, which is cheaper than clearing all columns for each
        // row. It has to happen before empty cells are erased, or their positions would linger
        // into the next row.
        for (const auto &given : m_cells)
            m_cellAt[given.first] = 0;
        std::sort(m_cells.begin(), m_cells.end());
        m_cellsInOrder = true;
    }
    // Cells given again as empty leave nothing.
    m_cells.erase(std::remove_if(m_cells.begin(), m_cells.end(), [](const auto &c) { return c.second == 0; }),
                  m_cells.end());
    // The row's start is already in m_rowStart, so a row without cells needs nothing more.
    if (m_cells.empty())
        return;
    m_cellCount += m_cells.size();
    if (m_cellCount > SheetTable::kMaxCells)
        throw SpreadsheetError(QStringLiteral("电子表格的单元格超过 %1 个，无法读入").arg(SheetTable::kMaxCells));
    const std::size_t width = m_cells.back().first + 1;
    // Takes the layout with fewer words. Ten cells ending at column index 15 need 16 words in the
    // full layout against 20 as pairs; ending at index 99 they would need 100, so pairs are used.
    if (width <= 2 * m_cells.size()) {
        // A word for each column up to the last cell.
        std::uint32_t *row = m_words.reserveMore(width);
        // Columns between the cells must read as 0, the empty cell.
        std::memset(row, 0, width * sizeof *row);
        for (const auto &[column, word] : m_cells)
            row[column] = word;
        m_words.appended(width);
    } else {
        m_words.append(reinterpret_cast<const std::uint32_t *>(m_cells.data()), 2 * m_cells.size());
        // The last start is still this row's, because closeRow() runs before another one is added.
        m_rowStart.back() |= SheetTable::kPairedRow;
    }
    // The pairs are copied above as raw words, column then cell, which holds only if a pair has no
    // padding.
    static_assert(sizeof(std::pair<std::uint32_t, std::uint32_t>) == 2 * sizeof(std::uint32_t));
    m_cells.clear();
}

SheetTable SheetTableBuilder::finish()
{
    closeRow();
    // Rows after the last one that holds a cell are not part of the table.
    m_rowStart.resize(std::size_t(m_rowCount));
    // The closing place lets the last row find its end like the others.
    m_rowStart.push_back(std::uint32_t(m_words.size()));

    auto storage = std::make_unique<SheetTable::BuiltStorage>();
    storage->rowStart = std::move(m_rowStart);
    storage->words = std::move(m_words);
    storage->stringStart = std::move(m_stringStart);
    storage->numbers = std::move(m_numbers);
    storage->text = std::move(m_text);
    SheetTable table;
    table.m_rowCount = m_rowCount;
    table.m_columnCount = m_columnCount;
    table.m_wordCount = std::uint32_t(storage->words.size());
    table.m_stringCount = std::uint32_t(storage->stringStart.size() - 1);
    table.m_numberCount = std::uint32_t(storage->numbers.size());
    table.m_textBytes = std::uint32_t(storage->text.size());
    // Taken only after the blocks have reached their final owner; moving a block hands over its
    // pages without changing their address.
    table.m_rowStart = storage->rowStart.data();
    table.m_words = storage->words.data();
    table.m_stringStart = storage->stringStart.data();
    table.m_numbers = storage->numbers.data();
    table.m_text = storage->text.data();
    table.m_storage = std::move(storage);

    // The moved blocks are empty again, so these resets make the builder ready for another table.
    // They come before the limit check so that they hold even when it throws.
    m_row = -1;
    m_rowCount = m_columnCount = 0;
    m_cellCount = 0;
    m_stringStart.push_back(0);
    if (!m_limits.allows(table.memoryBytes(), table.rowsWithCells(), std::uint32_t(table.columnCount())))
        throw SpreadsheetError(QStringLiteral("电子表格的内容超出了可以导入的数量，无法读入"));
    return table;
}

} // namespace spreadsheet
