/*
 * Runs the database layer against real files and checks what callers rely on: keys, transactions,
 * error texts, installation making, password hashes and file guards. A test that needs a database
 * or key file builds its own in a temporary folder, through TestDatabase or QTemporaryDir, so no
 * rows pass from one test to the next. What the tests do share is process-wide: the key's
 * environment variable, the hash cost, the network probe, the umask and the guards. Tests
 * therefore set these before the step that depends on them, and put back the probe and umask right
 * after it. The key tests follow one path: a key is saved beside the database, OpenKeyedDatabase
 * reads it and may change it, and a plain open with explicit key bytes then shows which key the
 * file really has.
 */
#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "db/guarded_files.h"
#include "database_builder.h"
#include "test_database.h"

#include <QDir>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

// QTest runs each private slot as a test. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row with a new fixture.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void wrongKeyFailsAndLeavesFileUntouched();
    void missingFileFails();
    void secondConnectionSeesCommittedRows();
    void nestedTransactionsRollBackInnerOnly();
    void parametersKeepTheirText_data();
    void parametersKeepTheirText();
    void missingParameterIsAnError();
    void jetFunctions_data();
    void jetFunctions();
    void textComparesCaseInsensitively();
    void databaseKeySetting();
    void keyFileIsReplacedNotRewritten();
    void missingKeySaysHowToRecover();
    void madeDatabaseIsOwnerOnly();
    void failedMakeLeavesNothing_data();
    void failedMakeLeavesNothing();
    void interruptedMakeIsMadeAgain();
    void oldPassphraseDatabaseIsRekeyed();
    void rollbackJournalDatabaseKeepsItsPassphrase();
    void interruptedRekeyIsFinished();
    void environmentPassphraseIsKept();
    void busyAndReadOnlySayWhatIsWrong();
    void lockedFileAtOpenIsNotBlamedOnTheKey();
    void failuresToldInChinese_data();
    void failuresToldInChinese();
    void networkFolderUsesTheRollbackJournal();
    void passwordHashes();
    void openDatabaseFilesAreGuarded_data();
    void openDatabaseFilesAreGuarded();
    void storedFilesAreGuarded_data();
    void storedFilesAreGuarded();
};

// Hashes the whole content, so a change that keeps the file's length still shows up when two
// digests are compared.
static QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The fixture's own connection is closed first, so that nothing but the failed open could change
// the file between the two digests.
void TestConnection::wrongKeyFailsAndLeavesFileUntouched()
{
    TestDatabase fixture;
    fixture.connection().close();
    const QByteArray before = fileDigest(fixture.path());

    db::Connection c;
    // QFAIL returns from the test, so an open that succeeds does not reach the catch. Only
    // KeyMismatchError is caught: another kind of error escapes and fails the test as well.
    try {
        c.open(fixture.path(), QByteArrayLiteral("not-the-key"));
        QFAIL("opening with a wrong key succeeded");
    } catch (const db::KeyMismatchError &e) {
        // The message is a Chinese sentence naming the file, then the engine's own words after a
        // line break. The key that was tried must not appear in it, since messages end up on
        // screens and in reports.
        QVERIFY(e.message().startsWith(QStringLiteral("密钥与数据库 %1 不符，无法打开数据库。").arg(fixture.path())));
        QVERIFY(e.message().endsWith(QStringLiteral("\n详细信息：file is encrypted or is not a database")));
        QVERIFY(!e.message().contains(QStringLiteral("not-the-key")));
    }
    QVERIFY(!c.isOpen());
    QCOMPARE(fileDigest(fixture.path()), before);

    // The same Connection object must be usable after the failed open, and the right key must
    // still read the tables.
    c.open(fixture.path(), TestDatabase::key());
    QVERIFY(c.scalar(QStringLiteral("select count(*) from S_FIELD")).toInt() > 0);
}

// The parent folder does not exist either. The open has to throw whatever the key is, and no file
// may appear at that path.
void TestConnection::missingFileFails()
{
    db::Connection c;
    QVERIFY_THROWS_EXCEPTION(db::DbError, c.open(QStringLiteral("/nonexistent/data130.dbf"), "k"));
    QVERIFY(!QFile::exists(QStringLiteral("/nonexistent/data130.dbf")));
}

// Two connections hold the file at once. The second counts 0 rows while the first has an
// uncommitted insert, 1 after the commit; its own insert, made outside a transaction, then brings
// the first connection's count to 2.
void TestConnection::secondConnectionSeesCommittedRows()
{
    TestDatabase fixture;
    db::Connection second;
    second.open(fixture.path(), TestDatabase::key()); // both open at once

    fixture.connection().beginTrans();
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("a")}});
    // This read has to do two things: succeed while the other connection has a write transaction
    // open, and see nothing of it.
    QCOMPARE(second.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 0);
    fixture.connection().commitTrans();
    QCOMPARE(second.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 1);

    second.execute(QStringLiteral("insert into W_A(AS01) values('b')"));
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

// The level goes 1, 2, back to 1 with the rollback, and 0 with the commit. The rollback may undo
// only what came after the second beginTrans. A commit with no transaction open is an error rather
// than a silent no-op.
void TestConnection::nestedTransactionsRollBackInnerOnly()
{
    TestDatabase fixture;
    auto &c = fixture.connection();
    c.beginTrans();
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("outer")}});
    c.beginTrans();
    QCOMPARE(c.transactionLevel(), 2);
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("inner")}});
    c.rollbackTrans();
    c.commitTrans();
    QVERIFY(!c.inTransaction());
    // group_concat joins all rows with commas, so a surviving inner row would give "outer,inner"
    // and not just "outer".
    QCOMPARE(fixture.scalar(QStringLiteral("select group_concat(AS01) from W_A")).toString(), QStringLiteral("outer"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, c.commitTrans());
}

// Values that would change meaning if they were pasted into the statement or taken as a LIKE
// pattern: quotes, wildcards, text outside ASCII and a piece of SQL.
void TestConnection::parametersKeepTheirText_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << QStringLiteral("O'Brien's \"file\"");
    QTest::newRow("percent") << QStringLiteral("100%");
    QTest::newRow("underscore") << QStringLiteral("a_b");
    QTest::newRow("chinese") << QStringLiteral("文书档案·第一卷");
    // Pasted between quotes, its first quote would end the literal and the rest would delete every
    // row. Bound as a parameter it is just text.
    QTest::newRow("sql") << QStringLiteral("x'); delete from W_A; --");
}

// The row "other" is there to be missed: a count of 1 shows that the value matches itself alone.
// The value is then read back to show that it was stored unchanged.
void TestConnection::parametersKeepTheirText()
{
    QFETCH(QString, value);
    TestDatabase fixture;
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), value}});
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("other")}});
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 = :v"), {{QStringLiteral("v"), value}})
                 .toInt(),
             1);
    QCOMPARE(fixture.scalar(QStringLiteral("select AS01 from W_A where AS01 = :v"), {{QStringLiteral("v"), value}})
                 .toString(),
             value);
    // Both rows must still be there, which fails if the "sql" row's text was run as a statement.
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

// SQLite itself treats an unbound parameter as null, and the comparison would then quietly count 0
// rows. The connection must throw instead, and the error must carry the statement so that the
// forgotten name can be found.
void TestConnection::missingParameterIsAnError()
{
    TestDatabase fixture;
    try {
        fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 = :nothere"));
        QFAIL("no error");
    } catch (const db::DbError &e) {
        QVERIFY(e.statement().contains(QStringLiteral(":nothere")));
    }
}

// SQLite has no built-in mid or len, so these rows set their contract. Positions count from 1:
// mid('010203',3,2) starts at the third character and gives "02". A length that runs past the end
// is cut short, and without a length the rest of the text is returned.
void TestConnection::jetFunctions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("mid first two") << "mid('010203',1,2)" << QVariant(QStringLiteral("01"));
    QTest::newRow("mid from middle") << "mid('010203',3,2)" << QVariant(QStringLiteral("02"));
    QTest::newRow("mid to end") << "mid('abcdef',4)" << QVariant(QStringLiteral("def"));
    QTest::newRow("mid past end") << "mid('abc',2,10)" << QVariant(QStringLiteral("bc"));
    // Characters are counted, not bytes: the text has 4 characters but 12 bytes in UTF-8, so a
    // byte count would split a character here and give 12 in the len row below.
    QTest::newRow("mid chinese") << "mid('文书档案',2,2)" << QVariant(QStringLiteral("书档"));
    QTest::newRow("len ascii") << "len('0102')" << QVariant(4);
    QTest::newRow("len chinese") << "len('文书档案')" << QVariant(4);
    QTest::newRow("len empty") << "len('')" << QVariant(0);
    // Asked as "is null" because the comparison is made on text, where a null result and an empty
    // string would look the same.
    QTest::newRow("len null") << "len(null) is null" << QVariant(1);
    QTest::newRow("upper-case name") << "LEN('ab')" << QVariant(2);
}

// Both sides are compared as text, so it does not matter which integer type the engine's result
// arrives in: 4 reads "4" as a 32-bit or a 64-bit value.
void TestConnection::jetFunctions()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    TestDatabase fixture;
    const QVariant v = fixture.scalar(QStringLiteral("select ") + expression);
    QCOMPARE(v.toString(), expected.toString());
}

// SQLite's default equality compares text byte by byte and would find nothing for 'ws-2024', so
// the = case shows that another comparison is in force. LIKE ignores ASCII case by default; it
// must keep doing so.
void TestConnection::textComparesCaseInsensitively()
{
    TestDatabase fixture;
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("WS-2024")}});
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 = 'ws-2024'")).toInt(), 1);
    // Each % is a LIKE wildcard: the pattern finds "S-20" inside "WS-2024" although it is written
    // with a small s.
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 like '%s-20%'")).toInt(), 1);
}

// A file that cannot be opened gives an empty array, so a check for expected content fails on it
// instead of passing.
static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file with mode 600. The mode matters for key files: DatabaseKey::load refuses one that
// others can read, and under a common umask such as 022 a new file would be readable by everybody.
static void writeOwnerOnly(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// Takes one folder through the states load() can meet: no key, a raw key, a key file open to
// others, a passphrase line, and the environment variable. The variable is cleared first because
// it wins over the file and would hide the earlier states.
void TestConnection::databaseKeySetting()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    QVERIFY_THROWS_EXCEPTION(db::DbError, db::DatabaseKey::load(dir.path()));

    // New keys are 256 random bits, handed to the engine in its raw form.
    const db::DatabaseKey key = db::DatabaseKey::generate();
    QCOMPARE(key.kind(), db::DatabaseKey::Kind::Raw);
    QVERIFY(key.engineKey().startsWith("x'") && key.engineKey().endsWith("'"));
    // 256 bits are 32 bytes, or 64 hex digits. With x' before and ' after them that makes 67
    // characters.
    QCOMPARE(key.engineKey().size(), 2 + 64 + 1);
    QVERIFY(db::DatabaseKey::generate().engineKey() != key.engineKey());

    db::DatabaseKey::save(dir.path(), key);
    const QString keyPath = dir.filePath(db::DatabaseKey::fileName());
    QFile file(keyPath);
    // The mask keeps just the two read bits in question; an empty set means that neither the group
    // nor others can read the key.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(readAll(keyPath).startsWith("raw:"));
    QCOMPARE(db::DatabaseKey::load(dir.path()).current.engineKey(), key.engineKey());

    // A key file that others can read is refused, without showing the key.
    file.setPermissions(file.permissions() | QFileDevice::ReadOther);
    try {
        db::DatabaseKey::load(dir.path());
        QFAIL("a world-readable key file was accepted");
    } catch (const db::DbError &e) {
        // mid(4) skips as many characters as "raw:" has, so the search is for the key's digits and
        // not for the prefix, which would be harmless in a message.
        QVERIFY(!e.message().toUtf8().contains(key.serialized().mid(4)));
    }

    // An older installation's key file is one passphrase line.
    writeOwnerOnly(keyPath, "oldstyle0123456789ab\n");
    // The line break ends the passphrase and is not part of it. Kept as a 21st character it would
    // give a different key, and the old database would not open. One line names one key, hence no
    // previous key.
    const db::DatabaseKey::Setting old = db::DatabaseKey::load(dir.path());
    QCOMPARE(old.current.kind(), db::DatabaseKey::Kind::Passphrase);
    QCOMPARE(old.current.engineKey(), QByteArray("oldstyle0123456789ab"));
    QVERIFY(old.previous.isNull());

    // The environment wins, and is emptied once read so that started programs do not inherit it.
    qputenv(db::DatabaseKey::environmentVariable(), "fromenvironment");
    const db::DatabaseKey::Setting env = db::DatabaseKey::load(dir.path());
    QCOMPARE(env.current.engineKey(), QByteArray("fromenvironment"));
    QVERIFY(env.fromEnvironment);
    // load() itself must clear the variable; this also keeps the value from reaching tests that
    // run later in this process.
    QVERIFY(!qEnvironmentVariableIsSet(db::DatabaseKey::environmentVariable()));
}

// On a POSIX system an open handle stays with the file it was opened on, not with the name. If
// save() puts a new file in place under the old name, the watcher still reads "stale"; if it wrote
// into the existing file, the watcher would read the new key.
void TestConnection::keyFileIsReplacedNotRewritten()
{
    // Another user that opened an older key file keeps seeing that file, never the new key.
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(db::DatabaseKey::fileName());
    QFile old(keyPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("stale");
    old.close();
    // The old file is made readable by others on purpose, to show that the new one does not take
    // over its permissions.
    old.setPermissions(old.permissions() | QFileDevice::ReadOther);
    QFile watcher(keyPath);
    // Must be opened before save(), or the watcher would simply hold the new file.
    QVERIFY(watcher.open(QIODevice::ReadOnly));

    const db::DatabaseKey key = db::DatabaseKey::generate();
    db::DatabaseKey::save(dir.path(), key);
    QCOMPARE(watcher.readAll(), QByteArray("stale"));
    QCOMPARE(QFile(keyPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The working file next to the key file would hold the key as well, so it must be gone once
    // the save is done.
    QVERIFY(!QFile::exists(keyPath + QStringLiteral(".new")));
}

// With neither a variable nor a key file, the message has to help whoever reads it: it names the
// expected file, mentions the backup (备份) to restore it from, and names the make-database command.
void TestConnection::missingKeySaysHowToRecover()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    try {
        db::DatabaseKey::load(dir.path());
        QFAIL("loaded a key that does not exist");
    } catch (const db::DbError &e) {
        QVERIFY(e.message().contains(db::DatabaseKey::fileName()));
        QVERIFY(e.message().contains(QStringLiteral("备份")));
        QVERIFY(e.message().contains(QStringLiteral("make-database")));
    }
}

void TestConnection::madeDatabaseIsOwnerOnly()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    // Under umask 022 a plainly created file gets mode 644. The owner-only modes checked below
    // must therefore come from the make itself and not from a strict umask in the caller's shell.
    // The umask belongs to the process, so it is put back at once.
    const mode_t before = ::umask(022);
    DatabaseBuilder::makeInstallation(dir.path(), QStringLiteral("admin-pw"));
    ::umask(before);

    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther;
    const QString dbPath = dir.filePath(QStringLiteral("data130.dbf"));
    QCOMPARE(QFile(dbPath).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFile(dir.filePath(db::DatabaseKey::fileName())).permissions() & others, QFileDevice::Permissions());
    QVERIFY(readAll(dir.filePath(db::DatabaseKey::fileName())).startsWith("raw:"));
    // Exactly the database and its key file: a leftover working file, write-ahead log or second
    // key file would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    db::Connection c;
    // Opening through the folder's key file shows that the key saved there is the one the database
    // was made with.
    db::OpenKeyedDatabase(c, dbPath, dir.path());
    QCOMPARE(c.scalar(QStringLiteral("select suserid from s_user")).toString(), QStringLiteral("0000"));
}

// The first two rows fail because of the password (the first has 21 characters), the last two
// because a folder stands where the make needs a file.
void TestConnection::failedMakeLeavesNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("blocker"); // a folder in the way of the file of that name
    QTest::newRow("password longer than the login takes") << QStringLiteral("123456789012345678901") << QString();
    QTest::newRow("empty password") << QString() << QString();
    QTest::newRow("key file cannot be written") << QStringLiteral("admin-pw") << QStringLiteral("data130.key.new");
    // The database is built under the name data130.dbf.making, and SQLite puts its write-ahead log
    // beside it with -wal added. A folder of that name therefore stops the engine and not the
    // program's own file handling.
    QTest::newRow("database cannot be written") << QStringLiteral("admin-pw") << QStringLiteral("data130.dbf.making-wal");
}

// A failed make must leave the folder exactly as it found it, so that it can be repeated. The
// names before and after are compared, and rows with an obstacle then make the installation again
// without it.
void TestConnection::failedMakeLeavesNothing()
{
    QFETCH(QString, password);
    QFETCH(QString, blocker);
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    // A folder is used because it cannot be opened for writing even by root, whereas a
    // write-protected file would not stop root.
    if (!blocker.isEmpty())
        QVERIFY(QDir(dir.path()).mkpath(blocker));
    // Taken after the obstacle is made, and with folders included, so the list also shows that the
    // make did not remove the obstacle or leave a folder of its own.
    QStringList expected = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    try {
        DatabaseBuilder::makeInstallation(dir.path(), password);
        QFAIL("the make succeeded");
    } catch (const db::DbError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), expected);
    // A second attempt once the obstacle is gone works.
    if (!blocker.isEmpty()) {
        // Takes the first part of the blocker's path, so a nested one would go with its top
        // folder. The names in the table have no slash, and the whole name is used.
        QVERIFY(QDir(dir.filePath(blocker.section(QLatin1Char('/'), 0, 0))).removeRecursively());
        DatabaseBuilder::makeInstallation(dir.path(), QStringLiteral("admin-pw"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data130.dbf"))));
    }
}

// A key file without a database can mean two things, and the unfinished .making file tells them
// apart. With it, the earlier make was cut off and may be started over; without it, the key may be
// the only way into a database kept elsewhere.
void TestConnection::interruptedMakeIsMadeAgain()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    // What a make killed half way leaves: the key file and the unfinished database.
    db::DatabaseKey::save(dir.path(), db::DatabaseKey::generate());
    // The content is not a database at all, so the make cannot succeed by carrying on with this
    // file: it has to start afresh.
    writeOwnerOnly(dir.filePath(QStringLiteral("data130.dbf.making")), "half a database");
    DatabaseBuilder::makeInstallation(dir.path(), QStringLiteral("admin-pw"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data130.dbf.making"))));
    db::Connection c;
    db::OpenKeyedDatabase(c, dir.filePath(QStringLiteral("data130.dbf")), dir.path());
    // One user means that the database was made once and in full.
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from s_user")).toInt(), 1);

    // A key file alone may be the key of a database moved away: it is kept and the make refused.
    QTemporaryDir other;
    db::DatabaseKey::save(other.path(), db::DatabaseKey::generate());
    // Kept to compare byte for byte: a replaced key file would still look valid, but would no
    // longer open the database that was moved away.
    const QByteArray keyText = readAll(other.filePath(db::DatabaseKey::fileName()));
    QVERIFY_THROWS_EXCEPTION(db::DbError, DatabaseBuilder::makeInstallation(other.path(), QStringLiteral("admin-pw")));
    QCOMPARE(readAll(other.filePath(db::DatabaseKey::fileName())), keyText);
    QVERIFY(!QFile::exists(other.filePath(QStringLiteral("data130.dbf"))));
}

// Opening a database whose key file holds a passphrase moves both to a new raw key. The test looks
// at each side: the key file must name the raw key alone, and the database must refuse the
// passphrase and accept the raw key.
void TestConnection::oldPassphraseDatabaseIsRekeyed()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString dbPath = dir.filePath(QStringLiteral("data130.dbf"));
    const QByteArray oldKey = "oldstyle0123456789ab";
    DatabaseBuilder::create(dbPath, oldKey, QStringLiteral("admin-pw"));
    writeOwnerOnly(dir.filePath(db::DatabaseKey::fileName()), oldKey + '\n');

    db::Connection c;
    db::OpenKeyedDatabase(c, dbPath, dir.path());
    // Written through the connection that did the re-keying, to show that it goes on working under
    // the new key. The row is read back below by a connection that knows only that key.
    c.execute(QStringLiteral("insert into W_A(AS01) values('after')"));
    const db::DatabaseKey::Setting setting = db::DatabaseKey::load(dir.path());
    QCOMPARE(setting.current.kind(), db::DatabaseKey::Kind::Raw);
    QVERIFY(setting.previous.isNull());
    // The passphrase may not linger in the file in any form, not even as the previous key.
    QVERIFY(!readAll(dir.filePath(db::DatabaseKey::fileName())).contains(oldKey));
    c.close();

    // A fresh connection has to read everything from the file, so the result does not depend on
    // anything the first one still held in memory.
    db::Connection check;
    QVERIFY_THROWS_EXCEPTION(db::DbError, check.open(dbPath, oldKey));
    check.open(dbPath, setting.current.engineKey());
    QCOMPARE(check.scalar(QStringLiteral("select suserid from s_user")).toString(), QStringLiteral("0000"));
    QCOMPARE(check.scalar(QStringLiteral("select AS01 from W_A")).toString(), QStringLiteral("after"));
    check.close();

    // Later opens keep the raw key.
    db::OpenKeyedDatabase(c, dbPath, dir.path());
    // A second open must not draw another key: the re-key happens once, when a passphrase is
    // found.
    QCOMPARE(db::DatabaseKey::load(dir.path()).current.engineKey(), setting.current.engineKey());
}

void TestConnection::rollbackJournalDatabaseKeepsItsPassphrase()
{
    // On a network folder the re-key would not be one atomic step: it waits for a local disk.
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString dbPath = dir.filePath(QStringLiteral("data130.dbf"));
    const QByteArray oldKey = "oldstyle0123456789ab";
    DatabaseBuilder::create(dbPath, oldKey, QStringLiteral("admin-pw"));
    writeOwnerOnly(dir.filePath(db::DatabaseKey::fileName()), oldKey + '\n');
    // Makes every path count as a network folder. It has to be set before the open, which decides
    // on the journal and the re-key.
    db::Connection::setNetworkFileSystemProbe([](const QString &) { return true; });
    db::Connection c;
    db::OpenKeyedDatabase(c, dbPath, dir.path());
    // The probe is static and would apply to later tests too. It is reset before the checks
    // because a failed check returns from the test.
    db::Connection::setNetworkFileSystemProbe({});
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from s_user")).toInt(), 1);
    // Compared whole, line break included: the key file must not have been touched.
    QCOMPARE(readAll(dir.filePath(db::DatabaseKey::fileName())), oldKey + '\n');
}

// A re-key changes two files, so the key file names the new and the old key while it is under way.
// Here the database still has the old one. The next open must get in, bring the database to the
// new key and then drop the old key from the file.
void TestConnection::interruptedRekeyIsFinished()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString dbPath = dir.filePath(QStringLiteral("data130.dbf"));
    const QByteArray oldKey = "oldstyle0123456789ab";
    DatabaseBuilder::create(dbPath, oldKey, QStringLiteral("admin-pw"));
    // Stopped after the key file named both keys, before the engine re-keyed the file.
    const db::DatabaseKey fresh = db::DatabaseKey::generate();
    db::DatabaseKey::save(dir.path(), fresh, db::DatabaseKey::passphrase(oldKey));

    db::Connection c;
    db::OpenKeyedDatabase(c, dbPath, dir.path());
    QCOMPARE(c.scalar(QStringLiteral("select count(*) from s_user")).toInt(), 1);
    c.close();
    const db::DatabaseKey::Setting setting = db::DatabaseKey::load(dir.path());
    // It must be the key already in the file, not another new one.
    QCOMPARE(setting.current.engineKey(), fresh.engineKey());
    QVERIFY(setting.previous.isNull());
    // Throws, and so fails the test, if the database was left under the old passphrase.
    c.open(dbPath, fresh.engineKey());
}

// A passphrase from the environment belongs to whoever sets it. Unlike one found in the key file
// it is not exchanged for a raw key, because the next start would supply the old passphrase again
// and no longer fit.
void TestConnection::environmentPassphraseIsKept()
{
    const QByteArray passphrase = "oldstyle0123456789ab";
    TestDatabase fixture;
    // Gives the fixture's database the passphrase that the variable will supply; its folder holds
    // no key file.
    fixture.connection().rekey(passphrase);
    fixture.connection().close();
    qputenv(db::DatabaseKey::environmentVariable(), passphrase);
    db::Connection c;
    db::OpenKeyedDatabase(c, fixture.path(), fixture.folder());
    QVERIFY(!qEnvironmentVariableIsSet(db::DatabaseKey::environmentVariable()));
    QVERIFY(!QFile::exists(QDir(fixture.folder()).filePath(db::DatabaseKey::fileName())));
    c.close();
    // Succeeds only if the open above left the database under the passphrase.
    c.open(fixture.path(), passphrase);
}

// Two refused writes must each be told by their cause, in the program's words, with the statement
// attached. After the first the same statement is repeated, to show that the connection is still
// good once the other program is done.
void TestConnection::busyAndReadOnlySayWhatIsWrong()
{
    TestDatabase fixture;
    db::Connection other;
    other.open(fixture.path(), TestDatabase::key());
    other.beginTrans(); // another program writing
    // SQLite lets one connection write at a time, and a deferred transaction takes the write lock
    // only at its first write. The insert makes sure that the lock is held.
    other.execute(QStringLiteral("insert into W_A(AS01) values('other')"));
    const QString insert = QStringLiteral("insert into W_A(AS01) values('mine')");
    try {
        fixture.connection().execute(insert);
        QFAIL("a write went through another program's transaction");
    } catch (const db::DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("另一个程序正在写入数据库")), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QLatin1String("locked")));
        QCOMPARE(e.statement(), insert);
    }
    other.rollbackTrans();
    fixture.connection().execute(insert); // free again

    // query_only makes the engine refuse writes on this connection alone. Unlike file permissions,
    // it also works when the tests run as root.
    fixture.connection().execute(QStringLiteral("PRAGMA query_only = 1")); // as a write-protected file
    try {
        fixture.connection().execute(insert);
        QFAIL("wrote to a read-only database");
    } catch (const db::DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("只读")), qPrintable(e.message()));
        QCOMPARE(e.statement(), insert);
    }
}

// The key can only be tested by reading the file, so a lock shows up at the same moment as a wrong
// key would. The message must speak of another program (另一个程序) and not of the password (密码), or
// the user would look for the wrong remedy.
void TestConnection::lockedFileAtOpenIsNotBlamedOnTheKey()
{
    TestDatabase fixture;
    fixture.connection().execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    fixture.connection().execute(QStringLiteral("insert into W_A(AS01) values('held')"));
    db::Connection c;
    try {
        c.open(fixture.path(), TestDatabase::key());
        QFAIL("opened a database another program holds");
    } catch (const db::DbError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("另一个程序")), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("密码")));
    }
}

void TestConnection::failuresToldInChinese_data()
{
    QTest::addColumn<QString>("statement");      // run after the set-up below
    QTest::addColumn<QString>("reason");         // ReasonText
    QTest::addColumn<QString>("engineText");     // the engine's own words
    // The engine passes on the text given to raise() in the trigger, so the expected words are the
    // ones written in the test below.
    QTest::newRow("a trigger refuses the row")
        << "insert into W_BIN(IFID,SFILENAME,sfileext) values(1,'a.pdf','.pdf')"
        << QStringLiteral("数据库拒绝了这次写入(数据表的约束或触发器不允许)") << "W_BIN is read-only";
    QTest::newRow("no such table") << "select * from W_NONE" << QStringLiteral("数据库无法执行这项操作")
                                   << "no such table: W_NONE";
    // The program's own explanation of a failure of the file stays, with the engine's words.
    QTest::newRow("read-only database") << "insert into W_A(AS01) values('x')"
                                        << QStringLiteral("只读") << "attempt to write a readonly database";
}

// The reason is looked for as a part of the whole text, so an explanation may say more; the
// engine's words and the statement must match exactly.
void TestConnection::failuresToldInChinese()
{
    QFETCH(QString, statement);
    QFETCH(QString, reason);
    QFETCH(QString, engineText);
    TestDatabase fixture;
    db::Connection &c = fixture.connection();
    // Made for every row of the table, though only the insert into W_BIN sets it off. The name of
    // the table in the message shows that the text comes from here.
    c.execute(QStringLiteral("create trigger W_BIN_read_only before insert on W_BIN "
                             "begin select raise(abort, 'W_BIN is read-only'); end"));
    // Must come after the trigger is created, because creating one is a write and would be
    // refused.
    if (QTest::currentDataTag() == QLatin1String("read-only database"))
        c.execute(QStringLiteral("PRAGMA query_only = 1"));
    try {
        c.execute(statement);
        QFAIL("the statement went through");
    } catch (const db::DbError &e) {
        QVERIFY2(db::ReasonText(e).contains(reason), qPrintable(db::ReasonText(e)));
        QCOMPARE(e.engineText(), engineText);
        QCOMPARE(e.statement(), statement);
    }
    // A failure of the program's own says so itself.
    c.close();
    // The engine is not asked here, so there are no words of its own to pass on: the program's
    // reason must stand alone and engineText must be empty.
    try {
        c.execute(statement);
        QFAIL("ran without a database");
    } catch (const db::DbError &e) {
        QCOMPARE(db::ReasonText(e), QStringLiteral("数据库未连接"));
        QCOMPARE(e.engineText(), QString());
    }
}

void TestConnection::networkFolderUsesTheRollbackJournal()
{
    TestDatabase fixture;
    // SQLite can leave write-ahead mode only while no other connection has the database open.
    fixture.connection().close();
    db::Connection::setNetworkFileSystemProbe([](const QString &) { return true; });
    db::Connection c;
    c.open(fixture.path(), TestDatabase::key());
    db::Connection::setNetworkFileSystemProbe({});
    // The probe is already reset, so the answer must be the one found at the open and not a new
    // inquiry.
    QVERIFY(c.isOnNetworkFileSystem());
    QCOMPARE(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    c.execute(QStringLiteral("insert into W_A(AS01) values('x')"));
    // A write is needed before this check, since the log would appear with the first change.
    QVERIFY(!QFile::exists(fixture.path() + QStringLiteral("-wal")));
    c.close();
    // With an empty probe the real file system is asked again, and the reopened connection must
    // not keep its earlier answer.
    c.open(fixture.path(), TestDatabase::key());
    QVERIFY(!c.isOnNetworkFileSystem()); // this folder is on a local disk
}

// A stored password can be a hash or, from an older database, clear text, and verify() has to
// handle both. isHash is checked on a real hash because the two forms must be told apart.
void TestConnection::passwordHashes()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString h = PasswordHash::hash(QStringLiteral("密码Secret1"));
    QVERIFY(PasswordHash::isHash(h));
    QVERIFY(!h.contains(QStringLiteral("Secret1")));
    // The same password gives another hash each time, so stored hashes cannot be compared with
    // each other: only verify() can decide.
    QVERIFY(PasswordHash::hash(QStringLiteral("密码Secret1")) != h); // salted
    QVERIFY(PasswordHash::verify(h, QStringLiteral("密码Secret1")));
    QVERIFY(!PasswordHash::verify(h, QStringLiteral("密码secret1")));
    QVERIFY(!PasswordHash::verify(h, QString()));
    // A clear-text password of an older database matches only itself, letter case included.
    QVERIFY(PasswordHash::verify(QStringLiteral("abc"), QStringLiteral("abc")));
    QVERIFY(!PasswordHash::verify(QStringLiteral("abc"), QStringLiteral("ABC")));
    // An empty stored value counts as a clear-text password that is empty, so empty input matches
    // it. The hash above does not match empty input.
    QVERIFY(PasswordHash::verify(QString(), QString()));
}

// The files of an open database, under any name that reaches them, are guarded: the dialogs
// in which the user names a file refuse them. {program} is the database's folder, {base} the
// folder that holds it; a path is judged where the system takes it, a link before the ".."
// after it ({base}/tpl is a link to the program's W_PRINT). {moved} is the program folder
// renamed after the database was opened, {old} its old name, where another folder is then.
void TestConnection::openDatabaseFilesAreGuarded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("guarded");
    QTest::newRow("database") << "{program}/data130.dbf" << true;
    QTest::newRow("write-ahead log") << "{program}/data130.dbf-wal" << true;
    QTest::newRow("shared memory") << "{program}/data130.dbf-shm" << true;
    // In write-ahead mode there is no -journal file, so there is nothing on disk to identify. The
    // guard has to know it by its name and folder.
    QTest::newRow("journal not there yet") << "{program}/data130.dbf-journal" << true;
    QTest::newRow("key file") << "{program}/data130.key" << true;
    QTest::newRow("path through ..") << "{program}/../program/./data130.dbf" << true;
    QTest::newRow("symbolic link") << "{base}/link.dbf" << true;
    QTest::newRow("symbolic link to the journal not there yet") << "{base}/journal-link" << true;
    // A hard link is the same file under an unrelated name. No comparison of paths finds it; the
    // file itself has to be recognised. The copy in the next row has equal content but is another
    // file.
    QTest::newRow("hard link") << "{base}/hard.dbf" << true;
    QTest::newRow("copy of the database") << "{base}/copy.dbf" << false;
    QTest::newRow("name alike") << "{program}/data130.dbf.bak" << false;
    QTest::newRow("same name elsewhere") << "{base}/data130.dbf" << false;
    QTest::newRow("empty") << "" << false;
    // {base}/tpl leads to {program}/W_PRINT, and ".." from there is {program}, so the path names
    // the database. Shortening the text first would give {base}/data130.dbf, which the row "same
    // name elsewhere" expects not to be guarded.
    QTest::newRow("link to a program folder, then ..") << "{base}/tpl/../data130.dbf" << true;
    QTest::newRow("link to a program folder, then .. to the journal") << "{base}/tpl/../data130.dbf-journal" << true;
    QTest::newRow("link to a program folder, then .. to another file") << "{base}/tpl/../data130.dbf.bak" << false;
    QTest::newRow("link leading through a linked folder and ..") << "{base}/through-link" << true;
    QTest::newRow("link leading through a linked folder and .. to the journal not there yet")
        << "{base}/through-journal" << true;
    QTest::newRow("program folder renamed") << "{moved}/data130.dbf" << true;
    // The hardest case: no file to recognise, and a folder name that was not in use at the open.
    // Only the folder itself, followed through its renaming, connects this path with the database.
    QTest::newRow("program folder renamed: journal not there yet") << "{moved}/data130.dbf-journal" << true;
    QTest::newRow("program folder renamed: key file") << "{moved}/data130.key" << true;
    QTest::newRow("program folder renamed: its old name") << "{old}/data130.dbf" << false;
}

// Each row builds the same folders and links and judges one path three times: before the open,
// while the database is open, and after the close. The outer two must give false for every row, so
// the guard follows the connection's life.
void TestConnection::openDatabaseFilesAreGuarded()
{
    QFETCH(QString, path);
    QFETCH(bool, guarded);
    QTemporaryDir base;
    qunsetenv(db::DatabaseKey::environmentVariable());
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString program = base.filePath(QStringLiteral("program"));
    DatabaseBuilder::makeInstallation(program, QStringLiteral("admin-pw"));
    const QString database = program + QStringLiteral("/data130.dbf");
    QVERIFY(QFile::copy(database, base.filePath(QStringLiteral("copy.dbf"))));
    QVERIFY(QFile::link(database, base.filePath(QStringLiteral("link.dbf"))));
    QVERIFY(QFile::link(database + QStringLiteral("-journal"), base.filePath(QStringLiteral("journal-link"))));
    // QFile::link makes symbolic links, so the hard link needs the system call, with both names in
    // the file system's own encoding.
    QCOMPARE(::link(QFile::encodeName(database).constData(), QFile::encodeName(base.filePath(QStringLiteral("hard.dbf"))).constData()),
             0);
    QVERIFY(QDir(program).mkdir(QStringLiteral("W_PRINT")));
    QVERIFY(QFile::link(program + QStringLiteral("/W_PRINT"), base.filePath(QStringLiteral("tpl"))));
    // The target is relative and is followed from the link's folder: {base}/tpl/../data130.dbf,
    // which ends at the program's database.
    QVERIFY(QFile::link(QStringLiteral("tpl/../data130.dbf"), base.filePath(QStringLiteral("through-link"))));
    QVERIFY(QFile::link(QStringLiteral("tpl/../data130.dbf-journal"), base.filePath(QStringLiteral("through-journal"))));
    // Noted before the placeholders are replaced, since afterwards they can no longer be found in
    // the path.
    const bool moves = path.contains(QStringLiteral("{moved}")) || path.contains(QStringLiteral("{old}"));
    const QString moved = base.filePath(QStringLiteral("moved"));
    path.replace(QStringLiteral("{program}"), program).replace(QStringLiteral("{base}"), base.path());
    path.replace(QStringLiteral("{moved}"), moved).replace(QStringLiteral("{old}"), program);

    db::Connection c;
    QVERIFY(!db::GuardedFiles::isGuarded(path));
    db::OpenKeyedDatabase(c, database, program);
    // The first write brings the -wal file into being, so the row for it judges a file that
    // exists.
    c.execute(QStringLiteral("insert into W_A(AS01) values('x')"));
    QVERIFY(QFile::exists(database + QStringLiteral("-wal")));
    // The folder is renamed with the database open. Then another folder with a copy of the
    // database takes the old name, so a guard that only remembered paths would name the wrong file
    // in both places.
    if (moves) {
        QVERIFY(QDir().rename(program, moved));
        // Something else under the old name.
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QFile::copy(moved + QStringLiteral("/data130.dbf"), database));
    }
    QCOMPARE(db::GuardedFiles::isGuarded(path), guarded);
    // Closed, the database is a file like any other.
    c.close();
    QVERIFY(!db::GuardedFiles::isGuarded(path));
}

// Every file of a guarded folder (an attachment folder), there or not yet, under any name that
// reaches it, is a stored file; the database's guard does not name it. {program} is the folder
// that holds the guarded folders Z_UPFILE and O_UPFILE (not made yet), {base} the folder that
// holds it; {base}/w-link is a link to W_UPFILE, and ".." after it leads from there. {moved}
// is the program folder renamed after the folders were guarded, {old} its old name, where
// another folder is then.
void TestConnection::storedFilesAreGuarded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stored");
    QTest::newRow("stored file") << "{program}/Z_UPFILE/2" << true;
    QTest::newRow("file not there yet") << "{program}/Z_UPFILE/99" << true;
    QTest::newRow("file of a subfolder") << "{program}/Z_UPFILE/sub/3" << true;
    QTest::newRow("path through ..") << "{program}/W_UPFILE/../Z_UPFILE/2" << true;
    QTest::newRow("folder not made yet") << "{program}/O_UPFILE/1" << true;
    QTest::newRow("symbolic link") << "{base}/link.png" << true;
    QTest::newRow("symbolic link to a file not there yet") << "{base}/new-link" << true;
    QTest::newRow("folder through a symbolic link") << "{base}/folder-link/2" << true;
    // Z_UPFILE/outside is a link to {base}/other.png. The name lies in the guarded folder, and
    // that is enough, though the content lies elsewhere.
    QTest::newRow("symbolic link in the folder") << "{program}/Z_UPFILE/outside" << true;
    QTest::newRow("hard link") << "{base}/hard.png" << true;
    QTest::newRow("copy") << "{base}/copy.png" << false;
    // Another name of other.png, the file that Z_UPFILE/outside leads to. Being the target of a
    // link in the folder does not make a file a stored one.
    QTest::newRow("hard link of another file") << "{base}/other-hard.png" << false;
    // Z_UPFILE2 begins with the guarded folder's name, so comparing the start of the path without
    // regard to the separator would wrongly match.
    QTest::newRow("folder of a name alike") << "{program}/Z_UPFILE2/2" << false;
    QTest::newRow("beside the folders") << "{program}/2" << false;
    QTest::newRow("another folder") << "{program}/W_UPFILE/2" << false;
    QTest::newRow("link to a folder, then ..") << "{base}/w-link/../Z_UPFILE/2" << true;
    QTest::newRow("link to a folder, then .. to a file not there yet") << "{base}/w-link/../Z_UPFILE/77" << true;
    QTest::newRow("link leading through a linked folder and ..") << "{base}/through-link" << true;
    QTest::newRow("link leading through a linked folder and .. to a file not there yet") << "{base}/through-new" << true;
    // Z_UPFILE/out leads to {base}/elsewhere, and ".." from there is {base}, so the path means
    // {base}/2, outside the guarded folder. Shortened as text it would read Z_UPFILE/2 and be
    // taken for a stored file.
    QTest::newRow("link out of the folder, then ..") << "{program}/Z_UPFILE/out/../2" << false;
    QTest::newRow("program folder renamed") << "{moved}/Z_UPFILE/2" << true;
    QTest::newRow("program folder renamed: a subfolder") << "{moved}/Z_UPFILE/sub/3" << true;
    QTest::newRow("program folder renamed: its old name") << "{old}/Z_UPFILE/2" << false;
}

// Builds the folders and links, then judges one path before the folders are guarded, while they
// are, and after the release. No database is opened, so the result comes from the folder guard
// alone.
void TestConnection::storedFilesAreGuarded()
{
    QFETCH(QString, path);
    QFETCH(bool, stored);
    QTemporaryDir base;
    const QDir program(base.filePath(QStringLiteral("program")));
    // mkpath makes the program folder along with the first entry. O_UPFILE is left out on purpose:
    // it is guarded below without existing.
    for (const char *folder : {"Z_UPFILE/sub", "W_UPFILE", "Z_UPFILE2"})
        QVERIFY(program.mkpath(QLatin1String(folder)));
    // The text has 7 bytes, so the result is true only if the file was opened and all of it was
    // accepted.
    const auto write = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write("picture") == 7;
    };
    const QString storedFile = program.filePath(QStringLiteral("Z_UPFILE/2"));
    QVERIFY(write(storedFile));
    QVERIFY(write(program.filePath(QStringLiteral("Z_UPFILE2/2"))));
    QVERIFY(write(program.filePath(QStringLiteral("W_UPFILE/2"))));
    QVERIFY(write(base.filePath(QStringLiteral("other.png"))));
    QVERIFY(QFile::copy(storedFile, base.filePath(QStringLiteral("copy.png"))));
    QVERIFY(QFile::link(storedFile, base.filePath(QStringLiteral("link.png"))));
    QVERIFY(QFile::link(program.filePath(QStringLiteral("Z_UPFILE/99")), base.filePath(QStringLiteral("new-link"))));
    QVERIFY(QFile::link(program.filePath(QStringLiteral("Z_UPFILE")), base.filePath(QStringLiteral("folder-link"))));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("other.png")), program.filePath(QStringLiteral("Z_UPFILE/outside"))));
    const auto hardLink = [](const QString &from, const QString &to) {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    QVERIFY(hardLink(storedFile, base.filePath(QStringLiteral("hard.png"))));
    QVERIFY(hardLink(base.filePath(QStringLiteral("other.png")), base.filePath(QStringLiteral("other-hard.png"))));
    QVERIFY(QFile::link(program.filePath(QStringLiteral("W_UPFILE")), base.filePath(QStringLiteral("w-link"))));
    QVERIFY(QFile::link(QStringLiteral("w-link/../Z_UPFILE/2"), base.filePath(QStringLiteral("through-link"))));
    QVERIFY(QFile::link(QStringLiteral("w-link/../Z_UPFILE/88"), base.filePath(QStringLiteral("through-new"))));
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("elsewhere")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), program.filePath(QStringLiteral("Z_UPFILE/out"))));
    const bool moves = path.contains(QStringLiteral("{moved}")) || path.contains(QStringLiteral("{old}"));
    const QString moved = base.filePath(QStringLiteral("moved"));
    path.replace(QStringLiteral("{program}"), program.path()).replace(QStringLiteral("{base}"), base.path());
    path.replace(QStringLiteral("{moved}"), moved).replace(QStringLiteral("{old}"), program.path());

    using db::GuardedFiles::Guard;
    // Its address serves as the name of this guard: the same pointer is given to guardFolders and
    // to release, so the variable has to live until then. The value 0 plays no part.
    const int owner = 0;
    QCOMPARE(db::GuardedFiles::guardOf(path), Guard::None);
    db::GuardedFiles::guardFolders(&owner, {program.filePath(QStringLiteral("Z_UPFILE")),
                                            program.filePath(QStringLiteral("O_UPFILE"))});
    // The rename comes after the folders are guarded. program still holds the old path, so mkpath
    // and write then build an unrelated folder and file there, which must not count as stored.
    if (moves) {
        QVERIFY(QDir().rename(program.path(), moved));
        // Something else under the old name.
        QVERIFY(program.mkpath(QStringLiteral("Z_UPFILE")));
        QVERIFY(write(program.filePath(QStringLiteral("Z_UPFILE/2"))));
    }
    // The kind of guard is compared, not just whether there is one, so a stored file reported as a
    // database file would fail.
    QCOMPARE(db::GuardedFiles::guardOf(path), stored ? Guard::StoredFile : Guard::None);
    // Ends the guard for both folders at once, and keeps it from reaching the next row, which runs
    // in the same process.
    db::GuardedFiles::release(&owner);
    QCOMPARE(db::GuardedFiles::guardOf(path), Guard::None);
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
