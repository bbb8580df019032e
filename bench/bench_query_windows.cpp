// S1: the statistics window grouping 1 000 000 generated records by two columns with one sum,
// against the same grouped statement stepped raw on the same connection.
// C1: the combined query of N over 100 000 volumes with 5 items each (500 000 joined rows): the
// query and the first painted grid, against a raw step loop of the join into a compact row
// store; with the memory the data set keeps per joined row next to the row's raw values.
// Medians of interleaved runs.
//
//   bench_query_windows [records] [volumes]     (1000000 and 100000 by default)

#include "bench_records.h"
#include "bench_raw_load.h"
#include "bench_stats.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/query.h"
#include "db/row_store.h"
#include "query/AB_query.h"
#include "query/A_sum.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <memory>
#include <sqlcipher/sqlite3.h>

namespace {

void GenerateItems(db::Connection &c, int volumes, int perVolume)
{
    c.beginTrans();
    const QString sql = QStringLiteral("insert into N_B(AIID,BS01,BS02,BS14,BS50,BI01,BI02,BC01,BD01) "
                                       "values(:a,:s1,:s2,:s14,:s50,:i1,:i2,:c1,:d1)");
    for (int v = 1; v <= volumes; ++v) {
        for (int k = 1; k <= perVolume; ++k) {
            c.execute(sql, {{"a", v},
                            {"s1", QStringLiteral("图%1-%2").arg(v).arg(k)},
                            {"s2", QStringLiteral("设计院")},
                            {"s14", QStringLiteral("KJ-%1-%2").arg(v, 6, 10, QLatin1Char('0')).arg(k)},
                            {"s50", QStringLiteral("第%1卷第%2件施工图纸及说明").arg(v).arg(k)},
                            {"i1", k},
                            {"i2", 10 + k},
                            {"c1", 1 + k % 2},
                            {"d1", 40000.0 + v % 3000}});
        }
    }
    c.commitTrans();
}

void paint(QWidget *w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int records = benchArgument(argc, argv, 1, 1000000);
    const int volumes = benchArgument(argc, argv, 2, 100000);

    BenchDatabase bench(records);
    GenerateRecords(bench.connection, volumes, QStringLiteral("N_A"));
    GenerateItems(bench.connection, volumes, 5);
    BenchProgram program(bench);
    AppGlobals &g = Globals();
    g.UserRights.irprint = 1;
    g.UserRights.irexport = 1;
    QTextStream out(stdout);

    // S1: 年度 and 保管期限, the sum of the first number column (shown for the run).
    program.dm.conPublic.execute(QStringLiteral("update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD='AF01'"), {});
    {
        Tfrm_A_sum w(Category::W);
        w.ensureCreated();
        w.resize(1366, 768);
        w.show();
        w.dbcbClass1->setEditText(g.cache(Category::W).Captions[genericColumnIndex(QLatin1Char('A'), "AI01")]);
        w.dbcbClass2->setEditText(g.cache(Category::W).Captions[genericColumnIndex(QLatin1Char('A'), "AC03")]);
        w.dbcbClass4->setEditText(g.cache(Category::W).Captions[genericColumnIndex(QLatin1Char('A'), "AF01")]);
        QVariantMap params;
        const QString sql = w.SummarySql(&params);
        int rawRows = 0;
        const Interleaved run = interleave(
            benchRuns(5), [&] { return RawLoadMs(program.dm.conPublic, sql, {}, &rawRows); },
            [&] {
                return millisecondsOf([&] {
                    w.actDoQuery->trigger();
                    paint(w.dbgrid1->viewport());
                });
            });
        out << "S1: statistics over " << records << " records, " << w.Qry1->recordCount() << " groups ("
            << rawRows << " raw)\n"
            << "  raw grouped statement: " << fixed(run.baselineMs(), 1) << " ms\n"
            << "  run of the window with its painted grid: " << fixed(run.measuredMs(), 1) << " ms\n"
            << "  S1 ratio: " << fixed(run.ratio()) << " (goal ≤ 1.2)\n";
        w.close();
    }

    // C1: the combined query's whole result.
    {
        Tfrm_AB_query w(Category::N);
        w.actSetDoQuery->setChecked(false);
        w.ensureCreated();
        w.resize(1366, 768);
        w.show();
        QCoreApplication::processEvents();
        const QString sql = w.BaseSql + g.cache(Category::N).OrderByAB;
        int rawRows = 0;
        double valueBytes = 0;
        RawLoadMs(program.dm.conPublic, sql, {}, &rawRows, &valueBytes);
        w.Qry1->close();
        resetPeakMemory();
        const double before = peakMemoryMB();
        w.BuildCombinedQuery();
        const double kept = peakMemoryMB() - before;
        const Interleaved run = interleave(
            benchRuns(5), [&] { return RawLoadMs(program.dm.conPublic, sql, {}, &rawRows); },
            [&] {
                return millisecondsOf([&] {
                    w.BuildCombinedQuery();
                    paint(w.dbgrid1->viewport());
                });
            });
        out << "C1: combined query over " << volumes << " volumes, " << w.Qry1->recordCount() << " joined rows\n"
            << "  raw step loop of the join with its ORDER BY into a row store: " << fixed(run.baselineMs(), 1)
            << " ms\n"
            << "  query and first painted grid: " << fixed(run.measuredMs(), 1) << " ms\n"
            << "  C1 ratio: " << fixed(run.ratio()) << " (goal ≤ 1.35)\n"
            << "  memory per joined row: " << fixed(kept * 1024 * 1024 / std::max(1, rawRows), 0)
            << " bytes (peak growth) against " << fixed(valueBytes / std::max(1, rawRows), 0)
            << " bytes of raw values; ratio " << fixed(kept * 1024 * 1024 / std::max(1.0, valueBytes))
            << " (goal ≤ 2)\n";
        w.close();
    }
    return 0;
}
