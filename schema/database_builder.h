#pragma once

#include <QByteArray>
#include <QString>

namespace db { class Connection; }

// Makes a new database file: the schema, the delivered metadata and the first
// administrator "0000" with the given password (stored as a hash).
class DatabaseBuilder {
public:
    static QString schemaSql();
    static QString defaultsSql();

    // Raises DbError; a file that could not be finished is removed again.
    static void create(const QString &path, const QByteArray &key, const QString &adminPassword);
    // Schema and defaults into an open, empty database (used by create and by tests).
    static void load(db::Connection &connection);
    static void addAdministrator(db::Connection &connection, const QString &password);
};
