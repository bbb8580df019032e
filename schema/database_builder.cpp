/*
 * Builds a new encrypted database file and the folder tree around it. Control runs from
 * makeInstallation, which checks the password and makes folders, to makeDatabase, which settles
 * the key and the file name, and on to create, which fills the file through load and
 * addAdministrator. Each of these layers undoes its own work in a catch block and rethrows, so
 * cleanup runs from the innermost step outwards. Errors raised here are DbError with text for the
 * user.
 */
#include "database_builder.h"

#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("缺少数据库结构文件 %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// The empty suffix removes the database itself, the others its journal companions. QFile::remove
// just returns false for a file that is not there, so calling this on a path with nothing behind
// it does no harm.
void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

QString DatabaseBuilder::schemaSql()
{
    return readResource(QStringLiteral(":/schema/schema.sql"));
}

QString DatabaseBuilder::defaultsSql()
{
    return readResource(QStringLiteral(":/schema/defaults.sql"));
}

void DatabaseBuilder::load(db::Connection &connection)
{
    // One transaction covers both scripts, so a failing defaults script also takes back the
    // schema. The defaults come second because they fill tables that the schema creates.
    connection.beginTrans();
    try {
        connection.executeScript(schemaSql());
        connection.executeScript(defaultsSql());
        connection.commitTrans();
    } catch (...) {
        connection.rollbackTrans();
        throw;
    }
}

void DatabaseBuilder::addAdministrator(db::Connection &connection, const QString &password)
{
    static const char *const rights[] = {"irw", "irz", "irn", "iro", "irx", "iry", "irset", "iradd", "iredit",
                                         "irdel", "irprint", "irinput", "irborrow", "irexport", "irbatch", "irbin",
                                         "ir1", "ir2", "ir3", "ir4"};
    // The two strings grow in step, one column name and one literal 1 per right, giving
    // "suserid,susername,spassword,irw,..." against ":id,:name,:password,1,...". A right added to
    // the array must also exist as a column of s_user, or the insert fails.
    QString columns = QStringLiteral("suserid,susername,spassword");
    QString values = QStringLiteral(":id,:name,:password");
    for (const char *r : rights) {
        columns += QLatin1Char(',') + QLatin1String(r);
        values += QLatin1String(",1");
    }
    connection.execute(QStringLiteral("insert into s_user(%1) values(%2)").arg(columns, values),
                       {{QStringLiteral("id"), QStringLiteral("0000")},
                        {QStringLiteral("name"), QStringLiteral("系统管理员")},
                        {QStringLiteral("password"), PasswordHash::hash(password)}});
}

void DatabaseBuilder::create(const QString &path, const QByteArray &key, const QString &adminPassword)
{
    db::Connection connection;
    // This stands outside the try block: if the file cannot be created, the error passes on and
    // nothing is deleted here.
    connection.create(path, key);
    try {
        load(connection);
        addAdministrator(connection, adminPassword);
        connection.close();
    } catch (...) {
        // The connection is closed before its files are removed, so the engine no longer holds
        // them or writes to them.
        connection.close();
        removeDatabaseFiles(path);
        throw;
    }
}

QStringList DatabaseBuilder::uploadFolderNames()
{
    QStringList names;
    // Each category letter gives one folder name, for example "W" gives "W_UPFILE".
    for (const char *prefix : {"W", "Z", "X", "Y", "N", "O"})
        names << QLatin1String(prefix) + QStringLiteral("_UPFILE");
    return names;
}

void DatabaseBuilder::makeInstallation(const QString &folder, const QString &adminPassword)
{
    if (adminPassword.isEmpty())
        throw db::DbError(QStringLiteral("管理员密码不能为空。 / The administrator's password must not be empty."));
    // size() counts UTF-16 units: a password of 20 passes, one of 21 is refused. Both password
    // checks run before anything is touched on disk.
    if (adminPassword.size() > kMaxPasswordLength)
        throw db::DbError(QStringLiteral("管理员密码最多 %1 个字符(登录框只接受 %1 个字符)。 / The administrator's "
                                         "password may have at most %1 characters: the login takes no more.")
                              .arg(kMaxPasswordLength));
    // The folders this make created, last made first; removed again when it fails.
    QStringList made;
    // A folder that already exists is left out of the list, so a failed make does not remove it.
    // Prepending puts the attachment folders ahead of the program folder that contains them, the
    // order in which rmdir can succeed.
    const auto makeFolder = [&made](const QString &path, const QString &what) {
        if (QFileInfo(path).isDir())
            return;
        QString cause;
        if (!Shell::makePrivateFolder(path, &cause))
            throw db::DbError(QStringLiteral("无法建立%1 %2:%3").arg(what, QDir::toNativeSeparators(path), cause));
        made.prepend(path);
    };
    try {
        makeFolder(folder, QStringLiteral("程序文件夹"));
        const QDir dir(folder);
        const QString path = dir.filePath(QStringLiteral("data130.dbf"));
        if (QFileInfo::exists(path))
            throw db::DbError(QStringLiteral("数据库 %1 已经存在;要重新制作,请先把它(连同 %2)移走。")
                                  .arg(path, db::DatabaseKey::fileName()));
        for (const QString &name : uploadFolderNames())
            makeFolder(dir.filePath(name), QStringLiteral("附件文件夹"));
        // The database comes last. When it fails, makeDatabase has already deleted its own files,
        // so the folders made above are empty again and can be removed.
        makeDatabase(folder, adminPassword);
    } catch (...) {
        for (const QString &path : std::as_const(made))
            QDir().rmdir(path); // only while still empty
        throw;
    }
}

void DatabaseBuilder::makeDatabase(const QString &folder, const QString &adminPassword)
{
    const QDir dir(folder);
    const QString path = dir.filePath(QStringLiteral("data130.dbf"));
    const QString unfinished = path + unfinishedSuffix();
    const QString keyPath = dir.filePath(db::DatabaseKey::fileName());

    // A temporary database beside the key file marks a make that was interrupted: both are
    // its leftovers. A key file without one may belong to a database that was moved away.
    const bool interrupted = QFileInfo::exists(unfinished);
    removeDatabaseFiles(unfinished);
    const QByteArray fromEnvironment = qgetenv(db::DatabaseKey::environmentVariable());
    db::DatabaseKey key;
    if (!fromEnvironment.isEmpty()) {
        key = db::DatabaseKey::parse(fromEnvironment);
        if (key.isNull())
            throw db::DbError(QStringLiteral("环境变量 TOLM_DB_KEY 中的数据库密钥格式不正确"));
    } else {
        if (QFileInfo::exists(keyPath) && !interrupted)
            throw db::DbError(QStringLiteral("密钥文件 %1 已经存在,但没有数据库;它可能是移走的数据库的密钥。"
                                             "请先把它移走,再制作新的数据库。")
                                  .arg(keyPath));
        key = db::DatabaseKey::generate();
    }

    // The database file is created owner-only before anything is in it; the engine gives
    // its journals the same mode.
    const QByteArray native = QFile::encodeName(unfinished);
    // O_EXCL makes the call fail if the name already exists, so the file filled below is one this
    // run created with mode 0600.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw db::DbError(QStringLiteral("无法在 %1 中建立数据库文件").arg(folder));
    ::close(fd);
    try {
        // The key is on disk before the database is built, so a finished database is not left
        // without its key. A key from the environment is not written to the folder, and for the
        // same reason the catch block leaves the key file alone in that case.
        if (fromEnvironment.isEmpty())
            db::DatabaseKey::save(folder, key);
        create(unfinished, key.engineKey(), adminPassword);
        // rename would silently replace an existing target, hence the check in front of it. Both
        // names lie in the same folder, so "data130.dbf.making" becomes "data130.dbf" in one step
        // and a half-built file does not appear under the final name.
        if (QFileInfo::exists(path) || ::rename(native.constData(), QFile::encodeName(path).constData()) != 0)
            throw db::DbError(QStringLiteral("无法把数据库改名为 %1").arg(path));
    } catch (...) {
        removeDatabaseFiles(unfinished);
        if (fromEnvironment.isEmpty())
            QFile::remove(keyPath);
        throw;
    }
}
