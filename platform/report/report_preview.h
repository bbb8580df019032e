#pragma once

#include "report_document.h"

class QWidget;

namespace report {

// The print preview of a laid-out report: modal, maximised, at 100 %, on the system's
// default printer, offering printing, zooming and turning the pages (no page setup and no
// change of orientation: the template decides them). Returns when it is closed.
void showPreview(const ReportDocument &doc, QWidget *parent, const QString &title = QString());

} // namespace report
