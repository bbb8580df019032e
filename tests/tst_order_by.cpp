#include "db/order_by.h"
#include <sqlcipher/sqlite3.h>
#include "db/query.h"
#include "test_database.h"

#include <QRandomGenerator>
#include <QtTest>

// Rows sorted after the fetch come out in the engine's own order.
class TestOrderBy : public QObject {
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void textOrder_data();
    void textOrder();
    void sameOrderAsTheEngine_data();
    void sameOrderAsTheEngine();
    void clearedSortReturnsToTheStatementOrder();
};

void TestOrderBy::splitting_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("statement"); // empty: not split
    QTest::addColumn<QString>("keys");
    QTest::newRow("one column") << "select * from W_A a where 1=1 order by AS14" << "select * from W_A a where 1=1 "
                                << "AS14";
    QTest::newRow("built order") << "select * from W_A a where 1=1 order by AS01 DESC,AI02 "
                                 << "select * from W_A a where 1=1 " << "AS01-,AI02";
    QTest::newRow("qualified, asc") << "select * from W_A a ORDER  BY a.AS14 asc , AIID"
                                    << "select * from W_A a " << "AS14,AIID";
    QTest::newRow("inside brackets") << "select * from W_A where AIID in (select AIID from W_A order by AS01)" << ""
                                     << "";
    QTest::newRow("expression") << "select * from W_A order by len(AS01)" << "" << "";
    QTest::newRow("ordinal") << "select * from W_A order by 1" << "" << "";
    QTest::newRow("collate") << "select * from W_A order by AS01 collate binary" << "" << "";
    QTest::newRow("limit") << "select * from W_A order by AS01 limit 5" << "" << "";
    QTest::newRow("in a literal") << "select * from W_A where AS01 = 'x order by AS02'" << "" << "";
    QTest::newRow("none") << "select * from W_A" << "" << "";
}

void TestOrderBy::splitting()
{
    QFETCH(QString, sql);
    QFETCH(QString, statement);
    QFETCH(QString, keys);
    const auto split = db::splitTrailingOrderBy(sql);
    QCOMPARE(split.has_value(), !statement.isEmpty());
    if (!split)
        return;
    QCOMPARE(split->statement, statement);
    QStringList got;
    for (const db::SortKey &k : split->keys)
        got << k.field + (k.descending ? "-" : "");
    QCOMPARE(got.join(','), keys);
}

void TestOrderBy::textOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("nocase");
    QTest::addColumn<int>("expected");
    QTest::newRow("ascii case folded") << "abc" << "ABC" << true << 0;
    QTest::newRow("binary keeps case") << "B" << "a" << false << -1;
    QTest::newRow("nocase letters") << "B" << "a" << true << 1;
    QTest::newRow("only ascii folded") << "Ä" << "ä" << true << -1;
    QTest::newRow("prefix first") << "WS" << "WS-1" << true << -1;
    QTest::newRow("chinese by code point") << "文" << "档" << true << -1;
    QTest::newRow("supplementary after BMP") << QString::fromUtf8("\xF0\xA0\x80\x80") << QString(QChar(0xFF01)) << true
                                             << 1;
}

void TestOrderBy::textOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, nocase);
    QFETCH(int, expected);
    QCOMPARE(db::compareSqlText(a, b, nocase), expected);
    QCOMPARE(db::compareSqlText(b, a, nocase), -expected);
}

void TestOrderBy::sameOrderAsTheEngine_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("text") << "AS01, AIID";
    QTest::newRow("text desc") << "AS01 DESC, AIID DESC";
    QTest::newRow("integer then text") << "AI01, AS01, AIID";
    QTest::newRow("number desc") << "AF01 DESC, AIID";
    QTest::newRow("date") << "AD01, AIID";
}

void TestOrderBy::sameOrderAsTheEngine()
{
    QFETCH(QString, order);
    TestDatabase fixture;
    auto &c = fixture.connection();
    const QStringList texts = {"abc", "ABD", "Abc", "文书", "档案", "", "b", "B", "a_b", "ä", "Z9", "z10"};
    auto *rng = QRandomGenerator::global();
    c.beginTrans();
    for (int i = 0; i < 300; ++i) {
        QVariantMap v;
        v["s"] = rng->bounded(8) == 0 ? QVariant() : QVariant(texts.at(rng->bounded(int(texts.size()))));
        v["i"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(-5, 5));
        v["f"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(100) / 8.0);
        v["d"] = rng->bounded(6) == 0 ? QVariant() : QVariant(45000.0 + rng->bounded(20));
        c.execute("insert into W_A(AS01, AI01, AF01, AD01) values(:s, :i, :f, :d)", v);
    }
    c.commitTrans();
    const QString sql = "select * from W_A a where 1=1 order by " + order;
    QStringList engine;
    sqlite3_stmt *stmt = c.prepare(sql, {});
    while (sqlite3_step(stmt) == SQLITE_ROW)
        engine << QString::number(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    db::Query q(&c);
    q.setSql(sql);
    q.open();
    QStringList ours;
    for (; !q.eof(); q.next())
        ours << q.fieldByName("AIID").asString();
    QCOMPARE(ours, engine);
}

void TestOrderBy::clearedSortReturnsToTheStatementOrder()
{
    TestDatabase fixture;
    for (const char *s : {"c", "a", "b"})
        fixture.insert("W_A", {{"AS01", s}});
    db::Query q(&fixture.connection());
    q.setSql("select * from W_A order by AS01");
    q.open();
    auto column = [&q] {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.displayTextAt(r, q.fieldIndex("AS01"));
        return out;
    };
    QCOMPARE(column(), QStringList({"a", "b", "c"}));
    q.sortBy({{"AS01", true}});
    QCOMPARE(column(), QStringList({"c", "b", "a"}));
    q.sortBy({});
    QCOMPARE(column(), QStringList({"a", "b", "c"}));
}

QTEST_GUILESS_MAIN(TestOrderBy)
#include "tst_order_by.moc"
