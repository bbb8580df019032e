#pragma once

#include "report_document.h"

#include <QImage>

#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace report {

// Draws one page; the painter's coordinates are the device's, `pxPerMm` device units per
// millimetre, the origin at the paper's top left corner.
void paintPage(QPainter &painter, const ReportDocument &doc, int page, double pxPerMm);

// Paper size and orientation of the report, no margins (the display lists hold them).
void applyPageSetup(QPagedPaintDevice &device, const PageSetup &page);

// Told after each page printed how many of how many are done; false stops the print.
using PrintProgress = std::function<bool(int printed, int total)>;

// The pages onto a printer set up by applyPageSetup: the printer's page range, else all.
// False when the printer could not start, could not finish or the print was stopped. A print
// to a file goes to a new file beside the one the chosen name stands for (through its links)
// and takes that one's place when whole, so that a print that is stopped or fails leaves what
// was there before; a device named as the file (/dev/null) is printed to directly. A stopped
// print to a system printer hands it the pages painted so far (the print system takes a job
// only whole, at its end).
bool printDocument(const ReportDocument &doc, QPrinter &printer, const PrintProgress &progress = {});

// A PDF file of the report, put in place as a print to a file is; false when it cannot be
// written whole.
bool writePdf(const ReportDocument &doc, const QString &path);

QImage renderPage(const ReportDocument &doc, int page, double dpi = 96);

} // namespace report
