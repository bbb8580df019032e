#include "grid_printer.h"

#include "report_document.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QFontMetricsF>
#include <QSet>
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

// The widest of the texts of one grid column in a font, in millimetres. Texts are grouped by
// how many wide (CJK) and narrow characters they have, and one text of each group is
// measured: a group's texts differ by little, and a long list has few groups, so the cost is
// one pass over the characters plus a handful of measurements.
class WidestText {
public:
    explicit WidestText(const FontSpec &font) : m_metrics(makeFont(font)) {}

    void add(const QString &text)
    {
        if (text.isEmpty())
            return;
        quint32 wide = 0;
        quint32 narrow = 0;
        for (QChar c : text)
            ++(c.unicode() >= 0x1100 ? wide : narrow);
        const quint64 group = quint64(wide) << 32 | narrow;
        if (m_measured.contains(group))
            return;
        m_measured.insert(group);
        m_widest = std::max(m_widest, m_metrics.horizontalAdvance(text) / kFontUnitsPerMm);
    }
    double widest() const { return m_widest; }

private:
    QFontMetricsF m_metrics;
    QSet<quint64> m_measured;
    double m_widest = 0;
};

// How the columns of a printout share the page: their widths in millimetres and the type.
struct ColumnFit {
    std::vector<double> widths;
    double fontSize = 10.5;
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

// Natural widths scaled together to the width used; narrow columns take the smaller type.
ColumnFit fitWidths(std::vector<double> widths, double used)
{
    const double natural = total(widths);
    const double scale = natural > 0 ? used / natural : 0;
    for (double &w : widths)
        w *= scale;
    return {std::move(widths), scale < 0.9 ? 9.0 : 10.5};
}

// The widest text of each column as the grid shows it (cells, footer, bold title) in the
// font, in millimetres.
std::vector<double> widestTexts(const DbGrid &grid, const QList<DbGridColumn *> &columns, const FontSpec &font,
                                bool sums)
{
    const db::Query *q = grid.dataSet();
    const int rows = q && q->isActive() ? q->recordCount() : 0;
    FontSpec bold = font;
    bold.bold = true;
    std::vector<double> widths;
    for (const DbGridColumn *c : columns) {
        WidestText cells(font);
        for (int row = 0; row < rows; ++row)
            cells.add(c->displayText(row));
        if (sums)
            cells.add(grid.footerText(c->index()));
        WidestText title(bold);
        title.add(c->titleOrFieldName());
        widths.push_back(std::max(cells.widest(), title.widest()));
    }
    return widths;
}

// Columns as wide as their texts, with the cell's padding.
std::vector<double> textColumnWidths(const std::vector<double> &texts)
{
    std::vector<double> widths;
    for (double t : texts)
        widths.push_back(std::max(kNarrowest, t + kCellPadding));
    return widths;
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
    std::vector<double> natural = options.optimalColumnWidths ? textColumnWidths(widestTexts(grid, columns, t.font, sums))
                                                              : screenWidths(columns);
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
    const ColumnFit fit = fitWidths(std::move(natural), used);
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
