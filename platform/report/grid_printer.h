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

GridReport buildGridReport(const DbGrid &grid, const QString &heading);

} // namespace report
