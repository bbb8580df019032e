#pragma once

struct sqlite3;

namespace db {

// Functions of the old database engine that statements use and SQLite lacks:
// mid(text, start[, length]) with a 1-based start, and len(text) in characters.
void registerSqlFunctions(sqlite3 *db);

} // namespace db
