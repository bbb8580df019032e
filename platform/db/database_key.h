#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// The database key is a setting of the installation: the environment variable
// TOLM_DB_KEY, or else the file "data130.key" beside the database, readable by its owner
// alone. It is never a constant in code and never logged or shown.
class DatabaseKey {
public:
    static QString fileName() { return QStringLiteral("data130.key"); }
    static const char *environmentVariable() { return "TOLM_DB_KEY"; }

    // Raises DbError when there is no key, or when the key file can be read by others.
    static QByteArray load(const QString &folder);
    // Writes the key file with owner-only permissions; raises DbError on failure.
    static void save(const QString &folder, const QByteArray &key);
    // 20 characters of lower-case letters and digits from the system's random source.
    static QByteArray generate();
};

} // namespace db
