// Exports a catalogue grid of 100 000 generated records (all 38 generic columns shown, three
// of them through code lists) with ExportGridToMSExcel to a file, and writes the very same
// texts with XlsxTableWriter directly in the same run. Prints both times and their ratio: what
// the export adds to the writing itself (reading the cells from the grid, pick names, CR
// removal, the data set kept on its row).

#include "bench_records.h"
#include "database_builder.h"
#include "auth/password_hash.h"
#include "core/base_export.h"
#include "core/base_var.h"
#include "db/connection.h"
#include "db/query.h"
#include "spreadsheet/xlsx_table_writer.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {



// The texts the export writes, collected beforehand (not timed).
std::vector<QStringList> collect(const DbGrid &grid, const db::Query &q)
{
    const QList<DbGridColumn *> columns = grid.visibleColumns();
    std::vector<QStringList> rows;
    rows.reserve(std::size_t(q.recordCount()) + 1);
    QStringList titles;
    for (const DbGridColumn *c : columns)
        titles << c->titleOrFieldName();
    rows.push_back(titles);
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        cells.reserve(columns.size());
        for (const DbGridColumn *c : columns)
            cells << c->displayText(r).remove(QLatin1Char('\r'));
        rows.push_back(cells);
    }
    return rows;
}

double writeDirectly(const std::vector<QStringList> &rows, const QString &path)
{
    QElapsedTimer t;
    t.start();
    spreadsheet::XlsxTableWriter writer(path);
    for (const QStringList &cells : rows)
        writer.writeRow(cells);
    writer.close();
    return t.nsecsElapsed() / 1e6;
}

double exportGrid(DbGrid &grid, const QString &path)
{
    QElapsedTimer t;
    t.start();
    ExportGridToMSExcel(&grid, path);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    BenchDatabase bench(rows);
    db::Connection &c = bench.connection;

    db::Query q(&c);
    q.setSql(QStringLiteral("select * from W_A a where 1=1 order by AS14"));
    q.open();
    q.setRecNo(q.recordCount() / 2);
    DbGrid grid;
    grid.setDataSet(&q);
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString field = genericColumnName(QLatin1Char('A'), i);
        DbGridColumn *column = grid.addColumn(field, QStringLiteral("字段") + field);
        if (field == QLatin1String("AC02") || field == QLatin1String("AC03"))
            column->setPickEntries({"1", "2", "3", "4", "5"}, {"永久", "长期", "短期", "定期30年", "定期10年"});
        else if (field == QLatin1String("AC10"))
            column->setPickEntries({"1", "2"}, {"在库", "借出"});
    }

    const std::vector<QStringList> texts = collect(grid, q);
    const QString direct = QDir(bench.dir.path()).filePath(QStringLiteral("direct.xlsx"));
    const QString exported = QDir(bench.dir.path()).filePath(QStringLiteral("export.xlsx"));
    std::vector<double> directMs, exportMs;
    for (int i = 0; i < 3; ++i) {
        directMs.push_back(writeDirectly(texts, direct));
        exportMs.push_back(exportGrid(grid, exported));
    }
    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    QTextStream out(stdout);
    out << "rows: " << q.recordCount() << ", columns: " << grid.visibleColumns().size() << "\n"
        << "XlsxTableWriter with the same texts: " << best(directMs) << " ms\n"
        << "ExportGridToMSExcel to a file: " << best(exportMs) << " ms\n"
        << "time ratio (export / direct writing): " << QString::number(best(exportMs) / best(directMs), 'f', 2) << "\n"
        << "data set on its row afterwards: " << (q.recNo() == q.recordCount() / 2 ? "yes" : "NO") << "\n";
    return 0;
}
