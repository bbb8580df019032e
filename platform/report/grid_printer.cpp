#include "grid_printer.h"

#include "report_document.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QFontMetricsF>
#include <QSet>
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

// A column is never narrower than this on paper, in millimetres.
constexpr double kNarrowest = 6;
// About 0.3 mm a screen pixel reads well.
constexpr double kMmPerPixel = 0.3;
// A cell's text keeps a millimetre from either rule, and a little air beside that.
constexpr double kCellPadding = 2.5;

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

// The widest of the texts of one grid column in a font, in millimetres; whether they are all
// words (one run of digits, Latin letters and marks: a date, a number, a page range, an
// archive number), which breaking would split; and the widest piece of the other texts that
// holds a number. Texts are grouped, and one text of a group is measured: words and number
// pieces by their shape, their digits all the widest digit (so that every date or number of
// a shape is measured at the widest it can be), other texts by how many wide (CJK) and narrow
// characters they have, which a group's texts differ little in (and they wrap). A long list
// has few groups, so the cost is one pass over the characters plus a handful of measurements.
class WidestText {
public:
    explicit WidestText(const FontSpec &font) : m_metrics(makeFont(font))
    {
        for (char16_t d = u'0'; d <= u'9'; ++d)
            if (m_metrics.horizontalAdvance(QChar(d)) > m_metrics.horizontalAdvance(m_widestDigit))
                m_widestDigit = QChar(d);
    }

    void add(const QString &text)
    {
        if (text.isEmpty())
            return;
        quint32 wide = 0;
        quint32 narrow = 0;
        bool word = true;
        qsizetype piece = 0; // where the run of held-on characters being read starts
        bool digit = false;  // whether it holds a digit
        for (qsizetype i = 0, n = text.size(); i <= n; ++i) {
            const char16_t u = i < n ? text.at(i).unicode() : u' ';
            if (i < n) {
                ++(u >= 0x1100 ? wide : narrow);
                if (holdsOn(u)) {
                    digit = digit || (u >= u'0' && u <= u'9');
                    word = word && u < 0x1100;
                    continue;
                }
            }
            if (word && i == n) { // the whole text is one run: a word
                addPiece(text, 0, n, m_words, m_widest);
                return;
            }
            word = false;
            if (digit) {
                // A mark that may not begin a line holds on to the character before it
                // ("记-0001"), an opening bracket to the one after it.
                const bool before = piece > 0 && kNoLineStart.contains(text.at(piece)) && !text.at(piece - 1).isSpace();
                const bool after = i < n && kNoLineEnd.contains(text.at(i - 1)) && !text.at(i).isSpace();
                addPiece(text, before ? piece - 1 : piece, after ? i + 1 : i, m_numbers, m_widestNumber);
            }
            piece = i + 1;
            digit = false;
        }
        m_allWords = false;
        const quint64 group = quint64(wide) << 32 | narrow;
        if (m_measured.contains(group))
            return;
        m_measured.insert(group);
        m_widest = std::max(m_widest, m_metrics.horizontalAdvance(text) / kFontUnitsPerMm);
    }
    double widest() const { return m_widest; }
    bool words() const { return m_allWords; }
    // The widest piece holding a number of the texts that are not words ("〔2023〕100",
    // "记-0001"): a column this wide wraps its texts between such pieces only.
    double widestNumber() const { return m_widestNumber; }

private:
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
    QSet<quint64> m_words;
    QSet<quint64> m_numbers;
    double m_widest = 0;
    double m_widestNumber = 0;
    bool m_allWords = true;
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
// value (cells and footer), and whether its values are all words.
struct ColumnTexts {
    double title = 0;
    double value = 0;
    double number = 0; // the widest piece holding a number
    bool words = false;
};

std::vector<ColumnTexts> widestTexts(const DbGrid &grid, const QList<DbGridColumn *> &columns, const FontSpec &font,
                                     bool sums)
{
    const db::Query *q = grid.dataSet();
    const int rows = q && q->isActive() ? q->recordCount() : 0;
    FontSpec bold = font;
    bold.bold = true;
    std::vector<ColumnTexts> texts;
    for (const DbGridColumn *c : columns) {
        WidestText cells(font);
        for (int row = 0; row < rows; ++row)
            cells.add(c->displayText(row));
        if (sums)
            cells.add(grid.footerText(c->index()));
        WidestText title(bold);
        title.add(c->titleOrFieldName());
        texts.push_back({title.widest(), cells.widest(), cells.widestNumber(), cells.words()});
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

// The columns' natural widths (as wide as their texts, or as on screen) scaled together to
// `used` millimetres as far as each keeps its least: the columns of words (dates, numbers,
// archive numbers) the width of their widest value, text columns the widest number in their
// texts, so that they wrap between numbers only. Where even the least widths do not fit, the
// type gets smaller. `texts` are measured in a type of `fontSize` points.
ColumnFit fitTexts(const std::vector<ColumnTexts> &texts, const std::vector<double> &natural, double used,
                   double fontSize)
{
    const std::size_t n = texts.size();
    const int measured = fontUnits(fontSize);
    const double em = fontSize * 25.4 / 72.0;
    // Narrow columns take the smaller type, as when widths are scaled.
    int units = total(natural) > used / 0.9 ? fontUnits(9.0) : measured;
    // Text widths follow the type's size; the padding stays.
    auto least = [&](std::size_t i) {
        const ColumnTexts &t = texts[i];
        const double text = t.words ? t.value : std::max(t.number, std::min(t.value, 2 * em));
        return std::max(kNarrowest, text * units / measured + kCellPadding);
    };
    double minimum = 0;
    for (std::size_t i = 0; i < n; ++i)
        minimum += least(i);
    if (minimum > used) {
        double text = 0;
        for (std::size_t i = 0; i < n; ++i)
            text += std::max(0.0, least(i) - kCellPadding);
        const double room = used - double(n) * kCellPadding;
        if (text > 0 && room > 0)
            units = std::max(1, int(std::floor(units * room / text)));
    }
    ColumnFit fit;
    fit.fontSize = pointsOf(units);
    fit.whole.resize(n);
    fit.widths.resize(n);
    // The natural widths scaled to the room; a column that would come out under its least
    // keeps its least, and the others share what is left.
    std::vector<bool> held(n, false);
    double scale = 0;
    for (bool changed = true; changed;) {
        changed = false;
        double room = used, free = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i])
                room -= least(i);
            else
                free += natural[i];
        }
        scale = free > 0 ? std::max(0.0, room) / free : 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!held[i] && natural[i] * scale < least(i))
                held[i] = changed = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        fit.whole[i] = texts[i].words;
        fit.widths[i] = held[i] ? least(i) : natural[i] * scale;
    }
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
    const std::vector<ColumnTexts> texts = widestTexts(grid, columns, t.font, sums);
    const std::vector<double> natural = options.optimalColumnWidths ? textColumnWidths(texts) : screenWidths(columns);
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
    const ColumnFit fit = fitTexts(texts, natural, used, t.font.size);
    t.font.size = fit.fontSize;

    Band title;
    title.type = BandType::PageHeader;
    title.height = 14;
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
    data.height = 7;
    Band header;
    header.type = BandType::Header;
    header.height = 8;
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
    pageFooter.height = 8;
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

} // namespace report
