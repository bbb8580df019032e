/*
 * Checks the modal dialog that ShowBatchEditForm opens, using real database rows and the real
 * widgets. Each test prepares records, passes run() an action that picks a column in dbcb1, fills
 * in one of the three editors and presses btn1, and then reads the table back with SQL. Message
 * boxes end up in m_boxes, so tests can assert their text or their absence. Qt Test calls init()
 * and cleanup() around every test and every data row, which gives each one its own database and
 * message recorder.
 */
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/entry_services.h"
#include "entry/batch_edit_form.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "window_driver.h"

#include <QPushButton>
#include <QtTest>

#include <functional>

// The batch edit driven through its entry point: one column of the rows the window's
// conditions select, by type, with the refusals and the reset after a change.
class TestBatchEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chooserOffersTheDisplayedColumns();
    // Qt Test pairs a slot with its _data partner by name and runs it once per row, so both names
    // must change together.
    void setsOneColumnOfTheSelectedRows_data();
    void setsOneColumnOfTheSelectedRows();
    void withoutConditionsEveryRowChanges();
    void badValuesChangeNoRow_data();
    void badValuesChangeNoRow();
    void classificationListInClassMode();

private:
    // Opens the dialog for a category and runs the action on it while it is showing. A failed
    // check inside the action leaves only the action; the dialog is still closed afterwards.
    void run(Category c, const SqlConditions &conditions, const std::function<void(BatchEditForm *)> &action);
    QVariant value(const QString &sql, const QVariantMap &params = {}) { return m_db->scalar(sql, params); }
    void exec(const QString &sql, const QVariantMap &params = {}) { m_db->connection().execute(sql, params); }
    // Three records; the conditions select the two whose AS01 holds "办'公%".
    SqlConditions threeRecords();

    // Filled by init() and released by cleanup(), so these pointers are valid only while a test is
    // running.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
};

void TestBatchEdit::init()
{
    StartProgram(m_db, m_dm);
    Globals().CurUserID = QStringLiteral("0000");
    Globals().DbMode = QStringLiteral("0");
    m_boxes = std::make_unique<ScriptedPresenter>();
}

void TestBatchEdit::cleanup()
{
    // Released before the program is stopped, the reverse of the order in init().
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

void TestBatchEdit::run(Category c, const SqlConditions &conditions, const std::function<void(BatchEditForm *)> &action)
{
    // Stays false if no batch edit window came up, so the final check fails instead of the action
    // being skipped silently.
    bool acted = false;
    // The driver has to exist before the dialog opens, because the call below does not return
    // until the dialog is closed. Its callback may capture locals by reference, as they outlive
    // that call.
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *w) {
        acted = true;
        if (auto *form = qobject_cast<BatchEditForm *>(w))
            action(form);
        // Closing the dialog here is what lets run() return; the test is for an action that has
        // already closed it.
        if (w->isVisible())
            static_cast<QDialog *>(w)->done(QDialog::Rejected);
    });
    ShowBatchEditForm(c, 0xECD5BC, 0xFAF2EB, conditions);
    QVERIFY(acted);
}

SqlConditions TestBatchEdit::threeRecords()
{
    m_db->insert("W_A", {{"AS01", "总办'公%室"}, {"AI01", 1}});
    m_db->insert("W_A", {{"AS01", "办'公%"}, {"AI01", 2}});
    m_db->insert("W_A", {{"AS01", "其它"}, {"AI01", 3}});
    SqlConditions c;
    // The text is bound as a value, so its quote needs no escaping. Its last % acts as a wildcard,
    // which matches the first two records and not "其它".
    c.add("AS01 like " + c.bind(QStringLiteral("%办'公%")));
    return c;
}

void TestBatchEdit::chooserOffersTheDisplayedColumns()
{
    // Hides one column, so the list below can be checked both for a displayed column and for a
    // hidden one.
    exec("update S_FIELD set IDISPLAY=0 where STABLE='W_A' and SFIELD='AS04'");
    run(Category::W, {}, [&](BatchEditForm *form) {
        QCOMPARE(form->windowTitle(), QStringLiteral("表格字段内容批量修改"));
        QCOMPARE(form->objectName(), QStringLiteral("Tfrm_W_A_batchedit"));
        const QStringList lines = form->dbcb1->items();
        QVERIFY(lines.contains(QStringLiteral("题名\tAS50")));
        QVERIFY(!lines.contains(QStringLiteral("备用字段1\tAS04")));
        QCOMPARE(lines.size(), int(value("select count(*) from S_FIELD where STABLE='W_A' and IDISPLAY=1").toInt()));
        QCOMPARE(lines.first(), QStringLiteral("全宗号\tAS07")); // in display order
        // Until a column is chosen, "修改" does nothing.
        form->btn1->click();
        QCOMPARE(m_boxes->count(), 0);
    });
}

void TestBatchEdit::setsOneColumnOfTheSelectedRows_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("input"); // typed text, chosen entry name, or date
    QTest::addColumn<QString>("stored"); // the column of the selected rows afterwards, as text
    QTest::newRow("text with blanks and quote") << "AS02" << " 王'五 " << " 王'五 ";
    QTest::newRow("text emptied") << "AS13" << "" << "(null)";
    // However they get into the box (a paste), control characters are no part of the value.
    QTest::newRow("text with control characters")
        << "AS02" << QStringLiteral("王") + QChar(0) + QChar(0x1B) + QStringLiteral("五") + QChar(0x7F) << "王五";
    QTest::newRow("integer") << "AI03" << "12" << "12";
    QTest::newRow("number") << "AF01" << "-3.25" << "-3.25";
    QTest::newRow("code") << "AC01" << "秘密" << "code";
    QTest::newRow("code blank") << "AC01" << "(空白)" << "(null)";
    // Dates are stored as a day count: 2024-01-15 becomes 45306.
    QTest::newRow("date") << "AD01" << "2024-01-15" << "45306";
    QTest::newRow("date emptied") << "AD01" << "" << "(null)";
}

void TestBatchEdit::setsOneColumnOfTheSelectedRows()
{
    QFETCH(QString, column);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    exec("update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD in ('AF01')");
    // With the table emptied, the one entry added next is the only real choice in the list.
    exec("delete from W_AC01");
    const qint64 code = m_db->insert("W_AC01", {{"AC01NAME", "秘密"}, {"AC01ORDER", 1}});
    // The id of the entry is known only after the insert, so the data row carries the word "code"
    // and the real number replaces it here.
    if (stored == QLatin1String("code"))
        stored = QString::number(code);
    const SqlConditions conditions = threeRecords();
    exec(QStringLiteral("update W_A set %1=AI01").arg(column)); // every row holds something before
    run(Category::W, conditions, [&](BatchEditForm *form) {
        form->dbcb1->setValue(column);
        QCOMPARE(form->chosenColumn(), column);
        // The second letter of the column name decides which editor is expected: AC01 gives the
        // list, AD01 the date box, and AS02, AI03 or AF01 the plain text box.
        const QChar type = column.at(1);
        if (type == 'C') {
            QVERIFY(form->dbcb3->isVisible() && !form->dbed3->isVisible() && !form->dbdtp3->isVisible());
            QCOMPARE(form->dbcb3->items().last(), QStringLiteral("(空白)"));
            form->dbcb3->setEditText(input);
        } else if (type == 'D') {
            QVERIFY(form->dbdtp3->isVisible() && !form->dbed3->isVisible());
            QCOMPARE(form->dbdtp3->date(), QDate::currentDate());
            form->dbdtp3->setText(input);
        } else {
            QVERIFY(form->dbed3->isVisible() && !form->dbcb3->isVisible());
            form->dbed3->setText(input);
        }
        form->btn1->click();
        QCOMPARE(m_boxes->last().text, QStringLiteral("批量修改成功！"));
        // Ready for the next change: nothing chosen, nothing entered.
        QVERIFY(form->chosenColumn().isEmpty());
        QVERIFY(form->dbed3->text().isEmpty());
        QCOMPARE(form->dbcb3->count(), 0);
        // Forgets the success message, so the count after the second click covers that click
        // alone.
        m_boxes->clear();
        form->btn1->click();
        QCOMPARE(m_boxes->count(), 0);
    });
    // group_concat skips nulls, so coalesce turns them into "(null)" and an emptied column still
    // yields one part per row. Setting AI03 to 12 gives "12|12".
    const QString sql = QStringLiteral("select group_concat(coalesce(cast(%1 as text), '(null)'), '|') from "
                                       "(select %1 from W_A where AIID<3 order by AIID)")
                            .arg(column);
    QCOMPARE(value(sql).toString(), stored + "|" + stored);
    // The row the conditions leave out keeps its value.
    QCOMPARE(value(QStringLiteral("select %1=AI01 from W_A where AIID=3").arg(column)).toInt(), 1);
}

void TestBatchEdit::withoutConditionsEveryRowChanges()
{
    // Called only for its inserts; the returned conditions are dropped so that all three rows are
    // in scope.
    threeRecords();
    run(Category::W, {}, [&](BatchEditForm *form) {
        form->dbcb1->setValue("AS02");
        form->dbed3->setText("全部");
        form->btn1->click();
    });
    QCOMPARE(value("select count(*) from W_A where AS02='全部'").toInt(), 3);
}

void TestBatchEdit::badValuesChangeNoRow_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("integer") << "AI03" << "12a" << "\"页数\"的值\"12a\"不是有效的整数！";
    QTest::newRow("integer beyond 32 bits") << "AI03" << "99999999999999"
                                            << "'99999999999999' 超出了 页数 的整数范围(-2147483648 至 2147483647)";
    QTest::newRow("number") << "AF01" << "1,5" << "\"备用字段10\"的值\"1,5\"不是有效的数字！";
    QTest::newRow("date") << "AD01" << "2024-13-40" << "\"日期\"的值\"2024-13-40\"不是有效的日期！";
    QTest::newRow("code without entry") << "AC01" << "无此项" << "请选择\"密级\"要修改为的内容！";
    // An empty message marks the row where nothing is refused: the box cuts 51 characters to 50
    // and the change goes through.
    QTest::newRow("text too long") << "AS02" << QString(51, QLatin1Char('x')) << "";
}

void TestBatchEdit::badValuesChangeNoRow()
{
    QFETCH(QString, column);
    QFETCH(QString, input);
    QFETCH(QString, message);
    exec("update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD='AF01'");
    const SqlConditions conditions = threeRecords();
    run(Category::W, conditions, [&](BatchEditForm *form) {
        form->dbcb1->setValue(column);
        if (column.at(1) == 'C')
            form->dbcb3->setEditText(input);
        else if (column.at(1) == 'D')
            form->dbdtp3->setText(input);
        else
            form->dbed3->setText(input); // the editor keeps to the column's length
        if (message.isEmpty())
            QCOMPARE(form->dbed3->text().size(), 50);
        form->btn1->click();
        if (!message.isEmpty()) {
            QCOMPARE(m_boxes->last().kind, MessageKind::Warning);
            QCOMPARE(m_boxes->last().text, message);
            QCOMPARE(form->chosenColumn(), column); // the choices stay
        }
    });
    // The shortened text was saved, so exactly the two selected rows hold 50 characters.
    if (message.isEmpty()) {
        QCOMPARE(value("select count(*) from W_A where length(AS02)=50").toInt(), 2);
        return;
    }
    // threeRecords() leaves these columns unset, so any non-null value would come from the refused
    // change.
    QCOMPARE(value(QStringLiteral("select count(*) from W_A where %1 is not null").arg(column)).toInt(), 0);
}

void TestBatchEdit::classificationListInClassMode()
{
    exec("delete from Z_AS15");
    m_db->insert("Z_AS15", {{"AS15", "00"}, {"AS15NAME", "全部"}});
    m_db->insert("Z_AS15", {{"AS15", "01"}, {"AS15NAME", "行政"}});
    m_db->insert("Z_AS15", {{"AS15", "0101"}, {"AS15NAME", "文件"}});
    m_db->insert("Z_AS15", {{"AS15", "02"}, {"AS15NAME", "业务"}});
    m_db->insert("Z_A", {{"AS15", "02"}});
    // The allowed codes are a comma-separated list with each code in single quotes.
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'01','0101'");
    run(Category::Z, {}, [&](BatchEditForm *form) {
        form->dbcb1->setValue("AS15");
        QVERIFY(form->dbcb3->isVisible() && !form->dbed3->isVisible());
        // Only the codes the user may see, "00" never, and no "(空白)": the rows keep a class
        // of theirs.
        QCOMPARE(form->dbcb3->items(), QStringList({QStringLiteral("行政\t01"), QStringLiteral("行政.文件\t0101")}));
        // Chosen by the code after the tab. The name before it includes the parent class, so 0101
        // under 01 reads "行政.文件".
        form->dbcb3->setValue("0101");
        form->btn1->click();
    });
    QCOMPARE(value("select AS15 from Z_A").toString(), QStringLiteral("0101"));
    // A user of every class may also empty it.
    Globals().AllowedClassCodes[std::size_t(Category::Z)].clear();
    run(Category::Z, {}, [&](BatchEditForm *form) {
        form->dbcb1->setValue("AS15");
        // With the restriction gone, "02" and the blank entry appear, while "00" is still left
        // out.
        QCOMPARE(form->dbcb3->items(),
                 QStringList({QStringLiteral("行政\t01"), QStringLiteral("行政.文件\t0101"), QStringLiteral("业务\t02"),
                              QStringLiteral("(空白)")}));
        form->dbcb3->setValue(QStringLiteral("(空白)"));
        form->btn1->click();
    });
    // The blank entry is stored as null, not as its label.
    QVERIFY(value("select AS15 from Z_A").isNull());
    // Outside classification mode AS15 is a text like any other.
    m_db->insert("W_A", {{"AS15", "x"}});
    run(Category::W, {}, [&](BatchEditForm *form) {
        form->dbcb1->setValue("AS15");
        QVERIFY(form->dbed3->isVisible() && !form->dbcb3->isVisible());
        form->dbed3->setText("K-1");
        form->btn1->click();
    });
    QCOMPARE(value("select AS15 from W_A").toString(), QStringLiteral("K-1"));
}

// The class is declared in this source file, so its moc output has to be included here for
// Q_OBJECT to link.
QTEST_MAIN(TestBatchEdit)
#include "tst_batch_edit.moc"
