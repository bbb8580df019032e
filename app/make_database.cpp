// Makes the program's database in a program folder: the schema, the delivered metadata,
// the administrator "0000" and a new random database key in the installation's setting.
// The administrator's password is read from the first line of standard input.

#include "database_builder.h"
#include "db/db_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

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

    QTextStream in(stdin);
    const QString password = in.readLine();
    try {
        DatabaseBuilder::makeInstallation(folder, password);
    } catch (const db::DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    QTextStream(stdout) << "数据库已制作 / Database made: " << QDir(folder).filePath(QStringLiteral("data130.dbf"))
                        << '\n';
    return 0;
}
