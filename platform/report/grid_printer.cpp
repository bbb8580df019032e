#include "grid_printer.h"

#include "widgets/dbgrid.h"

#include "db/query.h"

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

} // namespace

GridReport buildGridReport(const DbGrid &grid, const GridPrintOptions &options)
{
    GridReport out;
    Template &t = out.tpl;
    const QString &heading = options.heading;
    t.name = heading;
    std::vector<int> positions;
    double pixels = 0;
    for (DbGridColumn *c : grid.visibleColumns()) {
        positions.push_back(c->index());
        pixels += std::max(20, c->width());
    }
    // About 0.3 mm a screen pixel reads well; wider grids turn the page, then shrink.
    const double natural = pixels * 0.3;
    using O = GridPrintOptions::Orientation;
    if (options.orientation == O::Landscape
        || (options.orientation == O::Auto && natural > 190 && !options.fitToPageWidth)) {
        t.page.width = 297;
        t.page.height = 210;
    }
    t.page.left = options.margins.left();
    t.page.right = options.margins.right();
    t.page.top = options.margins.top();
    t.page.bottom = options.margins.bottom();
    const double width = t.page.contentWidth();
    const double used = options.fitToPageWidth ? width : std::min(width, std::max(natural, width * 0.6));
    const double scale = pixels > 0 ? used / pixels : 0;
    t.font.family = QStringLiteral("宋体");
    t.font.size = scale < 0.27 ? 9 : 10.5; // narrow columns take the smaller type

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
    const bool sums = grid.footerRowCount() > 0 && grid.sumListActive();
    bool anySum = false;
    double x = 0;
    const auto columns = grid.visibleColumns();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const DbGridColumn *c = columns[int(i)];
        const double w = std::max(20, c->width()) * scale;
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
