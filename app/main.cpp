#include "db/connection.h"
#include "db/database_key.h"
#include "db/db_error.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString path = QDir(appDir).filePath(QStringLiteral("data130.dbf"));
    QString text;
    try {
        db::Connection connection;
        connection.open(path, db::DatabaseKey::load(appDir));
        const int tables = connection.scalar(QStringLiteral("select count(*) from sqlite_master where type='table'"))
                               .toInt();
        const int users = connection.scalar(QStringLiteral("select count(*) from s_user")).toInt();
        text = QStringLiteral("数据库 %1 已打开: %2 个表, %3 个用户。").arg(path).arg(tables).arg(users);
    } catch (const db::DbError &e) {
        text = e.message();
    }
    QMessageBox::information(nullptr, QStringLiteral("提示"), text);
    return 0;
}
