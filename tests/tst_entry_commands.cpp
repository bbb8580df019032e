/*
 * Drives the category windows and the entry forms they open the way a user would, then checks the
 * database, the window's data sets and the message boxes. init() builds a fresh program and
 * database, and open() shows a window whose query a test starts itself with actDoQueryExecute().
 * Because a command that opens a modal form blocks until that form closes, onModal() has to be
 * armed before the command is triggered, and its action runs inside that call. Afterwards acted()
 * proves that the form came up, since checks inside an action that did not run would go unnoticed.
 * Message boxes go to a scripted presenter, which records each text and can be given answers in
 * advance.
 */
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/dates.h"
#include "entry/batch_edit_form.h"
#include "entry/edit_form.h"
#include "entry/item_add_form.h"
#include "entry/record_add_form.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "user_input.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/db_memo.h"
#include "widgets/dbgrid.h"
#include "window_driver.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>

// The category windows' commands that open the entry forms, and what the windows do before and
// after: add, edit and its double click, batch edit, and the item grid's add, edit, delete and
// title sort; and the keys a clerk types into the forms the tool buttons open.
class TestEntryCommands : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again for each data row, so no test sees
    // rows, rights or messages left by another.
    void init();
    void cleanup();

    void addShowsTheSavedRowsAndReappliesColumns();
    void addNeedsAnOpenQuery();
    void editByDoubleClick();
    void batchEditCoversTheRowsShown_data();
    void batchEditCoversTheRowsShown();
    void itemAddReadsTheVolumeAgain();
    void itemAddNeedsAVolume();
    void itemEditPostsIntoTheItemGrid();
    void itemDeleteTakesLoansAndAttachments();
    void itemDeleteRollsBack();
    void itemTitleSort();

    // What the clerk types into the forms, key by key.
    void typedDates_data();
    void typedDates();
    void refusedInputNamesItsColumn_data();
    void refusedInputNamesItsColumn();
    void pagingGoesOnAfterCtrlS();
    void recordCountFollowsAddsAndDeletes();

private:
    std::unique_ptr<CategoryWindow> open(Category c);
    // Arms a driver for the next modal window: hands it to the action and closes it afterwards.
    std::unique_ptr<WindowDriver> onModal(const std::function<void(QDialog *)> &action);
    // Asks the database directly, so a check on saved data does not rest on what the window's data
    // sets happen to show.
    QVariant value(const QString &sql, const QVariantMap &params = {}) { return m_db->scalar(sql, params); }
    void exec(const QString &sql, const QVariantMap &params = {}) { m_db->connection().execute(sql, params); }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    // Stands in for the user at message boxes: tests read count() and last(), and may queue an
    // answer. With nothing queued a question counts as confirmed, which the delete tests rely on.
    std::unique_ptr<ScriptedPresenter> m_boxes;
};

void TestEntryCommands::init()
{
    // Has to come first: the globals, the exec() calls and the presenter below work on the program
    // and database it sets up.
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    g.DbMode = QStringLiteral("0");
    // Starts from blank rights and grants just the four this suite uses, so a right is present
    // here only because the next line sets it.
    g.UserRights = UserRights();
    g.UserRights.iradd = g.UserRights.iredit = g.UserRights.irdel = g.UserRights.irbatch = 1;
    // Gives user 0000 a row for each defined field. typedDates() later updates one of these rows
    // to set a default, and that update would match nothing without this insert.
    exec("insert into S_NEWVALUE(SUSERID,STABLE,SFIELD) select '0000', STABLE, SFIELD from S_FIELD");
    // Lifts the required-field rule from all columns, so a test can save a record after filling a
    // single one.
    exec("update S_FIELD set INOTNULL=0");
    m_boxes = std::make_unique<ScriptedPresenter>();
}

void TestEntryCommands::cleanup()
{
    // Goes before StopProgram(), the reverse of the order in init().
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

// Creates and shows a window with its query still closed; the caller runs actDoQueryExecute() when
// its rows are in place. The result is null if the window is not exposed in time, so callers check
// it before use.
std::unique_ptr<CategoryWindow> TestEntryCommands::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    // A fixed width keeps the panel layout independent of the screen the tests run on.
    w->setPanelScreenWidth(1366);
    // With this unchecked the window opens without querying, the state addNeedsAnOpenQuery()
    // checks for and itemAddNeedsAVolume() begins with.
    w->actSetDoQuery->setChecked(false);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

// The action is copied into the driver, but what it captured by reference stays with the test, so
// those locals must outlive the modal call. A failed check inside an action leaves only the
// lambda; control then comes back here and the form is closed, so the blocked command returns and
// the test can finish.
std::unique_ptr<WindowDriver> TestEntryCommands::onModal(const std::function<void(QDialog *)> &action)
{
    return std::make_unique<WindowDriver>(WindowDriver::activeModal(), [action](QWidget *w) {
        auto *dialog = static_cast<QDialog *>(w);
        action(dialog);
        // An action may already have closed the form itself, for instance through its save button;
        // done() is then skipped.
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
}

void TestEntryCommands::addShowsTheSavedRowsAndReappliesColumns()
{
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    // A column hidden in the grid by hand comes back with the definitions after a save.
    DbGridColumn *as50 = w->dbgrid1->columnByFieldName("AS50");
    // The same column pointer is read again after the save, so the definitions must be reapplied
    // to the existing column object, not to a replacement.
    as50->setVisible(false);
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<RecordAddForm *>(d);
        QVERIFY(form);
        QCOMPARE(w->Qry1->state(), db::DataSetState::Insert); // the window's own data set
        form->ds1->dataSet()->fieldByName("AS50").setValue("新记录");
        // Saving leaves the form ready for another record. The action ends there and the form is
        // rejected, yet the count below is 1: the saved row stays and the blank one is gone.
        form->btnSaveClick();
    });
    w->actAdd->trigger();
    QVERIFY(driver->acted());
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->Qry1->fieldByName("AS50").asString(), QStringLiteral("新记录"));
    QVERIFY(as50->isVisible());
    QCOMPARE(value("select count(*) from W_A").toInt(), 1);
}

void TestEntryCommands::addNeedsAnOpenQuery()
{
    auto w = open(Category::W);
    QVERIFY(w);
    QVERIFY(!w->Qry1->isActive());
    // Counts modal dialogs that turn up while it lives. Zero at the end means that add, edit and
    // batch edit each did nothing without an open query.
    RejectModalDialogs guard;
    w->actAdd->trigger();
    w->actEdit->trigger();
    w->actBatchEdit->trigger();
    QCOMPARE(guard.rejected(), 0);
}

void TestEntryCommands::editByDoubleClick()
{
    m_db->insert("W_A", {{"AS50", "一"}});
    m_db->insert("W_A", {{"AS50", "二"}});
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    w->Qry1->first();
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<EditForm *>(d);
        QVERIFY(form);
        const QString first = w->Qry1->fieldByName("AS50").asString();
        // The change is made on the window's data set, not through a box on the form, which shows
        // that both work on the same record.
        w->Qry1->edit();
        w->Qry1->fieldByName("AS50").setValue(first + "改");
        // No save is pressed: moving to the next record has to post the pending edit by itself.
        // The count of '%改' rows further down confirms that it reached the table.
        form->btnNextClick(); // the grid follows the form
        QCOMPARE(w->Qry1->recNo(), 2);
    });
    w->dbgrid1DblClick();
    QVERIFY(driver->acted());
    QCOMPARE(w->Qry1->recNo(), 2);
    QCOMPARE(value("select count(*) from W_A where AS50 like '%改'").toInt(), 1);
    // Without the edit right a double click opens nothing.
    Globals().UserRights.iredit = 0;
    // Changing the global right is not enough for a window that is already open; it takes the new
    // rights over in this call.
    w->ApplyUserRights();
    RejectModalDialogs guard;
    w->dbgrid1DblClick();
    QCOMPARE(guard.rejected(), 0);
}

void TestEntryCommands::batchEditCoversTheRowsShown_data()
{
    // The two rows cover both window kinds, since each brings its grid up to date in its own way
    // after a batch edit.
    QTest::addColumn<Category>("category");
    QTest::newRow("single level refreshes") << Category::W;
    QTest::newRow("two levels query again") << Category::N;
}

void TestEntryCommands::batchEditCoversTheRowsShown()
{
    QFETCH(Category, category);
    // The prefix picks the main table of the category, W_A or N_A, so one test body serves both
    // rows.
    const QString table = QString(categoryPrefix(category)) + "_A";
    m_db->insert(table, {{"AS03", "盒1"}, {"AS02", "甲"}});
    m_db->insert(table, {{"AS03", "盒2"}, {"AS02", "乙"}});
    auto w = open(category);
    QVERIFY(w);
    // The query panel's box number selects one record.
    DbEdit *box = w->queryPanel->edit(genericColumnIndex('A', "AS03"));
    QVERIFY(box);
    box->setText("盒1");
    w->actDoQueryExecute();
    QCOMPARE(w->Qry1->recordCount(), 1);
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<BatchEditForm *>(d);
        QVERIFY(form);
        // The combo box chooses the column to change and the edit holds the new value, so this
        // sets AS02 to 丙 in the rows the window shows.
        form->dbcb1->setValue("AS02");
        form->dbed3->setText("丙");
        form->btn1->click();
    });
    w->actBatchEdit->trigger();
    QVERIFY(driver->acted());
    // Only 盒1 was shown, so 甲 becomes 丙 while 乙 in 盒2 stays. The inner ordering by AIID puts the
    // values in insertion order, giving "丙,乙".
    QCOMPARE(value(QStringLiteral("select group_concat(AS02) from (select AS02 from %1 order by AIID)").arg(table)).toString(),
             QStringLiteral("丙,乙"));
    // The window shows the changed value at once.
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->Qry1->fieldByName("AS02").asString(), QStringLiteral("丙"));
}

void TestEntryCommands::itemAddReadsTheVolumeAgain()
{
    m_db->insert("N_A", {{"AS01", "卷一"}});
    const qint64 second = m_db->insert("N_A", {{"AS01", "卷二"}});
    auto w = open(Category::N);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQueryExecute();
    // Chooses the second volume on purpose: a reload that fell back to the first record would be
    // caught by the AIID check after the form closes.
    QVERIFY(w->Qry1->locate("AIID", second));
    QCOMPARE(t->Qry2->recordCount(), 0);
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<ItemAddForm *>(d);
        QVERIFY(form);
        // form->Qry1 holds item rows, while the window's Qry1 holds volumes. Two saves in one
        // opening show that the form offers a new blank item after each, tied to the same volume.
        form->Qry1->fieldByName("BS01").setValue("文件一");
        form->btnSaveClick();
        form->Qry1->fieldByName("BS01").setValue("文件二");
        form->btnSaveClick();
    });
    t->actAdd2->trigger();
    QVERIFY(driver->acted());
    QCOMPARE(w->Qry1->fieldByName("AIID").asLargeInt(), second);
    QCOMPARE(t->Qry2->recordCount(), 2);
    QCOMPARE(value("select count(*) from N_B where AIID=:v", {{"v", second}}).toInt(), 2);
}

void TestEntryCommands::itemAddNeedsAVolume()
{
    auto w = open(Category::O);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    RejectModalDialogs guard;
    t->actAdd2->trigger(); // no query yet: nothing
    QCOMPARE(m_boxes->count(), 0);
    // The query is now open but O_A is empty, so there is no volume to attach an item to. This
    // time the command explains itself in a message, where before the query it stayed silent.
    w->actDoQueryExecute();
    t->actAdd2->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("请先增加或选择案卷记录！"));
    QCOMPARE(guard.rejected(), 0);
}

void TestEntryCommands::itemEditPostsIntoTheItemGrid()
{
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷"}});
    m_db->insert("N_B", {{"AIID", volume}, {"BS01", "旧"}});
    auto w = open(Category::N);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQueryExecute();
    QCOMPARE(t->Qry2->recordCount(), 1);
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<EditForm *>(d);
        QVERIFY(form);
        // Items and volumes share the EditForm class, so the object name is what tells that the
        // item variant was opened.
        QCOMPARE(form->objectName(), QStringLiteral("Tfrm_N_B_edit"));
        // As with the main grid, the form edits the window's own data set, here Qry2, so the grid
        // has the new value without a fresh query.
        t->Qry2->edit();
        t->Qry2->fieldByName("BS01").setValue("新");
        form->btnSaveClick();
    });
    t->dbgrid2DblClick();
    QVERIFY(driver->acted());
    QCOMPARE(t->Qry2->fieldByName("BS01").asString(), QStringLiteral("新"));
    QCOMPARE(value("select BS01 from N_B").toString(), QStringLiteral("新"));
}

void TestEntryCommands::itemDeleteTakesLoansAndAttachments()
{
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷"}});
    const qint64 item = m_db->insert("N_B", {{"AIID", volume}, {"BS01", "借出的"}});
    const qint64 other = m_db->insert("N_B", {{"AIID", volume}, {"BS01", "留下的"}});
    // One loan for each item: after the delete exactly one must be left, which shows that the
    // loans of the other item are not swept away.
    m_db->insert("N_Bborrow", {{"AIID", item}});
    m_db->insert("N_Bborrow", {{"AIID", other}});
    const QString folder = Globals().cache(Category::N).UploadDir;
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        const qint64 iid = m_db->insert("N_BIN", {{"IFID", item}, {"SFILENAME", QString("p%1.jpg").arg(i)}, {"sfileext", ".jpg"}});
        // An attachment is stored under its N_BIN key alone, without the extension, in the
        // category's upload folder.
        files << folder + "/" + QString::number(iid);
        QFile f(files.last());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    auto w = open(Category::N);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQueryExecute();
    QVERIFY(t->Qry2->locate("BIID", item));
    // The queued answer serves the first trigger only. The second trigger finds the queue empty,
    // its question is confirmed, and the delete goes ahead.
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    t->actDel2->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("确定要删除吗？"));
    QCOMPARE(value("select count(*) from N_B").toInt(), 2);
    t->actDel2->trigger();
    QCOMPARE(value("select count(*) from N_B").toInt(), 1);
    QCOMPARE(value("select count(*) from N_Bborrow").toInt(), 1);
    QCOMPARE(value("select count(*) from N_BIN").toInt(), 0);
    QCOMPARE(value("select count(*) from N_A").toInt(), 1);
    for (const QString &f : files)
        QVERIFY(!QFile::exists(f));
    QCOMPARE(t->Qry2->recordCount(), 1);
    // The remaining row must be the item that was not selected, so a delete aimed at the wrong
    // record would fail here even with the right count.
    QCOMPARE(t->Qry2->fieldByName("BIID").asLargeInt(), other);
}

void TestEntryCommands::itemDeleteRollsBack()
{
    const qint64 volume = m_db->insert("O_A", {{"AS01", "卷"}});
    const qint64 item = m_db->insert("O_B", {{"AIID", volume}});
    m_db->insert("O_Bborrow", {{"AIID", item}});
    const qint64 iid = m_db->insert("O_BIN", {{"IFID", item}, {"SFILENAME", "a.pdf"}, {"sfileext", ".pdf"}});
    const QString folder = Globals().cache(Category::O).UploadDir;
    QDir().mkpath(folder);
    QFile f(folder + "/" + QString::number(iid));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Makes the database refuse the delete of the item itself. The loan and attachment rows must
    // then still be there, which holds only if their deletes share one transaction with it.
    exec("create trigger keep before delete on O_B begin select raise(abort, '不能删除'); end");
    auto w = open(Category::O);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQueryExecute();
    t->actDel2->trigger();
    QVERIFY(m_boxes->last().text.contains(QStringLiteral("不能删除")));
    QCOMPARE(value("select count(*) from O_B").toInt(), 1);
    QCOMPARE(value("select count(*) from O_Bborrow").toInt(), 1);
    QCOMPARE(value("select count(*) from O_BIN").toInt(), 1);
    QVERIFY(f.exists()); // the files go only after the commit
    QCOMPARE(t->Qry2->recordCount(), 1);
    // A transaction left open after the error would carry the user's next changes along with it,
    // so the rollback must have ended it.
    QVERIFY(!m_dm->conPublic.inTransaction());
}

void TestEntryCommands::itemTitleSort()
{
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷"}});
    for (const char *s : {"b", "c", "a"})
        m_db->insert("N_B", {{"AIID", volume}, {"BS01", s}});
    auto w = open(Category::N);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQueryExecute();
    const int column = t->dbgrid2->columns().indexOf(t->dbgrid2->columnByFieldName("BS01"));
    // Joins the titles in the order Qry2 holds them, so the sort is checked on the data set behind
    // the grid.
    auto order = [&] {
        QStringList list;
        for (int r = 0; r < t->Qry2->recordCount(); ++r)
            list << t->Qry2->displayTextAt(r, t->Qry2->fieldIndex("BS01"));
        return list.join(QString());
    };
    QCOMPARE(order(), QStringLiteral("bca"));
    // Title clicks go round in three steps: descending, ascending, then back to the order before
    // sorting. From "bca" that gives "cba", "abc" and "bca" again.
    const QStringList expected = {"cba", "abc", "bca"};
    for (const QString &e : expected) {
        // Emits the grid's signal directly, so the window's reaction is tested without needing the
        // header's position on screen.
        emit t->dbgrid2->titleBtnClick(column, t->dbgrid2->columnByFieldName("BS01"));
        QCOMPARE(order(), e);
    }
}

// ---------------------------------------------------------------------------------------
// Keys typed into the forms

namespace {
// Saves by keyboard, which leaves the focus where it was. Input still pending in a box has not
// been handed over by a focus change, so the save has to collect it.
void pressCtrlS(QWidget *form)
{
    QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_S));
}
} // namespace

void TestEntryCommands::typedDates_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date"); // invalid: no date, refused
    QTest::addColumn<bool>("overShown"); // typed after a click and Home, over the date shown
    QTest::newRow("dashes") << "2024-03-16" << QDate(2024, 3, 16) << false;
    QTest::newRow("one-digit month and day") << "2024-3-6" << QDate(2024, 3, 6) << false;
    QTest::newRow("run together") << "20240316" << QDate(2024, 3, 16) << false;
    QTest::newRow("dots") << "2024.3.16" << QDate(2024, 3, 16) << false;
    QTest::newRow("slashes") << "2024/03/16" << QDate(2024, 3, 16) << false;
    // 2023 is not a leap year, so the digits are well formed but 29 February does not exist.
    QTest::newRow("no such day") << "20230229" << QDate() << false;
    QTest::newRow("year only") << "2024" << QDate() << false;
    QTest::newRow("over the date shown") << "2026-01-03" << QDate(2026, 1, 3) << true;
}

void TestEntryCommands::typedDates()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QFETCH(bool, overShown);
    // The date saved last, 2023-03-15, is the new record's default.
    exec("update S_NEWVALUE set snewvalue='45000' where STABLE='W_A' and SFIELD='AD01'");
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    const QString refusal = QStringLiteral("'%1' 不是 日期 的有效日期").arg(typed);
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<RecordAddForm *>(d);
        QVERIFY(form);
        auto *box = form->findChild<DbDateTimePicker *>("dbdtsAD01");
        QCOMPARE(box->text(), QStringLiteral("2023-03-15"));
        box->setFocus();
        if (overShown) {
            // A click into the middle and then Home puts the caret at the start with nothing
            // selected. Typing must then replace the shown date character by character:
            // "2026-01-03" covers "2023-03-15" exactly, where plain insertion would leave both.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() / 2));
            QTest::keyClick(box, Qt::Key_Home);
        } else {
            box->selectAll();
        }
        QTest::keyClicks(box, typed);
        // While typing, the text stays as entered; it is put into standard form on Return, when
        // "2024-3-6" becomes "2024-03-06".
        QCOMPARE(box->text(), typed);
        QTest::keyClick(box, Qt::Key_Return);
        if (date.isValid()) {
            QCOMPARE(box->text(), date.toString(QStringLiteral("yyyy-MM-dd")));
            pressCtrlS(form);
            QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
            // Leaves the action only; onModal() then closes the form and the test goes on to the
            // database check.
            return;
        }
        // Leaving says why, and the box keeps the focus and the text.
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, refusal);
        // The focus may come back only after further events are processed, so this polls. After
        // the save below it is compared at once.
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->text(), typed);
        const int shown = m_boxes->count();
        pressCtrlS(form);
        // Exactly one more message: the save must not report the same input twice, once for the
        // box and once for itself.
        QCOMPARE(m_boxes->count(), shown + 1);
        QCOMPARE(m_boxes->last().text, refusal);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->text(), typed);
        QVERIFY(!form->pnlinfo->isVisible());
    });
    // A real click on the tool button, which returns after the form has closed.
    QTest::mouseClick(w->tlbAdd, Qt::LeftButton);
    QVERIFY(driver->acted());
    if (date.isValid())
        QCOMPARE(value("select AD01 from W_A").toDouble(), db::toDaySerial(date));
    else
        QCOMPARE(value("select count(*) from W_A").toInt(), 0);
}

void TestEntryCommands::refusedInputNamesItsColumn_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Typed with the focus in the box, which then is left; or the keys reached the box while
    // the clerk was in another one, so that only the save hands the input over.
    QTest::addColumn<bool>("inTheBox");
    struct Case {
        const char *name, *editor, *typed, *message;
    };
    for (const Case &c : {Case{"date", "dbdtsAD01", "2024", "'2024' 不是 日期 的有效日期"},
                          Case{"integer beyond 32 bits", "dbedAI01", "99999999999999",
                               "'99999999999999' 超出了 年度 的整数范围(-2147483648 至 2147483647)"},
                          Case{"code not in the list", "dbcbAC01", "绝密级", "'绝密级' 不是 密级 的可选值"}}) {
        // Three cases in two ways give six rows, and the expected message is the same whether the
        // box is left or the save finds the input.
        for (const bool inTheBox : {true, false})
            QTest::addRow("%s, %s", c.name, inTheBox ? "leaving the box" : "at the save")
                << QString::fromUtf8(c.editor) << QString::fromUtf8(c.typed) << QString::fromUtf8(c.message)
                << inTheBox;
    }
}

// Input the column refuses is named by the column's caption, stops the save, and its box keeps
// (or takes) the focus.
void TestEntryCommands::refusedInputNamesItsColumn()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, inTheBox);
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<RecordAddForm *>(d);
        QVERIFY(form);
        // Looked up as a plain QWidget because the cases use a date picker, an edit and a combo
        // box.
        auto *box = form->findChild<QWidget *>(editor);
        QVERIFY(box && box->isVisible());
        if (inTheBox) {
            box->setFocus();
            TypeText(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(m_boxes->count(), 1);
            QCOMPARE(m_boxes->last().kind, MessageKind::Error);
            QCOMPARE(m_boxes->last().text, message);
            QTRY_COMPARE(QApplication::focusWidget(), box);
        } else {
            // The focus sits in another box while the keys go to the tested one. No focus change
            // follows, so no message may appear before the save.
            form->findChild<QWidget *>("dbedAS50")->setFocus();
            TypeText(box, typed);
            QCOMPARE(m_boxes->count(), 0);
        }
        // One message so far when the box was left, none otherwise; counting from here lets both
        // ways share the checks below.
        const int shown = m_boxes->count();
        pressCtrlS(form);
        QCOMPARE(m_boxes->count(), shown + 1);
        QCOMPARE(m_boxes->last().kind, MessageKind::Error);
        QCOMPARE(m_boxes->last().text, message);
        // At this point the two ways meet: the box either kept the focus, or the save moved it
        // there from AS50.
        QCOMPARE(QApplication::focusWidget(), box);
        QVERIFY(!form->pnlinfo->isVisible());
    });
    QTest::mouseClick(w->tlbAdd, Qt::LeftButton);
    QVERIFY(driver->acted());
    QCOMPARE(value("select count(*) from W_A").toInt(), 0);
}

void TestEntryCommands::pagingGoesOnAfterCtrlS()
{
    for (const char *t : {"一", "二", "三"})
        m_db->insert("W_A", {{"AS50", QString::fromUtf8(t)}});
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    w->Qry1->first();
    // The keys go where the focus is, as the clerk's keyboard sends them.
    const auto type = [](const QString &text) { TypeText(text); };
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<EditForm *>(d);
        QVERIFY(form);
        // The keys below go to the application's focus widget, which belongs to this form only
        // once its window is active.
        QTRY_VERIFY(form->isActiveWindow());
        DbMemo *memo = form->findChild<DbMemo *>("dbedAS50");
        memo->setFocus();
        type("甲");
        pressCtrlS(form);
        QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存数据成功"));
        // If the save moved the focus, the next PageDown and the text after it would go to another
        // widget.
        QCOMPARE(QApplication::focusWidget(), memo);
        press(Qt::Key_PageDown);
        QCOMPARE(w->Qry1->recNo(), 2);
        // Typed with no click after the page change, so it also shows that the memo still takes
        // input on the second record.
        type("乙");
        pressCtrlS(form);
        press(Qt::Key_PageDown);
        QCOMPARE(w->Qry1->recNo(), 3);
    });
    QTest::mouseClick(w->tlbEdit, Qt::LeftButton);
    QVERIFY(driver->acted());
    // The typed characters land in front of the old text, hence 甲一 and 乙二. The third record was
    // reached but not edited, so it stays 三.
    QCOMPARE(value("select group_concat(AS50, '|') from (select AS50 from W_A order by AIID)").toString(),
             QStringLiteral("甲一|乙二|三"));
}

void TestEntryCommands::recordCountFollowsAddsAndDeletes()
{
    for (int i = 0; i < 5; ++i)
        m_db->insert("W_A", {{"AS50", QString::number(i)}});
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQueryExecute();
    // Reads the panel afresh on each call, so the same check works before, during and after the
    // modal form.
    const auto count = [&] { return w->stbMain->panelText(0); };
    QCOMPARE(count(), QStringLiteral("符合查询条件的记录共有5条"));
    QTest::mouseClick(w->tlbDel, Qt::LeftButton); // the question is answered OK
    QCOMPARE(m_boxes->last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(w->Qry1->recordCount(), 4);
    QCOMPARE(count(), QStringLiteral("符合查询条件的记录共有4条"));
    auto driver = onModal([&](QDialog *d) {
        auto *form = qobject_cast<RecordAddForm *>(d);
        QVERIFY(form);
        QCOMPARE(count(), QStringLiteral("符合查询条件的记录共有4条")); // the blank row is no record
        DbMemo *memo = form->findChild<DbMemo *>("dbedAS50");
        memo->setFocus();
        TypeText(memo, QStringLiteral("新"));
        pressCtrlS(form);
        // Checked while the form is still open: the saved record raises the count from 4 to 5 at
        // once, without waiting for the form to close.
        QCOMPARE(count(), QStringLiteral("符合查询条件的记录共有5条"));
    });
    QTest::mouseClick(w->tlbAdd, Qt::LeftButton);
    QVERIFY(driver->acted());
    QCOMPARE(count(), QStringLiteral("符合查询条件的记录共有5条"));
    QCOMPARE(value("select count(*) from W_A").toInt(), 5);
}

// Supplies main() and runs the private slots as tests. The moc include after it is needed because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestEntryCommands)
#include "tst_entry_commands.moc"
