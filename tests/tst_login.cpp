/*
 * Drives the login dialog through its own widgets on a database made anew for each test and data
 * row. init() clears the globals, creates the database, puts its key setting into the environment
 * and only then builds and starts the data module; cleanup() takes it all down. Within a test,
 * addUser() writes a user row, showDialog() waits for the active window, and enterCode() fills the
 * code box and moves the focus on, which sets off the user lookup. A ScriptedPresenter stands in
 * for the message boxes, so refusals can be counted and read. Outcomes are then checked on the
 * dialog, in Globals() and in the tables themselves.
 */
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/builtin_pictures.h"
#include "core/startup.h"
#include "core/sys_login.h"
#include "auth/password_hash.h"
#include "db/database_key.h"
#include "scripted_presenter.h"
#include "program_fixture.h"
#include "test_database.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The login dialog on a real database: the user lookup, the password check, the upgrade of
// clear-text passwords, the default-value rows and the ways the dialog may close.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Set once for the whole process, so the hashes made by the tests and by the dialog's password
    // upgrade are cheap to compute.
    void initTestCase() { PasswordHash::setCost(PasswordHash::Cost::Minimal); }
    void init();
    void cleanup();

    void layoutAndBuiltinPicture();
    void preparedPictureIsTheSame();
    void pictureOfTheWindowIsPaintedWithItsTitle();
    void pictureFileReplacesTheBuiltinOne();
    void captionIsTheSystemName_data();
    void captionIsTheSystemName();
    void unknownCodeIsRefused();
    void blankCodeCannotLogIn();
    void wrongPasswordKeepsTheDialogOpen_data();
    void wrongPasswordKeepsTheDialogOpen();
    void enterKeyPathLogsIn();
    void lookupLoadsTheUserEachTimeTheBoxIsLeft();
    void classificationCodesOfTheClassModeCategories();
    void defaultValueRowsOncePerTableCode();
    void clearTextPasswordIsReplacedByItsHash();
    void emptyStoredPasswordLogsInWithAnEmptyBox_data();
    void emptyStoredPasswordLogsInWithAnEmptyBox();
    void onlyTheButtonsCloseTheDialog();
    void exitEndsTheProgramAndWritesNothing();
    void exitWithACodeTypedTakesOneClick_data();
    void exitWithACodeTypedTakesOneClick();
    void failedLookupIsNoUnknownUser_data();
    void failedLookupIsNoUnknownUser();

private:
    void addUser(const QString &id, const QString &name, const QVariant &password, const QVariantMap &flags = {});
    void showDialog(Tfrm_sys_login &login);
    // Types the code and leaves the box for the password box, as a user does.
    void enterCode(Tfrm_sys_login &login, const QString &code);
    // Counts a user's S_NEWVALUE rows; with the table name left empty it counts over all table
    // codes.
    int newValueRows(const QString &user, const QString &table = QString());

    // Declared before m_dm: members are destroyed in reverse order, so a data module still held
    // goes before the database it works on.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

// Qt Test calls this before each test function and again before each data row, so no row sees what
// an earlier one wrote.
void TestLogin::init()
{
    Globals().reset();
    ClearTermination();
    m_db = std::make_unique<TestDatabase>();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
    m_dm = std::make_unique<Tfrm_base_dm>(m_db->folder());
    m_dm->DataModuleCreate();
}

// Called after a failed test as well, so the termination flag that the exit button sets cannot
// leak into the next test.
void TestLogin::cleanup()
{
    StopProgram(m_db, m_dm);
    ClearTermination();
}

// The password is stored just as given, which lets a test choose clear text, a hash or null. The
// three fixed columns are inserted after the flags and replace entries of the same name.
void TestLogin::addUser(const QString &id, const QString &name, const QVariant &password, const QVariantMap &flags)
{
    QVariantMap row = flags;
    row.insert(QStringLiteral("suserid"), id);
    row.insert(QStringLiteral("susername"), name);
    row.insert(QStringLiteral("spassword"), password);
    m_db->insert(QStringLiteral("s_user"), row);
}

// Uses show(), which returns at once, so the test keeps control while the dialog is open. The
// window must be active, not just visible, because QApplication::focusWidget() reports nothing for
// an inactive one.
void TestLogin::showDialog(Tfrm_sys_login &login)
{
    login.show();
    QVERIFY(QTest::qWaitForWindowActive(&login));
}

// setText() alone is not leaving the box. The code box gets the focus first, so that moving to the
// password box is a true change of focus and starts the lookup. After a refused code the focus is
// back in the code box when this returns.
void TestLogin::enterCode(Tfrm_sys_login &login, const QString &code)
{
    login.edtbh->setFocus();
    login.edtbh->setText(code);
    login.edtpassword->setFocus(Qt::TabFocusReason);
}

int TestLogin::newValueRows(const QString &user, const QString &table)
{
    if (table.isEmpty())
        return m_db->scalar("select count(*) from S_NEWVALUE where SUSERID=:u", {{"u", user}}).toInt();
    return m_db->scalar("select count(*) from S_NEWVALUE where SUSERID=:u and STABLE=:t", {{"u", user}, {"t", table}})
        .toInt();
}

// Reads the dialog straight after construction, without showing it, so these values have to be in
// place by then. No D_login.jpg has been saved here, so the built-in picture of 500 by 310 sets
// the window size.
void TestLogin::layoutAndBuiltinPicture()
{
    Tfrm_sys_login login;
    QCOMPARE(login.size(), QSize(500, 310));
    QCOMPARE(login.img1->geometry(), QRect(0, 0, 500, 310));
    // No close box in the title bar; onlyTheButtonsCloseTheDialog() covers the other ways out.
    QVERIFY(!(login.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(login.lbl1->text(), QStringLiteral("用户编号"));
    QCOMPARE(login.lbl1->pos(), QPoint(156, 193));
    QCOMPARE(login.Label1->text(), QStringLiteral("用户密码"));
    QCOMPARE(login.Label1->pos(), QPoint(156, 231));
    QCOMPARE(login.edtbh->geometry(), QRect(236, 190, 178, 28));
    QCOMPARE(login.edtpassword->geometry(), QRect(236, 228, 178, 28));
    QCOMPARE(login.edtbh->maxLength(), 20);
    QCOMPARE(login.edtpassword->maxLength(), 20);
    QCOMPARE(login.edtpassword->echoMode(), QLineEdit::Password);
    QCOMPARE(login.btnOk->text(), QStringLiteral("确  定"));
    QCOMPARE(login.btnOk->geometry(), QRect(149, 268, 112, 30));
    QCOMPARE(login.btnCancel->text(), QStringLiteral("退  出"));
    QCOMPARE(login.btnCancel->geometry(), QRect(312, 268, 112, 30));
    // Tab order is code, password, OK, exit. The Return key takes the same path in
    // enterKeyPathLogsIn().
    QCOMPARE(login.edtbh->nextInFocusChain(), login.edtpassword);
    QCOMPARE(login.edtpassword->nextInFocusChain(), login.btnOk);
    QCOMPARE(login.btnOk->nextInFocusChain(), login.btnCancel);
    // The system font of the global state.
    QCOMPARE(login.font().pointSize(), 10);
}

// The background painted ahead beside the database's opening gives the very same picture.
void TestLogin::preparedPictureIsTheSame()
{
    const QString title = QStringLiteral("档案综合管理系统");
    const QImage direct = BuiltinPictures::login(title);
    BuiltinPictures::PrepareLogin();
    const QImage prepared = BuiltinPictures::login(title);
    QCOMPARE(prepared.size(), direct.size());
    // Compares the pixels, not just the size checked above.
    QVERIFY(prepared == direct);
    QVERIFY(BuiltinPictures::login(title) == direct); // taken once; then painted here again
}

// The window's picture, painted when the window takes it, is the one painted here with the
// system title.
void TestLogin::pictureOfTheWindowIsPaintedWithItsTitle()
{
    Globals().SysTitle = QStringLiteral("沐衡综合档案管理系统V13.0");
    const QImage direct = BuiltinPictures::login(Globals().SysTitle);
    // Both ways of painting must agree before the window's own picture is held against the result.
    QVERIFY(BuiltinPictures::PaintLogin(Globals().SysTitle).get() == direct);
    Tfrm_sys_login login;
    // A pixmap may hold its pixels in another format than the image it was made from. Converting
    // back keeps a mere difference of format from failing the comparison below.
    const QImage shown = login.img1->pixmap().toImage().convertToFormat(direct.format());
    // For looking at the picture by eye: with LOGIN_PICTURE_PNG set to a file path, the window's
    // picture is saved there. Unset or empty, nothing is written, and the test result does not
    // depend on it.
    if (!qEnvironmentVariableIsEmpty("LOGIN_PICTURE_PNG"))
        shown.save(qEnvironmentVariable("LOGIN_PICTURE_PNG"));
    QVERIFY(shown == direct);
}

void TestLogin::pictureFileReplacesTheBuiltinOne()
{
    // 600 by 400 differs from the built-in 500 by 310 in both directions, so the window size alone
    // tells which picture was taken.
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Must be saved before the dialog is constructed, since the size is read right after that.
    QVERIFY(picture.save(m_db->folder() + "/D_login.jpg"));
    Tfrm_sys_login login;
    QCOMPARE(login.size(), QSize(600, 400));
    QCOMPARE(login.img1->size(), QSize(600, 400));
}

// The title bar names the system as the settings call it, never the program file.
void TestLogin::captionIsTheSystemName_data()
{
    QTest::addColumn<QVariant>("storedName"); // the D_SYS row; null: no row
    QTest::addColumn<QString>("caption");
    QTest::newRow("delivered name") << QVariant() << QStringLiteral("沐衡综合档案管理系统V13.0");
    QTest::newRow("the office's own name") << QVariant(QStringLiteral("某某局档案管理系统")) << QStringLiteral("某某局档案管理系统");
    // An empty name counts like a missing row: the delivered name shows, never a blank title.
    QTest::newRow("empty name") << QVariant(QString()) << QStringLiteral("沐衡综合档案管理系统V13.0");
}

void TestLogin::captionIsTheSystemName()
{
    QFETCH(QVariant, storedName);
    QFETCH(QString, caption);
    // The program starts again on the settings row as the office left it.
    m_dm.reset();
    // Deleted in each case, so the insert below leaves exactly one D_SYS row and the null case
    // leaves none.
    m_db->connection().execute(QStringLiteral("delete from S_SET where SNAME='D_SYS'"), {});
    if (!storedName.isNull())
        m_db->insert(QStringLiteral("S_SET"), {{"SNAME", "D_SYS"}, {"SVALUE", storedName}});
    // Without this the name loaded by the start in init() could still be in the globals and hide a
    // failure to read the row.
    Globals().reset();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
    m_dm = std::make_unique<Tfrm_base_dm>(m_db->folder());
    m_dm->DataModuleCreate();
    Tfrm_sys_login login;
    showDialog(login);
    QCOMPARE(login.windowTitle(), caption);
    // The native window exists only once the dialog has been shown, and its title is held apart
    // from the widget's, so both are checked.
    QCOMPARE(login.windowHandle()->title(), caption);
}

// Leaving the box with an unknown code brings one information box, empties the code box and puts
// the focus back there. The second half is about a stale hit: 0000 is found, the text is changed
// to 9999 without leaving the box, and OK with the administrator's password must still not log in.
void TestLogin::unknownCodeIsRefused()
{
    ScriptedPresenter boxes;
    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("9999"));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    QCOMPARE(boxes.last().text, QStringLiteral("没有此操作用户！"));
    QCOMPARE(login.edtbh->text(), QString());
    QCOMPARE(QApplication::focusWidget(), login.edtbh);
    QVERIFY(!login.userFound());
    QCOMPARE(Globals().CurUserID, QString());

    // A known code found before does not count for an unknown one typed after it.
    enterCode(login, QStringLiteral("0000"));
    QVERIFY(login.userFound());
    login.edtbh->setText(QStringLiteral("9999"));
    login.edtpassword->setText(TestDatabase::adminPassword());
    login.btnOk->click();
    QVERIFY(login.isVisible());
    // A successful login adds default-value rows, see defaultValueRowsOncePerTableCode(), so a
    // count of zero shows the click never got that far.
    QCOMPARE(newValueRows(QStringLiteral("0000")), 0);
}

// The user added has an empty password, so the empty password box matches a row that exists. Three
// blanks must still not count as a code: OK stays without effect and the focus returns to the code
// box, with no message.
void TestLogin::blankCodeCannotLogIn()
{
    ScriptedPresenter boxes;
    addUser(QStringLiteral("0100"), QStringLiteral("空码"), QString());
    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("   "));
    QCOMPARE(boxes.count(), 0); // nothing is looked up
    login.edtpassword->setText(QString());
    login.btnOk->click();
    QVERIFY(login.isVisible());
    // 0 is QDialog::Rejected and also the result of a dialog not yet finished; it is the
    // isVisible() check above that tells the two apart.
    QCOMPARE(login.result(), 0);
    QCOMPARE(QApplication::focusWidget(), login.edtbh);
    QCOMPARE(boxes.count(), 0);
}

void TestLogin::wrongPasswordKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("other") << "wrong";
    // Needs an administrator password with a lower-case letter in it; otherwise toUpper() would
    // yield the right password and the row would fail.
    QTest::newRow("letter case") << TestDatabase::adminPassword().toUpper();
    QTest::newRow("empty") << "";
}

// A refused password empties the password box and leaves the focus in it, while the user found by
// the lookup stays valid. That is why the second try below types only the password and not the
// code again.
void TestLogin::wrongPasswordKeepsTheDialogOpen()
{
    QFETCH(QString, typed);
    ScriptedPresenter boxes;
    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("0000"));
    login.edtpassword->setText(typed);
    login.btnOk->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("密码不正确！"));
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    QVERIFY(login.isVisible());
    QCOMPARE(login.edtpassword->text(), QString());
    QCOMPARE(QApplication::focusWidget(), login.edtpassword);
    QCOMPARE(newValueRows(QStringLiteral("0000")), 0);

    // The right one then goes through.
    login.edtpassword->setText(TestDatabase::adminPassword());
    login.btnOk->click();
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Accepted));
}

// Logs in by keys alone. Each Return moves one step on, from the code box to the password box to
// the OK button, and only the one pressed on the button submits. open() shows the dialog as modal
// but returns at once, unlike exec().
void TestLogin::enterKeyPathLogsIn()
{
    ScriptedPresenter boxes;
    Tfrm_sys_login login;
    login.open();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    QCOMPARE(QApplication::focusWidget(), login.edtbh);
    QTest::keyClicks(login.edtbh, QStringLiteral("0000"));
    QTest::keyClick(login.edtbh, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.edtpassword);
    QVERIFY(login.isVisible()); // Enter in a box never submits
    QTest::keyClicks(login.edtpassword, TestDatabase::adminPassword());
    QTest::keyClick(login.edtpassword, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), login.btnOk);
    QVERIFY(login.isVisible());
    QTest::keyClick(login.btnOk, Qt::Key_Return);
    // Polls instead of checking once, as the dialog may close only after further events have been
    // handled.
    QTRY_VERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(boxes.count(), 0);

    const AppGlobals &g = Globals();
    QCOMPARE(g.CurUserID, QStringLiteral("0000"));
    QCOMPARE(g.CurUserName, QStringLiteral("系统管理员"));
    // The global state holds the stored hash, not the typed text, and it has to equal the value in
    // the table.
    QVERIFY(PasswordHash::isHash(g.CurUserPassword));
    QCOMPARE(g.CurUserPassword, m_db->scalar("select spassword from s_user where suserid='0000'").toString());
    QCOMPARE(g.UserRights.irw, 1);
    QCOMPARE(g.UserRights.ir4, 1);
    QCOMPARE(login.edtpassword->text(), QString()); // the typed password is not kept
}

void TestLogin::lookupLoadsTheUserEachTimeTheBoxIsLeft()
{
    ScriptedPresenter boxes;
    // The flags mix 0 and 1, so a right filled from the wrong column is likely to show.
    addUser(QStringLiteral("0100"), QStringLiteral("张三"), PasswordHash::hash(QStringLiteral("pw")),
            {{"irw", 1}, {"irz", 0}, {"irn", 1}, {"iro", 0}, {"irx", 0}, {"iry", 1}, {"irset", 0}, {"iradd", 1},
             {"irborrow", 1}, {"ir2", 1}, {"ir4", 0}});
    Tfrm_sys_login login;
    showDialog(login);
    // The blanks around the code are dropped: " 0100 " finds user 0100, and CurUserID holds the
    // code without them.
    enterCode(login, QStringLiteral(" 0100 "));
    const AppGlobals &g = Globals();
    QCOMPARE(g.CurUserID, QStringLiteral("0100"));
    QCOMPARE(g.CurUserName, QStringLiteral("张三"));
    QCOMPARE(g.UserRights.irw, 1);
    QCOMPARE(g.UserRights.irz, 0);
    QCOMPARE(g.UserRights.irn, 1);
    QCOMPARE(g.UserRights.iry, 1);
    QCOMPARE(g.UserRights.irset, 0);
    QCOMPARE(g.UserRights.iradd, 1);
    QCOMPARE(g.UserRights.irborrow, 1);
    QCOMPARE(g.UserRights.ir2, 1);

    // Leaving the box again with the same text reads the row again.
    m_db->connection().execute("update s_user set susername='李四' where suserid='0100'");
    enterCode(login, QStringLiteral("0100"));
    QCOMPARE(g.CurUserName, QStringLiteral("李四"));
    QCOMPARE(boxes.count(), 0);
}

void TestLogin::classificationCodesOfTheClassModeCategories()
{
    ScriptedPresenter boxes;
    addUser(QStringLiteral("0100"), QStringLiteral("张三"), QStringLiteral("pw"));
    // Inserted unsorted, 0102 before 01, and with a quote in one code, so that sorting and quoting
    // both have work to do.
    for (const auto &[ssys, code] : {std::pair{"Y_A", "0102"}, {"Y_A", "01"}, {"W_A", "03"}, {"Y_A", "it's"}})
        m_db->insert("S_USERTREE", {{"SUSERID", "0100"}, {"SSYS", ssys}, {"STREECODE", code}});
    // Another user's row: its code 05 must not turn up for user 0100.
    m_db->insert("S_USERTREE", {{"SUSERID", "0200"}, {"SSYS", "Z_A"}, {"STREECODE", "05"}});
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'99'"); // an earlier user's

    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("0100"));
    const AppGlobals &g = Globals();
    // The three Y_A codes come out sorted, each in single quotes and parted by commas, with an
    // inner quote doubled as SQL wants it: it's becomes 'it''s'.
    QCOMPARE(g.AllowedClassCodes[std::size_t(Category::Y)], QStringLiteral("'01','0102','it''s'"));
    // Must be emptied although '99' was left there and user 0200 has a Z_A row: the lookup writes
    // the value even when the user has no codes.
    QCOMPARE(g.AllowedClassCodes[std::size_t(Category::Z)], QString());
    QCOMPARE(g.AllowedClassCodes[std::size_t(Category::O)], QString());
    QCOMPARE(g.AllowedClassCodes[std::size_t(Category::W)], QString()); // W does not use them
}

// The first login fills S_NEWVALUE for each table code the user has no row for, one row per field
// listed in S_FIELD. A code with even a single row is skipped whole, which is why W_A keeps its
// one row, and why a second login finds nothing left to add.
void TestLogin::defaultValueRowsOncePerTableCode()
{
    ScriptedPresenter boxes;
    addUser(QStringLiteral("0100"), QStringLiteral("张三"), PasswordHash::hash(QStringLiteral("pw")));
    // The user has one row of W_A already: that table code gets no more.
    m_db->insert("S_NEWVALUE", {{"SUSERID", "0100"}, {"STABLE", "W_A"}, {"SFIELD", "AS01"}, {"snewvalue", "x"}});

    // Makes a new dialog for each login and destroys it on return, so the second login starts
    // without the state of the first.
    auto logIn = [this] {
        Tfrm_sys_login login;
        showDialog(login);
        enterCode(login, QStringLiteral("0100"));
        login.edtpassword->setText(QStringLiteral("pw"));
        login.btnOk->click();
        QCOMPARE(login.result(), int(QDialog::Accepted));
    };
    logIn();
    // List equality minds the order, so the codes must come in this sequence too.
    QCOMPARE(Tfrm_sys_login::seedTableCodes(),
             QStringList({"W_A", "Z_A", "N_A", "N_B", "O_A", "O_B", "X_A", "Y_A"}));
    // Starts at 1 for the W_A row inserted by hand; each other code then adds its number of
    // fields. With two such codes of 5 and 7 fields the total would be 1 + 5 + 7 = 13.
    int expectedTotal = 1;
    for (const QString &table : Tfrm_sys_login::seedTableCodes()) {
        if (table == QLatin1String("W_A")) {
            QCOMPARE(newValueRows("0100", table), 1);
            continue;
        }
        const int fields = m_db->scalar("select count(*) from S_FIELD where STABLE=:t", {{"t", table}}).toInt();
        // Without any fields the comparison below would read 0 == 0 and prove nothing.
        QVERIFY2(fields > 0, qPrintable(table));
        QCOMPARE(newValueRows("0100", table), fields);
        // Counts only rows whose value is null and whose field is listed in S_FIELD for the same
        // table. As this equals the full count above, no row is of another kind.
        QCOMPARE(m_db->scalar("select count(*) from S_NEWVALUE a where SUSERID='0100' and STABLE=:t and "
                              "snewvalue is null and exists(select 1 from S_FIELD b where b.STABLE=a.STABLE "
                              "and b.SFIELD=a.SFIELD)",
                              {{"t", table}})
                     .toInt(),
                 fields);
        expectedTotal += fields;
    }
    QCOMPARE(newValueRows("0100"), expectedTotal);

    logIn(); // a later login adds nothing
    QCOMPARE(newValueRows("0100"), expectedTotal);
    QCOMPARE(boxes.count(), 0);
}

// A clear-text password still logs in, and the first success replaces it in the table by its hash.
// The refused try comes first, to show that a wrong password leaves the stored text alone.
void TestLogin::clearTextPasswordIsReplacedByItsHash()
{
    ScriptedPresenter boxes;
    addUser(QStringLiteral("0100"), QStringLiteral("旧库用户"), QStringLiteral("Plain1"));
    auto storedPassword = [this] {
        return m_db->scalar("select spassword from s_user where suserid='0100'").toString();
    };
    {
        Tfrm_sys_login login;
        showDialog(login);
        enterCode(login, QStringLiteral("0100"));
        login.edtpassword->setText(QStringLiteral("plain1")); // letter case counts
        login.btnOk->click();
        QVERIFY(login.isVisible());
        QCOMPARE(storedPassword(), QStringLiteral("Plain1"));

        login.edtpassword->setText(QStringLiteral("Plain1"));
        login.btnOk->click();
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }
    const QString stored = storedPassword();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("Plain1")));
    // The upgrade has to reach the global state as well, or it would still hold the clear text.
    QCOMPARE(Globals().CurUserPassword, stored);

    // The next login checks against the hash.
    Tfrm_sys_login again;
    showDialog(again);
    enterCode(again, QStringLiteral("0100"));
    again.edtpassword->setText(QStringLiteral("Plain1"));
    again.btnOk->click();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    // What is stored is a hash by now, so this login leaves it unchanged.
    QCOMPARE(storedPassword(), stored);
    QCOMPARE(boxes.count(), 1); // the one wrong password
}

void TestLogin::emptyStoredPasswordLogsInWithAnEmptyBox_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("null") << QVariant();
    // Data functions run after initTestCase() but before init(): this hash already has the minimal
    // cost, but m_db and m_dm are not there to be used.
    QTest::newRow("hash of the empty password") << QVariant(PasswordHash::hash(QString()));
}

// Empty text, null and the hash of an empty password behave alike: "x" is refused, an empty box
// logs in, and afterwards the table holds a hash that fits the empty password. The single message
// counted at the end is the refusal of "x".
void TestLogin::emptyStoredPasswordLogsInWithAnEmptyBox()
{
    QFETCH(QVariant, stored);
    ScriptedPresenter boxes;
    addUser(QStringLiteral("0100"), QStringLiteral("无密码"), stored);
    {
        Tfrm_sys_login login;
        showDialog(login);
        enterCode(login, QStringLiteral("0100"));
        login.edtpassword->setText(QStringLiteral("x"));
        login.btnOk->click();
        QVERIFY(login.isVisible());
        login.edtpassword->clear();
        login.btnOk->click();
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }
    const QString now = m_db->scalar("select spassword from s_user where suserid='0100'").toString();
    QVERIFY(PasswordHash::isHash(now));
    QVERIFY(PasswordHash::verify(now, QString()));
    QCOMPARE(boxes.count(), 1);
}

// close(), Escape and a direct reject() each leave the dialog open, and OK does nothing while no
// user has been found. None of them may bring a message or mark the program as ended.
void TestLogin::onlyTheButtonsCloseTheDialog()
{
    ScriptedPresenter boxes;
    Tfrm_sys_login login;
    showDialog(login);
    QVERIFY(!login.close());
    QVERIFY(login.isVisible());
    QTest::keyClick(login.edtbh, Qt::Key_Escape);
    QVERIFY(login.isVisible());
    login.reject();
    QVERIFY(login.isVisible());
    login.btnOk->click(); // no user yet
    QVERIFY(login.isVisible());
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!ApplicationTerminated());
}

// Code and password are both right when the exit button is clicked, so a login would succeed. The
// click must still end as Rejected, set the termination flag, and leave both the stored password
// and S_NEWVALUE as they were.
void TestLogin::exitEndsTheProgramAndWritesNothing()
{
    ScriptedPresenter boxes;
    const QString before = m_db->scalar("select spassword from s_user where suserid='0000'").toString();
    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("0000"));
    login.edtpassword->setText(TestDatabase::adminPassword());
    login.btnCancel->click();
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Rejected));
    QVERIFY(ApplicationTerminated());
    QCOMPARE(newValueRows(QStringLiteral("0000")), 0);
    QCOMPARE(m_db->scalar("select spassword from s_user where suserid='0000'").toString(), before);
    QCOMPARE(boxes.count(), 0);
}

void TestLogin::exitWithACodeTypedTakesOneClick_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("a user") << "0000";
    QTest::newRow("no user") << "9999";
}

// A code typed, then "退  出" clicked: the program ends at that click, with no lookup and no box
// on the way that would swallow it.
void TestLogin::exitWithACodeTypedTakesOneClick()
{
    QFETCH(QString, code);
    ScriptedPresenter boxes;
    Tfrm_sys_login login;
    showDialog(login);
    login.edtbh->setFocus();
    QTest::keyClicks(login.edtbh, code);
    // A mouse press, unlike click(), can take the focus from the code box, which is the very
    // moment a lookup would start. For 9999 such a lookup would open a box.
    QTest::mouseClick(login.btnCancel, Qt::LeftButton);
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Rejected));
    QVERIFY(ApplicationTerminated());
    QCOMPARE(boxes.count(), 0);
    // Empty for 0000 too: the known code was not looked up on the way out.
    QCOMPARE(Globals().CurUserID, QString());
}

void TestLogin::failedLookupIsNoUnknownUser_data()
{
    QTest::addColumn<QString>("database"); // "closed": not open; "no user table": the lookup fails
    QTest::addColumn<QString>("says");     // the one box, its text or its start
    QTest::addColumn<QString>("codeLeft"); // what the code box holds afterwards
    // The two failures differ in the code box: it is emptied when the database is closed, and
    // keeps 0000 when the query fails.
    QTest::newRow("database not open")
        << "closed" << QStringLiteral("数据库没有打开，无法登录！\n请按“退  出”结束程序，再重新启动。")
        << QString();
    QTest::newRow("lookup fails") << "no user table" << QStringLiteral("no such table: s_user\n\rselect * from s_user")
                                  << QStringLiteral("0000");
}

// A lookup that cannot be made is never taken for an unknown user.
void TestLogin::failedLookupIsNoUnknownUser()
{
    QFETCH(QString, database);
    QFETCH(QString, says);
    QFETCH(QString, codeLeft);
    ScriptedPresenter boxes;
    // Done after init() has started the data module, so the start goes well and only the lookup
    // meets the failure.
    if (database == "closed")
        m_dm->conPublic.close();
    else
        m_dm->conPublic.execute(QStringLiteral("alter table s_user rename to s_user_gone"));
    Tfrm_sys_login login;
    showDialog(login);
    enterCode(login, QStringLiteral("0000"));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    // Only the start of the text is compared; for the failed query that is the database's own
    // message followed by the statement.
    QVERIFY2(boxes.last().text.startsWith(says), qPrintable(boxes.last().text));
    QCOMPARE(login.edtbh->text(), codeLeft);
    QCOMPARE(QApplication::focusWidget(), login.edtbh);
    QVERIFY(!login.userFound());
    // With no user found, even the right password leads nowhere, and the click adds no second box.
    login.edtpassword->setText(TestDatabase::adminPassword());
    login.btnOk->click();
    QVERIFY(login.isVisible());
    QCOMPARE(boxes.count(), 1);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
