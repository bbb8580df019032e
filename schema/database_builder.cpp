#include "database_builder.h"

#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/db_error.h"

#include <QFile>

namespace {

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("缺少数据库结构文件 %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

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
    connection.create(path, key);
    try {
        load(connection);
        addAdministrator(connection, adminPassword);
        connection.close();
    } catch (...) {
        connection.close();
        removeDatabaseFiles(path);
        throw;
    }
}
