#include "connection.h"

#include "db_error.h"
#include "dates.h"
#include "database_key.h"
#include "guarded_files.h"
#include "query.h"
#include "sql_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace db {

namespace {
// Long enough for another program's short write to finish, short enough that a window
// blocked by a long one comes back soon with a message.
constexpr int kBusyTimeoutMs = 2000;

std::function<bool(const QString &)> g_networkProbe;

// The page size of every database of the program, set when it is made and on every open.
constexpr qint64 kPageBytes = 4096;
const QByteArray kPageSizePragma = "PRAGMA cipher_page_size = " + QByteArray::number(kPageBytes);

// A database file that is damaged: say so, and how to get the database back.
DbError damagedDatabase(const QString &path, const QString &details)
{
    const QFileInfo file(path);
    DbError error(QStringLiteral("数据库文件 %1 已损坏，无法打开。\n"
                                 "请从备份中恢复数据库：把备份的系统文件夹中的 %2 和与它一起备份的密钥文件 %3 "
                                 "一同复制到 %4，再启动本程序。")
                      .arg(QDir::toNativeSeparators(path), file.fileName(), DatabaseKey::fileName(),
                           QDir::toNativeSeparators(file.absolutePath()))
                  + EngineDetailsLine(details));
    error.setEngineFailure(SQLITE_CORRUPT, details);
    return error;
}

// Why an existing database did not open at its first reads, told apart where the engine
// tells them apart: the first page that the key does not open (a key that is not the file's),
// or a file damaged further on. A file that is no whole number of pages is damaged whatever
// the engine says: the engine only ever writes whole pages.
[[noreturn]] void raiseUnopenable(const QString &path, int code, bool firstPageRead, const QString &words)
{
    const qint64 size = QFileInfo(path).size();
    if (code == SQLITE_NOTADB && size % kPageBytes != 0)
        throw damagedDatabase(path, QStringLiteral("文件长 %1 字节，不是整页(每页 %2 字节)，文件不完整")
                                        .arg(size)
                                        .arg(kPageBytes));
    if (code == SQLITE_NOTADB && !firstPageRead) {
        KeyMismatchError error(QStringLiteral("密钥与数据库 %1 不符，无法打开数据库。").arg(QDir::toNativeSeparators(path))
                               + EngineDetailsLine(words));
        error.setEngineFailure(code, words);
        throw error;
    }
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        throw damagedDatabase(path, words);
    DbError error(QStringLiteral("无法打开数据库 %1。").arg(QDir::toNativeSeparators(path)) + EngineDetailsLine(words));
    error.setEngineFailure(code, words);
    throw error;
}

QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// What the user is told for the failures that come from the file and its neighbours rather
// than from the statement; empty for the others, which keep the engine's message.
QString environmentMessage(int primaryCode, const QString &path)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    switch (primaryCode) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("另一个程序正在写入数据库 %1,请稍后再试。").arg(QDir::toNativeSeparators(path));
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件 %1 是只读的,无法写入。请检查它和程序文件夹 %2 的写权限。")
            .arg(QDir::toNativeSeparators(path), folder);
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法写入程序文件夹 %1 中的数据库文件 %2。请检查文件夹是否可写。")
            .arg(folder, QDir::toNativeSeparators(path));
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满,无法写入数据库 %1。").arg(QDir::toNativeSeparators(path));
    default:
        return QString();
    }
}

// The engine's files beside the database (its journal, write-ahead log and shared memory)
// come and go under fixed names; something else under such a name (a folder made there, a
// link that leads nowhere) the engine can neither use nor remove, and it says only "disk I/O
// error" or "unable to open database file". The entry is named, with what to do.
void refuseEntriesInTheWay(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        const QString entry = path + QLatin1String(suffix);
        const QByteArray name = QFile::encodeName(entry);
        struct stat own {}, reached {};
        if (::lstat(name.constData(), &own) != 0)
            continue;
        const bool reachable = ::stat(name.constData(), &reached) == 0;
        if (reachable && S_ISREG(reached.st_mode))
            continue;
        const QString kind = !reachable                 ? QStringLiteral("一个指向不存在之处的链接")
                             : S_ISDIR(reached.st_mode) ? QStringLiteral("一个文件夹")
                                                        : QStringLiteral("一个特殊文件");
        throw DbError(QStringLiteral("数据库 %1 无法打开：它旁边的 %2 不是数据库的文件，而是%3。\n"
                                     "请把 %2 移走或删除(它不是本程序建立的)，再启动本程序。")
                          .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(entry), kind));
    }
}

// File systems reached over the network: their locks do not hold the shared memory that
// the write-ahead log needs.
bool isNetworkFileSystem(const QString &path)
{
    if (g_networkProbe)
        return g_networkProbe(path);
    struct statfs info {};
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:       // NFS
    case 0x517BUL:       // SMB
    case 0xFF534D42UL:   // CIFS
    case 0xFE534D42UL:   // SMB2
    case 0x5346414FUL:   // AFS
    case 0x00C36400UL:   // Ceph
    case 0x01021997UL:   // 9P
    case 0x73757245UL:   // Coda
    case 0x013111A8UL:   // IBRIX
    case 0x47504653UL:   // GPFS
    case 0x0BD00BD0UL:   // Lustre
        return true;
    default:
        return false;
    }
}
} // namespace

void Connection::setNetworkFileSystemProbe(std::function<bool(const QString &)> probe)
{
    g_networkProbe = std::move(probe);
}

Connection::Connection(QObject *parent) : QObject(parent) {}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path, const QByteArray &key)
{
    if (!QFileInfo::exists(path))
        throw DbError(QStringLiteral("找不到数据库文件 %1").arg(path));
    openHandle(path, key, false);
}

void Connection::create(const QString &path, const QByteArray &key)
{
    // An empty file may be given: the maker creates it first, owner-only, so that the
    // database and its journals are never readable by others.
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0)
        throw DbError(QStringLiteral("数据库文件 %1 已经存在").arg(path));
    openHandle(path, key, true);
    if (!m_onNetwork)
        execute(QStringLiteral("PRAGMA journal_mode = WAL"));
}

void Connection::openHandle(const QString &path, const QByteArray &key, bool create)
{
    close();
    // Less than a page is no database of the program's (an empty file among them, which the
    // engine would take for a new one and whose log, if there is one, it would delete).
    if (const qint64 size = QFileInfo(path).size(); !create && size < kPageBytes)
        throw damagedDatabase(path, size == 0 ? QStringLiteral("文件是空的(0 字节)")
                                              : QStringLiteral("文件只有 %1 字节，不足一页(%2 字节)").arg(size).arg(kPageBytes));
    if (!create)
        refuseEntriesInTheWay(path);
    sqlite3 *db = nullptr;
    // One connection used by the GUI thread alone: no per-call locking.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = environmentMessage(rc & 0xff, path);
        // Without memory for a handle the engine has only its result code's words.
        const QString words = db ? engineMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        if (!msg.isEmpty())
            throw DbError(msg);
        DbError error(QStringLiteral("无法打开数据库 %1：%2。").arg(QDir::toNativeSeparators(path), engineCodeReason(rc & 0xff))
                      + EngineDetailsLine(words));
        error.setEngineFailure(rc & 0xff, words);
        throw error;
    }
    // Before the first read, so that a file another program holds briefly is waited for.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    rc = sqlite3_key(db, key.constData(), int(key.size()));
    // Larger pages make the encrypted file about as fast as a plain one; the setting
    // must match the one the file was made with, so it is applied on every open.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kPageSizePragma.constData(), nullptr, nullptr, nullptr);
    // The first page alone proves the key; reading the schema then proves the pages it lies
    // on, before anything is written.
    bool firstPageRead = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        firstPageRead = rc == SQLITE_OK;
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !create && sqlite3_db_readonly(db, "main") == 1)
        rc = SQLITE_READONLY;
    if (rc != SQLITE_OK) {
        const QString msg = environmentMessage(rc & 0xff, path);
        const QString words = engineMessage(db);
        sqlite3_close(db);
        if (!msg.isEmpty())
            throw DbError(msg);
        if (create)
            throw DbError(QStringLiteral("无法制作数据库 %1。").arg(QDir::toNativeSeparators(path)) + EngineDetailsLine(words));
        raiseUnopenable(path, rc & 0xff, firstPageRead, words);
    }
    // The write-ahead log needs memory shared on one computer: over a network file system
    // the rollback journal is used, whose locks the file system does hold.
    m_onNetwork = isNetworkFileSystem(path);
    if (m_onNetwork && sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString msg = environmentMessage(sqlite3_extended_errcode(db) & 0xff, path);
        sqlite3_close(db);
        throw DbError(msg.isEmpty() ? QStringLiteral("无法打开数据库 %1").arg(path) : msg);
    }
    registerSqlFunctions(db);
    m_db = db;
    m_path = path;
    m_transLevel = 0;
    GuardedFiles::guardFile(this, path);
    GuardedFiles::guard(this, {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                               path + QStringLiteral("-journal")});
}

void Connection::rekey(const QByteArray &newKey)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库未连接"));
    clearStatementCache();
    const QString path = m_path;
    const int rc = sqlite3_rekey(m_db, newKey.constData(), int(newKey.size()));
    const QString msg = rc == SQLITE_OK ? QString() : engineMessage(m_db);
    close();
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("无法更换数据库 %1 的密钥: %2").arg(path, msg));
    openHandle(path, newKey, false);
}

void Connection::close()
{
    if (!m_db)
        return;
    clearStatementCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_transLevel = 0;
    m_enlisted.clear();
    GuardedFiles::release(this);
}

void Connection::raise(const QString &sql) const
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库未连接"), sql);
    const int code = sqlite3_extended_errcode(m_db) & 0xff;
    const QString engine = engineMessage(m_db);
    const QString told = environmentMessage(code, m_path);
    DbError error(told.isEmpty() ? engine : told, sql);
    error.setEngineFailure(code, engine);
    throw error;
}

QString ReasonText(const DbError &error)
{
    if (error.engineCode() == 0 || error.message() != error.engineText())
        return error.message();
    return engineCodeReason(error.engineCode());
}

QString engineCodeReason(int primaryCode)
{
    switch (primaryCode) {
    case SQLITE_CONSTRAINT:
        return QStringLiteral("数据库拒绝了这次写入(数据表的约束或触发器不允许)");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏");
    case SQLITE_IOERR:
        return QStringLiteral("读写数据库文件时出错");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足");
    case SQLITE_TOOBIG:
        return QStringLiteral("数据太大,数据库存不下");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("数据库不允许这项操作");
    default:
        return QStringLiteral("数据库无法执行这项操作");
    }
}

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QMetaType::QDate:
        sqlite3_bind_double(stmt, index, toDaySerial(value.toDate()));
        break;
    case QMetaType::QDateTime:
        sqlite3_bind_double(stmt, index, toDaySerial(value.toDateTime()));
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QString s = value.toString();
        sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

sqlite3_stmt *Connection::prepare(const QString &sql, const QVariantMap &params)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库未连接"), sql);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        raise(sql);
    try {
        bindAll(stmt, params, sql);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return stmt;
}

sqlite3_stmt *Connection::cachedStatement(const QString &sql, const QVariantMap &params)
{
    constexpr int kCacheSize = 32;
    if (!m_db)
        throw DbError(QStringLiteral("数据库未连接"), sql);
    sqlite3_stmt *stmt = m_statements.value(sql);
    if (!stmt) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            raise(sql);
        if (m_statementOrder.size() >= kCacheSize)
            sqlite3_finalize(m_statements.take(m_statementOrder.takeFirst()));
        m_statements.insert(sql, stmt);
        m_statementOrder << sql;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    try {
        bindAll(stmt, params, sql);
    } catch (...) {
        m_statementOrder.removeAll(sql);
        sqlite3_finalize(m_statements.take(sql));
        throw;
    }
    return stmt;
}

void Connection::clearStatementCache()
{
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    m_statementOrder.clear();
}

void Connection::bindAll(sqlite3_stmt *stmt, const QVariantMap &params, const QString &sql)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        if (!raw) {
            throw DbError(QStringLiteral("语句中有未命名的参数"), sql);
        }
        const QString name = QString::fromUtf8(raw + 1); // without the ':' or '@'
        auto it = params.constFind(name);
        if (it == params.cend())
            it = params.constFind(QString::fromUtf8(raw));
        if (it == params.cend()) {
            throw DbError(QStringLiteral("参数 %1 没有值").arg(name), sql);
        }
        bindValue(stmt, i, it.value());
    }
}

int Connection::execute(const QString &sql, const QVariantMap &params)
{
    sqlite3_stmt *stmt = cachedStatement(sql, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        raise(sql);
    return sqlite3_changes(m_db);
}

void Connection::executeScript(const QString &script)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库未连接"));
    char *err = nullptr;
    if (sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = environmentMessage(sqlite3_extended_errcode(m_db) & 0xff, m_path);
        if (msg.isEmpty())
            msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw DbError(msg);
    }
}

QVariant Connection::scalar(const QString &sql, const QVariantMap &params)
{
    sqlite3_stmt *stmt = cachedStatement(sql, params);
    QVariant result;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        switch (sqlite3_column_type(stmt, 0)) {
        case SQLITE_INTEGER: result = QVariant(qint64(sqlite3_column_int64(stmt, 0))); break;
        case SQLITE_FLOAT: result = QVariant(sqlite3_column_double(stmt, 0)); break;
        case SQLITE_TEXT:
            result = QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                                sqlite3_column_bytes(stmt, 0)));
            break;
        case SQLITE_BLOB:
            result = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                                         sqlite3_column_bytes(stmt, 0)));
            break;
        default: result = QVariant(QMetaType(QMetaType::QString)); // a null value
        }
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(sql);
    return result;
}

qint64 Connection::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void Connection::beginTrans()
{
    const int level = m_transLevel + 1;
    execute(level == 1 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT tolm_%1").arg(level));
    m_transLevel = level;
}

void Connection::commitTrans()
{
    if (m_transLevel == 0)
        throw DbError(QStringLiteral("没有活动的事务"));
    const int level = m_transLevel;
    execute(level == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tolm_%1").arg(level));
    m_transLevel = level - 1;
    if (m_transLevel == 0)
        notifyCommit();
    else
        notifyRelease(level);
}

void Connection::rollbackTrans()
{
    if (m_transLevel == 0)
        throw DbError(QStringLiteral("没有活动的事务"));
    const int level = m_transLevel;
    m_transLevel = level - 1;
    if (level == 1) {
        // A failed statement may already have ended the transaction; that is fine.
        if (sqlite3_get_autocommit(m_db) == 0)
            execute(QStringLiteral("ROLLBACK"));
    } else {
        execute(QStringLiteral("ROLLBACK TO tolm_%1").arg(level));
        execute(QStringLiteral("RELEASE tolm_%1").arg(level));
    }
    notifyRollback(level);
}

void Connection::enlist(Query *query)
{
    if (!m_enlisted.contains(query))
        m_enlisted.append(query);
}

void Connection::delist(Query *query)
{
    m_enlisted.removeAll(query);
}

void Connection::notifyRelease(int level)
{
    for (Query *q : std::as_const(m_enlisted))
        q->releaseTransactionLevel(level);
}

void Connection::notifyRollback(int level)
{
    const QList<Query *> queries = m_enlisted;
    for (Query *q : queries)
        q->undoTransactionLevel(level);
    if (level == 1)
        m_enlisted.clear();
}

void Connection::notifyCommit()
{
    const QList<Query *> queries = m_enlisted;
    m_enlisted.clear();
    for (Query *q : queries)
        q->forgetTransaction();
}

} // namespace db
