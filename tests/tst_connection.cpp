#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "test_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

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
    void passwordHashes();
};

static QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TestConnection::wrongKeyFailsAndLeavesFileUntouched()
{
    TestDatabase fixture;
    fixture.connection().close();
    const QByteArray before = fileDigest(fixture.path());

    db::Connection c;
    try {
        c.open(fixture.path(), QByteArrayLiteral("not-the-key"));
        QFAIL("opening with a wrong key succeeded");
    } catch (const db::DbError &e) {
        QVERIFY(e.message().contains(QStringLiteral("数据库密码不正确")));
        QVERIFY(!e.message().contains(QStringLiteral("not-the-key")));
    }
    QVERIFY(!c.isOpen());
    QCOMPARE(fileDigest(fixture.path()), before);

    c.open(fixture.path(), TestDatabase::key());
    QVERIFY(c.scalar(QStringLiteral("select count(*) from S_FIELD")).toInt() > 0);
}

void TestConnection::missingFileFails()
{
    db::Connection c;
    QVERIFY_THROWS_EXCEPTION(db::DbError, c.open(QStringLiteral("/nonexistent/data130.dbf"), "k"));
    QVERIFY(!QFile::exists(QStringLiteral("/nonexistent/data130.dbf")));
}

void TestConnection::secondConnectionSeesCommittedRows()
{
    TestDatabase fixture;
    db::Connection second;
    second.open(fixture.path(), TestDatabase::key()); // both open at once

    fixture.connection().beginTrans();
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("a")}});
    QCOMPARE(second.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 0);
    fixture.connection().commitTrans();
    QCOMPARE(second.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 1);

    second.execute(QStringLiteral("insert into W_A(AS01) values('b')"));
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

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
    QCOMPARE(fixture.scalar(QStringLiteral("select group_concat(AS01) from W_A")).toString(), QStringLiteral("outer"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, c.commitTrans());
}

void TestConnection::parametersKeepTheirText_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << QStringLiteral("O'Brien's \"file\"");
    QTest::newRow("percent") << QStringLiteral("100%");
    QTest::newRow("underscore") << QStringLiteral("a_b");
    QTest::newRow("chinese") << QStringLiteral("文书档案·第一卷");
    QTest::newRow("sql") << QStringLiteral("x'); delete from W_A; --");
}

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
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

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

void TestConnection::jetFunctions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("mid first two") << "mid('010203',1,2)" << QVariant(QStringLiteral("01"));
    QTest::newRow("mid from middle") << "mid('010203',3,2)" << QVariant(QStringLiteral("02"));
    QTest::newRow("mid to end") << "mid('abcdef',4)" << QVariant(QStringLiteral("def"));
    QTest::newRow("mid past end") << "mid('abc',2,10)" << QVariant(QStringLiteral("bc"));
    QTest::newRow("mid chinese") << "mid('文书档案',2,2)" << QVariant(QStringLiteral("书档"));
    QTest::newRow("len ascii") << "len('0102')" << QVariant(4);
    QTest::newRow("len chinese") << "len('文书档案')" << QVariant(4);
    QTest::newRow("len empty") << "len('')" << QVariant(0);
    QTest::newRow("len null") << "len(null) is null" << QVariant(1);
    QTest::newRow("upper-case name") << "LEN('ab')" << QVariant(2);
}

void TestConnection::jetFunctions()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    TestDatabase fixture;
    const QVariant v = fixture.scalar(QStringLiteral("select ") + expression);
    QCOMPARE(v.toString(), expected.toString());
}

void TestConnection::textComparesCaseInsensitively()
{
    TestDatabase fixture;
    fixture.insert(QStringLiteral("W_A"), {{QStringLiteral("AS01"), QStringLiteral("WS-2024")}});
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 = 'ws-2024'")).toInt(), 1);
    QCOMPARE(fixture.scalar(QStringLiteral("select count(*) from W_A where AS01 like '%s-20%'")).toInt(), 1);
}

void TestConnection::databaseKeySetting()
{
    QTemporaryDir dir;
    qunsetenv(db::DatabaseKey::environmentVariable());
    QVERIFY_THROWS_EXCEPTION(db::DbError, db::DatabaseKey::load(dir.path()));

    const QByteArray key = db::DatabaseKey::generate();
    QCOMPARE(key.size(), 20);
    for (char ch : key)
        QVERIFY((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'));
    QVERIFY(db::DatabaseKey::generate() != key);

    db::DatabaseKey::save(dir.path(), key);
    QFile file(dir.filePath(db::DatabaseKey::fileName()));
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QCOMPARE(db::DatabaseKey::load(dir.path()), key);

    // A key file that others can read is refused, without showing the key.
    file.setPermissions(file.permissions() | QFileDevice::ReadOther);
    try {
        db::DatabaseKey::load(dir.path());
        QFAIL("a world-readable key file was accepted");
    } catch (const db::DbError &e) {
        QVERIFY(!e.message().contains(QString::fromLatin1(key)));
    }

    qputenv(db::DatabaseKey::environmentVariable(), "fromenvironment");
    QCOMPARE(db::DatabaseKey::load(dir.path()), QByteArray("fromenvironment"));
    qunsetenv(db::DatabaseKey::environmentVariable());
}

void TestConnection::passwordHashes()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    const QString h = PasswordHash::hash(QStringLiteral("密码Secret1"));
    QVERIFY(PasswordHash::isHash(h));
    QVERIFY(!h.contains(QStringLiteral("Secret1")));
    QVERIFY(PasswordHash::hash(QStringLiteral("密码Secret1")) != h); // salted
    QVERIFY(PasswordHash::verify(h, QStringLiteral("密码Secret1")));
    QVERIFY(!PasswordHash::verify(h, QStringLiteral("密码secret1")));
    QVERIFY(!PasswordHash::verify(h, QString()));
    // A clear-text password of an older database matches only itself, letter case included.
    QVERIFY(PasswordHash::verify(QStringLiteral("abc"), QStringLiteral("abc")));
    QVERIFY(!PasswordHash::verify(QStringLiteral("abc"), QStringLiteral("ABC")));
    QVERIFY(PasswordHash::verify(QString(), QString()));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
