#include "report_document.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>

#include <unordered_map>

namespace report {

namespace {

// The family a template's font name is drawn in: the name itself when it is installed, else
// the CJK face installed here that stands for it (宋体 and the other serif names: the serif
// face; 黑体 and the sans names: the sans face). Resolved here rather than by a global font
// substitution, so that the windows' fonts stay as they are.
QString installedFamily(const QString &family)
{
    static const QHash<QString, QString> standIns = [] {
        QHash<QString, QString> map;
        const QStringList families = QFontDatabase::families();
        auto pick = [&](std::initializer_list<const char *> candidates) {
            for (const char *c : candidates)
                if (families.contains(QString::fromUtf8(c)))
                    return QString::fromUtf8(c);
            return QString();
        };
        const QString serif = pick({"Noto Serif CJK SC", "Noto Serif CJK", "Noto Sans CJK SC"});
        const QString sans = pick({"Noto Sans CJK SC", "Noto Sans CJK", "Noto Serif CJK SC"});
        for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "仿宋_GB2312", "FangSong", "楷体", "KaiTi", "楷体_GB2312"})
            if (!families.contains(QString::fromUtf8(name)) && !serif.isEmpty())
                map.insert(QString::fromUtf8(name), serif);
        for (const char *name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "Arial"})
            if (!families.contains(QString::fromUtf8(name)) && !sans.isEmpty())
                map.insert(QString::fromUtf8(name), sans);
        return map;
    }();
    return standIns.value(family, family);
}

// Colours compared as QColor does; hashed by their 16-bit channels.
quint64 colorKey(const QColor &c)
{
    return c.isValid() ? quint64(c.rgba64()) : 0;
}

// Shapes are the same only when every coordinate is: QRectF's and QLineF's own comparisons
// allow a small difference, which would move an item.
bool sameRect(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool sameLine(const QLineF &a, const QLineF &b)
{
    return a.x1() == b.x1() && a.y1() == b.y1() && a.x2() == b.x2() && a.y2() == b.y2();
}

std::size_t shapeHash(const DisplayItem &s)
{
    std::size_t h = qHashMulti(0, int(s.kind), s.rect.x(), s.rect.y(), s.rect.width(), s.rect.height(), colorKey(s.color),
                               s.font, int(s.align), s.clip, s.faulty);
    h = qHashMulti(h, s.line.x1(), s.line.y1(), s.line.x2(), s.line.y2(), s.penWidth, colorKey(s.fill), s.image.cacheKey());
    for (const QRectF &b : s.bars)
        h = qHashMulti(h, b.x(), b.y(), b.width(), b.height());
    return h;
}

bool sameShape(const DisplayItem &a, const DisplayItem &b)
{
    return a.kind == b.kind && sameRect(a.rect, b.rect) && a.color == b.color && a.font == b.font && a.align == b.align
        && a.clip == b.clip && a.faulty == b.faulty && sameLine(a.line, b.line) && a.penWidth == b.penWidth
        && a.fill == b.fill && a.image.cacheKey() == b.image.cacheKey()
        && std::equal(a.bars.begin(), a.bars.end(), b.bars.begin(), b.bars.end(), sameRect);
}

} // namespace

// What the pages of one document share: each distinct item shape once, each distinct list of
// shapes a band was printed with once, and the texts, one after the other.
class DisplayStore {
public:
    // The shape's number: an item (without its texts) like one kept before shares its number.
    quint32 shape(DisplayItem &&item)
    {
        const std::size_t hash = shapeHash(item);
        for (auto [it, end] = m_shapeIndex.equal_range(hash); it != end; ++it)
            if (sameShape(m_shapes[it->second], item))
                return it->second;
        const auto n = quint32(m_shapes.size());
        m_shapes.push_back(std::move(item));
        m_lastText.emplace_back();
        m_shapeIndex.emplace(hash, n);
        return n;
    }

    quint32 band(const std::vector<quint32> &shapes)
    {
        const std::size_t hash = qHashRange(shapes.begin(), shapes.end());
        for (auto [it, end] = m_bandIndex.equal_range(hash); it != end; ++it)
            if (std::ranges::equal(bandShapes(it->second), shapes))
                return it->second;
        const auto n = quint32(m_bands.size());
        m_bands.push_back({quint32(m_bandShapes.size()), quint32(shapes.size())});
        m_bandShapes.insert(m_bandShapes.end(), shapes.begin(), shapes.end());
        m_bandIndex.emplace(hash, n);
        return n;
    }

    const DisplayItem &shapeAt(quint32 shape) const { return m_shapes[shape]; }
    std::span<const quint32> bandShapes(quint32 band) const
    {
        return std::span(m_bandShapes).subspan(m_bands[band].first, m_bands[band].count);
    }

    // Keeps a text. A shape's one-line text that is the same as the last one it showed (a
    // heading on every page, a column repeating its value) is kept once.
    TextRun text(QStringView text, qint64 shape = -1)
    {
        TextRun run;
        run.size = quint32(text.size());
        if (shape >= 0) {
            TextRun &last = m_lastText[std::size_t(shape)];
            if (last.size == run.size && this->text(last) == text) {
                run.start = last.start;
                return run;
            }
        }
        run.start = quint32(m_texts.size());
        m_texts.append(text);
        if (shape >= 0)
            m_lastText[std::size_t(shape)] = run;
        return run;
    }

    QStringView text(const TextRun &run) const { return QStringView(m_texts).mid(run.start, run.size); }
    QStringView texts() const { return m_texts; }

private:
    struct Band {
        quint32 first = 0; // in m_bandShapes
        quint32 count = 0;
    };
    std::vector<DisplayItem> m_shapes;
    std::unordered_multimap<std::size_t, quint32> m_shapeIndex;
    std::vector<TextRun> m_lastText; // per shape
    std::vector<quint32> m_bandShapes;
    std::vector<Band> m_bands;
    std::unordered_multimap<std::size_t, quint32> m_bandIndex;
    QString m_texts;
};

QStringView PlacedItem::text(const TextRun &run) const
{
    return store.text(run);
}

QStringView PlacedItem::deferred() const
{
    return !runs.empty() && runs.front().deferred ? text(runs.front()) : QStringView();
}

DisplayItem PlacedItem::full() const
{
    DisplayItem item = shape;
    item.rect.translate(origin);
    item.line.translate(origin);
    for (QRectF &b : item.bars)
        b.translate(origin);
    for (const TextRun &run : runs) {
        if (run.deferred)
            item.deferred = text(run).toString();
        else
            item.lines.push_back({run.pos, text(run).toString()});
    }
    return item;
}

PageItems::PageItems(std::shared_ptr<DisplayStore> store) : m_store(std::move(store)) {}

void PageItems::addBand(std::vector<DisplayItem> items, QPointF origin)
{
    m_count += items.size();
    const auto firstRun = quint32(m_runs.size());
    std::vector<quint32> shapes;
    shapes.reserve(items.size());
    for (DisplayItem &item : items) {
        const std::vector<TextLine> lines = std::exchange(item.lines, {});
        const QString deferred = std::exchange(item.deferred, {});
        const DisplayItem::Kind kind = item.kind;
        const quint32 shape = m_store->shape(std::move(item));
        shapes.push_back(shape);
        if (kind != DisplayItem::Kind::Text)
            continue;
        // Every text item keeps at least one run: no lines is an empty deferred text.
        if (!deferred.isEmpty() || lines.empty()) {
            TextRun run = m_store->text(deferred, shape);
            run.deferred = 1;
            run.last = 1;
            m_runs.push_back(run);
            continue;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            TextRun run = m_store->text(lines[i].text, lines.size() == 1 ? qint64(shape) : -1);
            run.pos = lines[i].pos + origin;
            run.last = i + 1 == lines.size();
            m_runs.push_back(run);
        }
    }
    m_bands.push_back({origin, m_store->band(shapes), firstRun});
}

void PageItems::squeeze()
{
    m_bands.shrink_to_fit();
    m_runs.shrink_to_fit();
}

void PageItems::forEach(const std::function<void(const PlacedItem &)> &visit) const
{
    const std::span<const TextRun> runs(m_runs);
    for (const PlacedBand &b : m_bands) {
        std::size_t run = b.firstRun;
        for (const quint32 id : m_store->bandShapes(b.band)) {
            const DisplayItem &shape = m_store->shapeAt(id);
            const std::size_t first = run;
            if (shape.kind == DisplayItem::Kind::Text)
                while (!runs[run++].last) {
                }
            visit(PlacedItem{shape, b.origin, runs.subspan(first, run - first), *m_store});
        }
    }
}

std::vector<DisplayItem> PageItems::inFull() const
{
    std::vector<DisplayItem> items;
    items.reserve(m_count);
    forEach([&](const PlacedItem &item) { items.push_back(item.full()); });
    return items;
}

ReportDocument::ReportDocument() : m_store(std::make_shared<DisplayStore>()) {}

void ReportDocument::addPage(int number)
{
    if (!pages.empty())
        pages.back().items.squeeze();
    pages.emplace_back(m_store, number);
}

QFont makeFont(const FontSpec &font)
{
    QFont f(installedFamily(font.family));
    f.setPixelSize(std::max(1, int(std::lround(font.size * 25.4 / 72.0 * kFontUnitsPerMm))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    // Each character drawn with the glyph the font's character map gives it: no glyph that
    // shaping puts in its place (digits after letters, under a locale other than Chinese)
    // which a saved PDF's text map has no character for, and a print that looks the same
    // under every locale.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QStringView ReportDocument::shownText() const
{
    return m_store->texts();
}

QString ReportDocument::totalPagesText(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const int total = pages[std::size_t(page)].total;
    return total > 0 ? QString::number(total) : QStringLiteral("…");
}

void ReportDocument::closePageRun()
{
    if (pages.empty())
        return;
    const int total = pages.back().number;
    for (auto it = pages.rbegin(); it != pages.rend() && it->total == 0; ++it)
        it->total = total;
}

QStringList ReportDocument::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    const QString total = totalPagesText(page);
    pages[std::size_t(page)].items.forEach([&](const PlacedItem &item) {
        if (item.shape.kind != DisplayItem::Kind::Text)
            return;
        if (const QStringView deferred = item.deferred(); !deferred.isEmpty()) {
            out << deferred.toString().replace(QChar(kTotalPagesMarker), total);
            return;
        }
        QString lines;
        for (const TextRun &run : item.runs)
            lines += item.text(run);
        out << lines;
    });
    return out;
}

QString ReportDocument::issueMessage() const
{
    if (issues.empty())
        return {};
    QStringList lines;
    lines << QStringLiteral("打印模板 %1 中有无法计算的内容(已用红色标出):").arg(QDir::toNativeSeparators(templatePath));
    for (const LayoutIssue &i : issues)
        lines << (i.element.isEmpty() ? QStringLiteral("%1: %2").arg(i.band, i.message)
                                      : QStringLiteral("%1, %2: %3").arg(i.band, i.element, i.message));
    return lines.join(u'\n');
}

} // namespace report
