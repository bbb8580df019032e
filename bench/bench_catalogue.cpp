// The catalogue query of a category window on 100 000 generated records: the window builds
// its conditions, opens Qry1 with BaseSql, the conditions and the category's order, and the
// grid paints its first rows. Compared with a raw sqlite3 step loop over the same statement
// in the same run; also the whole opening of the window (creation, layout, query, first paint)
// and a query narrowed by a tree click.

#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "bench_records.h"
#include "database_builder.h"
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_key.h"
#include "db/query.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
#include <algorithm>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {



// Steps through every row and reads every column once, as the data set's fetch does.
double rawLoop(db::Connection &c, const QString &sql, const QVariantMap &params, int *rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *stmt = c.prepare(sql, params);
    const int cols = sqlite3_column_count(stmt);
    qint64 checksum = 0;
    *rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++*rows;
        for (int i = 0; i < cols; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: checksum += sqlite3_column_int64(stmt, i); break;
            case SQLITE_FLOAT: checksum += qint64(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT: checksum += sqlite3_column_bytes(stmt, i) ? sqlite3_column_text(stmt, i)[0] : 0; break;
            default: break;
            }
        }
    }
    sqlite3_finalize(stmt);
    if (checksum == 42)
        QTextStream(stdout) << "";
    return t.nsecsElapsed() / 1e6;
}

double best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    BenchDatabase bench(rows);
    const QByteArray &key = bench.key;
    QTemporaryDir &dir = bench.dir;
    bench.connection.close();
    qputenv(db::DatabaseKey::environmentVariable(), key);
    Tfrm_base_dm dm(dir.path());
    dm.DataModuleCreate();
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("bench");
    g.UserRights.irset = 1;

    // The whole opening: creation, layout from the metadata, the query at show, first paint.
    std::vector<double> opening;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
        w->setWindowState(Qt::WindowNoState);
        w->resize(1366, 768);
        w->show();
        w->dbgrid1->viewport()->repaint();
        opening.push_back(t.nsecsElapsed() / 1e6);
        w->close();
    }

    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->setWindowState(Qt::WindowNoState);
    w->resize(1366, 768);
    w->actSetDoQuery->setChecked(false);
    w->show();
    QCoreApplication::processEvents();

    const QString statement = w->BaseSql + g.cache(Category::W).OrderBy;
    int rawRows = 0;
    rawLoop(dm.conPublic, statement, {}, &rawRows); // warm the page cache
    std::vector<double> raw, query;
    for (int i = 0; i < 3; ++i) {
        raw.push_back(rawLoop(dm.conPublic, statement, {}, &rawRows));
        QElapsedTimer t;
        t.start();
        w->BuildCatalogueQuery();
        w->dbgrid1->viewport()->repaint();
        query.push_back(t.nsecsElapsed() / 1e6);
    }
    const int shown = w->Qry1->recordCount();
    const std::size_t memory = w->Qry1->memoryBytes();

    // A tree click: the year node narrows to a twenty-fifth of the rows.
    QTreeWidgetItem *year = w->tv1->topLevelItem(w->tv1->topLevelItemCount() - 1);
    std::vector<double> click, clickRaw;
    int clickRows = 0;
    for (int i = 0; i < 3; ++i) {
        w->tv1->setCurrentItem(year);
        QElapsedTimer t;
        t.start();
        w->tv1Click();
        w->dbgrid1->viewport()->repaint();
        click.push_back(t.nsecsElapsed() / 1e6);
        clickRaw.push_back(rawLoop(dm.conPublic, w->BaseSql + w->WhereSql.text + g.cache(Category::W).OrderBy,
                                   w->WhereSql.params, &clickRows));
    }
    const int clickShown = w->Qry1->recordCount();
    w->close();

    QTextStream out(stdout);
    out << "rows: " << rawRows << " (window shows " << shown << ")\n"
        << "raw sqlite3 step loop of the catalogue statement: " << best(raw) << " ms\n"
        << "catalogue query (BuildCatalogueQuery + grid paints its first rows): " << best(query) << " ms\n"
        << "time ratio (window / raw): " << QString::number(best(query) / best(raw), 'f', 2) << "\n"
        << "whole opening of the window (create, lay out, query, first paint): " << best(opening) << " ms\n"
        << "tree click on a year (" << clickShown << " of " << clickRows << " rows): " << best(click) << " ms, raw "
        << best(clickRaw) << " ms, ratio " << QString::number(best(click) / best(clickRaw), 'f', 2) << "\n"
        << "data set memory per row: " << QString::number(double(memory) / std::max(1, shown), 'f', 0)
        << " bytes\n";
    return 0;
}
