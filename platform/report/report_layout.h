#pragma once

#include "report_data.h"
#include "report_document.h"
#include "report_template.h"

namespace report {

// Lays the template out over the data: pages of display items, and the issues met (unknown
// aliases, fields and names, bar codes that cannot be encoded), each said once. Faulty
// places print their placeholder in red. The data is only read.
ReportDocument layoutReport(const Template &tpl, const ReportData &data);

} // namespace report
