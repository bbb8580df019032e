#include "grid_printer.h"

#include "report_document.h"
#include "report_layout.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QFontMetricsF>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

// The texts of a grid's visible columns, read as the grid shows them.
class GridTable : public DataTable {
public:
    GridTable(const DbGrid &grid, std::vector<int> positions) : m_grid(grid), m_positions(std::move(positions)) {}
    int rowCount() const override
    {
        const db::Query *q = m_grid.dataSet();
        return q && q->isActive() ? q->recordCount() : 0;
    }
    int fieldCount() const override { return int(m_positions.size()); }
    QString fieldName(int field) const override { return QStringLiteral("C%1").arg(field + 1); }
    QVariant value(int row, int field) const override
    {
        return m_grid.displayText(row, m_positions[std::size_t(field)]);
    }

private:
    const DbGrid &m_grid;
    std::vector<int> m_positions;
};

QString literal(QString text)
{
    return text.replace(u'[', QStringLiteral("[["));
}

// A column as wide as its texts is never narrower than this, in millimetres.
constexpr double kNarrowest = 6;
// About 0.3 mm a screen pixel reads well.
constexpr double kMmPerPixel = 0.3;
// A cell's text keeps the layout's inset from its rules, and a little air beside that.
constexpr double kTextInsetX = 2 * kTextPadX;
constexpr double kTextInsetY = 2 * kTextPadY;
constexpr double kCellPadding = 2.5;
// The smallest type a printout takes, in font units: 2 mm.
constexpr int kSmallestType = 20;
// The heights of the heading and the page numbers on every page, of the row of column
// titles and of a row at the least, in millimetres.
constexpr double kHeadingHeight = 14;
constexpr double kPageFooterHeight = 8;
constexpr double kTitleRowHeight = 8;
constexpr double kRowHeight = 7;
// How many of a grid's rows, spread evenly, a printout's length is judged by (with the rows
// of the columns' widest texts).
constexpr int kSampleRows = 64;

// A value longer than this (in characters) is no archive number, page range or other code,
// and a run of digits, Latin letters and marks longer than this inside a text is no number
// to keep together: a web address, say, which may break anywhere.
constexpr qsizetype kLongestWord = 40;

// Marks that do not begin a line, and brackets that do not end one.
const QString kNoLineStart = QStringLiteral("-\u2010\u2013\u2014/.,:;!?%)]}\u00B7");
const QString kNoLineEnd = QStringLiteral("([{");

// Characters a line does not break between next to a number: digits, Latin letters and
// marks, and the CJK brackets and punctuation that hold on to them ("〔2023〕100").
bool holdsOn(char16_t u)
{
    if (u < 0x1100)
        return !QChar::isSpace(u);
    return (u > 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// A text as the wrapping sees it: the advance of each of its characters, their sum and the
// widest of them, in millimetres.
struct SampleText {
    std::vector<float> advances;
    double width = 0;
    double widest = 0;
};

// The widest of the texts of one grid column in a font, in millimetres; whether they are all
// codes (one short run of digits, Latin letters and marks holding a digit: an archive
// number, a page range, a date, a number), which breaking would split; and the widest short
// piece of the other texts that holds a number. Texts are grouped, and one text of a group is measured: codes
// and number pieces by their shape, their digits all the widest digit (so that every date or
// number of a shape is measured at the widest it can be), other texts by how many wide (CJK)
// and narrow characters they have, which a group's texts differ little in (and they wrap). A
// long list has few groups, so the cost is one pass over the characters plus a handful of
// measurements.
class WidestText {
public:
    explicit WidestText(const FontSpec &font) : m_metrics(makeFont(font))
    {
        for (char16_t d = u'0'; d <= u'9'; ++d)
            if (m_metrics.horizontalAdvance(QChar(d)) > m_metrics.horizontalAdvance(m_widestDigit))
                m_widestDigit = QChar(d);
    }

    // Adds the text of `row` (-1: of no row, the footer's, say).
    void add(const QString &text, int row = -1)
    {
        const double before = m_widest;
        measure(text);
        if (m_widest > before && row >= 0)
            m_widestRow = row;
    }
    double widest() const { return m_widest; }
    // The row of the widest text (of texts alike, the first), -1 if none.
    int widestRow() const { return m_widestRow; }
    SampleText sample(const QString &text) const
    {
        SampleText s;
        for (QChar c : text) {
            const double advance = m_metrics.horizontalAdvance(c) / kFontUnitsPerMm;
            s.advances.push_back(float(advance));
            s.width += advance;
            s.widest = std::max(s.widest, advance);
        }
        return s;
    }
    bool codes() const { return m_allCodes; }
    // The widest piece holding a number of the texts that are not codes ("〔2023〕100",
    // "记-0001"): a column this wide wraps its texts between such pieces only.
    double widestNumber() const { return m_widestNumber; }

private:
    // Takes a text into the widest text, the codes and the number pieces.
    void measure(const QString &text)
    {
        if (text.isEmpty())
            return;
        quint32 wide = 0;
        quint32 narrow = 0;
        bool code = text.size() <= kLongestWord;
        qsizetype piece = 0; // where the run of held-on characters being read starts
        bool digit = false;  // whether it holds a digit
        for (qsizetype i = 0, n = text.size(); i <= n; ++i) {
            const char16_t u = i < n ? text.at(i).unicode() : u' ';
            if (i < n) {
                ++(u >= 0x1100 ? wide : narrow);
                if (holdsOn(u)) {
                    digit = digit || (u >= u'0' && u <= u'9');
                    code = code && u < 0x1100;
                    continue;
                }
            }
            if (code && digit && i == n) { // the whole text is one short run with a digit: a code
                addPiece(text, 0, n, m_codes, m_widest);
                return;
            }
            code = false;
            if (digit) {
                // A mark that may not begin a line holds on to the character before it
                // ("记-0001"), an opening bracket to the one after it.
                const bool before = piece > 0 && kNoLineStart.contains(text.at(piece)) && !text.at(piece - 1).isSpace();
                const bool after = i < n && kNoLineEnd.contains(text.at(i - 1)) && !text.at(i).isSpace();
                const qsizetype from = before ? piece - 1 : piece, to = after ? i + 1 : i;
                if (to - from <= kLongestWord)
                    addPiece(text, from, to, m_numbers, m_widestNumber);
            }
            piece = i + 1;
            digit = false;
        }
        m_allCodes = false;
        const quint64 group = quint64(wide) << 32 | narrow;
        if (m_measured.contains(group))
            return;
        m_measured.insert(group);
        m_widest = std::max(m_widest, m_metrics.horizontalAdvance(text) / kFontUnitsPerMm);
    }
    // Measures text[from, to) with its digits the widest digit, once for each shape (the piece
    // with its digits all one digit).
    void addPiece(const QString &text, qsizetype from, qsizetype to, QSet<quint64> &shapes, double &widest)
    {
        quint64 shape = 14695981039346656037ull;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t u = text.at(i).unicode();
            shape = (shape ^ (u >= u'0' && u <= u'9' ? u'9' : u)) * 1099511628211ull;
        }
        if (shapes.contains(shape))
            return;
        shapes.insert(shape);
        QString piece = text.mid(from, to - from);
        for (QChar &c : piece)
            if (c >= u'0' && c <= u'9')
                c = m_widestDigit;
        widest = std::max(widest, m_metrics.horizontalAdvance(piece) / kFontUnitsPerMm);
    }

    QFontMetricsF m_metrics;
    QChar m_widestDigit = u'0';
    QSet<quint64> m_measured;
    QSet<quint64> m_codes;
    QSet<quint64> m_numbers;
    double m_widest = 0;
    int m_widestRow = -1;
    double m_widestNumber = 0;
    bool m_allCodes = true;
};

// How the columns of a printout share the page: their widths in millimetres and the type.
struct ColumnFit {
    std::vector<double> widths;
    double fontSize = 10.5;
    std::vector<bool> whole; // columns whose values never wrap
};

double total(const std::vector<double> &widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// Screen widths (at least 20 pixels), about 0.3 mm a pixel.
std::vector<double> screenWidths(const QList<DbGridColumn *> &columns)
{
    std::vector<double> widths;
    for (const DbGridColumn *c : columns)
        widths.push_back(std::max(20, c->width()) * kMmPerPixel);
    return widths;
}

// What a column's texts need in the print font, in millimetres: its title (bold), its widest
// value (cells and footer), the widest number piece of its texts, whether its values are
// kept whole on one line, and the widths of its texts in the rows a printout's length is
// judged by.
struct ColumnTexts {
    double title = 0;
    double value = 0;
    double number = 0; // the widest piece holding a number
    bool whole = false;
    std::vector<SampleText> samples;
    SampleText titleText;
    double titleStart = 0; // the text box that holds the title's first two characters on its first line
};

struct GridTexts {
    std::vector<ColumnTexts> columns;
    double lineHeight = 0; // of the print font, in millimetres
};

// Whether a column shows dates or numbers (not the names a pick list gives them).
bool numbersOrDates(const DbGrid &grid, const DbGridColumn &column)
{
    const db::Query *q = grid.dataSet();
    if (!q || column.fieldIndex() < 0 || column.fieldIndex() >= q->fieldCount() || !column.keyList().isEmpty())
        return false;
    switch (q->fieldDef(column.fieldIndex()).kind) {
    case db::FieldKind::Integer:
    case db::FieldKind::Float:
    case db::FieldKind::Date: return true;
    default: return false;
    }
}

// The narrowest text box, in millimetres, in which the layout sets the first two characters
// of `title` (all of a shorter one) on its first line. The layout's line breaking keeps the
// ink of a glyph that reaches past its advance inside the line, so this may be a little more
// than the two characters' advances.
double titleStartWidth(const QString &title, const QFont &font, const QFontMetricsF &metrics)
{
    const qsizetype count = std::min<qsizetype>(2, title.size());
    if (count == 0)
        return 0;
    auto holds = [&](double width) {
        const TextLines set = setTextLines(title, font, metrics, width, true);
        return !set.lines.isEmpty() && set.lines.front().size() >= count;
    };
    double low = metrics.horizontalAdvance(title.left(count)) / kFontUnitsPerMm;
    if (holds(low))
        return low;
    double high = low + metrics.height() / kFontUnitsPerMm;
    if (!holds(high))
        return high;
    for (int step = 0; step < 12; ++step) {
        const double middle = (low + high) / 2;
        (holds(middle) ? high : low) = middle;
    }
    return high;
}

// The texts of the columns measured in the print font. A column's kind decides whether its
// values print whole: dates and numbers do, and so do the values of a text column that holds
// only codes (archive numbers, page ranges, box numbers); other texts (titles, remarks,
// names, addresses) wrap, a long run of Latin letters in them too. A printout's length is
// judged by rows spread evenly over the grid and, so that no long text goes unseen, the row
// of each column's widest text.
GridTexts measureTexts(const DbGrid &grid, const QList<DbGridColumn *> &columns, const FontSpec &font, bool sums)
{
    const db::Query *q = grid.dataSet();
    const int rows = q && q->isActive() ? q->recordCount() : 0;
    const int spread = std::min(rows, kSampleRows);
    std::vector<int> sampled;
    for (int k = 0; k < spread; ++k)
        sampled.push_back(int(qint64(k) * rows / spread));
    FontSpec bold = font;
    bold.bold = true;
    const QFont boldFont = makeFont(bold);
    const QFontMetricsF boldMetrics(boldFont);
    GridTexts texts;
    texts.lineHeight = QFontMetricsF(makeFont(font)).height() / kFontUnitsPerMm;
    std::vector<WidestText> cells;
    cells.reserve(std::size_t(columns.size()));
    for (const DbGridColumn *c : columns) {
        WidestText &column = cells.emplace_back(font);
        for (int row = 0; row < rows; ++row)
            column.add(c->displayText(row), row);
        if (sums)
            column.add(grid.footerText(c->index()));
        if (column.widestRow() >= 0)
            sampled.push_back(column.widestRow());
    }
    std::sort(sampled.begin(), sampled.end());
    sampled.erase(std::unique(sampled.begin(), sampled.end()), sampled.end());
    for (int i = 0; i < columns.size(); ++i) {
        const DbGridColumn *c = columns[i];
        const WidestText &column = cells[std::size_t(i)];
        WidestText title(bold);
        title.add(c->titleOrFieldName());
        ColumnTexts t{title.widest(), column.widest(), column.widestNumber(), column.codes() || numbersOrDates(grid, *c), {},
                      title.sample(c->titleOrFieldName()), titleStartWidth(c->titleOrFieldName(), boldFont, boldMetrics)};
        for (const int row : sampled)
            t.samples.push_back(column.sample(c->displayText(row)));
        texts.columns.push_back(std::move(t));
    }
    return texts;
}

// Columns as wide as their texts, with the cell's padding.
std::vector<double> textColumnWidths(const std::vector<ColumnTexts> &texts)
{
    std::vector<double> widths;
    for (const ColumnTexts &t : texts)
        widths.push_back(std::max(kNarrowest, std::max(t.title, t.value) + kCellPadding));
    return widths;
}

// The pixel size (font units) the layout gives a type of `points`, and back.
int fontUnits(double points)
{
    FontSpec f;
    f.size = points;
    return makeFont(f).pixelSize();
}

double pointsOf(int units)
{
    return units / kFontUnitsPerMm * 72.0 / 25.4;
}

// The least width of each column in a type of `units`: the columns whose values print whole
// (dates, numbers, archive numbers) the width of their widest value, text columns the widest
// number in their texts, so that they wrap between numbers only. `texts` are measured in a
// type of `measured` units; text widths follow the type's size, the padding stays.
std::vector<double> leastWidths(const std::vector<ColumnTexts> &texts, int units, int measured)
{
    // Room for a wide (CJK) character.
    const double narrowest = units / kFontUnitsPerMm + kCellPadding;
    std::vector<double> least;
    for (const ColumnTexts &t : texts)
        least.push_back(std::max(narrowest, (t.whole ? t.value : t.number) * units / measured + kCellPadding));
    return least;
}

// Characters measured in one type come out a little wider or narrower in another.
constexpr double kAdvanceSlack = 1.03;

// How many lines a text wraps to in a box `box` millimetres wide, its advances scaled by
// `scale`: a line breaks before the character that does not fit.
int linesOf(const SampleText &text, double scale, double box)
{
    scale *= kAdvanceSlack;
    if (text.width * scale <= box)
        return 1;
    int lines = 1;
    double x = 0;
    for (const float a : text.advances) {
        const double advance = a * scale;
        if (x > 0 && x + advance > box) {
            ++lines;
            x = 0;
        }
        x += advance;
    }
    return lines;
}

// How long the sampled rows print: about how many pages, and how many rows are taller than
// a page (they go on over the next page, which is harder to read). Fewer such rows is shorter
// whatever the pages.
struct Length {
    double pages = 0;
    int split = 0;
    bool operator<(const Length &other) const
    {
        return split != other.split ? split < other.split : pages < other.pages;
    }
};

// How long the sampled rows print in columns of `widths` and a type of `units`, with `room`
// millimetres a page for the column titles and the rows: each row as tall as the most lines
// one of its texts wraps to, and at least a row's height; the titles likewise on every page.
Length sampledPages(const GridTexts &texts, const std::vector<double> &widths, int units, int measured, double room)
{
    const std::size_t rows = texts.columns.empty() ? 0 : texts.columns.front().samples.size();
    const double scale = double(units) / measured;
    const double line = texts.lineHeight * scale;
    int titleLines = 1;
    for (std::size_t i = 0; i < widths.size(); ++i)
        titleLines = std::max(titleLines, linesOf(texts.columns[i].titleText, scale, std::max(0.1, widths[i] - kTextInsetX)));
    const double page = std::max(kRowHeight, room - std::max(kTitleRowHeight, titleLines * line + kTextInsetY));
    // The rows go on the pages as the layout puts them: a row that does not fit the rest of a
    // page goes to the next one; one taller than a page starts where it is, unless little of
    // the page is left, and goes on over the next.
    Length length;
    double y = 0; // on the last page
    for (std::size_t r = 0; r < rows; ++r) {
        int lines = 1;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const ColumnTexts &t = texts.columns[i];
            if (!t.whole)
                lines = std::max(lines, linesOf(t.samples[r], scale, std::max(0.1, widths[i] - kTextInsetX)));
        }
        double height = std::max(kRowHeight, lines * line + kTextInsetY);
        if (height > page) {
            ++length.split;
            if (page - y >= page * kSplitRowLeastRoom) {
                height -= page - y;
                ++length.pages;
                y = 0;
            }
            const double pages = std::floor(height / page);
            length.pages += pages;
            height -= pages * page;
        }
        if (y + height > page) {
            ++length.pages;
            y = 0;
        }
        y += height;
    }
    length.pages += y / page;
    return length;
}

// The least widths with each text column wide enough for its sampled texts (with `allTexts`
// unset: but for the longest tenth of them) to wrap to at most `lines` lines, as many
// characters a line as the widest of them takes.
std::vector<double> widthsForLines(const GridTexts &texts, std::vector<double> least, double scale, int lines,
                                   bool allTexts)
{
    std::vector<double> needs;
    for (std::size_t i = 0; i < least.size(); ++i) {
        const ColumnTexts &t = texts.columns[i];
        if (t.whole || t.samples.empty())
            continue;
        needs.clear();
        for (const SampleText &s : t.samples)
            needs.push_back(std::ceil(double(s.advances.size()) / lines) * s.widest * scale * kAdvanceSlack + kTextInsetX);
        const auto kept = needs.begin() + std::ptrdiff_t(allTexts ? needs.size() - 1 : (needs.size() - 1) * 9 / 10);
        std::nth_element(needs.begin(), kept, needs.end());
        least[i] = std::max(least[i], *kept);
    }
    return least;
}

// The room beyond the least widths shared out: to the text columns in proportion to how much
// text they hold (in the sampled rows), none beyond its widest text on one line. Only when
// every text column holds its texts on one line is there room to spare: then the text columns
// narrower than their titles or four wide characters get that much first, and what is left
// goes to all the columns in proportion to their natural widths. The columns whose values
// print whole thus get no more than their widest value while a text column wraps.
std::vector<double> shareRest(const GridTexts &texts, std::vector<double> widths, const std::vector<double> &natural,
                              double used, int units, int measured)
{
    const double scale = double(units) / measured;
    const double fourCharacters = 4 * units / kFontUnitsPerMm;
    const std::size_t n = widths.size();
    std::vector<double> least = widths, need(n), titled(n), amount(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ColumnTexts &t = texts.columns[i];
        need[i] = t.whole ? widths[i] : std::max(widths[i], t.value * scale + kCellPadding);
        titled[i] = t.whole ? need[i] : std::max(need[i], std::max(t.title * scale, fourCharacters) + kCellPadding);
        for (const SampleText &sample : t.samples)
            amount[i] += t.whole ? 0 : sample.width;
    }
    // The widths growing from `from` towards `to` at a share of `perAmount` millimetres for each
    // of `amount`; their total.
    auto grow = [&](const std::vector<double> &from, const std::vector<double> &to, const std::vector<double> &amount,
                    double perAmount) {
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = std::min(to[i], from[i] + amount[i] * perAmount);
        return total(widths);
    };
    // As far towards `to` as the room allows, each in proportion to its `amount`.
    auto fill = [&](const std::vector<double> &from, const std::vector<double> &to, const std::vector<double> &amount) {
        double most = 0; // a share that takes every width to its end
        for (std::size_t i = 0; i < n; ++i)
            if (amount[i] > 0)
                most = std::max(most, (to[i] - from[i]) / amount[i]);
        if (grow(from, to, amount, most) <= used)
            return true;
        double low = 0, high = most; // halved to the share that fills the room
        for (int step = 0; step < 60; ++step) {
            const double middle = (low + high) / 2;
            (grow(from, to, amount, middle) > used ? high : low) = middle;
        }
        grow(from, to, amount, low);
        return false;
    };
    if (!fill(least, need, amount))
        return widths;
    std::vector<double> lacking(n); // what a column lacks of its title's width
    for (std::size_t i = 0; i < n; ++i)
        lacking[i] = titled[i] - need[i];
    if (!fill(need, titled, lacking))
        return widths;
    const double left = used - total(widths);
    const double naturalTotal = total(natural);
    for (std::size_t i = 0; i < n; ++i)
        widths[i] += naturalTotal > 0 ? left * natural[i] / naturalTotal : left / double(n);
    return widths;
}

// A value of at most this many characters (a name, a state, a code's name) and a column title
// of at most this many read badly when broken over lines.
constexpr qsizetype kShortValue = 6;
constexpr qsizetype kShortTitle = 4;
// Rows that print on one page may take any type that still keeps them on it (with this much
// of it, as the length is judged from a sample and the title row's height).
constexpr double kOnePage = 0.9;

// The width a text of `width` millimetres in the measured type takes on one line in a type
// `scale` times as large, its cell's inset included (as linesOf judges it); 0 for no text.
double oneLine(double width, double scale)
{
    return width > 0 ? width * scale * kAdvanceSlack + kTextInsetX : 0;
}

// What a column's short texts need to print whole, in the measured type: its title's first two
// characters (no column is narrower), its title when short, and its widest short value in the
// sampled rows with how many sampled rows hold one. Columns whose values print whole have no
// short values to break.
struct ShortTexts {
    double titleStart = 0;
    double title = 0;
    double value = 0;
    int values = 0;
};

ShortTexts shortTextsOf(const ColumnTexts &t)
{
    ShortTexts s;
    s.titleStart = t.titleStart;
    if (qsizetype(t.titleText.advances.size()) <= kShortTitle)
        s.title = t.titleText.width;
    if (t.whole)
        return s;
    for (const SampleText &sample : t.samples)
        if (!sample.advances.empty() && qsizetype(sample.advances.size()) <= kShortValue) {
            s.value = std::max(s.value, sample.width);
            ++s.values;
        }
    return s;
}

// How many short texts columns of `widths` break over lines in a type `scale` times the
// measured one: titles that do not hold their first two characters on a line or, when short,
// do not fit on one, and short values of the sampled rows that do not fit on one line.
int brokenShortTexts(const GridTexts &texts, const std::vector<ShortTexts> &shortTexts, const std::vector<double> &widths,
                     double scale)
{
    int broken = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const ShortTexts &s = shortTexts[i];
        if (oneLine(std::max(s.titleStart, s.title), scale) > widths[i])
            ++broken;
        if (s.values == 0 || oneLine(s.value, scale) <= widths[i])
            continue;
        for (const SampleText &sample : texts.columns[i].samples)
            if (!sample.advances.empty() && qsizetype(sample.advances.size()) <= kShortValue
                && oneLine(sample.width, scale) > widths[i])
                ++broken;
    }
    return broken;
}

// The least widths raised, as far as `used` allows, for the short texts to print whole: each
// column to its title's first two characters or to its short values, whichever keeps the most
// texts whole for the least width first (a column of short values thus gets its title's start
// with them rather than after every other title's); then, with the room left, to its short
// title whole.
std::vector<double> shortTextFloors(const std::vector<ShortTexts> &shortTexts, std::vector<double> floors, double scale,
                                    double used)
{
    const std::size_t n = floors.size();
    double spare = used - total(floors);
    auto extra = [&](std::size_t i, double width) { return std::max(0.0, oneLine(width, scale) - floors[i]); };
    // Each column's steps: its title (one text) and its short values (as many as the sampled
    // rows hold), a step keeping the texts of the narrower steps whole too.
    struct Step {
        std::size_t column;
        double width;
        int texts;
    };
    std::vector<Step> steps;
    std::vector<std::size_t> titles(n); // each column's title step
    for (std::size_t i = 0; i < n; ++i) {
        const ShortTexts &s = shortTexts[i];
        titles[i] = steps.size();
        steps.push_back({i, s.titleStart, s.titleStart > 0 ? 1 : 0});
        if (s.values > 0)
            steps.push_back({i, s.value, s.values});
    }
    auto raise = [&] {
        for (;;) {
            // The step that keeps the most texts whole for each millimetre it takes.
            const Step *best = nullptr;
            double bestCost = 0;
            for (const Step &step : steps) {
                if (step.texts == 0)
                    continue;
                const double more = extra(step.column, step.width);
                int texts = 0;
                for (const Step &other : steps)
                    if (other.column == step.column && other.texts > 0 && extra(other.column, other.width) <= more)
                        texts += other.texts;
                if (more > spare || texts == 0)
                    continue;
                const double cost = more / texts;
                if (!best || cost < bestCost) {
                    best = &step;
                    bestCost = cost;
                }
            }
            if (!best)
                return;
            const double more = extra(best->column, best->width);
            floors[best->column] += more;
            spare -= more;
            for (Step &step : steps)
                if (step.column == best->column && extra(step.column, step.width) <= 0)
                    step.texts = 0;
        }
    };
    raise();
    for (std::size_t i = 0; i < n; ++i)
        if (const ShortTexts &s = shortTexts[i]; s.title > s.titleStart)
            steps[titles[i]] = {i, s.title, extra(i, s.title) > 0 ? 1 : 0};
    raise();
    return floors;
}

// The columns' widths and the type. In each type from the one the natural widths suggest
// down to the smallest that still reads well, the columns keep their least widths, the text
// columns as much more as their texts need to wrap to a number of lines (the number that
// makes the rows shortest), and the room left is shared out (shareRest); each type is tried
// again with its columns first widened for their short texts to print whole (shortTextFloors).
// Of the widths in which the rows print on at most a quarter more pages than in those in
// which they print shortest (or on one page, when that is enough), of those that leave the
// fewest rows taller than a page, those that break the fewest short texts over lines; of
// these, the largest type that prints on at most a quarter more pages than the shortest of
// them: a smaller type rather than broken names and titles, and a
// smaller type only for notably fewer pages. Where even the smallest type does not hold the least
// widths, every column gives way and values wrap, rather than pass the page's edge. `texts`
// are measured in a type of `fontSize` points.
ColumnFit fitTexts(const GridTexts &texts, const std::vector<double> &natural, double used, double room, double fontSize)
{
    const std::vector<ColumnTexts> &columns = texts.columns;
    const std::size_t n = columns.size();
    const int measured = fontUnits(fontSize);
    // Narrow columns take the smaller type, as when widths are scaled.
    const int largest = total(natural) > used / 0.9 ? fontUnits(9.0) : measured;
    // No text wraps to more lines than it has characters.
    int longest = 1;
    for (const ColumnTexts &t : columns)
        if (!t.whole)
            for (const SampleText &s : t.samples)
                longest = std::max(longest, int(s.advances.size()));
    std::vector<ShortTexts> shortTexts;
    for (const ColumnTexts &t : columns)
        shortTexts.push_back(shortTextsOf(t));
    struct Candidate {
        int units = 0;
        std::vector<double> widths;
        Length length;
        int broken = 0; // short texts broken over lines
    };
    // From least widths in a type of `u` units, the widths whose texts wrap to the lines that
    // leave the rows shortest.
    auto shortestRows = [&](int u, const std::vector<double> &least) {
        Candidate c{u, {}, {}, 0};
        for (const bool allTexts : {false, true}) {
            std::vector<double> tried;
            for (int lines = 1; lines <= longest; ++lines) {
                const std::vector<double> floors = widthsForLines(texts, least, double(u) / measured, lines, allTexts);
                if (floors == tried)
                    continue;
                tried = floors;
                if (total(floors) > used)
                    continue;
                std::vector<double> shared = shareRest(texts, floors, natural, used, u, measured);
                const Length l = sampledPages(texts, shared, u, measured, room);
                if (c.widths.empty() || l < c.length) {
                    c.length = l;
                    c.widths = std::move(shared);
                }
                if (floors == least)
                    break;
            }
        }
        if (!c.widths.empty())
            c.broken = brokenShortTexts(texts, shortTexts, c.widths, double(u) / measured);
        return c;
    };
    // Each type's widths as the rows need them, and with the short texts whole as far as the
    // room allows.
    std::vector<Candidate> candidates; // largest type first
    for (int u = largest; u >= kSmallestType; --u) {
        const std::vector<double> least = leastWidths(columns, u, measured);
        if (total(least) > used)
            continue;
        Candidate c = shortestRows(u, least);
        if (c.widths.empty())
            continue;
        const bool broken = c.broken > 0;
        candidates.push_back(std::move(c));
        if (!broken)
            continue;
        if (const std::vector<double> floors = shortTextFloors(shortTexts, least, double(u) / measured, used); floors != least)
            if (Candidate whole = shortestRows(u, floors); !whole.widths.empty())
                candidates.push_back(std::move(whole));
    }
    ColumnFit fit;
    int units = kSmallestType;
    if (!candidates.empty()) {
        const Length shortest =
            std::min_element(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
                return a.length < b.length;
            })->length;
        // Of the widths that print about as short as the shortest, those that break the
        // fewest short texts; of those, in the largest type that prints about as short as the
        // shortest of them, the shorter of a type's two.
        auto aboutAsShort = [](const Candidate &c, const Length &shortest, double least) {
            return c.length.split == shortest.split && c.length.pages <= std::max(shortest.pages * 1.25, least) + 1e-6;
        };
        std::vector<const Candidate *> allowed;
        for (const Candidate &c : candidates)
            if (aboutAsShort(c, shortest, kOnePage))
                allowed.push_back(&c);
        const int fewest = (*std::min_element(allowed.begin(), allowed.end(), [](const Candidate *a, const Candidate *b) {
                               return a->broken < b->broken;
                           }))->broken;
        std::erase_if(allowed, [&](const Candidate *c) { return c->broken > fewest; });
        const Length shortestWhole = (*std::min_element(allowed.begin(), allowed.end(), [](const Candidate *a, const Candidate *b) {
                                         return a->length < b->length;
                                     }))->length;
        const Candidate *chosen = nullptr;
        for (const Candidate *c : allowed)
            if (aboutAsShort(*c, shortestWhole, 0)
                && (!chosen || (c->units == chosen->units && c->length < chosen->length)))
                chosen = c;
        units = chosen->units;
        fit.widths = chosen->widths;
    }
    fit.fontSize = pointsOf(units);
    fit.whole.resize(n);
    if (fit.widths.empty()) {
        // More columns than the page holds even so: each a wide character's room, and what
        // is left shared by what the columns need beyond that.
        const double character = std::min(units / kFontUnitsPerMm + kCellPadding, used / double(n));
        const std::vector<double> least = leastWidths(columns, units, measured);
        const double beyond = total(least) - character * double(n);
        const double scale = beyond > 0 ? (used - character * double(n)) / beyond : 0;
        for (const double w : least)
            fit.widths.push_back(character + (w - character) * scale);
        return fit;
    }
    for (std::size_t i = 0; i < n; ++i)
        fit.whole[i] = columns[i].whole;
    return fit;
}

} // namespace

GridReport buildGridReport(const DbGrid &grid, const GridPrintOptions &options)
{
    GridReport out;
    Template &t = out.tpl;
    const QString &heading = options.heading;
    t.name = heading;
    const auto columns = grid.visibleColumns();
    std::vector<int> positions;
    for (DbGridColumn *c : columns)
        positions.push_back(c->index());
    const bool sums = grid.footerRowCount() > 0 && grid.sumListActive();
    t.font.family = QStringLiteral("宋体");
    t.font.size = 10.5;
    // Screen widths too give way to values that breaking would split.
    const GridTexts texts = measureTexts(grid, columns, t.font, sums);
    const std::vector<double> natural = options.optimalColumnWidths ? textColumnWidths(texts.columns) : screenWidths(columns);
    // Grids wider than a portrait page turn it (unless fitted), then shrink.
    using O = GridPrintOptions::Orientation;
    if (options.orientation == O::Landscape
        || (options.orientation == O::Auto && total(natural) > 190 && !options.fitToPageWidth)) {
        t.page.width = 297;
        t.page.height = 210;
    }
    t.page.left = options.margins.left();
    t.page.right = options.margins.right();
    t.page.top = options.margins.top();
    t.page.bottom = options.margins.bottom();
    const double width = t.page.contentWidth();
    const double used = options.fitToPageWidth ? width : std::min(width, std::max(total(natural), width * 0.6));
    // The page's height for the column titles and the rows: all but the heading and the page
    // numbers.
    const double room = t.page.height - t.page.top - t.page.bottom - kHeadingHeight - (options.pageNumbers ? kPageFooterHeight : 0);
    const ColumnFit fit = fitTexts(texts, natural, used, room, t.font.size);
    t.font.size = fit.fontSize;

    Band title;
    title.type = BandType::PageHeader;
    title.height = kHeadingHeight;
    Element h;
    h.type = ElementType::Text;
    h.rect = QRectF(0, 0, width, 11);
    h.text = literal(heading);
    h.ownFont = true;
    h.font = t.font;
    h.font.family = options.headingFamily;
    h.font.size = options.headingSize;
    h.font.bold = true;
    h.align = Qt::AlignHCenter | Qt::AlignVCenter;
    h.wordWrap = false;
    title.elements.push_back(h);
    t.bands.push_back(title);

    Band data;
    data.type = BandType::Data;
    data.alias = QStringLiteral("G");
    data.height = kRowHeight;
    data.splitRows = true;
    Band header;
    header.type = BandType::Header;
    header.height = kTitleRowHeight;
    Band footer;
    footer.type = BandType::Footer;
    footer.height = 7;
    bool anySum = false;
    double x = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const DbGridColumn *c = columns[int(i)];
        const double w = fit.widths[i];
        Element cell;
        cell.type = ElementType::Text;
        cell.rect = QRectF(x, 0, w, data.height);
        cell.frame = Frame{true, true, true, true, 0.2};
        cell.stretch = true;
        cell.grow = true;
        cell.align = (c->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        cell.text = QStringLiteral("[G.C%1]").arg(i + 1);
        cell.wordWrap = !fit.whole[i];
        data.elements.push_back(cell);

        Element title = cell;
        title.wordWrap = true;
        title.rect.setHeight(header.height);
        title.text = literal(c->titleOrFieldName());
        title.ownFont = true;
        title.font = t.font;
        title.font.bold = true;
        title.align = Qt::AlignHCenter | Qt::AlignVCenter;
        header.elements.push_back(title);

        if (sums) {
            Element sum = cell;
            sum.grow = false;
            sum.text = literal(grid.footerText(c->index()));
            anySum = anySum || !sum.text.isEmpty();
            footer.elements.push_back(sum);
        }
        x += w;
    }
    data.children.push_back(header);
    if (anySum)
        data.children.push_back(footer);
    t.bands.push_back(data);

    if (!options.pageNumbers) {
        out.data.addTable(QStringLiteral("G"), std::make_shared<GridTable>(grid, positions));
        return out;
    }
    Band pageFooter;
    pageFooter.type = BandType::PageFooter;
    pageFooter.height = kPageFooterHeight;
    Element n;
    n.type = ElementType::Text;
    n.rect = QRectF(0, 2, width, 6);
    n.text = QStringLiteral("第 [PAGE] 页 共 [TOTALPAGES] 页");
    n.align = Qt::AlignHCenter | Qt::AlignVCenter;
    n.wordWrap = false;
    pageFooter.elements.push_back(n);
    t.bands.push_back(pageFooter);

    out.data.addTable(QStringLiteral("G"), std::make_shared<GridTable>(grid, positions));
    return out;
}

GridPageTurner gridPageTurner(const DbGrid &grid, const GridPrintOptions &options)
{
    return [&grid, options](QPageLayout::Orientation orientation) {
        GridPrintOptions turned = options;
        turned.orientation = orientation == QPageLayout::Landscape ? GridPrintOptions::Orientation::Landscape
                                                                   : GridPrintOptions::Orientation::Portrait;
        return buildGridReport(grid, turned).tpl;
    };
}

} // namespace report
