#include "test_database.h"

#include "auth/password_hash.h"
#include "database_builder.h"
#include "pdfview/pdf_view_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// The database as the schema and the delivered metadata make it, made once a process: making
// it runs the whole schema and syncs the file, copying it costs a fraction of that. Closed, the
// file is the whole database (its write-ahead log is checkpointed and removed). Made again
// should its folder have gone (made under a temporary folder a test has since removed).
QString madeDatabase()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !QFileInfo::exists(folder->filePath(QStringLiteral("data130.dbf")))) {
        folder = std::make_unique<QTemporaryDir>();
        PasswordHash::setCost(PasswordHash::Cost::Minimal);
        DatabaseBuilder::create(folder->filePath(QStringLiteral("data130.dbf")), TestDatabase::key(),
                                TestDatabase::adminPassword());
    }
    return folder->filePath(QStringLiteral("data130.dbf"));
}

} // namespace

TestDatabase::TestDatabase()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    if (!QFile::copy(madeDatabase(), path()))
        qFatal("cannot copy the test database to %s", qPrintable(path()));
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
