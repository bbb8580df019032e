#pragma once

// The baseline most benchmarks compare with: a statement stepped raw on a connection, every
// cell once into a compact row store, as a data set's fetch does.

#include "bench_stats.h"
#include "db/connection.h"
#include "db/row_store.h"

#include <QString>
#include <QVariantMap>
#include <sqlcipher/sqlite3.h>

// Milliseconds of the load; the rows loaded in *rows, and, when asked, the bytes of the raw
// values (8 per number, the UTF-8 length of a text) in *valueBytes.
inline double RawLoadMs(db::Connection &c, const QString &sql, const QVariantMap &params, int *rows,
                        double *valueBytes = nullptr)
{
    return millisecondsOf([&] {
        db::RowStore store;
        sqlite3_stmt *stmt = c.prepare(sql, params);
        const int cols = sqlite3_column_count(stmt);
        store.reset(cols);
        double bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int row = store.appendRow();
            for (int i = 0; i < cols; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    store.setInt(row, i, sqlite3_column_int64(stmt, i));
                    bytes += 8;
                    break;
                case SQLITE_FLOAT:
                    store.setReal(row, i, sqlite3_column_double(stmt, i));
                    bytes += 8;
                    break;
                case SQLITE_TEXT:
                    store.setTextUtf8(row, i, reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                      sqlite3_column_bytes(stmt, i));
                    bytes += sqlite3_column_bytes(stmt, i);
                    break;
                default: break;
                }
            }
        }
        sqlite3_finalize(stmt);
        *rows = store.rowCount();
        if (valueBytes)
            *valueBytes = bytes;
    });
}
