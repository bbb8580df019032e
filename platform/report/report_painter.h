#pragma once

#include "report_document.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace Shell {
class StagedFile;
}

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

// A print to a file, written under another name beside the chosen one (through its links)
// that takes the chosen one's place only when whole, so that a print that is stopped or fails
// leaves what was there before; a device named as the file (/dev/null) is printed to
// directly. A printer that prints to no file is left as it is.
class StagedPrint {
public:
    explicit StagedPrint(QPrinter &printer);
    ~StagedPrint(); // a file not put in place goes
    StagedPrint(const StagedPrint &) = delete;
    StagedPrint &operator=(const StagedPrint &) = delete;

    // Points the printer at the new file; false when that cannot be made.
    bool open();
    // Points the printer at the chosen file again and puts the new file in place when the
    // print ended whole (`printed`), the file ends as a whole PDF and `complete` (given the
    // file's path) finishes it; otherwise the new file goes. False when the print is not in
    // place.
    bool finish(bool printed, const std::function<bool(const QString &path)> &complete = {});

private:
    QPrinter &m_printer;
    QString m_output;
    std::unique_ptr<Shell::StagedFile> m_file;
};

// What the clerk is told when a print failed: the printer or the file named (and the file a
// link leads to), whether it did not start (`begun` false) or did not finish, and what became
// of the file that was there before. A file the archive keeps is told as the save dialogs
// tell it (db::GuardedFiles::refusalText).
QString printFailureText(const QPrinter &printer, bool begun);

// A PDF file of the report, put in place as a print to a file is; false when it cannot be
// written whole.
bool writePdf(const ReportDocument &doc, const QString &path);

QImage renderPage(const ReportDocument &doc, int page, double dpi = 96);

} // namespace report
