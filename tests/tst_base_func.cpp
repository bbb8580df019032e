/*
 * Tests the shared helpers: message boxes, statement runners, list and order-by builders, date and
 * number readers, and the handling of exceptions that escape an event handler. init() sets up a
 * fresh recording presenter for each test and data row, so a box becomes an entry to count instead
 * of a window. The database and the query are built on first use and torn down in cleanup(). The
 * two tests of real boxes drop the recorder first and answer from a timer. main() runs the suite
 * inside ArchiveApplication, which the tests of escaped errors depend on.
 */
#include "core/archive_application.h"
#include "core/base_func.h"
#include "core/long_message_box.h"
#include "db/db_error.h"
#include "db/query.h"
#include "scripted_presenter.h"
#include "test_database.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using db::DataSetState;
using db::DbError;
using db::Query;

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH pass the
// values of a column. The macro has to stand outside the namespace below.
Q_DECLARE_METATYPE(MessageKind)

namespace {

// A widget whose handler of user events runs a step that may throw.
class Thrower : public QWidget {
public:
    std::function<void()> step;
    int handled = 0;

protected:
    // Reports a user event as handled if the step returns. When the step throws, the exception
    // leaves through this function into the code that delivered the event, which is the path the
    // escaped-error test needs.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            // Counted before the step runs, so an event whose step throws is still counted.
            ++handled;
            if (step)
                step();
            return true;
        }
        return QWidget::event(e);
    }
};

// The engine's own message for a statement that fails.
QString engineMessage(db::Connection &connection, const QString &sql, const QVariantMap &params)
{
    // Running the statement directly on the connection gets the wording from the engine itself, so
    // the test holds no fixed text. A statement that succeeds gives an empty string, which the
    // caller rejects.
    try {
        connection.execute(sql, params);
    } catch (const DbError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// QtTest finds the private slots by name: it calls init() and cleanup() around each test function
// and each data row, and a _data slot before the test it belongs to. The functions under the plain
// private section are helpers and are not run as tests.
class TestBaseFunc : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void statementErrorBox_data();
    void statementErrorBox();
    void openQueryReplacesStatement();
    void execFailureInTransactionRollsBack();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void longMessageFitsTheScreenAndScrolls_data();
    void longMessageFitsTheScreenAndScrolls();
    void confirmAnswers();
    void askSave_data();
    void askSave();
    void lists_data();
    void lists();
    void textHelpers();
    void tempDirIsPrivate();
    void parseDate_data();
    void parseDate();
    void dateToSqlNumber_data();
    void dateToSqlNumber();
    void buildOrderBy_data();
    void buildOrderBy();
    void saveUndoFollowsState();
    void checkedNumbers_data();
    void checkedNumbers();
    void escapedErrors_data();
    void escapedErrors();
    void escapedErrorFromButtonCommand();

private:
    // Made on first use: most helpers need no database.
    TestDatabase &database();
    Query &query();

    // Declared before m_query, so that on destruction too the query goes before the connection
    // whose address it was given.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPresenter> m_boxes;
    std::unique_ptr<Query> m_query;
};

void TestBaseFunc::init()
{
    // A new recorder starts with no boxes and no queued answers, so neither carries over from one
    // data row to the next.
    m_boxes = std::make_unique<ScriptedPresenter>();
}

TestDatabase &TestBaseFunc::database()
{
    if (!m_db)
        m_db = std::make_unique<TestDatabase>();
    return *m_db;
}

Query &TestBaseFunc::query()
{
    // Asking for the query also creates the database when the test has not used it yet. Later
    // calls return the same object, so a test can check what an earlier statement left behind in
    // it.
    if (!m_query)
        m_query = std::make_unique<Query>(&database().connection());
    return *m_query;
}

void TestBaseFunc::cleanup()
{
    // The query goes first because it was built on a pointer to the connection inside m_db.
    // Resetting an empty pointer does nothing, so tests that used no database pass through here as
    // well.
    m_query.reset();
    m_boxes.reset();
    m_db.reset();
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::statementErrorBox_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("select on a missing table") << true << "select * from NO_SUCH_TABLE" << QVariantMap();
    QTest::newRow("select of a missing column") << true << "select NOCOLUMN from W_A where AS01=:v"
                                                << QVariantMap{{"v", "x"}};
    QTest::newRow("insert into a missing table") << false << "insert into NO_SUCH_TABLE(a) values(:a)"
                                                 << QVariantMap{{"a", 1}};
    // This statement is valid in itself; the value of 60 characters is what makes it fail. The box
    // must therefore also appear for errors found while running, not just for unknown names.
    QTest::newRow("insert breaking a length check")
        << false << "insert into W_A(AS01) values(:v)" << QVariantMap{{"v", QString(60, QLatin1Char('s'))}};
}

void TestBaseFunc::statementErrorBox()
{
    QFETCH(bool, select);
    QFETCH(QString, sql);
    QFETCH(QVariantMap, params);
    const QString message = engineMessage(database().connection(), sql, params);
    QVERIFY(!message.isEmpty());

    // The query was open on something else before.
    QVERIFY(OpenQuery(query(), QStringLiteral("select * from S_ORDER")));
    QVERIFY(!query().isEmpty());
    // Drops whatever was recorded so far, so that the count below belongs to the failing statement
    // alone.
    m_boxes->clear();

    // The two runners report failure differently: OpenQuery returns false, while ExecQuery throws
    // the DbError on to its caller with the engine's message unchanged. Both have to show the same
    // box before that, which the checks after this branch share.
    if (select) {
        QVERIFY(!OpenQuery(query(), sql, params));
    } else {
        bool raised = false;
        try {
            ExecQuery(query(), sql, params);
        } catch (const DbError &e) {
            raised = true;
            QCOMPARE(e.message(), message);
        }
        QVERIFY(raised);
    }

    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QCOMPARE(m_boxes->last().caption, QStringLiteral("错误"));
    // The separator is a line feed followed by a carriage return, in that order. The statement is
    // shown as written, with its placeholders: the insert into the missing table ends in
    // values(:a), not values(1).
    QCOMPARE(m_boxes->last().text, message + QStringLiteral("\n\r") + sql);
    // The S_ORDER rows opened earlier must be gone. A caller that ignores the failure then finds
    // an empty, closed query instead of the rows of another statement.
    QVERIFY(!query().isActive());
    QVERIFY(query().eof());
    QCOMPARE(query().recordCount(), 0);
}

// Moves the query to its last row and then opens a different statement, with a parameter, on the
// same object. Of a, b and c the last two satisfy >= 'b', so two rows remain, and the cursor must
// be back on the first of them, the row whose key insert() returned for b.
void TestBaseFunc::openQueryReplacesStatement()
{
    database().insert(QStringLiteral("W_A"), {{"AS01", "a"}});
    const qint64 b = database().insert(QStringLiteral("W_A"), {{"AS01", "b"}});
    database().insert(QStringLiteral("W_A"), {{"AS01", "c"}});
    QVERIFY(OpenQuery(query(), QStringLiteral("select * from W_A order by AIID")));
    query().last();

    QVERIFY(OpenQuery(query(), QStringLiteral("select * from W_A where AS01>=:v order by AIID"), {{"v", "b"}}));
    QCOMPARE(query().recordCount(), 2);
    QCOMPARE(query().recNo(), 1);
    QCOMPARE(query().fieldByName(QStringLiteral("AIID")).asLargeInt(), b);
    QCOMPARE(m_boxes->count(), 0);
}

void TestBaseFunc::execFailureInTransactionRollsBack()
{
    db::Connection &connection = database().connection();
    bool rolledBack = false;
    connection.beginTrans();
    try {
        ExecQuery(query(), QStringLiteral("insert into W_A(AS01) values(:v)"), {{"v", "first"}});
        // Throws after one insert has succeeded, so commitTrans is skipped and the rollback has a
        // real row to remove.
        ExecQuery(query(), QStringLiteral("update NO_SUCH_TABLE set a=1"));
        connection.commitTrans();
    } catch (const DbError &) {
        connection.rollbackTrans();
        rolledBack = true;
    }
    // The code after the try block would also run if nothing had been thrown, so the flag proves
    // that the rollback path was taken.
    QVERIFY(rolledBack);
    // The single box comes from ExecQuery itself; the catch block adds none.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(database().scalar(QStringLiteral("select count(*) from W_A where AS01='first'")).toInt(), 0);
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::realMessageBoxes_data()
{
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    // Icon and buttons travel as plain int, hence the casts below and in the timer that reads them
    // from the box.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("result");

    const int ok = QMessageBox::Ok, okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    // Info, warning and error boxes give no answer. Their result column is true because that is
    // the starting value of the variable compared with it.
    QTest::newRow("info") << MessageKind::Info << "ok" << "提示" << int(QMessageBox::Information) << ok << true;
    QTest::newRow("warning") << MessageKind::Warning << "ok" << "警告" << int(QMessageBox::Warning) << ok << true;
    // A QMessageBox with a single button lets Escape close it, so a box without Cancel can be left
    // this way too.
    QTest::newRow("error") << MessageKind::Error << "escape" << "错误" << int(QMessageBox::Critical) << ok << true;
    QTest::newRow("confirm ok") << MessageKind::Confirm << "ok" << "确认" << int(QMessageBox::Question) << okCancel
                                << true;
    QTest::newRow("confirm enter") << MessageKind::Confirm << "enter" << "确认" << int(QMessageBox::Question)
                                   << okCancel << true;
    QTest::newRow("confirm cancel") << MessageKind::Confirm << "cancel" << "确认" << int(QMessageBox::Question)
                                    << okCancel << false;
    // Escape and the window's close box must count as Cancel, so that leaving a question
    // unanswered does not confirm it.
    QTest::newRow("confirm escape") << MessageKind::Confirm << "escape" << "确认" << int(QMessageBox::Question)
                                    << okCancel << false;
    QTest::newRow("confirm close box") << MessageKind::Confirm << "close" << "确认" << int(QMessageBox::Question)
                                       << okCancel << false;
}

// The program's own presenter, answered by a timer acting on the box from inside its loop.
void TestBaseFunc::realMessageBoxes()
{
    QFETCH(MessageKind, kind);
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(bool, result);
    // As long as the recorder is in place no window opens, and the timer below would find nothing
    // to answer.
    m_boxes.reset();

    QString seenCaption, seenText;
    // -1 matches none of the expected icons or button sets, so a box that was not seen fails the
    // comparisons.
    int seenIcon = -1, seenButtons = -1;
    QTimer answerer;
    answerer.setInterval(1);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer can fire before the box is up. It then keeps running and looks again at the
        // next tick.
        if (!box)
            return;
        // Stopped before answering, so that a further tick cannot act on the same box while it
        // closes.
        answerer.stop();
        // The box is read before it is answered, since it may not be used once the call that
        // opened it has returned.
        seenCaption = box->windowTitle();
        seenText = box->text();
        seenIcon = int(box->icon());
        seenButtons = int(box->standardButtons());
        if (action == QLatin1String("ok"))
            box->button(QMessageBox::Ok)->click();
        else if (action == QLatin1String("cancel"))
            box->button(QMessageBox::Cancel)->click();
        else if (action == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    // Started before the box is opened: the call below blocks until the box is answered, and the
    // timer runs inside the box's own event loop.
    answerer.start();

    const QString text = QStringLiteral("正文");
    bool answer = true;
    switch (kind) {
    case MessageKind::Info:
        ShowInfo(text);
        break;
    case MessageKind::Warning:
        ShowWarning(text);
        break;
    case MessageKind::Error:
        ShowError(text);
        break;
    case MessageKind::Confirm:
        answer = Confirm(text);
        break;
    }
    QCOMPARE(seenCaption, caption);
    QCOMPARE(seenText, text);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, buttons);
    QCOMPARE(answer, result);
}

void TestBaseFunc::longMessageFitsTheScreenAndScrolls_data()
{
    QTest::addColumn<MessageKind>("kind");
    // The whole text has one line more than this, as the heading comes first: 211 rows make 212
    // lines.
    QTest::addColumn<int>("rows");       // the rows of the list under its first line
    QTest::addColumn<QString>("action"); // "ok", "escape", "cancel"
    QTest::addColumn<bool>("result");
    QTest::newRow("warning of 211 rows, 确定") << MessageKind::Warning << 211 << "ok" << true;
    // Escape gives true here and false for the question below: a warning has no answer to change,
    // while a question left by Escape counts as cancelled.
    QTest::newRow("warning of 211 rows, Escape") << MessageKind::Warning << 211 << "escape" << true;
    QTest::newRow("information of 60 rows") << MessageKind::Info << 60 << "ok" << true;
    QTest::newRow("question of 211 rows, 确定") << MessageKind::Confirm << 211 << "ok" << true;
    QTest::newRow("question of 211 rows, 取消") << MessageKind::Confirm << 211 << "cancel" << false;
    QTest::newRow("question of 211 rows, Escape") << MessageKind::Confirm << 211 << "escape" << false;
}

// A message of a list taller than the screen (an import's list of refused rows): the box fits
// the screen with its buttons on it, its first line stays in view and the list scrolls.
void TestBaseFunc::longMessageFitsTheScreenAndScrolls()
{
    QFETCH(MessageKind, kind);
    QFETCH(int, rows);
    QFETCH(QString, action);
    QFETCH(bool, result);
    m_boxes.reset();
    const QString first = QStringLiteral("以下%1行的分类号不是您可以使用的分类，没有导入任何记录：").arg(rows);
    QString text = first;
    // Numbering starts at 2, so the loop runs to rows + 1 to produce the right number of lines:
    // 211 rows are numbered 2 to 212.
    for (int row = 2; row <= rows + 1; ++row)
        text += QStringLiteral("\n第%1行 分类号：党群类").arg(row);

    bool seen = false, fits = false, buttonsOnScreen = false, scrolls = false;
    QString heading, listed;
    QTimer answerer;
    answerer.setInterval(1);
    connect(&answerer, &QTimer::timeout, this, [&] {
        QWidget *shown = QApplication::activeModalWidget();
        // A dialog can already be the active modal widget before it is on the screen. Its geometry
        // is worth measuring once it is visible, so the timer waits for that.
        if (!shown || !shown->isVisible())
            return;
        answerer.stop();
        const QRect room = shown->screen()->availableGeometry();
        // The frame geometry includes the title bar and borders, and the available geometry leaves
        // out areas such as a task bar. The whole window has to fit into what the user can really
        // use.
        fits = room.contains(shown->frameGeometry());
        auto *box = qobject_cast<LongMessageBox *>(shown);
        if (!box) {
            // A box of another kind: its fit is noted, and it is answered.
            if (auto *plain = qobject_cast<QMessageBox *>(shown))
                plain->button(QMessageBox::Ok)->click();
            else
                shown->close();
            // Leaving seen at false makes the test fail at its check, instead of hanging in the
            // event loop of a box that nobody answers.
            return;
        }
        seen = true;
        // A child's position is relative to its parent, so it is mapped to global coordinates
        // before being compared with the screen area.
        buttonsOnScreen = box->btnOk->isVisible()
                          && room.contains(QRect(box->btnOk->mapToGlobal(QPoint(0, 0)), box->btnOk->size()));
        // The pointer may be null, and then the OK button alone decides the result.
        if (box->btnCancel)
            buttonsOnScreen = buttonsOnScreen && box->btnCancel->isVisible()
                              && room.contains(QRect(box->btnCancel->mapToGlobal(QPoint(0, 0)), box->btnCancel->size()));
        // A scroll bar whose maximum is 0 has nothing to scroll, so a value above 0 shows that the
        // list is longer than its view.
        scrolls = box->body->verticalScrollBar()->maximum() > 0;
        heading = box->heading->text();
        listed = box->body->toPlainText();
        // A cancel action on a box without that button falls through to Escape, so the box is
        // closed in each case and the blocked call returns.
        if (action == QLatin1String("ok"))
            QTest::mouseClick(box->btnOk, Qt::LeftButton);
        else if (action == QLatin1String("cancel") && box->btnCancel)
            QTest::mouseClick(box->btnCancel, Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    answerer.start();
    bool answer = true;
    if (kind == MessageKind::Confirm)
        answer = Confirm(text);
    else if (kind == MessageKind::Info)
        ShowInfo(text);
    else
        ShowWarning(text);
    // The timer is still running if no box was found, and is ended here for that case.
    answerer.stop();
    QVERIFY(fits);
    QVERIFY(seen);
    QVERIFY(buttonsOnScreen);
    QVERIFY(scrolls);
    QCOMPARE(heading, first);
    // The line break between heading and list belongs to neither part. Put back between them, it
    // must give the original text exactly, so no row is lost or repeated by the split.
    QCOMPARE(heading + QLatin1Char('\n') + listed, text);
    QCOMPARE(answer, result);
}

void TestBaseFunc::confirmAnswers()
{
    // One queued answer serves one question, so the second call below finds the queue empty.
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    QVERIFY(!Confirm(QStringLiteral("确认要退出系统吗?")));
    QVERIFY(Confirm(QStringLiteral("确认要退出系统吗?"))); // the queue is empty: OK
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().kind, MessageKind::Confirm);
    QCOMPARE(m_boxes->last().caption, QStringLiteral("确认"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("确认要退出系统吗?"));
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::askSave_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<int>("questions");
    // The last two columns count the stored rows holding "old" and "new" after the call. Each case
    // begins with one stored "old" row.
    QTest::addColumn<int>("oldRows");
    QTest::addColumn<int>("newRows");

    QTest::newRow("browse asks nothing") << "browse" << MessageAnswer::Ok << 0 << 1 << 0;
    // An edit changes the row in place, so saving takes "old" from 1 to 0 and "new" to 1.
    QTest::newRow("edit, OK posts") << "edit" << MessageAnswer::Ok << 1 << 0 << 1;
    QTest::newRow("edit, Cancel cancels") << "edit" << MessageAnswer::Cancel << 1 << 1 << 0;
    // An insert adds a second row beside the first, so saving leaves one of each.
    QTest::newRow("insert, OK posts") << "insert" << MessageAnswer::Ok << 1 << 1 << 1;
    QTest::newRow("insert, Cancel cancels") << "insert" << MessageAnswer::Cancel << 1 << 1 << 0;
}

void TestBaseFunc::askSave()
{
    QFETCH(QString, state);
    QFETCH(MessageAnswer, answer);
    QFETCH(int, questions);
    QFETCH(int, oldRows);
    QFETCH(int, newRows);
    database().insert(QStringLiteral("W_A"), {{"AS01", "old"}});
    QVERIFY(OpenQuery(query(), QStringLiteral("select * from W_A a where 1=1")));
    if (state == QLatin1String("edit")) {
        query().edit();
        query().fieldByName(QStringLiteral("AS01")).setValue(QStringLiteral("new"));
    } else if (state == QLatin1String("insert")) {
        query().append();
        query().fieldByName(QStringLiteral("AS01")).setValue(QStringLiteral("new"));
    }
    // Queued beforehand because AskSave asks and acts within a single call. In browse state no
    // question comes, and the answer simply stays unused.
    m_boxes->queueAnswer(answer);

    AskSave(query());

    QCOMPARE(m_boxes->count(), questions);
    if (questions) {
        QCOMPARE(m_boxes->last().kind, MessageKind::Confirm);
        QCOMPARE(m_boxes->last().text, QStringLiteral("数据已修改，要保存吗?"));
    }
    // Both answers must end the edit: OK by posting, Cancel by dropping the change.
    QCOMPARE(query().state(), DataSetState::Browse);
    // Counted with a separate statement on the table, so the check sees what was stored and not
    // what the query still holds in memory.
    QCOMPARE(database().scalar(QStringLiteral("select count(*) from W_A where AS01='old'")).toInt(), oldRows);
    QCOMPARE(database().scalar(QStringLiteral("select count(*) from W_A where AS01='new'")).toInt(), newRows);
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::lists_data()
{
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("errors");

    const QString as01 = QStringLiteral("select AS01 from W_A order by AIID");
    const QString ai01 = QStringLiteral("select AI01 from W_A order by AIID");
    QTest::newRow("quoted codes") << true << "AS01" << QVariantList{"01", "0102"} << as01 << "'01','0102'" << 0;
    // Quotes are doubled one by one: the two in a''b become four, which SQL reads back as two.
    QTest::newRow("quoted, quotes doubled") << true << "AS01" << QVariantList{"O'Brien", "a''b"} << as01
                                            << "'O''Brien','a''''b'" << 0;
    // An empty string is a value and gives ''. Standing first, it must still be followed by a
    // comma.
    QTest::newRow("quoted, empty value first") << true << "AS01" << QVariantList{"", "a"} << as01 << "'','a'" << 0;
    QTest::newRow("quoted, no rows") << true << "AS01" << QVariantList{} << as01 << "" << 0;
    QTest::newRow("quoted, failing statement") << true << "AS01" << QVariantList{"01"}
                                               << "select AS01 from NO_SUCH_TABLE" << "" << 1;
    QTest::newRow("plain keys") << false << "AI01" << QVariantList{12, 15} << ai01 << "12,15" << 0;
    QTest::newRow("plain, no rows") << false << "AI01" << QVariantList{} << ai01 << "" << 0;
    // The null leaves no gap behind: 12, null and 15 give 12,15 and not 12,,15, which would be
    // broken SQL inside an in (...) list.
    QTest::newRow("plain, null left out") << false << "AI01" << QVariantList{12, QVariant(), 15} << ai01 << "12,15"
                                          << 0;
    // A plain list goes into SQL without quotes, so one value that is no key spoils the whole
    // list: the valid 12 before it is not returned either, and an error box appears.
    QTest::newRow("plain, text that is no key") << false << "AS01" << QVariantList{"12", "1) or (1=1"} << as01 << ""
                                                << 1;
    QTest::newRow("plain, failing statement") << false << "AI01" << QVariantList{12}
                                              << "select AI01 from NO_SUCH_TABLE" << "" << 1;
}

void TestBaseFunc::lists()
{
    QFETCH(bool, quoted);
    QFETCH(QString, column);
    QFETCH(QVariantList, values);
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(int, errors);
    // Rows are stored in the order of the list, and the statements sort by AIID, so the expected
    // text follows the same order.
    for (const QVariant &v : values)
        database().insert(QStringLiteral("W_A"), {{column, v}});

    const QString result = quoted ? QuotedList(query(), sql) : PlainList(query(), sql);
    QCOMPARE(result, expected);
    // An empty result can mean no rows or a failure; the number of boxes tells the two apart.
    QCOMPARE(m_boxes->count(), errors);
    if (errors)
        QCOMPARE(m_boxes->last().caption, QStringLiteral("错误"));
}

void TestBaseFunc::textHelpers()
{
    QCOMPARE(Choose(true, QStringLiteral("mid"), QStringLiteral("substring")), QStringLiteral("mid"));
    QCOMPARE(Choose(false, QStringLiteral("mid"), QStringLiteral("substring")), QStringLiteral("substring"));
    // Carriage returns go wherever they stand, before or after a line feed. The three in this text
    // vanish, and its three line feeds stay.
    QCOMPARE(StripCR(QStringLiteral("a\r\nb\r\n\rc\n")), QStringLiteral("a\nb\nc\n"));
}

void TestBaseFunc::tempDirIsPrivate()
{
    const QString dir = GetTempDir();
    // The closing slash lets a caller append a file name directly.
    QVERIFY(dir.endsWith(QLatin1Char('/')));
    QCOMPARE(GetTempDir(), dir);
    const QFileInfo info(dir);
    QVERIFY(info.isDir());
    QVERIFY(info.isWritable());
    // Covers the read, write and execute bits of group and others. The test below fails if even
    // one of them is set; the owner's bits are left out.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(!(QFile::permissions(dir) & others));

    // A folder removed behind the program's back is made again.
    QVERIFY(QDir(dir).removeRecursively());
    // The new path is not compared with the old one. What counts is that the folder exists and is
    // again closed to other users.
    const QString again = GetTempDir();
    QVERIFY(QFileInfo(again).isDir());
    QVERIFY(!(QFile::permissions(again) & others));
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome"); // "date", "date error" or "silent"
    QTest::addColumn<QDateTime>("expected");

    const QDateTime newYear(QDate(2024, 1, 1), QTime(0, 0));
    QTest::newRow("YYYYMMDD") << "20240101" << "date" << newYear;
    QTest::newRow("dashes") << "2024-01-01" << "date" << newYear;
    // Eight characters are split as YYYYMMDD: here the year is 2024, but month and day both read
    // "-1", so a date error follows.
    QTest::newRow("short dashes, eight characters: read by position") << "2024-1-1" << "date error" << QDateTime();
    QTest::newRow("with a time") << "2024-01-01 12:30" << "date" << QDateTime(QDate(2024, 1, 1), QTime(12, 30));
    QTest::newRow("leap day") << "20240229" << "date" << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    QTest::newRow("month 13") << "20241301" << "date error" << QDateTime();
    QTest::newRow("day 0") << "20240100" << "date error" << QDateTime();
    QTest::newRow("letters in eight characters") << "2024ab01" << "date error" << QDateTime();
    // Texts of other lengths end in SilentAbort when they cannot be read. "garbage" has seven
    // characters and "2023-02-29" has ten, so neither gives the date error that an impossible
    // eight-digit date does.
    QTest::newRow("garbage") << "garbage" << "silent" << QDateTime();
    QTest::newRow("empty") << "" << "silent" << QDateTime();
    QTest::newRow("impossible dashed date") << "2023-02-29" << "silent" << QDateTime();
}

void TestBaseFunc::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QFETCH(QDateTime, expected);
    QString got;
    QDateTime value;
    try {
        value = ParseDate(text);
        got = QStringLiteral("date");
    } catch (const DateError &e) {
        got = QStringLiteral("date error");
        // The message has to quote the input, so that the user sees which text was refused.
        QVERIFY(e.message().contains(text));
    } catch (const SilentAbort &) {
        got = QStringLiteral("silent");
    }
    QCOMPARE(got, outcome);
    // On failure value stays a default QDateTime with nothing to compare. Date and time are
    // compared separately, so the time zone setting plays no part.
    if (outcome == QLatin1String("date")) {
        QCOMPARE(value.date(), expected.date());
        QCOMPARE(value.time(), expected.time());
    }
    // ParseDate shows no box itself; reporting is left to whoever catches the exception.
    QCOMPARE(m_boxes->count(), 0);
}

void TestBaseFunc::dateToSqlNumber_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");

    // The number counts days from 1899-12-30, with the time of day as a fraction: 18:00 is 18/24
    // of a day, giving 36526.75. At midnight no decimal part is written.
    QTest::newRow("2000-01-01") << "0" << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << "36526";
    QTest::newRow("noon") << "0" << QDateTime(QDate(2000, 1, 1), QTime(12, 0)) << "36526.5";
    QTest::newRow("18:00") << "0" << QDateTime(QDate(2000, 1, 1), QTime(18, 0)) << "36526.75";
    QTest::newRow("2024-01-01") << "0" << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "45292";
    QTest::newRow("epoch") << "0" << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "0";
    QTest::newRow("mode 1 counts two days less") << "1" << QDateTime(QDate(2000, 1, 1), QTime(0, 0)) << "36524";
}

void TestBaseFunc::dateToSqlNumber()
{
    QFETCH(QString, mode);
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    QCOMPARE(DateToSqlNumber(mode, moment), expected);
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::buildOrderBy_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("replace");      // replace the delivered rows of the code
    QTest::addColumn<QStringList>("rows"); // "SFIELD|STYPE" per level; "<null>" for a null SFIELD
    QTest::addColumn<QString>("expected");

    // These rows come with a new test database. An ascending column is followed by a blank and a
    // descending one by " DESC", which is why a blank stands before some commas; the comparison is
    // exact, so the blanks count.
    QTest::newRow("delivered W_A") << "W_A" << false << QStringList{} << " order by AS14 ,AIID ";
    QTest::newRow("delivered N_AB") << "N_AB" << false << QStringList{} << " order by a.AS14 ,b.BI01 ,b.BIID ";
    QTest::newRow("DESC then ASC") << "W_A" << true << QStringList{"AS01|DESC", "AI02|ASC"}
                                   << " order by AS01 DESC,AI02 ";
    QTest::newRow("key alone") << "W_A" << true << QStringList{"AIID|ASC"} << " order by AIID ";
    QTest::newRow("desc in lower case sorts ascending") << "W_A" << true << QStringList{"AS01|desc", "AD01|DESC"}
                                                       << " order by AS01 ,AD01 DESC";
    QTest::newRow("empty direction sorts ascending") << "W_A" << true << QStringList{"AS01|"} << " order by AS01 ";
    QTest::newRow("empty and null SFIELD skipped") << "W_A" << true
                                                   << QStringList{"|DESC", "AS01|DESC", "<null>|ASC", "|", "AD01|ASC"}
                                                   << " order by AS01 DESC,AD01 ";
    // AS99, the text with the drop statement, BS01 and BIID are not accepted as columns for W_A,
    // so AS02 alone remains. Names are matched against known columns and not pasted into the SQL
    // as they come.
    QTest::newRow("unknown columns skipped")
        << "W_A" << true << QStringList{"AS99|ASC", "AS01; drop table W_A|DESC", "BS01|ASC", "BIID|ASC", "AS02|DESC"}
        << " order by AS02 DESC";
    // With no column left the result is empty, not a bare "order by", which would break the
    // statement it is added to.
    QTest::newRow("only unknown columns") << "W_A" << true << QStringList{"NOPE|DESC", " |ASC"} << "";
    QTest::newRow("no rows") << "W_A" << true << QStringList{} << "";
    // AIID is skipped here although the join used below shows that an item table has such a
    // column. Of the four rows BI01 and BIID remain.
    QTest::newRow("item table") << "N_B" << true << QStringList{"BI01|ASC", "AIID|ASC", "AS01|ASC", "BIID|DESC"}
                                << " order by BI01 ,BIID DESC";
    // Columns of both tables qualify here, and each gets the alias its table has in the joined
    // statement below. The levels keep the order of the rows, so a and b may alternate.
    QTest::newRow("combined key takes both levels")
        << "O_AB" << true << QStringList{"AS14|ASC", "BI01|DESC", "BIID|ASC", "AIID|DESC"}
        << " order by a.AS14 ,b.BI01 DESC,b.BIID ,a.AIID DESC";
    QTest::newRow("quote in the key is a value") << "W_A' or '1'='1" << false << QStringList{} << "";
    QTest::newRow("unknown key") << "Q_A" << true << QStringList{"AS01|ASC"} << "";
}

void TestBaseFunc::buildOrderBy()
{
    QFETCH(QString, code);
    QFETCH(bool, replace);
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);
    if (replace) {
        // Removes the rows of this code alone; other codes keep their delivered order.
        database().connection().execute(QStringLiteral("delete from S_ORDER where STABLE=:t"), {{"t", code}});
        int ino = 0;
        for (const QString &row : rows) {
            // The field name is what stands before the first bar, and the direction is the rest:
            // "|DESC" has an empty name, and "|" has both parts empty. "<null>" is turned into a
            // real null below, since a QStringList cannot tell a null from an empty text clearly.
            const QString field = row.section(QLatin1Char('|'), 0, 0);
            database().insert(QStringLiteral("S_ORDER"),
                         {{"STABLE", code},
                          {"INO", ++ino},
                          {"SFIELD", field == QLatin1String("<null>") ? QVariant() : QVariant(field)},
                          {"STYPE", row.section(QLatin1Char('|'), 1)}});
        }
    }

    const QString orderBy = BuildOrderBy(query(), code);
    QCOMPARE(orderBy, expected);
    QCOMPARE(m_boxes->count(), 0);
    // The table must still be there after a row that carried a drop statement as its column name.
    // sqlite_master is SQLite's own catalogue of tables.
    QCOMPARE(database().scalar(QStringLiteral("select count(*) from sqlite_master where name='W_A'")).toInt(), 1);

    // The text runs as the tail of the grid statements.
    if (!orderBy.isEmpty()) {
        // A code ending in AB stands for a joined pair: "N_AB" selects from N_A a and N_B b, which
        // makes the a. and b. prefixes resolve. Other codes are table names themselves. Unknown
        // keys give an empty text and do not get this far.
        const QString sql = code.endsWith(QLatin1String("AB"))
                                ? QStringLiteral("select a.*,b.BI01,b.BIID from %1_A a, %1_B b where a.AIID=b.AIID")
                                      .arg(code.left(1))
                                : QStringLiteral("select * from %1 a where 1=1").arg(code);
        QVERIFY(OpenQuery(query(), sql + orderBy));
    }
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::saveUndoFollowsState()
{
    database().insert(QStringLiteral("W_A"), {{"AS01", "a"}});
    QAction save, undo;
    QToolButton saveButton, undoButton;
    query().setSql(QStringLiteral("select * from W_A a where 1=1"));
    // Connected before open(), so that the first change of state already sets the controls.
    // Actions and tool buttons are both passed, as the helper has to work for either kind.
    connect(&query(), &Query::stateChanged, this, [&] {
        SetSaveUndoEnabled(query(), &save, &undo);
        SetSaveUndoEnabled(query(), &saveButton, &undoButton);
    });
    // Gives true if all four controls are in the wanted state, so a failing check does not say
    // which of them differs.
    const auto expectEnabled = [&](bool on) {
        return save.isEnabled() == on && undo.isEnabled() == on && saveButton.isEnabled() == on
               && undoButton.isEnabled() == on;
    };

    query().open();
    // New actions and buttons start out enabled, so this passes only if open() itself reported a
    // change of state.
    QVERIFY(expectEnabled(false));
    query().append();
    QVERIFY(expectEnabled(true));
    query().cancel();
    QVERIFY(expectEnabled(false));
    query().edit();
    QVERIFY(expectEnabled(true));
    query().fieldByName(QStringLiteral("AS01")).setValue(QStringLiteral("b"));
    query().post();
    QVERIFY(expectEnabled(false));
    query().edit();
    // Closing in the middle of an edit, with neither post nor cancel, must switch the controls off
    // as well.
    query().close();
    QVERIFY(expectEnabled(false));
}

void TestBaseFunc::checkedNumbers_data()
{
    QTest::addColumn<bool>("integer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << true << "42" << true << 42.0;
    // Surrounding blanks and a minus sign are accepted here, although the key filter for integer
    // fields lets no minus through.
    QTest::newRow("integer with blanks and sign") << true << " -7 " << true << -7.0;
    QTest::newRow("integer with a decimal point") << true << "1.5" << false << 0.0;
    QTest::newRow("integer with letters (pasted)") << true << "12a" << false << 0.0;
    QTest::newRow("number") << false << "12.5" << true << 12.5;
    QTest::newRow("number without fraction") << false << "3" << true << 3.0;
    QTest::newRow("number with a doubled decimal point") << false << "1.2.5" << false << 0.0;
    // The comma is refused and not skipped, so 1,000 is read neither as 1000 nor as 1.
    QTest::newRow("number with thousands separator") << false << "1,000" << false << 0.0;
    QTest::newRow("number, a lone point") << false << "." << false << 0.0;
}

void TestBaseFunc::checkedNumbers()
{
    QFETCH(bool, integer);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const QString name = QStringLiteral("页数");
    bool aborted = false;
    double got = 0;
    try {
        // The integer is widened to double so that both readers can share one expected column.
        got = integer ? double(CheckedInteger(text, name)) : CheckedNumber(text, name);
    } catch (const SilentAbort &) {
        aborted = true;
    }
    QCOMPARE(aborted, !valid);
    if (valid) {
        QCOMPARE(got, value);
        QCOMPARE(m_boxes->count(), 0);
    } else {
        // Bad input gives one warning that names the field and quotes the text, followed by
        // SilentAbort. The user has then been told already, and the code that catches the
        // exception has nothing more to show.
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().kind, MessageKind::Warning);
        QVERIFY(m_boxes->last().text.contains(name));
        QVERIFY(m_boxes->last().text.contains(text));
    }
}

// ---------------------------------------------------------------------------------------

void TestBaseFunc::escapedErrors_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("expectedBoxes");

    QTest::newRow("silent abort") << "silent" << QStringList{};
    // This text is not eight characters long, so ParseDate ends in SilentAbort and not in a date
    // error.
    QTest::newRow("unreadable date ends silently") << "garbage date" << QStringList{};
    QTest::newRow("database error shows its message") << "db" << QStringList{"no such table: X"};
    QTest::newRow("impossible date") << "date" << QStringList{"'20241301' 不是有效的日期"};
    QTest::newRow("other error") << "std" << QStringList{"磁盘已满"};
    // ExecQuery shows the message together with the statement and then throws. The error that
    // escapes is shown once more, this time with the message alone, so two texts are expected in
    // this order.
    QTest::newRow("statement through ExecQuery: box once each")
        << "exec" << QStringList{"no such table: NO_SUCH_TABLE\n\rdelete from NO_SUCH_TABLE", "no such table: NO_SUCH_TABLE"};
    // Stands for a thrown value that is not an exception class and so carries no message of its
    // own.
    QTest::newRow("anything else") << "int" << QStringList{"发生了未知错误"};
}

void TestBaseFunc::escapedErrors()
{
    // Events are delivered through the application object, so the boxes expected here depend on
    // its being an ArchiveApplication.
    QVERIFY(qobject_cast<ArchiveApplication *>(QCoreApplication::instance()));
    QFETCH(QString, error);
    QFETCH(QStringList, expectedBoxes);
    Thrower widget;
    bool after = false;
    widget.step = [&] {
        if (error == QLatin1String("silent"))
            throw SilentAbort();
        if (error == QLatin1String("garbage date"))
            ParseDate(QStringLiteral("garbage"));
        if (error == QLatin1String("db"))
            throw DbError(QStringLiteral("no such table: X"), QStringLiteral("select * from X"));
        if (error == QLatin1String("date"))
            ParseDate(QStringLiteral("20241301"));
        if (error == QLatin1String("std"))
            throw std::runtime_error(QStringLiteral("磁盘已满").toStdString());
        if (error == QLatin1String("exec"))
            ExecQuery(query(), QStringLiteral("delete from NO_SUCH_TABLE"));
        if (error == QLatin1String("int"))
            throw 42;
        // Reached if no branch above threw, for example after a misspelt error name in the data.
        after = true;
    };

    QEvent event(QEvent::User);
    // sendEvent delivers at once and returns after the handler, so the boxes are already recorded
    // on the next line.
    QApplication::sendEvent(&widget, &event);
    QVERIFY(!after);
    QStringList texts;
    for (const auto &box : m_boxes->boxes()) {
        QCOMPARE(box.caption, QStringLiteral("错误"));
        texts << box.text;
    }
    QCOMPARE(texts, expectedBoxes);

    // The program goes on: the next event is handled normally.
    widget.step = nullptr;
    QEvent next(QEvent::User);
    QApplication::sendEvent(&widget, &next);
    // Two handled events: the one whose step threw, and the one sent after it with no step set.
    QCOMPARE(widget.handled, 2);
}

void TestBaseFunc::escapedErrorFromButtonCommand()
{
    QWidget window;
    auto *button = new QToolButton(&window);
    auto *action = new QAction(QStringLiteral("删除"), &window);
    // A click on the button now triggers the action, so the exception starts in a slot several
    // calls below the mouse event, as it would in a toolbar command.
    button->setDefaultAction(action);
    int runs = 0;
    connect(action, &QAction::triggered, this, [&] {
        // Counted before the statement throws, so runs shows that the command was started even
        // though it did not finish.
        ++runs;
        ExecQuery(query(), QStringLiteral("delete from NO_SUCH_TABLE where AIID=:k"), {{"k", 1}});
        ShowInfo(QStringLiteral("删除完成！")); // never reached
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The release that ran the failed command counts as not handled.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not accepted by receiving widget")));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // The first box is shown by ExecQuery and the second for the escaped error. A third would mean
    // that the success message had been reached.
    QCOMPARE(m_boxes->count(), 2);
    QVERIFY(m_boxes->boxes().at(0).text.endsWith(QStringLiteral("\n\rdelete from NO_SUCH_TABLE where AIID=:k")));
    QCOMPARE(m_boxes->boxes().at(1).text, QStringLiteral("no such table: NO_SUCH_TABLE"));

    // The button still works afterwards.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not accepted by receiving widget")));
    // ignoreMessage covers a single warning, so it is repeated for this click. The test also fails
    // if the announced warning does not come.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runs, 2);
}

int main(int argc, char *argv[])
{
    // Written out because QTEST_MAIN would create a plain QApplication. The application object has
    // to exist before the first widget is made, and the value returned by qExec, the number of
    // failures, becomes the exit code.
    ArchiveApplication app(argc, argv);
    TestBaseFunc test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_base_func.moc"
