// L1: the opening of the W loan ledger over generated loans, one per generated record (its
// creation, the query panel from the metadata, the ledger query at show and the first painted
// grid), against a raw sqlite3 step loop of the same joined statement, ORDER BY included, into
// a compact row store on the same connection. Medians of interleaved runs.
// L2: the optimal column widths of the ledger's printout over the same loans (every visible
// column measured over every row), against one plain pass that reads the text of every
// visible cell as the grid shows it, the least any measuring must do.
//
//   bench_lending [rows]        (100000 by default)

#include "bench_records.h"
#include "bench_raw_load.h"
#include "bench_stats.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/connection.h"
#include "db/dates.h"
#include "db/row_store.h"
#include "lending/borrow_ledger.h"
#include "report/grid_printer.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace {

// One loan per record: open and returned ones, borrow dates over two years, every third
// without a due date.
void GenerateLoans(db::Connection &c)
{
    static const QStringList borrowers = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                                          QStringLiteral("赵六"), QStringLiteral("办公室"), QStringLiteral("财务科")};
    const QList<qint64> keys = [&] {
        QList<qint64> list;
        sqlite3_stmt *stmt = c.prepare(QStringLiteral("select AIID from W_A"), {});
        while (sqlite3_step(stmt) == SQLITE_ROW)
            list << sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return list;
    }();
    c.beginTrans();
    const QString sql = QStringLiteral("insert into W_aborrow(AIID,SUSER,SAIM,DSDATE,DEDATE,DSJEDATE,ISTATE,SREMARK) "
                                       "values(:k,:u,:a,:s,:e,:j,:st,:r)");
    const double first = db::toDaySerial(QDate(2023, 1, 1));
    for (int i = 0; i < keys.size(); ++i) {
        const double start = first + i % 730;
        const bool returned = i % 4 == 0;
        c.execute(sql, {{"k", keys[i]},
                        {"u", borrowers[i % borrowers.size()]},
                        {"a", QStringLiteral("查阅")},
                        {"s", start},
                        {"e", i % 3 == 0 ? QVariant() : QVariant(start + 14)},
                        {"j", returned ? QVariant(start + 10) : QVariant()},
                        {"st", returned ? 2 : 1},
                        {"r", i % 10 == 0 ? QVariant(QStringLiteral("复印件")) : QVariant()}});
    }
    c.commitTrans();
}

struct Opening {
    double ms = 0;
    int shown = 0;
    QString statement;
};

Opening openLedger()
{
    Opening o;
    QElapsedTimer t;
    t.start();
    auto w = std::make_unique<Tfrm_borrow_ledger>(Category::W);
    w->setPanelScreenWidth(1366);
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 768);
    w->show();
    w->dbgrid1->viewport()->repaint();
    o.ms = t.nsecsElapsed() / 1e6;
    o.shown = w->Qry1->recordCount();
    o.statement = w->Qry1->sql();
    w->close();
    w.reset();
    QCoreApplication::processEvents();
    return o;
}

struct Widths {
    Interleaved run;
    int columns = 0;
};

Widths measureLedgerWidths()
{
    auto w = std::make_unique<Tfrm_borrow_ledger>(Category::W);
    w->show();
    const DbGrid &grid = *w->dbgrid1;
    const auto columns = grid.visibleColumns();
    const int rows = w->Qry1->recordCount();
    qsizetype sink = 0;
    report::GridPrintOptions options;
    options.fitToPageWidth = true;
    Widths r;
    r.columns = int(columns.size());
    r.run = interleave(
        benchRuns(5),
        [&] {
            return millisecondsOf([&] {
                for (const DbGridColumn *c : columns)
                    for (int row = 0; row < rows; ++row)
                        sink += c->displayText(row).size();
            });
        },
        [&] { return millisecondsOf([&] { sink += report::buildGridReport(grid, options).tpl.bands.size(); }); });
    w->close();
    return sink >= 0 ? r : Widths();
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);

    BenchDatabase bench(rows);
    GenerateLoans(bench.connection);
    BenchProgram program(bench);

    const Opening first = openLedger(); // warms the caches
    int rawRows = 0;
    const Interleaved opening = interleave(
        benchRuns(7), [&] { return RawLoadMs(program.dm.conPublic, first.statement, {}, &rawRows); },
        [&] { return openLedger().ms; });

    // The data set sorts a plain trailing ORDER BY itself after the fetch; so also against the
    // fetch alone, without the engine's sort.
    QString unordered = first.statement;
    unordered.truncate(unordered.lastIndexOf(QStringLiteral(" order by"), -1, Qt::CaseInsensitive));
    int unorderedRows = 0;
    const Interleaved fetchOnly = interleave(
        benchRuns(5), [&] { return RawLoadMs(program.dm.conPublic, unordered, {}, &unorderedRows); },
        [&] { return openLedger().ms; });

    QTextStream out(stdout);
    out << "L1: " << rawRows << " loans joined to " << rows << " records (ledger shows " << first.shown << ")\n"
        << "  raw step loop of the ledger statement with its ORDER BY into a row store: "
        << fixed(opening.baselineMs(), 1) << " ms\n"
        << "  whole opening of the ledger to its first painted grid: " << fixed(opening.measuredMs(), 1) << " ms\n"
        << "  L1 ratio (opening / raw): " << fixed(opening.ratio()) << " (goal: at most 1.35)\n"
        << "  raw step loop without the ORDER BY: " << fixed(fetchOnly.baselineMs(), 1) << " ms; opening "
        << fixed(fetchOnly.measuredMs(), 1) << " ms; ratio " << fixed(fetchOnly.ratio()) << "\n";

    const Widths widths = measureLedgerWidths();
    out << "L2: optimal widths of " << widths.columns << " printed columns over " << first.shown << " loans\n"
        << "  reading every visible cell's text: " << fixed(widths.run.baselineMs(), 1) << " ms\n"
        << "  the printout's optimal column widths: " << fixed(widths.run.measuredMs(), 1) << " ms\n"
        << "  L2 ratio (widths / reading): " << fixed(widths.run.ratio()) << " (goal: at most 1.5)\n";
    return 0;
}
