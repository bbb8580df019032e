/*
 * Checks that rows sorted in memory after a fetch come out in the order SQLite itself would give.
 * The tests build on each other: first cutting a trailing order by into sort keys, then comparing
 * two texts, then whole data sets through db::Query against the engine or against a plain stable
 * sort. Tables are filled at random from QRandomGenerator::global(), so each run sorts other rows.
 * The replaced global allocation functions serve the last test, which switches counting on around
 * its repeated sorts and expects no large block.
 */
#include "db/order_by.h"
#include <sqlcipher/sqlite3.h>
#include "db/query.h"
#include "test_database.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <numeric>

// Blocks of at least a page taken with operator new while counting is on: storage fresh from
// the system, whose pages are costly to touch for the first time.
namespace {
// Qt's containers take their memory with malloc, so the string lists built while this is on are
// not counted; a std::vector's blocks are.
bool g_countingBlocks = false;
int g_largeBlocks = 0;
} // namespace

// Replaces the allocator for the whole test program; the standard new[] forwards here, so arrays
// are counted too.
void *operator new(std::size_t size)
{
    // The limit is inclusive: a block of 4096 bytes counts, one of 4095 does not.
    if (g_countingBlocks && size >= 4096)
        ++g_largeBlocks;
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // asks for one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Blocks come from malloc above, so both forms of delete must be replaced along with new and end
// in free.
void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

// Rows sorted after the fetch come out in the engine's own order.
class TestOrderBy : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared, and runs a test once for each row its _data
    // slot adds.
    void splitting_data();
    void splitting();
    void textOrder_data();
    void textOrder();
    void sameOrderAsTheEngine_data();
    void sameOrderAsTheEngine();
    void clearedSortReturnsToTheStatementOrder();
    void titleSortKeepsTheCellOrder_data();
    void titleSortKeepsTheCellOrder();
    void sortingAgainTakesNoNewStorage();
};

// Expected keys are written as one string, joined by commas, with "-" after a descending field:
// "AS01 DESC,AI02" becomes "AS01-,AI02". The expected statement keeps the space that stood before
// the order by.
void TestOrderBy::splitting_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("statement"); // empty: not split
    QTest::addColumn<QString>("keys");
    QTest::newRow("one column") << "select * from W_A a where 1=1 order by AS14" << "select * from W_A a where 1=1 "
                                << "AS14";
    QTest::newRow("built order") << "select * from W_A a where 1=1 order by AS01 DESC,AI02 "
                                 << "select * from W_A a where 1=1 " << "AS01-,AI02";
    // The keyword may be in capitals with two spaces inside; the qualifier "a." and the word asc
    // leave no trace in the key.
    QTest::newRow("qualified, asc") << "select * from W_A a ORDER  BY a.AS14 asc , AIID"
                                    << "select * from W_A a " << "AS14,AIID";
    // This order by belongs to the inner select, so cutting the text there would leave an unclosed
    // bracket.
    QTest::newRow("inside brackets") << "select * from W_A where AIID in (select AIID from W_A order by AS01)" << ""
                                     << "";
    QTest::newRow("expression") << "select * from W_A order by len(AS01)" << "" << "";
    QTest::newRow("ordinal") << "select * from W_A order by 1" << "" << "";
    QTest::newRow("collate") << "select * from W_A order by AS01 collate binary" << "" << "";
    // The limit picks its five rows after sorting; without the order by it would keep five other
    // rows, which no later sort could mend.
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
    // A statement that is rightly left whole ends the test here, before the empty optional is
    // read.
    if (!split)
        return;
    QCOMPARE(split->statement, statement);
    QStringList got;
    for (const db::SortKey &k : split->keys)
        got << k.field + (k.descending ? "-" : "");
    QCOMPARE(got.join(','), keys);
}

// Expected results are exactly -1, 0 or 1, since the test compares the number and not just its
// sign.
void TestOrderBy::textOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("nocase");
    QTest::addColumn<int>("expected");
    QTest::newRow("ascii case folded") << "abc" << "ABC" << true << 0;
    // By code, B (0x42) comes before a (0x61); with case folded, as in the next row, b comes after
    // a.
    QTest::newRow("binary keeps case") << "B" << "a" << false << -1;
    QTest::newRow("nocase letters") << "B" << "a" << true << 1;
    // As in SQLite's NOCASE, only A to Z fold, so these stay different: U+00C4 comes before
    // U+00E4.
    QTest::newRow("only ascii folded") << "Ä" << "ä" << true << -1;
    QTest::newRow("prefix first") << "WS" << "WS-1" << true << -1;
    QTest::newRow("chinese by code point") << "文" << "档" << true << -1;
    // U+20000 is stored in UTF-16 as D840 DC00, which by code unit would come before FF01. By code
    // point, as in UTF-8 byte order, it comes after, hence 1.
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
    // Swapping the sides must flip the sign, or a sort using this comparison would have no
    // consistent order.
    QCOMPARE(db::compareSqlText(b, a, nocase), -expected);
}

void TestOrderBy::sameOrderAsTheEngine_data()
{
    // Every order ends in AIID: 300 rows share a dozen texts and ten integers, and SQLite promises
    // no order among equal rows.
    QTest::addColumn<QString>("order");
    QTest::newRow("text") << "AS01, AIID";
    QTest::newRow("text desc") << "AS01 DESC, AIID DESC";
    QTest::newRow("integer then text") << "AI01, AS01, AIID";
    QTest::newRow("number desc") << "AF01 DESC, AIID";
    QTest::newRow("date") << "AD01, AIID";
}

void TestOrderBy::sameOrderAsTheEngine()
{
    // Runs the same SQL twice, once stepped directly through SQLite and once through db::Query,
    // and compares the AIID sequences.
    QFETCH(QString, order);
    TestDatabase fixture;
    auto &c = fixture.connection();
    const QStringList texts = {"abc", "ABD", "Abc", "文书", "档案", "", "b", "B", "a_b", "ä", "Z9", "z10"};
    auto *rng = QRandomGenerator::global();
    // One transaction around the inserts spares a commit for each row.
    c.beginTrans();
    for (int i = 0; i < 300; ++i) {
        QVariantMap v;
        v["s"] = rng->bounded(8) == 0 ? QVariant() : QVariant(texts.at(rng->bounded(int(texts.size()))));
        // The upper bound is excluded, so the integers run from -5 to 4; about one value in six is
        // null.
        v["i"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(-5, 5));
        v["f"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(100) / 8.0);
        v["d"] = rng->bounded(6) == 0 ? QVariant() : QVariant(45000.0 + rng->bounded(20));
        c.execute("insert into W_A(AS01, AI01, AF01, AD01) values(:s, :i, :f, :d)", v);
    }
    c.commitTrans();
    const QString sql = "select * from W_A a where 1=1 order by " + order;
    QStringList engine;
    sqlite3_stmt *stmt = c.prepare(sql, {});
    // Column 0 must be AIID, as it is compared below with the field fetched by that name.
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
    // Inserted as c, a, b, so the insert order differs from both sorted orders and cannot pass for
    // either.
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
    // An empty key list drops the client-side sort and brings back the order by of the statement.
    q.sortBy({});
    QCOMPARE(column(), QStringList({"a", "b", "c"}));
}

void TestOrderBy::titleSortKeepsTheCellOrder_data()
{
    QTest::addColumn<QString>("keys"); // field, "-" for descending
    QTest::newRow("text") << "AS01";
    QTest::newRow("text desc") << "AS01-";
    QTest::newRow("integer") << "AI01";
    QTest::newRow("integer desc") << "AI01-";
    QTest::newRow("fraction") << "AF01";
    QTest::newRow("date desc") << "AD01-";
    // MIX is computed in the test's query and holds integers, fractions, texts and nulls in one
    // column.
    QTest::newRow("mixed kinds") << "MIX";
    QTest::newRow("mixed kinds desc") << "MIX-";
    QTest::newRow("shared beginning") << "AS03";
    QTest::newRow("shared beginning desc") << "AS03-,AI01";
    QTest::newRow("shared beginning, case folded") << "AS02";
    QTest::newRow("two keys") << "AI01,AS01-";
    QTest::newRow("three keys") << "AS02-,AD01,MIX";
    QTest::newRow("archive number") << "AS14";
    QTest::newRow("archive number desc") << "AS14-";
    QTest::newRow("document number desc") << "AS04-";
    QTest::newRow("document number, archive number desc") << "AS04,AS14-";
}

// A client-side sort gives what one cell-by-cell stable sort of the statement's rows gives:
// nulls first, numbers (integers and fractions compared by value) before texts, texts in
// code-point order with the ASCII letters folded where the column is NOCASE, equal keys in
// the statement's order. Archive and document numbers as clerks have them: long beginnings
// shared by most rows, parts of differing lengths, letters in either case.
void TestOrderBy::titleSortKeepsTheCellOrder()
{
    QFETCH(QString, keys);
    TestDatabase fixture;
    auto &c = fixture.connection();
    // The last two texts contain a null character; the explicit lengths 4 and 5 keep it, where
    // reading up to the terminator would make both equal to "abc".
    const QStringList texts = {"abc", "ABD", "Abc", "abcd", "ABCDE", "abcdE", "文书档案", "文书档案甲", "档案", "",
                               "b", "B", "a_b", "ä", "Z9", "z10", QString::fromUtf8("\xF0\xA0\x80\x80"), "\uFF01",
                               QString::fromUtf16(u"abc\0", 4), QString::fromUtf16(u"abc\0d", 5)};
    const QStringList fonds = {"J012", "J012", "J012", "j012", "J001"};
    const QStringList retention = {"Y", "C", "D30", "D10"};
    const QStringList department = {"BGS", "bgs", "DQ", "RS"};
    const QStringList issuers = {"市财发", "市政发", "市政办发", "办发"};
    auto *rng = QRandomGenerator::global();
    c.beginTrans();
    for (int i = 0; i < 400; ++i) {
        QVariantMap v;
        v["s"] = rng->bounded(8) == 0 ? QVariant() : QVariant(texts.at(rng->bounded(int(texts.size()))));
        // Only the first four texts, which all begin with "ab" in either case, so the order is
        // decided from the third letter on.
        v["s2"] = rng->bounded(4) == 0 ? QVariant() : QVariant(texts.at(rng->bounded(4)));
        // The first eight characters are the same in every value, so a comparison of the
        // beginnings alone decides nothing.
        v["s3"] = rng->bounded(8) == 0 ? QVariant()
                                        : QVariant(QStringLiteral("J001-WS·") + texts.at(rng->bounded(int(texts.size()))));
        v["i"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(-5, 5));
        v["f"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(-100, 100) / 8.0);
        v["d"] = rng->bounded(6) == 0 ? QVariant() : QVariant(45000.0 + rng->bounded(20) + (rng->bounded(2) ? 0.5 : 0));
        const auto pick = [rng](const QStringList &from) { return from.at(rng->bounded(int(from.size()))); };
        // Gives for example "J012-WS·2018-D30-BGS-0007", the last number padded to four digits.
        v["archive"] = rng->bounded(20) == 0
                           ? QVariant()
                           : QVariant(QStringLiteral("%1-WS·%2-%3-%4-%5")
                                          .arg(pick(fonds))
                                          .arg(2017 + rng->bounded(3))
                                          .arg(pick(retention), pick(department))
                                          .arg(1 + rng->bounded(12), 4, 10, QLatin1Char('0')));
        // The last number is not padded, so in text order 10号 comes before 7号.
        v["document"] = rng->bounded(20) == 0 ? QVariant()
                                               : QVariant(QStringLiteral("%1〔%2〕%3号")
                                                              .arg(pick(issuers))
                                                              .arg(2018 + rng->bounded(3))
                                                              .arg(1 + rng->bounded(40)));
        c.execute("insert into W_A(AS01, AS02, AS03, AS04, AS14, AI01, AF01, AD01) "
                  "values(:s, :s2, :s3, :document, :archive, :i, :f, :d)",
                  v);
    }
    c.commitTrans();
    db::Query q(&c);
    // Rows with AIID 4, 5, 6 and 7 take an integer, a fraction, a text and null for MIX. The
    // descending AIID makes the statement's order differ from the insert order, so equal keys
    // falling back to the wrong one would show.
    q.setSql("select a.*, case AIID % 4 when 0 then AI01 when 1 then AF01 when 2 then AS01 else null end as MIX "
             "from W_A a order by AIID desc");
    q.open();

    // The statement's rows and their cells, compared one by one.
    QList<db::SortKey> sortKeys;
    // "AS14-" loses its last character and gives the field AS14, descending; "AS14" stays as it
    // is.
    for (const QString &k : keys.split(','))
        sortKeys << db::SortKey{k.chopped(k.endsWith('-') ? 1 : 0), k.endsWith('-')};
    // Holds row indexes in the statement's order, so it has to be sorted and turned into texts
    // before sortBy changes which row an index means.
    std::vector<int> expected(std::size_t(q.recordCount()));
    std::iota(expected.begin(), expected.end(), 0);
    const auto rank = [](const QVariant &v) {
        if (v.isNull())
            return 0;
        return v.typeId() == QMetaType::QString ? 2 : 1;
    };
    const auto compare = [&](int a, int b, const db::SortKey &key) {
        const int col = q.fieldIndex(key.field);
        const QVariant x = q.valueAt(a, col), y = q.valueAt(b, col);
        if (rank(x) != rank(y))
            return rank(x) < rank(y) ? -1 : 1;
        if (rank(x) == 1) {
            // Two integers are compared as integers, because a double cannot hold every 64-bit
            // value; an integer against a fraction goes by double, so 2 comes before 2.5.
            if (x.typeId() == QMetaType::LongLong && y.typeId() == QMetaType::LongLong)
                return x.toLongLong() < y.toLongLong() ? -1 : (x.toLongLong() > y.toLongLong() ? 1 : 0);
            return x.toDouble() < y.toDouble() ? -1 : (x.toDouble() > y.toDouble() ? 1 : 0);
        }
        if (rank(x) == 2)
            return db::compareSqlText(x.toString(), y.toString(), q.fieldDef(col).nocase);
        return 0;
    };
    // The first key that differs decides. Descending flips the test on the sign instead of
    // reversing the result, so rows with equal keys stay in the statement's order in both
    // directions.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        for (const db::SortKey &key : sortKeys)
            if (const int c = compare(a, b, key))
                return key.descending ? c > 0 : c < 0;
        return false;
    });
    QStringList want;
    for (const int row : expected)
        want << q.displayTextAt(row, 0);

    q.sortBy(sortKeys);
    QStringList got;
    for (int r = 0; r < q.recordCount(); ++r)
        got << q.displayTextAt(r, 0);
    QCOMPARE(got, want);
}

// A data set keeps the working storage of its sorts: clicking titles again, in any order of
// columns, takes no new blocks and gives the same orders; the storage goes with the rows.
void TestOrderBy::sortingAgainTakesNoNewStorage()
{
    TestDatabase fixture;
    auto &c = fixture.connection();
    auto *rng = QRandomGenerator::global();
    c.beginTrans();
    // With 3000 rows, even an array of one 4-byte int per row takes 12000 bytes, well over the
    // counted size, so storage taken afresh would be noticed.
    for (int i = 0; i < 3000; ++i) {
        QVariantMap v;
        v["archive"] = QStringLiteral("J001-WS·%1-%2-%3").arg(2000 + rng->bounded(25)).arg(rng->bounded(3)).arg(i % 97);
        v["title"] = rng->bounded(10) == 0 ? QVariant() : QVariant(QStringLiteral("关于%1的通知").arg(rng->bounded(500)));
        v["i"] = rng->bounded(6) == 0 ? QVariant() : QVariant(rng->bounded(-50, 50));
        // AF01 is half of AI01, and null where that is null.
        c.execute("insert into W_A(AS14, AS50, AI01, AF01) values(:archive, :title, :i, :i * 0.5)", v);
    }
    c.commitTrans();
    db::Query q(&c);
    q.setSql("select * from W_A a order by AS14");
    q.open();
    const QList<QList<db::SortKey>> clicks = {{{"AS14", true}}, {{"AS14", false}}, {{"AS50", true}},
                                              {{"AS50", false}}, {{"AI01", true}}, {{"AF01", false}},
                                              {{"AS50", false}, {"AI01", true}}};
    const auto keys = [&q] {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.displayTextAt(r, q.fieldIndex("AIID"));
        return out;
    };
    // The first round may allocate: it leaves the storage as large as the most demanding of these
    // sorts needs, and its orders are the reference for all later rounds.
    QList<QStringList> first;
    for (const QList<db::SortKey> &click : clicks) {
        q.sortBy(click);
        first << keys();
    }
    const std::size_t held = q.memoryBytes();

    g_largeBlocks = 0;
    g_countingBlocks = true;
    QList<QStringList> again;
    // Goes backwards, so that the sorts follow one another in another sequence than in the first
    // round; prepend puts the results back in the sequence of clicks for the comparison with
    // first.
    for (qsizetype i = clicks.size() - 1; i >= 0; --i) {
        q.sortBy(clicks.at(i));
        again.prepend(keys());
    }
    // Counting stops before the checks, so that only the sorts and the reading of their rows are
    // measured.
    g_countingBlocks = false;
    QCOMPARE(g_largeBlocks, 0);
    QCOMPARE(again, first);
    QCOMPARE(q.memoryBytes(), held);

    // With rows gone, the storage kept from the larger sorts serves; the others keep their order.
    for (int i = 0; i < 40; ++i) {
        // Record numbers start at 1, so this picks from 1 to the current count, which is read
        // again on each pass as rows go.
        q.setRecNo(1 + rng->bounded(q.recordCount()));
        q.deleteRecord();
    }
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        q.sortBy(clicks.at(i));
        QStringList left = first.at(i);
        const QStringList now = keys();
        const QSet<QString> kept(now.cbegin(), now.cend());
        // Takes the deleted keys out of the earlier order. What remains must match the new sort
        // exactly, as removing rows does not change how the others stand to each other.
        left.removeIf([&kept](const QString &key) { return !kept.contains(key); });
        QCOMPARE(now, left);
    }

    q.close();
    QCOMPARE(q.memoryBytes(), std::size_t(0));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestOrderBy)
#include "tst_order_by.moc"
