/*
 * Queries one test database through SQLite's own catalogue and through the metadata tables, and
 * checks that the two agree. Qt Test runs the private slots in declaration order against the
 * single TestDatabase held in m_db, so rows written by one test stay visible to the next. The
 * tests up to the last leave the data as they found it, and the last one adds users and removes
 * them again. columnsOf supplies the real column names that the metadata rows are compared with.
 */
#include "core/base_var.h"
#include "db/db_error.h"
#include "db/query.h"
#include "test_database.h"

#include <QtTest>

// The delivered database: schema and metadata load together and agree with each other.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, not before each one, so there is no fresh
    // database per test.
    void initTestCase() { m_db = std::make_unique<TestDatabase>(); }
    void cleanupTestCase() { m_db.reset(); }

    void versionIsRecorded();
    void everyTableFamilyExists();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row.
    void fieldRowsNameRealColumns_data();
    void fieldRowsNameRealColumns();
    void treeQueryAndOrderRowsNameDisplayedColumns();
    void statusListsAndClassificationRoots();
    void administratorHasHashedPasswordAndAllRights();
    void noSettingsAreDelivered();
    void renamedUserKeepsFiltersAndDefaults();

private:
    std::unique_ptr<TestDatabase> m_db;
    QStringList columnsOf(const QString &table);
};

QStringList TestSchema::columnsOf(const QString &table)
{
    db::Query q(&m_db->connection());
    q.setSql(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.fieldByName("name").asString();
    return names;
}

void TestSchema::versionIsRecorded()
{
    // SQLite reports 0 until a version is set, so 1 proves that it was written.
    QCOMPARE(m_db->scalar("PRAGMA user_version").toInt(), 1);
}

void TestSchema::everyTableFamilyExists()
{
    QStringList expected = {"S_FIELD", "S_TREE", "S_QUERY", "S_ORDER", "S_SET", "S_NEWVALUE",
                            "S_EASY", "S_USERTREE", "s_user"};
    for (Category c : kAllCategories) {
        const QString p = categoryPrefix(c);
        expected << p + "_A" << p + "_BIN" << p + "_AS15";
        // The number is zero-padded to two digits: 1 gives _AC01 and 10 gives _AC10.
        for (int i = 1; i <= 10; ++i)
            expected << p + QStringLiteral("_AC%1").arg(i, 2, 10, QLatin1Char('0'));
        // The borrow table belongs to the lowest level: B for two-level categories, otherwise A.
        if (isTwoLevel(c)) {
            expected << p + "_B" << p + "_Bborrow";
            for (int i = 1; i <= 10; ++i)
                expected << p + QStringLiteral("_BC%1").arg(i, 2, 10, QLatin1Char('0'));
        } else {
            expected << p + "_aborrow";
        }
    }
    // SQLite compares these names case-sensitively, so the mixed spellings _Bborrow, _aborrow and
    // s_user must match the schema exactly.
    for (const QString &t : std::as_const(expected))
        QVERIFY2(m_db->scalar("select count(*) from sqlite_master where type='table' and name=:n", {{"n", t}}).toInt()
                     == 1,
                 qPrintable(t));

    const QStringList wa = columnsOf("W_A");
    QCOMPARE(wa.size(), 40);
    QVERIFY(wa.contains("AIID") && wa.contains("AISE"));
    const QStringList nb = columnsOf("N_B");
    QVERIFY(nb.contains("BIID") && nb.contains("AIID"));
    for (int i = 0; i < kGenericColumnCount; ++i) {
        QVERIFY(wa.contains(genericColumnName('A', i)));
        QVERIFY(nb.contains(genericColumnName('B', i)));
    }
}

void TestSchema::fieldRowsNameRealColumns_data()
{
    QTest::addColumn<QString>("table");
    for (const char *t : {"W_A", "Z_A", "X_A", "Y_A", "N_A", "N_B", "O_A", "O_B"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestSchema::fieldRowsNameRealColumns()
{
    QFETCH(QString, table);
    const QStringList columns = columnsOf(table);
    // The third character is the level: N_B gives B.
    const QChar level = table.at(2);
    db::Query q(&m_db->connection());
    q.setSql("select SFIELD, SFIELDNAME1, SFIELDTYPE, INO from S_FIELD where STABLE=:t order by INO");
    q.setParam("t", table);
    q.open();
    // Checked before the loop, since an empty result would otherwise skip every check inside it.
    QCOMPARE(q.recordCount(), 38);
    QSet<QString> seen;
    int ino = 0;
    for (; !q.eof(); q.next()) {
        const QString field = q.fieldByName("SFIELD").asString();
        QVERIFY2(genericColumnIndex(level, field) >= 0, qPrintable(field));
        QVERIFY(columns.contains(field));
        // The type is the second letter of the column name, so AC10 must have type C.
        QCOMPARE(q.fieldByName("SFIELDTYPE").asString(), field.mid(1, 1));
        QVERIFY(!q.fieldByName("SFIELDNAME1").asString().isEmpty());
        // The pre-increment expects 1 on the first row, so INO must run from 1 to 38 without gaps
        // or repeats.
        QCOMPARE(q.fieldByName("INO").asInteger(), ++ino);
        seen.insert(field);
    }
    // The set drops duplicates, so a repeated field would leave fewer than 38.
    QCOMPARE(seen.size(), 38);
    // The status column is the one lending recognises.
    QCOMPARE(m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE=:t and SFIELD=:f",
                          {{"t", table}, {"f", QString(level) + "C10"}})
                 .toString(),
             QStringLiteral("借阅状态"));
    if (level == QLatin1Char('A'))
        QCOMPARE(m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE=:t and SFIELD='AS14'", {{"t", table}})
                     .toString(),
                 QStringLiteral("档号"));
}

void TestSchema::treeQueryAndOrderRowsNameDisplayedColumns()
{
    // Every level, panel place and sort column is a displayed column of its table (or a key or
    // the attachment-name pseudo column).
    const int strays = m_db->scalar(
                               "select count(*) from ("
                               " select STABLE, SFIELD from S_TREE where SFIELD <> ''"
                               " union all select STABLE, SFIELD from S_QUERY where SFIELD <> 'binname'"
                               ") x where not exists (select 1 from S_FIELD f where f.STABLE = x.STABLE"
                               " and f.SFIELD = x.SFIELD and f.IDISPLAY = 1)")
                             .toInt();
    // One row naming a missing or undisplayed column is enough to make the count 1. Blank tree
    // fields and binname are left out beforehand.
    QCOMPARE(strays, 0);
    QCOMPARE(m_db->scalar("select count(*) from S_ORDER where STABLE in ('N_AB','O_AB')").toInt(), 10);
    // The total of 10 above could also be 4 and 6; checking each table separately requires 5 and
    // 5.
    for (const char *t : {"W_A", "Z_A", "X_A", "Y_A", "N_A", "N_B", "O_A", "O_B", "N_AB", "O_AB"})
        QCOMPARE(m_db->scalar("select count(*) from S_ORDER where STABLE=:t", {{"t", t}}).toInt(), 5);
}

void TestSchema::statusListsAndClassificationRoots()
{
    // These are the value lists of the C10 status column. A count of 2 fails if either word is
    // missing or an extra copy is present.
    for (const char *t : {"W_AC10", "Z_AC10", "X_AC10", "Y_AC10", "N_AC10", "O_AC10"}) {
        const QString table = QString::fromLatin1(t);
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from %1 where AC10NAME in ('正常','借出')").arg(table))
                     .toInt(),
                 2);
    }
    for (const char *t : {"N_BC10", "O_BC10"})
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from %1 where BC10NAME in ('正常','借出')").arg(t)).toInt(),
                 2);
    // Two-character codes are the roots here, and each list needs at least two of them.
    for (const char *t : {"Z_AS15", "Y_AS15", "O_AS15"})
        QVERIFY(m_db->scalar(QStringLiteral("select count(*) from %1 where len(AS15)=2").arg(t)).toInt() > 1);
}

void TestSchema::administratorHasHashedPasswordAndAllRights()
{
    db::Query q(&m_db->connection());
    q.setSql("select * from s_user");
    q.open();
    // With exactly one row, the reads below need no call to next().
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName("suserid").asString(), QStringLiteral("0000"));
    const QString stored = q.fieldByName("spassword").asString();
    // This is the standard prefix of an encoded Argon2id hash; the next check also rules out the
    // plain password inside it.
    QVERIFY(stored.startsWith("$argon2id$"));
    QVERIFY(!stored.contains(TestDatabase::adminPassword()));
    for (const char *r : {"irw", "irz", "irn", "iro", "irx", "iry", "irset", "iradd", "iredit", "irdel", "irprint",
                          "irinput", "irborrow", "irexport", "irbatch", "irbin", "ir1", "ir2", "ir3", "ir4"})
        QCOMPARE(q.fieldByName(r).asInteger(), 1);
    // A second "0000" cannot exist.
    const QString second = QStringLiteral("insert into s_user(suserid, susername) values('0000','x')");
    // The rename test inserts other ids with the same two columns, so it is the repeated id that
    // is refused here.
    QVERIFY_THROWS_EXCEPTION(db::DbError, m_db->connection().execute(second));
}

void TestSchema::noSettingsAreDelivered()
{
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 0);
}

void TestSchema::renamedUserKeepsFiltersAndDefaults()
{
    auto &c = m_db->connection();
    c.execute("insert into s_user(suserid, susername) values('1001', 'a'), ('1002', 'b')");
    c.execute("insert into S_USERTREE(SUSERID, SSYS, STREECODE) values('1001', 'Z_A', '11'), ('1002', 'Z_A', '12')");
    c.execute("insert into S_NEWVALUE(SUSERID, STABLE, SFIELD) values('1001', 'W_A', 'AS01')");
    // Only s_user is updated, so the database side has to carry the new id into the dependent
    // rows. User 1002 is the control that must stay untouched.
    c.execute("update s_user set suserid = '2001' where suserid = '1001'");
    // group_concat joins values with commas, so a wrongly moved second row would give two codes
    // instead of 11.
    QCOMPARE(m_db->scalar("select group_concat(STREECODE) from S_USERTREE where SUSERID = '2001'").toString(),
             QStringLiteral("11"));
    QCOMPARE(m_db->scalar("select count(*) from S_NEWVALUE where SUSERID = '2001'").toInt(), 1);
    QCOMPARE(m_db->scalar("select count(*) from S_USERTREE where SUSERID = '1001'").toInt(), 0);
    QCOMPARE(m_db->scalar("select count(*) from S_USERTREE where SUSERID = '1002'").toInt(), 1);
    // Leaves the administrator as the only user again. The other two tables are emptied without a
    // filter, so a test that needs rows in them must run earlier.
    c.execute("delete from s_user where suserid in ('2001', '1002')");
    c.execute("delete from S_USERTREE");
    c.execute("delete from S_NEWVALUE");
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
