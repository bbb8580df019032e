// B1 / B1m: the whole opening of a W category window over generated records (creation, layout
// from the metadata, the query at show, the first painted grid), against a raw sqlite3 step
// loop of the same statement, ORDER BY included, into a compact row store on the same
// connection. Medians of interleaved runs; with 1 000 000 records also the process's peak
// memory while a window opens, and its resident memory before a window opens, with it open
// and after "关闭" has closed it (must: within 60 MB of before). Then a tree click, against
// the raw loop of its statement.
//
//   bench_opening [rows]        (100000 by default)

#include "bench_records.h"
#include "bench_raw_load.h"
#include "bench_stats.h"
#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/connection.h"
#include "db/order_by.h"
#include "db/query.h"
#include "db/row_store.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QTreeWidget>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace {

struct Opening {
    double toGridMs = 0; // creation to the first painted grid
    double toIdleMs = 0; // and until the work left for after it is done
    double openMB = 0;   // the process's resident memory with the window open
    double closedMB = 0; // and once "关闭" has closed it and the program is idle again
    int shown = 0;
    QString statement; // what the window ran, its order included
};

// Notes when the first paint of a widget has ended: the filter delivers the paint itself.
class PaintEnd : public QObject {
public:
    explicit PaintEnd(const QElapsedTimer &clock) : m_clock(clock) {}
    double endedAtMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || endedAtMs >= 0)
            return false;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        endedAtMs = m_clock.nsecsElapsed() / 1e6;
        return true;
    }

private:
    const QElapsedTimer &m_clock;
};

Opening openWindow()
{
    Opening o;
    QElapsedTimer t;
    t.start();
    PaintEnd painted(t);
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 768);
    w->dbgrid1->viewport()->installEventFilter(&painted); // after the window's own filters: it runs first
    w->show();
    while (painted.endedAtMs < 0 && t.elapsed() < 60000)
        QCoreApplication::processEvents();
    o.toGridMs = painted.endedAtMs;
    QCoreApplication::processEvents();
    o.toIdleMs = t.nsecsElapsed() / 1e6;
    o.shown = w->Qry1->recordCount();
    o.statement = w->Qry1->sql();
    o.openMB = residentMemoryMB();
    w->close(); // as "关闭" does in the program (run under this name it would ask to end it)
    w.reset();
    QCoreApplication::processEvents();
    o.closedMB = residentMemoryMB();
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);
    const bool million = rows >= 1000000;
    const char *name = million ? "B1m" : "B1";

    BenchDatabase bench(rows);
    BenchProgram program(bench);
    AppGlobals &g = Globals();
    g.UserRights.irset = 1;

    // The first opening warms the caches; its peak memory is the process's with one window.
    resetPeakMemory();
    const double before = peakMemoryMB();
    const double residentBefore = residentMemoryMB();
    const Opening first = openWindow();
    const double peak = peakMemoryMB();

    const QString statement = first.statement;
    int rawRows = 0, unorderedRows = 0;
    std::vector<double> idle, unordered, closeds;
    const auto split = db::splitTrailingOrderBy(statement);
    const Interleaved opening = interleave(
        benchRuns(million ? 3 : 7),
        [&] {
            if (split)
                unordered.push_back(RawLoadMs(program.dm.conPublic, split->statement, {}, &unorderedRows));
            return RawLoadMs(program.dm.conPublic, statement, {}, &rawRows);
        },
        [&] {
            const Opening o = openWindow();
            idle.push_back(o.toIdleMs);
            closeds.push_back(o.closedMB);
            return o.toGridMs;
        });

    QTextStream out(stdout);
    out << name << ": " << rawRows << " records (window shows " << first.shown << ")\n"
        << "  raw step loop of the catalogue statement with its ORDER BY into a row store: "
        << fixed(opening.baselineMs(), 1) << " ms\n"
        << "  whole opening of the window to its first painted grid: " << fixed(opening.measuredMs(), 1) << " ms"
        << " (work left for after it done at " << fixed(medianOf(idle), 1) << " ms)\n"
        << "  " << name << " ratio (opening / raw): " << fixed(opening.ratio()) << "\n";
    if (split)
        out << "  (for comparison: the raw loop without the ORDER BY, " << fixed(medianOf(unordered), 1)
            << " ms; opening / that: " << fixed(opening.measuredMs() / medianOf(unordered)) << ")\n";
    if (million)
        out << "  " << name << " peak memory of the process while a window opens: " << fixed(peak, 0)
            << " MB (before it: " << fixed(before, 0) << " MB)\n";
    // What stays with the process after "关闭", against its size before the first window:
    // that window's figures, and what the later ones (after the raw loops between them) leave.
    std::vector<double> kept;
    for (double closed : closeds)
        kept.push_back(closed - residentBefore);
    out << "  " << name << " resident memory of the process: before the first window " << fixed(residentBefore, 1)
        << " MB, with it open " << fixed(first.openMB, 1) << " MB, after 关闭 " << fixed(first.closedMB, 1)
        << " MB (kept " << fixed(first.closedMB - residentBefore, 1) << " MB); after 关闭 of the later windows "
        << fixed(medianOf(closeds), 1) << " MB (kept " << fixed(medianOf(kept), 1) << " MB, worst "
        << fixed(worstOf(kept), 1) << " MB) (must: kept at most 60 MB)\n";
    out.flush();

    if (!million) {
        // A tree click: the last year node narrows the rows to a twenty-fifth.
        std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
        w->setWindowState(Qt::WindowNoState);
        w->resize(1366, 768);
        w->show();
        QElapsedTimer wait;
        wait.start();
        while (w->tv1->topLevelItemCount() == 0 && wait.elapsed() < 60000)
            QCoreApplication::processEvents();
        QTreeWidgetItem *year = w->tv1->topLevelItem(w->tv1->topLevelItemCount() - 1);
        w->tv1->setCurrentItem(year);
        w->tv1Click();
        int clickRows = 0;
        const Interleaved click = interleave(
            benchRuns(5),
            [&] {
                return RawLoadMs(program.dm.conPublic, w->BaseSql + w->WhereSql.text + g.cache(Category::W).OrderBy,
                               w->WhereSql.params, &clickRows);
            },
            [&] {
                w->tv1->setCurrentItem(year);
                return millisecondsOf([&] {
                    w->tv1Click();
                    w->dbgrid1->viewport()->repaint();
                });
            });
        out << "  tree click on a year (" << w->Qry1->recordCount() << " rows): " << fixed(click.measuredMs(), 1)
            << " ms, raw " << fixed(click.baselineMs(), 1) << " ms, ratio " << fixed(click.ratio()) << "\n";
        w->close();
    }
    return 0;
}
