#include "grid_printer.h"

#include "report_document.h"
#include "report_layout.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QFontMetricsF>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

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

// A cell's text keeps the layout's inset from its rules and, where the page has room, a little
// air beside that.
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

// What a line keeps whole. A value of at most kLongestCode characters of Latin letters, digits
// and marks with no more than kFewIdeographs Chinese characters is a code (an archive number,
// a box number, "市档发〔2023〕3号") and never breaks, nor does a date or a number. Inside a
// longer text a run of digits, Latin letters and marks of at most kLongestCode characters holds
// together; a longer one (a long archive number) breaks only where the layout may break it, at
// its separators; a run longer than any code (a web address) may break anywhere.
constexpr int kFewIdeographs = 4;
constexpr qsizetype kLongestRun = 50;
// A value of at most this many Chinese characters, or of other characters, holds together too.
constexpr qsizetype kShortChinese = 4;
constexpr qsizetype kShortOther = 6;

// How readily a value that holds together gives way where even the smallest type cannot hold
// every column's least width: codes, dates, numbers and values of one or two characters never;
// values of four characters (five or six of other characters) early, those of three late.
enum GivingWay { Never, Late, Early, kGivingWays };

// Marks that do not begin a line, and brackets that do not end one.
const QString kNoLineStart = QStringLiteral("-\u2010\u2013\u2014/.,:;!?%)]}\u00B7");
const QString kNoLineEnd = QStringLiteral("([{");

bool latinLetterOrDigit(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

double total(const std::vector<double> &widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// A text as the wrapping sees it: the advance of each of its characters, where the layout may
// begin a line, and the widths of the text, of its widest character and of its widest piece
// between such places, in millimetres; and whether it holds together (a code, a date, a short
// value).
struct SampleText {
    std::vector<float> advances;
    std::vector<bool> breakBefore;
    double width = 0;
    double widest = 0;
    double widestPiece = 0;
    bool holds = false;
};

SampleText sampleOf(const QString &text, const QFontMetricsF &metrics)
{
    SampleText s;
    for (QChar c : text) {
        const double advance = metrics.horizontalAdvance(c) / kFontUnitsPerMm;
        s.advances.push_back(float(advance));
        s.width += advance;
        s.widest = std::max(s.widest, advance);
    }
    // The layout's line breaks, long codes' breaks at their separators among them.
    const QString marked = withCodeBreaks(text);
    s.breakBefore.assign(std::size_t(text.size()), false);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, marked);
    qsizetype at = 0; // in `text`, of the character at `from` in `marked`
    qsizetype from = 0;
    for (qsizetype end = breaks.toNextBoundary(); end > 0 && end < marked.size(); end = breaks.toNextBoundary()) {
        for (; from < end; ++from)
            at += marked.at(from) == QChar(kCodeBreak) ? 0 : 1;
        s.breakBefore[std::size_t(at)] = true;
    }
    double piece = 0;
    for (std::size_t i = 0; i < s.advances.size(); ++i) {
        piece = s.breakBefore[i] ? s.advances[i] : piece + s.advances[i];
        s.widestPiece = std::max(s.widestPiece, piece);
    }
    return s;
}

// The widest few of some texts in one type, kept to be measured again in another type, in
// which another of them may come out a little wider.
class Widest {
public:
    void offer(double width, const QString &text)
    {
        if (m_texts.size() == kKept && width <= m_texts.back().first)
            return;
        const auto at = std::find_if(m_texts.begin(), m_texts.end(), [&](const auto &t) { return t.first < width; });
        m_texts.insert(at, {width, text});
        if (m_texts.size() > kKept)
            m_texts.pop_back();
    }
    double width() const { return m_texts.empty() ? 0 : m_texts.front().first; }
    // The widest of them in `metrics`, in millimetres.
    double in(const QFontMetricsF &metrics) const
    {
        double widest = 0;
        for (const auto &t : m_texts)
            widest = std::max(widest, metrics.horizontalAdvance(t.second) / kFontUnitsPerMm);
        return widest;
    }

private:
    static constexpr std::size_t kKept = 3;
    std::vector<std::pair<double, QString>> m_texts;
};

// The values of one grid column as the printout's widths need them: the widest of them on one
// line, and the widest of what holds together of them (whole values and pieces of texts, by
// how readily they give way). Values and pieces are grouped and one of a group is measured:
// what holds together by its shape, its digits all the widest digit (so that every date or
// number of a shape is measured at the widest it can be), other texts by how many wide (CJK)
// and narrow characters they have, which a group's texts differ little in (and they wrap). A
// long list has few groups, so the cost is a pass over the characters (two over a text holding
// Latin letters or digits) plus a handful of measurements.
class ColumnValues {
public:
    // `numbers`: the column shows dates or numbers, which hold together whatever they look like.
    ColumnValues(const QFontMetricsF &metrics, QChar widestDigit, bool numbers)
        : m_metrics(metrics), m_widestDigit(widestDigit), m_numbers(numbers)
    {
    }

    // Adds the text of `row` (-1: of no row, the footer's, say).
    void add(const QString &text, int row = -1)
    {
        if (text.isEmpty())
            return;
        const double before = m_oneLine.width();
        measure(text);
        if (m_oneLine.width() > before && row >= 0)
            m_widestRow = row;
    }
    const Widest &oneLine() const { return m_oneLine; }
    const Widest &holding(GivingWay g) const { return m_holding[g]; }
    // The row of the widest text (of texts alike, the first), -1 if none.
    int widestRow() const { return m_widestRow; }
    SampleText sample(const QString &text) const
    {
        SampleText s = sampleOf(text, m_metrics);
        s.holds = givingWay(scan(text)).has_value();
        return s;
    }

private:
    // What a pass over a value finds: its wide (CJK) characters and the Chinese characters
    // among them, whether it holds a Latin letter or digit and a space, and its shape.
    struct Scan {
        qsizetype size = 0;
        int wide = 0;
        int ideographs = 0;
        bool latin = false;
        bool space = false;
        quint64 shape = 0;
    };
    static Scan scan(const QString &text)
    {
        Scan s;
        s.size = text.size();
        s.shape = kShapeBasis;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x1100) {
                ++s.wide;
                s.ideographs += isCodeCharacter(u) ? 0 : 1;
            } else {
                s.space = s.space || QChar::isSpace(u);
                s.latin = s.latin || latinLetterOrDigit(u);
            }
            s.shape = shaped(s.shape, u);
        }
        return s;
    }

    // How readily a value gives way when it holds together as a whole; none when it does not.
    std::optional<GivingWay> givingWay(const Scan &s) const
    {
        if (m_numbers)
            return Never;
        if (s.size <= kLongestCode && s.latin && !s.space && s.ideographs <= kFewIdeographs)
            return Never;
        if (s.size > kShortChinese && (s.size > kShortOther || s.wide > 0))
            return std::nullopt;
        return s.size <= 2 ? Never : s.size == 3 ? Late : Early;
    }

    void measure(const QString &text)
    {
        if (m_numbers) {
            quint64 shape = kShapeBasis;
            for (const QChar c : text)
                shape = shaped(shape, c.unicode());
            addPiece(text, shaped(shape, u'\n'), Never, true); // a whole value's shape apart from a piece's
            return;
        }
        const Scan s = scan(text);
        if (const std::optional<GivingWay> g = givingWay(s)) {
            addPiece(text, shaped(s.shape, u'\n'), *g, true);
            return;
        }
        // A text: on one line as wide as the text of its group, and its runs of digits, Latin
        // letters and marks held together.
        const quint64 group = quint64(s.wide) << 32 | quint64(s.size - s.wide);
        if (!m_measured.contains(group)) {
            m_measured.insert(group);
            m_oneLine.offer(m_metrics.horizontalAdvance(text) / kFontUnitsPerMm, text);
        }
        if (!s.latin)
            return;
        // The runs, each hashed as it is read: a mark that may not begin a line holds on to the
        // character before it ("记-0001"), an opening bracket to the one after it.
        qsizetype run = -1; // where the run being read starts, with what holds on before it
        quint64 shape = 0;
        bool latin = false; // whether the run holds a Latin letter or digit
        for (qsizetype i = 0, n = text.size(); i <= n; ++i) {
            const char16_t u = i < n ? text.at(i).unicode() : u' ';
            if (i < n && isCodeCharacter(u)) {
                if (run < 0) {
                    run = i > 0 && kNoLineStart.contains(QChar(u)) && !text.at(i - 1).isSpace() ? i - 1 : i;
                    shape = run < i ? shaped(kShapeBasis, text.at(run).unicode()) : kShapeBasis;
                }
                shape = shaped(shape, u);
                latin = latin || latinLetterOrDigit(u);
                continue;
            }
            if (run >= 0 && latin) {
                const bool after = i < n && kNoLineEnd.contains(text.at(i - 1)) && !QChar::isSpace(u);
                addRun(text, run, after ? i + 1 : i, after ? shaped(shape, u) : shape);
            }
            run = -1;
            latin = false;
        }
    }

    // A run of a text, text[from, to) of `shape`: held together when short, else in the pieces
    // the layout's line breaking leaves it (once for each shape of run).
    void addRun(const QString &text, qsizetype from, qsizetype to, quint64 shape)
    {
        if (m_pieces.contains(shape))
            return;
        if (to - from <= kLongestCode) {
            addPiece(QStringView(text).mid(from, to - from), shape, Never, false);
            return;
        }
        m_pieces.insert(shape);
        if (to - from > kLongestRun)
            return;
        const QString run = withCodeBreaks(text.mid(from, to - from));
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, run);
        qsizetype start = 0;
        for (qsizetype end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary()) {
            const QString piece = run.mid(start, end - start).remove(QChar(kCodeBreak));
            quint64 pieceShape = kShapeBasis;
            for (const QChar c : piece)
                pieceShape = shaped(pieceShape, c.unicode());
            addPiece(piece, pieceShape, Never, false);
            start = end;
        }
    }

    // Shapes: characters hashed with every digit the same digit.
    static constexpr quint64 kShapeBasis = 14695981039346656037ull;
    static quint64 shaped(quint64 shape, char16_t u)
    {
        return (shape ^ (u >= u'0' && u <= u'9' ? u'9' : u)) * 1099511628211ull;
    }

    // Measures `text`, which holds together, with its digits the widest digit, once for each
    // shape; a whole value is the widest of its group on one line too.
    void addPiece(QStringView piece, quint64 shape, GivingWay g, bool whole)
    {
        if (m_pieces.contains(shape))
            return;
        m_pieces.insert(shape);
        QString text = piece.toString();
        for (QChar &c : text)
            if (c >= u'0' && c <= u'9')
                c = m_widestDigit;
        const double width = m_metrics.horizontalAdvance(text) / kFontUnitsPerMm;
        if (whole)
            m_oneLine.offer(width, text);
        m_holding[g].offer(width, std::move(text));
    }

    const QFontMetricsF &m_metrics;
    QChar m_widestDigit;
    bool m_numbers;
    QSet<quint64> m_measured;
    QSet<quint64> m_pieces;
    Widest m_oneLine;
    std::array<Widest, kGivingWays> m_holding;
    int m_widestRow = -1;
};

// A column's texts as measured in the print font: its title, the widest of its values on one
// line, the widest of what holds together of them, and its texts in the rows a printout's
// length is judged by.
struct ColumnTexts {
    QString title;
    SampleText titleText;
    Widest oneLine;
    std::array<Widest, kGivingWays> holding;
    std::vector<SampleText> samples;
};

struct GridTexts {
    std::vector<ColumnTexts> columns;
    int units = 0;         // the type they are measured in, in font units
    double lineHeight = 0; // of that type, in millimetres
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

// The widest digit of a font.
QChar widestDigit(const QFontMetricsF &metrics)
{
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    return widest;
}

// The texts of the columns measured in the print font. A printout's length is judged by rows
// spread evenly over the grid and, so that no long text goes unseen, the row of each column's
// widest text.
GridTexts measureTexts(const DbGrid &grid, const QList<DbGridColumn *> &columns, const FontSpec &font, bool sums)
{
    const db::Query *q = grid.dataSet();
    const int rows = q && q->isActive() ? q->recordCount() : 0;
    const int spread = std::min(rows, kSampleRows);
    std::vector<int> sampled;
    for (int k = 0; k < spread; ++k)
        sampled.push_back(int(qint64(k) * rows / spread));
    const QFont regular = makeFont(font);
    const QFontMetricsF metrics(regular);
    FontSpec bold = font;
    bold.bold = true;
    const QFontMetricsF boldMetrics(makeFont(bold));
    const QChar digit = widestDigit(metrics);
    GridTexts texts;
    texts.units = regular.pixelSize();
    texts.lineHeight = metrics.height() / kFontUnitsPerMm;
    std::vector<ColumnValues> values;
    values.reserve(std::size_t(columns.size()));
    for (const DbGridColumn *c : columns) {
        ColumnValues &column = values.emplace_back(metrics, digit, numbersOrDates(grid, *c));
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
        const ColumnValues &column = values[std::size_t(i)];
        ColumnTexts t;
        t.title = c->titleOrFieldName();
        t.titleText = sampleOf(t.title, boldMetrics);
        t.oneLine = column.oneLine();
        for (int g = Never; g < kGivingWays; ++g)
            t.holding[std::size_t(g)] = column.holding(GivingWay(g));
        for (const int row : sampled)
            t.samples.push_back(column.sample(c->displayText(row)));
        texts.columns.push_back(std::move(t));
    }
    return texts;
}

// The narrowest text box, in millimetres, in which the layout sets the first `count` characters
// of `title` (all of a shorter one) on its first line, and every line within the box. The layout's line
// breaking keeps the ink of a glyph that reaches past its advance inside the line, so this may
// be a little more than the characters' advances.
double titleStartWidth(const QString &title, qsizetype count, const QFont &font, const QFontMetricsF &metrics)
{
    count = std::min(count, title.size());
    if (count == 0)
        return 0;
    auto holds = [&](double width) {
        const TextLines set = setTextLines(title, font, metrics, width, true);
        return !set.lines.isEmpty() && set.lines.front().size() >= count
               && *std::max_element(set.widths.begin(), set.widths.end()) <= width;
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

// The size in points of a type of `units` font units (pixels).
double pointsOf(int units)
{
    return units / kFontUnitsPerMm * 72.0 / 25.4;
}

// What the columns need in one type, in millimetres, their padding aside: what holds together
// of each column's values (by how readily it gives way), its title's first two characters and
// its title's first character, which no line breaks; and its values and its title each on one
// line.
struct Needs {
    std::vector<std::array<double, kGivingWays>> holding;
    std::vector<double> titleStart;
    std::vector<double> titleCharacter;
    std::vector<double> oneLine;
    double wideCharacter = 0;
};

// With `titleCharacters` set, the titles' first characters too (what the smallest type needs).
Needs needsIn(const GridTexts &texts, const FontSpec &font, int units, bool titleCharacters = false)
{
    FontSpec regular = font;
    regular.size = pointsOf(units);
    FontSpec bold = regular;
    bold.bold = true;
    const QFontMetricsF metrics(makeFont(regular));
    const QFont boldFont = makeFont(bold);
    const QFontMetricsF boldMetrics(boldFont);
    Needs needs;
    // A wide character and a tenth more for the ink some glyphs reach past their advance (up to
    // a twentieth of the type in this font): one on a line must not overflow its box.
    needs.wideCharacter = metrics.horizontalAdvance(QChar(u'档')) * 1.1 / kFontUnitsPerMm;
    for (const ColumnTexts &t : texts.columns) {
        auto &holding = needs.holding.emplace_back();
        for (int g = Never; g < kGivingWays; ++g)
            holding[std::size_t(g)] = t.holding[std::size_t(g)].in(metrics);
        needs.titleStart.push_back(titleStartWidth(t.title, 2, boldFont, boldMetrics));
        needs.titleCharacter.push_back(titleCharacters ? titleStartWidth(t.title, 1, boldFont, boldMetrics) : 0);
        needs.oneLine.push_back(std::max({t.oneLine.in(metrics), boldMetrics.horizontalAdvance(t.title) / kFontUnitsPerMm,
                                          *std::max_element(holding.begin(), holding.end())}));
    }
    return needs;
}

// The least width of each column: what holds together of its values but for those that give
// way at `givingWay` or before, and its title's start (with `titleStarts` unset, its first
// character), at least a wide character, with `padding`.
std::vector<double> leastWidths(const Needs &needs, double padding, GivingWay givingWay = kGivingWays, bool titleStarts = true)
{
    std::vector<double> least;
    for (std::size_t i = 0; i < needs.oneLine.size(); ++i) {
        double width = std::max(needs.wideCharacter, titleStarts ? needs.titleStart[i] : needs.titleCharacter[i]);
        for (int g = Never; g < givingWay; ++g)
            width = std::max(width, needs.holding[i][std::size_t(g)]);
        least.push_back(width + padding);
    }
    return least;
}

// Characters measured in one type come out a little wider or narrower in another.
constexpr double kAdvanceSlack = 1.03;

// How many lines a text wraps to in a box `box` millimetres wide, its advances scaled by
// `scale`: a line breaks before the piece that does not fit, and inside a piece too long for
// a line before the character that does not fit.
int linesOf(const SampleText &text, double scale, double box)
{
    scale *= kAdvanceSlack;
    if (text.width * scale <= box)
        return 1;
    const std::size_t n = text.advances.size();
    int lines = 1;
    double x = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t end = i + 1;
        double piece = text.advances[i] * scale;
        for (; end < n && !text.breakBefore[end]; ++end)
            piece += text.advances[end] * scale;
        if (x > 0 && x + piece > box) {
            ++lines;
            x = 0;
        }
        if (piece <= box) {
            x += piece;
        } else {
            for (std::size_t k = i; k < end; ++k) {
                const double advance = text.advances[k] * scale;
                if (x > 0 && x + advance > box) {
                    ++lines;
                    x = 0;
                }
                x += advance;
            }
        }
        i = end;
    }
    return lines;
}

// More lines than a text wraps to in a column a character wide.
constexpr double kMostLines = 1 << 20;

// The columns' widths in `used` millimetres from their least widths `least` in a type of
// `units`, as a browser lays out an automatic table: the room beyond the least widths goes to
// the columns that lack most of their one-line widths, each as wide as its texts (the sampled
// rows') need to wrap to the same number of lines, and never narrower than its least width, so
// that the tallest row is as short as the room allows; when every column has its one-line
// width, the room left is shared in proportion to those (if `fitted`: else the grid stays as
// wide as its texts).
std::vector<double> shareRoom(const GridTexts &texts, const std::vector<double> &least, const Needs &needs, int units,
                              double used, bool fitted)
{
    const std::size_t n = least.size();
    const double scale = double(units) / texts.units * kAdvanceSlack;
    std::vector<double> widths(n), oneLine(n);
    for (std::size_t i = 0; i < n; ++i)
        oneLine[i] = std::max(least[i], needs.oneLine[i] + kCellPadding);
    // What each column's wrapping texts need, once for texts alike: their widths, the room for a
    // piece more (one wider than the column breaks anywhere), and, where they break after any
    // character, their characters and the widest.
    struct Wrapping {
        double width, piece, characters, widest;
        bool anywhere;
        bool operator==(const Wrapping &) const = default;
    };
    std::vector<std::vector<Wrapping>> wrapping(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const SampleText &s : texts.columns[i].samples) {
            const Wrapping w{s.width * scale, std::max(s.widest * scale, std::min(s.widestPiece * scale, least[i] - kTextInsetX)),
                             double(s.advances.size()), s.widest * scale, s.widestPiece <= s.widest};
            if (!s.holds && std::find(wrapping[i].begin(), wrapping[i].end(), w) == wrapping[i].end())
                wrapping[i].push_back(w);
        }
    // The widths in which the texts wrap to at most `lines` lines (a line's share of a text and
    // room for a piece more, or as many characters a line as the widest takes); their total.
    auto wrapTo = [&](double lines) {
        for (std::size_t i = 0; i < n; ++i) {
            double width = 0;
            for (const Wrapping &w : wrapping[i]) {
                double need = w.width / lines + w.piece;
                if (w.anywhere)
                    need = std::min(need, std::ceil(w.characters / lines) * w.widest);
                width = std::max(width, need + kTextInsetX);
            }
            widths[i] = std::clamp(width, least[i], oneLine[i]);
        }
        return total(widths);
    };
    const double full = total(oneLine);
    if (full <= used) {
        widths = oneLine;
        if (fitted && full > 0)
            for (double &w : widths)
                w *= used / full;
        return widths;
    }
    double low = 1, high = 2; // lines too few for the room, and enough
    while (wrapTo(high) > used && high < kMostLines)
        low = std::exchange(high, high * 2);
    for (int step = 0; step < 30; ++step) {
        const double middle = (low + high) / 2;
        (wrapTo(middle) > used ? low : high) = middle;
    }
    // What is left of the room goes to the columns in proportion to what they still lack.
    const double left = used - wrapTo(high);
    double lacking = 0;
    for (std::size_t i = 0; i < n; ++i)
        lacking += oneLine[i] - widths[i];
    if (lacking > 0)
        for (std::size_t i = 0; i < n; ++i)
            widths[i] += left * (oneLine[i] - widths[i]) / lacking;
    return widths;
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
// one of its texts wraps to (what holds together on one), and at least a row's height; the
// titles likewise on every page.
Length sampledPages(const GridTexts &texts, const std::vector<double> &widths, int units, double room)
{
    const std::size_t rows = texts.columns.empty() ? 0 : texts.columns.front().samples.size();
    const double scale = double(units) / texts.units;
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
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (const SampleText &s = texts.columns[i].samples[r]; !s.holds)
                lines = std::max(lines, linesOf(s, scale, std::max(0.1, widths[i] - kTextInsetX)));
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

// Rows judged to take at most this much of a page print on one (the length is judged from a
// sample and the title row's height).
constexpr double kOnePage = 0.9;

// The sheets of paper a length takes.
int sheets(const Length &length)
{
    return length.pages <= kOnePage ? 1 : std::max(2, int(std::ceil(length.pages)));
}

// How the columns of a printout share the page: their widths in millimetres and the type.
struct ColumnFit {
    std::vector<double> widths;
    int units = kSmallestType;
};

// The columns' widths and the type: the largest type, from `largest` font units down to 2 mm,
// in which the columns' least widths fit `used` millimetres, the room left shared by
// shareRoom. Where even 2 mm does not hold the least widths, the cells' padding shrinks to the
// layout's inset, values of four and then of three characters give way and, last, the
// titles' first two characters. A larger type or less giving way is taken only where it
// prints the sampled rows on as many sheets as the shortest of these; where even the last
// does not fit, every column gives way rather than pass the page's edge.
ColumnFit fitColumns(const GridTexts &texts, const FontSpec &font, int largest, double used, double room, bool fitted)
{
    struct Candidate {
        int units = 0;
        std::vector<double> widths;
        Length length;
    };
    std::vector<Candidate> candidates; // the most readable first
    auto tryLeast = [&](int units, const Needs &needs, const std::vector<double> &least) {
        if (total(least) > used)
            return;
        std::vector<double> widths = shareRoom(texts, least, needs, units, used, fitted);
        const Length length = sampledPages(texts, widths, units, room);
        candidates.push_back({units, std::move(widths), length});
    };
    for (int units = largest; units > kSmallestType; --units) {
        const Needs needs = needsIn(texts, font, units);
        tryLeast(units, needs, leastWidths(needs, kCellPadding));
    }
    const Needs needs = needsIn(texts, font, kSmallestType, true);
    tryLeast(kSmallestType, needs, leastWidths(needs, kCellPadding));
    for (const GivingWay givingWay : {kGivingWays, Early, Late})
        tryLeast(kSmallestType, needs, leastWidths(needs, kTextInsetX, givingWay));
    // Last, titles' first two characters give way: those that take the most room beyond their
    // columns' values first, as far as the page needs; or all of them, for the room it leaves.
    std::vector<double> least = leastWidths(needs, kTextInsetX, Late);
    const std::vector<double> bare = leastWidths(needs, kTextInsetX, Late, false);
    if (total(least) > used) {
        std::vector<std::size_t> order(least.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return least[a] - bare[a] > least[b] - bare[b]; });
        for (std::size_t i = 0; i < order.size() && total(least) > used; ++i)
            least[order[i]] = bare[order[i]];
        tryLeast(kSmallestType, needs, least);
    }
    tryLeast(kSmallestType, needs, bare);
    // Of the candidates, the first that prints on as few sheets as the shortest of them, with
    // as few rows going on over a page.
    if (!candidates.empty()) {
        const Candidate &shortest = *std::min_element(candidates.begin(), candidates.end(),
                                                      [](const Candidate &a, const Candidate &b) { return a.length < b.length; });
        for (const Candidate &c : candidates)
            if (c.length.split == shortest.length.split && sheets(c.length) <= sheets(shortest.length))
                return {c.widths, c.units};
    }
    // More columns than the page holds even so: each a wide character's room, and what is left
    // shared by what the columns need beyond that.
    const double n = double(least.size());
    const double character = std::min(needs.wideCharacter + kTextInsetX, used / n);
    const double beyond = total(least) - character * n;
    const double scale = beyond > 0 ? (used - character * n) / beyond : 0;
    ColumnFit fit;
    for (const double w : least)
        fit.widths.push_back(character + (w - character) * scale);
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
    const GridTexts texts = measureTexts(grid, columns, t.font, sums);
    // Grids whose texts are wider on one line than a portrait page turn it (unless fitted),
    // then shrink.
    using O = GridPrintOptions::Orientation;
    auto oneLineWidth = [&] {
        const std::vector<double> widths = needsIn(texts, t.font, texts.units).oneLine;
        return total(widths) + kCellPadding * double(widths.size());
    };
    if (options.orientation == O::Landscape
        || (options.orientation == O::Auto && !options.fitToPageWidth && oneLineWidth() > 190)) {
        t.page.width = 297;
        t.page.height = 210;
    }
    t.page.left = options.margins.left();
    t.page.right = options.margins.right();
    t.page.top = options.margins.top();
    t.page.bottom = options.margins.bottom();
    const double width = t.page.contentWidth();
    // The page's height for the column titles and the rows: all but the heading and the page
    // numbers.
    const double room = t.page.height - t.page.top - t.page.bottom - kHeadingHeight - (options.pageNumbers ? kPageFooterHeight : 0);
    const ColumnFit fit = fitColumns(texts, t.font, texts.units, width, room, options.fitToPageWidth);
    t.font.size = pointsOf(fit.units);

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
        data.elements.push_back(cell);

        Element title = cell;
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
