/*
 * Drives the settings dialogs for password, backup instructions and interface look against a test
 * database, and checks what they leave in the database, in Globals() and in the widgets handed to
 * them. Before each test init() builds the database, the data module and the message box recorder;
 * cleanup() takes them down again. A dialog is either built directly and worked through its
 * methods, or opened by its Show function. That call blocks until the dialog closes, so
 * onNextModal() has to queue the user's part beforehand. Colours are compared as integers with red
 * in the lowest byte.
 */
#include "auth/password_hash.h"
#include "core/base_dm.h"
#include "core/base_form.h"
#include "core/base_var.h"
#include "core/color_carrier.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "scripted_presenter.h"
#include "settings/dlg_edit_box.h"
#include "settings/sys_bakdoc.h"
#include "settings/sys_password.h"
#include "settings/sys_uiset.h"
#include "test_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include "widgets/dbgrid.h"
#include "core/win_color.h"

#include <QtTest>
#include <functional>

namespace {

// Runs the action on the modal window that the next exec() opens.
void onNextModal(std::function<void(QWidget *)> action)
{
    // A zero timer fires on the next turn of an event loop, which is the one exec() starts, so
    // this must be called before the opener and not after it. The window may be null or another
    // dialog than expected. The actions therefore test the result of qobject_cast, which also
    // gives null for a null pointer.
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

// Reads the palette's Base role, the background of edit fields, as the same kind of integer the
// carriers and colour boxes return, so the two can be compared directly.
int baseColor(const QWidget *w)
{
    return toWinColor(w->palette().color(QPalette::Base));
}

// The three carriers of a window in their design colours.
struct Carriers {
    // Each carrier starts in its own design colour, so a carrier that nobody wrote to can be told
    // from one that was set.
    ColorCarrier selected{QStringLiteral("edtColorS"), ColorCarrier::kSelectedDesign};
    ColorCarrier form{QStringLiteral("edtColorbg1"), ColorCarrier::kFormDesign};
    ColorCarrier control{QStringLiteral("edtColorbg2"), ColorCarrier::kControlDesign};
    // The order is selected, form, control. The expected lists in the tests follow it, so changing
    // it here means changing every one of them.
    QList<int> colors() const { return {selected.color(), form.color(), control.color()}; }
};

// Same order as Carriers::colors(); equality with this list means that no carrier was touched.
const QList<int> kDesignColors = {ColorCarrier::kSelectedDesign, ColorCarrier::kFormDesign,
                                  ColorCarrier::kControlDesign};

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the slots ending in
// _data, which fill the table for the test of the same name. The helpers below are private but no
// slots, so they are not run as tests.
class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void passwordChange_data();
    void passwordChange();
    void passwordDialogClosesOnlyAfterSuccessOrCancel();
    void secondChangeChecksTheNewPassword();
    void refusedWriteKeepsTheDialogOpen();

    void backupInstructionsNameTheInstallation();
    void backupDialogColours();

    void themeFillsTheColourBoxes_data();
    void themeFillsTheColourBoxes();
    void colourBoxOpensTheColourDialog();
    void fontBoxesShowNameAndSize();
    void mainWindowGetsOnlyTheThreeColours();
    void confirmStoresTheSystemFont();
    void confirmAppliesTheGridLook();
    void failingFontUpdateStopsTheConfirmation();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

private:
    void addUser(const QString &id, const QString &stored);
    QString storedPassword(const QString &id);
    QString setting(const QString &name);

    // The data module works in the folder of the test database, so m_db has to outlive m_dm.
    // Members are destroyed in reverse order, which keeps this true even without cleanup().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
};

void TestSettingsDialogs::init()
{
    // Globals() is shared by the whole process, so values left by an earlier test are dropped
    // before anything reads them.
    Globals().reset();
    m_db = std::make_unique<TestDatabase>();
    m_dm = std::make_unique<Tfrm_base_dm>(m_db->folder());
    // The dialogs work through conPublic while the tests insert and read through m_db. Both use
    // the same database file, so each sees what the other has written.
    m_dm->conPublic.open(m_db->path(), TestDatabase::key());
    // The recorder is not passed to any dialog; its existence is enough for the message boxes to
    // end up in it. It is made anew for each test, so count() starts at 0.
    m_boxes = std::make_unique<ScriptedPresenter>();
    // The old rows go first, so that each name has exactly one row and setting() cannot pick up a
    // leftover value.
    m_db->connection().execute(QStringLiteral("delete from S_SET where SNAME in ('SYSFONTNAME','SYSFONTSIZE')"));
    m_db->insert(QStringLiteral("S_SET"), {{"SNAME", "SYSFONTNAME"}, {"SVALUE", QStringLiteral("宋体")}});
    m_db->insert(QStringLiteral("S_SET"), {{"SNAME", "SYSFONTSIZE"}, {"SVALUE", "10"}});
    // The globals repeat the two rows just written. Tests that expect no change compare both
    // places with 宋体 and 10.
    Globals().SysFontName = QStringLiteral("宋体");
    Globals().SysFontSize = 10;
}

void TestSettingsDialogs::cleanup()
{
    // Taken down in the reverse order of init(): the data module lets go of the database file
    // before the database itself goes.
    m_boxes.reset();
    m_dm.reset();
    m_db.reset();
    Globals().reset();
}

// Adds the user and makes it the one logged in. The stored value goes unchanged into both the row
// and CurUserPassword, so the caller decides whether it is a hash or clear text.
void TestSettingsDialogs::addUser(const QString &id, const QString &stored)
{
    m_db->insert(QStringLiteral("s_user"), {{"suserid", id}, {"susername", QStringLiteral("张三")}, {"spassword", stored}});
    Globals().CurUserID = id;
    Globals().CurUserPassword = stored;
}

QString TestSettingsDialogs::storedPassword(const QString &id)
{
    return m_db->scalar(QStringLiteral("select spassword from s_user where suserid=:id"), {{"id", id}}).toString();
}

QString TestSettingsDialogs::setting(const QString &name)
{
    return m_db->scalar(QStringLiteral("select SVALUE from S_SET where SNAME=:n"), {{"n", name}}).toString();
}

// ---------------------------------------------------------------------------------------
// Password

void TestSettingsDialogs::passwordChange_data()
{
    // storedAsHash decides how the current password lies in the table before the change. The
    // message column is more than the expected text: passwordChange() also chooses by it which end
    // state to check.
    QTest::addColumn<bool>("storedAsHash");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("typedOld");
    QTest::addColumn<QString>("typedNew");
    QTest::addColumn<QString>("typedAgain");
    QTest::addColumn<QString>("message");

    QTest::newRow("changed") << true << "Alt-1" << "Alt-1" << "Neu-2" << "Neu-2" << "密码修改成功！";
    // Only the case of the first letter differs, so a comparison that ignores case would let this
    // row through as a success.
    QTest::newRow("old password in another case") << true << "Alt-1" << "alt-1" << "Neu-2" << "Neu-2"
                                                   << "原密码不正确！";
    QTest::newRow("confirmation in another case") << true << "Alt-1" << "Alt-1" << "Neu-2" << "neu-2"
                                                  << "确认密码不一致！";
    // Two empty boxes agree with each other, and an empty new password is accepted and hashed like
    // any other.
    QTest::newRow("empty new password") << true << "Alt-1" << "Alt-1" << "" << "" << "密码修改成功！";
    // A password stored without hashing still opens the change, and passwordChange() then requires
    // a hash in its place. The next row shows that the clear text comparison minds the case as
    // well: ALT1 does not pass for alt1.
    QTest::newRow("clear text of an older database") << false << "alt1" << "alt1" << "Neu-2" << "Neu-2"
                                                     << "密码修改成功！";
    QTest::newRow("clear text, wrong case") << false << "alt1" << "ALT1" << "Neu-2" << "Neu-2"
                                            << "原密码不正确！";
}

void TestSettingsDialogs::passwordChange()
{
    QFETCH(bool, storedAsHash);
    QFETCH(QString, current);
    QFETCH(QString, typedOld);
    QFETCH(QString, typedNew);
    QFETCH(QString, typedAgain);
    QFETCH(QString, message);
    const QString before = storedAsHash ? PasswordHash::hash(current) : current;
    addUser(QStringLiteral("0007"), before);
    // A second user's row serves as a control: an update that lacks its condition on the user
    // would alter this one too.
    const QString adminBefore = storedPassword(QStringLiteral("0000"));

    Tfrm_sys_password dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设置密码"));
    for (QLineEdit *edit : {dialog.Edit1, dialog.edit2, dialog.edit3}) {
        QCOMPARE(edit->maxLength(), 20);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    }
    dialog.Edit1->setText(typedOld);
    dialog.edit2->setText(typedNew);
    dialog.edit3->setText(typedAgain);
    // Calls the handler directly, so the outcome does not depend on focus or on the window being
    // active.
    dialog.btnOkClick();

    // One box per attempt: the checks stop at the first failure, and a success is reported once.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Info);
    QCOMPARE(m_boxes->last().caption, QStringLiteral("提示"));
    QCOMPARE(m_boxes->last().text, message);
    const QString after = storedPassword(QStringLiteral("0007"));
    QCOMPARE(storedPassword(QStringLiteral("0000")), adminBefore);

    if (message == QStringLiteral("密码修改成功！")) {
        QVERIFY(PasswordHash::isHash(after));
        // The new password must not be readable in the stored value. The empty one is exempt,
        // because every string contains the empty string and the first half would fail for it.
        QVERIFY(!after.contains(typedNew) || typedNew.isEmpty());
        QVERIFY(PasswordHash::verify(after, typedNew));
        // Guards against a verify() that says yes to anything; in the successful rows the old and
        // new passwords differ.
        QVERIFY(!PasswordHash::verify(after, current));
        // The session has to hold the new hash as well, because the next change in the same
        // session is checked against the new password.
        QCOMPARE(Globals().CurUserPassword, after);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        return;
    }
    // A refused attempt leaves the row and the session value exactly as they were, and the dialog
    // stays open for another try.
    QCOMPARE(after, before);
    QCOMPARE(Globals().CurUserPassword, before);
    QVERIFY(dialog.isVisible());
    // What is cleared depends on the mistake. A wrong old password empties only its own box and
    // keeps the new one; a failed confirmation keeps the old password and empties both new boxes.
    if (message == QStringLiteral("原密码不正确！")) {
        QCOMPARE(dialog.Edit1->text(), QString());
        QCOMPARE(dialog.edit2->text(), typedNew);
    } else {
        QCOMPARE(dialog.Edit1->text(), typedOld);
        QCOMPARE(dialog.edit2->text(), QString());
        QCOMPARE(dialog.edit3->text(), QString());
    }
}

void TestSettingsDialogs::passwordDialogClosesOnlyAfterSuccessOrCancel()
{
    addUser(QStringLiteral("0007"), PasswordHash::hash(QStringLiteral("pw")));
    const QString before = storedPassword(QStringLiteral("0007"));
    Tfrm_sys_password dialog;
    dialog.show();
    // Key events need a window that is really on the screen, so the test waits for it before
    // sending Escape.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    dialog.close(); // the close box
    QVERIFY(dialog.isVisible());
    // Escape normally rejects a QDialog; here it must have no effect.
    QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    dialog.Edit1->setText(QStringLiteral("wrong"));
    // A refused attempt must not unlock closing either.
    dialog.btnOkClick();
    QVERIFY(dialog.isVisible());

    // "取消" closes without writing.
    dialog.btnCancelClick();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedPassword(QStringLiteral("0007")), before);
}

void TestSettingsDialogs::secondChangeChecksTheNewPassword()
{
    addUser(QStringLiteral("0007"), PasswordHash::hash(QStringLiteral("first")));

    // The entry procedure: the dialog in the opener's colour, answered while it runs.
    int formColor = -1;
    // The lambda runs while ShowChangePassword() is still blocked below. It has to end with
    // something that closes the dialog, or that call does not return.
    onNextModal([&formColor](QWidget *w) {
        auto *dialog = qobject_cast<Tfrm_sys_password *>(w);
        if (!dialog)
            return;
        formColor = dialog->formColor();
        dialog->close(); // refused, and the user's row closed: the change below reopens it
        dialog->Edit1->setText(QStringLiteral("first"));
        dialog->edit2->setText(QStringLiteral("second"));
        dialog->edit3->setText(QStringLiteral("second"));
        dialog->btnOk->click();
    });
    ShowChangePassword(0x00A9DCCB);
    QCOMPARE(formColor, 0x00A9DCCB);
    QCOMPARE(m_boxes->last().text, QStringLiteral("密码修改成功！"));

    // Before the next login: only the new password counts as the old one.
    Tfrm_sys_password dialog;
    dialog.show();
    dialog.Edit1->setText(QStringLiteral("first"));
    // Both new boxes are empty and therefore equal, so a mismatch message is out of the question
    // and the box can only be about the old password.
    dialog.btnOkClick();
    QCOMPARE(m_boxes->last().text, QStringLiteral("原密码不正确！"));
    // Same dialog, second attempt: the refusal before must not stand in the way of a correct
    // entry.
    dialog.Edit1->setText(QStringLiteral("second"));
    dialog.edit2->setText(QStringLiteral("third"));
    dialog.edit3->setText(QStringLiteral("third"));
    dialog.btnOkClick();
    QCOMPARE(m_boxes->last().text, QStringLiteral("密码修改成功！"));
    QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("0007")), QStringLiteral("third")));

    // Without a colour the dialog keeps its design colour.
    onNextModal([&formColor](QWidget *w) {
        auto *dialog = qobject_cast<Tfrm_sys_password *>(w);
        if (!dialog)
            return;
        formColor = dialog->formColor();
        dialog->btnCancel->click();
    });
    ShowChangePassword();
    // formColor still held 0x00A9DCCB from the first opening, so this also fails if the second
    // dialog was not reached.
    QCOMPARE(formColor, Tfrm_base_form::kDesignColor);
}

void TestSettingsDialogs::refusedWriteKeepsTheDialogOpen()
{
    // Hashed once and kept, because the test compares the session value with this very string at
    // the end.
    const QString before = PasswordHash::hash(QStringLiteral("pw"));
    addUser(QStringLiteral("0007"), before);
    Tfrm_sys_password dialog;
    dialog.show();
    // The administrator removes the user meanwhile.
    m_db->connection().execute(QStringLiteral("delete from s_user where suserid='0007'"));
    // The old password is right, so the attempt gets past the checks and fails only when writing,
    // as no row is left to update.
    dialog.Edit1->setText(QStringLiteral("pw"));
    dialog.edit2->setText(QStringLiteral("new"));
    dialog.edit3->setText(QStringLiteral("new"));
    dialog.btnOkClick();

    QCOMPARE(m_boxes->count(), 1);
    // Error and not Info: the wrong entries in passwordChange() are reported as Info, a failed
    // write is set apart from them.
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QVERIFY(dialog.isVisible());
    // The dialog may be closed only after a success or a cancel, and a failed write counts as
    // neither.
    QVERIFY(!dialog.closeAllowed());
    // The session keeps the old hash, so it does not run ahead of a database that took nothing.
    QCOMPARE(Globals().CurUserPassword, before);
    // The write must not bring the removed user back as a new row.
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from s_user where suserid='0007'")).toInt(), 0);
}

// ---------------------------------------------------------------------------------------
// Backup instructions

void TestSettingsDialogs::backupInstructionsNameTheInstallation()
{
    // Both paths have to be set before the dialog is built, because the text is put together from
    // them.
    Globals().AppDir = QStringLiteral("/srv/da");
    Globals().UiIniPath = QStringLiteral("/srv/da/tolm130.ini");
    Tfrm_sys_bakdoc dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("备份与恢复数据"));
    const QStringList lines = dialog.Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines, Tfrm_sys_bakdoc::instructionLines());

    QCOMPARE(lines.first(), QStringLiteral("〖说明〗"));
    // Gives the first line with this beginning, or an empty string if there is none, which then
    // fails the comparison or the size check.
    const auto lineStarting = [&lines](const QString &start) {
        for (const QString &line : lines)
            if (line.startsWith(start))
                return line;
        return QString();
    };
    QVERIFY(lines.contains(QStringLiteral("〖备份〗")));
    QVERIFY(lines.contains(QStringLiteral("〖恢复〗")));
    QVERIFY(lines.contains(QStringLiteral("〖提示〗")));
    // The line straight after the heading names the folder to copy, and it ends with AppDir
    // itself, without a trailing slash.
    QVERIFY(lines.at(lines.indexOf(QStringLiteral("〖备份〗")) + 1).endsWith(QStringLiteral("系统文件夹/srv/da")));
    // The 为 belongs to the search text: the line about tolm130.ini also begins with "
    // /srv/da/tolm" and would otherwise match too.
    QCOMPARE(lineStarting(QStringLiteral(" /srv/da/tolm为")), QStringLiteral(" /srv/da/tolm为系统运行文件, 可桌面上作个快捷方式。"));
    QCOMPARE(lineStarting(QStringLiteral(" /srv/da/data130.dbf")), QStringLiteral(" /srv/da/data130.dbf为系统数据库文件。"));
    const QString key = lineStarting(QStringLiteral(" /srv/da/data130.key为数据库密钥文件"));
    QVERIFY(key.contains(QStringLiteral("数据库无法打开")));
    QVERIFY(key.contains(QStringLiteral("随文件夹复制")));
    QVERIFY(lineStarting(QStringLiteral(" 若密钥由TOLM_DB_KEY")).size() > 0);
    QCOMPARE(lineStarting(QStringLiteral(" /srv/da/*_UPFILE")), QStringLiteral(" /srv/da/*_UPFILE目录为系统附件存放文件夹。"));
    QCOMPARE(lineStarting(QStringLiteral(" /srv/da/tolm130.ini")),
             QStringLiteral(" /srv/da/tolm130.ini为界面设置文件，删除此文件可初始化系统界面。"));
    QCOMPARE(lines.last(), QStringLiteral(" 更多问题可联系我们！"));
    for (const QString &line : lines) {
        // Paths appear with forward slashes and the program without an extension. The offending
        // line is printed when this fails.
        QVERIFY2(!line.contains(QLatin1Char('\\')) && !line.contains(QStringLiteral(".exe")), qPrintable(line));
    }
}

void TestSettingsDialogs::backupDialogColours()
{
    // The -1 stands for "not looked at"; no colour read from a dialog gives it, so a dialog that
    // failed to open shows up in the comparisons.
    struct Seen {
        int form = -1, memo = -1;
        QString text;
    } seen;
    const auto look = [&seen](QWidget *w) {
        auto *dialog = qobject_cast<Tfrm_sys_bakdoc *>(w);
        if (!dialog)
            return;
        seen.form = dialog->formColor();
        seen.memo = baseColor(dialog->Memo1);
        // The text is read before anything is appended. The second opening therefore shows whether
        // the words typed in the first one survived.
        seen.text = dialog->Memo1->toPlainText();
        dialog->Memo1->appendPlainText(QStringLiteral("typed by the user"));
        // Unlike the password dialog this one gives way to close(), which ends the opener's
        // exec().
        dialog->close();
    };

    onNextModal(look);
    ShowBackupHelp(0x00A9DCCB, 0x00EDFAF5);
    QCOMPARE(seen.form, 0x00A9DCCB);
    QCOMPARE(seen.memo, 0x00EDFAF5);

    onNextModal(look);
    ShowBackupHelp();
    // Without arguments the form falls back to a fixed colour and the memo to the application's
    // button colour, so the latter has to be read from the palette.
    QCOMPARE(seen.form, 0x00ECD5BC);
    QCOMPARE(seen.memo, toWinColor(QApplication::palette().color(QPalette::Button)));
    QVERIFY(!seen.text.contains(QStringLiteral("typed by the user")));
}

// ---------------------------------------------------------------------------------------
// Interface settings

void TestSettingsDialogs::themeFillsTheColourBoxes_data()
{
    QTest::addColumn<QString>("theme");
    // Three values describe a theme, as several boxes share one. The first goes to dbdlgColorTT
    // and dbdlgColorbg1, the second to dbdlgColorTO, TE, TSum and bg2, the third to dbdlgColorTS
    // alone.
    QTest::addColumn<int>("titleAndForm");
    QTest::addColumn<int>("rowsAndControl");
    QTest::addColumn<int>("selected");
    QTest::newRow("Windows经典") << "Windows经典" << 0xF0F0F0 << 0xFFFFFF << 0xF0F0F0;
    // Blue is in the highest byte: 0xECD5BC is red 0xBC, green 0xD5, blue 0xEC, that is
    // QColor(188, 213, 236).
    QTest::newRow("天空蓝") << "天空蓝" << 0xECD5BC << 0xFAF2EB << 0xF5EADC;
    QTest::newRow("护眼绿") << "护眼绿" << 0xA9DCCB << 0xEDFAF5 << 0xCAEADF;
    QTest::newRow("公主粉") << "公主粉" << 0xDBDBFF << 0xFAFAFF << 0xF2F2FF;
    QTest::newRow("蓝灰色") << "蓝灰色" << 0xF1E2DC << 0xFAF5F3 << 0xFFE6E6;
}

void TestSettingsDialogs::themeFillsTheColourBoxes()
{
    QFETCH(QString, theme);
    QFETCH(int, titleAndForm);
    QFETCH(int, rowsAndControl);
    QFETCH(int, selected);

    Tfrm_sys_uiset dialog;
    QCOMPARE(dialog.dbcb1->count(), 5);
    // No theme is chosen at first, so picking any of the five, even the one at index 0, is a
    // change and fires the combo box's signal.
    QCOMPARE(dialog.dbcb1->currentIndex(), -1);
    // The first two ticks are set to the opposite of what a theme sets, so that its effect can be
    // seen. The sum row and the height get values that a theme must leave alone.
    dialog.chkT->setChecked(false);
    dialog.chkT3D->setChecked(true);
    dialog.chkTsum->setChecked(true);
    dialog.dbspHeight->setValue(40);

    // findText() gives -1 for an unknown name; the index would then stay at -1 and the colour
    // checks below would fail.
    dialog.dbcb1->setCurrentIndex(dialog.dbcb1->findText(theme));
    QCOMPARE(dialog.dbdlgColorTT->color(), titleAndForm);
    QCOMPARE(dialog.dbdlgColorbg1->color(), titleAndForm);
    for (DlgEditBox *box : {dialog.dbdlgColorTO, dialog.dbdlgColorTE, dialog.dbdlgColorTSum, dialog.dbdlgColorbg2})
        QCOMPARE(box->color(), rowsAndControl);
    QCOMPARE(dialog.dbdlgColorTS->color(), selected);
    QCOMPARE(baseColor(dialog.dbdlgColorTS->edit()), selected); // shown as the box's background
    QVERIFY(dialog.chkT->isChecked());
    QVERIFY(!dialog.chkT3D->isChecked());
    QVERIFY(dialog.chkTsum->isChecked()); // nothing else changes
    QCOMPARE(dialog.dbspHeight->value(), 40);
}

void TestSettingsDialogs::colourBoxOpensTheColourDialog()
{
    Carriers carriers;
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(&carriers.selected, &carriers.form, &carriers.control);
    dialog.dbcb1->setCurrentIndex(dialog.dbcb1->findText(QStringLiteral("护眼绿")));

    QColor preset;
    onNextModal([&preset](QWidget *w) {
        auto *colors = qobject_cast<QColorDialog *>(w);
        if (!colors)
            return;
        // Read before the new colour is set, to see that the dialog opens with the box's present
        // colour and not with a default.
        preset = colors->currentColor();
        colors->setCurrentColor(QColor(1, 2, 3));
        colors->accept();
    });
    dialog.dbdlgColorTS->button()->click();
    QCOMPARE(toWinColor(preset), 0x00CAEADF);
    // QColor(1, 2, 3) becomes 3 * 65536 + 2 * 256 + 1, which is 0x00030201.
    QCOMPARE(dialog.dbdlgColorTS->color(), 0x00030201);

    onNextModal([](QWidget *w) {
        if (auto *colors = qobject_cast<QColorDialog *>(w)) {
            // This colour must be dropped by the reject(). It differs from the one in the box, so
            // a box that took it anyway would be noticed.
            colors->setCurrentColor(QColor(9, 9, 9));
            colors->reject();
        }
    });
    // This time the dialog is opened by calling the handler, not through the button.
    dialog.dbdlgColorTSCustomDlg();
    QCOMPARE(dialog.dbdlgColorTS->color(), 0x00030201);

    // The box changed after the theme is what is applied.
    dialog.ConfirmMainUISettings(nullptr, &carriers.selected, &carriers.form, &carriers.control);
    // Only the first colour comes from the colour dialog; the other two are still those of the
    // theme 护眼绿.
    QCOMPARE(carriers.colors(), QList<int>({0x00030201, 0x00A9DCCB, 0x00EDFAF5}));
}

void TestSettingsDialogs::fontBoxesShowNameAndSize()
{
    Tfrm_sys_uiset dialog;
    QCOMPARE(dialog.dbdlgFontSYS->text(), QString()); // empty until loaded
    dialog.LoadSystemFont();
    QCOMPARE(dialog.dbdlgFontSYS->text(), QStringLiteral("宋体_10"));

    QFont pixels(QStringLiteral("微软雅黑"));
    // A font sized in pixels reports no point size, so the box has to convert it. At 96 dpi this
    // is 96 * 12 / 72 = 16 pixels, which goes back to 16 * 72 / 96 = 12 points.
    pixels.setPixelSize(dialog.logicalDpiY() * 12 / 72); // 12 points
    dialog.setTitleFont(pixels);
    QCOMPARE(dialog.dbdlgFontTT->text(), QStringLiteral("微软雅黑_12"));

    QFont chosen;
    onNextModal([&chosen](QWidget *w) {
        auto *fonts = qobject_cast<QFontDialog *>(w);
        if (!fonts)
            return;
        QFont f(QStringLiteral("Noto Sans Mono CJK SC"));
        f.setPointSize(16);
        fonts->setCurrentFont(f);
        fonts->accept();
        // selectedFont() is filled only by accept(), so it is read afterwards. The comparison uses
        // this result and not the requested name, because the dialog may settle on another family
        // where the font is not installed.
        chosen = fonts->selectedFont();
    });
    dialog.dbdlgFontSYS->button()->click();
    QCOMPARE(dialog.systemFont().family(), chosen.family());
    QCOMPARE(dialog.dbdlgFontSYS->text(), chosen.family() + QStringLiteral("_16"));
}

void TestSettingsDialogs::mainWindowGetsOnlyTheThreeColours()
{
    Carriers carriers;
    // A form colour other than the design colour proves that the dialog reads it from the carrier.
    carriers.form.setColor(0x00112233);
    QWidget toolPanel;
    bool loadedAsMain = false;
    onNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<Tfrm_sys_uiset *>(w);
        if (!dialog)
            return;
        // Collected in one flag and verified after the opener returns: a failing QVERIFY in here
        // would leave only the lambda, before btn1 is clicked. Opened for the main window, the
        // dialog has just the three colours; the fonts are empty, the ticks are off and the height
        // is 25.
        loadedAsMain = dialog->formColor() == 0x00112233 && dialog->dbdlgColorbg1->color() == 0x00112233
                       && dialog->dbdlgColorTS->color() == ColorCarrier::kSelectedDesign
                       && dialog->dbdlgColorbg2->color() == ColorCarrier::kControlDesign
                       && dialog->dbdlgFontSYS->text().isEmpty() && dialog->dbdlgFontTT->text().isEmpty()
                       && !dialog->chkT->isChecked() && !dialog->chkTsum->isChecked()
                       && dialog->dbspHeight->value() == 25;
        dialog->dbcb1->setCurrentIndex(dialog->dbcb1->findText(QStringLiteral("护眼绿")));
        QFont f(QStringLiteral("Noto Serif CJK SC"));
        f.setPointSize(15);
        // A font is set on purpose although the main window has no use for it; the checks at the
        // end show that it goes nowhere.
        dialog->setSystemFont(f);
        dialog->btn1->click();
    });
    ShowMainUISettings(&toolPanel, &carriers.selected, &carriers.form, &carriers.control);

    QVERIFY(loadedAsMain);
    QCOMPARE(carriers.colors(), QList<int>({0x00CAEADF, 0x00A9DCCB, 0x00EDFAF5}));
    QCOMPARE(toWinColor(toolPanel.palette().color(QPalette::Window)), 0x00A9DCCB);
    // A child widget does not paint its palette's window colour unless this is on, so setting the
    // palette alone would not be enough.
    QVERIFY(toolPanel.autoFillBackground());
    // The font chosen there is neither applied nor stored.
    QCOMPARE(Globals().SysFontName, QStringLiteral("宋体"));
    QCOMPARE(Globals().SysFontSize, 10);
    QCOMPARE(setting(QStringLiteral("SYSFONTNAME")), QStringLiteral("宋体"));
    QCOMPARE(m_boxes->count(), 0);
}

void TestSettingsDialogs::confirmStoresTheSystemFont()
{
    Carriers carriers;
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(&carriers.selected, &carriers.form, &carriers.control);
    dialog.LoadSystemFont();
    dialog.dbcb1->setCurrentIndex(dialog.dbcb1->findText(QStringLiteral("护眼绿")));
    QFont f(QStringLiteral("Noto Serif CJK SC"));
    f.setPointSize(12);
    dialog.setSystemFont(f);

    // A null grid is allowed: the grid part is left out, while the font and the colours are still
    // applied.
    QVERIFY(dialog.ConfirmUISettings(nullptr, &carriers.selected, &carriers.form, &carriers.control));
    QCOMPARE(m_boxes->count(), 0);
    QCOMPARE(Globals().SysFontName, QStringLiteral("Noto Serif CJK SC"));
    QCOMPARE(Globals().SysFontSize, 12);
    // The font has to arrive in S_SET as well as in Globals(): the one is kept in the database,
    // the other serves the running program.
    QCOMPARE(setting(QStringLiteral("SYSFONTNAME")), QStringLiteral("Noto Serif CJK SC"));
    QCOMPARE(setting(QStringLiteral("SYSFONTSIZE")), QStringLiteral("12"));
    QCOMPARE(carriers.colors(), QList<int>({0x00CAEADF, 0x00A9DCCB, 0x00EDFAF5}));
    // The form colour's box carries the system font as well.
    QCOMPARE(carriers.form.font().family(), QStringLiteral("Noto Serif CJK SC"));
    QCOMPARE(carriers.form.font().pointSize(), 12);

    // A window made afterwards takes the new font.
    Tfrm_base_form later;
    QCOMPARE(later.font().family(), QStringLiteral("Noto Serif CJK SC"));
    QCOMPARE(later.font().pointSize(), 12);
}

void TestSettingsDialogs::confirmAppliesTheGridLook()
{
    Carriers carriers;
    DbGrid grid;
    // A footer row and active sums are what the tick of chkTsum is read from below.
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(&carriers.selected, &carriers.form, &carriers.control);
    dialog.LoadSystemFont();
    dialog.LoadFromGrid(&grid);
    QVERIFY(dialog.chkTsum->isChecked());
    // Chosen after LoadFromGrid(), so that the theme replaces the loaded colours and not the other
    // way round.
    dialog.dbcb1->setCurrentIndex(dialog.dbcb1->findText(QStringLiteral("护眼绿")));
    dialog.chkTno->setChecked(true);
    QVERIFY(dialog.ConfirmUISettings(&grid, &carriers.selected, &carriers.form, &carriers.control));
    // The title colour of 护眼绿 goes to the fixed cells; the rows, the footer and the empty area all
    // take its row colour.
    QCOMPARE(toWinColor(grid.fixedColor()), 0x00A9DCCB);
    QCOMPARE(toWinColor(grid.oddRowColor()), 0x00EDFAF5);
    QCOMPARE(toWinColor(grid.evenRowColor()), 0x00EDFAF5);
    QCOMPARE(toWinColor(grid.footerColor()), 0x00EDFAF5);
    QCOMPARE(toWinColor(grid.color()), 0x00EDFAF5);
    // The theme has ticked chkT and unticked chkT3D, which the grid shows as flat and without
    // Fixed3D.
    QVERIFY(grid.isFlat());
    QVERIFY(!grid.testOption(DbGrid::Fixed3D));
    QVERIFY(grid.testOption(DbGrid::ShowRecNo));
    QCOMPARE(grid.footerRowCount(), 1);
    QVERIFY(grid.sumListActive()); // left as it was: the opener switches sums on and off

    // Unticking the sum row removes it and stops the sums.
    Tfrm_sys_uiset again;
    // The second dialog starts from the grid as the first one left it, and no theme is chosen. The
    // sum row's tick is thus the one thing changed by hand.
    again.LoadCarriers(&carriers.selected, &carriers.form, &carriers.control);
    again.LoadSystemFont();
    again.LoadFromGrid(&grid);
    again.chkTsum->setChecked(false);
    QVERIFY(again.ConfirmUISettings(&grid, &carriers.selected, &carriers.form, &carriers.control));
    QCOMPARE(grid.footerRowCount(), 0);
    QVERIFY(!grid.sumListActive());
}

void TestSettingsDialogs::failingFontUpdateStopsTheConfirmation()
{
    Carriers carriers;
    Tfrm_sys_uiset dialog;
    dialog.LoadCarriers(&carriers.selected, &carriers.form, &carriers.control);
    // The theme makes the boxes differ from the carriers, so colours applied in spite of the
    // failure would show.
    dialog.dbcb1->setCurrentIndex(dialog.dbcb1->findText(QStringLiteral("公主粉")));
    dialog.setSystemFont(QFont(QString(300, QLatin1Char('x')))); // longer than SVALUE takes

    QVERIFY(!dialog.ConfirmUISettings(nullptr, &carriers.selected, &carriers.form, &carriers.control));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    // The message carries the statement that failed.
    QVERIFY(m_boxes->last().text.contains(QStringLiteral("update S_SET")));
    // Name and size stay together: neither row may change when one of them cannot be written.
    QCOMPARE(setting(QStringLiteral("SYSFONTNAME")), QStringLiteral("宋体"));
    QCOMPARE(setting(QStringLiteral("SYSFONTSIZE")), QStringLiteral("10"));
    // A font that cannot be stored keeps the colours from being applied as well, so the user does
    // not get half of the settings.
    QCOMPARE(carriers.colors(), kDesignColors);
}

void TestSettingsDialogs::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("list window, 取消") << false << false;
    QTest::newRow("list window, close box") << false << true;
    QTest::newRow("main window, 取消") << true << false;
}

void TestSettingsDialogs::cancelChangesNothing()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, closeBox);
    Carriers carriers;
    QWidget toolPanel;
    // The panel's colour depends on the platform's style, so it is read and not written down as a
    // constant.
    const QColor panelBefore = toolPanel.palette().color(QPalette::Window);
    // Everything below expects no change, which would also hold if the dialog had not opened at
    // all. This flag rules that out.
    bool seen = false;
    onNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<Tfrm_sys_uiset *>(w);
        if (!dialog)
            return;
        seen = true;
        // Both a theme and a font are changed first, so that cancelling has something to throw
        // away.
        dialog->dbcb1->setCurrentIndex(dialog->dbcb1->findText(QStringLiteral("护眼绿")));
        dialog->setSystemFont(QFont(QStringLiteral("Noto Serif CJK SC"), 14));
        if (closeBox)
            dialog->close();
        else
            dialog->btn2->click();
    });
    // Either opener blocks until the queued action has closed its dialog. The list window's one
    // takes a grid too, which is null here.
    if (mainWindow)
        ShowMainUISettings(&toolPanel, &carriers.selected, &carriers.form, &carriers.control);
    else
        ShowUISettings(&toolPanel, nullptr, &carriers.selected, &carriers.form, &carriers.control);

    QVERIFY(seen);
    QCOMPARE(carriers.colors(), kDesignColors);
    QCOMPARE(toolPanel.palette().color(QPalette::Window), panelBefore);
    QCOMPARE(Globals().SysFontName, QStringLiteral("宋体"));
    QCOMPARE(Globals().SysFontSize, 10);
    QCOMPARE(setting(QStringLiteral("SYSFONTNAME")), QStringLiteral("宋体"));
    QCOMPARE(setting(QStringLiteral("SYSFONTSIZE")), QStringLiteral("10"));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settings_dialogs.moc"
