#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QPainter;
class QPaintDevice;

namespace fitted_text {
class ShapedLine;
}

// Lines of text laid out during one paint, so that cells showing the same text again do not
// lay it out again. Filled for one font and one device; cleared when the paint ends.
class FittedTextCache {
public:
    FittedTextCache();
    ~FittedTextCache();
    FittedTextCache(const FittedTextCache &) = delete;
    FittedTextCache &operator=(const FittedTextCache &) = delete;

    void clear();
    // The laid-out line of text for painter's font and device, made now or earlier.
    const fitted_text::ShapedLine &line(const QString &text, QPainter *painter);
    // The line's text cut to width with "…" as QFontMetrics::elidedText cuts it, measured on
    // the line itself; nothing when that cannot be told so (see fitted_text.cpp).
    std::optional<QString> elided(const fitted_text::ShapedLine &line, const QString &text, int width);

private:
    QHash<QString, std::shared_ptr<fitted_text::ShapedLine>> m_lines;
    QFont m_font;
    const QPaintDevice *m_device = nullptr;
    std::optional<qreal> m_ellipsis; // the font's own "…" width; negative when it has none
};

// Draws a text in its rectangle as QPainter::drawText(rect, flags, text) does (flags: a
// horizontal alignment, Qt::AlignVCenter, and Qt::TextSingleLine or Qt::TextWordWrap); what
// does not fit is cut with "…" rather than silently, so that a shortened value never passes
// for the whole one. A single line is laid out once, for its width and its drawing alike,
// and with a cache once a paint. The painter's font is font.
void DrawFittedText(QPainter *painter, const QRect &rect, int flags, const QString &text, const QFont &font,
                    FittedTextCache *cache = nullptr);
