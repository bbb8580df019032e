#pragma once

#include "db/connection.h"

#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

// A fresh database made from the schema and the delivered metadata, in a temporary
// program folder that disappears with the fixture. The folder holds the PDF viewer control,
// as the program's folder does.
class TestDatabase {
public:
    // The key the engine opens the test databases with: a raw key, as the program makes its
    // databases, so that no open goes through the key stretching a passphrase takes.
    static QByteArray key() { return "x'" + keyHex() + "'"; }
    // The same key as the key setting (TOLM_DB_KEY, a line of the key file) names it.
    static QByteArray keySetting() { return "raw:" + keyHex(); }
    static QString adminPassword() { return QStringLiteral("admin-pw"); }

    TestDatabase();

    QString folder() const { return m_dir.path(); }
    QString path() const;
    db::Connection &connection() { return *m_connection; }

    // Inserts a row and returns its key (the last insert id).
    qint64 insert(const QString &table, const QVariantMap &values);
    QVariant scalar(const QString &sql, const QVariantMap &params = {});

private:
    static QByteArray keyHex() { return QByteArrayLiteral("7465737420646174616261736520b7e2c4d6f80912a3b4c5d6e7f8091a2b3c4d"); }

    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_connection;
};
