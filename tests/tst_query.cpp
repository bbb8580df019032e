/*
 * Checks a database query class from opening a statement through moving, editing, posting,
 * deleting, rolling back and sorting, along with its date conversions and the table model on top
 * of it. Qt Test runs init(), one test function or data row, then cleanup(), so each starts on a
 * new database. Many tests insert rows with addRecords(), open them with wa(), act through the
 * query, and compare both the query's buffer and the stored table, read by m_db->scalar(). Rows
 * have to be inserted before wa(), because opening is what reads them. Statements executed
 * directly on the connection afterwards play the part of another user.
 */
#include "db/dates.h"
#include "db/data_set_model.h"
#include "db/db_error.h"
#include "db/query.h"
#include "test_database.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <limits>

using db::DataSetState;
using db::DbError;
using db::Query;

// Qt Test finds the private slots by name: init() and cleanup() frame the others, and a slot
// ending in _data fills the table that the slot without the suffix fetches from, once per row.
class TestQuery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openReadsRowsAndKinds();
    void cursorMovesAndFlags();
    void emptyResult();
    void bookmarksAndLocate();
    void appendPostReadsBackKeyAndDefaults();
    void editPostWritesOnlyChangedColumns();
    void cancelRestoresValues();
    void stateSignals();
    void movingPostsPendingEdit();
    void deleteRecordByKey();
    void updateOfVanishedRowFails();
    void updateOfRowChangedElsewhereFails();
    void deleteOfVanishedRowFails();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void databaseRefusesWrongTypesToo();
    void rollbackReturnsPostToUnposted();
    void rollbackRestoresDeletedRow();
    void commitForgetsUndo();
    void keysAreNeverReused();
    void rowsWithoutTheirKeyInTheSelect();
    void clientSideSort();
    void clientSideSortOrdersAsTheEngine_data();
    void clientSideSortOrdersAsTheEngine();
    void clientSideSortAfterRowsComeAndGo();
    void parametersBindByValue();
    void dates_data();
    void dates();
    void dateTextGrammar_data();
    void dateTextGrammar();
    void dateFieldsShowAndRead();
    void disabledControlsHearNothing();
    void modelFollowsDataSet();

private:
    // Declared before m_queries, so that if the object is destroyed with queries still open, they
    // go before the connection they point to.
    std::unique_ptr<TestDatabase> m_db;
    void addRecords();
    // Takes extra conditions as SQL text starting with " and". The returned query belongs to
    // m_queries and is valid until cleanup().
    Query *wa(const QString &where = QString());
    // Holds pointers, not Query objects, so the addresses wa() has handed out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Query>> m_queries;
};

void TestQuery::init()
{
    m_db = std::make_unique<TestDatabase>();
}

void TestQuery::cleanup()
{
    // The queries hold a pointer to the connection inside m_db, so they must be destroyed before
    // it.
    m_queries.clear();
    m_db.reset();
}

void TestQuery::addRecords()
{
    // The keys follow the order of insertion: "b" is 1, "a" is 2, "C" is 3. Neither the texts nor
    // the years are in that order, so a sort visibly moves rows, and the capital C shows whether
    // letter case counts. Only "b" has a date: 45292 is 2024-01-01.
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "b"}, {"AI01", 2024}, {"AF01", 1.5}, {"AD01", 45292.0}});
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "a"}, {"AI01", 2023}, {"AF01", 2.25}});
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "C"}, {"AI01", 2025}});
}

Query *TestQuery::wa(const QString &where)
{
    auto q = std::make_unique<Query>(&m_db->connection());
    // "where 1=1" lets the extra conditions be appended with "and" whether or not there are any.
    // Ordering by the key makes record number n the n-th inserted row.
    q->setSql(QStringLiteral("select * from W_A a where 1=1") + where + QStringLiteral(" order by AIID"));
    q->open();
    m_queries.push_back(std::move(q));
    return m_queries.back().get();
}

void TestQuery::openReadsRowsAndKinds()
{
    addRecords();
    Query *q = wa();
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->fieldCount(), 40);
    // The test names neither the table nor the key to the query; both come from opening the
    // statement.
    QCOMPARE(q->updateTable(), QStringLiteral("W_A"));
    QCOMPARE(q->keyField(), QStringLiteral("AIID"));
    QCOMPARE(q->fieldByName("AS01").kind(), db::FieldKind::Text);
    QCOMPARE(q->fieldByName("AS01").maxLength(), 50);
    QCOMPARE(q->fieldByName("as50").maxLength(), 250); // names are found in any letter case
    QCOMPARE(q->fieldByName("AI01").kind(), db::FieldKind::Integer);
    QCOMPARE(q->fieldByName("AF01").kind(), db::FieldKind::Float);
    QCOMPARE(q->fieldByName("AD01").kind(), db::FieldKind::Date);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("b"));
    QCOMPARE(q->fieldByName("AI01").asInteger(), 2024);
    QCOMPARE(q->fieldByName("AF01").asFloat(), 1.5);
    QCOMPARE(q->fieldByName("AD01").displayText(), QStringLiteral("2024-01-01"));
    // addRecords() gives no AISE, so this 0 is the table's default, while AS02, also not given, is
    // null.
    QCOMPARE(q->fieldByName("AISE").asInteger(), 0);
    QVERIFY(q->fieldByName("AS02").isNull());
    QCOMPARE(q->fieldByName("AS02").asString(), QString());
    // The two lookups differ on an unknown name: fieldByName() throws, findField() returns a field
    // that is not valid.
    QVERIFY_THROWS_EXCEPTION(DbError, q->fieldByName("NOPE"));
    QVERIFY(!q->findField("NOPE").isValid());
}

// eof and bof tell that a move ran into an end, not merely that the cursor is on the last or first
// row: reaching row 3 by next() leaves eof false until one more next(). Opening sets bof, and
// last() sets eof at once.
void TestQuery::cursorMovesAndFlags()
{
    addRecords();
    Query *q = wa();
    QVERIFY(q->bof());
    QVERIFY(!q->eof());
    QCOMPARE(q->recNo(), 1);
    q->next();
    q->next();
    QCOMPARE(q->recNo(), 3);
    QVERIFY(!q->eof());
    q->next(); // past the last row: eof, cursor stays
    QVERIFY(q->eof());
    QCOMPARE(q->recNo(), 3);
    q->first();
    QStringList seen;
    // The loop reads the last row too, because eof turns true only when next() fails to move from
    // row 3. Were it set on arriving there, "C" would be missing from the list.
    while (!q->eof()) {
        seen << q->fieldByName("AS01").asString();
        q->next();
    }
    QCOMPARE(seen, QStringList({"b", "a", "C"}));
    // The cursor still stands on row 3 after the loop, so one step back is row 2.
    q->prior();
    QCOMPARE(q->recNo(), 2);
    q->first();
    q->prior();
    QVERIFY(q->bof());
    q->last();
    QVERIFY(q->eof());
    QCOMPARE(q->recNo(), 3);
    q->setRecNo(2);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("a"));
    // From row 2 a move by 10 stops at row 3 and sets eof, as a next() past the end does.
    q->moveBy(10);
    QCOMPARE(q->recNo(), 3);
    QVERIFY(q->eof());
}

void TestQuery::emptyResult()
{
    // With no rows both ends are reached at once and the record number is 0, as counting starts at
    // 1. Reading a field gives null, but deleting throws, since there is no row to delete.
    Query *q = wa();
    QVERIFY(q->eof() && q->bof());
    QCOMPARE(q->recordCount(), 0);
    QCOMPARE(q->recNo(), 0);
    QVERIFY(q->fieldByName("AS01").isNull());
    QVERIFY_THROWS_EXCEPTION(DbError, q->deleteRecord());
    q->close();
    QCOMPARE(q->state(), DataSetState::Inactive);
    // A closed query refuses to move, unlike an open one without rows, where the same flags can be
    // asked.
    QVERIFY_THROWS_EXCEPTION(DbError, q->next());
}

void TestQuery::bookmarksAndLocate()
{
    addRecords();
    Query *q = wa();
    q->setRecNo(2);
    // A bookmark names a row, not a position: the sort by AS01 below moves "a" from row 2 to row
    // 1, and the mark must still lead to it.
    const auto mark = q->bookmark();
    q->first();
    QVERIFY(q->bookmarkValid(mark));
    q->gotoBookmark(mark);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("a"));
    q->sortBy({{QStringLiteral("AS01"), false}});
    q->gotoBookmark(mark); // survives a sort
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("a"));
    QVERIFY(q->locate(QStringLiteral("AI01"), 2025));
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("C"));
    // The text "2024" finds the integer 2024, so a caller can pass on what a user typed.
    QVERIFY(q->locate(QStringLiteral("AI01"), QStringLiteral("2024")));
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("b"));
    QVERIFY(!q->locate(QStringLiteral("AI01"), 1999));
    q->gotoBookmark(mark);
    // Once its row is deleted the mark is no longer valid, and going to it throws instead of
    // landing on a neighbour.
    q->deleteRecord();
    QVERIFY(!q->bookmarkValid(mark));
    QVERIFY_THROWS_EXCEPTION(DbError, q->gotoBookmark(mark));
}

void TestQuery::appendPostReadsBackKeyAndDefaults()
{
    Query *q = wa();
    q->append();
    QCOMPARE(q->state(), DataSetState::Insert);
    // The new row counts from append() on, before anything is stored.
    QCOMPARE(q->recordCount(), 1);
    q->fieldByName("AS01").setValue(QStringLiteral("新记录"));
    q->fieldByName("AI01").setValue(QStringLiteral(" 2024 ")); // typed text becomes a number
    q->fieldByName("AD01").setValue(QStringLiteral("2024-01-01"));
    q->post();
    QCOMPARE(q->state(), DataSetState::Browse);
    // The key was never set here: it exists only because post() reads the stored row's key back
    // into the buffer. The same goes for the default of AISE.
    const qint64 key = q->fieldByName("AIID").asLargeInt();
    QVERIFY(key > 0);
    QCOMPARE(q->fieldByName("AISE").asInteger(), 0); // the table's default
    QCOMPARE(m_db->scalar("select AS01 from W_A where AIID=:k", {{"k", key}}).toString(), QStringLiteral("新记录"));
    QCOMPARE(m_db->scalar("select AI01 from W_A where AIID=:k", {{"k", key}}).toInt(), 2024);
    // Checks the stored type, because toInt() above would also turn a stored text "2024" into
    // 2024.
    QCOMPARE(m_db->scalar("select typeof(AI01) from W_A where AIID=:k", {{"k", key}}).toString(),
             QStringLiteral("integer"));
    // The range covers the single day 45292, so the typed date must have been stored as its day
    // number.
    QCOMPARE(m_db->scalar("select count(*) from W_A where AD01 >= 45292 and AD01 < 45293").toInt(), 1);
}

void TestQuery::editPostWritesOnlyChangedColumns()
{
    addRecords();
    Query *q = wa();
    q->edit();
    QCOMPARE(q->state(), DataSetState::Edit);
    q->fieldByName("AS02").setValue(QStringLiteral("张三"));
    // Another user changes a column this edit does not touch: no conflict.
    m_db->connection().execute("update W_A set AS03='box-7' where AS01='b'");
    q->post();
    // Joining both columns checks both edits at once. If post() wrote all columns, the null AS03
    // read at opening would overwrite 'box-7', and the joined text would be null as well.
    QCOMPARE(m_db->scalar("select AS02||'/'||AS03 from W_A where AS01='b'").toString(), QStringLiteral("张三/box-7"));
    q->edit();
    q->post(); // nothing changed: no statement, no error
    QCOMPARE(q->state(), DataSetState::Browse);
}

void TestQuery::cancelRestoresValues()
{
    addRecords();
    Query *q = wa();
    q->edit();
    q->fieldByName("AS01").setValue(QStringLiteral("changed"));
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("changed"));
    QVERIFY(q->modified());
    q->cancel();
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("b"));
    // From the last row, so that the cursor's return after cancelling the append can be checked:
    // it must be back on "C".
    q->last();
    q->append();
    QCOMPARE(q->recordCount(), 4);
    q->cancel();
    QCOMPARE(q->recordCount(), 3);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("C"));
    // The dropped row never reached the table.
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 3);
}

// Fixes the order of the signals, which handlers depend on. The state numbers are those of
// DataSetState as seen here: 0 inactive, 1 browse, 2 edit, 3 insert.
void TestQuery::stateSignals()
{
    addRecords();
    Query q(&m_db->connection());
    // The query is set up by hand instead of by wa(), because the handlers must be connected
    // before open() to record its signals.
    q.setSql("select * from W_A order by AIID");
    QStringList events;
    connect(&q, &Query::afterOpen, [&] { events << "afterOpen"; });
    connect(&q, &Query::afterClose, [&] { events << "afterClose"; });
    connect(&q, &Query::afterScroll, [&] { events << "afterScroll"; });
    connect(&q, &Query::beforePost, [&] { events << "beforePost"; });
    connect(&q, &Query::afterPost, [&] { events << "afterPost"; });
    connect(&q, &Query::beforeDelete, [&] { events << "beforeDelete"; });
    connect(&q, &Query::afterDelete, [&] { events << "afterDelete"; });
    connect(&q, &Query::afterCancel, [&] { events << "afterCancel"; });
    connect(&q, &Query::newRecord, [&] {
        events << "newRecord";
        q.fieldByName("AS01").setValue(QStringLiteral("default")); // defaults are set here
    });
    connect(&q, &Query::stateChanged, [&] { events << QStringLiteral("state%1").arg(int(q.state())); });

    q.open();
    QCOMPARE(events, QStringList({"state1", "afterOpen", "afterScroll"}));
    events.clear();
    q.append();
    // newRecord comes before afterScroll, so a handler that reacts to the new current row already
    // finds the defaults filled in.
    QCOMPARE(events, QStringList({"state3", "newRecord", "afterScroll"}));
    QCOMPARE(q.fieldByName("AS01").asString(), QStringLiteral("default"));
    events.clear();
    q.post();
    // beforePost fires while the row is still being inserted, afterPost once the query is browsing
    // again. That is why a handler can still stop the post in the first but not in the second.
    QCOMPARE(events, QStringList({"beforePost", "state1", "afterPost"}));
    events.clear();
    q.edit();
    q.cancel();
    QCOMPARE(events, QStringList({"state2", "state1", "afterCancel"}));
    events.clear();
    q.deleteRecord();
    // Deleting happens while browsing, so no state change is reported, only the scroll to the row
    // that takes its place.
    QCOMPARE(events, QStringList({"beforeDelete", "afterDelete", "afterScroll"}));
    events.clear();
    // Deleting the appended fourth row left the cursor on row 3, now the last. The next()
    // therefore moves nothing, and the one afterScroll belongs to first().
    q.next(); // already on the last row: no scroll
    q.first();
    QCOMPARE(events, QStringList({"afterScroll"}));
    events.clear();
    q.close();
    QCOMPARE(events, QStringList({"state0", "afterClose"}));

    // A handler that refuses the post leaves the row being edited.
    q.open();
    // Connected last, because from here on it refuses each post of this query. The exception
    // passes out through post() to the caller.
    connect(&q, &Query::beforePost, [] { throw DbError(QStringLiteral("refused")); });
    q.edit();
    q.fieldByName("AS01").setValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(DbError, q.post());
    QCOMPARE(q.state(), DataSetState::Edit);
    QCOMPARE(q.fieldByName("AS01").asString(), QStringLiteral("x"));
}

void TestQuery::movingPostsPendingEdit()
{
    addRecords();
    Query *q = wa();
    q->edit();
    q->fieldByName("AS02").setValue(QStringLiteral("posted by moving"));
    // Moving away posts the changed row first, so no separate post() is needed for the value to be
    // in the table.
    q->next();
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(m_db->scalar("select AS02 from W_A where AS01='b'").toString(), QStringLiteral("posted by moving"));
    q->append(); // an unmodified new row is dropped by a move
    q->first();
    QCOMPARE(q->recordCount(), 3);
}

void TestQuery::deleteRecordByKey()
{
    addRecords();
    Query *q = wa();
    // Row 2 of "b", "a", "C" goes first, to have a row after it. The second delete then takes the
    // last row, where the cursor can only step back.
    q->setRecNo(2);
    q->deleteRecord();
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("C")); // the next row becomes current
    QCOMPARE(m_db->scalar("select count(*) from W_A where AS01='a'").toInt(), 0);
    q->deleteRecord();
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("b")); // after the last: the new last
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 1);
}

void TestQuery::updateOfVanishedRowFails()
{
    addRecords();
    Query *q = wa();
    // Deleted behind the query's back, after opening: the row is still in its buffer and edit()
    // accepts it. Only post() finds that there is no row left to update.
    m_db->connection().execute("delete from W_A where AS01='b'");
    q->edit();
    q->fieldByName("AS02").setValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
    QCOMPARE(q->state(), DataSetState::Edit); // nothing lost: still editing
    QCOMPARE(q->fieldByName("AS02").asString(), QStringLiteral("x"));
}

void TestQuery::updateOfRowChangedElsewhereFails()
{
    addRecords();
    Query *q = wa();
    // Unlike in editPostWritesOnlyChangedColumns(), the other user changes the very column edited
    // here. The table no longer holds the "b" that was read, so post() must refuse rather than
    // overwrite it.
    m_db->connection().execute("update W_A set AS01='changed elsewhere' where AS01='b'");
    q->edit();
    q->fieldByName("AS01").setValue(QStringLiteral("mine"));
    QVERIFY_THROWS_EXCEPTION(DbError, q->post());
    // The other user's value is still in place after the refusal.
    QCOMPARE(m_db->scalar("select count(*) from W_A where AS01='changed elsewhere'").toInt(), 1);
}

void TestQuery::deleteOfVanishedRowFails()
{
    addRecords();
    Query *q = wa();
    m_db->connection().execute("delete from W_A where AS01='b'");
    QVERIFY_THROWS_EXCEPTION(DbError, q->deleteRecord());
    // A failed delete takes nothing out of the buffer either, so all three rows are still shown.
    QCOMPARE(q->recordCount(), 3);
}

void TestQuery::badValuesAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message"); // with the caption "栏目" given to the field
    // One character over the limit of AS01, which is 50.
    const QString x51(51, QLatin1Char('x'));
    QTest::newRow("text too long") << "AS01" << QVariant(x51) << "栏目 最多 50 个字符";
    // The limit counts characters, not bytes: 51 of these are refused here, and
    // badValuesAreRefused() shows that exactly 50 fit, though each takes three bytes in UTF-8.
    QTest::newRow("chinese too long") << "AS01" << QVariant(QString(51, QChar(0x6587))) << "栏目 最多 50 个字符";
    QTest::newRow("long text too long") << "AS50" << QVariant(QString(251, QLatin1Char('x'))) << "栏目 最多 250 个字符";
    QTest::newRow("integer from words") << "AI01" << QVariant(QStringLiteral("二〇二四"))
                                        << "'二〇二四' 不是 栏目 的有效整数值";
    QTest::newRow("integer with point") << "AI01" << QVariant(QStringLiteral("3.5")) << "'3.5' 不是 栏目 的有效整数值";
    // A number with a fraction is refused, not rounded to 3 or 4.
    QTest::newRow("integer from fraction") << "AI01" << QVariant(3.5) << "'3.5' 不是 栏目 的有效整数值";
    // One past the largest 32-bit integer, 2147483647; the next row is one below the smallest.
    // Such values get the message about the range, not the one about an invalid number.
    QTest::newRow("integer beyond 32 bits") << "AI01" << QVariant(QStringLiteral("2147483648"))
                                            << "'2147483648' 超出了 栏目 的整数范围(-2147483648 至 2147483647)";
    QTest::newRow("integer below 32 bits") << "AI01" << QVariant(QStringLiteral("-2147483649"))
                                           << "'-2147483649' 超出了 栏目 的整数范围(-2147483648 至 2147483647)";
    QTest::newRow("integer number beyond 32 bits") << "AI01" << QVariant(qint64(99999999999999))
                                                   << "'99999999999999' 超出了 栏目 的整数范围(-2147483648 至 2147483647)";
    QTest::newRow("number doubled point") << "AF01" << QVariant(QStringLiteral("1..5")) << "'1..5' 不是 栏目 的有效数值";
    // February 2024 has 29 days, so the text has the right form but names no day.
    QTest::newRow("date impossible") << "AD01" << QVariant(QStringLiteral("2024-02-30"))
                                     << "'2024-02-30' 不是 栏目 的有效日期";
    QTest::newRow("date other format") << "AD01" << QVariant(QStringLiteral("01/02/2024"))
                                       << "'01/02/2024' 不是 栏目 的有效日期";
}

void TestQuery::badValuesAreRefused()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    addRecords();
    Query *q = wa();
    q->edit();
    const QVariant before = q->fieldByName(field).value();
    // Returns the message instead of letting the exception out. A value that is wrongly taken
    // gives "accepted", which then shows up in the comparison as a mismatch.
    const auto refusal = [&] {
        try {
            q->fieldByName(field).setValue(value);
        } catch (const DbError &e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    // Without a caption the message names the field itself.
    QCOMPARE(refusal(), QString(message).replace(QStringLiteral("栏目"), QStringLiteral("字段 ") + field));
    // The caption holds across running the statement again.
    q->cancel();
    // Set with the name in lower case, to check that captions too are found in any letter case.
    // Closing and opening then reads the fields anew, and the caption must survive that.
    q->setFieldCaption(field.toLower(), QStringLiteral("栏目"));
    q->close();
    q->open();
    q->edit();
    QCOMPARE(refusal(), message);
    // A refused value leaves both the old value and the unmodified state, so a later post would
    // have nothing to write.
    QCOMPARE(q->fieldByName(field).value(), before); // buffer untouched
    QVERIFY(!q->modified());
    // Exactly the maximum fits.
    if (field == QLatin1String("AS01")) {
        q->fieldByName(field).setValue(QString(50, QChar(0x6587)));
        // Row 1 is "b", the first inserted and the one the cursor is on after opening.
        q->post();
        QCOMPARE(m_db->scalar("select len(AS01) from W_A where AIID=1").toInt(), 50);
    }
    if (field == QLatin1String("AI01")) {
        // Both ends of the range must be taken without an exception; the second replaces the
        // first, so only the smallest is posted.
        q->fieldByName(field).setValue(QStringLiteral("2147483647"));
        q->fieldByName(field).setValue(QStringLiteral("-2147483648"));
        q->post();
        QCOMPARE(m_db->scalar("select AI01 from W_A where AIID=1").toLongLong(), -2147483648LL);
    }
}

// Goes past Query with plain statements, to show that the table itself refuses a text in an
// integer column, a text over the maximum length and an AISE of 2.
void TestQuery::databaseRefusesWrongTypesToo()
{
    auto &c = m_db->connection();
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute("insert into W_A(AI01) values('abc')"));
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute("insert into W_A(AS01) values(:v)", {{"v", QString(51, 'x')}}));
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute("insert into W_A(AISE) values(2)"));
    // None of the refused statements left a row behind.
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 0);
}

void TestQuery::rollbackReturnsPostToUnposted()
{
    addRecords();
    Query *q = wa();
    auto &c = m_db->connection();

    // An edit posted in a transaction that rolls back: editing again, values kept.
    c.beginTrans();
    q->edit();
    q->fieldByName("AS02").setValue(QStringLiteral("kept"));
    q->post();
    // The table loses the posted change, so the query must not go on showing the row as saved: it
    // returns to Edit with the typed value still there.
    c.rollbackTrans();
    QCOMPARE(q->state(), DataSetState::Edit);
    QCOMPARE(q->fieldByName("AS02").asString(), QStringLiteral("kept"));
    QVERIFY(m_db->scalar("select AS02 from W_A where AS01='b'").isNull());
    q->post(); // the next save tries again
    QCOMPARE(m_db->scalar("select AS02 from W_A where AS01='b'").toString(), QStringLiteral("kept"));

    // A new row posted in a transaction that rolls back: inserting again, no key.
    c.beginTrans();
    q->append();
    q->fieldByName("AS01").setValue(QStringLiteral("new"));
    q->post();
    QVERIFY(!q->fieldByName("AIID").isNull());
    c.rollbackTrans();
    QCOMPARE(q->state(), DataSetState::Insert);
    // The key belonged to the row that was rolled back, so it is taken out of the buffer again.
    // The next post() gets one of its own.
    QVERIFY(q->fieldByName("AIID").isNull());
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("new"));
    // The unsaved row is still the fourth in the buffer, while the table is back to three.
    QCOMPARE(q->recordCount(), 4);
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 3);
    q->post();
    QCOMPARE(m_db->scalar("select count(*) from W_A where AS01='new'").toInt(), 1);
    q->cancel();

    // An earlier post of the same transaction is undone in memory too.
    c.beginTrans();
    // Two rows are posted in one transaction, but a query can have only one row in editing. The
    // earlier one must simply get its old value back.
    q->first();
    q->edit();
    q->fieldByName("AS03").setValue(QStringLiteral("first"));
    q->post();
    q->next();
    q->edit();
    q->fieldByName("AS03").setValue(QStringLiteral("second"));
    q->post();
    c.rollbackTrans();
    // Drops the edit that the rollback reopened, so that first() does not post it on moving. Row 1
    // must then read null again, not "first", which the table no longer has.
    q->cancel();
    q->first();
    QVERIFY(q->fieldByName("AS03").isNull());
}

void TestQuery::rollbackRestoresDeletedRow()
{
    addRecords();
    Query *q = wa();
    auto &c = m_db->connection();
    c.beginTrans();
    q->setRecNo(2);
    q->deleteRecord();
    QCOMPARE(q->recordCount(), 2);
    c.rollbackTrans();
    QCOMPARE(q->recordCount(), 3);
    // The row returns to its old place between "b" and "C", not to the end.
    q->setRecNo(2);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("a"));
    QCOMPARE(m_db->scalar("select count(*) from W_A").toInt(), 3);
}

void TestQuery::commitForgetsUndo()
{
    addRecords();
    Query *q = wa();
    auto &c = m_db->connection();
    c.beginTrans();
    q->edit();
    q->fieldByName("AS02").setValue(QStringLiteral("committed"));
    q->post();
    // The commit must discard what was kept for undoing the post. Otherwise the rollback of the
    // next transaction would put this row back into Edit although its change is stored.
    c.commitTrans();
    c.beginTrans();
    c.rollbackTrans(); // an empty later transaction touches nothing
    QCOMPARE(q->state(), DataSetState::Browse);
    QCOMPARE(q->fieldByName("AS02").asString(), QStringLiteral("committed"));
}

void TestQuery::keysAreNeverReused()
{
    const qint64 first = m_db->insert("W_A", {{"AS01", "x"}});
    // With the table empty, numbering by the largest key present would start over and hand out the
    // first key again.
    m_db->connection().execute("delete from W_A");
    const qint64 second = m_db->insert("W_A", {{"AS01", "y"}});
    QVERIFY(second > first);
}

void TestQuery::rowsWithoutTheirKeyInTheSelect()
{
    // A grid dialog that selects some columns but not the key still writes the right row.
    auto &c = m_db->connection();
    c.execute("insert into S_SET(SNAME,SVALUE) values('D_SYS','old'),('W_MOD','文书'),('Z_MOD','文件')");
    Query q(&c);
    // Column names are in lower case and the key is left out, so the query has to find the stored
    // row by the values it selected. The Z_MOD row lies outside the condition and must stay as it
    // is.
    q.setSql("select svalue, sname from S_SET where sname='D_SYS' or sname='W_MOD' order by sname");
    q.open();
    QVERIFY(q.keyField().isEmpty());
    q.edit();
    q.fieldByName("svalue").setValue(QStringLiteral("市档案馆"));
    q.post();
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='D_SYS'").toString(), QStringLiteral("市档案馆"));
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='Z_MOD'").toString(), QStringLiteral("文件"));
    q.append();
    q.fieldByName("sname").setValue(QStringLiteral("X_MOD"));
    q.post();
    // Three rows from the insert above and the appended one.
    QCOMPARE(m_db->scalar("select count(*) from S_SET").toInt(), 4);
    q.locate("sname", QStringLiteral("W_MOD"));
    q.deleteRecord();
    QCOMPARE(m_db->scalar("select count(*) from S_SET where SNAME='W_MOD'").toInt(), 0);

    // Two rows alike in every selected column: no guessing.
    c.execute("insert into S_EASY(STABLE,SFIELD) values('W_A','AS01'),('W_A','AS01')");
    // The same query is given a new statement; open() then reads the new result.
    q.setSql("select STABLE, SFIELD from S_EASY");
    q.open();
    q.edit();
    q.fieldByName("SFIELD").setValue(QStringLiteral("AS02"));
    // The update would match both rows, so post() throws. Both still hold AS01 afterwards: neither
    // one nor both were changed.
    QVERIFY_THROWS_EXCEPTION(DbError, q.post());
    QCOMPARE(m_db->scalar("select count(*) from S_EASY where SFIELD='AS01'").toInt(), 2);
}

void TestQuery::clientSideSort()
{
    addRecords();
    // A row with a null text and the same year as "b", to test where nulls go and how a second
    // sort column decides between equal years.
    m_db->insert("W_A", {{"AS01", QVariant()}, {"AI01", 2024}});
    Query *q = wa();
    q->setRecNo(2); // "a"
    // Reads the column row by row in the shown order without moving the cursor, so the cursor's
    // own place can be checked afterwards.
    auto column = [&](const char *name) {
        QStringList out;
        for (int r = 0; r < q->recordCount(); ++r)
            out << q->displayTextAt(r, q->fieldIndex(name));
        return out;
    };
    q->sortBy({{"AS01", false}});
    QCOMPARE(column("AS01"), QStringList({"", "a", "b", "C"})); // nulls first, letter case ignored
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("a")); // cursor stays on its row
    q->sortBy({{"AS01", true}});
    QCOMPARE(column("AS01"), QStringList({"C", "b", "a", ""}));
    // 2023 gives "a" and 2025 gives "C". The two rows of 2024 are decided by AS01 descending,
    // which puts "b" before the null.
    q->sortBy({{"AI01", false}, {"AS01", true}});
    QCOMPARE(column("AS01"), QStringList({"a", "b", "", "C"}));
    // An empty list of columns goes back to the statement's order, here by key.
    q->sortBy({});
    QCOMPARE(column("AS01"), QStringList({"b", "a", "C", ""}));
}

void TestQuery::clientSideSortOrdersAsTheEngine_data()
{
    QTest::addColumn<QVariantList>("values");
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    QRandomGenerator random(38);
    QVariantList integers, reals, both, kinds;
    // 3000 draws from 1400 possible integers and 800 possible reals must repeat, which tests the
    // order of equal values. Eighths are exact in binary, so equal reals are truly equal.
    for (int i = 0; i < 3000; ++i) {
        integers << QVariant(qint64(random.bounded(-700, 700)));
        reals << QVariant(random.bounded(-400, 400) / 8.0);
    }
    // Integers differing in their high bytes only, and the extremes.
    integers << QVariant(std::numeric_limits<qint64>::min()) << QVariant(std::numeric_limits<qint64>::max())
             << QVariant(qint64(1) << 40) << QVariant(-(qint64(1) << 40)) << QVariant(qint64(1) << 40);
    // Zero and minus zero are equal; infinities; tiny and huge magnitudes.
    reals << QVariant(0.0) << QVariant(-0.0) << QVariant(0.0) << QVariant(-0.0)
          << QVariant(std::numeric_limits<double>::infinity()) << QVariant(-std::numeric_limits<double>::infinity())
          << QVariant(1e-300) << QVariant(-1e-300) << QVariant(1e300) << QVariant(-1e300);
    // Integers and quarters take turns over the same range, so that an integer 3 and a real 3.0
    // can meet and must count as equal.
    for (int i = 0; i < 3000; ++i)
        both << (i % 2 ? QVariant(qint64(random.bounded(-50, 50))) : QVariant(random.bounded(-200, 200) / 4.0));
    for (int i = 0; i < 3000; ++i) {
        // Of each five values one is null, one a text, one a real and two are integers, so the
        // order between kinds is tested too.
        switch (i % 5) {
        case 0: kinds << QVariant(); break;
        case 1: kinds << QVariant(QStringLiteral("t%1").arg(random.bounded(40))); break;
        case 2: kinds << QVariant(random.bounded(-30, 30) / 2.0); break;
        default: kinds << QVariant(qint64(random.bounded(-30, 30))); break;
        }
    }
    QTest::newRow("integers") << integers;
    QTest::newRow("reals") << reals;
    QTest::newRow("integers and reals") << both;
    QTest::newRow("nulls, texts and numbers") << kinds;
}

void TestQuery::clientSideSortOrdersAsTheEngine()
{
    // A column without a declared kind keeps every value as it was given.
    QFETCH(QVariantList, values);
    db::Connection &c = m_db->connection();
    c.execute("create table SORTED(ID integer primary key, V)");
    // One transaction around the thousands of inserts, instead of a commit for each.
    c.beginTrans();
    for (const QVariant &v : std::as_const(values))
        c.execute("insert into SORTED(V) values(:v)", {{"v", v}});
    c.commitTrans();
    Query q(&c);
    q.setSql("select ID, V from SORTED order by ID");
    q.open();
    QCOMPARE(q.recordCount(), int(values.size()));
    // The keys in the order the query shows them after its own sort; column 0 is ID.
    const auto sortedIds = [&q] {
        QList<qint64> ids;
        for (int r = 0; r < q.recordCount(); ++r)
            ids << q.valueAt(r, 0).toLongLong();
        return ids;
    };
    // The keys in the order the database gives for the same sort, as the yardstick for
    // sortedIds().
    const auto engineIds = [&c](const char *orderBy) {
        QList<qint64> ids;
        Query order(&c);
        order.setSql(QStringLiteral("select ID from SORTED order by %1").arg(QLatin1String(orderBy)));
        order.open();
        for (int r = 0; r < order.recordCount(); ++r)
            ids << order.valueAt(r, 0).toLongLong();
        return ids;
    };
    // Equal values keep the statement's order.
    q.sortBy({{"V", true}});
    // With ID as the second column, equal values must keep rising keys even when V sorts
    // downwards. Sorting upwards and reversing the result would fail here.
    QCOMPARE(sortedIds(), engineIds("V desc, ID"));
    q.sortBy({{"V", false}});
    QCOMPARE(sortedIds(), engineIds("V, ID"));
    q.sortBy({});
    QCOMPARE(sortedIds(), engineIds("ID"));
}

void TestQuery::clientSideSortAfterRowsComeAndGo()
{
    addRecords();
    Query *q = wa();
    const auto column = [q] {
        QStringList out;
        for (int r = 0; r < q->recordCount(); ++r)
            out << q->displayTextAt(r, q->fieldIndex("AS01"));
        return out;
    };
    q->sortBy({{"AS01", false}});
    q->locate("AS01", "b");
    // Leaves "a" and "C" of the sorted rows, to which "A0" is added at the end while the sort is
    // on.
    q->deleteRecord();
    q->append();
    q->fieldByName("AS01").setValue(QStringLiteral("A0"));
    q->post();
    QCOMPARE(column(), QStringList({"a", "C", "A0"})); // a new row stays where it was added
    q->sortBy({});
    QCOMPARE(column(), QStringList({"a", "C", "A0"})); // the statement's order, the new row last
    q->sortBy({{"AS01", true}});
    // Letter case is ignored, so "A0" compares as "a0" and comes after "a", or before it when
    // descending.
    QCOMPARE(column(), QStringList({"C", "A0", "a"}));
    q->sortBy({});
    QCOMPARE(column(), QStringList({"a", "C", "A0"}));
}

void TestQuery::parametersBindByValue()
{
    addRecords();
    m_db->insert("W_A", {{"AS01", "50%_off'"}});
    Query q(&m_db->connection());
    q.setSql("select * from W_A where AS01 like :p");
    // The quote in the pattern needs no escaping, because the value is bound and never becomes
    // part of the statement. Only the row added above contains one. The name is taken with its
    // colon here and without it below.
    q.setParam(":p", QStringLiteral("%'%"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    q.setSql("select * from W_A where AI01 >= :y and AD01 >= :d");
    q.setParam("y", 2024);
    // The date has to be bound as a day number to compare with the stored 45292. Row "C" also
    // meets the year condition, but its null date meets no comparison, which leaves "b".
    q.setParam("d", QDate(2024, 1, 1));
    q.open();
    QCOMPARE(q.recordCount(), 1);
}

void TestQuery::dates_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<double>("serial");
    QTest::addColumn<QString>("text");
    // A serial counts days from 1899-12-30, which is 0, with the time of day as a fraction: 18:00
    // is 18/24, or .75. The text shows the time only when it is not midnight. 2024-02-29 lies 59
    // days after 2024-01-01, so 45292 + 59 = 45351.
    QTest::newRow("2024-01-01") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << 45292.0 << "2024-01-01";
    QTest::newRow("2000-01-01") << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << 36526.0 << "2000-01-01";
    QTest::newRow("noon") << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << 36526.5 << "2000-01-01 12:00:00";
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0 << "1899-12-30";
    QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 29), QTime(0, 0)) << -1.0 << "1899-12-29";
    QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(0, 0)) << 45351.0 << "2024-02-29";
    QTest::newRow("evening") << QDateTime(QDate(2024, 1, 1), QTime(18, 0)) << 45292.75 << "2024-01-01 18:00:00";
}

void TestQuery::dates()
{
    QFETCH(QDateTime, moment);
    QFETCH(double, serial);
    QFETCH(QString, text);
    QCOMPARE(db::toDaySerial(moment), serial);
    // The date and time of day as they are written, in no time zone.
    QCOMPARE(db::fromDaySerial(serial).date(), moment.date());
    QCOMPARE(db::fromDaySerial(serial).time(), moment.time());
    QCOMPARE(db::formatDaySerial(serial), text);
    // Reading the formatted text must lead back to the same serial, so formatting and parsing have
    // to change together.
    QCOMPARE(*db::parseDateText(text), serial);
}

void TestQuery::dateTextGrammar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("serial"); // -1e9: not read
    // Marks a text that must not be read. It is far from the serials used in this table, so it
    // cannot be mistaken for an expected one.
    const double no = -1e9;
    QTest::newRow("plain") << "2024-01-01" << 45292.0;
    QTest::newRow("one-digit month and day") << "2024-1-1" << 45292.0;
    QTest::newRow("spaces around") << "  2024-01-01 " << 45292.0;
    QTest::newRow("hours and minutes") << "2024-01-01 06:00" << 45292.25;
    // 36 seconds out of the 86400 of a day, on top of noon.
    QTest::newRow("T and seconds") << "2024-01-01T12:00:36" << 45292.5 + 36.0 / 86400;
    QTest::newRow("time then space") << "2024-01-01 18:00 " << 45292.75;
    // The year needs exactly four digits, while month and day may have one or two. Minutes need
    // two, and an hour never stands alone.
    QTest::newRow("three-digit year") << "204-01-01" << no;
    QTest::newRow("five-digit year") << "20240-01-01" << no;
    QTest::newRow("three-digit month") << "2024-001-01" << no;
    QTest::newRow("slashes") << "2024/01/01" << no;
    QTest::newRow("hour without minutes") << "2024-01-01 12" << no;
    QTest::newRow("one-digit minutes") << "2024-01-01 12:3" << no;
    QTest::newRow("colon without seconds") << "2024-01-01 12:30:" << no;
    QTest::newRow("hour 24") << "2024-01-01 24:00" << no;
    QTest::newRow("impossible day") << "2023-02-29" << no;
    QTest::newRow("trailing text") << "2024-01-01x" << no;
    // Unicode counts full-width digits as digits too, so a parser that asks only whether a
    // character is a digit would let them through.
    QTest::newRow("full-width digits") << QString::fromUtf16(u"２０２４-01-01") << no;
    QTest::newRow("empty") << "" << no;
}

void TestQuery::dateTextGrammar()
{
    QFETCH(QString, text);
    QFETCH(double, serial);
    // Empty when the text is not a date. The failure message then prints the serial that was read
    // by mistake.
    const auto read = db::parseDateText(text);
    if (serial == -1e9)
        QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
    else
        QCOMPARE(read.value_or(-1), serial);
}

void TestQuery::dateFieldsShowAndRead()
{
    // A whole serial is written without a decimal point, and one with a time keeps its fraction.
    QCOMPARE(db::serialToSqlNumber(45292.0), QStringLiteral("45292"));
    QCOMPARE(db::serialToSqlNumber(36526.5), QStringLiteral("36526.5"));
    Query *q = wa();
    q->append();
    q->fieldByName("AD01").setValue(QDate(2024, 1, 1));
    // 08:30 is stored as a fraction of a day and shown with seconds, although none were typed.
    q->fieldByName("AD02").setValue(QStringLiteral("2024-03-05 08:30"));
    q->post();
    QCOMPARE(q->fieldByName("AD01").asDateTime().date(), QDate(2024, 1, 1));
    QCOMPARE(q->fieldByName("AD01").asDateTime().time(), QTime(0, 0));
    QCOMPARE(q->fieldByName("AD02").displayText(), QStringLiteral("2024-03-05 08:30:00"));
    q->edit();
    q->fieldByName("AD01").setValue(QString()); // an empty text clears a date
    q->post();
    QVERIFY(q->fieldByName("AD01").isNull());
    // Eight digits without separators are not taken as a date.
    QVERIFY(!db::parseDateText(QStringLiteral("20240101")));
}

void TestQuery::disabledControlsHearNothing()
{
    addRecords();
    Query *q = wa();
    // The spies start after wa() has opened the query, so they count only what follows.
    QSignalSpy changes(q, &Query::dataChanged);
    QSignalSpy moves(q, &Query::currentRowChanged);
    QSignalSpy scrolls(q, &Query::afterScroll);
    q->disableControls();
    q->next();
    q->edit();
    q->fieldByName("AS02").setValue(QStringLiteral("x"));
    q->post();
    // The move, the edit and the post would each have told the views something; while controls are
    // disabled nothing is sent.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(scrolls.count(), 1); // events still fire
    q->enableControls();
    // However much happened in between, the views hear one Reset and one change of row, enough to
    // read everything again.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<Query::Change>(), Query::Change::Reset);
    QCOMPARE(moves.count(), 1);
}

void TestQuery::modelFollowsDataSet()
{
    addRecords();
    Query *q = wa();
    // Destroyed at the end of this function, before the query, which lives in m_queries until
    // cleanup().
    db::DataSetModel model(q);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 40);
    const int as01 = q->fieldIndex("AS01");
    const int ad01 = q->fieldIndex("AD01");
    QCOMPARE(model.data(model.index(0, as01)).toString(), QStringLiteral("b"));
    QCOMPARE(model.data(model.index(0, ad01)).toString(), QStringLiteral("2024-01-01"));
    q->append();
    QCOMPARE(model.rowCount(), 4);
    q->fieldByName("AS01").setValue(QStringLiteral("typed"));
    // The model shows the query's buffer, so a value appears before it is posted.
    QCOMPARE(model.data(model.index(3, as01)).toString(), QStringLiteral("typed"));
    q->cancel();
    QCOMPARE(model.rowCount(), 3);
    q->first();
    q->deleteRecord();
    QCOMPARE(model.rowCount(), 2);
    q->sortBy({{"AS01", true}});
    // "b" was deleted, so the descending order is "C", then "a".
    QCOMPARE(model.data(model.index(0, as01)).toString(), QStringLiteral("C"));
    // Editing through the model moves the cursor and edits the row.
    model.setReadOnly(false);
    QVERIFY(model.flags(model.index(1, as01)) & Qt::ItemIsEditable);
    // The key column stays closed to editing even when the model is not read-only.
    QVERIFY(!(model.flags(model.index(1, q->fieldIndex("AIID"))) & Qt::ItemIsEditable));
    QVERIFY(model.setData(model.index(1, as01), QStringLiteral("via grid")));
    // Model rows count from 0 and record numbers from 1, so model row 1 is record 2, the row "a".
    QCOMPARE(q->recNo(), 2);
    // setData() only changes the buffer and leaves the edit open; the value reaches the table with
    // this post().
    q->post();
    QCOMPARE(m_db->scalar("select count(*) from W_A where AS01='via grid'").toInt(), 1);
    q->close();
    QCOMPARE(model.rowCount(), 0);
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
