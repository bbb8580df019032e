#pragma once

#include "report_template.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace report {

// One line of text, its baseline start in millimetres on the page.
struct TextLine {
    QPointF pos;
    QString text;
};

// What a page shows, in millimetres from the paper's top left corner (as a shape kept for a
// band, from the band's).
struct DisplayItem {
    enum class Kind { Text, Line, Rect, Image, Bars };
    Kind kind = Kind::Text;
    QRectF rect;
    QColor color = Qt::black;

    // Text: lines laid out already, or (for page counts, known only at the end) a text drawn
    // into rect when painted, with `align`.
    int font = -1;
    std::vector<TextLine> lines;
    QString deferred;
    Qt::Alignment align;
    bool clip = false;   // the text is larger than its box
    bool faulty = false; // an expression that could not be computed

    // Line, rectangle.
    QLineF line;
    double penWidth = 0.2;
    QColor fill;

    QImage image;
    std::vector<QRectF> bars; // bar code modules
};

// A text of an item as a page keeps it: one line at its place, or the whole text of a
// deferred item. A text item has one or more, the last one marked.
struct TextRun {
    QPointF pos;           // a line's baseline start on the page; unused when deferred
    quint32 start = 0;     // in the document's texts
    quint32 size : 30 = 0;
    quint32 deferred : 1 = 0;
    quint32 last : 1 = 0;
};

class DisplayStore;

// One item of a page as kept: its shape (the item as laid out in its band, without its texts:
// rect, line and bars relative to the band's place), where the band is, and its texts.
struct PlacedItem {
    const DisplayItem &shape;
    QPointF origin;
    std::span<const TextRun> runs; // text items only
    const DisplayStore &store;

    QRectF rect() const { return shape.rect.translated(origin); }
    QLineF line() const { return shape.line.translated(origin); }
    QStringView text(const TextRun &run) const;
    // The text of a deferred item (empty when it has lines).
    QStringView deferred() const;
    // The item in full, as the layout made it.
    DisplayItem full() const;
};

// A page's display list, kept compact: per band placed on the page only where it is and the
// texts it shows; the shapes of its items, the bands' lists of them and the texts are kept
// once for the whole document, however many pages show them.
class PageItems {
public:
    explicit PageItems(std::shared_ptr<DisplayStore> store);

    // Adds a band's items, laid out relative to its top left corner, placed at `origin`.
    void addBand(std::vector<DisplayItem> items, QPointF origin);
    // Gives back what growing left spare; the page is complete.
    void squeeze();

    // The items in paint order, as kept.
    void forEach(const std::function<void(const PlacedItem &)> &visit) const;

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The items in full, as the layout made them, for code that looks at them one by one
    // (painting reads the compact form and needs none).
    std::vector<DisplayItem> inFull() const;

private:
    struct PlacedBand {
        QPointF origin;
        quint32 band = 0;     // in the store's bands
        quint32 firstRun = 0; // in m_runs
    };

    std::shared_ptr<DisplayStore> m_store;
    std::vector<PlacedBand> m_bands;
    std::vector<TextRun> m_runs;
    std::size_t m_count = 0;
};

struct PageDisplay {
    PageDisplay(std::shared_ptr<DisplayStore> store, int number) : items(std::move(store)), number(number) {}
    PageItems items;
    int number = 1; // the page number printed on it: pages count from 1 again where a row restarts them
    int total = 0;  // the page count printed on it: the last number of its run; 0 while the run grows
};

// A problem met while laying out, said once per template place.
struct LayoutIssue {
    QString band;
    QString element;
    QString message;
    bool operator==(const LayoutIssue &) const = default;
};

// How a layout ended. While it runs the document grows page by page; only Complete holds
// every page of the report.
enum class LayoutEnd { Running, Complete, Cancelled, PageLimit, ItemLimit };

// A laid-out report: pages as display lists, the fonts they use and what went wrong.
class ReportDocument {
public:
    ReportDocument();

    PageSetup page;
    QString templatePath;
    // Fonts sized in kFontUnitsPerMm (pixel size), so that text positions are exact on every
    // device.
    std::vector<QFont> fonts;
    std::vector<PageDisplay> pages;
    std::vector<LayoutIssue> issues;
    LayoutEnd end = LayoutEnd::Complete;
    QString stopMessage; // why the layout stopped before the end (a limit); empty otherwise

    int pageCount() const { return int(pages.size()); }
    // Starts a new page printing `number`; the one before it is complete.
    void addPage(int number);
    // The page count printed on a page: the pages numbered with it from 1, or "…" while the
    // layout is still adding to them.
    QString totalPagesText(int page) const;
    // Ends the run of page numbers that the last page belongs to: its pages learn their count.
    // The layout calls it where numbering starts again and when it ends, so that each page's
    // count is worked out once.
    void closePageRun();
    // The texts of a page in paint order, one entry per text element (lines joined), page
    // counts filled in.
    QStringList pageTexts(int page) const;
    // Every text the pages show, one after the other (page counts aside).
    QStringView shownText() const;
    // Issues as one message for the user, naming the template; empty when there are none.
    QString issueMessage() const;

private:
    std::shared_ptr<DisplayStore> m_store;
};

// Fonts are sized in tenths of a millimetre (pixel size): exact enough on every device, and
// small enough for the font engine to keep its glyph metrics cached.
constexpr double kFontUnitsPerMm = 10.0;
// A text keeps this far inside its box, in millimetres: from either side, from top and bottom.
constexpr double kTextPadX = 1.0;
constexpr double kTextPadY = 0.5;

// A row that goes on over the next pages (Band::splitRows) starts where it is when at least
// this share of a page's room for rows is left there, else on the next page.
constexpr double kSplitRowLeastRoom = 0.25;

// The character that stands for the page count in a deferred text.
constexpr char16_t kTotalPagesMarker = u'\uE000';

QFont makeFont(const FontSpec &font);

} // namespace report
