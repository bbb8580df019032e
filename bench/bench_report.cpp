// P1: what a clerk waits for after "打印": from the print command of a W window over
// 100 000 records (the delivered 归档文件目录) to the first page painted in the preview,
// against the layout of the whole report, which the preview used to wait for (and paint)
// before it appeared. Medians of interleaved runs; the goal is the first page within 1 s.
// M1, measured first: the memory of that preview once the whole report is laid out (its peak
// over the memory before the first print command) and what stays after it closes, against
// the bytes the window's records take; several runs, median and worst. Must: at most 200 MB
// at the peak for 100 000 records (goal 100 MB), and the memory given back on closing.
// Then the engine's painting: the catalogue of 2 000 records laid out and painted into a
// PDF, against the same texts and lines painted straight into a QPdfWriter.
//
//   bench_report [rows]        (100000 by default)

#include "bench_records.h"
#include "bench_stats.h"
#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/report_services.h"
#include "db/query.h"
#include "report/report_layout.h"
#include "report/report_painter.h"
#include "report/report_preview.h"
#include "report/template_io.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using namespace report;

namespace {

// Hands each preview to `onShown` as it first shows: the benchmark connects to it there.
class PreviewCatcher : public QObject {
public:
    explicit PreviewCatcher(std::function<void(ReportPreview *)> onShown) : m_onShown(std::move(onShown))
    {
        qApp->installEventFilter(this);
    }
    ~PreviewCatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *preview = qobject_cast<ReportPreview *>(watched);
        if (event->type() != QEvent::Show || !preview || m_seen.contains(preview))
            return false;
        m_seen << preview;
        m_onShown(preview);
        return false;
    }

private:
    std::function<void(ReportPreview *)> m_onShown;
    QList<QObject *> m_seen;
};

// Notes when the preview's first page has been painted, then closes it, which stops the rest
// of its layout.
struct FirstPage {
    explicit FirstPage(const QElapsedTimer &clock)
        : catcher([this, &clock](ReportPreview *preview) {
              QObject::connect(preview, &ReportPreview::pagePainted, &catcher, [this, &clock, preview](int page) {
                  if (page != 0 || paintedAtMs >= 0)
                      return;
                  paintedAtMs = clock.nsecsElapsed() / 1e6;
                  QTimer::singleShot(0, preview, &QWidget::close);
              });
          })
    {
    }
    double paintedAtMs = -1;
    PreviewCatcher catcher;
};

// Closes the preview once its layout has ended, the whole report laid out.
struct WholeReport {
    WholeReport()
        : catcher([this](ReportPreview *preview) {
              QObject::connect(preview, &ReportPreview::layoutFinished, &catcher,
                               [this, preview](LayoutEnd, int laidOut) {
                                   pages = laidOut;
                                   QTimer::singleShot(0, preview, &QWidget::close);
                               });
          })
    {
    }
    int pages = 0;
    PreviewCatcher catcher;
};

struct PreviewMemory {
    double peakMB = 0;  // above the memory before the print command
    double afterMB = 0; // what stays once the preview has closed
    int pages = 0;
};

// `before` is the memory before the first preview: what a preview keeps after closing shows
// in the next one's figures too.
PreviewMemory wholePreviewMemory(CategoryWindow &w, double before)
{
    resetPeakMemory();
    WholeReport whole;
    w.actPrintN[2]->trigger();
    return {peakMemoryMB() - before, residentMemoryMB() - before, whole.pages};
}

double printToFirstPage(CategoryWindow &w)
{
    QElapsedTimer clock;
    clock.start();
    FirstPage first(clock);
    w.actPrintN[2]->trigger();
    return first.paintedAtMs;
}

ReportData records(int count)
{
    static const QStringList titles = {
        QStringLiteral("关于印发《档案管理工作规范》的通知"),
        QStringLiteral("关于召开年度档案工作会议的通知"),
        QStringLiteral("市人民政府办公室关于进一步加强机关档案工作、提高档案信息化水平、推进电子文件单套制归档试点工作的实施意见"),
        QStringLiteral("年度工作总结"),
    };
    auto t = std::make_shared<MemoryTable>(QStringList{"AS07", "AI01", "AI02", "AS02", "AS01", "AS50", "AD01", "AI03", "AS13"});
    for (int i = 0; i < count; ++i)
        t->addRow({QStringLiteral("W001"), 2024, i + 1, QStringLiteral("市档案局办公室"),
                   QStringLiteral("办发〔2024〕%1号").arg(i + 1), titles[i % titles.size()], QDate(2024, 1, 1).addDays(i % 360),
                   1 + i % 9, i % 11 == 0 ? QStringLiteral("复印件") : QString()});
    ReportData data;
    data.addTable(QStringLiteral("T"), t);
    data.setVariableCallback([](const QString &name, const RowContext &) -> std::optional<QVariant> {
        if (name == QLatin1String("AC03NAME"))
            return QStringLiteral("永久");
        if (name == QLatin1String("AC02NAME"))
            return QStringLiteral("办公室");
        return std::nullopt;
    });
    return data;
}

// The same texts and lines, painted as a program without a report engine would.
double paintStraight(const ReportDocument &doc, const QString &path)
{
    // The items in full before the clock starts: the baseline is the painting alone.
    std::vector<std::vector<DisplayItem>> pages;
    for (const PageDisplay &p : doc.pages)
        pages.push_back(p.items.inFull());
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    writer.setResolution(600);
    applyPageSetup(writer, doc.page);
    QPainter p(&writer);
    const double scale = writer.logicalDpiX() / 25.4;
    const QString total = QString::number(doc.pageCount());
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        p.save();
        p.scale(scale, scale);
        for (const DisplayItem &i : pages[std::size_t(page)]) {
            if (i.kind == DisplayItem::Kind::Line) {
                p.setPen(QPen(Qt::black, i.penWidth));
                p.drawLine(i.line);
            } else if (i.kind == DisplayItem::Kind::Rect) {
                p.setPen(QPen(Qt::black, i.penWidth));
                p.drawRect(i.rect);
            } else if (i.kind == DisplayItem::Kind::Text) {
                QString text = i.deferred;
                for (const TextLine &l : i.lines)
                    text += l.text;
                text.replace(QChar(kTotalPagesMarker), total);
                p.save();
                constexpr double k = kFontUnitsPerMm;
                p.scale(1 / k, 1 / k);
                p.setFont(doc.fonts[std::size_t(i.font)]);
                p.drawText(QRectF(i.rect.topLeft() * k, i.rect.size() * k).adjusted(k, k / 2, -k, -k / 2),
                           int(i.align) | Qt::TextWordWrap, text);
                p.restore();
            }
        }
        p.restore();
    }
    p.end();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QTextStream out(stdout);
    const int rows = benchArgument(argc, argv, 1, 100000);
    const QString catalogue = QStringLiteral(TOLM_SOURCE_DIR "/templates/W_PRINT/W_PRINT3.fr3");

    // P1: the print command of a W window over generated records, the real preview.
    BenchDatabase bench(rows);
    BenchProgram program(bench);
    Globals().UserRights.irprint = 1;
    QDir().mkpath(bench.dir.filePath(QStringLiteral("W_PRINT")));
    QFile::copy(catalogue, PrintTemplatePath(Category::W, 3));
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 768);
    w->show();
    w->actDoQuery->trigger();
    QCoreApplication::processEvents();
    const double recordsMB = w->Qry1->memoryBytes() / 1048576.0;
    const Template tpl = loadTemplate(PrintTemplatePath(Category::W, 3));
    int pages = 0;
    printToFirstPage(*w); // fonts and caches warm, as in a running program

    // M1: the whole preview's memory, and after it closes.
    std::vector<double> peaks, afters;
    int wholePages = 0;
    const double beforePreview = residentMemoryMB();
    for (int run = 0; run < benchRuns(3); ++run) {
        const PreviewMemory m = wholePreviewMemory(*w, beforePreview);
        peaks.push_back(m.peakMB);
        afters.push_back(m.afterMB);
        wholePages = m.pages;
    }
    out << "M1: preview of the whole report over " << w->Qry1->recordCount() << " records (" << wholePages
        << " pages), memory above that before the first print command, median (worst) of " << peaks.size() << " runs\n"
        << "  the window's records (the bytes its data set holds): " << fixed(recordsMB, 0) << " MB\n"
        << "  preview at its peak: " << fixed(medianOf(peaks), 0) << " MB (" << fixed(worstOf(peaks), 0)
        << " MB), ratio to the records " << fixed(medianOf(peaks) / recordsMB) << " (" << fixed(worstOf(peaks) / recordsMB)
        << ") (must: at most 200 MB, goal 100 MB)\n"
        << "  left after the preview closed: " << fixed(medianOf(afters), 0) << " MB (" << fixed(worstOf(afters), 0)
        << " MB), ratio to the records " << fixed(medianOf(afters) / recordsMB) << " (" << fixed(worstOf(afters) / recordsMB)
        << ")\n";
    out.flush();

    const Interleaved preview = interleave(
        benchRuns(3),
        [&] {
            return millisecondsOf([&] {
                const ReportDocument doc = layoutReport(tpl, w->printData());
                pages = doc.pageCount();
            });
        },
        [&] { return printToFirstPage(*w); });
    out << "P1: print command of a W window over " << w->Qry1->recordCount() << " records (归档文件目录, "
        << pages << " pages)\n"
        << "  layout of the whole report (what the preview waited for before it showed): "
        << fixed(preview.baselineMs(), 0) << " ms\n"
        << "  print command to the first painted preview page: " << fixed(preview.measuredMs(), 0) << " ms"
        << " (goal: within 1000 ms)\n"
        << "  P1 ratio (first page / whole layout): " << fixed(preview.ratio(), 3) << "\n";
    out.flush();
    w->close();
    w.reset();

    // The engine's painting against painting straight.
    const ReportData data = records(2000);
    QTemporaryDir dir;
    double bestLayout = 1e9, bestEngine = 1e9, bestStraight = 1e9;
    int listPages = 0;
    const Template list = loadTemplate(catalogue);
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const ReportDocument doc = layoutReport(list, data);
        const double layout = timer.nsecsElapsed() / 1e6;
        writePdf(doc, dir.filePath(QStringLiteral("engine.pdf")));
        const double engine = timer.nsecsElapsed() / 1e6;
        const double straight = paintStraight(doc, dir.filePath(QStringLiteral("straight.pdf")));
        bestLayout = std::min(bestLayout, layout);
        bestEngine = std::min(bestEngine, engine);
        bestStraight = std::min(bestStraight, straight);
        listPages = doc.pageCount();
    }
    out << "catalogue list of 2000 records, " << listPages << " pages (best of 3)\n"
        << "  layout alone: " << qRound(bestLayout) << " ms\n"
        << "  layout and painting into a PDF:                " << qRound(bestEngine) << " ms\n"
        << "  the same texts and lines painted straight:     " << qRound(bestStraight) << " ms\n"
        << "  ratio engine / straight: " << fixed(bestEngine / bestStraight) << " (goal at most 1.5)\n";
    return 0;
}
