#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "db_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Query;

// Raised by Connection::open when the key does not open the database's first page: the key is
// not this database's (or the very start of the file is damaged, which the engine cannot tell
// from a wrong key). A damaged file otherwise gives a DbError with the engine code
// SQLITE_CORRUPT. Both messages end with the engine's own words on a line of details.
class KeyMismatchError : public DbError {
public:
    using DbError::DbError;
};

// One SQLCipher database handle: opened with the database key, in WAL mode so that another
// process can have the same file open, with a busy timeout, and with nested transactions
// (the outer one a real transaction, inner ones savepoints).
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Opens an existing database file. Throws DbError when the file is missing or damaged
    // (KeyMismatchError when the key is not the file's), or when something that is no file
    // stands under the name of its journal, log or shared memory (named in the message); the
    // file is left as it was.
    void open(const QString &path, const QByteArray &key);
    // Creates a new database file with the key (used when a database is made); the file
    // must not exist or be empty.
    void create(const QString &path, const QByteArray &key);
    void close();
    // Re-keys the open database in place, in one transaction, and reopens it with the new
    // key to prove it. On failure the connection is closed (the caller reopens it).
    void rekey(const QByteArray &newKey);
    bool isOpen() const { return m_db != nullptr; }
    // True when the file lies on a network file system (it then uses the rollback journal).
    bool isOnNetworkFileSystem() const { return m_db && m_onNetwork; }
    // Tests decide which paths count as network file systems; an empty probe asks the system.
    static void setNetworkFileSystemProbe(std::function<bool(const QString &)> probe);
    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    int transactionLevel() const { return m_transLevel; }
    bool inTransaction() const { return m_transLevel > 0; }

    // Runs one statement with named parameters (":name") bound by value; returns the
    // number of rows changed.
    int execute(const QString &sql, const QVariantMap &params = {});
    // Runs a script of several statements without parameters (schema files).
    void executeScript(const QString &script);
    // The first column of the first row, or an invalid variant when there is none.
    QVariant scalar(const QString &sql, const QVariantMap &params = {});
    qint64 lastInsertId() const;

    // Prepares a statement and binds the parameters; the caller finalizes it.
    sqlite3_stmt *prepare(const QString &sql, const QVariantMap &params);
    [[noreturn]] void raise(const QString &sql) const;

    // Data sets that posted or deleted rows inside the open transaction are told when
    // it rolls back, so they can put their rows back as they were.
    void enlist(Query *query);
    void delist(Query *query);

private:
    // Statements run again and again (an insert per imported row) are prepared once.
    sqlite3_stmt *cachedStatement(const QString &sql, const QVariantMap &params);
    void bindAll(sqlite3_stmt *stmt, const QVariantMap &params, const QString &sql);
    void clearStatementCache();
    void openHandle(const QString &path, const QByteArray &key, bool create);
    void notifyRollback(int level);
    void notifyCommit();
    void notifyRelease(int level);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_transLevel = 0;
    bool m_onNetwork = false;
    QList<Query *> m_enlisted;
    QHash<QString, sqlite3_stmt *> m_statements;
    QStringList m_statementOrder;
};

// What a failure means, in Chinese, for a message to a clerk: the program's own message (it
// is in Chinese already, also where it explains an engine failure of the file: read-only,
// busy, full), else what the engine's result code means. The engine's own words, for a line
// of details, are the error's engineText().
QString ReasonText(const DbError &error);
// What an engine result code (SQLITE_NOMEM, …) means, in Chinese.
QString engineCodeReason(int primaryCode);

// Binds a value to a prepared statement's parameter (1-based); dates as day serials.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);

} // namespace db
