// Opens the catalogue statement of a category window on 100 000 generated records through
// Query and DataSetModel, reading every cell's display text once, and the same statement
// through a raw sqlite3 step loop in the same run. Prints the time ratio and the memory the
// data set holds per row against the size of the raw values.

#include "bench_records.h"
#include "bench_stats.h"
#include "database_builder.h"
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/data_set_model.h"
#include "db/query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace {

// Read once, before main() starts, and shared by all three loops, so setting BENCH_SQL changes the
// raw and the measured side alike.
const QString kStatement = qEnvironmentVariableIsSet("BENCH_SQL") ? qEnvironmentVariable("BENCH_SQL") : QStringLiteral("select * from W_A a where 1=1 order by AS14");


struct RawResult {
    double ms = 0;
    // The bare size of the values: 8 bytes for an integer or a float, the UTF-8 length for a text,
    // nothing for a null. An integer beside a text of 5 bytes makes 13.
    double bytesPerRow = 0;
    int rows = 0;
};

// The same loop, but every cell made into a QString as any Qt view of the rows needs.
double rawToStrings(db::Connection &c)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *stmt = c.prepare(kStatement, {});
    const int cols = sqlite3_column_count(stmt);
    qint64 checksum = 0;
    // SQLite turns numbers into text on request here, so this loop pays for number formatting as
    // well as for building the strings; a null becomes an empty string.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < cols; ++i)
            checksum += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i))
                            .size();
    sqlite3_finalize(stmt);
    // Using the sum in a condition keeps the compiler from dropping the conversions as unused
    // work; what is printed is empty either way.
    if (checksum == 42)
        QTextStream(stdout) << "";
    return t.nsecsElapsed() / 1e6;
}

RawResult rawLoop(db::Connection &c)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *stmt = c.prepare(kStatement, {});
    const int cols = sqlite3_column_count(stmt);
    RawResult r;
    qint64 bytes = 0;
    qint64 checksum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++r.rows;
        for (int i = 0; i < cols; ++i) {
            // The type is asked for before any value is read, because after a conversion by SQLite
            // the reported type is no longer defined.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: checksum += sqlite3_column_int64(stmt, i); bytes += 8; break;
            case SQLITE_FLOAT: checksum += qint64(sqlite3_column_double(stmt, i)); bytes += 8; break;
            case SQLITE_TEXT: {
                const unsigned char *s = sqlite3_column_text(stmt, i);
                const int n = sqlite3_column_bytes(stmt, i);
                // Touches the first byte only if there is one, so an empty text adds nothing to
                // the sum.
                checksum += n ? s[0] : 0;
                bytes += n;
                break;
            }
            default: break;
            }
        }
    }
    sqlite3_finalize(stmt);
    r.ms = t.nsecsElapsed() / 1e6;
    // A statement that returns no rows gives 0 here instead of a division by zero.
    r.bytesPerRow = r.rows ? double(bytes) / r.rows : 0;
    if (checksum == 42)
        QTextStream(stdout) << ""; // keep the reads
    return r;
}

// Returns the time for opening the query and reading all cells. The time written to openMs is a
// part of it, not an addition, since the same clock runs on.
double queryAndModel(db::Connection &c, double *bytesPerRow, double *openMs)
{
    QElapsedTimer t;
    t.start();
    db::Query q(&c);
    q.setSql(kStatement);
    q.open();
    *openMs = t.nsecsElapsed() / 1e6;
    // The model is given a pointer to q, so q is declared first and destroyed last.
    db::DataSetModel model(&q);
    qint64 checksum = 0;
    const int rows = model.rowCount(), cols = model.columnCount();
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            checksum += model.data(model.index(r, col)).toString().size();
    // Taken before the memory is asked for and before the model and the query are destroyed, so
    // neither counts.
    const double ms = t.nsecsElapsed() / 1e6;
    *bytesPerRow = rows ? double(q.memoryBytes()) / rows : 0;
    if (checksum == 42)
        QTextStream(stdout) << "";
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);
    BenchDatabase bench(rows);
    db::Connection &c = bench.connection;

    // Warm the page cache once, then take the best of three runs of each.
    rawLoop(c);
    std::vector<double> raw, rawStrings, ours, opens;
    RawResult rr;
    double ourBytes = 0;
    for (int i = 0; i < 3; ++i) {
        // rr is overwritten in each round and ends with the last run. Its row count and bytes per
        // row are the same every time, as nothing changes the data; only the times go into the
        // lists.
        rr = rawLoop(c);
        raw.push_back(rr.ms);
        rawStrings.push_back(rawToStrings(c));
        double openMs = 0;
        ours.push_back(queryAndModel(c, &ourBytes, &openMs));
        opens.push_back(openMs);
    }
    // Dereferences the smallest element, so the list must not be empty; the loop above puts three
    // times into each.
    const auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    const double rawMs = best(raw);
    const double rawStringMs = best(rawStrings);
    const double ourMs = best(ours);
    // Each minimum is taken on its own, so a ratio below may compare times from different rounds.
    const double openMs = best(opens);
    QTextStream out(stdout);
    out << "rows: " << rr.rows << "\n"
        << "raw sqlite3 step loop: " << rawMs << " ms\n"
        << "raw step loop making every cell a QString: " << rawStringMs << " ms\n"
        << "Query open alone: " << openMs << " ms (ratio to raw " << QString::number(openMs / rawMs, 'f', 2) << ")\n"
        << "Query open + every cell through DataSetModel: " << ourMs << " ms\n"
        << "time ratio (Query / raw): " << QString::number(ourMs / rawMs, 'f', 2) << "\n"
        << "time ratio (Query / raw with QStrings): " << QString::number(ourMs / rawStringMs, 'f', 2) << "\n"
        << "raw values per row: " << QString::number(rr.bytesPerRow, 'f', 0) << " bytes\n"
        << "data set memory per row: " << QString::number(ourBytes, 'f', 0) << " bytes\n"
        << "memory ratio (data set / raw values): " << QString::number(ourBytes / rr.bytesPerRow, 'f', 2) << "\n";
    return 0;
}
