// B4: exports a catalogue grid of 100 000 generated records (all 38 generic columns shown,
// three of them through code lists) with ExportGridToMSExcel to a file, against a direct
// constant-memory libxlsxwriter write of the very same texts (made into UTF-8 beforehand) in
// the same run. Medians of interleaved runs: what the export adds to the writing itself
// (reading the cells from the row store, code names, CR removal, the data set kept on its row).

#include "bench_records.h"
#include "bench_stats.h"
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
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>
#include <xlsxwriter.h>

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

// The texts as UTF-8, written cell by cell with the library's own calls, empty cells left out.
double writeDirectly(const std::vector<std::vector<std::string>> &rows, const QString &path)
{
    return millisecondsOf([&] {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].empty())
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].c_str(), nullptr);
        workbook_close(workbook);
    });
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
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);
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

    std::vector<std::vector<std::string>> texts;
    for (const QStringList &row : collect(grid, q)) {
        std::vector<std::string> cells;
        for (const QString &cell : row)
            cells.push_back(cell.toStdString());
        texts.push_back(std::move(cells));
    }
    const QString direct = QDir(bench.dir.path()).filePath(QStringLiteral("direct.xlsx"));
    const QString exported = QDir(bench.dir.path()).filePath(QStringLiteral("export.xlsx"));
    const Interleaved run = interleave(
        benchRuns(3), [&] { return writeDirectly(texts, direct); }, [&] { return exportGrid(grid, exported); });
    QTextStream out(stdout);
    out << "B4: " << q.recordCount() << " rows x " << grid.visibleColumns().size() << " columns\n"
        << "  direct constant-memory libxlsxwriter write of the same texts: " << fixed(run.baselineMs(), 0) << " ms\n"
        << "  ExportGridToMSExcel to a file: " << fixed(run.measuredMs(), 0) << " ms\n"
        << "  B4 ratio (export / direct): " << fixed(run.ratio()) << "\n"
        << "  data set on its row afterwards: " << (q.recNo() == q.recordCount() / 2 ? "yes" : "NO") << "\n";
    return 0;
}
