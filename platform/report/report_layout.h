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

// The lines a text element sets `text` in, in `font` (measured by `metrics`) in a text box
// `width` millimetres wide: broken at its line breaks and, with `wordWrap`, where the next
// word (a CJK character, or any character of a word too long for a line) would not fit; each
// with its width in millimetres. The grid printouts judge their columns by the same lines.
struct TextLines {
    QStringList lines;
    std::vector<double> widths;
};
TextLines setTextLines(const QString &text, const QFont &font, const QFontMetricsF &metrics, double width, bool wordWrap);

} // namespace report
