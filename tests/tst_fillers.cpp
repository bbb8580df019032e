/*
 * Runs the fillers for combo boxes, trees and attachment lists on SQL statements and checks what
 * ends up in the widgets. Qt Test calls init before and cleanup after each test function, and
 * again for each data row, so each run has its own TestDatabase. Queries and widgets are locals of
 * a test, so they are gone before cleanup drops the connection they point to. Each _data function
 * supplies the rows that its namesake fetches one at a time.
 */
#include "core/base_fillers.h"
#include "db/query.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"

#include <QSignalSpy>
#include <QListWidget>
#include <QTreeWidget>
#include <QtTest>

class TestFillers : public QObject {
    Q_OBJECT
private slots:
    // A new object per data row matters to classNames, which empties W_AS15 and fills it again.
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void comboWithAndWithoutMapList();
    void classNames_data();
    void classNames();
    void failingStatementLeavesComboEmpty();
    void treeLevelsLoadOnce();
    void codeTreeRecords();
    void emptyLevelLeavesNoPlaceholder();
    void topLevelTwiceDoubles();
    void attachmentIcons_data();
    void attachmentIcons();
    void attachmentsOfCurrentRecord();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestFillers::comboWithAndWithoutMapList()
{
    db::Query q(&m_db->connection());
    DbComboBox combo;
    QVERIFY(FillCombo(q, "select AC03, AC03NAME from W_AC03 order by AC03ORDER", &combo, true));
    QVERIFY(combo.items().size() >= 3);
    // With the last argument true, an item is the shown text, a tab and the stored value.
    QVERIFY(combo.items().first().contains('\t'));
    const QString line = combo.items().first();
    // section('\t', 1) is all that follows the first tab, so this selects by value and expects the
    // text before the tab.
    combo.setValue(line.section('\t', 1));
    QCOMPARE(combo.currentText(), line.section('\t', 0, 0));

    // An empty code sorts ahead of the others, so its row becomes the first item. The same combo
    // is then refilled without the map list, which has to switch mapping off.
    m_db->connection().execute("insert into W_AS15(AS15, AS15NAME) values('', 'blank')");
    QVERIFY(FillCombo(q, "select AS15, AS15NAME from W_AS15 order by AS15", &combo, false));
    QCOMPARE(combo.items().first(), QStringLiteral("(空白)"));
    QVERIFY(!combo.mapList());
}

void TestFillers::classNames_data()
{
    QTest::addColumn<QString>("classes"); // rows of W_AS15: code and name
    QTest::addColumn<QStringList>("lines");
    // Two characters make a level: 010101 is reached through 01 and 0101, which gives A.B.C.
    QTest::newRow("levels joined")
        << "('01','A'),('0101','B'),('010101','C'),('02','D')" << QStringList{"A\t01", "A.B\t0101", "A.B.C\t010101", "D\t02"};
    // Rows that skip a class's parent (a user's permitted classes, a table missing a row): the
    // class is named by itself, never by the level names of another branch.
    QTest::newRow("parent missing")
        << "('01','A'),('0101','B'),('02','D'),('020101','F'),('0302','H'),('0303','I'),('030301','J')"
        << QStringList{"A\t01", "A.B\t0101", "D\t02", "F\t020101", "H\t0302", "I\t0303", "J\t030301"};
    // A code that is no whole number of levels has no path: its own name, not the row before's.
    QTest::newRow("odd length") << "('01','A'),('02','D'),('0201','E'),('021','odd'),('03','G')"
                                << QStringList{"A\t01", "D\t02", "D.E\t0201", "odd\t021", "G\t03"};
    // Here there is no earlier row whose name could be taken over.
    QTest::newRow("odd length first") << "('0','zero'),('01','A')" << QStringList{"zero\t0", "A\t01"};
    // Fourteen characters would be seven levels, so the class appears under its own name although
    // 01 exists.
    QTest::newRow("longer than six levels")
        << "('01','A'),('01010101010101','deep')" << QStringList{"A\t01", "deep\t01010101010101"};
}

void TestFillers::classNames()
{
    QFETCH(QString, classes);
    QFETCH(QStringList, lines);
    auto &c = m_db->connection();
    c.execute("delete from W_AS15");
    c.execute("insert into W_AS15(AS15, AS15NAME) values" + classes);
    db::Query q(&c);
    DbComboBox combo;
    QVERIFY(FillComboTreeCode(q, "select as15, as15name from W_as15 order by as15", &combo, true));
    // The whole list is compared, so order and count matter too. Sorting by code puts a parent
    // ahead of its children, as 01 comes before 0101.
    QCOMPARE(combo.items(), lines);
}

void TestFillers::failingStatementLeavesComboEmpty()
{
    ScriptedPresenter boxes;
    db::Query q(&m_db->connection());
    DbComboBox combo;
    // The old item shows that a failing statement still clears the combo instead of leaving it as
    // it was.
    combo.addItem("old\t1");
    QVERIFY(!FillCombo(q, "select x from no_such_table", &combo, true));
    QCOMPARE(combo.items().size(), 0);
    QCOMPARE(boxes.count(), 1);
}

void TestFillers::treeLevelsLoadOnce()
{
    db::Query q(&m_db->connection());
    // Counts the statements that are really opened, which the second expansion below relies on.
    QSignalSpy opens(&q, &db::Query::afterOpen);
    QTreeWidget tree;
    // A null parent fills the top level. This call ends in false and leaves a placeholder under
    // the node; the later one ends in true and leaves its nodes bare.
    FillTreeLevel(&tree, nullptr, q, "select '2024','2024','null','null','null','null' union all "
                                     "select '2025','2025','null','null','null','null'",
                  true, 0, 1, false);
    QCOMPARE(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    QCOMPARE(top->childCount(), 1);
    QVERIFY(IsPlaceholder(top->child(0)));
    // The first column is the node's text and the next ones go to Value1, Value2 and so on. The
    // quoted 'null' is ordinary text and arrives as such.
    QCOMPARE(NodeRec(top).Value1, QStringLiteral("2024"));
    QCOMPARE(NodeRec(top).Value2, QStringLiteral("null"));
    QCOMPARE(top->data(0, TreeImageRole).toInt(), 0);

    const QString level2 = "select '永久','2024','1','null','null','null'";
    FillTreeLevel(&tree, top, q, level2, true, 2, 3, true);
    // Still one child, but now the loaded row: the placeholder has been replaced, not joined.
    QCOMPARE(top->childCount(), 1);
    QCOMPARE(top->child(0)->text(0), QStringLiteral("永久"));
    QCOMPARE(top->child(0)->childCount(), 0); // leaf level: no placeholder
    QCOMPARE(NodeRec(top->child(0)).Value2, QStringLiteral("1"));
    const int before = int(opens.count());
    FillTreeLevel(&tree, top, q, level2, true, 2, 3, true); // expanding again runs no statement
    QCOMPARE(opens.count(), before);
    QCOMPARE(top->childCount(), 1);
}

void TestFillers::codeTreeRecords()
{
    db::Query q(&m_db->connection());
    QTreeWidget tree;
    FillTreeCodeLevel(&tree, nullptr, q, "select as15name, as15, as15code from Z_as15 where len(as15)=2 order by as15",
                      true, 0, 1, false);
    QVERIFY(tree.topLevelItemCount() > 1);
    // The second node is read, hence the check above for more than one. Its code has two
    // characters, and on this level Value3 and Value5 repeat Value1.
    const TGRec rec = NodeRec(tree.topLevelItem(1));
    QCOMPARE(rec.Value1.size(), 2);
    QCOMPARE(rec.Value3, rec.Value1);
    QCOMPARE(rec.Value5, rec.Value1);
}

void TestFillers::emptyLevelLeavesNoPlaceholder()
{
    db::Query q(&m_db->connection());
    QTreeWidget tree;
    auto *node = AddTreeNode(&tree, nullptr, "x", "1", "", "", "", "", false, 0, 0);
    new QTreeWidgetItem(node); // placeholder
    // The condition is false for each row, so nothing is loaded, yet the placeholder has to go.
    FillTreeLevel(&tree, node, q, "select 'a','b','c','d','e','f' where 1=0", false, 0, 0, false);
    QCOMPARE(node->childCount(), 0);
}

// Without a parent node nothing marks the level as loaded, so a second fill appends. A caller that
// wants to reload has to clear the tree first.
void TestFillers::topLevelTwiceDoubles()
{
    db::Query q(&m_db->connection());
    QTreeWidget tree;
    const QString sql = "select 'a','1','null','null','null','null'";
    FillTreeLevel(&tree, nullptr, q, sql, false, 0, 0, false);
    FillTreeLevel(&tree, nullptr, q, sql, false, 0, 0, false);
    QCOMPARE(tree.topLevelItemCount(), 2);
}

void TestFillers::attachmentIcons_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("image");
    QTest::newRow("doc") << ".doc" << 0;
    // The extension is matched without regard to letter case.
    QTest::newRow("DOCX") << ".DOCX" << 0;
    QTest::newRow("xlsx") << ".xlsx" << 1;
    QTest::newRow("pptx") << ".pptx" << 2;
    QTest::newRow("jpg") << ".jpg" << 3;
    QTest::newRow("gif") << ".gif" << 3;
    // jpeg and png get the same image as an empty extension, unlike jpg and gif.
    QTest::newRow("jpeg") << ".jpeg" << 7;
    QTest::newRow("png") << ".png" << 7;
    QTest::newRow("zip") << ".zip" << 4;
    QTest::newRow("PDF") << ".PDF" << 5;
    QTest::newRow("dwg") << ".dwg" << 6;
    QTest::newRow("none") << "" << 7;
}

void TestFillers::attachmentIcons()
{
    QFETCH(QString, extension);
    QFETCH(int, image);
    QCOMPARE(AttachmentImageIndex(extension), image);
}

void TestFillers::attachmentsOfCurrentRecord()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 b = m_db->insert("W_A", {{"AS01", "b"}});
    m_db->insert("W_BIN", {{"IFID", a}, {"SFILENAME", "z.pdf"}, {"sfileext", ".pdf"}});
    m_db->insert("W_BIN", {{"IFID", a}, {"SFILENAME", "a.doc"}, {"sfileext", ".doc"}});
    m_db->insert("W_BIN", {{"IFID", b}, {"SFILENAME", "other.jpg"}, {"sfileext", ".jpg"}});
    db::Query record(&m_db->connection()), work(&m_db->connection());
    QListWidget list;
    ListAttachments(&list, record, work, "W_BIN"); // closed: nothing
    QCOMPARE(list.count(), 0);
    // Sorted by AIID, the first record inserted is the current one after open, so the attachment
    // of the second must not be listed.
    record.setSql("select * from W_A order by AIID");
    record.open();
    ListAttachments(&list, record, work, "W_BIN");
    QCOMPARE(list.count(), 2);
    // a.doc was stored after z.pdf but is listed first. Image 5 on the other item is the one for
    // pdf.
    QCOMPARE(list.item(0)->text(), QStringLiteral("a.doc"));
    QCOMPARE(list.item(1)->data(TreeImageRole).toInt(), 5);
    QVERIFY(list.item(0)->data(AttachmentIdRole).toLongLong() > 0);
}

QTEST_MAIN(TestFillers)
#include "tst_fillers.moc"
