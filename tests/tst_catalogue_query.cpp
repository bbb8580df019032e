/*
 * Checks how the contents of the query panel's controls become SQL conditions with bound values,
 * and where the panel puts its controls for a given screen width. A condition test fills controls
 * by object name, calls CatalogueQueryBuilder::build, and compares the text and parameters or runs
 * them and compares the keys found. Globals() takes part as well: captions, permitted class codes
 * and the clicked classification are read from it, so a test sets them before it calls build. The
 * layout tests start from S_QUERY rows and read back geometry and hidden flags, while the host
 * window itself is never shown.
 */
#include "core/catalogue_query.h"
#include "core/query_panel.h"
#include "core/base_dm.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "db/database_key.h"
#include "db/dates.h"
#include "db/query.h"
#include "scripted_presenter.h"
#include "program_fixture.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

using Assignments = QList<std::pair<QString, QString>>; // control name, value
// Lets QTest::addColumn and QFETCH carry the list inside a QVariant. The alias is needed here
// because the comma in std::pair<QString, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(Assignments)

// The catalogue query's conditions from the query panel, and the panel's placement from S_QUERY.
class TestCatalogueQuery : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and also around each data row, so a
    // row never sees what an earlier row inserted through its own m_db object.
    void init();
    void cleanup();

    void conditions_data();
    void conditions();
    void toDayIncludesTheWholeDay();
    void numberFieldsRefuseText_data();
    void numberFieldsRefuseText();
    void boxNumberOnlyInSingleLevelWithItsName();
    void classification();
    void classificationOfAnotherCategoryIsIgnored();
    void attachmentName();
    void treeValueIsExactUntilChanged();
    void valuesReachTheDatabaseAsTyped();
    void boxesTakeNoMoreThanTheirColumnHolds();

    void layout_data();
    void layout();
    void layoutWithoutRowsHidesEverything();
    void classModeShowsTheClassificationCombo();

private:
    void assign(QueryPanel &panel, const Assignments &values);
    QList<qint64> rows(const QString &table, const SqlConditions &where);

    // Rows inserted through m_db are read back through m_dm->conPublic. Members are destroyed in
    // reverse order, so the data module would go before the database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

// The tests change Globals() and table rows and put nothing back themselves. Their expectations,
// such as an empty classification at the start, rest on the state that StartProgram leaves.
void TestCatalogueQuery::init()
{
    StartProgram(m_db, m_dm);
}

void TestCatalogueQuery::cleanup()
{
    StopProgram(m_db, m_dm);
}

// Sets the controls in list order and leaves unlisted ones as they are, so a second call adds to
// the first. An empty string clears a date picker, because QDate::fromString then gives an invalid
// date. A failed QVERIFY2 returns from this helper but not from the test that called it.
void TestCatalogueQuery::assign(QueryPanel &panel, const Assignments &values)
{
    for (const auto &[name, value] : values) {
        QWidget *w = panel.panel()->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        if (auto *e = qobject_cast<DbEdit *>(w))
            e->setValue(value);
        else if (auto *c = qobject_cast<DbComboBox *>(w))
            c->setValue(value);
        else if (auto *d = qobject_cast<DbDateTimePicker *>(w))
            d->setDate(QDate::fromString(value, Qt::ISODate));
    }
}

// Runs the conditions and returns the matching keys. Each condition starts with " and", so "where
// 1=1" keeps the statement valid even when the text is empty. The table name goes into the text
// because SQL cannot bind identifiers. Sorting by AIID lets the tests list expected keys in the
// order they inserted them.
QList<qint64> TestCatalogueQuery::rows(const QString &table, const SqlConditions &where)
{
    db::Query q(&m_dm->conPublic);
    q.setSql(QStringLiteral("select AIID from %1 where 1=1").arg(table) + where.text + QStringLiteral(" order by AIID"));
    q.setParams(where.params);
    q.open();
    QList<qint64> keys;
    for (q.first(); !q.eof(); q.next())
        keys << q.field(0).asLargeInt();
    return keys;
}

void TestCatalogueQuery::conditions_data()
{
    QTest::addColumn<Assignments>("values");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("nothing") << Assignments{} << QString() << QVariantMap{};
    // Blank input must give no condition at all. A pattern of "%%" would look harmless but would
    // drop the records whose column is NULL.
    QTest::newRow("spaces only") << Assignments{{"dbedAS50", "   "}, {"dbedAI01", "  "}} << QString() << QVariantMap{};
    QTest::newRow("text contains, trimmed") << Assignments{{"dbedAS50", "  年度报告 "}} << " and AS50 like :w1"
                                            << QVariantMap{{"w1", "%年度报告%"}};
    // The quote is not doubled because the value is bound and never becomes part of the SQL text.
    // The typed percent sign is kept and the wrapping adds one on either side, hence two at the
    // end.
    QTest::newRow("quote and percent as typed") << Assignments{{"dbedAS02", "O'Brien 50%"}} << " and AS02 like :w1"
                                                << QVariantMap{{"w1", "%O'Brien 50%%"}};
    // AS14 is compared as a whole, unlike the other text columns in these rows, so no percent
    // signs are added.
    QTest::newRow("archive number equal") << Assignments{{"dbedAS14", "WS-2024-001"}} << " and AS14 = :w1"
                                          << QVariantMap{{"w1", "WS-2024-001"}};
    QTest::newRow("integer") << Assignments{{"dbedAI01", "2024"}} << " and AI01 = :w1"
                             << QVariantMap{{"w1", qint64(2024)}};
    QTest::newRow("number") << Assignments{{"dbedAF02", "12.5"}} << " and AF02 = :w1" << QVariantMap{{"w1", 12.5}};
    // The combo contributes its code, bound as a number, and not the caption that the user sees.
    QTest::newRow("code") << Assignments{{"dbcbAC03", "2"}} << " and AC03 = :w1" << QVariantMap{{"w1", qint64(2)}};
    // Dates are bound as day serials: 2024-01-01 is 45292, and the time of day would be the
    // fraction.
    QTest::newRow("from date") << Assignments{{"dbdtsAD01", "2024-01-01"}} << " and AD01 >= :w1"
                               << QVariantMap{{"w1", 45292.0}};
    // The upper bound is the day after the chosen one with a strict "<": 45292 + 1 = 45293.
    // Comparing with "<= 45292" would lose every record that has a time later than midnight on
    // that day.
    QTest::newRow("to date: before the next day") << Assignments{{"dbdteAD01", "2024-01-01"}} << " and AD01 < :w1"
                                                  << QVariantMap{{"w1", 45293.0}};
    // The end date is assigned first, yet the start condition comes first and takes :w1. January
    // 31 is 45322, so the upper bound is 45323.
    QTest::newRow("date range") << Assignments{{"dbdteAD02", "2024-01-31"}, {"dbdtsAD02", "2024-01-01"}}
                                << " and AD02 >= :w1 and AD02 < :w2" << QVariantMap{{"w1", 45292.0}, {"w2", 45323.0}};
    // The fields are assigned roughly backwards, and both the conditions and the numbering of :w1
    // to :w5 still follow the column order AS, AI, AC, AD. No layout has been run on this panel,
    // so a field counts whether or not it has been given a place.
    QTest::newRow("column order, hidden fields count")
        << Assignments{{"dbdtsAD04", "2024-01-01"}, {"dbcbAC01", "3"}, {"dbedAI04", "7"}, {"dbedAS50", "x"},
                       {"dbedAS01", "a"}}
        << " and AS01 like :w1 and AS50 like :w2 and AI04 = :w3 and AC01 = :w4 and AD04 >= :w5"
        << QVariantMap{{"w1", "%a%"}, {"w2", "%x%"}, {"w3", qint64(7)}, {"w4", qint64(3)}, {"w5", 45292.0}};
}

void TestCatalogueQuery::conditions()
{
    QFETCH(Assignments, values);
    QFETCH(QString, text);
    QFETCH(QVariantMap, params);

    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    // The combos are filled before assign because a code has to be among a combo's entries to be
    // selected. For n = 3 the statement becomes "select AC03, AC03NAME from W_AC03 order by
    // AC03ORDER"; arg replaces each %1 with the same zero-padded number.
    for (int n = 1; n <= 10; ++n)
        FillCombo(work, QStringLiteral("select AC%1, AC%1NAME from W_AC%1 order by AC%1ORDER").arg(n, 2, 10, QLatin1Char('0')),
                  panel.combo(genericColumnIndex('A', QStringLiteral("AC%1").arg(n, 2, 10, QLatin1Char('0')))), true);
    assign(panel, values);

    const SqlConditions where = CatalogueQueryBuilder(panel).build(work);
    QCOMPARE(where.text, text);
    QCOMPARE(where.params, params);
    // Every statement made of them runs.
    rows(QStringLiteral("W_A"), where);
}

void TestCatalogueQuery::toDayIncludesTheWholeDay()
{
    // The four records surround one day, serial 45301: 06:00 is not needed, as plain midnight and
    // 0.99 (about 23:45) mark its ends. The next midnight and 18:00 on the day before must stay
    // out when both bounds are set.
    const double jan10 = db::toDaySerial(QDate(2024, 1, 10));
    const qint64 morning = m_db->insert("W_A", {{"AD01", jan10}});
    const qint64 evening = m_db->insert("W_A", {{"AD01", jan10 + 0.99}});
    const qint64 nextDay = m_db->insert("W_A", {{"AD01", jan10 + 1.0}});
    const qint64 dayBefore = m_db->insert("W_A", {{"AD01", jan10 - 0.25}});

    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    assign(panel, {{"dbdtsAD01", "2024-01-10"}, {"dbdteAD01", "2024-01-10"}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), (QList<qint64>{morning, evening}));

    // With the start cleared, the single condition left is AD01 < 45302, so the record of the day
    // before joins in.
    assign(panel, {{"dbdtsAD01", ""}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), (QList<qint64>{morning, evening, dayBefore}));
    // Now the start is back and the end is cleared, which leaves AD01 >= 45301 and admits the next
    // day.
    assign(panel, {{"dbdtsAD01", "2024-01-10"}, {"dbdteAD01", ""}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), (QList<qint64>{morning, evening, nextDay}));
}

void TestCatalogueQuery::numberFieldsRefuseText_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("integer") << "dbedAI01" << "20a4" << "\"年度\"的值\"20a4\"不是有效的整数！";
    QTest::newRow("integer with a point") << "dbedAI02" << "1.5" << "\"件号\"的值\"1.5\"不是有效的整数！";
    QTest::newRow("number") << "dbedAF01" << "1.2.3" << "\"备用字段10\"的值\"1.2.3\"不是有效的数字！";
}

void TestCatalogueQuery::numberFieldsRefuseText()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    // Collects the message boxes raised during the test, so that their number, kind and text can
    // be compared.
    ScriptedPresenter boxes;
    QWidget host;
    QueryPanel panel(&host, Category::W);
    for (int i = 0; i < kGenericColumnCount; ++i) // the captions as the window gives them
        panel.label(i)->setText(Globals().cache(Category::W).Captions[std::size_t(i)]);
    db::Query work(&m_dm->conPublic);
    // A valid AS50 goes along with the bad field, to show that the entire build is given up and
    // not just the field that failed.
    assign(panel, {{"dbedAS50", "x"}, {field, value}});

    // The user gets one warning and then SilentAbort ends the operation. No conditions are
    // returned, so a query cannot run with the unreadable field left out.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, CatalogueQueryBuilder(panel).build(work));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(boxes.last().text, message);
}

// Box numbers are compared as a whole when two things hold: the category is W and the caption of
// AS03 is exactly "盒号". A contained match on "12" would also bring up box 120. Each of the two
// later parts breaks one of these conditions and gets the contained match back.
void TestCatalogueQuery::boxNumberOnlyInSingleLevelWithItsName()
{
    const qint64 box12 = m_db->insert("W_A", {{"AS03", "12"}});
    const qint64 box120 = m_db->insert("W_A", {{"AS03", "120"}});
    db::Query work(&m_dm->conPublic);

    QWidget host;
    QueryPanel w(&host, Category::W); // AS03 is named "盒号"
    assign(w, {{"dbedAS03", "12"}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(w).build(work)), QList<qint64>{box12});

    // Captions is indexed by generic column, and AS03 has index 2. The same panel gives a
    // different result after this change, so the caption is looked up at each build and not kept
    // from construction.
    Globals().cache(Category::W).Captions[2] = QStringLiteral("盒 号");
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(w).build(work)), (QList<qint64>{box12, box120}));

    m_db->insert("N_A", {{"AS03", "12"}});
    m_db->insert("N_A", {{"AS03", "120"}});
    Globals().cache(Category::N).Captions[2] = QStringLiteral("盒号");
    QWidget hostN;
    QueryPanel n(&hostN, Category::N);
    assign(n, {{"dbedAS03", "12"}});
    QCOMPARE(CatalogueQueryBuilder(n).build(work).text, QStringLiteral(" and AS03 like :w1"));
}

void TestCatalogueQuery::classification()
{
    AppGlobals &g = Globals();
    QWidget host;
    QueryPanel z(&host, Category::Z);
    db::Query work(&m_dm->conPublic);

    QCOMPARE(CatalogueQueryBuilder(z).build(work).text, QString()); // nothing narrows

    // The permitted codes are stored as a list of SQL literals. The builder takes them apart and
    // binds the values, so the doubled quote in 'it''s' comes out as a single one in :w2.
    g.AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'11','it''s'");
    g.CurAS15 = QStringLiteral("1101");
    g.CurAS15Code = QStringLiteral("ZH.01");
    g.CurAS15Category = int(Category::Z);
    SqlConditions where = CatalogueQueryBuilder(z).build(work);
    // The two restrictions are joined: the record's class must be in the permitted list and must
    // also start with the clicked code. The trailing percent sign in "1101%" brings in subclasses
    // such as 110101.
    QCOMPARE(where.text, QStringLiteral(" and AS15 in (:w1,:w2) and AS15 like :w3"));
    QCOMPARE(where.params, (QVariantMap{{"w1", "11"}, {"w2", "it's"}, {"w3", "1101%"}}));

    // Code "00" removes the clicked restriction, but the permitted list still applies.
    g.CurAS15 = QStringLiteral("00"); // all classes
    QCOMPARE(CatalogueQueryBuilder(z).build(work).text, QStringLiteral(" and AS15 in (:w1,:w2)"));

    // The classification combo is not read; outside class mode nothing of it counts.
    z.dbcbAS15->addItem(QStringLiteral("综合类\t11"));
    z.dbcbAS15->setValue(QStringLiteral("11"));
    g.AllowedClassCodes[std::size_t(Category::Z)].clear();
    QCOMPARE(CatalogueQueryBuilder(z).build(work).text, QString());
    // The same settings that narrow Z have no effect on W, although the stored category matches W
    // here.
    g.AllowedClassCodes[std::size_t(Category::W)] = QStringLiteral("'11'");
    g.CurAS15 = QStringLiteral("11");
    g.CurAS15Category = int(Category::W);
    QueryPanel w(&host, Category::W);
    QCOMPARE(CatalogueQueryBuilder(w).build(work).text, QString());
}

// The clicked classification is kept once for the whole program, with the category it was clicked
// in. Without comparing CurAS15Category, a click in one window would narrow the queries of all
// others.
void TestCatalogueQuery::classificationOfAnotherCategoryIsIgnored()
{
    AppGlobals &g = Globals();
    g.CurAS15 = QStringLiteral("12");
    g.CurAS15Code = QStringLiteral("DQ");
    g.CurAS15Category = int(Category::Y); // clicked in the Y window
    QWidget host;
    QueryPanel z(&host, Category::Z);
    QueryPanel y(&host, Category::Y);
    db::Query work(&m_dm->conPublic);
    QCOMPARE(CatalogueQueryBuilder(z).build(work).text, QString());
    QCOMPARE(CatalogueQueryBuilder(y).build(work).text, QStringLiteral(" and AS15 like :w1"));
}

void TestCatalogueQuery::attachmentName()
{
    const qint64 a = m_db->insert("W_A", {{"AS50", "a"}});
    const qint64 b = m_db->insert("W_A", {{"AS50", "b"}});
    const qint64 c = m_db->insert("W_A", {{"AS50", "c"}});
    // The search text " 会议 " is trimmed and matched anywhere in the name, so the files of a and c
    // fit and that of b does not. The Z_BIN row carries b's key and a fitting name, and would
    // wrongly add b if the builder read another category's attachments.
    m_db->insert("W_BIN", {{"IFID", a}, {"SFILENAME", "会议纪要.doc"}, {"sfileext", ".doc"}});
    m_db->insert("W_BIN", {{"IFID", c}, {"SFILENAME", "2024会议照片.jpg"}, {"sfileext", ".jpg"}});
    m_db->insert("W_BIN", {{"IFID", b}, {"SFILENAME", "报表.xls"}, {"sfileext", ".xls"}});
    m_db->insert("Z_BIN", {{"IFID", b}, {"SFILENAME", "会议.doc"}, {"sfileext", ".doc"}});

    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    assign(panel, {{"dbedbinname", " 会议 "}});
    QCOMPARE(CatalogueQueryBuilder(panel).build(work).text, QString()); // while the box is hidden

    // The host is never shown, so isVisible() would stay false even now. show() merely lifts the
    // box's own hidden flag, and that is what makes the text count.
    panel.dbedbinname->show();
    SqlConditions where = CatalogueQueryBuilder(panel).build(work);
    // The attachment table is searched during build, and the keys found are written into the
    // condition as numbers without parameters.
    QCOMPARE(where.text, QStringLiteral(" and AIID in(%1,%2)").arg(a).arg(c));
    QCOMPARE(rows("W_A", where), (QList<qint64>{a, c}));

    assign(panel, {{"dbedbinname", "no such file"}});
    where = CatalogueQueryBuilder(panel).build(work);
    // No matching file must mean no records. An empty "in()" is not valid SQL, and leaving the
    // condition out would list the whole table.
    QCOMPARE(where.text, QStringLiteral(" and 1<>1"));
    QVERIFY(rows("W_A", where).isEmpty());

    // Category N has no attachment box, and both pointers are null there, so code that handles
    // several categories has to ask hasBinName() first.
    QueryPanel n(&host, Category::N);
    QVERIFY(!n.hasBinName());
    QVERIFY(!n.dbedbinname && !n.lblbinname);
}

// A value set by setColumnValue is compared with "=", a typed one with "like". The mark for this
// has to disappear when the value changes or the column is cleared; otherwise typed text would
// find exact matches only.
void TestCatalogueQuery::treeValueIsExactUntilChanged()
{
    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    const int as01 = genericColumnIndex('A', QStringLiteral("AS01"));
    panel.setColumnValue(as01, QStringLiteral("A"));
    QCOMPARE(CatalogueQueryBuilder(panel).build(work).text, QStringLiteral(" and AS01 = :w1"));
    panel.edit(as01)->setValue(QStringLiteral("AB")); // the user types another value
    QCOMPARE(CatalogueQueryBuilder(panel).build(work).text, QStringLiteral(" and AS01 like :w1"));
    panel.clearColumn(as01);
    panel.edit(as01)->setValue(QStringLiteral("A"));
    QCOMPARE(CatalogueQueryBuilder(panel).build(work).text, QStringLiteral(" and AS01 like :w1"));
    // Typed by the user after a click, even the same text: contained.
    panel.setColumnValue(as01, QStringLiteral("A"));
    // Typing over the selection leaves the text as it was. Comparing the old and new text could
    // therefore not tell this case from an untouched tree value.
    panel.edit(as01)->selectAll();
    QTest::keyClicks(panel.edit(as01), "A");
    QCOMPARE(panel.edit(as01)->text(), QStringLiteral("A"));
    QCOMPARE(CatalogueQueryBuilder(panel).build(work).text, QStringLiteral(" and AS01 like :w1"));
}

void TestCatalogueQuery::valuesReachTheDatabaseAsTyped()
{
    const qint64 quote = m_db->insert("W_A", {{"AS50", "O'Brien 的报告"}, {"AI01", 2024}});
    const qint64 other = m_db->insert("W_A", {{"AS50", "BA"}, {"AI01", 2024}});
    m_db->insert("W_A", {{"AS50", "O'Brien 的报告"}, {"AI01", 2023}});
    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    // The lower-case input finds "O'Brien", so letter case does not matter in the match. The third
    // record has the same text and is kept out by its year.
    assign(panel, {{"dbedAS50", "o'brien 的"}, {"dbedAI01", "2024"}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), QList<qint64>{quote});
    // AI01 still holds 2024 from the previous call. "a" is found in "BA", and the other text has
    // no such letter.
    assign(panel, {{"dbedAS50", "a"}});
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), QList<qint64>{other});
    assign(panel, {{"dbedAS50", "%报告"}}); // a percent sign is a wildcard, as typed
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), QList<qint64>{quote});
}

void TestCatalogueQuery::boxesTakeNoMoreThanTheirColumnHolds()
{
    const qint64 x = m_db->insert("W_A", {{"AS01", QString(50, u'x')}, {"AS50", QString(250, u'y')}});
    QWidget host;
    QueryPanel panel(&host, Category::W);
    db::Query work(&m_dm->conPublic);
    ScriptedPresenter boxes;
    // The box cuts 60000 characters to the column's 50. The shortened text then equals the stored
    // one, so the search succeeds without any message.
    assign(panel, {{"dbedAS01", QString(60000, u'x')}});
    QCOMPARE(panel.panel()->findChild<QLineEdit *>("dbedAS01")->text().size(), 50);
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), QList<qint64>{x});
    assign(panel, {{"dbedAS01", QString()}, {"dbedAS50", QString(60000, u'y')}});
    QCOMPARE(panel.panel()->findChild<QLineEdit *>("dbedAS50")->text().size(), 250);
    QCOMPARE(rows("W_A", CatalogueQueryBuilder(panel).build(work)), QList<qint64>{x});
    QCOMPARE(boxes.count(), 0);
}

// --- layout ---------------------------------------------------------------------------

void TestCatalogueQuery::layout_data()
{
    // Three sets of measures apply, changing at widths 1360 and 1600, and the rows test both sides
    // of each limit. Two date boxes and the dash fill one editor: 77 + 6 + 77 = 160. In the narrow
    // set a slot takes 65 + 160 and a gap of 5, which gives the step of 230 from 3 to 233.
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<QList<int>>("slotX"); // slots 1 and 5, 2 and 6, 3 and 7, 4 and 8
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("editorWidth");
    QTest::addColumn<int>("dateWidth");
    QTest::addColumn<int>("dashWidth");
    QTest::addColumn<int>("buttonsLeft");
    QTest::addColumn<int>("buttonsWidth");
    QTest::newRow("1024") << 1024 << QList<int>{3, 233, 463, 693} << 65 << 160 << 77 << 6 << 921 << 92;
    QTest::newRow("1359") << 1359 << QList<int>{3, 233, 463, 693} << 65 << 160 << 77 << 6 << 921 << 92;
    QTest::newRow("1360") << 1360 << QList<int>{3, 313, 623, 933} << 68 << 230 << 110 << 10 << 1233 << 120;
    QTest::newRow("1599") << 1599 << QList<int>{3, 313, 623, 933} << 68 << 230 << 110 << 10 << 1233 << 120;
    QTest::newRow("1600") << 1600 << QList<int>{3, 343, 683, 1023} << 85 << 240 << 115 << 10 << 1353 << 130;
    QTest::newRow("1920") << 1920 << QList<int>{3, 343, 683, 1023} << 85 << 240 << 115 << 10 << 1353 << 130;
}

void TestCatalogueQuery::layout()
{
    QFETCH(int, screenWidth);
    QFETCH(QList<int>, slotX);
    QFETCH(int, labelWidth);
    QFETCH(int, editorWidth);
    QFETCH(int, dateWidth);
    QFETCH(int, dashWidth);
    QFETCH(int, buttonsLeft);
    QFETCH(int, buttonsWidth);

    // W: AS50, AS02, AS01, AS14 | AI01, AC03, AD01, binname; plus rows the panel passes over.
    m_db->insert("S_QUERY", {{"STABLE", "W_A"}, {"INO", 9}, {"SFIELD", "AS05"}});
    // The extra rows ask for a ninth place, where there are eight, and for a field that is no
    // column. The second uses number 3, which AS01 must still get.
    m_db->insert("S_QUERY", {{"STABLE", "W_A"}, {"INO", 3}, {"SFIELD", "nosuch"}});
    QWidget host;
    host.resize(1800, 100);
    QueryPanel panel(&host, Category::W);
    QToolButton clear(&host), query(&host);
    db::Query work(&m_dm->conPublic);
    panel.layout(work, screenWidth, &clear, &query);

    const int h = panel.edit(0)->sizeHint().height();
    // The height is made of two rows of h, with 4 above, 2 between and 4 below. The second row
    // therefore starts at 4 + h + 2 = h + 6.
    QCOMPARE(host.height(), 2 * h + 10);
    QCOMPARE(clear.geometry(), QRect(buttonsLeft, 4, buttonsWidth, h));
    QCOMPARE(query.geometry(), QRect(buttonsLeft, h + 6, buttonsWidth, h));
    QCOMPARE(clear.text(), QStringLiteral("清除条件"));
    QCOMPARE(query.text(), QStringLiteral("执行查询"));

    // Slots 1 to 4 form the upper row and 5 to 8 the lower. Slot 7 gives (7 - 1) % 4 = 2, so it
    // shares its x with slot 3. A failed check leaves this lambda only, and the checks after it
    // still run.
    auto checkField = [&](const QString &field, int slot) {
        const int top = slot <= 4 ? 4 : h + 6;
        const int x = slotX.at((slot - 1) % 4);
        auto *label = host.findChild<QLabel *>("lbl" + field);
        QVERIFY(!label->isHidden());
        QCOMPARE(label->pos(), QPoint(x, top + 3));
        QCOMPARE(label->width(), labelWidth);
        QWidget *editor = host.findChild<QWidget *>(
            (field.startsWith("AC") ? "dbcb" : field.startsWith("AD") ? "dbdts" : "dbed") + field);
        QVERIFY(!editor->isHidden());
        QCOMPARE(editor->pos(), QPoint(x + labelWidth, top));
        QCOMPARE(editor->width(), field.startsWith("AD") ? dateWidth : editorWidth);
    };
    checkField("AS50", 1);
    checkField("AS02", 2);
    checkField("AS01", 3);
    checkField("AS14", 4);
    checkField("AI01", 5);
    checkField("AC03", 6);
    checkField("AD01", 7);
    checkField("binname", 8);

    auto *dash = host.findChild<QLabel *>("lblAD013");
    auto *to = host.findChild<QWidget *>("dbdteAD01");
    QVERIFY(!dash->isHidden() && !to->isHidden());
    // The start date, dash and end date share slot 7. At width 1024 the dash begins at 463 + 65 +
    // 77 = 605 and the end date at 611.
    QCOMPARE(dash->x(), slotX.at(2) + labelWidth + dateWidth);
    QCOMPARE(dash->width(), dashWidth);
    QCOMPARE(to->x(), slotX.at(2) + labelWidth + dateWidth + dashWidth);
    QCOMPARE(dash->text(), QStringLiteral("-"));

    // Everything else stays hidden; 87 tagged controls in a single-level panel, 18 shown.
    const auto tagged = host.findChildren<QWidget *>();
    int all = 0, shown = 0;
    for (QWidget *w : tagged) {
        // The two buttons are children of host as well; the tag keeps them out of the count.
        if (w->property(QueryPanel::kTagProperty).toInt() != QueryPanel::kTag)
            continue;
        ++all;
        shown += w->isHidden() ? 0 : 1;
    }
    QCOMPARE(all, 87);
    // Eight labels and eight editors make 16, and the dash and end date of AD01 bring it to 18.
    // isHidden() is used because nothing is visible while the host is not shown.
    QCOMPARE(shown, 18);
    QVERIFY(host.findChild<QWidget *>("dbedAS05")->isHidden());
}

void TestCatalogueQuery::layoutWithoutRowsHidesEverything()
{
    m_dm->conPublic.execute(QStringLiteral("delete from S_QUERY where STABLE='N_A'"));
    QWidget host;
    host.setFixedHeight(77);
    QueryPanel panel(&host, Category::N);
    QToolButton clear(&host), query(&host);
    clear.setGeometry(1, 2, 3, 4);
    // Without rows the panel hides its controls and returns with the host's height and the buttons
    // untouched. The temporary query lives until the end of this statement, which covers the call.
    panel.layout(*std::make_unique<db::Query>(&m_dm->conPublic), 1600, &clear, &query);
    QCOMPARE(host.height(), 77);
    QCOMPARE(clear.geometry(), QRect(1, 2, 3, 4));
    int tagged = 0;
    for (QWidget *w : host.findChildren<QWidget *>()) {
        if (w->property(QueryPanel::kTagProperty).toInt() == QueryPanel::kTag) {
            ++tagged;
            QVERIFY(w->isHidden());
        }
    }
    // Two fewer than the 87 of category W, since N has neither the attachment label nor its box.
    QCOMPARE(tagged, 85);
}

void TestCatalogueQuery::classModeShowsTheClassificationCombo()
{
    // Puts AS15 into slot 3 for both categories, so that the class mode is what decides between
    // edit box and combo.
    m_dm->conPublic.execute(QStringLiteral("update S_QUERY set SFIELD='AS15' where STABLE in ('N_A','O_A') and INO=3"));
    db::Query work(&m_dm->conPublic);
    QWidget hostN, hostO;
    QueryPanel n(&hostN, Category::N); // class mode off
    QueryPanel o(&hostO, Category::O); // class mode on
    // The buttons are optional: layout accepts null for both.
    n.layout(work, 1600, nullptr, nullptr);
    o.layout(work, 1600, nullptr, nullptr);
    const int as15 = genericColumnIndex('A', QStringLiteral("AS15"));
    QVERIFY(!n.edit(as15)->isHidden());
    QVERIFY(n.dbcbAS15->isHidden());
    QVERIFY(o.edit(as15)->isHidden());
    QVERIFY(!o.dbcbAS15->isHidden());
    QCOMPARE(o.dbcbAS15->geometry(), QRect(683 + 85, 4, 240, o.edit(0)->sizeHint().height()));
}

// Supplies main() with an application object, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCatalogueQuery)
#include "tst_catalogue_query.moc"
