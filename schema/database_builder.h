#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace db { class Connection; }

// Makes a new database file: the schema, the delivered metadata and the first
// administrator "0000" with the given password (stored as a hash).
class DatabaseBuilder {
public:
    static QString schemaSql();
    static QString defaultsSql();

    // Raises DbError; a file that could not be finished is removed again.
    static void create(const QString &path, const QByteArray &key, const QString &adminPassword);
    // The longest password the login takes.
    static constexpr int kMaxPasswordLength = 20;
    // Makes the program's database in a program folder, all or nothing: the program folder
    // and the six attachment folders W_UPFILE … O_UPFILE are made where missing, owner-only
    // (0700); the key setting (a new raw key in the key file, unless TOLM_DB_KEY gives one) is
    // written next, the database is built under a temporary name, owner-only, and renamed into
    // place at the end; on any failure nothing it made is left behind. A temporary database
    // left by an interrupted make is cleared away. Raises DbError with a message for the user.
    static void makeInstallation(const QString &folder, const QString &adminPassword);
    // The attachment folders of the six categories, by name, in a program folder.
    static QStringList uploadFolderNames();
private:
    // The key setting and the database of makeInstallation, in a folder that exists.
    static void makeDatabase(const QString &folder, const QString &adminPassword);

public:
    // The name the database is built under until it is finished.
    static QString unfinishedSuffix() { return QStringLiteral(".making"); }
    // Schema and defaults into an open, empty database (used by create and by tests).
    static void load(db::Connection &connection);
    static void addAdministrator(db::Connection &connection, const QString &password);
};
