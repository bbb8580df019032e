#include "report_layout.h"

#include "barcode.h"
#include "expression.h"

#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <cmath>
#include <optional>

namespace report {

namespace {

constexpr double kUnit = kFontUnitsPerMm;

struct PreparedElement {
    const Element *element = nullptr;
    int index = 0;
    ParsedText text;
    int font = -1;
};

struct PreparedBand {
    std::vector<PreparedElement> elements;
};

// An element measured for one row: its text lines (relative to the text box) and the
// height it needs.
struct Measured {
    QString text;
    QStringList lines;
    std::vector<double> widths; // per line, mm
    double needed = 0;          // height the element needs
    bool faulty = false;
};

// Ends a layout early: the budget is spent or the caller cancelled.
struct LayoutStopped {
    LayoutEnd reason;
};

// How many rows go by between progress calls on a page that grows long.
constexpr int kRowsBetweenProgress = 256;

class Layouter {
public:
    Layouter(const Template &tpl, const ReportData &data, ReportDocument &doc, const LayoutOptions &options)
        : m_tpl(tpl), m_data(data), m_doc(doc), m_options(options)
    {
        m_doc.page = tpl.page;
        m_doc.templatePath = tpl.sourcePath;
        for (const Variable &v : tpl.variables)
            m_variables.insert(v.name, v.value);
    }

    void run()
    {
        const Band *pageHeader = topBand(BandType::PageHeader);
        const Band *pageFooter = topBand(BandType::PageFooter);
        m_pageHeader = pageHeader;
        m_pageFooter = pageFooter;
        m_limit = m_tpl.page.height - m_tpl.page.bottom - (pageFooter ? pageFooter->height : 0);

        // Before the data runs, the page header and the title show the first rows.
        for (const QString &alias : m_data.tableAliases())
            if (auto t = m_data.table(alias); t && t->rowCount() > 0) {
                m_keep.push_back(t);
                m_rows.set(alias, t.get(), 0);
            }

        startPage(topBand(BandType::Title));
        for (const Band &b : m_tpl.bands)
            if (b.type == BandType::Data)
                runData(b, QString(), -1);
        if (const Band *summary = topBand(BandType::Summary))
            placeSimple(*summary);
        endPage();
    }

private:
    const Band *topBand(BandType t) const
    {
        for (const Band &b : m_tpl.bands)
            if (b.type == t)
                return &b;
        return nullptr;
    }

    // --- pages ---

    // The report's title, when given, comes first on its page, above the page header.
    void startPage(const Band *title = nullptr)
    {
        if (m_doc.pageCount() >= m_options.maxPages)
            stop(LayoutEnd::PageLimit);
        const int number = m_doc.pages.empty() || m_restartNumbers ? 1 : m_doc.pages.back().number + 1;
        if (number == 1)
            m_doc.closePageRun();
        m_restartNumbers = false;
        m_doc.addPage(number);
        m_y = m_tpl.page.top;
        if (title)
            placeAt(render(*title, false), m_tpl.page.left, m_y, false);
        if (m_pageHeader) {
            placeAt(render(*m_pageHeader, false), m_tpl.page.left, m_y, true);
            m_pageHeading = heading();
        }
        for (const Band *h : m_repeatHeaders)
            if (h)
                placeAt(render(*h, false), m_tpl.page.left, m_y, true);
        m_fresh = !title;
        m_bodyTop = m_y;
    }

    void endPage()
    {
        if (m_pageFooter) {
            double y = m_limit;
            placeAt(render(*m_pageFooter, false), m_tpl.page.left, y, true);
        }
    }

    // What the page header says of the rows (its texts with fields and names, not page
    // numbers or dates): a page holds only rows of which it says the same.
    QString heading()
    {
        if (!m_pageHeader)
            return {};
        const PreparedBand &header = prepared(*m_pageHeader);
        if (!m_headingElements) {
            m_headingElements.emplace();
            for (std::size_t i = 0; i < header.elements.size(); ++i)
                for (const Segment &seg : header.elements[i].text.segments)
                    if (seg.kind == Segment::Kind::Field || seg.kind == Segment::Kind::Name) {
                        m_headingElements->push_back(i);
                        break;
                    }
        }
        QString key;
        for (std::size_t i : *m_headingElements) {
            bool faulty = false;
            key += evaluate(*m_pageHeader, header.elements[i], false, faulty);
            key += QChar(u'\n');
        }
        return key;
    }

    // `between` runs after the page's footer and before the next page's header.
    void newPage(bool restartNumbers = false, const std::function<void()> &between = {})
    {
        endPage();
        reportProgress(m_doc.pageCount());
        if (between)
            between();
        m_restartNumbers = restartNumbers;
        startPage();
    }

    // Tells the caller how far the layout is; it may cancel.
    void reportProgress(int finishedPages)
    {
        m_rowsSinceProgress = 0;
        if (m_options.progress && !m_options.progress(finishedPages))
            stop(LayoutEnd::Cancelled);
    }

    [[noreturn]] void stop(LayoutEnd reason)
    {
        const QString what = m_doc.templatePath.isEmpty()
                                   ? QStringLiteral("打印内容")
                                   : QStringLiteral("打印模板 %1 排出的内容").arg(QDir::toNativeSeparators(m_doc.templatePath));
        if (reason == LayoutEnd::PageLimit)
            m_doc.stopMessage = QStringLiteral("%1超过 %2 页，预览只有前 %2 页。请缩小查询范围后再打印。")
                                    .arg(what).arg(m_options.maxPages);
        else if (reason == LayoutEnd::ItemLimit)
            m_doc.stopMessage = QStringLiteral("%1过多(超过 %2 个图文元素)，预览只有前 %3 页。请缩小查询范围或简化模板后再打印。")
                                    .arg(what).arg(m_options.maxItems).arg(m_doc.pageCount());
        throw LayoutStopped{reason};
    }

    // --- bands ---

    struct Rendered {
        std::vector<DisplayItem> items; // relative to the band's top left
        double height = 0;
    };

    // Places a band at the current position, starting a new page first when it does not fit
    // (unless the page holds nothing else yet).
    void placeSimple(const Band &band, bool empty = false)
    {
        Rendered r = render(band, empty);
        if (m_y + r.height > m_limit + 1e-6 && !m_fresh) {
            newPage();
            r = render(band, empty); // page numbers and the new page's rows
        }
        fitToPage(r, band);
        placeAt(std::move(r), m_tpl.page.left, m_y, false);
    }

    // A band taller than the room a whole page leaves is cut at the page's foot (and said),
    // rather than printed over the page footer and off the paper.
    void fitToPage(Rendered &r, const Band &band)
    {
        const double room = m_limit - m_y;
        if (r.height <= room + 1e-6 || !m_fresh)
            return;
        issue(band, QString(), QStringLiteral("内容高于一页，超出页面的部分没有打印。"));
        r.height = std::max(0.0, room);
        std::vector<DisplayItem> kept;
        for (DisplayItem &i : r.items) {
            if (i.kind == DisplayItem::Kind::Line) {
                if (std::min(i.line.y1(), i.line.y2()) >= room)
                    continue;
                i.line.setP1(QPointF(i.line.x1(), std::min(i.line.y1(), room)));
                i.line.setP2(QPointF(i.line.x2(), std::min(i.line.y2(), room)));
            } else {
                if (i.rect.top() >= room)
                    continue;
                if (i.rect.bottom() > room) {
                    if (i.kind == DisplayItem::Kind::Image || i.kind == DisplayItem::Kind::Bars)
                        continue;
                    i.rect.setBottom(room);
                    i.clip = true;
                }
            }
            kept.push_back(std::move(i));
        }
        r.items = std::move(kept);
    }

    void placeAt(Rendered r, double x, double &y, bool keepFresh)
    {
        m_items += qsizetype(r.items.size());
        if (m_items > m_options.maxItems)
            stop(LayoutEnd::ItemLimit);
        if (m_options.bandPlaced)
            m_options.bandPlaced(r.items, QPointF(x, y));
        m_doc.pages.back().items.addBand(std::move(r.items), QPointF(x, y));
        y += r.height;
        if (!keepFresh)
            m_fresh = false;
    }

    // Places a row taller than the room left part by part: what fits goes on this page, the
    // rest on the next pages under their headers, each text going on with the line where it
    // broke. The row is laid out with its texts at the top, so that its short values show
    // beside the beginnings of the long ones.
    void placeSplit(const Band &band, Rendered r)
    {
        for (;;) {
            const double room = m_limit - m_y;
            if (r.height <= room + 1e-6) {
                placeAt(std::move(r), m_tpl.page.left, m_y, false);
                return;
            }
            double cut = cutAbove(r, room - kTextPadY);
            if (cut <= kTextPadY + 1e-6) {
                if (!m_fresh) { // not a line fits: all of it to the next page
                    newPage();
                    continue;
                }
                if (room <= 2 * kTextPadY + 1e-6) { // the page's headers leave no room at all
                    fitToPage(r, band);
                    placeAt(std::move(r), m_tpl.page.left, m_y, false);
                    return;
                }
                cut = room; // a line taller than a page: cut through it
            }
            Rendered rest = splitOff(r, cut, room);
            placeAt(std::move(r), m_tpl.page.left, m_y, false);
            newPage();
            r = std::move(rest);
        }
    }

    // Where a laid-out band can be cut at or above `limit` without cutting a line of text or a
    // picture in two.
    double cutAbove(const Rendered &r, double limit) const
    {
        double cut = limit;
        for (bool moved = true; moved;) {
            moved = false;
            for (const DisplayItem &i : r.items) {
                auto keepWhole = [&](double top, double bottom) {
                    if (top < cut - 1e-6 && bottom > cut + 1e-6) {
                        cut = top;
                        moved = true;
                    }
                };
                if (i.kind == DisplayItem::Kind::Text && i.font >= 0) {
                    const QFontMetricsF &fm = m_metrics[std::size_t(i.font)];
                    for (const TextLine &l : i.lines)
                        keepWhole(l.pos.y() - fm.ascent() / kUnit, l.pos.y() - fm.ascent() / kUnit + fm.height() / kUnit);
                } else if (i.kind == DisplayItem::Kind::Image || i.kind == DisplayItem::Kind::Bars) {
                    keepWhole(i.rect.top(), i.rect.bottom());
                }
            }
        }
        return cut;
    }

    // Splits a laid-out band at `cut`: it keeps what lies above, `room` high (its rules reach
    // the page's foot), and gives back the rest moved up to begin a text's inset above the
    // first line below the cut.
    Rendered splitOff(Rendered &r, double cut, double room) const
    {
        const double shift = std::max(0.0, cut - kTextPadY);
        Rendered rest;
        rest.height = r.height - shift;
        std::vector<DisplayItem> kept;
        auto clipped = [](QRectF rect, double top, double bottom) {
            rect.setTop(std::max(rect.top(), top));
            rect.setBottom(std::min(rect.bottom(), bottom));
            return rect;
        };
        for (DisplayItem &i : r.items) {
            switch (i.kind) {
            case DisplayItem::Kind::Text: {
                if (i.lines.empty()) { // drawn into its box when painted
                    const bool above = i.rect.top() < cut;
                    if (!above)
                        i.rect.translate(0, -shift);
                    (above ? kept : rest.items).push_back(std::move(i));
                    break;
                }
                const double ascent = m_metrics[std::size_t(std::max(0, i.font))].ascent() / kUnit;
                DisplayItem after = i;
                after.lines.clear();
                std::vector<TextLine> before;
                for (TextLine &l : i.lines) {
                    if (l.pos.y() - ascent < cut - 1e-6) {
                        before.push_back(std::move(l));
                    } else {
                        l.pos.ry() -= shift;
                        after.lines.push_back(std::move(l));
                    }
                }
                i.lines = std::move(before);
                after.rect = clipped(i.rect.translated(0, -shift), 0, rest.height);
                i.rect = clipped(i.rect, 0, room);
                if (!i.lines.empty())
                    kept.push_back(std::move(i));
                if (!after.lines.empty())
                    rest.items.push_back(std::move(after));
                break;
            }
            case DisplayItem::Kind::Rect:
                if (i.rect.bottom() > cut + 1e-6) {
                    DisplayItem after = i;
                    after.rect = clipped(i.rect.translated(0, -shift), 0, rest.height);
                    rest.items.push_back(std::move(after));
                }
                if (i.rect.top() < cut - 1e-6) {
                    i.rect = clipped(i.rect, 0, room);
                    kept.push_back(std::move(i));
                }
                break;
            case DisplayItem::Kind::Line: {
                const double top = std::min(i.line.y1(), i.line.y2()), bottom = std::max(i.line.y1(), i.line.y2());
                if (top == bottom) { // across: on the side of the cut it lies
                    if (top >= cut)
                        i.line.translate(0, -shift);
                    (top < cut ? kept : rest.items).push_back(std::move(i));
                    break;
                }
                auto part = [&](const QLineF &line, double from, double to) { // the piece between two heights
                    const auto at = [&](double y) { return line.pointAt((y - line.y1()) / (line.y2() - line.y1())); };
                    return QLineF(at(std::clamp(line.y1(), from, to)), at(std::clamp(line.y2(), from, to)));
                };
                if (bottom > cut + 1e-6) {
                    DisplayItem after = i;
                    after.line = part(i.line, cut, bottom).translated(0, -shift);
                    rest.items.push_back(std::move(after));
                }
                if (top < cut - 1e-6) {
                    i.line = part(i.line, top, room);
                    kept.push_back(std::move(i));
                }
                break;
            }
            case DisplayItem::Kind::Image:
            case DisplayItem::Kind::Bars:
                if (i.rect.top() < cut) {
                    kept.push_back(std::move(i));
                } else {
                    for (QRectF &b : i.bars)
                        b.translate(0, -shift);
                    i.rect.translate(0, -shift);
                    rest.items.push_back(std::move(i));
                }
                break;
            }
        }
        r.items = std::move(kept);
        r.height = room;
        return rest;
    }

    void runData(const Band &band, const QString &masterAlias, int masterRow)
    {
        std::shared_ptr<DataTable> table;
        if (!masterAlias.isEmpty()) {
            // A nested band walks only the rows its master's row gives it: any other data
            // under every master row would multiply the rows at each level of nesting.
            if (m_data.isDetail(band.alias) && m_data.masterOf(band.alias) == masterAlias)
                table = m_data.detail(band.alias, masterAlias, masterRow);
            else
                issue(band, QString(), QStringLiteral("数据别名 %1 不是 %2 的明细，此处不打印数据。").arg(band.alias, masterAlias));
        } else if (m_data.isDetail(band.alias)) {
            issue(band, QString(), QStringLiteral("明细数据 %1 只能放在 %2 的数据区里面。").arg(band.alias, m_data.masterOf(band.alias)));
        } else {
            table = m_data.table(band.alias);
            if (!table)
                issue(band, QString(), QStringLiteral("没有数据别名 %1。").arg(band.alias));
        }
        if (!table)
            table = std::make_shared<MemoryTable>();
        const bool detail = !masterAlias.isEmpty();
        if (!detail)
            m_keep.push_back(table);
        const DataTable *t = table.get();
        const int rows = t->rowCount();
        m_rows.set(band.alias, t, rows > 0 ? 0 : -1);
        const int savedLine = m_line;

        const Band *header = band.child(BandType::Header);
        const Band *footer = band.child(BandType::Footer);
        if (header) {
            // A header goes to the next page together with the first row when both do not fit
            // (of a row that may go on over the next pages, its start).
            Rendered h = render(*header, false);
            double first = rows > 0 ? render(band, false).height : 0;
            if (band.splitRows && band.columns <= 1)
                first = std::min(first, (m_limit - m_bodyTop - h.height) * kSplitRowLeastRoom);
            if (m_y + h.height + first > m_limit + 1e-6 && !m_fresh) {
                newPage();
                h = render(*header, false);
            }
            // At the top of a page's rows, as on the pages after, the rows begin below it.
            const bool atTop = m_y <= m_bodyTop + 1e-6;
            placeAt(std::move(h), m_tpl.page.left, m_y, false);
            if (atTop)
                m_bodyTop = m_y;
        }
        m_repeatHeaders.push_back(header && header->repeatOnNewPage ? header : nullptr);

        const int columns = std::max(1, band.columns);
        const double slot = m_tpl.page.contentWidth() / columns;
        int column = 0;
        double rowHeight = 0;
        // The rows in the order they print: grouped by what the page heading says of them.
        const HeadingGroups groups = band.newPagePerRow ? HeadingGroups() : headingGroups(band.alias, t);
        const std::vector<int> &order = groups.order;
        auto rowAt = [&](int position) { return order.empty() ? position : order[std::size_t(position)]; };
        // Whether the page heading says something else of the row at `position` than of the
        // rows before it.
        auto headingChanges = [&](int position) {
            if (!groups.groupOf.empty())
                return groups.groupOf[std::size_t(rowAt(position))] != groups.groupOf[std::size_t(rowAt(position - 1))];
            return m_headingElements && !m_headingElements->empty() && heading() != m_pageHeading;
        };
        // A page ends with the row printed last (its footer shows that row), the next one
        // starts with the row about to print (its header shows this one).
        auto breakPage = [&](int position, bool restartNumbers) {
            m_rows.set(band.alias, t, rowAt(position - 1));
            newPage(restartNumbers, [&] { m_rows.set(band.alias, t, rowAt(position)); });
        };
        // The rest of the page ruled with empty rows, as the last page of the list is.
        auto fillPage = [&] {
            if (!band.fillPage || columns != 1 || band.height <= 0.5)
                return;
            const double reserve = footer ? footer->height : 0;
            while (m_y + band.height + reserve <= m_limit + 1e-6) {
                Rendered r = render(band, true);
                placeAt(std::move(r), m_tpl.page.left, m_y, false);
            }
        };
        for (int position = 0; position < rows; ++position) {
            const int row = rowAt(position);
            m_line = position + 1;
            if (band.newPagePerRow && position > 0 && column == 0)
                breakPage(position, band.restartPageNumbers);
            else if (++m_rowsSinceProgress >= kRowsBetweenProgress)
                reportProgress(m_doc.pageCount() - 1);
            m_rows.set(band.alias, t, row);
            // A row the page's heading does not hold for (another retention period, year, …)
            // starts a page of its own: the page before ends its group like the list's end.
            if (position > 0 && !m_fresh && headingChanges(position)) {
                if (column > 0) {
                    m_y += rowHeight;
                    column = 0;
                    rowHeight = 0;
                }
                m_rows.set(band.alias, t, rowAt(position - 1));
                fillPage();
                breakPage(position, false);
                m_rows.set(band.alias, t, row);
            }
            Rendered r = render(band, false);
            // A row taller than a whole page starts where it is, unless only a little of the
            // page is left.
            const bool splits = band.splitRows && columns == 1 && r.height > m_limit - m_bodyTop + 1e-6;
            if (column == 0 && m_y + r.height > m_limit + 1e-6 && !m_fresh
                && (!splits || m_limit - m_y < (m_limit - m_bodyTop) * kSplitRowLeastRoom)) {
                if (position > 0)
                    breakPage(position, false);
                else
                    newPage();
                r = render(band, false);
            }
            if (band.splitRows && columns == 1 && m_y + r.height > m_limit + 1e-6) {
                placeSplit(band, render(band, false, true));
            } else if (columns == 1) {
                fitToPage(r, band);
                placeAt(std::move(r), m_tpl.page.left, m_y, false);
            } else {
                fitToPage(r, band);
                double y = m_y;
                rowHeight = std::max(rowHeight, r.height);
                placeAt(std::move(r), m_tpl.page.left + column * slot, y, false);
                if (++column == columns) {
                    m_y += rowHeight;
                    column = 0;
                    rowHeight = 0;
                }
            }
            for (const Band &child : band.children)
                if (child.type == BandType::Data)
                    runData(child, band.alias, row);
        }
        if (column > 0)
            m_y += rowHeight;
        m_line = 0;

        fillPage();
        m_repeatHeaders.pop_back();
        if (footer)
            placeSimple(*footer);
        m_line = savedLine;
        if (detail) {
            // Each master row has its own detail rows: forget these before they go.
            m_rows.clear(band.alias);
            m_fieldCache.remove(t);
            m_sums.remove(t);
        } else if (rows > 0) {
            m_rows.set(band.alias, t, rowAt(rows - 1));
        }
    }

    // The rows of a table grouped by what the page heading says of them: the group of each
    // row, and the order the rows print in, the groups in the order of their first rows and
    // the rows of a group in their own order, so that each group fills pages of its own
    // however the rows are sorted. The heading is read once a row, and each row placed once.
    // Without a heading that reads rows, no groups; with a single group, the rows' own order.
    struct HeadingGroups {
        std::vector<int> groupOf;
        std::vector<int> order; // empty: the rows' own order
    };

    HeadingGroups headingGroups(const QString &alias, const DataTable *t)
    {
        HeadingGroups out;
        const int rows = t->rowCount();
        if (rows == 0 || heading().isEmpty() || !m_headingElements || m_headingElements->empty())
            return out;
        QHash<QString, int> groups;
        std::vector<int> sizes;
        out.groupOf.reserve(std::size_t(rows));
        for (int row = 0; row < rows; ++row) {
            m_rows.set(alias, t, row);
            const QString key = heading();
            auto it = groups.constFind(key);
            if (it == groups.cend()) {
                it = groups.insert(key, int(sizes.size()));
                sizes.push_back(0);
            }
            out.groupOf.push_back(it.value());
            ++sizes[std::size_t(it.value())];
        }
        m_rows.set(alias, t, 0);
        if (sizes.size() < 2)
            return out;
        std::vector<int> next(sizes.size(), 0); // where each group's next row goes
        for (std::size_t g = 1; g < sizes.size(); ++g)
            next[g] = next[g - 1] + sizes[g - 1];
        out.order.resize(std::size_t(rows));
        for (int row = 0; row < rows; ++row)
            out.order[std::size_t(next[std::size_t(out.groupOf[std::size_t(row)])]++)] = row;
        return out;
    }

    PreparedBand &prepared(const Band &band)
    {
        auto it = m_prepared.find(&band);
        if (it != m_prepared.end())
            return it.value();
        PreparedBand p;
        for (std::size_t i = 0; i < band.elements.size(); ++i) {
            const Element &e = band.elements[i];
            PreparedElement pe;
            pe.element = &e;
            pe.index = int(i);
            if (e.type == ElementType::Text || e.type == ElementType::Barcode) {
                pe.text = parseText(e.text);
                pe.font = fontIndex(e.ownFont || e.type == ElementType::Barcode ? e.font : m_tpl.font);
            }
            p.elements.push_back(std::move(pe));
        }
        return m_prepared.insert(&band, std::move(p)).value();
    }

    int fontIndex(const FontSpec &font)
    {
        for (std::size_t i = 0; i < m_fontSpecs.size(); ++i)
            if (m_fontSpecs[i] == font)
                return int(i);
        m_fontSpecs.push_back(font);
        m_doc.fonts.push_back(makeFont(font));
        m_metrics.emplace_back(m_doc.fonts.back());
        return int(m_fontSpecs.size()) - 1;
    }

    // With `top`, texts centred or at the bottom of their boxes stand at the top instead.
    Rendered render(const Band &band, bool empty, bool top = false)
    {
        PreparedBand &p = prepared(band);
        Rendered r;
        double height = band.height;
        std::vector<Measured> measured(p.elements.size());
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            const PreparedElement &pe = p.elements[i];
            const Element &e = *pe.element;
            if (e.type != ElementType::Text && e.type != ElementType::Barcode)
                continue;
            Measured &m = measured[i];
            m.text = evaluate(band, pe, empty, m.faulty);
            if (e.type == ElementType::Text && !pe.text.hasTotalPages) {
                breakLines(m, pe.font, e);
                if (e.grow)
                    height = std::max(height, e.rect.top() + m.needed);
            }
        }
        const double growth = height - band.height;
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            const PreparedElement &pe = p.elements[i];
            const Element &e = *pe.element;
            QRectF rect = e.rect;
            if (e.stretch && growth > 0) {
                if (e.type == ElementType::Line)
                    rect.setBottom(rect.bottom() + growth);
                else
                    rect.setHeight(std::max(rect.height(), height - rect.top()));
            } else if (e.type == ElementType::Text && e.grow) {
                rect.setHeight(std::max(rect.height(), measured[i].needed));
            }
            switch (e.type) {
            case ElementType::Text: textItems(r.items, pe, measured[i], rect, top); break;
            case ElementType::Line: {
                DisplayItem item;
                item.kind = DisplayItem::Kind::Line;
                item.line = QLineF(rect.topLeft(), rect.bottomRight());
                item.penWidth = e.lineWidth;
                r.items.push_back(std::move(item));
                break;
            }
            case ElementType::Rect: {
                DisplayItem item;
                item.kind = DisplayItem::Kind::Rect;
                item.rect = rect;
                item.penWidth = e.lineWidth;
                item.fill = e.fillColor;
                r.items.push_back(std::move(item));
                break;
            }
            case ElementType::Image: {
                if (e.image.isNull())
                    break;
                DisplayItem item;
                item.kind = DisplayItem::Kind::Image;
                item.rect = rect;
                item.image = e.image;
                r.items.push_back(std::move(item));
                break;
            }
            case ElementType::Barcode: barcodeItems(r.items, band, pe, measured[i], rect, empty); break;
            }
        }
        r.height = height;
        return r;
    }

    void breakLines(Measured &m, int font, const Element &e)
    {
        const QFontMetricsF &fm = m_metrics[std::size_t(font)];
        TextLines set = setTextLines(m.text, m_doc.fonts[std::size_t(font)], fm, e.rect.width() - 2 * kTextPadX, e.wordWrap);
        m.lines = std::move(set.lines);
        m.widths = std::move(set.widths);
        m.needed = m.lines.isEmpty() ? 0 : m.lines.size() * fm.height() / kUnit + 2 * kTextPadY;
    }

    void textItems(std::vector<DisplayItem> &items, const PreparedElement &pe, const Measured &m, const QRectF &rect,
                   bool top)
    {
        const Element &e = *pe.element;
        if (!m.text.isEmpty()) {
            const Qt::Alignment align = top ? (e.align & ~Qt::AlignVertical_Mask) | Qt::AlignTop : e.align;
            DisplayItem item;
            item.kind = DisplayItem::Kind::Text;
            item.rect = rect;
            item.font = pe.font;
            item.color = m.faulty ? QColor(Qt::red) : e.color;
            item.faulty = m.faulty;
            item.align = align;
            if (pe.text.hasTotalPages) {
                item.deferred = m.text;
            } else {
                const QFontMetricsF &fm = m_metrics[std::size_t(pe.font)];
                const double lineHeight = fm.height() / kUnit;
                const double ascent = fm.ascent() / kUnit;
                const QRectF box = rect.adjusted(kTextPadX, kTextPadY, -kTextPadX, -kTextPadY);
                const double total = m.lines.size() * lineHeight;
                double y = box.top();
                if (align & Qt::AlignVCenter)
                    y += (box.height() - total) / 2;
                else if (align & Qt::AlignBottom)
                    y += box.height() - total;
                item.clip = total > box.height() + 0.01;
                if (item.clip)
                    y = std::max(y, box.top());
                for (int i = 0; i < m.lines.size(); ++i) {
                    // Too tall: the lines that fit whole show, not the top of the next one.
                    if (i > 0 && y + lineHeight > box.bottom() + 0.01)
                        break;
                    double x = box.left();
                    const double w = m.widths[std::size_t(i)];
                    if (w > box.width() + 0.01)
                        item.clip = true; // too wide: its beginning shows, whatever the alignment
                    else if (e.align & Qt::AlignHCenter)
                        x += (box.width() - w) / 2;
                    else if (e.align & Qt::AlignRight)
                        x += box.width() - w;
                    item.lines.push_back({QPointF(x, y + ascent), m.lines[i]});
                    y += lineHeight;
                }
            }
            items.push_back(std::move(item));
        }
        frameItems(items, e.frame, rect);
    }

    static void frameItems(std::vector<DisplayItem> &items, const Frame &f, const QRectF &r)
    {
        if (f.all()) { // one box rather than four lines: table cells are most of a page
            DisplayItem item;
            item.kind = DisplayItem::Kind::Rect;
            item.rect = r;
            item.penWidth = f.width;
            items.push_back(std::move(item));
            return;
        }
        auto line = [&](QPointF a, QPointF b) {
            DisplayItem item;
            item.kind = DisplayItem::Kind::Line;
            item.line = QLineF(a, b);
            item.penWidth = f.width;
            items.push_back(std::move(item));
        };
        if (f.top)
            line(r.topLeft(), r.topRight());
        if (f.bottom)
            line(r.bottomLeft(), r.bottomRight());
        if (f.left)
            line(r.topLeft(), r.bottomLeft());
        if (f.right)
            line(r.topRight(), r.bottomRight());
    }

    void barcodeItems(std::vector<DisplayItem> &items, const Band &band, const PreparedElement &pe, const Measured &m,
                      const QRectF &rect, bool empty)
    {
        const Element &e = *pe.element;
        if (m.text.isEmpty() || empty)
            return;
        const QFontMetricsF &fm = m_metrics[std::size_t(pe.font)];
        const double textHeight = e.showText ? fm.height() / kUnit + 0.5 : 0;
        QRectF barBox = rect.adjusted(0, 0, 0, -textHeight);
        DisplayItem bars;
        bars.kind = DisplayItem::Kind::Bars;
        bars.rect = barBox;
        if (!m.faulty) {
            BarcodeModules modules = makeBarcode(e.barcode, barcodeContent(e, m.text), barBox.size());
            if (!modules.error.isEmpty()) {
                issue(band, elementDisplayName(e, pe.index), modules.error);
            } else {
                for (QRectF &b : modules.bars)
                    b.translate(barBox.topLeft());
                bars.bars = std::move(modules.bars);
            }
        }
        const bool failed = bars.bars.empty();
        if (!failed)
            items.push_back(std::move(bars));
        if (failed) {
            DisplayItem text;
            text.kind = DisplayItem::Kind::Text;
            text.font = pe.font;
            text.rect = rect;
            text.color = Qt::red;
            text.faulty = true;
            text.align = Qt::AlignHCenter | Qt::AlignVCenter;
            text.deferred = m.text; // in place of the code, wrapped into its box when painted
            items.push_back(std::move(text));
        } else if (e.showText) {
            // The human-readable line: the text as given, on one line centred under the bars.
            DisplayItem text;
            text.kind = DisplayItem::Kind::Text;
            text.font = pe.font;
            text.rect = QRectF(rect.left(), rect.bottom() - textHeight, rect.width(), textHeight);
            text.color = e.color;
            text.align = Qt::AlignHCenter | Qt::AlignVCenter;
            const QRectF box = text.rect.adjusted(kTextPadX, 0, -kTextPadX, 0);
            const double width = fm.horizontalAdvance(m.text) / kUnit;
            text.clip = width > box.width() + 0.01;
            const double x = text.clip ? box.left() : box.left() + (box.width() - width) / 2;
            const double y = text.rect.top() + (textHeight - fm.height() / kUnit) / 2 + fm.ascent() / kUnit;
            text.lines.push_back({QPointF(x, y), m.text});
            items.push_back(std::move(text));
        }
    }

    // --- values ---

    QString evaluate(const Band &band, const PreparedElement &pe, bool empty, bool &faulty)
    {
        QString out;
        for (const Segment &s : pe.text.segments) {
            switch (s.kind) {
            case Segment::Kind::Literal: out += s.text; break;
            case Segment::Kind::Page: out += QString::number(m_doc.pages.back().number); break;
            case Segment::Kind::TotalPages: out += QChar(kTotalPagesMarker); break;
            case Segment::Kind::Line:
                if (!empty && m_line > 0)
                    out += QString::number(m_line);
                break;
            case Segment::Kind::Date: out += format(QDate::currentDate(), s.format); break;
            case Segment::Kind::Field: {
                if (empty)
                    break;
                const DataTable *t = m_rows.table(s.alias);
                int f = -1;
                if (!t && !m_data.hasAlias(s.alias)) {
                    fault(band, pe, QStringLiteral("没有数据别名 %1(%2)。").arg(s.alias, s.text), s, out, faulty);
                    break;
                }
                if (t && (f = fieldOf(t, s.field)) < 0) {
                    fault(band, pe, QStringLiteral("数据 %1 没有字段 %2(%3)。").arg(s.alias, s.field, s.text), s, out, faulty);
                    break;
                }
                if (t && m_rows.row(s.alias) >= 0)
                    out += format(t->value(m_rows.row(s.alias), f), s.format);
                break;
            }
            case Segment::Kind::Name: {
                if (empty)
                    break;
                std::optional<QVariant> v;
                if (const auto &callback = m_data.variableCallback())
                    v = callback(s.field, m_rows);
                if (!v) {
                    const auto it = m_variables.constFind(s.field);
                    if (it != m_variables.cend())
                        v = QVariant(it.value());
                }
                if (!v)
                    fault(band, pe, QStringLiteral("未知的变量 %1。").arg(s.text), s, out, faulty);
                else
                    out += format(*v, s.format);
                break;
            }
            case Segment::Kind::Sum:
            case Segment::Kind::Count: {
                const DataTable *t = m_rows.table(s.alias);
                if (!t && !m_data.hasAlias(s.alias)) {
                    fault(band, pe, QStringLiteral("没有数据别名 %1(%2)。").arg(s.alias, s.text), s, out, faulty);
                    break;
                }
                if (s.kind == Segment::Kind::Count) {
                    out += QString::number(t ? t->rowCount() : 0);
                    break;
                }
                int f = -1;
                if (t && (f = fieldOf(t, s.field)) < 0) {
                    fault(band, pe, QStringLiteral("数据 %1 没有字段 %2(%3)。").arg(s.alias, s.field, s.text), s, out, faulty);
                    break;
                }
                out += format(QVariant(t ? sumOf(t, f) : 0.0), s.format);
                break;
            }
            case Segment::Kind::Bad:
                fault(band, pe, QStringLiteral("无法识别的表达式 %1。").arg(s.text), s, out, faulty);
                break;
            }
        }
        return out;
    }

    // A column's sum, added up once per table: a sum in a page footer is asked on every page.
    double sumOf(const DataTable *t, int field)
    {
        auto &sums = m_sums[t];
        const auto it = sums.constFind(field);
        if (it != sums.cend())
            return it.value();
        double sum = 0;
        for (int row = 0, n = t->rowCount(); row < n; ++row)
            sum += t->value(row, field).toDouble();
        sums.insert(field, sum);
        return sum;
    }

    int fieldOf(const DataTable *t, const QString &field)
    {
        auto &cache = m_fieldCache[t];
        const auto it = cache.constFind(field);
        if (it != cache.cend())
            return it.value();
        const int f = t->fieldIndex(field);
        cache.insert(field, f);
        return f;
    }

    void fault(const Band &band, const PreparedElement &pe, const QString &message, const Segment &s, QString &out,
               bool &faulty)
    {
        issue(band, elementDisplayName(*pe.element, pe.index), message);
        out += s.text;
        faulty = true;
    }

    void issue(const Band &band, const QString &element, const QString &message)
    {
        LayoutIssue i{bandDisplayName(band), element, message};
        if (std::find(m_doc.issues.begin(), m_doc.issues.end(), i) == m_doc.issues.end())
            m_doc.issues.push_back(i);
    }

    static QString format(const QVariant &v, const QString &fmt)
    {
        switch (v.typeId()) {
        case QMetaType::QDate: return v.toDate().toString(fmt.isEmpty() ? QStringLiteral("yyyy-MM-dd") : fmt);
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!fmt.isEmpty())
                return dt.toString(fmt);
            return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm"));
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!fmt.isEmpty()) {
                const int dot = fmt.indexOf(u'.');
                return QString::number(d, 'f', dot < 0 ? 0 : int(fmt.size() - dot - 1));
            }
            if (std::abs(d - std::round(d)) < 1e-9 && std::abs(d) < 1e15)
                return QString::number(qint64(std::round(d)));
            return QString::number(d, 'g', 15);
        }
        default:
            if (!fmt.isEmpty() && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)) {
                const int dot = fmt.indexOf(u'.');
                return QString::number(v.toDouble(), 'f', dot < 0 ? 0 : int(fmt.size() - dot - 1));
            }
            return v.toString();
        }
    }

    const Template &m_tpl;
    const ReportData &m_data;
    ReportDocument &m_doc;
    const LayoutOptions &m_options;
    qsizetype m_items = 0;
    int m_rowsSinceProgress = 0;
    bool m_restartNumbers = false;
    QHash<QString, QString> m_variables;
    RowContext m_rows;
    std::vector<std::shared_ptr<DataTable>> m_keep;
    QHash<const Band *, PreparedBand> m_prepared;
    QHash<const DataTable *, QHash<QString, int>> m_fieldCache;
    QHash<const DataTable *, QHash<int, double>> m_sums;
    std::vector<FontSpec> m_fontSpecs;
    std::vector<QFontMetricsF> m_metrics;
    std::vector<const Band *> m_repeatHeaders;
    const Band *m_pageHeader = nullptr;
    std::optional<std::vector<std::size_t>> m_headingElements; // the page header's texts that read rows
    QString m_pageHeading; // what they say on the current page
    const Band *m_pageFooter = nullptr;
    double m_y = 0;
    double m_bodyTop = 0; // where the rows begin on the current page, below its headers
    double m_limit = 0;
    bool m_fresh = true;
    int m_line = 0;
};

} // namespace

QString withCodeBreaks(const QString &text)
{
    QString out;
    qsizetype copied = 0;
    for (qsizetype start = 0, n = text.size(); start < n;) {
        if (!isCodeCharacter(text.at(start).unicode())) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < n && isCodeCharacter(text.at(end).unicode()))
            ++end;
        if (end - start > kLongestCode) {
            for (qsizetype i = start + 1; i < end; ++i) {
                const char16_t before = text.at(i - 1).unicode();
                if (before == u'-' || before == u'/' || before == u'\u00B7' || before == u'〕' || text.at(i) == u'〔') {
                    out += QStringView(text).mid(copied, i - copied);
                    out += QChar(kCodeBreak);
                    copied = i;
                }
            }
        }
        start = end;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

TextLines setTextLines(const QString &text, const QFont &font, const QFontMetricsF &metrics, double width, bool wordWrap)
{
    TextLines set;
    if (text.isEmpty())
        return set;
    const double box = std::max(0.1, width) * kUnit;
    const bool multiLine = text.contains(u'\n');
    const double advance = multiLine ? 0 : metrics.horizontalAdvance(text);
    if (!multiLine && (advance <= box || !wordWrap)) {
        set.lines << text;
        set.widths.push_back(advance / kUnit);
    } else if (!wordWrap) {
        for (const QString &l : text.split(u'\n')) {
            set.lines << l;
            set.widths.push_back(metrics.horizontalAdvance(l) / kUnit);
        }
    } else {
        QString wrapped = withCodeBreaks(text);
        wrapped.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(wrapped, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box);
            QString part = wrapped.mid(line.textStart(), line.textLength());
            part.remove(QChar(kCodeBreak));
            while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
                part.chop(1);
            set.lines << part;
            set.widths.push_back(line.naturalTextWidth() / kUnit);
        }
        layout.endLayout();
    }
    return set;
}

void layoutReport(const Template &tpl, const ReportData &data, ReportDocument &doc, const LayoutOptions &options)
{
    doc = ReportDocument();
    doc.end = LayoutEnd::Running;
    try {
        Layouter(tpl, data, doc, options).run();
        doc.end = LayoutEnd::Complete;
    } catch (const LayoutStopped &stopped) {
        doc.end = stopped.reason;
    }
    doc.closePageRun();
}

ReportDocument layoutReport(const Template &tpl, const ReportData &data, const LayoutOptions &options)
{
    ReportDocument doc;
    layoutReport(tpl, data, doc, options);
    return doc;
}

} // namespace report
