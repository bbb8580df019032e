/*
 * Checks the navigation tree from the records in the database to the query that a click produces.
 * BuildTreeRoot reads the first level, Expand replaces a placeholder with the next one, and
 * ApplyNode writes a node's values into the query panel or, for classifications, into Globals().
 * The tests then build the conditions from that panel and compare the records found, so tree,
 * panel and builder are tested together. Tree levels and permitted codes come from Globals() and
 * have to be set before BuildTreeRoot.
 */
#include "core/catalogue_query.h"
#include "core/catalogue_tree.h"
#include "core/query_panel.h"
#include "core/base_dm.h"
#include "core/base_fillers.h"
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

#include <QTreeWidget>
#include <QtTest>

// The navigation tree: the level tree and the classification tree, their lazy levels, the
// permitted codes, and what a click puts into the query.
class TestCatalogueTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void levelTreeLoadsLazily();
    void levelTreeWithoutLevels();
    void lastLevelHasNoExpandMark();
    void codeLevelFollowsTheCodeList();
    void clickShowsExactlyTheRecordsBelowTheNode();
    void textLevelValues();
    void blankPaddedValuesFindTheirRecords();
    void dateLevelIsOneNodePerDay();
    void levelsMustBeGenericColumns();

    void classificationTree();
    void permittedCodes_data();
    void permittedCodes();
    void sixthClassLevelIsALeaf();
    void classificationClick();
    void classificationClickBelongsToItsCategory();
    void selectClassNode();

private:
    // Holds a panel, a work query and a tree for one category. Members are initialised in the
    // order of their declaration, so tree stays last: its constructor receives view, work and
    // panel. Being last, it is also destroyed first, while these three still exist.
    struct Fixture {
        explicit Fixture(Category c, db::Connection &con)
            : panel(&host, c), work(&con), tree(&view, c, work, panel)
        {
            CatalogueTree::SetImages(&view);
            // The code combos as the window fills them.
            const QString p = categoryPrefix(c);
            // A click selects codes in these combos, so their entries have to be present before
            // ApplyNode is called. For n = 3 and category W the statement reads "select AC03,
            // AC03NAME from W_AC03 order by AC03ORDER".
            for (int n = 1; n <= 10; ++n) {
                const QString col = QStringLiteral("AC%1").arg(n, 2, 10, QLatin1Char('0'));
                FillCombo(work, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(col, p),
                          panel.combo(genericColumnIndex('A', col)), true);
            }
        }
        QWidget host;
        QueryPanel panel;
        db::Query work;
        QTreeWidget view;
        CatalogueTree tree;
    };

    // Replaces the category's tree levels in the shared cache. It takes effect at the next
    // BuildTreeRoot.
    void setLevels(Category c, const QStringList &fields);
    static QStringList captions(const QTreeWidgetItem *parent, const QTreeWidget *view = nullptr);
    static QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &caption);
    static QTreeWidgetItem *top(QTreeWidget &view, const QString &caption);
    QList<qint64> query(Fixture &f);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestCatalogueTree::init()
{
    StartProgram(m_db, m_dm);
}

void TestCatalogueTree::cleanup()
{
    StopProgram(m_db, m_dm);
}

// Levels beyond the given fields are emptied, so settings from the start of the program cannot
// show through. The field type is the second letter of the name: "AI01" gives "I" and "AD01" gives
// "D".
void TestCatalogueTree::setLevels(Category c, const QStringList &fields)
{
    auto &levels = Globals().cache(c).TreeLevels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i].Field = i < std::size_t(fields.size()) ? fields.at(qsizetype(i)) : QString();
        levels[i].FieldType = levels[i].Field.isEmpty() ? QString() : levels[i].Field.mid(1, 1);
    }
}

// Returns the captions of the direct children, or of the top-level nodes when parent is null. In
// that second case view must be given, since its default is null too.
QStringList TestCatalogueTree::captions(const QTreeWidgetItem *parent, const QTreeWidget *view)
{
    QStringList list;
    const int n = parent ? parent->childCount() : view->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        list << (parent ? parent->child(i) : view->topLevelItem(i))->text(0);
    return list;
}

// Returns the first direct child with the caption, or null if there is none. Placeholders count as
// children, so the parent has to be expanded before its real children can be found.
QTreeWidgetItem *TestCatalogueTree::child(QTreeWidgetItem *parent, const QString &caption)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == caption)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem *TestCatalogueTree::top(QTreeWidget &view, const QString &caption)
{
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        if (view.topLevelItem(i)->text(0) == caption)
            return view.topLevelItem(i);
    return nullptr;
}

// Runs what the panel and the clicked classification currently ask for, in the table of the
// fixture's own category. Nothing is passed from the tree directly, so a click has to leave
// everything the query needs in the panel or in Globals().
QList<qint64> TestCatalogueTree::query(Fixture &f)
{
    const SqlConditions where = CatalogueQueryBuilder(f.panel).build(f.work);
    db::Query q(&m_dm->conPublic);
    q.setSql(QStringLiteral("select AIID from %1_A where 1=1").arg(categoryPrefix(f.panel.category())) + where.text
             + QStringLiteral(" order by AIID"));
    q.setParams(where.params);
    q.open();
    QList<qint64> keys;
    for (q.first(); !q.eof(); q.next())
        keys << q.field(0).asLargeInt();
    return keys;
}

// --- level tree -----------------------------------------------------------------------

void TestCatalogueTree::levelTreeLoadsLazily()
{
    // W: AI01 (year), AC03 (retention), AC02 (office).
    m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}, {"AC02", 2}});
    // Among the records with a year, three share 2024, which must still become a single node. The
    // one from 2023 has codes of its own that must not turn up below 2024.
    m_db->insert("W_A", {{"AI01", 2023}, {"AC03", 2}, {"AC02", 1}});
    m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 2}, {"AC02", 1}});
    m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}, {"AC02", 5}});
    m_db->insert("W_A", {{"AC03", 1}}); // no year: not in the tree
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();

    QCOMPARE(captions(nullptr, &f.view), (QStringList{"2023", "2024"}));
    QTreeWidgetItem *y2024 = top(f.view, "2024");
    QCOMPARE(y2024->childCount(), 1);
    // The placeholder is a dummy child that gives the node its expand mark before anything below
    // it has been read. Picture 0 goes with nodes that can be expanded.
    QVERIFY(IsPlaceholder(y2024->child(0)));
    QCOMPARE(y2024->data(0, TreeImageRole).toInt(), 0);
    // A node's record holds the values on the path from the root down to it. Levels that the path
    // has not reached contain the text "null".
    const TGRec rec = NodeRec(y2024);
    QCOMPARE(QStringList({rec.Value1, rec.Value2, rec.Value3, rec.Value4, rec.Value5}),
             QStringList({"2024", "null", "null", "null", "null"}));

    f.tree.Expand(y2024);
    QCOMPARE(captions(y2024), (QStringList{"永久", "长期"})); // in the code list's order
    QTreeWidgetItem *permanent = child(y2024, "永久");
    const TGRec prec = NodeRec(permanent);
    // The caption is the name from the code list, but the record keeps the stored code, which is
    // what the query needs.
    QCOMPARE(QStringList({prec.Value1, prec.Value2, prec.Value3}), QStringList({"2024", "1", "null"}));
    QVERIFY(IsPlaceholder(permanent->child(0)));

    f.tree.Expand(permanent); // the last level: leaves with the page pictures
    QCOMPARE(captions(permanent), (QStringList{"党群工作", "业务"}));
    // With three levels set, nodes of the third have no placeholder, so there is nothing to
    // expand. For the second leaf the path reads 2024, 1, 5.
    QCOMPARE(permanent->child(0)->childCount(), 0);
    QCOMPARE(permanent->child(0)->data(0, TreeImageRole).toInt(), 2);
    const TGRec leaf = NodeRec(permanent->child(1));
    QCOMPARE(QStringList({leaf.Value1, leaf.Value2, leaf.Value3, leaf.Value4}), QStringList({"2024", "1", "5", "null"}));

    // Read once: a second expansion reads nothing, even when rows have come since.
    m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 3}});
    f.tree.Expand(y2024);
    QCOMPARE(captions(y2024), (QStringList{"永久", "长期"}));
    f.tree.BuildTreeRoot(); // a rebuild reads afresh
    // The rebuild replaces the nodes, so y2024 and permanent may no longer be used and the year is
    // looked up again.
    f.tree.Expand(top(f.view, "2024"));
    QCOMPARE(captions(top(f.view, "2024")), (QStringList{"永久", "长期", "短期"}));
}

void TestCatalogueTree::levelTreeWithoutLevels()
{
    m_db->insert("W_A", {{"AI01", 2024}});
    setLevels(Category::W, {});
    Fixture f(Category::W, m_dm->conPublic);
    // A node that is already in the view shows that the rebuild empties it even when there are no
    // levels to read.
    f.view.addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
    f.tree.BuildTreeRoot();
    QCOMPARE(f.view.topLevelItemCount(), 0);
}

void TestCatalogueTree::lastLevelHasNoExpandMark()
{
    m_db->insert("W_A", {{"AI01", 2024}});
    // The first empty field ends the chain. The year therefore becomes the last level and gets no
    // placeholder and the leaf picture.
    setLevels(Category::W, {"AI01", "", "AS01"}); // level 3 is unreachable without level 2
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QCOMPARE(f.view.topLevelItemCount(), 1);
    QCOMPARE(f.view.topLevelItem(0)->childCount(), 0);
    QCOMPARE(f.view.topLevelItem(0)->data(0, TreeImageRole).toInt(), 2);
}

void TestCatalogueTree::codeLevelFollowsTheCodeList()
{
    // Moves 永久 behind the other entries. Sorting by code would put 1 before 3, so the expected
    // order can come from AC03ORDER alone.
    m_dm->conPublic.execute(QStringLiteral("update W_AC03 set AC03ORDER=10 where AC03NAME='永久'"));
    m_db->insert("W_A", {{"AC03", 1}});
    m_db->insert("W_A", {{"AC03", 3}});
    m_db->insert("W_A", {{"AC03", 99}}); // a code without an entry
    setLevels(Category::W, {"AC03", "AI01"});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    // Nodes need both a record and an entry: 99 has no name in the list and is left out, and 长期 is
    // left out because no record uses it.
    QCOMPARE(captions(nullptr, &f.view), (QStringList{"短期", "永久"}));
    QCOMPARE(NodeRec(f.view.topLevelItem(0)).Value1, QStringLiteral("3"));
}

void TestCatalogueTree::clickShowsExactlyTheRecordsBelowTheNode()
{
    const qint64 a = m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}, {"AC02", 2}, {"AS50", "x"}});
    const qint64 b = m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 2}, {"AC02", 1}, {"AS50", "x"}});
    const qint64 c = m_db->insert("W_A", {{"AI01", 2023}, {"AC03", 2}, {"AC02", 1}, {"AS50", "x"}});
    const qint64 d = m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}, {"AC02", 5}, {"AS50", "y"}});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QTreeWidgetItem *y2024 = top(f.view, "2024");
    f.tree.Expand(y2024);
    QTreeWidgetItem *longTerm = child(y2024, "长期");
    f.tree.Expand(longTerm);

    // Without a node there is nothing to apply. The false result tells the caller that the panel
    // has not been filled from a node.
    QVERIFY(!f.tree.ApplyNode(nullptr));
    // The whole path goes into the panel, not just the clicked level: the year into its edit box
    // and the two codes into their combos. Record b is the one that fits all three values.
    QVERIFY(f.tree.ApplyNode(child(longTerm, "办公室")));
    const int ai01 = genericColumnIndex('A', "AI01"), ac03 = genericColumnIndex('A', "AC03"),
              ac02 = genericColumnIndex('A', "AC02");
    QCOMPARE(f.panel.edit(ai01)->text(), QStringLiteral("2024"));
    QCOMPARE(f.panel.combo(ac03)->value(), QStringLiteral("2"));
    QCOMPARE(f.panel.combo(ac02)->currentText(), QStringLiteral("办公室"));
    QCOMPARE(query(f), QList<qint64>{b});

    // Another first-level node: the deeper levels' fields are emptied, other fields stay.
    f.panel.edit(genericColumnIndex('A', "AS50"))->setValue("x");
    // If the codes 2 and 1 of the earlier click stayed in the combos, record a would be missing,
    // because its codes are 1 and 2. The typed AS50 remains and keeps out d, which also belongs to
    // 2024.
    QVERIFY(f.tree.ApplyNode(top(f.view, "2024")));
    QCOMPARE(f.panel.combo(ac03)->value(), QString());
    QCOMPARE(f.panel.combo(ac02)->value(), QString());
    QCOMPARE(query(f), (QList<qint64>{a, b}));
    QVERIFY(f.tree.ApplyNode(top(f.view, "2023")));
    QCOMPARE(query(f), QList<qint64>{c});
    Q_UNUSED(d);
}

void TestCatalogueTree::textLevelValues()
{
    // "A" selects only "A", not "BA"; a stored text "null" is a value like any other; an empty
    // text is no node.
    const qint64 a = m_db->insert("W_A", {{"AS01", "A"}, {"AS02", "x"}});
    const qint64 ba = m_db->insert("W_A", {{"AS01", "BA"}, {"AS02", "x"}});
    const qint64 nul = m_db->insert("W_A", {{"AS01", "null"}, {"AS02", "null"}});
    m_db->insert("W_A", {{"AS01", ""}, {"AS02", "x"}});
    setLevels(Category::W, {"AS01", "AS02"});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    // The fourth record has an empty AS01 and adds no node, so three captions come from four
    // records.
    QCOMPARE(captions(nullptr, &f.view), (QStringList{"A", "BA", "null"}));

    // The panel marks the value as coming from the tree, which turns the condition into "=". A
    // contained match on "A" would find "BA" as well.
    QVERIFY(f.tree.ApplyNode(top(f.view, "A")));
    QCOMPARE(query(f), QList<qint64>{a});
    QVERIFY(f.tree.ApplyNode(top(f.view, "BA")));
    QCOMPARE(query(f), QList<qint64>{ba});

    QTreeWidgetItem *nullNode = top(f.view, "null");
    f.tree.Expand(nullNode);
    QCOMPARE(captions(nullNode), QStringList{"null"});
    // An unused level is also written as "null" in a node's record. The click still has to put the
    // text into AS02, so the tree cannot decide by that text whether a level is in use.
    QVERIFY(f.tree.ApplyNode(nullNode->child(0)));
    QCOMPARE(f.panel.edit(genericColumnIndex('A', "AS02"))->text(), QStringLiteral("null"));
    QCOMPARE(query(f), QList<qint64>{nul});
}

void TestCatalogueTree::blankPaddedValuesFindTheirRecords()
{
    // Values stored with leading or trailing blanks: the node and the nodes below it find them.
    const qint64 padded = m_db->insert("W_A", {{"AS01", " 办公室 "}, {"AS02", "2024 "}});
    m_db->insert("W_A", {{"AS01", "办公室"}, {"AS02", "2024"}});
    setLevels(Category::W, {"AS01", "AS02"});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QTreeWidgetItem *node = top(f.view, " 办公室 ");
    QVERIFY(node);
    QVERIFY(f.tree.ApplyNode(node));
    QCOMPARE(query(f), QList<qint64>{padded});
    // The children are read with the parent's value including its blanks; a trimmed value would
    // list "2024" from the other record.
    f.tree.Expand(node);
    QCOMPARE(captions(node), QStringList{"2024 "});
    QVERIFY(f.tree.ApplyNode(node->child(0)));
    QCOMPARE(query(f), QList<qint64>{padded});
    // A typed text is still trimmed and matched as a part.
    f.panel.edit(genericColumnIndex('A', "AS01"))->setValue(QStringLiteral(" 办公 "));
    // Setting an invalid QVariant removes the dynamic property, and with it the mark for an exact
    // comparison. The text then counts as typed: trimmed to "办公", it is contained in both records.
    f.panel.edit(genericColumnIndex('A', "AS01"))->setProperty(QueryPanel::kTreeValueProperty, QVariant());
    // AS02 still holds "2024 " from the click before and would limit the result to one record.
    f.panel.clearColumn(genericColumnIndex('A', "AS02"));
    QCOMPARE(query(f).size(), 2);
}

void TestCatalogueTree::dateLevelIsOneNodePerDay()
{
    const double jan10 = db::toDaySerial(QDate(2024, 1, 10));
    // The fractions stand for 06:00 and 18:00 on the same day. Grouping by the stored number would
    // give two nodes with the same caption.
    const qint64 morning = m_db->insert("W_A", {{"AD01", jan10 + 0.25}, {"AI01", 1}});
    const qint64 evening = m_db->insert("W_A", {{"AD01", jan10 + 0.75}, {"AI01", 2}});
    const qint64 later = m_db->insert("W_A", {{"AD01", jan10 + 3}, {"AI01", 1}});
    setLevels(Category::W, {"AD01", "AI01"});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QCOMPARE(captions(nullptr, &f.view), (QStringList{"2024-01-10", "2024-01-13"}));

    QTreeWidgetItem *day = top(f.view, "2024-01-10");
    f.tree.Expand(day);
    // The level below collects the values of both records of that day. The record of January 13
    // also has the value 1, but it belongs under its own node.
    QCOMPARE(captions(day), (QStringList{"1", "2"}));

    QVERIFY(f.tree.ApplyNode(day));
    const int ad01 = genericColumnIndex('A', "AD01");
    // Both pickers get the same day. The builder moves the end to the following midnight, so the
    // range runs from 45301 up to but not including 45302 and covers both times.
    QCOMPARE(f.panel.dateFrom(ad01)->date(), QDate(2024, 1, 10));
    QCOMPARE(f.panel.dateTo(ad01)->date(), QDate(2024, 1, 10));
    QCOMPARE(query(f), (QList<qint64>{morning, evening}));
    QVERIFY(f.tree.ApplyNode(child(day, "2")));
    QCOMPARE(query(f), QList<qint64>{evening});
    Q_UNUSED(later);
}

void TestCatalogueTree::levelsMustBeGenericColumns()
{
    m_db->insert("W_A", {{"AI01", 2024}});
    ScriptedPresenter boxes;
    // A level's field name becomes part of the SQL text, so it has to match a generic column
    // before a statement is made. Anything else gives an empty tree without a message.
    setLevels(Category::W, {"AIID from W_A; --"});
    Fixture f(Category::W, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QCOMPARE(f.view.topLevelItemCount(), 0);
    QCOMPARE(boxes.count(), 0); // no statement ran
    setLevels(Category::W, {"ai01"}); // S_FIELD names compare in any letter case
    // The same tree object takes up the changed level, because the levels are looked up at each
    // build.
    f.tree.BuildTreeRoot();
    QCOMPARE(captions(nullptr, &f.view), QStringList{"2024"});
}

// --- classification tree --------------------------------------------------------------

void TestCatalogueTree::classificationTree()
{
    // Z_AS15 holds 00, 11, 12, 13, 14.
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文书"}, {"AS15CODE", "ZH.WS"}});
    // A class code grows by two digits per level: 1101 lies below 11, and 110101 below 1101. The
    // parent is found from the code alone, so these rows carry no separate link to it.
    m_db->insert("Z_AS15", {{"AS15", "1102"}, {"AS15NAME", "会议"}, {"AS15CODE", "ZH.HY"}});
    m_db->insert("Z_AS15", {{"AS15", "110101"}, {"AS15NAME", "通知"}, {"AS15CODE", "ZH.WS.TZ"}});
    m_db->insert("Z_AS15", {{"AS15", "1201"}, {"AS15NAME", "党务"}, {"AS15CODE", "DQ.DW"}});
    Fixture f(Category::Z, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    // The roots are the codes of two digits in code order, beginning with 00.
    QCOMPARE(captions(nullptr, &f.view), (QStringList{"全部", "综合类", "党群类", "行政类", "业务类"}));
    QTreeWidgetItem *general = top(f.view, "综合类");
    const TGRec rec = NodeRec(general);
    // Classification nodes use the record differently from level nodes: the first and third values
    // are both the class code here, and the second is its AS15CODE.
    QCOMPARE(QStringList({rec.Value1, rec.Value2, rec.Value3}), QStringList({"11", "ZH", "11"}));
    f.tree.Expand(general);
    // Direct children only: 110101 also starts with 11 but must wait until 1101 is expanded.
    QCOMPARE(captions(general), (QStringList{"文书", "会议"}));
    QTreeWidgetItem *docs = child(general, "文书");
    QVERIFY(IsPlaceholder(docs->child(0)));
    f.tree.Expand(docs);
    QCOMPARE(captions(docs), QStringList{"通知"});
    QTreeWidgetItem *meetings = child(general, "会议");
    f.tree.Expand(meetings);
    QCOMPARE(meetings->childCount(), 0); // no children: the expand mark goes
}

void TestCatalogueTree::permittedCodes_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QStringList>("below11");   // children of 综合类 after expanding
    QTest::addColumn<QStringList>("below1101"); // children of 文书
    QTest::newRow("none: every code") << "" << QStringList{"全部", "综合类", "党群类", "行政类", "业务类"}
                                      << QStringList{"文书", "会议"} << QStringList{"通知"};
    // Codes above a permitted one are shown so that it can be reached, here 11 above 1101. Codes
    // below it are not included: 110101 is missing under 1101, just as 11 alone shows no children.
    QTest::newRow("1101") << "'1101'" << QStringList{"综合类"} << QStringList{"文书"} << QStringList{};
    QTest::newRow("11 only") << "'11'" << QStringList{"综合类"} << QStringList{} << QStringList{};
    // Two ancestors, 11 and 1101, appear for the sake of 110101. The root 00 is left out as soon
    // as a list is set that does not name it.
    QTest::newRow("third level") << "'110101','12'" << QStringList{"综合类", "党群类"} << QStringList{"文书"}
                                 << QStringList{"通知"};
    QTest::newRow("codes that no longer exist") << "'99','9901'" << QStringList{} << QStringList{} << QStringList{};
    // The text is read as values that match no class code, so the tree stays empty and no error
    // box appears.
    QTest::newRow("quotes are values") << "'11'') or (''1'='1'" << QStringList{} << QStringList{} << QStringList{};
}

void TestCatalogueTree::permittedCodes()
{
    QFETCH(QString, allowed);
    QFETCH(QStringList, roots);
    QFETCH(QStringList, below11);
    QFETCH(QStringList, below1101);
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文书"}});
    m_db->insert("Z_AS15", {{"AS15", "1102"}, {"AS15NAME", "会议"}});
    m_db->insert("Z_AS15", {{"AS15", "110101"}, {"AS15NAME", "通知"}});
    // Has to be set before the tree is built, because the list already filters the roots.
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = allowed;
    ScriptedPresenter boxes;
    Fixture f(Category::Z, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QCOMPARE(captions(nullptr, &f.view), roots);
    // Rows that expect no such root skip the deeper comparisons; their result has been settled by
    // the comparison of the roots above.
    if (QTreeWidgetItem *general = top(f.view, "综合类")) {
        f.tree.Expand(general);
        QCOMPARE(captions(general), below11);
        if (QTreeWidgetItem *docs = child(general, "文书")) {
            f.tree.Expand(docs);
            QCOMPARE(captions(docs), below1101);
        }
    }
    QCOMPARE(boxes.count(), 0);
}

void TestCatalogueTree::sixthClassLevelIsALeaf()
{
    QString code;
    for (int level = 1; level <= 6; ++level) {
        // The code grows from "01" through "0102" to "010203040506", each one being the parent of
        // the next.
        code += QStringLiteral("0%1").arg(level);
        m_db->insert("Z_AS15", {{"AS15", code}, {"AS15NAME", QStringLiteral("第%1级").arg(level)}});
    }
    Fixture f(Category::Z, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    QTreeWidgetItem *node = top(f.view, "第1级");
    for (int level = 2; level <= 6; ++level) {
        f.tree.Expand(node);
        // A count of one shows that the placeholder was replaced and not kept beside the real
        // child.
        QCOMPARE(node->childCount(), 1);
        node = node->child(0);
        QCOMPARE(node->text(0), QStringLiteral("第%1级").arg(level));
    }
    // The sixth level gets no placeholder at all, even before anyone tries to expand it, while its
    // parent keeps the picture of an expandable node.
    QCOMPARE(node->childCount(), 0);
    QCOMPARE(node->data(0, TreeImageRole).toInt(), 2);
    QCOMPARE(node->parent()->data(0, TreeImageRole).toInt(), 0);
}

void TestCatalogueTree::classificationClick()
{
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文书"}, {"AS15CODE", "ZH.WS"}});
    const qint64 a = m_db->insert("Z_A", {{"AS15", "11"}});
    const qint64 b = m_db->insert("Z_A", {{"AS15", "1101"}});
    const qint64 c = m_db->insert("Z_A", {{"AS15", "110101"}});
    const qint64 d = m_db->insert("Z_A", {{"AS15", "12"}});
    Fixture f(Category::Z, m_dm->conPublic);
    // This combo is not among the ten that the fixture fills. Sorting by code puts each class
    // after its parent, 11 before 1101, and an entry's text shows the path, as in "综合类.文书". Code
    // 00 is left out.
    FillComboTreeCode(f.work, "select as15, as15name from Z_as15 where as15<>'00' order by as15", f.panel.dbcbAS15, true);
    f.tree.BuildTreeRoot();
    QTreeWidgetItem *general = top(f.view, "综合类");
    f.tree.Expand(general);

    QVERIFY(f.tree.ApplyNode(child(general, "文书")));
    AppGlobals &g = Globals();
    // The query takes the class from these global values, not from the combo, which merely shows
    // the choice. The category is stored with them so that other windows can tell whose click it
    // was.
    QCOMPARE(g.CurAS15, QStringLiteral("1101"));
    QCOMPARE(g.CurAS15Code, QStringLiteral("ZH.WS"));
    QCOMPARE(g.CurAS15Category, int(Category::Z));
    QCOMPARE(f.panel.dbcbAS15->currentText(), QStringLiteral("综合类.文书"));
    // The condition is a prefix, "1101%", so the record filed one level deeper comes along and the
    // one filed directly under 11 does not.
    QCOMPARE(query(f), (QList<qint64>{b, c}));

    QVERIFY(f.tree.ApplyNode(general));
    QCOMPARE(query(f), (QList<qint64>{a, b, c}));
    QVERIFY(f.tree.ApplyNode(top(f.view, "全部"))); // "00" narrows nothing
    QCOMPARE(g.CurAS15, QStringLiteral("00"));
    QCOMPARE(f.panel.dbcbAS15->value(), QString()); // "00" is not in the combo
    QCOMPARE(query(f), (QList<qint64>{a, b, c, d}));
}

void TestCatalogueTree::classificationClickBelongsToItsCategory()
{
    m_db->insert("Z_A", {{"AS15", "11"}});
    m_db->insert("Z_A", {{"AS15", "12"}});
    const qint64 y11 = m_db->insert("Y_A", {{"AS15", "11"}});
    const qint64 y13 = m_db->insert("Y_A", {{"AS15", "13"}});
    Fixture z(Category::Z, m_dm->conPublic);
    z.tree.BuildTreeRoot();
    // The clicked class has code 12, which one of the two Z records carries.
    QVERIFY(z.tree.ApplyNode(top(z.view, "党群类")));
    QCOMPARE(query(z).size(), 1);

    // The Y window does not take the Z window's classification as its own.
    Fixture y(Category::Y, m_dm->conPublic);
    // Had Y used the prefix "12%", neither of its records, with 11 and 13, would have been found.
    QCOMPARE(query(y), (QList<qint64>{y11, y13}));
}

void TestCatalogueTree::selectClassNode()
{
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文书"}});
    m_db->insert("Z_AS15", {{"AS15", "110101"}, {"AS15NAME", "通知"}});
    Fixture f(Category::Z, m_dm->conPublic);
    f.tree.BuildTreeRoot();
    // The target has not been loaded yet. The path is followed through 11 and 1101, with each
    // level read on the way, until the node for the full code exists and can become the current
    // one.
    f.tree.SelectClassNode(QStringLiteral("110101"));
    QVERIFY(f.view.currentItem());
    QCOMPARE(f.view.currentItem()->text(0), QStringLiteral("通知"));
    QVERIFY(f.view.currentItem()->parent()->isExpanded());
    f.tree.SelectClassNode(QStringLiteral("1199")); // as far as the tree has it
    // There is no 1199, so the selection stops at 11, the longest part of the code that has a
    // node.
    QCOMPARE(f.view.currentItem()->text(0), QStringLiteral("综合类"));
}

// Defines a main() of its own, so this test and the query test have to be built as separate
// executables.
QTEST_MAIN(TestCatalogueTree)
#include "tst_catalogue_tree.moc"
