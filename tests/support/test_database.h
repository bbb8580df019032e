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
    static QByteArray key() { return QByteArrayLiteral("testkey0123456789abc"); }
    static QString adminPassword() { return QStringLiteral("admin-pw"); }

    TestDatabase();

    QString folder() const { return m_dir.path(); }
    QString path() const;
    db::Connection &connection() { return *m_connection; }

    // Inserts a row and returns its key (the last insert id).
    qint64 insert(const QString &table, const QVariantMap &values);
    QVariant scalar(const QString &sql, const QVariantMap &params = {});

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_connection;
};
