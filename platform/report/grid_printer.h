#pragma once

#include "report_data.h"
#include "report_template.h"

class DbGrid;

namespace report {

// A report of a grid as it is shown: its visible columns with their titles (repeated on every
// page) and alignment, the rows in the grid's order with the texts the grid shows, the
// footer sums when the grid shows them, a heading and page numbers. The template is built in
// memory; landscape when the columns need it.
struct GridReport {
    Template tpl;
    ReportData data;
};

struct GridPrintOptions {
    QString heading;
    QString headingFamily = QStringLiteral("黑体");
    double headingSize = 16;
    bool pageNumbers = true;
    // Scale the columns to the page's width (portrait) instead of turning wide grids.
    bool fitToPageWidth = false;
    double leftMargin = 12;
};

GridReport buildGridReport(const DbGrid &grid, const GridPrintOptions &options);
inline GridReport buildGridReport(const DbGrid &grid, const QString &heading)
{
    GridPrintOptions o;
    o.heading = heading;
    return buildGridReport(grid, o);
}

} // namespace report
