#pragma once

#include "report_template.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QStringList>
#include <vector>

namespace report {

// One line of text, its baseline start in millimetres on the page.
struct TextLine {
    QPointF pos;
    QString text;
};

// What a page shows, in millimetres from the paper's top left corner.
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

struct PageDisplay {
    std::vector<DisplayItem> items;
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
    // Issues as one message for the user, naming the template; empty when there are none.
    QString issueMessage() const;
};

// Fonts are sized in tenths of a millimetre (pixel size): exact enough on every device, and
// small enough for the font engine to keep its glyph metrics cached.
constexpr double kFontUnitsPerMm = 10.0;

// The character that stands for the page count in a deferred text.
constexpr char16_t kTotalPagesMarker = u'\uE000';

QFont makeFont(const FontSpec &font);

} // namespace report
