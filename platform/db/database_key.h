#pragma once

#include <QByteArray>
#include <QString>

namespace db {

class Connection;

// The database key is a setting of the installation: the environment variable
// TOLM_DB_KEY, or else the file "data130.key" beside the database, readable by its owner
// alone. It is never a constant in code and never logged or shown.
//
// A key is of one of two kinds. A raw key is 256 random bits handed to the engine as is;
// a passphrase (what older installations were made with) goes through the engine's key
// stretching on every open. The key file names the kind on each line:
//
//     raw:<64 hexadecimal digits>
//     passphrase:<text>
//
// A file of one line without such a prefix is an older installation's passphrase. While a
// database is being moved from its passphrase to a raw key the file holds the new key on its
// first line and the key it replaces on a second line, prefixed "previous-".
class DatabaseKey {
public:
    enum class Kind { None, Passphrase, Raw };

    DatabaseKey() = default;
    static DatabaseKey passphrase(const QByteArray &text);
    // secret: the 32 key bytes.
    static DatabaseKey raw(const QByteArray &secret);
    // "raw:HEX" or "passphrase:TEXT"; any other text is a passphrase as a whole.
    static DatabaseKey parse(const QByteArray &text);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::None; }
    // What the engine is keyed with: the passphrase, or x'HEX' for a raw key.
    QByteArray engineKey() const;
    // The key's line in the key file.
    QByteArray serialized() const;

    // A new raw key from the system's random source.
    static DatabaseKey generate();

    static QString fileName() { return QStringLiteral("data130.key"); }
    static const char *environmentVariable() { return "TOLM_DB_KEY"; }

    struct Setting;
    // Reads the setting of the database in folder. The environment variable wins and is
    // removed from the environment once read, so that the programs this one starts do not
    // inherit it. Raises DbError when there is no key (saying how to recover), or when the
    // key file can be read by others.
    static Setting load(const QString &folder);
    // Writes the key file owner-only from the start: through a temporary file created with
    // mode 0600 and renamed into place. Raises DbError on failure.
    static void save(const QString &folder, const DatabaseKey &current);
    static void save(const QString &folder, const DatabaseKey &current, const DatabaseKey &previous);

private:
    Kind m_kind = Kind::None;
    QByteArray m_secret;
};

// The installation's key setting.
struct DatabaseKey::Setting {
    DatabaseKey current;
    DatabaseKey previous; // only while a re-key was under way
    bool fromEnvironment = false;
};

// Opens the database at path with the key setting of folder. A database still keyed with a
// passphrase from the key file is re-keyed in place to a new raw key, once: the key file
// first holds the new key and the old one, then the engine re-keys the file in one
// transaction, then the key file keeps the new key alone. A re-key that was interrupted is
// finished at the next open; one that fails leaves the database and key file as they were.
// A database without requiredTable (an empty file, another program's database) is refused
// before anything is written to it.
void OpenKeyedDatabase(Connection &connection, const QString &path, const QString &folder,
                       const QString &requiredTable = QString());
// The same with the key setting already read (DatabaseKey::load): a caller that opens the
// database on another thread reads the setting first on its own, so that the environment is
// changed on one thread only.
void OpenKeyedDatabase(Connection &connection, const QString &path, const QString &folder,
                       const DatabaseKey::Setting &setting, const QString &requiredTable = QString());

} // namespace db
