// B4: exports a catalogue grid of 100 000 generated records (all 38 generic columns shown,
// three of them through code lists) with ExportGridToMSExcel to a file, against a direct
// constant-memory libxlsxwriter write of the very same cells (texts made into UTF-8
// beforehand, integers and numbers as number cells, dates as date cells) in the same run.
// Medians of interleaved runs: what the export adds to the writing itself (reading the cells
// from the row store, typing them, code names, CR removal, the data set kept on its row).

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



// A cell the export writes, collected beforehand (not timed): a text, a number or a date
// (a day serial of the 1900 date system).
struct DirectCell {
    enum Kind { Text, Number, Date } kind = Text;
    double number = 0;
    std::string text;
};

std::vector<std::vector<DirectCell>> collect(const DbGrid &grid, const db::Query &q)
{
    const QList<DbGridColumn *> columns = grid.visibleColumns();
    std::vector<std::vector<DirectCell>> rows;
    rows.reserve(std::size_t(q.recordCount()) + 1);
    std::vector<DirectCell> titles;
    for (const DbGridColumn *c : columns)
        titles.push_back({DirectCell::Text, 0, c->titleOrFieldName().toStdString()});
    rows.push_back(std::move(titles));
    for (int r = 0; r < q.recordCount(); ++r) {
        std::vector<DirectCell> cells;
        cells.reserve(std::size_t(columns.size()));
        for (const DbGridColumn *c : columns) {
            const QVariant value = q.valueAt(r, c->fieldIndex());
            const db::FieldKind kind = q.fieldDef(c->fieldIndex()).kind;
            const bool number = !value.isNull() && value.typeId() != QMetaType::QString;
            if (c->keyList().isEmpty() && number && kind == db::FieldKind::Date)
                cells.push_back({DirectCell::Date, value.toDouble() < 61 ? value.toDouble() - 1 : value.toDouble(), {}});
            else if (c->keyList().isEmpty() && number)
                cells.push_back({DirectCell::Number, value.toDouble(), {}});
            else
                cells.push_back({DirectCell::Text, 0, c->displayText(r).remove(QLatin1Char('\r')).toStdString()});
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The cells written one by one with the library's own calls, empty texts left out.
double writeDirectly(const std::vector<std::vector<DirectCell>> &rows, const QString &path)
{
    return millisecondsOf([&] {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook *workbook = workbook_new_opt(file.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *date = workbook_add_format(workbook);
        format_set_num_format(date, "yyyy-mm-dd");
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                const DirectCell &cell = rows[r][c];
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                if (cell.kind == DirectCell::Number)
                    worksheet_write_number(sheet, row, col, cell.number, nullptr);
                else if (cell.kind == DirectCell::Date)
                    worksheet_write_number(sheet, row, col, cell.number, date);
                else if (!cell.text.empty())
                    worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
            }
        }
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

    const std::vector<std::vector<DirectCell>> cells = collect(grid, q);
    const QString direct = QDir(bench.dir.path()).filePath(QStringLiteral("direct.xlsx"));
    const QString exported = QDir(bench.dir.path()).filePath(QStringLiteral("export.xlsx"));
    const Interleaved run = interleave(
        benchRuns(3), [&] { return writeDirectly(cells, direct); }, [&] { return exportGrid(grid, exported); });
    QTextStream out(stdout);
    out << "B4: " << q.recordCount() << " rows x " << grid.visibleColumns().size() << " columns\n"
        << "  direct constant-memory libxlsxwriter write of the same cells: " << fixed(run.baselineMs(), 0) << " ms\n"
        << "  ExportGridToMSExcel to a file: " << fixed(run.measuredMs(), 0) << " ms\n"
        << "  B4 ratio (export / direct): " << fixed(run.ratio()) << "\n"
        << "  data set on its row afterwards: " << (q.recNo() == q.recordCount() / 2 ? "yes" : "NO") << "\n";
    return 0;
}
