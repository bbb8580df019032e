#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace fitted_text {
class ShapedLine;
}

// Lines of text laid out lately, so that cells showing a text again (in the same paint or a
// later one: the rows scrolled back, a sort undone) do not lay it out again. For one font at
// one resolution; it keeps the lines of the last kGeneration texts or more, at
// most twice as many (some 1.5 kB a line).
class FittedTextCache {
public:
    FittedTextCache();
    ~FittedTextCache();
    FittedTextCache(const FittedTextCache &) = delete;
    FittedTextCache &operator=(const FittedTextCache &) = delete;

    static constexpr int kGeneration = 768;

    void clear();
    // The laid-out line of text for the painter's font and device, made now or earlier.
    const fitted_text::ShapedLine &line(const QString &text, QPainter *painter);
    // The line's text cut to width with "…" as QFontMetrics::elidedText cuts it, measured on
    // the line itself; nothing when that cannot be told so (see fitted_text.cpp).
    std::optional<QString> elided(const fitted_text::ShapedLine &line, const QString &text, int width);

private:
    using Lines = QHash<QString, std::shared_ptr<fitted_text::ShapedLine>>;
    Lines m_lines;    // laid out or used since the last generation began
    Lines m_previous; // the generation before
    QFont m_font;
    int m_dpi = 0; // the device's logical resolution
    std::optional<qreal> m_ellipsis; // the font's own "…" width; negative when it has none
};

// Draws a text in its rectangle as QPainter::drawText(rect, flags, text) does (flags: a
// horizontal alignment, Qt::AlignVCenter, and Qt::TextSingleLine or Qt::TextWordWrap); what
// does not fit is cut with "…" rather than silently, so that a shortened value never passes
// for the whole one. A single line is laid out once, for its width and its drawing alike,
// and with a cache once for as long as the cache keeps it. The painter's font is font.
void DrawFittedText(QPainter *painter, const QRect &rect, int flags, const QString &text, const QFont &font,
                    FittedTextCache *cache = nullptr);
