#include "database_key.h"

#include "db_error.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace db {

QByteArray DatabaseKey::load(const QString &folder)
{
    const QByteArray fromEnv = qgetenv(environmentVariable());
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString path = QDir(folder).filePath(fileName());
    QFile file(path);
    if (!file.exists())
        throw DbError(QStringLiteral("找不到数据库密码设置 %1").arg(path));
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther;
    if (file.permissions() & others)
        throw DbError(QStringLiteral("数据库密码设置 %1 可被其他用户读取,请将其权限设为仅所有者可读写(chmod 600)")
                          .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取数据库密码设置 %1").arg(path));
    const QByteArray key = file.readAll().trimmed();
    if (key.isEmpty())
        throw DbError(QStringLiteral("数据库密码设置 %1 是空的").arg(path));
    return key;
}

void DatabaseKey::save(const QString &folder, const QByteArray &key)
{
    const QString path = QDir(folder).filePath(fileName());
    QFile file(path);
    // Permissions first, so the key is never in a file others can read.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key + '\n') != key.size() + 1)
        throw DbError(QStringLiteral("无法写入数据库密码设置 %1").arg(path));
}

QByteArray DatabaseKey::generate()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray key(20, '\0');
    auto *rng = QRandomGenerator::system();
    for (char &c : key)
        c = alphabet[rng->bounded(36)];
    return key;
}

} // namespace db
