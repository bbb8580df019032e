#include "report_preview.h"

#include "report_painter.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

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

} // namespace

// The pages one under the other, each painted only when it comes into view.
class PreviewPages : public QWidget {
public:
    explicit PreviewPages(ReportPreview *preview) : QWidget(preview), m_preview(preview)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    double pxPerMm() const { return logicalDpiX() / 25.4 * m_preview->m_zoom; }
    QSize pageSize() const
    {
        const PageSetup &p = m_preview->m_doc.page;
        return QSize(int(std::lround(p.width * pxPerMm())), int(std::lround(p.height * pxPerMm())));
    }
    QRect pageRect(int page) const
    {
        const QSize s = pageSize();
        return QRect(QPoint(std::max(kGap, (width() - s.width()) / 2), kGap + page * (s.height() + kGap)), s);
    }
    // The page at height y: each page with the gap above it.
    int pageAt(int y) const { return std::clamp(y / (pageSize().height() + kGap), 0, std::max(0, m_preview->m_shown - 1)); }

    void relayout()
    {
        const QSize s = pageSize();
        const int n = m_preview->m_shown;
        const int w = std::max(s.width() + 2 * kGap, parentWidget() ? parentWidget()->width() : 0);
        resize(w, kGap + n * (s.height() + kGap));
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), palette().color(QPalette::Dark));
        const ReportDocument &doc = m_preview->m_doc;
        const int first = pageAt(event->rect().top());
        for (int i = first; i < m_preview->m_shown && i < doc.pageCount(); ++i) {
            const QRect r = pageRect(i);
            if (r.top() > event->rect().bottom())
                break;
            if (!r.intersects(event->rect()))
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

private:
    ReportPreview *m_preview;
};

ReportPreview::ReportPreview(const ReportDocument &doc, const QString &title, QWidget *parent)
    : QDialog(parent), m_doc(doc)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + title);
    setWindowModality(Qt::ApplicationModal);
    m_shown = layoutRunning() ? 0 : doc.pageCount();

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    actPrint = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("打印"), this,
                              &ReportPreview::print);
    // While the layout runs: what it is doing, and the way to stop it.
    actCancel = bar->addAction(icon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this, &ReportPreview::reject);
    m_statusAction = bar->addWidget(new QLabel(QStringLiteral(" 正在排版… "), bar));
    bar->addSeparator();
    actFirst = bar->addAction(icon(QStyle::SP_MediaSkipBackward), QStringLiteral("首页"), this, [this] { goToPage(0); });
    actPrevious = bar->addAction(icon(QStyle::SP_MediaSeekBackward), QStringLiteral("上一页"), this,
                                 [this] { goToPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setRange(1, 1);
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(bar);
    bar->addWidget(m_pageCount);
    actNext = bar->addAction(icon(QStyle::SP_MediaSeekForward), QStringLiteral("下一页"), this,
                             [this] { goToPage(currentPage() + 1); });
    actLast = bar->addAction(icon(QStyle::SP_MediaSkipForward), QStringLiteral("末页"), this,
                             [this] { goToPage(m_shown - 1); });
    bar->addSeparator();
    actZoomOut = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-out")), QStringLiteral("缩小"), this,
                                [this] { setZoom(m_zoom / kZoomStep); });
    m_zoomLabel = new QLabel(bar);
    m_zoomLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1000%")));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_zoomLabel);
    actZoomIn = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-in")), QStringLiteral("放大"), this,
                               [this] { setZoom(m_zoom * kZoomStep); });
    actActualSize = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-original")), QStringLiteral("实际大小"), this,
                                   [this] { setZoom(1.0); });
    actFitWidth = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-width")), QStringLiteral("适合宽度"), this, [this] {
        const double full = m_pages->pageSize().width() / m_zoom;
        setZoom((m_scroll->viewport()->width() - 2 * kGap) / full);
    });
    actFitPage = bar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-best")), QStringLiteral("整页"), this, [this] {
        const QSizeF full = QSizeF(m_pages->pageSize()) / m_zoom;
        setZoom(std::min((m_scroll->viewport()->width() - 2 * kGap) / full.width(),
                         (m_scroll->viewport()->height() - 2 * kGap) / full.height()));
        goToPage(currentPage());
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pages = new PreviewPages(this);
    m_scroll->setWidget(m_pages);
    m_scroll->verticalScrollBar()->setSingleStep(40);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportPreview::scrolled);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != currentPage())
            goToPage(page - 1);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    // Maximised; its normal size fills the screen too, for desktops that do not maximise.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    setZoom(1.0);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::pagesLaidOut(int finishedPages)
{
    const int shown = std::clamp(finishedPages, 0, m_doc.pageCount());
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_pages->relayout();
    updateState();
}

void ReportPreview::layoutEnded()
{
    m_shown = m_doc.pageCount();
    m_pages->relayout(); // the page counts printed on the pages are known now
    updateState();
    emit layoutFinished(m_doc.end, m_doc.pageCount());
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
    {
        const QScopedValueRollback going(m_goingToPage, true);
        m_scroll->verticalScrollBar()->setValue(m_pages->pageRect(m_page).top() - kGap);
    }
    updateState();
}

void ReportPreview::scrolled(int value)
{
    if (!m_goingToPage)
        m_page = m_pages->pageAt(value);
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
    m_pageCount->setText(running ? QStringLiteral(" / 已排出 %1 页 ").arg(m_shown)
                                   : QStringLiteral(" / 共 %1 页 ").arg(m_shown));
    actFirst->setEnabled(page > 0);
    actPrevious->setEnabled(page > 0);
    actNext->setEnabled(page + 1 < m_shown);
    actLast->setEnabled(page + 1 < m_shown);
    actPrint->setEnabled(!running && m_shown > 0);
    actCancel->setVisible(running);
    m_statusAction->setVisible(running);
}

void ReportPreview::print()
{
    if (layoutRunning() || m_doc.pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        printer.setPrinterName(defaultPrinter);
    applyPageSetup(printer, m_doc.page);
    printer.setFullPage(true);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, m_doc.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A long report takes a while to hand to the printer: shown as it goes, and "取消" stops it.
    QProgressDialog progress(QStringLiteral("正在打印..."), QStringLiteral("取消"), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("打印"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    printDocument(m_doc, printer, [&progress](int printed, int total) {
        if (progress.maximum() != total)
            progress.setMaximum(total);
        progress.setValue(printed);
        return !progress.wasCanceled();
    });
}

void previewReport(const Template &tpl, const ReportData &data, QWidget *parent, const QString &title,
                   const std::function<void(const ReportDocument &)> &ended, const LayoutOptions &options)
{
    ReportDocument doc;
    doc.end = LayoutEnd::Running;
    ReportPreview preview(doc, title, parent);
    QElapsedTimer clock;
    clock.start();
    qint64 lastEvents = 0;
    LayoutOptions o = options;
    o.progress = [&](int finished) {
        if (options.progress && !options.progress(finished))
            return false;
        if (!preview.isVisible()) {
            if (finished < 1 || (finished < kShowAfterPages && clock.elapsed() < kShowAfterMs))
                return true;
            preview.pagesLaidOut(finished);
            preview.show();
        } else if (clock.elapsed() - lastEvents < kEventsEveryMs) {
            return true;
        } else {
            preview.pagesLaidOut(finished);
        }
        // The pages so far show and the preview answers its buttons while the rest is laid out.
        QCoreApplication::processEvents();
        lastEvents = clock.elapsed();
        return !preview.cancelled();
    };
    layoutReport(tpl, data, doc, o);
    preview.layoutEnded();
    if (preview.cancelled() || doc.end == LayoutEnd::Cancelled)
        return;
    if (ended)
        ended(doc);
    preview.exec();
}

} // namespace report
