#pragma once

// Printing through report templates and grid printing, for every window that prints.

#include "base_var.h"

#include "report/grid_printer.h"
#include "report/report_data.h"

#include <functional>

class DbGrid;
class QWidget;

namespace report {
class ReportDocument;
}

// Where print template k (1 to 8) of a category lives: the application folder, then
// "W_PRINT/W_PRINT1.fr3" and so on.
QString PrintTemplatePath(Category c, int k);

// Loads the template and previews it over the data. A missing file is said (naming the path)
// before an empty preview opens; a file that cannot be read or is in another format is said
// and nothing opens; expressions that cannot be computed are listed once, then the preview
// opens with them marked.
void ShowTemplateReport(const QString &templatePath, const report::ReportData &data, QWidget *parent);

// Previews (and from there prints) a grid's visible columns. An orientation "Unchanged" takes
// the one of the previous grid printout (portrait at first).
void PrintGrid(const DbGrid &grid, const report::GridPrintOptions &options, QWidget *parent);
void PrintGrid(const DbGrid &grid, const QString &heading, QWidget *parent);

// Shows a laid-out report: the modal print preview in the program; tests put something that
// looks at the document in its place.
using ReportPresenter = std::function<void(const report::ReportDocument &doc, QWidget *parent, const QString &title)>;
// Replaces the presenter (an empty function restores the preview); returns the one set before.
ReportPresenter SetReportPresenter(ReportPresenter presenter);
