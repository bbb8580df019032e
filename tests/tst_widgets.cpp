/*
 * Drives the data-bound input boxes with simulated keys, focus changes and pastes, and checks
 * three places in turn: what a box shows, what the query's current row holds, and what the
 * database holds after a post. init() builds a fresh three-row table, query, data source and
 * window for each run of a test, and cleanup() takes them down in reverse. A test makes its boxes
 * with control(), then calls showWindow(), which adds a neutral box that can take the focus.
 * Leaving a box commits its text, and an error raised there ends up in the application object's
 * list, while one raised by a direct call reaches the test itself.
 */
#include "core/base_var.h"
#include "core/long_message_box.h"
#include "db/data_source.h"
#include "db/dates.h"
#include "db/db_error.h"
#include "db/query.h"
#include "import/binbatch.h"
#include "settings/sys_bakdoc.h"
#include "test_database.h"
#include "user_input.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/db_memo.h"
#include "widgets/plain_text_box.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QStyleOptionFrame>
#include <QtTest>

using db::DataSetState;
using db::DbError;

// Shows errors that escape an event handler the way the program does: caught in the event
// dispatch. Here they are only recorded.
class RecordingApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Qt sends focus and key events through notify(), even those caused by a setFocus() call
    // inside a test. A DbError thrown while a box loses the focus therefore stops here, setFocus()
    // returns normally, and the test can go on to look at the list. Other exception types pass
    // through.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const DbError &e) {
            // The message alone is kept, so tests can check no more than how many errors came and
            // what their text contains. The false returned next reports the event as not handled.
            errors << e.message();
            return false;
        }
    }
    // Emptied by init(), so the counts a test compares start at zero for each data row.
    QStringList errors;
};

static RecordingApplication *recorder()
{
    // The unchecked cast holds because main() creates a RecordingApplication before any test runs.
    return static_cast<RecordingApplication *>(qApp);
}

namespace {

// One line per choice: the name shown, a tab, then the code stored. With the map list on, a field
// value of 2 shows as 重要; with it off, the whole line including the tab is both text and value.
const QStringList kCodeLines = {QStringLiteral("一般\t1"), QStringLiteral("重要\t2"), QStringLiteral("机密\t3")};

// Empties a box by keys rather than by a setter, so the box takes it as user input and starts an
// edit. Rows whose typed text is empty depend on this, because these two keys are then all the
// input there is.
void selectAllAndDelete(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
}

// QWidget::focusNextChild() is protected; the using declaration makes it callable from the event
// filter below.
class FormWindow : public QWidget {
public:
    using QWidget::focusNextChild;
};

// Enter moves the focus on as Tab does and is swallowed, as the entry forms' key handler does.
class EnterMovesOn : public QObject {
public:
    explicit EnterMovesOn(FormWindow *form) : m_form(form) {}
    // Counts the Enter presses the filter has caught, which shows whether one key reached it once
    // or several times.
    int seen = 0;
    FormWindow *m_form;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Key presses alone are looked at. The matching release goes on to the box as usual, so
        // one Enter moves the focus by one box, not two.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ++seen;
                // Moving the focus sends the focus-out event before this call returns, so the box
                // has already committed its text by the time the filter reports the key as
                // handled.
                m_form->focusNextChild();
                // Returning true keeps the key from the box itself: a memo gets no line break, and
                // the box's own handling of Enter does not run.
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which it calls around
// each data row, and the slots ending in _data, which fill the table for the test of the same
// name. A new test needs no registration beyond its declaration here.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void boundControlsShowTheRowAndFollowIt();
    void controlsAreReadOnlyWithoutAnEditableRow();
    void typedValueIsWrittenOnCommit_data();
    void typedValueIsWrittenOnCommit();
    void refusedValueKeepsTextAndRaises_data();
    void refusedValueKeepsTextAndRaises();
    void postAndMoveCollectPendingInput();
    void fieldWrittenElsewhereIsShown();
    void maxLengthFollowsField();
    void comboMapsNamesAndCodes_data();
    void comboMapsNamesAndCodes();
    void codeNameWithATab();
    void comboLinesAndNoChoice();
    void boundComboWritesCodes();
    void parseDate_data();
    void parseDate();
    void narrowDateBoxShowsTheWholeDate();
    void datePickerEmptyStateAndCalendar();
    void typingOverADateShown_data();
    void typingOverADateShown();
    void formFilterSeesEnterFirst_data();
    void formFilterSeesEnterFirst();
    void pasteTakesPlainTextOrNothing_data();
    void pasteTakesPlainTextOrNothing();
    void everyBoxOfSeveralLinesPastesAlike();
    void pastedControlCharactersStayOut_data();
    void pastedControlCharactersStayOut();

private:
    QWidget *control(const QString &kind, const QString &field);
    void showWindow();
    // Reads the query's current row, including changes not yet posted. To see what has really
    // reached the database, the tests ask m_db->scalar() instead.
    QVariant stored(const QString &field) { return m_query->fieldByName(field).value(); }
    QString shown(QWidget *w) const;

    // The order of these four members matters: each one is built on those before it, and C++
    // destroys members in reverse, which is the order cleanup() uses as well.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Query> m_query;
    std::unique_ptr<db::DataSource> m_source;
    std::unique_ptr<FormWindow> m_window;
    // Set by showWindow() and owned by the window, so it has no use before that call.
    QLineEdit *m_other = nullptr; // somewhere for the focus to go
};

void TestWidgets::init()
{
    m_db = std::make_unique<TestDatabase>();
    // Row 1 gives a value to each column that the display test binds. Dates are stored as day
    // serials: 45306 is 2024-01-15, and 36526 in the third row is 2000-01-01, 8780 days earlier.
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "alpha"},
                                         {"AS50", "first line\nsecond line"},
                                         {"AI01", 7},
                                         {"AF01", 1.5},
                                         {"AC01", 2},
                                         {"AD01", 45306.0}});
    // A row with nothing but a name, so moving onto it shows how each kind of box displays null.
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "beta"}});
    m_db->insert(QStringLiteral("W_A"), {{"AS01", "gamma"}, {"AC01", 3}, {"AD01", 36526.0}});
    m_query = std::make_unique<db::Query>(&m_db->connection());
    // Ordering by AIID puts the alpha row first. The tests rely on that when they read back "where
    // AIID=1" after writing to the current row.
    m_query->setSql(QStringLiteral("select * from W_A a where 1=1 order by AIID"));
    m_query->open();
    m_source = std::make_unique<db::DataSource>(m_query.get());
    m_window = std::make_unique<FormWindow>();
    // A layout constructed with a widget installs itself there and belongs to it, so the pointer
    // need not be kept.
    new QVBoxLayout(m_window.get());
    recorder()->errors.clear();
}

void TestWidgets::cleanup()
{
    // The window goes first because its boxes point to the data source, which points to the query,
    // which uses the connection of the database.
    m_window.reset();
    m_source.reset();
    m_query.reset();
    m_db.reset();
}

// A bound control of the given kind in the window; combos carry the code list with names.
QWidget *TestWidgets::control(const QString &kind, const QString &field)
{
    QWidget *w = nullptr;
    // The kinds are plain strings so that they can stand in the data tables. A string that matches
    // none of the first three branches yields a date box, not an error.
    if (kind == QLatin1String("edit")) {
        auto *e = new DbEdit;
        e->setDataSource(m_source.get());
        e->setDataField(field);
        w = e;
    } else if (kind == QLatin1String("memo")) {
        auto *m = new DbMemo;
        m->setDataSource(m_source.get());
        m->setDataField(field);
        w = m;
    } else if (kind == QLatin1String("combo")) {
        auto *c = new DbComboBox;
        c->setMapList(true);
        c->setItems(kCodeLines);
        c->setDataSource(m_source.get());
        c->setDataField(field);
        w = c;
    } else {
        auto *d = new DbDateTimePicker;
        d->setDataSource(m_source.get());
        d->setDataField(field);
        w = d;
    }
    // The name joins kind and field, "editAS01" for example, which makes a box recognisable in a
    // failure message.
    w->setObjectName(kind + field);
    // Adding to the layout gives the box to the window. Tests that create a box without this step
    // delete it themselves.
    m_window->layout()->addWidget(w);
    return w;
}

// Called after the boxes under test are made, so that m_other follows them in the focus order. The
// Enter filter's test depends on it: the next child after the box has to be m_other.
void TestWidgets::showWindow()
{
    m_other = new QLineEdit;
    m_other->setObjectName(QStringLiteral("other"));
    m_window->layout()->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Focus events are delivered in the active window only, so without this wait a setFocus() call
    // would not make a box commit.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Edit and date boxes are both line edits and take the first branch, memos take the second. What
// remains is cast unchecked, so this must be given nothing but those boxes or a combo.
QString TestWidgets::shown(QWidget *w) const
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    return static_cast<QComboBox *>(w)->currentText();
}

void TestWidgets::boundControlsShowTheRowAndFollowIt()
{
    auto *as01 = static_cast<DbEdit *>(control("edit", "AS01"));
    auto *ai01 = control("edit", "AI01");
    auto *af01 = control("edit", "AF01");
    auto *as50 = control("memo", "AS50");
    auto *ac01 = static_cast<DbComboBox *>(control("combo", "AC01"));
    auto *ad01 = static_cast<DbDateTimePicker *>(control("date", "AD01"));
    // The spy is made after the combo was bound, so the first display of code 2 is not among the
    // counted changes.
    QSignalSpy comboChanges(ac01, &DbComboBox::valueChanged);

    const QStringList row1 = {"alpha", "7", "1.5", "first line\nsecond line", "重要", "2024-01-15"};
    const QStringList row2 = {"beta", "", "", "", "", ""};
    const QStringList row3 = {"gamma", "", "", "", "机密", "2000-01-01"};
    const QList<QWidget *> all = {as01, ai01, af01, as50, ac01, ad01};
    // Reads the boxes anew at each call, in the order of the expected rows, so one comparison
    // covers the six bindings after each move of the query.
    auto texts = [&] {
        QStringList t;
        for (QWidget *w : all)
            t << shown(w);
        return t;
    };

    QCOMPARE(texts(), row1);
    QCOMPARE(ac01->value(), QStringLiteral("2"));
    QCOMPARE(ad01->date(), QDate(2024, 1, 15));
    m_query->next();
    QCOMPARE(texts(), row2);
    QCOMPARE(ac01->value(), QString());
    QVERIFY(!ad01->date().isValid());
    QCOMPARE(ac01->currentIndex(), -1);
    m_query->last();
    QCOMPARE(texts(), row3);
    // Going from row 1 to row 2 changes the code from 2 to empty, and going to row 3 changes it to
    // 3. A count above two would mean that showing a row announces the same value more than once.
    QCOMPARE(comboChanges.count(), 2); // "" then "3"

    m_query->close();
    // Closing the data set must empty the boxes; leftover text would look like a row that is no
    // longer there.
    QCOMPARE(texts(), QStringList(6, QString()));
    m_query->open();
    QCOMPARE(texts(), row1);
    QCOMPARE(m_query->state(), DataSetState::Browse); // showing writes nothing

    // A binding made after the data set is open shows the row at once; unbinding keeps the text.
    auto *late = new DbEdit;
    // The field name comes first and has no effect alone; the text appears once the data source is
    // set as well. The query was just reopened, so its row is alpha again.
    late->setDataField("AS01");
    QCOMPARE(late->text(), QString());
    late->setDataSource(m_source.get());
    QCOMPARE(late->text(), QStringLiteral("alpha"));
    QCOMPARE(as01->dataField(), QStringLiteral("AS01"));
    QCOMPARE(as01->dataSource(), m_source.get());
    // This box never got a parent, so the window would not delete it. It has to go while the data
    // source it is bound to still exists.
    delete late;
}

void TestWidgets::controlsAreReadOnlyWithoutAnEditableRow()
{
    auto *edit = static_cast<DbEdit *>(control("edit", "AS01"));
    auto *memo = static_cast<DbMemo *>(control("memo", "AS50"));
    auto *combo = static_cast<DbComboBox *>(control("combo", "AC01"));
    auto *date = static_cast<DbDateTimePicker *>(control("date", "AD01"));
    auto *key = static_cast<DbEdit *>(control("edit", "AIID"));
    showWindow();
    // Collects the four lock states in one list. The combo itself has no such flag here, so its
    // inner line edit is asked.
    auto readOnly = [&] {
        return QList<bool>{edit->isReadOnly(), memo->isReadOnly(), combo->lineEdit()->isReadOnly(),
                           date->isReadOnly()};
    };
    const QList<bool> editable(4, false), locked(4, true);

    QCOMPARE(readOnly(), editable);
    QVERIFY(key->isReadOnly()); // the key is the database's

    m_query->close();
    QCOMPARE(readOnly(), locked);
    // The condition 1<>1 is false for each row, which gives an open data set with no records. That
    // is a different case from the closed one just before, though the boxes lock in both.
    m_query->setSql(QStringLiteral("select * from W_A a where 1<>1"));
    m_query->open();
    QCOMPARE(readOnly(), locked); // an empty data set: no row to write to
    combo->setFocus();
    // Arrow keys change a combo without going through its line edit, so a read-only line edit
    // alone would not stop them. The checks below show that neither this key nor the typed x
    // starts an edit or adds a record.
    QTest::keyClick(combo, Qt::Key_Down);
    TypeText(edit, "x");
    QCOMPARE(m_query->state(), DataSetState::Browse);
    QCOMPARE(m_query->recordCount(), 0);
    QCOMPARE(combo->currentIndex(), -1);
    // Appending gives the boxes a row to write to even though the table query returned none.
    // Cancelling then drops that row.
    m_query->append();
    QCOMPARE(readOnly(), editable);
    m_query->cancel();

    m_query->setSql(QStringLiteral("select * from W_A a where 1=1 order by AIID"));
    m_query->open();
    // With automatic editing off, typing may not start an edit, so the boxes stay locked on a
    // perfectly good row until edit() is called explicitly.
    m_source->setAutoEdit(false);
    m_query->close();
    m_query->open();
    QCOMPARE(readOnly(), locked);
    m_query->edit();
    QCOMPARE(readOnly(), editable);
    m_query->cancel();
    m_source->setAutoEdit(true);

    // The computed column carries the name AS01, so the binding still finds it and shows "alpha!".
    // Only the edit box is checked, since the result has no columns for the others.
    m_query->setSql(QStringLiteral("select AS01 || '!' as AS01 from W_A"));
    m_query->open();
    QCOMPARE(edit->text(), QStringLiteral("alpha!"));
    QVERIFY(edit->isReadOnly()); // a computed column cannot be written

    // Unbound controls are never locked.
    edit->setDataSource(nullptr);
    QVERIFY(!edit->isReadOnly());
}

// The expected value is the field's own type, not the typed text: "42" must arrive as a 64-bit
// integer and a date as its day serial. An invalid QVariant stands for null.
void TestWidgets::typedValueIsWrittenOnCommit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("shownAfter");

    QTest::newRow("text, Enter") << "edit" << "AS01" << "delta" << true << QVariant("delta") << "delta";
    QTest::newRow("integer, focus out") << "edit" << "AI01" << "42" << false << QVariant(qint64(42)) << "42";
    // Typing 2.50 stores 2.5, and the box then shows the field's form again, so the trailing zero
    // disappears.
    QTest::newRow("number shown as the field has it") << "edit" << "AF01" << "2.50" << false << QVariant(2.5) << "2.5";
    QTest::newRow("emptied text is null") << "edit" << "AS01" << "" << false << QVariant() << "";
    QTest::newRow("memo, focus out") << "memo" << "AS50" << "one\ntwo" << false << QVariant("one\ntwo") << "one\ntwo";
    // One typed character is enough: 机 is completed to 机密, whose code 3 is stored.
    QTest::newRow("combo, name completed") << "combo" << "AC01" << "机" << true << QVariant(qint64(3)) << "机密";
    QTest::newRow("combo, emptied is no choice") << "combo" << "AC01" << "" << false << QVariant() << "";
    QTest::newRow("date, Enter") << "date" << "AD01" << "2024-02-29" << true << QVariant(db::toDaySerial(QDate(2024, 2, 29)))
                                 << "2024-02-29";
    QTest::newRow("date, short forms") << "date" << "AD01" << "24-3-1" << false << QVariant(db::toDaySerial(QDate(2024, 3, 1)))
                                       << "2024-03-01";
    QTest::newRow("date, emptied is null") << "date" << "AD01" << "" << false << QVariant() << "";
}

// Follows one value along its whole way: keys, edit state, commit by Enter or by leaving, the
// current row, the text shown afterwards, and the database after the post.
void TestWidgets::typedValueIsWrittenOnCommit()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QVariant, expected);
    QFETCH(QString, shownAfter);

    QWidget *w = control(kind, field);
    showWindow();
    w->setFocus();
    selectAllAndDelete(w);
    TypeText(w, typed);
    // Checked before the commit, so it proves that the keys alone opened the row for editing.
    QCOMPARE(m_query->state(), DataSetState::Edit); // typing starts the edit
    if (byEnter)
        QTest::keyClick(w, Qt::Key_Return);
    else
        m_other->setFocus(Qt::TabFocusReason);
    // A commit that raised inside the event dispatch would go unnoticed otherwise; comparing with
    // an empty list also prints the message when it fails.
    QCOMPARE(recorder()->errors, QStringList());
    QCOMPARE(stored(field), expected);
    QCOMPARE(shown(w), shownAfter);

    m_query->post();
    const QVariant inDatabase = m_db->scalar(QStringLiteral("select %1 from W_A where AIID=1").arg(field));
    // A null read from the database may be a typed QVariant that differs from the invalid one
    // expected, so nulls are tested with isNull() and not by comparison.
    if (expected.isValid())
        QCOMPARE(inDatabase, expected);
    else
        QVERIFY(inDatabase.isNull());
}

// Each row pairs input that its field must refuse with a corrected form of it. For instance 1,5
// fails because of the comma and 1.5 passes, and 2023 has no 29 February.
void TestWidgets::refusedValueKeepsTextAndRaises_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("not an integer") << "edit" << "AI01" << "12x" << "12" << QVariant(qint64(12));
    QTest::newRow("not a number") << "edit" << "AF01" << "1,5" << "1.5" << QVariant(1.5);
    QTest::newRow("names no line") << "combo" << "AC01" << "zzz" << "一般" << QVariant(qint64(1));
    QTest::newRow("no such day") << "date" << "AD01" << "2023-02-29" << "2023-02-28"
                                 << QVariant(db::toDaySerial(QDate(2023, 2, 28)));
    QTest::newRow("not a whole date") << "date" << "AD01" << "2023-02" << "2023-2-1"
                                      << QVariant(db::toDaySerial(QDate(2023, 2, 1)));
}

void TestWidgets::refusedValueKeepsTextAndRaises()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, corrected);
    QFETCH(QVariant, expected);

    QWidget *w = control(kind, field);
    showWindow();
    const QVariant before = stored(field);
    w->setFocus();
    selectAllAndDelete(w);
    TypeText(w, typed);
    m_other->setFocus(Qt::TabFocusReason); // leaving raises into the event dispatch
    QCOMPARE(recorder()->errors.size(), 1);
    // The message has to name the field, so that a user with several boxes on a form can tell
    // which one was refused.
    QVERIFY(recorder()->errors.first().contains(field));
    QCOMPARE(shown(w), typed);
    // The row keeps its old value while the box keeps the refused text. The two differ on purpose,
    // so the user can correct the input instead of typing it again.
    QCOMPARE(stored(field), before);

    // Still pending: the post asks for it again and fails, the row stays in editing.
    QVERIFY_THROWS_EXCEPTION(DbError, m_query->post());
    QCOMPARE(m_query->state(), DataSetState::Edit);
    QCOMPARE(shown(w), typed);

    w->setFocus();
    selectAllAndDelete(w);
    TypeText(w, corrected);
    // The focus is still in the box here, so the post itself has to fetch the text from it before
    // writing.
    m_query->post(); // the post collects the corrected input
    QCOMPARE(m_query->state(), DataSetState::Browse);
    QCOMPARE(stored(field), expected);
    // Still the one error from leaving the box. The failed post threw straight to the test and so
    // never passed through notify().
    QCOMPARE(recorder()->errors.size(), 1);
}

void TestWidgets::postAndMoveCollectPendingInput()
{
    auto *edit = static_cast<DbEdit *>(control("edit", "AS02"));
    auto *date = static_cast<DbDateTimePicker *>(control("date", "AD02"));
    showWindow();
    edit->setFocus();
    TypeText(edit, "typed");
    m_query->next(); // the move posts the typed text first
    QCOMPARE(m_db->scalar("select AS02 from W_A where AIID=1"), QVariant("typed"));
    // The query now stands on row 2, where AS02 is null. An empty box shows that the text went to
    // row 1 and did not travel along.
    QCOMPARE(edit->text(), QString());

    date->setFocus();
    TypeText(date, "2001-02-03");
    m_query->post();
    QCOMPARE(m_db->scalar("select AD02 from W_A where AIID=2"), QVariant(db::toDaySerial(QDate(2001, 2, 3))));

    // Cancelling drops what was typed.
    edit->setFocus();
    TypeText(edit, "dropped");
    // Cancel has to clear the box's pending input too. If it did not, the focus change below would
    // write "dropped" and put the row back into editing.
    m_query->cancel();
    QCOMPARE(edit->text(), QString());
    m_other->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_query->state(), DataSetState::Browse);
}

// A form's handler that writes the row on leaving a box (quick entry, composed numbers) sees
// what was typed after commit(), and the box then shows what the handler wrote.
void TestWidgets::fieldWrittenElsewhereIsShown()
{
    auto *as07 = static_cast<DbEdit *>(control("edit", "AS07"));
    auto *as14 = static_cast<DbEdit *>(control("edit", "AS14"));
    showWindow();
    as07->setFocus();
    TypeText(as07, "abc");
    // commit() writes without a focus change. The handler needs that, because it builds AS14 from
    // a value that must already have been accepted: abc becomes abc-0001.
    as07->commit();
    QCOMPARE(stored("AS07"), QVariant("abc"));
    m_query->fieldByName("AS14").setValue(as07->text() + "-0001");
    // No edit() call is needed before these writes, since typing abc has already put the row into
    // editing.
    m_query->fieldByName("AS07").setValue("replaced");
    QCOMPARE(as14->text(), QStringLiteral("abc-0001"));
    QCOMPARE(as07->text(), QStringLiteral("replaced"));
    m_other->setFocus(Qt::TabFocusReason); // nothing left to write
    // After commit() the box has no pending input. Had it still held abc as unsaved, leaving it
    // would overwrite what the handler wrote.
    QCOMPARE(stored("AS07"), QVariant("replaced"));

    // setValue on a bound control writes like a choice; the same value writes nothing.
    m_query->post();
    // Posting first brings the state back to Browse, so the state checks after each setValue()
    // show whether that call opened an edit.
    as14->setValue("abc-0001");
    QCOMPARE(m_query->state(), DataSetState::Browse);
    as14->setValue("X-1");
    QCOMPARE(m_query->state(), DataSetState::Edit);
    QCOMPARE(stored("AS14"), QVariant("X-1"));
    // A value the integer column cannot take throws straight to the caller of setValue(), as no
    // event dispatch lies between them.
    QVERIFY_THROWS_EXCEPTION(DbError, static_cast<DbEdit *>(control("edit", "AI02"))->setValue("seven"));
}

void TestWidgets::maxLengthFollowsField()
{
    auto *edit = static_cast<DbEdit *>(control("edit", "AS01"));
    auto *memo = static_cast<DbMemo *>(control("memo", "AS50"));
    auto *unbound = new DbEdit;
    m_window->layout()->addWidget(unbound);
    showWindow();
    QCOMPARE(edit->maxLength(), 50);
    QCOMPARE(memo->maxLength(), 250);
    // 32767 is QLineEdit's own default limit, which an unbound box keeps.
    QCOMPARE(unbound->maxLength(), 32767);

    edit->setFocus();
    selectAllAndDelete(edit);
    TypeText(edit, QString(60, QLatin1Char('e')));
    QCOMPARE(edit->text().size(), 50);

    // Pasted text is cut where the field ends; the text around it stays whole.
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    // The memo already holds 22 characters: 10, a line break and 11. Its limit of 250 leaves room
    // for 228, so 12 of the 240 inserted characters are cut off at the end of the insertion and
    // the old text stays complete.
    memo->insertPlainText(QString(240, QLatin1Char('m')));
    QCOMPARE(memo->toPlainText().size(), 250);
    QVERIFY(memo->toPlainText().endsWith(QStringLiteral("second line")));
    QVERIFY(memo->toPlainText().startsWith(QString(228, QLatin1Char('m')) + QStringLiteral("first")));
    m_other->setFocus(Qt::TabFocusReason);
    // Text inserted by code counts as input as well, so leaving the memo stores it.
    QCOMPARE(stored("AS50").toString().size(), 250);
    QCOMPARE(stored("AS01").toString(), QString(50, QLatin1Char('e')));
    m_query->post();
}

void TestWidgets::comboMapsNamesAndCodes_data()
{
    QTest::addColumn<bool>("mapList");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");

    // Here set is what setValue() receives and value is what value() gives back. They differ in
    // one row: with the map list on, code 9 has no line and comes back as empty.
    QTest::newRow("map: code selects its name") << true << "2" << "重要" << 1 << "2";
    QTest::newRow("map: unknown code is no choice") << true << "9" << "" << -1 << "";
    QTest::newRow("map: empty is no choice") << true << "" << "" << -1 << "";
    QTest::newRow("plain: the line is the value") << false << "重要\t2" << "重要\t2" << 1 << "重要\t2";
    QTest::newRow("plain: other text stays") << false << "free" << "free" << -1 << "free";
}

void TestWidgets::comboMapsNamesAndCodes()
{
    QFETCH(bool, mapList);
    QFETCH(QString, set);
    QFETCH(QString, shownText);
    QFETCH(int, index);
    QFETCH(QString, value);

    DbComboBox combo;
    combo.setMapList(mapList);
    combo.setItems(kCodeLines);
    QCOMPARE(combo.currentIndex(), -1); // filling chooses nothing
    // With the map list on, an item shows the name without its code; with it off, the item is the
    // complete line.
    QCOMPARE(combo.itemText(0), mapList ? QStringLiteral("一般") : kCodeLines.first());
    combo.setValue(set);
    QCOMPARE(combo.currentText(), shownText);
    QCOMPARE(combo.currentIndex(), index);
    QCOMPARE(combo.value(), value);
}

void TestWidgets::codeNameWithATab()
{
    // The code follows the last tab of a line; a tab inside the name belongs to the name.
    DbComboBox combo;
    combo.setMapList(true);
    combo.setItems({QStringLiteral("一般\t1"), QStringLiteral("甲\t乙\t4")});
    // The line 甲, tab, 乙, tab, 4 must split at its second tab. Splitting at the first would give
    // the name 甲 and the code "乙, tab, 4".
    combo.setCurrentIndex(1);
    QCOMPARE(combo.value(), QStringLiteral("4"));
    QCOMPARE(combo.itemText(1), QStringLiteral("甲\t乙"));
    combo.setValue(QStringLiteral("4"));
    QCOMPARE(combo.currentIndex(), 1);
}

void TestWidgets::comboLinesAndNoChoice()
{
    auto *combo = new DbComboBox;
    m_window->layout()->addWidget(combo);
    showWindow();
    QSignalSpy changes(combo, &DbComboBox::valueChanged);
    combo->setMapList(true);
    for (const QString &line : kCodeLines)
        combo->addItem(line);
    // items() returns the complete lines with their codes, though the list displays names. That is
    // what lets the lines be passed on to another combo further down.
    QCOMPARE(combo->items(), kCodeLines);
    QCOMPARE(combo->value(), QString());
    QCOMPARE(changes.count(), 0);

    // Typing the start of a name jumps to it, in any letter case.
    combo->addItem(QStringLiteral("Archive\tA"));
    combo->setFocus();
    TypeText(combo, "ar");
    // The value is already there while the user is still typing, before Enter confirms the
    // completion.
    QCOMPARE(combo->value(), QStringLiteral("A"));
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(combo->currentText(), QStringLiteral("Archive"));
    selectAllAndDelete(combo);
    TypeText(combo, "重");
    QCOMPARE(combo->currentText(), QStringLiteral("重要"));
    QCOMPARE(combo->value(), QStringLiteral("2"));
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(combo->currentIndex(), 1);
    // Three code lines and Archive make four. An editable QComboBox by default adds the text typed
    // as a new item on Enter, which must not happen here.
    QCOMPARE(combo->count(), 4); // typed text never becomes a line
    QCOMPARE(combo->value(), QStringLiteral("2"));

    // A text that names no line has no value; Backspace back to empty is no choice.
    selectAllAndDelete(combo);
    TypeText(combo, "zz");
    QCOMPARE(combo->value(), QString());
    // Two presses for the two letters typed. The box has to accept empty text again and not
    // complete it to some line.
    QTest::keyClick(combo, Qt::Key_Backspace);
    QTest::keyClick(combo, Qt::Key_Backspace);
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(combo->value(), QString());

    // The lines copy to another combo; clear() leaves the lines, clearItems() removes them.
    combo->setValue("3");
    DbComboBox copy;
    // The map flag must be copied along with the lines. Without it the copy would treat 3 as free
    // text and show "3" in place of 机密.
    copy.setMapList(combo->mapList());
    copy.setItems(combo->items());
    copy.setValue(combo->value());
    QCOMPARE(copy.currentText(), QStringLiteral("机密"));
    changes.clear();
    // QComboBox's own clear() removes the items, and it is not virtual. Calling it through a
    // QComboBox pointer would therefore empty the list instead of just dropping the choice.
    combo->clear();
    QCOMPARE(combo->value(), QString());
    QCOMPARE(combo->count(), 4);
    // Dropping the choice is announced once; the spy was reset just before, so earlier changes do
    // not count.
    QCOMPARE(changes.count(), 1);
    combo->setValue("1");
    combo->setItems(combo->items()); // a refill keeps the choice the lines still have
    QCOMPARE(combo->value(), QStringLiteral("1"));
    combo->clearItems();
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->value(), QString());
    QCOMPARE(combo->currentText(), QString());
}

void TestWidgets::boundComboWritesCodes()
{
    auto *combo = static_cast<DbComboBox *>(control("combo", "AC01"));
    showWindow();
    QCOMPARE(combo->currentText(), QStringLiteral("重要"));

    // A refill while bound shows the field again and writes nothing.
    combo->clearItems();
    // The field still holds 2, but no line is left to translate it, so the box is empty until the
    // line with that code is added again.
    QCOMPARE(combo->currentText(), QString());
    for (const QString &line : kCodeLines)
        combo->addItem(line);
    QCOMPARE(combo->currentText(), QStringLiteral("重要"));
    QCOMPARE(m_query->state(), DataSetState::Browse);

    // Choosing a line writes its code at once, as an integer for an integer column.
    combo->setFocus();
    // One step down from 重要 at index 1 reaches 机密 at index 2, whose code is 3.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(m_query->state(), DataSetState::Edit);
    // Neither Enter nor leaving the box was needed, unlike typed text, which waits for a commit.
    QCOMPARE(stored("AC01"), QVariant(qint64(3)));
    QCOMPARE(combo->currentText(), QStringLiteral("机密"));

    // Emptying the box and leaving it writes null.
    selectAllAndDelete(combo);
    m_other->setFocus(Qt::TabFocusReason);
    QVERIFY(stored("AC01").isNull());
    QCOMPARE(combo->currentIndex(), -1);
    m_query->post();
    QVERIFY(m_db->scalar("select AC01 from W_A where AIID=1").isNull());

    // A code no line has shows as no choice; a text column without map list keeps its text.
    m_query->edit();
    m_query->fieldByName("AC01").setValue(99);
    QCOMPARE(combo->currentText(), QString());
    m_query->cancel();
    // Built by hand because control() turns the map list on for its combos. The text alpha matches
    // neither line, yet it is shown, since the text itself is the value here.
    auto *plain = new DbComboBox;
    plain->setItems({"甲", "乙"});
    plain->setDataSource(m_source.get());
    plain->setDataField("AS01");
    QCOMPARE(plain->currentText(), QStringLiteral("alpha"));
    QCOMPARE(plain->value(), QStringLiteral("alpha"));
    plain->setValue("乙");
    QCOMPARE(stored("AS01"), QVariant("乙"));
    QCOMPARE(plain->currentIndex(), 1);
    // This combo has no parent, so it is deleted here, before cleanup() takes away the data source
    // it is bound to.
    delete plain;
}

// An invalid QDate is the answer for text that is not a date. The rows set the edges: two-digit
// years up to 49 fall in the 2000s and those from 50 in the 1900s, both separators must be the
// same, and text without separators needs eight digits. Seven digits such as 2024115 could mean 15
// January or 5 November.
void TestWidgets::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");

    QTest::newRow("full") << "2024-01-15" << QDate(2024, 1, 15);
    QTest::newRow("one-digit month and day") << "2024-1-5" << QDate(2024, 1, 5);
    QTest::newRow("blanks around") << " 2024-01-15 " << QDate(2024, 1, 15);
    QTest::newRow("two-digit year 49") << "49-12-31" << QDate(2049, 12, 31);
    QTest::newRow("two-digit year 50") << "50-01-01" << QDate(1950, 1, 1);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("no such day") << "2023-02-29" << QDate();
    QTest::newRow("month 13") << "2024-13-01" << QDate();
    QTest::newRow("incomplete") << "2024-01" << QDate();
    QTest::newRow("three-digit year") << "202-01-01" << QDate();
    QTest::newRow("run together") << "20240115" << QDate(2024, 1, 15);
    QTest::newRow("run together, no such day") << "20230229" << QDate();
    QTest::newRow("run together, seven digits") << "2024115" << QDate();
    QTest::newRow("dots") << "2024.1.15" << QDate(2024, 1, 15);
    QTest::newRow("slashes") << "2024/01/15" << QDate(2024, 1, 15);
    QTest::newRow("two separators") << "2024-01/15" << QDate();
    QTest::newRow("other separator") << "2024_01_15" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestWidgets::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // parseDate() is static, so the rules are checked without a box, a window or a row.
    QCOMPARE(DbDateTimePicker::parseDate(text), date);
}

void TestWidgets::narrowDateBoxShowsTheWholeDate()
{
    // The query panel's date boxes on screens narrower than 1360 pixels are 77 pixels wide.
    QWidget host;
    host.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    auto *narrow = new DbDateTimePicker(&host);
    auto *wide = new DbDateTimePicker(&host);
    narrow->setGeometry(5, 5, 77, 25);
    // The second box is wide enough for the same text and serves as the comparison: it must keep
    // the window's font, while the narrow one has to use a smaller one.
    wide->setGeometry(90, 5, 110, 25);
    narrow->setDate(QDate(2024, 12, 31));
    wide->setDate(QDate(2024, 12, 31));
    host.resize(210, 35);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    for (DbDateTimePicker *box : {narrow, wide}) {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.rect = box->rect();
        // Width left for text: the contents area the style gives a line edit of this size, less 24
        // pixels. The full date in the box's actual font must fit into it.
        const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 16 - 8;
        QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->text()) <= room,
                 qPrintable(QString::number(box->width())));
    }
    QCOMPARE(wide->font().pointSizeF(), 10.0); // room enough: the window's font
    QVERIFY(narrow->font().pointSizeF() < 10.0);
    // A font set on a parent reaches those children that have not set the same property
    // themselves. The wide box has to follow from 10 to 9 points, so its fitting must not pin the
    // size when there is room.
    host.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9)); // a theme font reaches the boxes
    QCOMPARE(wide->font().pointSizeF(), 9.0);
    // Leaves a picture of both boxes in the temporary folder for a look by eye; the test checks
    // merely that it could be saved.
    QVERIFY(host.grab().save(QDir::temp().filePath(QStringLiteral("datebox.png"))));
}

void TestWidgets::datePickerEmptyStateAndCalendar()
{
    auto *picker = new DbDateTimePicker;
    m_window->layout()->addWidget(picker);
    showWindow();
    QSignalSpy changes(picker, &DbDateTimePicker::valueChanged);
    QCOMPARE(picker->text(), QString());
    QCOMPARE(picker->placeholderText(), QStringLiteral("yyyy-mm-dd"));
    QVERIFY(!picker->date().isValid());

    picker->setDate(QDate(2024, 1, 15));
    QCOMPARE(picker->text(), QStringLiteral("2024-01-15"));
    QCOMPARE(picker->date(), QDate(2024, 1, 15));
    picker->clear();
    QCOMPARE(picker->text(), QString());
    QVERIFY(!picker->date().isValid());
    // One change for the date set and one for clearing it.
    QCOMPARE(changes.count(), 2);

    // Only what can still become a date can be typed.
    picker->setFocus();
    // The letters a, b and c are refused, and so is the slash, because a dash was already used as
    // separator. The remaining keys give 2024-01-15.
    TypeText(picker, "ab2024-0c1-1/5");
    QCOMPARE(picker->text(), QStringLiteral("2024-01-15"));
    QCOMPARE(picker->date(), QDate(2024, 1, 15));

    // The calendar opens on the shown date and a click chooses.
    QTest::keyClick(picker, Qt::Key_Down, Qt::AltModifier);
    auto *calendar = picker->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 1, 15));
    // Emitting the calendar's signal takes the same path as a mouse click without having to find
    // the day's position on the screen.
    emit calendar->clicked(QDate(2024, 3, 8));
    QVERIFY(!calendar->isVisible());
    QCOMPARE(picker->date(), QDate(2024, 3, 8));

    // Bound: a chosen day is written at once.
    auto *bound = static_cast<DbDateTimePicker *>(control("date", "AD01"));
    bound->showCalendar();
    calendar = bound->findChild<QCalendarWidget *>();
    QCOMPARE(calendar->selectedDate(), QDate(2024, 1, 15));
    // The calendar announces a choice by clicked or by activated, depending on how the user makes
    // it. This one goes through activated, so both are covered.
    emit calendar->activated(QDate(2024, 4, 1));
    QCOMPARE(stored("AD01"), QVariant(db::toDaySerial(QDate(2024, 4, 1))));
    // On a bound box clear() also writes at once, null in this case, without the box ever having
    // had the focus.
    bound->clear();
    QVERIFY(stored("AD01").isNull());
    QCOMPARE(bound->text(), QString());
}

// cursor is the position before the first key. Typing 2 at the start of 2026-01-02 would give a
// five-digit year, so the 2 replaces the whole text and the later keys simply follow it. In
// 2026-1-02 a 0 at position 5 fits, so it is inserted and the rest stays.
void TestWidgets::typingOverADateShown_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("refused"); // keys that beeped

    QTest::newRow("a whole date from the start") << "2026-01-02" << 0 << "2026-01-03" << "2026-01-03" << 0;
    QTest::newRow("the last digit") << "2026-01-02" << 9 << "3" << "2026-01-03" << 0;
    QTest::newRow("month and day") << "2026-01-02" << 5 << "12-31" << "2026-12-31" << 0;
    QTest::newRow("digits run together") << "20260102" << 0 << "20260103" << "20260103" << 0;
    QTest::newRow("a shorter date") << "2026-1-2" << 0 << "2026-01-03" << "2026-01-03" << 0;
    QTest::newRow("a digit that fits in") << "2026-1-02" << 5 << "0" << "2026-01-02" << 0;
    QTest::newRow("a letter") << "2026-01-02" << 0 << "x" << "2026-01-02" << 1;
    QTest::newRow("a blank") << "2026-01-02" << 4 << " " << "2026-01-02" << 1;
    // At the end there is no rest to replace, and 2026-01-025 is no date, so the key is refused
    // and the text stays as it was.
    QTest::newRow("past the end") << "2026-01-02" << 10 << "5" << "2026-01-02" << 1;
}

// A character typed where the date box cannot take it as it stands replaces the rest of the
// text; one it cannot take even so beeps.
void TestWidgets::typingOverADateShown()
{
    // This local variable hides the member function shown() for the rest of the test.
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(int, refused);
    auto *picker = new DbDateTimePicker;
    m_window->layout()->addWidget(picker);
    showWindow();
    picker->setText(shown);
    picker->setFocus();
    picker->setCursorPosition(cursor);
    // Made after the text and cursor are set, so the count covers the typed keys alone.
    QSignalSpy beeps(picker, &DbDateTimePicker::keyRefused);
    TypeText(picker, typed);
    QCOMPARE(picker->text(), result);
    QCOMPARE(beeps.count(), refused);
}

void TestWidgets::formFilterSeesEnterFirst_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("edit") << "edit" << "AS02" << "typed" << QVariant("typed");
    QTest::newRow("memo") << "memo" << "AS50" << "memo" << QVariant("memo");
    QTest::newRow("combo") << "combo" << "AC01" << "一" << QVariant(qint64(1));
    QTest::newRow("date") << "date" << "AD01" << "1999-12-31" << QVariant(db::toDaySerial(QDate(1999, 12, 31)));
}

// Here the box never sees Enter. The filter takes it and moves the focus, so the value has to be
// written by leaving the box, with the same result as a direct Enter.
void TestWidgets::formFilterSeesEnterFirst()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QVariant, expected);

    QWidget *w = control(kind, field);
    // Lives on the stack and ends before cleanup() deletes the box. That order does no harm, as Qt
    // drops a destroyed filter object by itself.
    EnterMovesOn filter(m_window.get());
    w->installEventFilter(&filter);
    showWindow();
    w->setFocus();
    selectAllAndDelete(w);
    TypeText(w, typed);
    QTest::keyClick(w, Qt::Key_Return);
    QCOMPARE(filter.seen, 1);
    QCOMPARE(QApplication::focusWidget(), m_other); // moved on, and no line break in the memo
    // The combo is the one box whose text differs from what was typed: 一 is completed to 一般.
    QCOMPARE(shown(w), kind == "combo" ? QStringLiteral("一般") : typed);
    QCOMPARE(stored(field), expected); // leaving wrote the value
}

// What the clipboard holds for a paste: its formats and their data.
using ClipboardData = QList<QPair<QString, QByteArray>>;

void TestWidgets::pasteTakesPlainTextOrNothing_data()
{
    QTest::addColumn<ClipboardData>("clipboard");
    QTest::addColumn<QString>("pasted");

    // The clipboard once the program that copied has closed: no format at all.
    QTest::newRow("no format") << ClipboardData{} << "";
    // A format the box cannot read must count as nothing to paste, just like a clipboard without
    // formats, and not as an error.
    QTest::newRow("an unknown format") << ClipboardData{{"application/x-unknown", "bytes"}} << "";
    QTest::newRow("plain text") << ClipboardData{{"text/plain", "one\ntwo"}} << "one\ntwo";
    QTest::newRow("plain text beside HTML")
        << ClipboardData{{"text/html", "<b>bold</b>"}, {"text/plain", "plain"}} << "plain";
    QTest::newRow("HTML alone") << ClipboardData{{"text/html", "<p><b>bold</b> words</p>"}} << "bold words";
}

void TestWidgets::pasteTakesPlainTextOrNothing()
{
    // The alias is needed here: QFETCH is a macro, and the comma inside the pair type would split
    // its arguments.
    QFETCH(ClipboardData, clipboard);
    QFETCH(QString, pasted);

    auto *memo = static_cast<DbMemo *>(control("memo", "AS50"));
    showWindow();
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : clipboard)
        data->setData(format, bytes);
    // The clipboard takes ownership of the data object, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data);

    memo->setFocus();
    // With the cursor at the end the pasted text follows the stored text, so the expected result
    // is a simple concatenation.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->toPlainText(), QStringLiteral("first line\nsecond line") + pasted);
    m_other->setFocus(Qt::TabFocusReason);
    QCOMPARE(recorder()->errors, QStringList());
    QCOMPARE(stored("AS50").toString(), QStringLiteral("first line\nsecond line") + pasted);
}

// Each box of several lines in the program pastes through the same code: a clipboard with no
// format pastes nothing into it and leaves the program running.
void TestWidgets::everyBoxOfSeveralLinesPastesAlike()
{
    // Set before the three windows below are constructed, so that code reading the program folder
    // finds the test database's folder.
    Globals().AppDir = m_db->folder();
    LongMessageBox message(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("heading\nrows"), false,
                           nullptr);
    Tfrm_A_binbatch batch(Category::W);
    Tfrm_sys_bakdoc backup;
    control("memo", "AS50");
    // The list is kept by hand. A further window with a box of several lines is covered only once
    // it is added here.
    const QList<QWidget *> windows{&message, &batch, &backup, m_window.get()};

    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    for (QWidget *window : windows) {
        const QList<QPlainTextEdit *> boxes = window->findChildren<QPlainTextEdit *>();
        // Without this check a window whose boxes could not be found would pass, since the inner
        // loop would have nothing to do.
        QVERIFY(!boxes.isEmpty());
        for (QPlainTextEdit *box : boxes) {
            // A bare QPlainTextEdit fails here even if it would survive the paste, which keeps the
            // shared paste code in use for new boxes. The message names the window and the box.
            QVERIFY2(qobject_cast<PlainTextBox *>(box), qPrintable(window->objectName() + "/" + box->objectName()));
            const QString before = box->toPlainText();
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(box->toPlainText(), before);
        }
    }
}

void TestWidgets::pastedControlCharactersStayOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    // Each kind of control character a stored text never holds, between 乙 and 丙.
    QString controls = QStringLiteral("甲") + QChar(0) + QStringLiteral("乙");
    // Tab (0x09), line feed (0x0A) and carriage return (0x0D) are left out of this list, as they
    // are not characters to be removed everywhere.
    for (char16_t c : {0x01, 0x08, 0x0B, 0x0C, 0x0E, 0x1B, 0x1F, 0x7F})
        controls += QChar(c);
    controls += QStringLiteral("丙");
    QTest::newRow("edit") << "edit" << "AS02" << controls << "甲乙丙";
    QTest::newRow("combo without a code list") << "text combo" << "AS03" << controls << "甲乙丙";
    // Tab and line breaks stay in a box of several lines.
    QTest::newRow("memo") << "memo" << "AS50" << "\n" + controls + "\t丁\n戊"
                          << "first line\nsecond line\n甲乙丙\t丁\n戊";
}

// Whatever a paste brings, a box takes no control character into the field it writes.
void TestWidgets::pastedControlCharactersStayOut()
{
    QFETCH(QString, kind);
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    QWidget *box = nullptr;
    // control() does not know this kind and would return a date box for it. Its combos also map
    // codes, whereas this one must take free text for a text column.
    if (kind == "text combo") {
        auto *combo = new DbComboBox;
        combo->setDataSource(m_source.get());
        combo->setDataField(field);
        m_window->layout()->addWidget(combo);
        box = combo;
    } else {
        box = control(kind, field);
    }
    showWindow();
    QGuiApplication::clipboard()->setText(pasted);
    box->setFocus();
    // The memo row expects the old text to remain in front, so the cursor goes to the end; the
    // other boxes are emptied first and hold the pasted text alone.
    if (auto *memo = qobject_cast<DbMemo *>(box))
        memo->moveCursor(QTextCursor::End);
    else
        selectAllAndDelete(box);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    m_other->setFocus(Qt::TabFocusReason);
    QCOMPARE(recorder()->errors, QStringList());
    // The field is checked before the box, since a character could be missing on the screen and
    // still have been written.
    QCOMPARE(stored(field).toString(), expected);
    QCOMPARE(shown(box), expected);
}

// Written out instead of using QTEST_MAIN, which would create a plain QApplication, whereas
// notify() above has to be in effect. The application must exist before any widget is made.
// qExec() returns the number of failed tests, so the exit code is zero when none failed.
int main(int argc, char *argv[])
{
    RecordingApplication app(argc, argv);
    TestWidgets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
