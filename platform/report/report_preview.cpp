#include "report_preview.h"

#include "report_painter.h"
#include "widgets/print_dialog.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QBoxLayout>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr int kGap = 16;            // pixels around and between pages
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.1, kMaxZoom = 8.0;
// A long layout opens the preview with its first pages after this much time or this many
// pages, whichever comes first; meanwhile the preview takes its events this often.
constexpr qint64 kShowAfterMs = 250;
constexpr int kShowAfterPages = 20;
constexpr qint64 kEventsEveryMs = 50;
// The page box and the page count are as wide as for this page number.
constexpr int kWidestPageNumber = 999999;

// A table of a report that notes, for each page of the document being laid out, the first of
// its rows the layout reads there: the row the page begins with (a page the layout reads none
// on goes on with the row of the next).
class RowsByPage : public DataTable {
public:
    RowsByPage(std::shared_ptr<DataTable> table, const ReportDocument &doc, std::vector<int> &firstRows)
        : m_table(std::move(table)), m_doc(doc), m_firstRows(firstRows)
    {
    }
    int rowCount() const override { return m_table->rowCount(); }
    int fieldCount() const override { return m_table->fieldCount(); }
    QString fieldName(int field) const override { return m_table->fieldName(field); }
    int fieldIndex(const QString &name) const override { return m_table->fieldIndex(name); }
    QVariant value(int row, int field) const override
    {
        const std::size_t page = std::size_t(std::max(0, m_doc.pageCount() - 1));
        if (m_firstRows.size() <= page)
            m_firstRows.resize(page + 1, row);
        else
            m_firstRows[page] = std::min(m_firstRows[page], row);
        return m_table->value(row, field);
    }

private:
    std::shared_ptr<DataTable> m_table;
    const ReportDocument &m_doc;
    std::vector<int> &m_firstRows;
};

// A sheet standing or lying, with lines of text on it: the icons of "纵向" and "横向".
QIcon pageIcon(bool landscape, const QColor &ink)
{
    constexpr int kSize = 32;
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRectF sheet = landscape ? QRectF(2.5, 7.5, 27, 19) : QRectF(7.5, 2.5, 19, 27);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(ink, 1));
    for (double y = sheet.top() + 4; y < sheet.bottom() - 3; y += 3.5)
        p.drawLine(QPointF(sheet.left() + 3.5, y), QPointF(sheet.right() - 3.5, y));
    return QIcon(pixmap);
}

} // namespace

// The pages one under the other, each painted only when it comes into view. They are not one
// widget as high as the document: a widget is at most 16 777 215 pixels high, which a long
// report passes (14 700 A4 pages at 100 %). The view keeps its position in the document in
// 64 bits and paints the pages there; its scroll bar counts in steps of as many pixels as
// keep any document within the bar's range (one pixel a step for every real report).
class PreviewPages : public QAbstractScrollArea {
public:
    explicit PreviewPages(ReportPreview *preview) : QAbstractScrollArea(preview), m_preview(preview)
    {
        setBackgroundRole(QPalette::Dark);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    double pxPerMm() const { return logicalDpiX() / 25.4 * m_preview->m_zoom; }
    QSize pageSize() const
    {
        const PageSetup &p = m_preview->m_doc->page;
        return QSize(int(std::lround(p.width * pxPerMm())), int(std::lround(p.height * pxPerMm())));
    }
    // A page with the gap above it.
    qint64 pageStride() const { return qint64(pageSize().height()) + kGap; }
    // Where a page's top lies in the document, and the page at a height of the document.
    qint64 pageTop(int page) const { return kGap + page * pageStride(); }
    int pageAt(qint64 y) const
    {
        return int(std::clamp<qint64>(y / pageStride(), 0, std::max(0, m_preview->m_shown - 1)));
    }
    // The document's height at the top of the view.
    qint64 top() const { return m_top; }

    void scrollTo(qint64 top)
    {
        m_top = std::clamp<qint64>(top, 0, maxTop());
        syncScrollBars();
        viewport()->update();
    }

    // The zoom, the page count or the view's size changed.
    void relayout()
    {
        m_top = std::clamp<qint64>(m_top, 0, maxTop());
        syncScrollBars();
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        const QRect area = event->rect();
        p.fillRect(area, palette().color(QPalette::Dark));
        const ReportDocument &doc = *m_preview->m_doc;
        const QSize size = pageSize();
        const int left = std::max(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
        const int pages = std::min(m_preview->m_shown, doc.pageCount());
        for (int i = pageAt(m_top + area.top()); i < pages; ++i) {
            const qint64 y = pageTop(i) - m_top;
            if (y > area.bottom())
                break;
            const QRect r(QPoint(left, int(y)), size);
            if (!r.intersects(area))
                continue;
            p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 70));
            p.fillRect(r, Qt::white);
            p.save();
            p.setClipRect(r);
            p.translate(r.topLeft());
            paintPage(p, doc, i, pxPerMm());
            p.restore();
            emit m_preview->pagePainted(i);
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        relayout();
    }

    // A scroll bar moved: by the user, unless the view is setting them itself.
    void scrollContentsBy(int dx, int dy) override
    {
        if (m_syncing)
            return;
        const qint64 before = m_top;
        if (dy != 0)
            m_top = std::min(maxTop(), verticalScrollBar()->value() * m_step);
        const qint64 down = m_top - before;
        if (std::abs(down) < viewport()->height() && std::abs(dx) < viewport()->width())
            viewport()->scroll(dx, int(-down));
        else
            viewport()->update();
        if (dy != 0)
            m_preview->scrolled();
    }

private:
    qint64 documentHeight() const { return kGap + m_preview->m_shown * pageStride(); }
    qint64 maxTop() const { return std::max<qint64>(0, documentHeight() - viewport()->height()); }

    void syncScrollBars()
    {
        constexpr qint64 kMaxSteps = 1 << 30;
        const QScopedValueRollback syncing(m_syncing, true);
        const qint64 max = maxTop();
        m_step = std::max<qint64>(1, (max + kMaxSteps - 1) / kMaxSteps);
        QScrollBar *v = verticalScrollBar();
        v->setRange(0, int((max + m_step - 1) / m_step));
        v->setPageStep(int(std::max<qint64>(1, viewport()->height() / m_step)));
        v->setSingleStep(int(std::max<qint64>(1, 40 / m_step)));
        v->setValue(int(m_top / m_step));
        QScrollBar *h = horizontalScrollBar();
        h->setRange(0, std::max(0, pageSize().width() + 2 * kGap - viewport()->width()));
        h->setPageStep(viewport()->width());
        h->setSingleStep(40);
    }

    ReportPreview *m_preview;
    qint64 m_top = 0;  // the document's height at the top of the view
    qint64 m_step = 1; // pixels per step of the vertical scroll bar
    bool m_syncing = false;
};

ReportPreview::ReportPreview(const ReportDocument &doc, const QString &title, QWidget *parent, PreviewHooks hooks)
    : QDialog(parent), m_doc(&doc), m_hooks(std::move(hooks))
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + title);
    setWindowModality(Qt::ApplicationModal);
    m_shown = layoutRunning() ? 0 : doc.pageCount();

    // The buttons keep their places while the layout adds pages: the page box and the count
    // are as wide as the longest they show.
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    actPrint = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("打印"), this,
                              &ReportPreview::print);
    bar->addSeparator();
    // The page standing or lying, for a report that can be laid out again on the other one.
    const QColor ink = palette().color(QPalette::WindowText);
    auto *orientations = new QActionGroup(this);
    actPortrait = bar->addAction(pageIcon(false, ink), QStringLiteral("纵向"), this,
                                 [this] { turnPage(QPageLayout::Portrait); });
    actLandscape = bar->addAction(pageIcon(true, ink), QStringLiteral("横向"), this,
                                  [this] { turnPage(QPageLayout::Landscape); });
    for (QAction *a : {actPortrait, actLandscape}) {
        a->setCheckable(true);
        orientations->addAction(a);
    }
    m_orientationSeparator = bar->addSeparator();
    actFirst = bar->addAction(icon(QStyle::SP_MediaSkipBackward), QStringLiteral("首页"), this, [this] { goToPage(0); });
    actPrevious = bar->addAction(icon(QStyle::SP_MediaSeekBackward), QStringLiteral("上一页"), this,
                                 [this] { goToPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setRange(1, kWidestPageNumber);
    m_pageBox->setFixedWidth(m_pageBox->sizeHint().width());
    m_pageBox->setRange(1, 1);
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    const QFontMetrics metrics(m_pageCount->font());
    m_pageCount->setFixedWidth(std::max(metrics.horizontalAdvance(pageCountText(true, kWidestPageNumber)),
                                        metrics.horizontalAdvance(pageCountText(false, kWidestPageNumber))));
    bar->addWidget(m_pageCount);
    actNext = bar->addAction(icon(QStyle::SP_MediaSeekForward), QStringLiteral("下一页"), this,
                             [this] { goToPage(currentPage() + 1); });
    actLast = bar->addAction(icon(QStyle::SP_MediaSkipForward), QStringLiteral("末页"), this,
                             [this] { goToPage(m_shown - 1); });
    bar->addSeparator();
    actZoomOut = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-out")), QStringLiteral("缩小"), this,
                                [this] { setZoom(m_zoom / kZoomStep); });
    m_zoomLabel = new QLabel(bar);
    m_zoomLabel->setFixedWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral(" 1000% ")));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_zoomLabel);
    actZoomIn = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-in")), QStringLiteral("放大"), this,
                               [this] { setZoom(m_zoom * kZoomStep); });
    actActualSize = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-original")), QStringLiteral("实际大小"), this,
                                   [this] { setZoom(1.0); });
    actFitWidth = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-width")), QStringLiteral("适合宽度"), this, [this] {
        const double full = m_pages->pageSize().width() / m_zoom;
        setZoom((m_pages->viewport()->width() - 2 * kGap) / full);
    });
    actFitPage = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-best")), QStringLiteral("整页"), this, [this] {
        const QSizeF full = QSizeF(m_pages->pageSize()) / m_zoom;
        setZoom(std::min((m_pages->viewport()->width() - 2 * kGap) / full.width(),
                         (m_pages->viewport()->height() - 2 * kGap) / full.height()));
    });
    // While the layout runs, at the right end of the tool row, where it moves no button and
    // stays in view however narrow the window: what it is doing, and the way to stop it.
    actCancel = new QAction(icon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    connect(actCancel, &QAction::triggered, this, &ReportPreview::reject);
    m_running = new QWidget(this);
    auto *running = new QHBoxLayout(m_running);
    running->setContentsMargins(0, 0, 4, 0);
    running->addWidget(new QLabel(QStringLiteral(" 正在排版… "), m_running));
    auto *cancel = new QToolButton(m_running);
    cancel->setDefaultAction(actCancel);
    cancel->setAutoRaise(true);
    cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    running->addWidget(cancel);

    m_pages = new PreviewPages(this);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != currentPage())
            goToPage(page - 1);
    });

    auto *tools = new QHBoxLayout;
    tools->setSpacing(0);
    tools->addWidget(bar, 1);
    tools->addWidget(m_running);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tools);
    layout->addWidget(m_pages, 1);

    // Maximised; its normal size fills the screen too, for desktops that do not maximise.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    setZoom(1.0);
}

ReportPreview::ReportPreview(const QString &title, QWidget *parent, PreviewHooks hooks)
    : ReportPreview(m_laidOut, title, parent, std::move(hooks))
{
    // Nothing to show until layOut begins.
    m_laidOut.end = LayoutEnd::Running;
    updateState();
}

ReportPreview::~ReportPreview() = default;

bool ReportPreview::layOut(const Template &tpl, const ReportData &data, const LayoutOptions &options)
{
    m_data = &data;
    m_layoutOptions = options;
    // A report that can turn its page notes where its list's rows fall, to show the same row
    // on the other page.
    ReportData laidOver = data;
    m_firstRows.clear();
    if (canTurnPage()) {
        const auto list = std::find_if(tpl.bands.begin(), tpl.bands.end(),
                                       [](const Band &b) { return b.type == BandType::Data; });
        if (list != tpl.bands.end())
            if (std::shared_ptr<DataTable> rows = data.table(list->alias))
                laidOver.addTable(list->alias, std::make_shared<RowsByPage>(std::move(rows), m_laidOut, m_firstRows));
    }
    m_doc = &m_laidOut;
    m_laidOut.end = LayoutEnd::Running;
    m_shown = 0;
    m_pages->relayout();
    updateState();
    QElapsedTimer clock;
    clock.start();
    qint64 lastEvents = 0;
    LayoutOptions o = options;
    o.progress = [&](int finished) {
        if (options.progress && !options.progress(finished))
            return false;
        if (!isVisible()) {
            if (finished < 1 || (finished < kShowAfterPages && clock.elapsed() < kShowAfterMs))
                return true;
            pagesLaidOut(finished);
            show();
        } else if (clock.elapsed() - lastEvents < kEventsEveryMs) {
            return true;
        } else {
            pagesLaidOut(finished);
        }
        // The pages so far show and the preview answers its buttons while the rest is laid out.
        QCoreApplication::processEvents();
        lastEvents = clock.elapsed();
        return !cancelled();
    };
    layoutReport(tpl, laidOver, m_laidOut, o);
    layoutEnded();
    if (cancelled() || m_laidOut.end == LayoutEnd::Cancelled)
        return false;
    if (m_hooks.ended)
        m_hooks.ended(m_laidOut);
    return true;
}

bool ReportPreview::canTurnPage() const
{
    return m_hooks.turnPage && m_data;
}

bool ReportPreview::turnPage(QPageLayout::Orientation orientation)
{
    const bool landscape = orientation == QPageLayout::Landscape;
    if (!canTurnPage() || layoutRunning() || landscape == m_doc->page.landscape()) {
        updateState(); // the buttons show the page as it is
        return true;
    }
    const double row = rowInView();
    const Template tpl = m_hooks.turnPage(orientation);
    if (!layOut(tpl, *m_data, m_layoutOptions))
        return false;
    showRow(row);
    return true;
}

double ReportPreview::rowInView() const
{
    const int page = m_pages->pageAt(m_pages->top());
    if (page >= int(m_firstRows.size()))
        return 0;
    // Between the page's first row and the next page's, as far as the page is scrolled past.
    const double first = m_firstRows[std::size_t(page)];
    const double next = std::size_t(page + 1) < m_firstRows.size() ? m_firstRows[std::size_t(page + 1)] : first;
    const double past = std::clamp(double(m_pages->top() - m_pages->pageTop(page) + kGap) / m_pages->pageSize().height(), 0.0, 1.0);
    return first + past * (next - first);
}

void ReportPreview::showRow(double row)
{
    // The last page that begins at or before the row.
    const auto after = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), int(row));
    goToPage(std::max(0, int(after - m_firstRows.begin()) - 1));
}

QString ReportPreview::pageCountText(bool running, int pages)
{
    return running ? QStringLiteral(" / 已排出 %1 页 ").arg(pages) : QStringLiteral(" / 共 %1 页 ").arg(pages);
}

void ReportPreview::pagesLaidOut(int finishedPages)
{
    const int shown = std::clamp(finishedPages, 0, m_doc->pageCount());
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_pages->relayout();
    updateState();
}

void ReportPreview::layoutEnded()
{
    m_shown = m_doc->pageCount();
    m_pages->relayout(); // the page counts printed on the pages are known now
    updateState();
    emit layoutFinished(m_doc->end, m_doc->pageCount());
}

void ReportPreview::reject()
{
    if (layoutRunning())
        m_cancelled = true;
    QDialog::reject();
}

void ReportPreview::setZoom(double zoom)
{
    const int page = currentPage();
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_pages->relayout();
    m_zoomLabel->setText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
    goToPage(page);
}

int ReportPreview::currentPage() const
{
    return std::clamp(m_page, 0, std::max(0, m_shown - 1));
}

void ReportPreview::goToPage(int page)
{
    // The page gone to stays the current one even where the view cannot scroll its top up
    // to the top of the view (the last pages, when the view is higher than a page).
    m_page = std::clamp(page, 0, std::max(0, m_shown - 1));
    m_pages->scrollTo(m_pages->pageTop(m_page) - kGap);
    updateState();
}

void ReportPreview::scrolled()
{
    m_page = m_pages->pageAt(m_pages->top());
    updateState();
}

void ReportPreview::updateState()
{
    const int page = currentPage();
    m_pageBox->blockSignals(true);
    m_pageBox->setRange(std::min(1, m_shown), std::max(1, m_shown));
    m_pageBox->setValue(page + 1);
    m_pageBox->blockSignals(false);
    const bool running = layoutRunning();
    m_pageCount->setText(pageCountText(running, m_shown));
    actFirst->setEnabled(page > 0);
    actPrevious->setEnabled(page > 0);
    actNext->setEnabled(page + 1 < m_shown);
    actLast->setEnabled(page + 1 < m_shown);
    actPrint->setEnabled(!running && m_shown > 0);
    const bool turns = canTurnPage();
    for (QAction *a : {actPortrait, actLandscape, m_orientationSeparator}) {
        a->setVisible(turns);
        a->setEnabled(!running);
    }
    (m_doc->page.landscape() ? actLandscape : actPortrait)->setChecked(true);
    actCancel->setVisible(running);
    m_running->setVisible(running);
}

bool ReportPreview::choosePrinter(QPrinter &printer)
{
    if (m_hooks.choosePrinter)
        return m_hooks.choosePrinter(printer);
    PrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, m_doc->pageCount());
    if (!canTurnPage())
        dialog.keepPageOrientation();
    return dialog.exec() == QDialog::Accepted;
}

void ReportPreview::showError(const QString &message)
{
    if (m_hooks.showError)
        m_hooks.showError(message);
    else
        QMessageBox::critical(this, QStringLiteral("错误"), message);
}

void ReportPreview::showWarning(const QString &message)
{
    if (m_hooks.showWarning)
        m_hooks.showWarning(message);
    else
        QMessageBox::warning(this, QStringLiteral("警告"), message);
}

bool ReportPreview::takeChosenOrientation(QPrinter &printer)
{
    const QPageLayout::Orientation chosen = printer.pageLayout().orientation();
    const bool landscape = chosen == QPageLayout::Landscape;
    if (landscape == m_doc->page.landscape())
        return true;
    if (canTurnPage())
        return turnPage(chosen) && m_doc->pageCount() > 0;
    const QString own = m_doc->page.landscape() ? QStringLiteral("横向") : QStringLiteral("纵向");
    showWarning(QStringLiteral("打印模板的纸张方向是%1，不能改为%2打印；仍按%1打印。")
                    .arg(own, landscape ? QStringLiteral("横向") : QStringLiteral("纵向")));
    printer.setPageOrientation(m_doc->page.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    return true;
}

void ReportPreview::print()
{
    if (layoutRunning() || m_doc->pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        printer.setPrinterName(defaultPrinter);
    applyPageSetup(printer, m_doc->page);
    printer.setFullPage(true);
    printer.setDocName(windowTitle());
    if (!choosePrinter(printer) || !takeChosenOrientation(printer))
        return;
    // A long report takes a while to hand to the printer: shown as it goes, and "取消" stops it.
    int printed = 0;
    bool cancelled = false;
    bool done = false;
    {
        QProgressDialog progress(QStringLiteral("正在打印..."), QStringLiteral("取消"), 0, 0, this);
        progress.setWindowTitle(QStringLiteral("打印"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        done = printDocument(*m_doc, printer, [&](int pages, int total) {
            printed = pages;
            if (progress.maximum() != total)
                progress.setMaximum(total);
            progress.setValue(pages);
            return !progress.wasCanceled();
        });
        cancelled = progress.wasCanceled();
    }
    if (done || cancelled)
        return;
    showError(printFailureText(printer, printed > 0));
}

void previewReport(const Template &tpl, const ReportData &data, QWidget *parent, const QString &title,
                   const PreviewHooks &hooks, const LayoutOptions &options)
{
    ReportPreview preview(title, parent, hooks);
    if (preview.layOut(tpl, data, options))
        preview.exec();
}

} // namespace report
