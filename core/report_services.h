#pragma once

// Printing through report templates and grid printing, for every window that prints.

#include "base_var.h"

#include "report/grid_printer.h"
#include "report/report_designer.h"
#include "report/report_data.h"

#include <functional>

class DbGrid;
class QWidget;

namespace report {
class ReportDocument;
struct LayoutOptions;
}

// Where print template k (1 to 8) of a category lives: the application folder, then
// "W_PRINT/W_PRINT1.fr3" and so on.
QString PrintTemplatePath(Category c, int k);

// Loads the template and previews it over the data. A missing file is said (naming the path)
// before an empty preview opens; a file that cannot be read or is in another format is said
// and nothing opens; expressions that cannot be computed are listed once, with the preview
// showing them marked; a report beyond the limits of `layout` is said and shows its pages up
// to the limit. A long report's preview opens with its first pages while the rest is laid out.
void ShowTemplateReport(const QString &templatePath, const report::ReportData &data, QWidget *parent,
                        const report::LayoutOptions &layout);

// Previews (and from there prints) a grid's visible columns. An orientation "Unchanged" takes
// the one of the previous grid printout (portrait at first). The clerk may turn the page in
// the preview or the print dialog: the printout is built again for it, and the next grid
// printouts keep that orientation.
void PrintGrid(const DbGrid &grid, const report::GridPrintOptions &options, QWidget *parent);
void PrintGrid(const DbGrid &grid, const QString &heading, QWidget *parent);

// Shows a laid-out report: the modal print preview in the program; tests put something that
// looks at the whole document in its place (the layout's messages are said before it).
using ReportPresenter = std::function<void(const report::ReportDocument &doc, QWidget *parent, const QString &title)>;
// Replaces the presenter (an empty function restores the preview); returns the one set before.
ReportPresenter SetReportPresenter(ReportPresenter presenter);

// Opens template k's file in the modal designer: a missing file gives a new template (A4
// portrait, 10 mm margins), whose first save proposes the template's own path; a file that
// cannot be read is said and nothing opens. The designer offers the fields and variables
// given and previews over the data. Returns whether the template was saved.
bool DesignTemplateReport(const QString &templatePath, const report::ReportData &data,
                          const std::vector<report::DesignerField> &fields, const QStringList &variables,
                          QWidget *parent);

// Asks where a new template is saved, proposing a path (a save dialog in the program; tests
// answer in its place). Returns the chooser set before; an empty function restores the dialog.
using TemplatePathChooser = std::function<QString(const QString &proposed)>;
TemplatePathChooser SetTemplatePathChooser(TemplatePathChooser chooser);
