#pragma once

// Printing through report templates and grid printing, for every window that prints.

#include "base_var.h"

#include "report/report_data.h"

class DbGrid;
class QWidget;

// Where print template k (1 to 8) of a category lives: the application folder, then
// "W_PRINT/W_PRINT1.fr3" and so on.
QString PrintTemplatePath(Category c, int k);

// Loads the template and previews it over the data. A missing file is said (naming the path)
// before an empty preview opens; a file that cannot be read or is in another format is said
// and nothing opens; expressions that cannot be computed are listed once, then the preview
// opens with them marked.
void ShowTemplateReport(const QString &templatePath, const report::ReportData &data, QWidget *parent);

// Previews (and from there prints) the grid's visible columns under a heading.
void PrintGrid(const DbGrid &grid, const QString &heading, QWidget *parent);
