/*
 * These tests run the users dialog and the classification filter dialog on a database that
 * StartProgram sets up before each test. A test inserts its users and filter rows directly, opens
 * a dialog, works through its toolbar actions, its grid and its dataset Qry1, and then reads the
 * tables with separate SQL to see what was really stored. A cell editor hands over its value
 * through the event loop, so events are processed between pressing Return and saving. Message
 * boxes go to a ScriptedPresenter created before the action that may raise them, and modal windows
 * are handled by runModal.
 */
#include "auth/password_hash.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "db/database_key.h"
#include "db/db_error.h"
#include "scripted_presenter.h"
#include "settings/sys_user.h"
#include "settings/sys_usertree.h"
#include "program_fixture.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

// The users dialog and the classification filter of a user, on a real database.
class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutAndList();
    void categoryTitlesFollowModuleNames();
    void addUserWithRightsAndPassword();
    void passwordEditorStartsEmptyAndUntouchedKeepsHash();
    void passwordsAreOnlyStoredAsHashes();
    void gridNeverHandsOutTheHash();
    void editRightsByTicking();
    void refusedCodes_data();
    void refusedCodes();
    void refusedCodeOnMoveKeepsTheRow();
    void codeEditorTakesAtMostTwentyCharacters();
    void deleteRemovesFiltersAndDefaults();
    void deleteCancelledDeletesNothing();
    void deleteRollsBackAsOne();
    void onlyTheAdministratorOpensTheDialog();
    void administratorOpensWithOrWithoutFilter();
    void filterButtonOpensTheRowsFilter();
    void filterOffersClassificationPaths();
    void filterAddsAndRemovesRows();
    void filterCellButtonDropsTheListDownOnce();
    void createdUserCanLogIn();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;

    // Asks the database itself, past the dialog's dataset, so a value that is buffered but not
    // posted does not count as stored.
    QVariant value(const QString &sql, const QVariantMap &params = {}) { return m_db->scalar(sql, params); }
    qint64 addUser(const QString &code, const QString &password);
    std::unique_ptr<Tfrm_sys_user> openUsers(const QString &tableCode = QString());
    QLineEdit *openPasswordEditor(Tfrm_sys_user &d);
    // The editor the grid opened on its current cell.
    template <class Editor> static Editor *cellEditor(DbGrid *grid);
    // Runs the command; a modal window it opens is handed to inspect and then closed. Returns
    // whether one opened.
    bool runModal(const std::function<void()> &command, const std::function<void(QWidget *)> &inspect = {});
};

void TestUsers::init()
{
    StartProgram(m_db, m_dm);
    // The entry points of the dialog turn away a user who is not the administrator, so the tests
    // run under the administrator's code.
    Globals().CurUserID = QStringLiteral("0000");
}

void TestUsers::cleanup()
{
    StopProgram(m_db, m_dm);
}

// Inserts a user past the dialog, with the password already hashed. Two flags, irw and iradd, are
// set; editRightsByTicking relies on iradd being set and irz being clear.
qint64 TestUsers::addUser(const QString &code, const QString &password)
{
    return m_db->insert("s_user", {{"suserid", code},
                                   {"susername", QStringLiteral("用户") + code},
                                   {"spassword", PasswordHash::hash(password)},
                                   {"irw", 1},
                                   {"iradd", 1}});
}

std::unique_ptr<Tfrm_sys_user> TestUsers::openUsers(const QString &tableCode)
{
    auto d = std::make_unique<Tfrm_sys_user>();
    // The filter has to be set before the dialog is shown. Without a table code the filter column
    // stays hidden.
    if (!tableCode.isEmpty())
        d->setTreeCodeFilter(tableCode);
    d->show();
    return d;
}

template <class Editor> Editor *TestUsers::cellEditor(DbGrid *grid)
{
    // Qt deletes a closed editor later, from the event loop. Without this, findChild could return
    // the old editor instead of the one just opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // editors closed before
    return grid->viewport()->findChild<Editor *>();
}

QLineEdit *TestUsers::openPasswordEditor(Tfrm_sys_user &d)
{
    // Works on the dataset's current row, so a test first locates or adds the row it means. The
    // result is null if the grid opened no editor.
    const QModelIndex cell = d.dbgrid1->model()->index(d.Qry1->currentRow(), Tfrm_sys_user::kPasswordColumn);
    d.dbgrid1->setCurrentIndex(cell);
    d.dbgrid1->edit(cell);
    return cellEditor<QLineEdit>(d.dbgrid1);
}

bool TestUsers::runModal(const std::function<void()> &command, const std::function<void(QWidget *)> &inspect)
{
    bool opened = false;
    // Queued before the command runs: a modal window blocks inside the command with its own event
    // loop, and that loop fires this timer while the window is open.
    QTimer::singleShot(0, this, [&] {
        QWidget *w = QApplication::activeModalWidget();
        // No modal window means that the command refused to open one, so opened stays false.
        if (!w)
            return;
        opened = true;
        if (inspect)
            inspect(w);
        // Ends the modal loop so that the command can return. A failed check inside inspect leaves
        // just that function, so the window is still closed.
        w->close();
    });
    command();
    // If nothing opened, the timer is still waiting and holds references to the locals here. It
    // has to fire before this function returns.
    QCoreApplication::processEvents(); // the timer of a command that opened nothing
    return opened;
}

void TestUsers::layoutAndList()
{
    addUser("u1", "a");
    addUser("u2", "b");
    auto d = openUsers();
    QCOMPARE(d->windowTitle(), QStringLiteral("用户设置"));
    QCOMPARE(d->Panel111->text(),
             QStringLiteral(" 提示：为避免误删用户进不了系统问题，0000 超级管理用户不在此设置，只能在主界面[设置.设置密码]中修改密码。"));
    // Every user but the administrator.
    QCOMPARE(d->Qry1->recordCount(), 2);
    QVERIFY(!d->Qry1->locate("SUSERID", "0000"));

    // The list below names 23 of these 24 columns. The first three are text and the 20 from index
    // 3 to 22 are check boxes, which is what the test i >= 3 stands for.
    QCOMPARE(d->dbgrid1->columnCount(), 24);
    const QStringList fields{"SUSERID", "SUSERNAME", "SPASSWORD", "IRW",     "IRZ",  "IRN",   "IRO",    "IRX",
                             "IRY",     "IRADD",     "IRDEL",     "IREDIT",  "IRBATCH", "IR4", "IRINPUT", "IREXPORT",
                             "IRPRINT", "IRBORROW",  "IRSET",     "IRBIN",   "IR1",  "IR2",   "IR3"};
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(d->dbgrid1->column(i)->fieldName(), fields.at(i));
        QCOMPARE(d->dbgrid1->column(i)->isCheckBox(), i >= 3);
    }
    QCOMPARE(d->dbgrid1->column(0)->title(), QStringLiteral("用户编号"));
    QCOMPARE(d->dbgrid1->column(2)->title(), QStringLiteral("密码"));
    QCOMPARE(d->dbgrid1->column(9)->title(), QStringLiteral("增加"));
    QCOMPARE(d->dbgrid1->column(13)->title(), QStringLiteral("批量删除"));
    QCOMPARE(d->dbgrid1->column(22)->title(), QStringLiteral("附件删除"));
    DbGridColumn *filter = d->dbgrid1->column(Tfrm_sys_user::kFilterColumn);
    QVERIFY(filter->hasEditButton());
    // The dialog was opened without a table code, so there is no category to filter and the column
    // is hidden.
    QVERIFY(!filter->isVisible());
    QVERIFY(d->TableCode.isEmpty());
}

void TestUsers::categoryTitlesFollowModuleNames()
{
    // Renamed before the dialog is opened, since the titles are expected to follow the names in
    // Globals.
    Globals().ModuleName[std::size_t(categoryIndex(Category::O))] = QStringLiteral("基建档案");
    auto d = openUsers();
    // The positions follow the order of the flag columns in the grid, which puts N and O before X
    // and Y.
    const std::pair<int, Category> columns[] = {{3, Category::W}, {4, Category::Z}, {5, Category::N},
                                                {6, Category::O}, {7, Category::X}, {8, Category::Y}};
    for (const auto &[position, category] : columns)
        QCOMPARE(d->dbgrid1->column(position)->title(), Globals().ModuleName[std::size_t(categoryIndex(category))]);
    // Compares with fixed texts as well: one name changed by this test and one left as it was.
    QCOMPARE(d->dbgrid1->column(6)->title(), QStringLiteral("基建档案"));
    QCOMPARE(d->dbgrid1->column(3)->title(), QStringLiteral("文书档案管理"));
}

void TestUsers::addUserWithRightsAndPassword()
{
    ScriptedPresenter boxes;
    auto d = openUsers();
    d->tlbAdd->trigger();
    QCOMPARE(d->Qry1->state(), db::DataSetState::Insert);
    // A new user starts with every flag.
    for (int i = 3; i <= 22; ++i)
        QCOMPARE(d->Qry1->fieldByName(d->dbgrid1->column(i)->fieldName()).asInteger(), 1);
    QVERIFY(d->Qry1->fieldByName("SUSERID").asString().isEmpty());

    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("1001"));
    d->Qry1->fieldByName("SUSERNAME").setValue(QStringLiteral("张三"));
    // Two of the 20 flags are cleared, so 18 must remain set in the stored row.
    d->Qry1->fieldByName("IRSET").setValue(0);
    d->Qry1->fieldByName("IRO").setValue(0);
    QLineEdit *editor = openPasswordEditor(*d);
    QVERIFY(editor);
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QVERIFY(editor->text().isEmpty());
    QTest::keyClicks(editor, QStringLiteral("s3cret"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Return only queues the commit of the editor. Without processing events the dataset would not
    // have the password yet.
    QCoreApplication::processEvents();
    // The row holds the hash at once, never the typed text.
    const QString buffered = d->Qry1->fieldByName("SPASSWORD").asString();
    QVERIFY(PasswordHash::isHash(buffered));
    d->tlbSave->trigger();
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(d->Qry1->state(), db::DataSetState::Browse);

    const QVariantMap who{{"id", "1001"}};
    const QString stored = value("select spassword from s_user where suserid=:id", who).toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("s3cret")));
    QCOMPARE(value("select susername from s_user where suserid=:id", who).toString(), QStringLiteral("张三"));
    // The flags are 0 or 1, so a sum of 0 proves both cleared, and the sum of 18 below proves each
    // of the others set.
    QCOMPARE(value("select irset + iro from s_user where suserid=:id", who).toInt(), 0);
    QCOMPARE(value("select irw + irz + irn + irx + iry + iradd + irdel + iredit + irbatch + ir4 + irinput"
                   " + irexport + irprint + irborrow + irbin + ir1 + ir2 + ir3 from s_user where suserid=:id",
                   who)
                 .toInt(),
             18);
}

void TestUsers::passwordEditorStartsEmptyAndUntouchedKeepsHash()
{
    addUser("u1", "old");
    const QString before = value("select spassword from s_user where suserid='u1'").toString();
    auto d = openUsers();
    QVERIFY(d->Qry1->locate("SUSERID", "u1"));
    d->tlbEdit->trigger();
    // Changing the name makes sure that the save really writes the row, so the unchanged hash is
    // not just the result of nothing being saved.
    d->Qry1->fieldByName("SUSERNAME").setValue(QStringLiteral("改名"));
    QLineEdit *editor = openPasswordEditor(*d);
    QVERIFY(editor);
    QVERIFY(editor->text().isEmpty()); // the stored hash is never put into the editor
    // Return on the empty editor means "not changed". It must not turn the password into the hash
    // of an empty text.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    d->tlbSave->trigger();
    QCOMPARE(value("select spassword from s_user where suserid='u1'").toString(), before);
    QCOMPARE(value("select susername from s_user where suserid='u1'").toString(), QStringLiteral("改名"));

    // Typing a new one replaces it.
    editor = openPasswordEditor(*d);
    QTest::keyClicks(editor, QStringLiteral("new"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    d->tlbSave->trigger();
    const QString after = value("select spassword from s_user where suserid='u1'").toString();
    QVERIFY(PasswordHash::verify(after, QStringLiteral("new")));
    QVERIFY(!PasswordHash::verify(after, QStringLiteral("old")));
}

void TestUsers::passwordsAreOnlyStoredAsHashes()
{
    auto d = openUsers();
    // A new user saved without a password logs in with the empty one.
    d->tlbAdd->trigger();
    // Nothing is put into the password field, and the save has to supply the hash of the empty
    // password itself.
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("u5"));
    d->tlbSave->trigger();
    QString stored = value("select spassword from s_user where suserid='u5'").toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::verify(stored, QString()));

    // A clear text that reaches the row by any other way is written as its hash.
    d->tlbEdit->trigger();
    // Writes to the field directly, past the password editor that would hash the text, so the
    // hashing has to happen on the way to the table.
    d->Qry1->fieldByName("SPASSWORD").setValue(QStringLiteral("plain"));
    d->tlbSave->trigger();
    stored = value("select spassword from s_user where suserid='u5'").toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("plain")));
    // Looks over the whole table, not just this user's row, for the clear text.
    QCOMPARE(value("select count(*) from s_user where spassword='plain'").toInt(), 0);
}

void TestUsers::gridNeverHandsOutTheHash()
{
    addUser("u1", "secret");
    const QString hash = value("select spassword from s_user where suserid='u1'").toString();
    auto d = openUsers();
    QAbstractItemModel *model = d->dbgrid1->model();
    const QModelIndex cell = model->index(d->Qry1->currentRow(), Tfrm_sys_user::kPasswordColumn);
    // Asks for the display, edit, tool tip and accessible texts in turn. Twenty characters from
    // inside the hash are searched for, so a shortened or decorated copy of it is found too.
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
        QVERIFY2(!model->data(cell, role).toString().contains(hash.mid(10, 20)), qPrintable(QString::number(role)));
    QCOMPARE(model->data(cell, Qt::DisplayRole).toString(), QStringLiteral("******"));

    // Ctrl+C on the cell copies what the cell shows.
    QApplication::clipboard()->clear();
    d->dbgrid1->setCurrentIndex(cell);
    QTest::keySequence(d->dbgrid1, QKeySequence::Copy);
    QVERIFY(!QApplication::clipboard()->text().contains(hash.mid(10, 20)));
}

void TestUsers::editRightsByTicking()
{
    addUser("u1", "a");
    auto d = openUsers();
    d->resize(852, 624);
    // The clicks below use cell positions, which need a window that is laid out and on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QAbstractItemModel *model = d->dbgrid1->model();
    const QModelIndex add = model->index(0, 9); // IRADD, ticked
    const QModelIndex z = model->index(0, 4);   // IRZ, clear
    // One click on a set flag and one on a clear flag show that a click toggles in both
    // directions: iradd goes from 1 to 0 and irz from 0 to 1, while irw is not touched.
    QTest::mouseClick(d->dbgrid1->viewport(), Qt::LeftButton, {}, d->dbgrid1->visualRect(add).center());
    QTest::mouseClick(d->dbgrid1->viewport(), Qt::LeftButton, {}, d->dbgrid1->visualRect(z).center());
    // Ticking just puts the row into edit state. The table changes with the save that follows.
    QCOMPARE(d->Qry1->state(), db::DataSetState::Edit);
    d->tlbSave->trigger();
    QCOMPARE(value("select iradd from s_user where suserid='u1'").toInt(), 0);
    QCOMPARE(value("select irz from s_user where suserid='u1'").toInt(), 1);
    QCOMPARE(value("select irw from s_user where suserid='u1'").toInt(), 1);
}

void TestUsers::refusedCodes_data()
{
    // False adds a new user with the code, true changes the code of the existing user u1.
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    const QString admin = QStringLiteral("0000 是超级管理员的编号，不能增加此编号的用户，也不能把用户编号改为 0000！");
    const QString empty = QStringLiteral("用户编号不能为空！");
    QTest::newRow("new administrator") << false << "0000" << admin;
    // The code is compared without its surrounding blanks, so " 0000 " is taken for the
    // administrator's.
    QTest::newRow("new administrator with blanks") << false << " 0000 " << admin;
    QTest::newRow("rename to administrator") << true << "0000" << admin;
    QTest::newRow("new empty") << false << "" << empty;
    QTest::newRow("new blanks") << false << "   " << empty;
    QTest::newRow("rename to empty") << true << "" << empty;
    QTest::newRow("new duplicate") << false << "u2" << QStringLiteral("用户编号 u2 已经存在，请换一个编号！");
    // Codes differing just in case count as the same, yet the message repeats the code as it was
    // typed.
    QTest::newRow("new duplicate in other case") << false << "U2" << QStringLiteral("用户编号 U2 已经存在，请换一个编号！");
    QTest::newRow("rename to another's") << true << "u2" << QStringLiteral("用户编号 u2 已经存在，请换一个编号！");
}

void TestUsers::refusedCodes()
{
    QFETCH(bool, rename);
    QFETCH(QString, code);
    QFETCH(QString, message);
    ScriptedPresenter boxes;
    addUser("u1", "a");
    addUser("u2", "b");
    auto d = openUsers();
    if (rename) {
        // Locating u1 matters: the rows named "rename to another's" need the current row to be a
        // user other than u2.
        QVERIFY(d->Qry1->locate("SUSERID", "u1"));
        d->tlbEdit->trigger();
    } else {
        d->tlbAdd->trigger();
    }
    d->Qry1->fieldByName("SUSERID").setValue(code);
    d->Qry1->fieldByName("SUSERNAME").setValue(QStringLiteral("留下"));
    d->tlbSave->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(boxes.last().text, message);
    // Nothing written, nothing lost: the row is still being edited as typed.
    QVERIFY(d->Qry1->isEditing());
    // The field keeps the text exactly as typed, blanks included, so the user can correct it.
    QCOMPARE(d->Qry1->fieldByName("SUSERID").asString(), code);
    QCOMPARE(d->Qry1->fieldByName("SUSERNAME").asString(), QStringLiteral("留下"));
    // Three users are the administrator and the two added above, so neither an insert nor a rename
    // got through.
    QCOMPARE(value("select count(*) from s_user").toInt(), 3);
    QCOMPARE(value("select count(*) from s_user where suserid='0000'").toInt(), 1);
    QCOMPARE(value("select count(*) from s_user where susername='留下'").toInt(), 0);
}

void TestUsers::refusedCodeOnMoveKeepsTheRow()
{
    ScriptedPresenter boxes;
    addUser("u1", "a");
    auto d = openUsers();
    d->tlbAdd->trigger();
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("0000"));
    // Leaving the row posts it; the refusal keeps it where it is.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, d->Qry1->first());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(d->Qry1->state(), db::DataSetState::Insert);
    QCOMPARE(value("select count(*) from s_user where suserid='0000'").toInt(), 1);
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral(" 1002 "));
    // With a valid code the same move posts the row and goes through.
    d->Qry1->first();
    QCOMPARE(value("select count(*) from s_user where suserid='1002'").toInt(), 1); // stored trimmed
}

void TestUsers::codeEditorTakesAtMostTwentyCharacters()
{
    auto d = openUsers();
    d->tlbAdd->trigger();
    const QModelIndex cell = d->dbgrid1->model()->index(d->Qry1->currentRow(), 0);
    d->dbgrid1->setCurrentIndex(cell);
    d->dbgrid1->edit(cell);
    auto *editor = cellEditor<QLineEdit>(d->dbgrid1);
    QVERIFY(editor);
    // Of the 26 letters typed the editor takes the first 20, a to t, and ignores the rest.
    QTest::keyClicks(editor, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(d->Qry1->fieldByName("SUSERID").asString(), QStringLiteral("abcdefghijklmnopqrst"));
}

void TestUsers::deleteRemovesFiltersAndDefaults()
{
    ScriptedPresenter boxes;
    addUser("u1", "a");
    addUser("u2", "b");
    // Both users get the same rows in the same tables, so a delete that forgot to compare the user
    // code would show in the counts of u2.
    for (const char *user : {"u1", "u2"}) {
        m_db->insert("S_USERTREE", {{"SUSERID", user}, {"SSYS", "Z_A"}, {"STREECODE", "11"}});
        m_db->insert("S_USERTREE", {{"SUSERID", user}, {"SSYS", "Y_A"}, {"STREECODE", "12"}});
        m_db->insert("S_NEWVALUE", {{"SUSERID", user}, {"STABLE", "W_A"}, {"SFIELD", "AS01"}});
    }
    auto d = openUsers();
    QVERIFY(d->Qry1->locate("SUSERID", "u1"));
    // No answer is queued, and the presenter's own answer lets the deletion go on.
    // deleteCancelledDeletesNothing queues Cancel for the opposite case.
    d->tlbDel->trigger();
    QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(d->Qry1->recordCount(), 1);
    QCOMPARE(value("select count(*) from s_user where suserid='u1'").toInt(), 0);
    // Both filter rows of u1 must go, whichever category they belong to.
    QCOMPARE(value("select count(*) from S_USERTREE where SUSERID='u1'").toInt(), 0);
    QCOMPARE(value("select count(*) from S_NEWVALUE where SUSERID='u1'").toInt(), 0);
    // Other users keep theirs.
    QCOMPARE(value("select count(*) from S_USERTREE where SUSERID='u2'").toInt(), 2);
    QCOMPARE(value("select count(*) from S_NEWVALUE where SUSERID='u2'").toInt(), 1);
}

void TestUsers::deleteCancelledDeletesNothing()
{
    ScriptedPresenter boxes;
    addUser("u1", "a");
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Z_A"}, {"STREECODE", "11"}});
    auto d = openUsers("Z_A");
    // The answer must be queued before the trigger, because the question is asked and answered
    // within it.
    boxes.queueAnswer(MessageAnswer::Cancel);
    d->tlbDel->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(d->Qry1->recordCount(), 1);
    QCOMPARE(value("select count(*) from s_user where suserid='u1'").toInt(), 1);
    QCOMPARE(value("select count(*) from S_USERTREE where SUSERID='u1'").toInt(), 1);
}

void TestUsers::deleteRollsBackAsOne()
{
    ScriptedPresenter boxes;
    addUser("u1", "a");
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Z_A"}, {"STREECODE", "11"}});
    m_db->insert("S_NEWVALUE", {{"SUSERID", "u1"}, {"STABLE", "W_A"}, {"SFIELD", "AS01"}});
    // The user row itself cannot go: what went before it comes back.
    m_db->connection().execute("create trigger keep_users before delete on s_user "
                               "begin select raise(abort, 'refused'); end");
    auto d = openUsers("Z_A");
    // Calls the method directly instead of triggering the action, so that the exception comes
    // straight back to this check and does not pass through Qt's signal handling.
    QVERIFY_THROWS_EXCEPTION(db::DbError, d->tlbDelClick());
    // A transaction left open would keep the connection from starting the next one cleanly, so the
    // rollback has to have ended it.
    QVERIFY(!m_dm->conPublic.inTransaction());
    QCOMPARE(value("select count(*) from s_user where suserid='u1'").toInt(), 1);
    QCOMPARE(value("select count(*) from S_USERTREE where SUSERID='u1'").toInt(), 1);
    QCOMPARE(value("select count(*) from S_NEWVALUE where SUSERID='u1'").toInt(), 1);
    // The grid's dataset must agree with the table after the rollback and still show u1.
    QCOMPARE(d->Qry1->recordCount(), 1);
    QCOMPARE(d->Qry1->fieldByName("SUSERID").asString(), QStringLiteral("u1"));
}

void TestUsers::onlyTheAdministratorOpensTheDialog()
{
    ScriptedPresenter boxes;
    Globals().CurUserID = QStringLiteral("1001");
    // The refusal comes before any window, so runModal reports none. Each of the two calls leaves
    // one warning.
    QVERIFY(!runModal([] { ShowUsers(0xECD5BC, 0xFAF2EB); }));
    QVERIFY(!runModal([] { ShowUsersWithTreeCodeFilter(0xECD5BC, 0xFAF2EB, "Z_A"); }));
    QCOMPARE(boxes.count(), 2);
    for (const auto &box : boxes.boxes()) {
        QCOMPARE(box.kind, MessageKind::Warning);
        QCOMPARE(box.text, QStringLiteral("只有超级管理员(0000)才能设置用户！"));
    }
}

void TestUsers::administratorOpensWithOrWithoutFilter()
{
    // Starts as true while false is expected, so the check fails if the window was never
    // inspected.
    bool filterShown = true;
    QVERIFY(runModal([] { ShowUsers(0xECD5BC, 0xFAF2EB); },
                     [&](QWidget *w) {
                         auto *d = qobject_cast<Tfrm_sys_user *>(w);
                         QVERIFY(d);
                         filterShown = d->dbgrid1->column(Tfrm_sys_user::kFilterColumn)->isVisible();
                     }));
    QVERIFY(!filterShown);
    QString tableCode;
    QVERIFY(runModal([] { ShowUsersWithTreeCodeFilter(0xECD5BC, 0xFAF2EB, "Y_A"); },
                     [&](QWidget *w) {
                         auto *d = qobject_cast<Tfrm_sys_user *>(w);
                         QVERIFY(d);
                         filterShown = d->dbgrid1->column(Tfrm_sys_user::kFilterColumn)->isVisible();
                         // Copied out here because the dialog is gone once runModal returns.
                         tableCode = d->TableCode;
                     }));
    QVERIFY(filterShown);
    QCOMPARE(tableCode, QStringLiteral("Y_A"));
}

void TestUsers::filterButtonOpensTheRowsFilter()
{
    ScriptedPresenter boxes;
    addUser("u1", "a");
    auto d = openUsers("Z_A");
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QAbstractItemModel *model = d->dbgrid1->model();
    const QModelIndex button = model->index(0, Tfrm_sys_user::kFilterColumn);
    // The filter column may lie outside the visible part of the grid. The cell is scrolled into
    // view first and its position read afterwards, or the click would miss it.
    d->dbgrid1->scrollTo(button);
    const QRect cell = d->dbgrid1->visualRect(button);
    QString caption, table, user;
    // The edit button sits at the right end of the cell, so the click goes 6 pixels inside the
    // right edge at half the height.
    QVERIFY(runModal(
        [&] { QTest::mouseClick(d->dbgrid1->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 6, cell.center().y())); },
        [&](QWidget *w) {
            auto *f = qobject_cast<Tfrm_sys_usertree *>(w);
            QVERIFY(f);
            caption = f->windowTitle();
            table = f->TableCode;
            user = f->UserCode;
        }));
    QCOMPARE(caption, QStringLiteral("u1用户分类数据过滤设置"));
    QCOMPARE(table, QStringLiteral("Z_A"));
    QCOMPARE(user, QStringLiteral("u1"));

    // A row not saved yet: the code as typed; the administrator's code is refused.
    d->tlbAdd->trigger();
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("u7"));
    // The code is taken from the row being edited, not from the table, where u7 does not exist
    // yet.
    QVERIFY(runModal([&] { d->dbgrid1Columns13EditButtons0Click(); },
                     [&](QWidget *w) { user = qobject_cast<Tfrm_sys_usertree *>(w)->UserCode; }));
    QCOMPARE(user, QStringLiteral("u7"));
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("0000"));
    QVERIFY(!runModal([&] { d->dbgrid1Columns13EditButtons0Click(); }));
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
}

void TestUsers::filterOffersClassificationPaths()
{
    // Builds a path of three levels under class 11: 1101 lies below 11 and 110101 below 1101. A
    // longer code that begins with a shorter one is its child.
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文书"}});
    m_db->insert("Z_AS15", {{"AS15", "110101"}, {"AS15NAME", "永久"}});
    // Of these three rows one matches both the user and the category. The second differs in the
    // category and the third in the user.
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Z_A"}, {"STREECODE", "12"}});
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Y_A"}, {"STREECODE", "11"}});
    m_db->insert("S_USERTREE", {{"SUSERID", "u2"}, {"SSYS", "Z_A"}, {"STREECODE", "13"}});
    Tfrm_sys_usertree f;
    f.TableCode = QStringLiteral("Z_A");
    f.UserCode = QStringLiteral("u1");
    f.show();
    DbGridColumn *column = f.dbgrid1->column(0);
    QCOMPARE(column->fieldName(), QStringLiteral("STREECODE"));
    QCOMPARE(column->title(), QStringLiteral("分类名称"));
    // Sorted by code, which places each child right after its parent. Index 2 is therefore 110101,
    // shown with the names of its parents as 综合类.文书.永久.
    QCOMPARE(column->keyList(), QStringList({"11", "1101", "110101", "12", "13", "14"}));
    QCOMPARE(column->pickList().at(2), QStringLiteral("综合类.文书.永久"));
    QVERIFY(!column->keyList().contains("00"));
    // Only this user's rows of this category.
    QCOMPARE(f.Qry1->recordCount(), 1);
    // The grid shows the name for the stored code 12.
    QCOMPARE(f.dbgrid1->displayText(0, 0), QStringLiteral("党群类"));
    QVERIFY(!f.tbs1->isVisible());
}

void TestUsers::filterAddsAndRemovesRows()
{
    ScriptedPresenter boxes;
    // A row of the same user in another category. It must neither be shown nor be deleted by what
    // follows.
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Y_A"}, {"STREECODE", "11"}});
    Tfrm_sys_usertree f;
    f.TableCode = QStringLiteral("Z_A");
    f.UserCode = QStringLiteral("u1");
    f.show();
    QCOMPARE(f.Qry1->recordCount(), 0);

    // Picking a classification in the cell stores its code.
    for (int i = 0; i < 2; ++i) {
        f.tlbAdd->trigger();
        const QModelIndex cell = f.dbgrid1->model()->index(f.Qry1->currentRow(), 0);
        f.dbgrid1->setCurrentIndex(cell);
        f.dbgrid1->edit(cell);
        auto *combo = cellEditor<QComboBox>(f.dbgrid1);
        QVERIFY(combo);
        // The entry is found by its shown name, while the table receives its code, 13.
        combo->setCurrentIndex(combo->findText(QStringLiteral("行政类")));
        QTest::keyClick(combo, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits and closes the editor queued
        f.tlbSave->trigger();
    }
    const QString mine = "select count(*) from S_USERTREE where SUSERID='u1' and SSYS='Z_A' and STREECODE='13'";
    QCOMPARE(value(mine).toInt(), 2); // the same code twice is two rows

    // Deleting one of two equal rows deletes that one.
    f.tlbDel->trigger();
    QCOMPARE(value(mine).toInt(), 1);
    f.tlbDel->trigger();
    QCOMPARE(value(mine).toInt(), 0);
    QCOMPARE(f.Qry1->recordCount(), 0);
    QCOMPARE(value("select count(*) from S_USERTREE where SUSERID='u1' and SSYS='Y_A'").toInt(), 1);
}

namespace {
// Counts the pop-up windows shown (a combo's list is one) while it lives.
class PopupCounter : public QObject {
public:
    // Installed on the application, the filter sees the events of all its widgets. Qt drops the
    // filter when the counter is destroyed, so the count covers just the counter's lifetime.
    PopupCounter() { qApp->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isWidgetType is tested before the cast, because the application filter also receives
        // events of objects that are not widgets.
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->windowType() == Qt::Popup)
            ++shows;
        // False passes the event on, so that counting does not change how the pop-ups behave.
        return false;
    }
};
} // namespace

void TestUsers::filterCellButtonDropsTheListDownOnce()
{
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Z_A"}, {"STREECODE", "12"}});
    m_db->insert("S_USERTREE", {{"SUSERID", "u1"}, {"SSYS", "Z_A"}, {"STREECODE", "13"}});
    Tfrm_sys_usertree f;
    f.TableCode = QStringLiteral("Z_A");
    f.UserCode = QStringLiteral("u1");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The column draws its drop-down buttons permanently, so a button can be clicked in a cell
    // that has no editor.
    QVERIFY(f.dbgrid1->column(0)->alwaysShowDropDown());
    QCOMPARE(f.Qry1->currentRow(), 0);
    QVERIFY(!cellEditor<QComboBox>(f.dbgrid1)); // the buttons show without an editor
    // Joins the codes of this user and category into one text, so a single comparison covers both
    // rows. The inner select sorts them to give a steady order, such as 12,13.
    const QString codes = "select group_concat(STREECODE, ',') from (select STREECODE from S_USERTREE "
                          "where SUSERID='u1' and SSYS='Z_A' order by STREECODE)";

    // A click on the button of the second row, not the current one, edits that cell and drops
    // its list down, once; the next entry is taken with Return. Then "撤消" drops the choice
    // with the editor, and a second round is kept by "保存".
    const QRect cell = f.dbgrid1->visualRect(f.dbgrid1->model()->index(1, 0));
    // Undo comes first because it leaves the table at 12,13, so the save round starts from the
    // same state.
    for (QAction *finish : {f.tlbUndo, f.tlbSave}) {
        PopupCounter popups;
        // Row 1 is clicked near its right edge, where the button is. One click has to select the
        // row, open the editor and drop the list.
        QTest::mouseClick(f.dbgrid1->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 5, cell.center().y()));
        QCoreApplication::processEvents(); // the editor opens once the click is handled
        // Exactly one editor: a second one would mean that the click opened the cell twice.
        QCOMPARE(f.dbgrid1->viewport()->findChildren<QComboBox *>().size(), 1);
        auto *combo = cellEditor<QComboBox>(f.dbgrid1);
        QVERIFY(combo);
        QCoreApplication::processEvents(); // and its list drops down from the event loop
        QVERIFY(combo->view()->isVisible());
        QCOMPARE(f.Qry1->currentRow(), 1);
        QCOMPARE(combo->currentText(), QStringLiteral("行政类"));
        // Down moves from 行政类, code 13, to the next entry, 业务类, code 14, and Return takes it and
        // closes the list.
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!combo->view()->isVisible());
        // A list that closed and dropped down again would give 2, even though the end state looks
        // the same.
        QCOMPARE(popups.shows, 1);
        QVERIFY(f.Qry1->isEditing());

        finish->trigger();
        QVERIFY(!f.Qry1->isEditing());
        QVERIFY(!cellEditor<QComboBox>(f.dbgrid1));
        QCoreApplication::processEvents(); // an editor left open would write again on losing focus
        QVERIFY(!f.Qry1->isEditing());
        // After the undo the second row is still 13 and the codes are 12,13. After the save it is
        // 14 and they are 12,14.
        const bool saved = finish == f.tlbSave;
        QCOMPARE(f.dbgrid1->displayText(1, 0), saved ? QStringLiteral("业务类") : QStringLiteral("行政类"));
        QCOMPARE(value(codes).toString(), saved ? QStringLiteral("12,14") : QStringLiteral("12,13"));
    }
}

void TestUsers::createdUserCanLogIn()
{
    ScriptedPresenter boxes;
    auto d = openUsers();
    d->tlbAdd->trigger();
    d->Qry1->fieldByName("SUSERID").setValue(QStringLiteral("2001"));
    // One flag is cleared so that the end of the test can tell a stored choice from the set flags
    // a new user starts with.
    d->Qry1->fieldByName("IRDEL").setValue(0);
    QLineEdit *editor = openPasswordEditor(*d);
    QTest::keyClicks(editor, QStringLiteral("Pa55"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    d->tlbSave->trigger();
    QCOMPARE(boxes.count(), 0);

    // What the login does: the row by the trimmed code, the typed password against it.
    db::Query login(&m_dm->conPublic);
    login.setSql("select * from s_user where suserid = :id");
    login.setParam("id", QStringLiteral(" 2001 ").trimmed());
    login.open();
    QCOMPARE(login.recordCount(), 1);
    const QString stored = login.fieldByName("spassword").asString();
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("Pa55")));
    // The password is sensitive to case, unlike the user code, and an empty password does not
    // match either.
    QVERIFY(!PasswordHash::verify(stored, QStringLiteral("pa55")));
    QVERIFY(!PasswordHash::verify(stored, QString()));
    // The cleared flag stays 0, and irset, which was not touched, keeps the 1 of a new row.
    QCOMPARE(login.fieldByName("irdel").asInteger(), 0);
    QCOMPARE(login.fieldByName("irset").asInteger(), 1);
}

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
