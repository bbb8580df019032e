// B2: title clicks in a W category window over 100 000 generated records, one column of each
// kind a clerk sorts by: the archive number (long shared beginnings, the window's own order),
// the document number, the title, an integer and a date, each click with the grid's repaint,
// against std::stable_sort of the same column's values (copied out beforehand) in the same
// direction. Medians of interleaved runs; the mark is the baseline × 1.5 + 20 ms.

#include "bench_records.h"
#include "bench_stats.h"
#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/query.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <functional>
#include <memory>

namespace {

template<typename T>
double stableSortMs(const std::vector<T> &values, bool descending)
{
    std::vector<T> copy = values;
    return millisecondsOf([&] {
        if (descending)
            std::stable_sort(copy.begin(), copy.end(), std::greater<T>());
        else
            std::stable_sort(copy.begin(), copy.end());
    });
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);

    BenchDatabase bench(rows);
    bench.handOver();
    Tfrm_base_dm dm(bench.dir.path());
    dm.DataModuleCreate();
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("bench");
    g.UserRights.irset = 1;

    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 768);
    w->show();
    QCoreApplication::processEvents();
    db::Query &q = *w->Qry1;
    DbGrid &grid = *w->dbgrid1;

    QTextStream out(stdout);
    out << "B2: " << q.recordCount() << " records\n";
    const int runs = benchRuns(5);
    struct Kind {
        const char *field;
        const char *name;
    };
    int missed = 0;
    for (const Kind &kind : {Kind{"AS14", "archive number"}, Kind{"AS01", "document number"}, Kind{"AS50", "title"},
                             Kind{"AI02", "integer"}, Kind{"AD01", "date"}}) {
        const char *field = kind.field;
        int position = -1;
        for (int i = 0; i < grid.columnCount(); ++i)
            if (grid.column(i)->fieldName() == QLatin1String(field))
                position = i;
        const int col = q.fieldIndex(QLatin1String(field));
        if (position < 0 || col < 0) {
            out << "  " << kind.name << " " << field << ": not in the grid\n";
            ++missed;
            continue;
        }
        // The column's values in the statement's order, as the baseline sorts them.
        std::vector<QString> texts;
        std::vector<qint64> integers;
        std::vector<double> reals;
        for (int r = 0; r < q.recordCount(); ++r) {
            const QVariant v = q.valueAt(r, col);
            texts.push_back(v.toString());
            integers.push_back(v.toLongLong());
            reals.push_back(v.toDouble());
        }
        const QMetaType::Type type = QMetaType::Type(q.valueAt(0, col).typeId());
        const auto baseline = [&](bool descending) {
            switch (type) {
            case QMetaType::LongLong: return stableSortMs(integers, descending);
            case QMetaType::Double: return stableSortMs(reals, descending);
            default: return stableSortMs(texts, descending);
            }
        };
        // A click sorts descending, the next ascending, the third back to the statement's order.
        std::vector<double> clicks, bare;
        for (int i = 0; i < runs; ++i) {
            for (bool descending : {true, false}) {
                bare.push_back(baseline(descending));
                clicks.push_back(millisecondsOf([&] {
                    w->dbgrid1TitleBtnClick(position, grid.column(position));
                    grid.viewport()->repaint();
                }));
            }
            w->dbgrid1TitleBtnClick(position, grid.column(position));
        }
        const double click = medianOf(clicks), base = medianOf(bare);
        const double mark = base * 1.5 + 20;
        missed += click > mark;
        out << "  " << kind.name << " " << field << " (" << QMetaType(type).name() << "): title click with repaint "
            << fixed(click, 1)
            << " ms, std::stable_sort " << fixed(base, 1) << " ms, B2 ratio " << fixed(click / base)
            << "; must (1.5x + 20 ms = " << fixed(mark, 1) << " ms): " << (click <= mark ? "met" : "NOT met")
            << ", goal (1.2x + 15 ms = " << fixed(base * 1.2 + 15, 1)
            << " ms): " << (click <= base * 1.2 + 15 ? "met" : "not met") << "\n";
    }
    out << "  B2 must on every column kind: " << (missed ? "NOT met" : "met") << "\n";
    w->close();
    return 0;
}
