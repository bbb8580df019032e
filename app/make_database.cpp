// Makes the program's database in a program folder: the schema, the delivered metadata,
// the administrator "0000" and a new random database key in the installation's setting.
// The administrator's password is read from the first line of standard input.

#include "database_builder.h"
#include "db/database_key.h"
#include "db/db_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: tolm-makedb PROGRAM_FOLDER  (administrator password on standard input)\n";
        return 2;
    }
    const QString folder = QFileInfo(args.at(1)).absoluteFilePath();
    const QString path = QDir(folder).filePath(QStringLiteral("data130.dbf"));

    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty()) {
        err << "The administrator's password must not be empty.\n";
        return 2;
    }

    try {
        QDir().mkpath(folder);
        QByteArray key = qgetenv(db::DatabaseKey::environmentVariable());
        const bool keyFromEnvironment = !key.isEmpty();
        if (!keyFromEnvironment)
            key = db::DatabaseKey::generate();
        DatabaseBuilder::create(path, key, password);
        if (!keyFromEnvironment)
            db::DatabaseKey::save(folder, key);
    } catch (const db::DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << "Database made: " << path << '\n';
    return 0;
}
