#include "fitted_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#include <optional>

namespace fitted_text {

// One line of text laid out once. Its advance is the one QFontMetrics::horizontalAdvance
// gives, and it is drawn where QPainter::drawText(rect, flags, text) puts a single line:
// aligned left, right or centred, and top, bottom or centred, with the rectangle as the clip
// when the line's box does not fit in it.
class ShapedLine {
public:
    ShapedLine(const QString &text, QPainter *painter) : m_layout(text, painter->font(), painter->device())
    {
        QTextOption option;
        option.setTextDirection(painter->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true); // the shaping stays for the drawing
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_line.setLineWidth(0x01000000); // no wrapping
        m_line.setPosition(QPointF(0, 0));
        m_layout.endLayout();
    }

    int advance() const { return qRound(m_line.horizontalAdvance()); }

    // The text (this line's) cut at the right as QFontMetrics::elidedText(text,
    // Qt::ElideRight, width) cuts it: whole characters while they and the ellipsis fit, the
    // characters measured on this line's shaping. For texts whose characters are each shaped
    // on their own (cutsAtCharacters).
    QString elided(const QString &text, int width, const QString &ellipsis, qreal ellipsisWidth) const
    {
        if (text.size() <= 1)
            return text;
        const qreal available = width - ellipsisWidth;
        if (available < 0)
            return QString();
        const qreal start = m_line.cursorToX(0);
        int pos = 0, next = 0;
        qreal taken = 0;
        do {
            pos = next;
            next = m_layout.nextCursorPosition(next);
            taken = m_line.cursorToX(next) - start;
        } while (next < text.size() && taken < available);
        return text.left(pos) + ellipsis;
    }

    void draw(QPainter *painter, const QRect &rect, int flags) const
    {
        const QRectF r(rect);
        const qreal width = m_line.naturalTextWidth();
        const qreal height = m_line.ascent() + m_line.descent();
        qreal y = r.y();
        if (flags & Qt::AlignBottom)
            y += r.height() - height;
        else if (flags & Qt::AlignVCenter)
            y += (r.height() - height) / 2;
        qreal boxX = r.x(), x = r.x();
        const qreal advance = m_line.horizontalAdvance();
        if (flags & Qt::AlignRight) {
            boxX += r.width() - width;
            x += r.width() - advance;
        } else if (flags & Qt::AlignHCenter) {
            boxX += (r.width() - width) / 2;
            x += (r.width() - advance) / 2;
        }
        const bool clip = !r.contains(QRectF(boxX, y, width, height));
        if (clip) {
            painter->save();
            painter->setClipRect(r, Qt::IntersectClip);
        }
        m_line.draw(painter, QPointF(x, y));
        if (clip)
            painter->restore();
    }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

} // namespace fitted_text

using fitted_text::ShapedLine;

namespace {

// Whether every character of the text makes a glyph of its own in the faces the grid uses
// (digits, capitals, punctuation and spaces of ASCII, the middle dot, Chinese characters and
// punctuation, full-width forms): no ligature or cluster joins two of them, so a cut between
// any two measures as the font's own elision measures it.
bool cutsAtCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool own = (u >= 0x20 && u < 0x7f && !(u >= 'a' && u <= 'z')) || u == 0xb7 || (u >= 0x3000 && u <= 0x303f)
                         || (u >= 0x4e00 && u <= 0x9fff) || (u >= 0xff01 && u <= 0xff5e);
        if (!own)
            return false;
    }
    return true;
}

void drawWrappedText(QPainter *painter, const QRect &rect, int flags, const QString &text, const QFont &font)
{
    // Wrapped lines are set at the font's own line pitch. Chinese characters come from a
    // fallback face whose lines are much taller; stacked at that height, a title that its
    // header's height was chosen for would be cut.
    const QFontMetrics fm(font);
    const int pitch = fm.lineSpacing();
    const int room = qMax(1, rect.height() / pitch);
    const QString plain = QString(text).remove(QLatin1Char('\r'));
    QString laidOut = plain; // as drawText lays it out: a line feed breaks the line
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        if (lines.size() == room) {
            // The lines that fit, the last of them ending in "…".
            QString rest = plain.mid(lastStart);
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.last() = fm.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        lastStart = line.textStart();
        lines << plain.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        return;
    const int top = rect.top() + (rect.height() - int(lines.size()) * pitch) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        if (fm.horizontalAdvance(lines[i]) > rect.width()) // a word longer than the line
            lines[i] = fm.elidedText(lines[i], Qt::ElideRight, rect.width());
        const int width = fm.horizontalAdvance(lines[i]);
        int x = rect.left();
        if (flags & Qt::AlignHCenter)
            x += (rect.width() - width) / 2;
        else if (flags & Qt::AlignRight)
            x += rect.width() - width;
        painter->drawText(QPoint(x, top + i * pitch + fm.ascent()), lines[i]);
    }
}

} // namespace

FittedTextCache::FittedTextCache() = default;

FittedTextCache::~FittedTextCache() = default;

void FittedTextCache::clear()
{
    m_lines.clear();
    m_previous.clear();
    m_dpi = 0;
    m_ellipsis.reset();
}

const ShapedLine &FittedTextCache::line(const QString &text, QPainter *painter)
{
    // A layout depends on the font and the device's resolution alone.
    const int dpi = painter->device()->logicalDpiY();
    if (dpi != m_dpi || painter->font() != m_font) {
        clear();
        m_dpi = dpi;
        m_font = painter->font();
    }
    std::shared_ptr<ShapedLine> &line = m_lines[text];
    if (!line) {
        const auto earlier = m_previous.constFind(text);
        line = earlier != m_previous.cend() ? *earlier : std::make_shared<ShapedLine>(text, painter);
    }
    const ShapedLine &found = *line;
    if (m_lines.size() > kGeneration) {
        // A new generation: the lines not used in the last one go.
        m_previous = std::move(m_lines);
        m_lines.clear();
        m_lines.insert(text, m_previous.value(text));
    }
    return found;
}

std::optional<QString> FittedTextCache::elided(const ShapedLine &line, const QString &text, int width)
{
    if (!m_ellipsis) {
        // The font's elision uses "…" when the font's own face (no fallback) has it.
        m_ellipsis = QRawFont::fromFont(m_font).supportsCharacter(QChar(0x2026))
                         ? QFontMetricsF(m_font).horizontalAdvance(QChar(0x2026))
                         : -1;
    }
    if (*m_ellipsis < 0 || !cutsAtCharacters(text))
        return std::nullopt;
    return line.elided(text, width, QString(QChar(0x2026)), *m_ellipsis);
}

void DrawFittedText(QPainter *painter, const QRect &rect, int flags, const QString &text, const QFont &font,
                    FittedTextCache *cache)
{
    if (flags & Qt::TextWordWrap) {
        drawWrappedText(painter, rect, flags, text, font);
        return;
    }
    QString oneLine = text;
    if (oneLine.contains(QLatin1Char('\n')) || oneLine.contains(QLatin1Char('\r')))
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    const QFontMetrics fm(font);
    // drawText sets tabs as spaces and reads U+009C as a separator of variants: such a text
    // is measured and drawn by the painter's own means.
    if (oneLine.contains(QLatin1Char('\t')) || oneLine.contains(QChar(0x9c))) {
        painter->drawText(rect, flags, fm.horizontalAdvance(oneLine) > rect.width()
                                           ? fm.elidedText(oneLine, Qt::ElideRight, rect.width())
                                           : oneLine);
        return;
    }
    std::optional<ShapedLine> own;
    const auto lineOf = [&](const QString &lineText) -> const ShapedLine & {
        if (cache)
            return cache->line(lineText, painter);
        own.emplace(lineText, painter);
        return *own;
    };
    const ShapedLine &line = lineOf(oneLine);
    if (line.advance() > rect.width()) {
        std::optional<QString> elided;
        if (cache)
            elided = cache->elided(line, oneLine, rect.width());
        if (!elided)
            elided = fm.elidedText(oneLine, Qt::ElideRight, rect.width());
        if (!elided->isEmpty())
            lineOf(*elided).draw(painter, rect, flags);
        return;
    }
    line.draw(painter, rect, flags);
}
