/*
 * Adds mid() and len() to a SQLite connection, both counting characters where SQLite hands over
 * UTF-8 bytes. The helpers recognise characters by their first byte, and the callbacks use them to
 * turn character positions into byte offsets. SQLite keeps functions per connection, so each
 * connection that uses them has to be registered.
 */
#include "sql_functions.h"

#include <sqlcipher/sqlite3.h>

namespace db {

namespace {

// Counts UTF-8 characters; SQLite texts are UTF-8 inside.
int utf8Length(const unsigned char *s, int bytes)
{
    int n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted: "é" is C3 A9 and counts once.
    for (int i = 0; i < bytes; ++i)
        if ((s[i] & 0xC0) != 0x80)
            ++n;
    return n;
}

// Byte offset of the character with the given 0-based index.
int utf8Offset(const unsigned char *s, int bytes, int chars)
{
    int i = 0;
    // A position past the end stops at `bytes`, so mid() then gives an empty text, not an error.
    while (i < bytes && chars > 0) {
        ++i;
        while (i < bytes && (s[i] & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

void midFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL
        || (argc > 2 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    const sqlite3_int64 start = sqlite3_value_int64(argv[1]);
    if (start < 1) {
        sqlite3_result_error(ctx, "mid: start must be 1 or more", -1);
        return;
    }
    // For mid('héllo', 2, 3), `from` is 1; the next three characters take four bytes, so `to` is 5
    // and the result is 'éll'.
    const int from = utf8Offset(text, bytes, int(start - 1));
    int to = bytes;
    if (argc > 2) {
        const sqlite3_int64 count = sqlite3_value_int64(argv[2]);
        if (count < 0) {
            sqlite3_result_error(ctx, "mid: length must not be negative", -1);
            return;
        }
        to = from + utf8Offset(text + from, bytes - from, int(count));
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as they belong to the argument.
    sqlite3_result_text(ctx, reinterpret_cast<const char *>(text + from), to - from, SQLITE_TRANSIENT);
}

void lenFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = sqlite3_value_text(argv[0]);
    sqlite3_result_int(ctx, utf8Length(text, sqlite3_value_bytes(argv[0])));
}

} // namespace

void registerSqlFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "mid", 2, flags, nullptr, midFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "mid", 3, flags, nullptr, midFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "len", 1, flags, nullptr, lenFunction, nullptr, nullptr, nullptr);
}

} // namespace db
