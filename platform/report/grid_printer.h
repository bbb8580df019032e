#pragma once

#include "report_data.h"
#include "report_template.h"

#include <QMarginsF>
#include <QPageLayout>

#include <functional>

class DbGrid;

namespace report {

// A report of a grid as it is shown: its visible columns with their titles (repeated on every
// page) and alignment, the rows in the grid's order with the texts the grid shows (a row
// taller than a page going on over the next), the footer sums when the grid shows them, a
// heading and page numbers. The columns are as wide as their values need, as a browser lays
// out an automatic table, in the largest type in which what must not break fits. The template
// is built in memory; landscape when the columns need it.
struct GridReport {
    Template tpl;
    ReportData data;
};

struct GridPrintOptions {
    QString heading;
    QString headingFamily = QStringLiteral("黑体");
    double headingSize = 16;
    bool pageNumbers = true;
    // The columns widened to the page's width instead of the grid as wide as its texts on one
    // line (or the page), and wide grids not turned.
    bool fitToPageWidth = false;
    // Auto turns grids too wide for a portrait page (unless fitted); Unchanged keeps the
    // orientation of the program's previous grid printout (PrintGrid remembers it).
    enum class Orientation { Auto, Portrait, Landscape, Unchanged } orientation = Orientation::Auto;
    QMarginsF margins{12, 12, 12, 12}; // millimetres
};

GridReport buildGridReport(const DbGrid &grid, const GridPrintOptions &options);
inline GridReport buildGridReport(const DbGrid &grid, const QString &heading)
{
    GridPrintOptions o;
    o.heading = heading;
    return buildGridReport(grid, o);
}

// A grid printout's template built again for a page of the given orientation (portrait or
// landscape), its options otherwise the same, over the data of buildGridReport: what the
// printout's preview lays out when the clerk turns the page. The grid must outlive it.
using GridPageTurner = std::function<Template(QPageLayout::Orientation)>;
GridPageTurner gridPageTurner(const DbGrid &grid, const GridPrintOptions &options);

} // namespace report
