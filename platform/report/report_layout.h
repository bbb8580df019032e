#pragma once

#include "report_data.h"
#include "report_document.h"
#include "report_template.h"

#include <QFontMetricsF>
#include <QStringList>
#include <functional>
#include <vector>

namespace report {

// What one layout may spend. A report needing more stops at the limit with its pages so far
// and a message saying so: far more pages than anyone prints (a catalogue of 100 000
// records takes about 8 000), and display items enough for them (a catalogue's take about
// 20 bytes each).
struct LayoutOptions {
    int maxPages = 20000;
    qsizetype maxItems = 4'000'000;
    // Called after each finished page with the count of finished pages, and now and then
    // between rows of a long page; returning false cancels the layout.
    std::function<bool(int finishedPages)> progress;
    // Told of each band placed on the document's last page: its items as the layout made
    // them (relative to the band's top left corner, `origin` on the page), before the page
    // keeps them in its compact form.
    std::function<void(const std::vector<DisplayItem> &items, QPointF origin)> bandPlaced;
};

// Lays the template out over the data: pages of display items, and the issues met (unknown
// aliases, fields and names, bar codes that cannot be encoded), each said once. Faulty
// places print their placeholder in red. Where the page header reads a list's rows, the rows
// print grouped by what it says of them, each group on pages of its own. The data is only
// read.
ReportDocument layoutReport(const Template &tpl, const ReportData &data, const LayoutOptions &options = {});
// The same into a document the caller holds, which grows page by page while the layout runs
// (doc.end is Running until it returns), so that the finished pages can be shown meanwhile.
void layoutReport(const Template &tpl, const ReportData &data, ReportDocument &doc, const LayoutOptions &options);

// Whether a character belongs to a code where it stands between others of a code: a Latin
// letter, digit or mark, a CJK bracket or punctuation mark ("〔2023〕100").
inline bool isCodeCharacter(char16_t u)
{
    if (u < 0x1100)
        return !QChar::isSpace(u);
    return (u > 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}
// A run of code characters longer than this (a long archive number, "J001-KJ·2023-D30-DQ-0002")
// may break after each of its separators (-, ·, /, 〕) and before 〔, also where the Unicode line
// breaking keeps them together ("DQ-0002"); a shorter one only where that allows.
constexpr qsizetype kLongestCode = 16;
// `text` with a zero-width space (kCodeBreak) at each of those places.
constexpr char16_t kCodeBreak = 0x200B;
QString withCodeBreaks(const QString &text);

// The lines a text element sets `text` in, in `font` (measured by `metrics`) in a text box
// `width` millimetres wide: broken at its line breaks and, with `wordWrap`, where the next
// word (a CJK character, a piece of a long code, or any character of a word too long for a
// line) would not fit; each with its width in millimetres. The grid printouts judge their
// columns by the same lines.
struct TextLines {
    QStringList lines;
    std::vector<double> widths;
};
TextLines setTextLines(const QString &text, const QFont &font, const QFontMetricsF &metrics, double width, bool wordWrap);

} // namespace report
