// I1: imports a sheet of 100 000 rows × 38 columns (.xlsx) into W_A through the mapping of
// every column (reader process, conversions, code lists, one transaction), against the
// project's reader alone plus a prepared insert of the same rows in one transaction.

#include "bench_records.h"
#include "bench_stats.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/connection.h"
#include "db/query.h"
#include "import/import_run.h"
#include "spreadsheet/spreadsheet_reader.h"
#include "spreadsheet/xlsx_table_writer.h"

#include <QApplication>
#include <QTextStream>
#include <sqlcipher/sqlite3.h>

namespace {

class SilentPresenter : public MessagePresenter {
public:
    MessageAnswer present(MessageKind, const QString &, const QString &) override { return MessageAnswer::Ok; }
};

QString cellText(QChar type, int row, int column)
{
    switch (type.unicode()) {
    case 'I':
        return QString::number(row + column);
    case 'F':
        return QString::number(row * 0.5 + column, 'f', 2);
    case 'C':
        return QStringLiteral("名称%1").arg((row + column) % 7);
    case 'D':
        return QStringLiteral("2024%1%2").arg(1 + row % 12, 2, 10, QLatin1Char('0')).arg(1 + row % 28, 2, 10, QLatin1Char('0'));
    default:
        return QStringLiteral("文本%1-%2").arg(row).arg(column);
    }
}

double baseline(db::Connection &c, const QString &path)
{
    QElapsedTimer t;
    t.start();
    const spreadsheet::SheetTable table = spreadsheet::SpreadsheetReader(path).readSheet(0);
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_DETAIL"))
        QTextStream(stderr) << "  reader alone: " << t.nsecsElapsed() / 1e6 << " ms\n";
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        columns << genericColumnName(QLatin1Char('A'), i);
        marks << QStringLiteral("?");
    }
    c.beginTrans();
    const QString sql =
        QStringLiteral("insert into W_A (%1) values (%2)").arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &stmt, nullptr);
    // The cheapest way to get the same rows into the typed columns: texts as they are,
    // integer, number and date texts read as plain numbers (a date "20240105" as that
    // integer), and code columns a small integer, as there is no code list to look a name
    // up in. Every row must go in: a refused row costs less than a written one and would
    // flatter the baseline.
    std::array<char, kGenericColumnCount> types{};
    for (int i = 0; i < kGenericColumnCount; ++i)
        types[std::size_t(i)] = char(genericColumnName(QLatin1Char('A'), i).at(1).unicode());
    for (int r = 1; r < table.rowCount(); ++r) {
        for (int i = 0; i < kGenericColumnCount; ++i) {
            const QString text = table.cell(r, i);
            switch (types[std::size_t(i)]) {
            case 'S':
                sqlite3_bind_text16(stmt, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
                break;
            case 'F':
                sqlite3_bind_double(stmt, i + 1, text.toDouble());
                break;
            case 'C':
                sqlite3_bind_int64(stmt, i + 1, text.size());
                break;
            default:
                sqlite3_bind_int64(stmt, i + 1, text.toLongLong());
                break;
            }
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            qFatal("baseline insert refused: %s", sqlite3_errmsg(c.handle()));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    c.commitTrans();
    const double ms = t.nsecsElapsed() / 1e6;
    c.execute(QStringLiteral("delete from W_A"));
    return ms;
}

double measured(db::Connection &c, const QString &path)
{
    QElapsedTimer t;
    t.start();
    ImportSheet sheet;
    db::Query lengths(&c);
    sheet.load(path, ImportSheet::LongestText(lengths, QStringLiteral("W_A")));
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_DETAIL"))
        QTextStream(stderr) << "  reader process: " << t.nsecsElapsed() / 1e6 << " ms\n";
    ImportMapping mapping = MakeImportMapping(QLatin1Char('A'));
    for (int i = 0; i < kGenericColumnCount; ++i)
        mapping[std::size_t(i)].SheetColumn = sheet.columns.value(i);
    db::Query work(&c), append(&c);
    ImportRun run(Category::W, QLatin1Char('A'), work, append);
    run.filePath = path;
    QElapsedTimer e;
    e.start();
    run.execute(sheet, mapping);
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_DETAIL"))
        QTextStream(stderr) << "  import run: " << e.nsecsElapsed() / 1e6 << " ms\n";
    const double ms = t.nsecsElapsed() / 1e6;
    c.execute(QStringLiteral("delete from W_A"));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);

    BenchDatabase bench(0);
    bench.handOver();
    Tfrm_base_dm dm(bench.dir.path());
    dm.DataModuleCreate();
    SilentPresenter presenter;
    SetMessagePresenter(&presenter);
    ImportSheet::SetReaderProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/tolm-sheetreader"));

    const QString path = QDir(bench.dir.path()).filePath(QStringLiteral("import.xlsx"));
    {
        spreadsheet::XlsxTableWriter writer(path);
        QStringList header;
        for (int i = 0; i < kGenericColumnCount; ++i)
            header << QStringLiteral("列%1").arg(i);
        writer.writeRow(header);
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int i = 0; i < kGenericColumnCount; ++i)
                cells << cellText(genericColumnName(QLatin1Char('A'), i).at(1), r, i);
            writer.writeRow(cells);
        }
        writer.close();
    }

    const Interleaved r = interleave(benchRuns(3), [&] { return baseline(dm.conPublic, path); },
                                     [&] { return measured(dm.conPublic, path); });
    QTextStream out(stdout);
    out << "I1: " << rows << " rows x 38 columns from .xlsx into W_A\n"
        << "  reader alone plus a prepared insert in one transaction: " << fixed(r.baselineMs(), 1) << " ms\n"
        << "  import (reader process, mapping, conversions, code lists, appends): " << fixed(r.measuredMs(), 1) << " ms\n"
        << "  I1 ratio (import / baseline): " << fixed(r.ratio()) << "\n";
    SetMessagePresenter(nullptr);
    return 0;
}
