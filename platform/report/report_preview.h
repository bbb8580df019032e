#pragma once

#include "report_document.h"
#include "report_layout.h"

#include <QDialog>
#include <QPageLayout>
#include <functional>

class QAction;
class QLabel;
class QPrinter;
class QSpinBox;

namespace report {

class PreviewPages;

// What the preview needs of its caller: what to do when a layout has ended, the messages
// said through the caller's boxes (or a test's), the print dialog (a test answers in its
// place; empty: the print dialog), and, for a report whose page the clerk may turn, its
// template for a page of the other orientation.
struct PreviewHooks {
    std::function<void(const ReportDocument &)> ended;
    std::function<void(const QString &message)> showError;
    std::function<void(const QString &message)> showWarning;
    std::function<bool(QPrinter &printer)> choosePrinter; // false: not printed
    // The report's template for a portrait or a landscape page, over the same data (a grid
    // printout); empty: the template's own page stands.
    std::function<Template(QPageLayout::Orientation)> turnPage;
};

// The print preview of a report: modal, maximised, at 100 %, printing on the system's default
// printer, zooming and turning the pages (no page setup). Pages are painted when they come
// into view, so a long report costs nothing until it is looked at. It can show a document
// that is still being laid out: then its pages so far are shown, printing waits for the rest,
// and "取消" stops the layout and closes the preview. A print that cannot start or finish is
// said; a print to a file that is stopped or fails leaves no file.
// A report that can turn its page (PreviewHooks::turnPage) offers "纵向" and "横向": either
// lays it out again at once for that page, on about the same row, and an orientation chosen
// in the print dialog does the same before the print. Any other report keeps its template's
// page: the print dialog offers no other orientation, and one chosen there all the same is
// said and not taken.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // Shows a document laid out (or being laid out) by the caller.
    ReportPreview(const ReportDocument &doc, const QString &title, QWidget *parent = nullptr, PreviewHooks hooks = {});
    // Shows the document layOut makes.
    explicit ReportPreview(const QString &title, QWidget *parent = nullptr, PreviewHooks hooks = {});
    ~ReportPreview() override;

    // Lays the template out over the data (which must outlive the preview) into the preview's
    // own document, showing its pages as they come: the preview, when not yet shown, opens
    // itself once the first pages of a long report are there. The hooks' `ended` is called
    // when the layout ends. False when it was cancelled.
    bool layOut(const Template &tpl, const ReportData &data, const LayoutOptions &options = {});
    // Whether "纵向" and "横向" are offered: the report can be built again for the other page.
    bool canTurnPage() const;
    // Lays the report out again for a portrait or a landscape page (nothing when it is laid out
    // so already or cannot turn), keeping about the same row in view. False when cancelled.
    bool turnPage(QPageLayout::Orientation orientation);

    // The layout has finished this many pages (the document may hold one more in progress).
    void pagesLaidOut(int finishedPages);
    // The layout ended (all pages are final), or was stopped.
    void layoutEnded();
    bool layoutRunning() const { return m_doc->end == LayoutEnd::Running; }
    // "取消" was pressed, or the preview closed, while the layout ran.
    bool cancelled() const { return m_cancelled; }
    const ReportDocument &document() const { return *m_doc; }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The page at the top of the view, from 0, and the pages shown.
    int currentPage() const;
    int shownPages() const { return m_shown; }
    void goToPage(int page);

    QAction *actPrint = nullptr, *actFirst = nullptr, *actPrevious = nullptr, *actNext = nullptr,
            *actLast = nullptr, *actZoomIn = nullptr, *actZoomOut = nullptr, *actActualSize = nullptr,
            *actFitWidth = nullptr, *actFitPage = nullptr, *actCancel = nullptr, *actPortrait = nullptr,
            *actLandscape = nullptr;

signals:
    // A page was painted on the screen.
    void pagePainted(int page);
    // The layout ended: complete, at a limit or cancelled.
    void layoutFinished(report::LayoutEnd end, int pages);

public slots:
    void reject() override;

private:
    void print();
    bool choosePrinter(QPrinter &printer);
    void showError(const QString &message);
    void showWarning(const QString &message);
    // The print dialog may have turned the page: a report that can turn is laid out again for
    // it; any other keeps its own page, and the clerk is told. False: not printed.
    bool takeChosenOrientation(QPrinter &printer);
    // The row of the report's list at the top of the view (with the part of it scrolled past),
    // and the view turned to the page that holds a row.
    double rowInView() const;
    void showRow(double row);
    void updateState();
    // The user scrolled: the current page is the one at the top of the view.
    void scrolled();
    static QString pageCountText(bool running, int pages);

    const ReportDocument *m_doc;
    ReportDocument m_laidOut; // what layOut makes
    PreviewHooks m_hooks;
    // What layOut was given, for laying the report out again on the other page.
    const ReportData *m_data = nullptr;
    LayoutOptions m_layoutOptions;
    // The row of the report's list each page begins with, for a report that can turn.
    std::vector<int> m_firstRows;
    PreviewPages *m_pages = nullptr;
    int m_page = 0; // the current page, from 0
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QWidget *m_running = nullptr; // shown while the layout runs
    QAction *m_orientationSeparator = nullptr;
    double m_zoom = 1.0;
    int m_shown = 0;
    bool m_cancelled = false;
    friend class PreviewPages;
};

// Lays the template out over the data and previews it. A short report opens complete; a long
// one opens with its first pages while the rest is laid out, so that something is on screen
// at once. The hooks' `ended` is called when the layout has ended unless it was cancelled
// (over the preview when that is already open) to say what the layout met. Returns when the
// preview is closed.
void previewReport(const Template &tpl, const ReportData &data, QWidget *parent, const QString &title,
                   const PreviewHooks &hooks = {}, const LayoutOptions &options = {});

} // namespace report
