#include "test_database.h"

#include "auth/password_hash.h"
#include "database_builder.h"
#include "pdfview/pdf_view_control.h"

#include <QDir>
#include <QFile>
#include <QStringList>

TestDatabase::TestDatabase()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    DatabaseBuilder::create(path(), key(), adminPassword());
    m_connection = std::make_unique<db::Connection>();
    m_connection->open(path(), key());
    // Installed as beside the program.
    QFile::copy(QStringLiteral(PDF_VIEWER_MODULE_PATH), QDir(m_dir.path()).filePath(PdfView::moduleFileName()));
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data130.dbf"));
}

qint64 TestDatabase::insert(const QString &table, const QVariantMap &values)
{
    QStringList columns, params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        params << QLatin1Char(':') + it.key();
    }
    m_connection->execute(QStringLiteral("insert into %1(%2) values(%3)")
                              .arg(table, columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
                          values);
    return m_connection->lastInsertId();
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantMap &params)
{
    return m_connection->scalar(sql, params);
}
