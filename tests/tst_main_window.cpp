/*
 * Clicks and triggers the main window's commands on a database made anew for each test and data
 * row, then reads the widgets, the globals, the tables and the layout file. No login takes place
 * at the start: setUser() writes the user and the category flags straight into Globals(), and a
 * test that wants another user calls it before building the window. Commands that open a modal
 * dialog do not return until it closes, so a WindowDriver or RejectModalDialogs must exist before
 * the trigger. In the same way, answers to message boxes are queued in the ScriptedPresenter
 * before the click that asks.
 */
#include "core/app_icons.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/builtin_pictures.h"
#include "core/catalogue_services.h"
#include "core/color_carrier.h"
#include "core/main_window_parts.h"
#include "core/startup.h"
#include "core/sys_about.h"
#include "core/sys_login.h"
#include "core/sys_main.h"
#include "core/status_panels.h"
#include "auth/password_hash.h"
#include "db/database_key.h"
#include "scripted_presenter.h"
#include "program_fixture.h"
#include "test_database.h"
#include "window_driver.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>
#include <QApplication>
#include <QCursor>
#include <QtTest>
#include <sys/stat.h>

// The main window over a real database: the category buttons and commands by the user's
// rights, the exit question, the stored layout, the background picture, the system-name,
// theme and re-login commands and the about box.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PasswordHash::setCost(PasswordHash::Cost::Minimal); }
    void init();
    void cleanup();

    void categoryButtonsFollowTheRights_data();
    void categoryButtonsFollowTheRights();
    void userSettingsOnlyForTheAdministrator_data();
    void userSettingsOnlyForTheAdministrator();
    void menusAndStatusBar();
    void categoryButtonOpensItsWindow();
    void exitAsksFirst_data();
    void exitAsksFirst();
    void closeBoxAsksOnce();
    void layoutIsStoredAndRestored();
    void backgroundPicture();
    void unreadablePictureKeepsThePreviousOne();
    void picturesOnlyFromRegularFiles_data();
    void picturesOnlyFromRegularFiles();
    void systemNameCommandReadsTheNamesAgain();
    void themeCommandPaintsTheToolbar();
    void menuButtonsLowerWhenTheirMenuCloses();
    void commandIconsAreNotErrorSigns();
    void usersCommandOpensTheUsersDialog();
    void reloginAsAnotherUser();
    void reloginExitEndsTheProgram();
    void aboutBox_data();
    void aboutBox();

private:
    void setUser(const QString &id, const QString &name, const QList<int> &categoryFlags);
    void showWindow(Tfrm_sys_main &w);
    // The captions of the category buttons that show, from left to right.
    QStringList shownCategoryButtons(const Tfrm_sys_main &w) const;
    QString iniText() const;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestMainWindow::init()
{
    Globals().reset();
    ClearTermination();
    m_db = std::make_unique<TestDatabase>();
    qputenv(db::DatabaseKey::environmentVariable(), TestDatabase::keySetting());
    m_dm = std::make_unique<Tfrm_base_dm>(m_db->folder());
    m_dm->DataModuleCreate();
    // Takes the place of a login: the administrator with all six categories switched on.
    setUser(QStringLiteral("0000"), QStringLiteral("系统管理员"), {1, 1, 1, 1, 1, 1});
}

void TestMainWindow::cleanup()
{
    StopProgram(m_db, m_dm);
    ClearTermination();
    // The opener is global, and the one set in categoryButtonOpensItsWindow() refers to a list
    // local to that test, so it must not outlive it.
    SetCategoryWindowOpener({});
}

// Flags in the order W, Z, N, O, X, Y.
void TestMainWindow::setUser(const QString &id, const QString &name, const QList<int> &categoryFlags)
{
    AppGlobals &g = Globals();
    g.CurUserID = id;
    g.CurUserName = name;
    // Starts from a fresh record, so rights outside the six categories do not carry over from an
    // earlier call.
    g.UserRights = UserRights();
    // The list must have six entries, as at() does not allow an index beyond the end.
    g.UserRights.irw = categoryFlags.at(0);
    g.UserRights.irz = categoryFlags.at(1);
    g.UserRights.irn = categoryFlags.at(2);
    g.UserRights.iro = categoryFlags.at(3);
    g.UserRights.irx = categoryFlags.at(4);
    g.UserRights.iry = categoryFlags.at(5);
}

// Waits until the window is exposed rather than active, as the tests send it no keys.
void TestMainWindow::showWindow(Tfrm_sys_main &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

QStringList TestMainWindow::shownCategoryButtons(const Tfrm_sys_main &w) const
{
    QList<QToolButton *> shown;
    for (Category c : kAllCategories) {
        QToolButton *b = w.categoryButton(c);
        // isVisibleTo() tells whether the button would show if the window did, so a hidden main
        // window does not change the answer. A button that shows but is disabled is left out.
        if (b->isVisibleTo(const_cast<Tfrm_sys_main *>(&w)) && b->isEnabled())
            shown << b;
    }
    // The loop above goes by category, not by place. Sorting by x gives the order the user sees,
    // so a button in the wrong spot fails the comparison as well.
    std::sort(shown.begin(), shown.end(), [](QToolButton *a, QToolButton *b) { return a->x() < b->x(); });
    QStringList names;
    // Joins object name and caption, as in "tlbSYS1=文书档案管理", so a right caption on the wrong
    // button is noticed.
    for (QToolButton *b : shown)
        names << b->objectName() + QLatin1Char('=') + b->text();
    return names;
}

// A file that cannot be opened gives an empty text, so for the callers a missing file looks like
// one without the wanted key.
QString TestMainWindow::iniText() const
{
    QFile file(Globals().UiIniPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestMainWindow::categoryButtonsFollowTheRights_data()
{
    QTest::addColumn<QList<int>>("flags"); // W, Z, N, O, X, Y
    QTest::addColumn<QStringList>("shown");
    // Button numbers do not follow the flag order: W, Z, N, O, X and Y belong to tlbSYS1, 4, 2, 5,
    // 3 and 6, which is also their order from left to right.
    QTest::newRow("all") << QList<int>{1, 1, 1, 1, 1, 1}
                         << QStringList{"tlbSYS1=文书档案管理", "tlbSYS4=文件档案管理", "tlbSYS2=科技档案管理",
                                        "tlbSYS5=工程项目档案管理", "tlbSYS3=会计档案管理", "tlbSYS6=其它档案管理"};
    QTest::newRow("X and Y off") << QList<int>{1, 1, 1, 1, 0, 0}
                                 << QStringList{"tlbSYS1=文书档案管理", "tlbSYS4=文件档案管理", "tlbSYS2=科技档案管理",
                                                "tlbSYS5=工程项目档案管理"};
    // A flag of 2 shows the button just as 1 does.
    QTest::newRow("only O, flag 2") << QList<int>{0, 0, 0, 2, 0, 0} << QStringList{"tlbSYS5=工程项目档案管理"};
    QTest::newRow("none") << QList<int>{0, 0, 0, 0, 0, 0} << QStringList{};
}

void TestMainWindow::categoryButtonsFollowTheRights()
{
    QFETCH(QList<int>, flags);
    QFETCH(QStringList, shown);
    setUser(QStringLiteral("0100"), QStringLiteral("张三"), flags);
    Tfrm_sys_main w;
    showWindow(w);
    QCOMPARE(shownCategoryButtons(w), shown);
    // Hiding is not enough, since click() still works on a hidden button that is enabled; each
    // hidden button must be disabled too.
    for (Category c : kAllCategories) {
        if (!w.categoryButton(c)->isVisibleTo(&w))
            QVERIFY(!w.categoryButton(c)->isEnabled());
    }
}

void TestMainWindow::userSettingsOnlyForTheAdministrator_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("administrator") << "0000" << true;
    QTest::newRow("other user") << "0100" << false;
    // The code is compared as it stands: with a trailing blank it is no longer the
    // administrator's.
    QTest::newRow("code with a blank") << "0000 " << false;
}

void TestMainWindow::userSettingsOnlyForTheAdministrator()
{
    QFETCH(QString, user);
    QFETCH(bool, enabled);
    // The category flags are the same for all rows, so only the user code can make the difference.
    setUser(user, QStringLiteral("某人"), {1, 1, 1, 1, 1, 1});
    Tfrm_sys_main w;
    showWindow(w);
    QCOMPARE(w.mnuUser->isEnabled(), enabled);
    // Changing the password is open to everyone, not just the administrator.
    QVERIFY(w.mnuPassWord->isEnabled());
}

void TestMainWindow::menusAndStatusBar()
{
    Tfrm_sys_main w;
    showWindow(w);
    QCOMPARE(w.windowTitle(), Globals().SysTitle);
    // Nothing the desktop would append to every title and message-box caption.
    QVERIFY(!QGuiApplication::applicationDisplayName().contains(QStringLiteral("档案管理系统")));
    QCOMPARE(ApplicationTitle(), Globals().SysTitle);
    QCOMPARE(w.mnuSystem->text(), QStringLiteral("系统设置"));
    QCOMPARE(w.mnuSystem->menu(), w.pmSystem);
    QCOMPARE(w.mnuSystem->popupMode(), QToolButton::InstantPopup);
    // Separators are turned into "-", so one comparison covers the entries, their order and their
    // grouping.
    QStringList items;
    for (QAction *a : w.pmSystem->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items, QStringList({"设置系统自定义名称", "备份恢复数据", "-", "用户设置", "密码设置", "-",
                                 "设置主题字体与颜色", "背景图片设置", "-", "系统退出"}));
    QCOMPARE(w.mnuHelps->text(), QStringLiteral("帮助"));
    QCOMPARE(w.pmHelp->actions().size(), 1);
    QCOMPARE(w.mnuAbout->text(), QStringLiteral("关于"));
    QCOMPARE(w.tlb3->text(), QStringLiteral("注销"));
    QCOMPARE(w.tbexit->text(), QStringLiteral("退出"));
    QCOMPARE(w.tbexit->toolTip(), QStringLiteral("系统退出"));

    QCOMPARE(w.stbMain->panelText(0), QString());
    QCOMPARE(w.stbMain->panelText(1), QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(w.stbMain->panelText(2), QStringLiteral("系统管理员"));
    QCOMPARE(w.stbMain->panelWidth(2), 100);
    // Panel 0 is about twice as wide as panel 1 or wider, with one pixel allowed for rounding: 401
    // and 201 pass, because 2 * 201 - 1 = 401.
    QVERIFY(w.stbMain->panelWidth(0) >= 2 * w.stbMain->panelWidth(1) - 1);

    QVERIFY(!w.Panel1->isVisible());
    // The picture panel starts hidden and can be opened by two actions, mnuBgset2 here and
    // mnuBgset below; both must lead to the same panel.
    w.mnuBgset2->trigger();
    QVERIFY(w.Panel1->isVisible());
    QCOMPARE(w.Panel1->size(), QSize(716, 199));
    QCOMPARE(w.Panel2->text(), QStringLiteral(" 背景图片设置"));
    w.btnClose->click();
    QVERIFY(!w.Panel1->isVisible());
    w.mnuBgset->trigger(); // the picture's own menu
    QVERIFY(w.Panel1->isVisible());
}

void TestMainWindow::categoryButtonOpensItsWindow()
{
    QList<std::pair<Category, QWidget *>> opened;
    // Records the calls instead of opening windows, so the test sees which category was asked for
    // and which window was passed along.
    SetCategoryWindowOpener([&opened](Category c, QWidget *main) { opened.append({c, main}); });
    Tfrm_sys_main w;
    showWindow(w);
    w.tlbSYS2->click();
    w.tlbSYS6->click();
    QCOMPARE(opened.size(), 2);
    // The numbers in the button names are not the category order: tlbSYS2 is N and tlbSYS6 is Y.
    QCOMPARE(opened[0].first, Category::N);
    QCOMPARE(opened[1].first, Category::Y);
    QCOMPARE(opened[0].second, &w);
}

void TestMainWindow::exitAsksFirst_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
}

// The toolbar button and the menu entry must behave alike: Cancel leaves the window open and the
// program running, OK ends it. Each try brings exactly one question.
void TestMainWindow::exitAsksFirst()
{
    QFETCH(bool, fromMenu);
    ScriptedPresenter boxes;
    Tfrm_sys_main w;
    showWindow(w);
    auto exit = [&] { fromMenu ? w.mnuexit->trigger() : w.tbexit->click(); };

    // Queued before exit(), because the question is asked and answered while that call runs.
    boxes.queueAnswer(MessageAnswer::Cancel);
    exit();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Confirm);
    QCOMPARE(boxes.last().text, QStringLiteral("确认要退出系统吗?"));
    QVERIFY(!ApplicationTerminated());
    QVERIFY(w.isVisible());

    boxes.queueAnswer(MessageAnswer::Ok);
    exit();
    QCOMPARE(boxes.count(), 2);
    QVERIFY(ApplicationTerminated());
}

// Closing the window itself asks the same way, once for each try. On Cancel close() returns false
// and no layout file may appear; on OK the layout is written and the program ends without a second
// question.
void TestMainWindow::closeBoxAsksOnce()
{
    ScriptedPresenter boxes;
    Tfrm_sys_main w;
    showWindow(w);
    boxes.queueAnswer(MessageAnswer::Cancel);
    QVERIFY(!w.close());
    QCOMPARE(boxes.count(), 1);
    QVERIFY(w.isVisible());
    QVERIFY(!ApplicationTerminated());
    QVERIFY(!QFile::exists(Globals().UiIniPath));

    boxes.queueAnswer(MessageAnswer::Ok);
    QVERIFY(w.close());
    QCOMPARE(boxes.count(), 2);
    QVERIFY(!w.isVisible());
    QVERIFY(ApplicationTerminated());
    QVERIFY(iniText().contains(QStringLiteral("[Tfrm_sys_main]"))); // written on the allowed close
}

// A first window is changed and closed through the exit button, then a second one is built and
// must come up with the same colours, captions and picture. The file between them is checked by
// its keys, which spell out the path through the parents, as in pnlClient/Panel1/edBgImage.text.
void TestMainWindow::layoutIsStoredAndRestored()
{
    ScriptedPresenter boxes;
    // The name is not plain ASCII, so the path also has to survive being written to the file and
    // read back.
    const QString picture = m_db->folder() + QStringLiteral("/自己的背景.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    {
        Tfrm_sys_main w;
        showWindow(w);
        // There is no layout file yet, so the carriers must hold their design colours.
        QCOMPARE(w.edtColorbg1->color(), ColorCarrier::kFormDesign);
        QCOMPARE(w.edtColorbg2->color(), ColorCarrier::kControlDesign);
        QCOMPARE(w.edtColorS->color(), ColorCarrier::kSelectedDesign);
        // Colours are stored as decimal numbers: 0x00112233 is 1122867, the value looked for in
        // the file below.
        w.edtColorbg1->setColor(0x00112233);
        w.edtColorbg2->setColor(0x00445566);
        w.edtColorS->setColor(0x00778899);
        w.pnlToolBar->setColor(0x00112233);
        w.tb2->setShowCaptions(false);
        w.edBgImage->setText(picture);
        w.odlg1->setFileName(picture);
        boxes.queueAnswer(MessageAnswer::Ok);
        w.tbexit->click(); // confirmed: the program ends and the window goes with it
        QVERIFY(ApplicationTerminated());
    }
    const QString ini = iniText();
    QVERIFY(ini.startsWith(QStringLiteral("[Tfrm_sys_main]")));
    for (const char *key : {"odlg1.fileName=", "pnlClient/edtColorbg1.color=1122867", "pnlClient/edtColorbg2.color=",
                            "pnlClient/edtColorS.color=", "pnlClient/Panel1/edBgImage.text=", "pnlToolBar.color=",
                            "pnlToolBar/tb2.showCaptions=false"})
        QVERIFY2(ini.contains(QLatin1String(key)), key);

    Tfrm_sys_main again;
    showWindow(again);
    QCOMPARE(again.edtColorbg1->color(), 0x00112233);
    QCOMPARE(again.edtColorbg2->color(), 0x00445566);
    QCOMPARE(again.edtColorS->color(), 0x00778899);
    QCOMPARE(again.pnlToolBar->color(), 0x00112233);
    QVERIFY(!again.tb2->showCaptions());
    // The stored setting must also reach the buttons: with captions off they show their icon only.
    QCOMPARE(again.tlb3->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(again.edBgImage->text(), picture);
    QCOMPARE(again.odlg1->fileName(), picture);
    // 64 by 48 is the size of the red test image, so the picture really came from the stored path.
    QCOMPARE(again.imgBg->picture().size(), QSize(64, 48)); // the stored picture path is shown
}

// Tells the sources of the background apart by their sizes: the built-in picture, a file named in
// the box, and a file in the program folder. Clearing removes the picture until another is applied
// or the window is shown again.
void TestMainWindow::backgroundPicture()
{
    ScriptedPresenter boxes;
    {
        Tfrm_sys_main w;
        showWindow(w);
        QCOMPARE(w.imgBg->picture().size(), BuiltinPictures::background().size()); // the design picture
        w.btnClear->click();
        QVERIFY(!w.imgBg->hasPicture());
        QCOMPARE(w.edBgImage->text(), QString());
        w.btnApply->click(); // no file named: nothing
        QVERIFY(!w.imgBg->hasPicture());
        // A file that does not exist is passed over without a message, as the count of zero boxes
        // at the end confirms. A file that exists but cannot be read is reported, see
        // unreadablePictureKeepsThePreviousOne().
        w.edBgImage->setText(m_db->folder() + "/missing.jpg");
        w.btnApply->click();
        QVERIFY(!w.imgBg->hasPicture());

        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(m_db->folder() + "/applied.bmp"));
        w.edBgImage->setText(m_db->folder() + "/applied.bmp");
        w.btnApply->click();
        QCOMPARE(w.imgBg->picture().size(), QSize(30, 20));
        w.btnClear->click();
        // Named again because clearing has emptied the box.
        w.edBgImage->setText(m_db->folder() + "/applied.bmp");
        w.mnuBgset2->trigger();
        w.btnClose->click(); // closing the panel applies the picture too
        QCOMPARE(w.imgBg->picture().size(), QSize(30, 20));
        // Cleared before hiding, so the picture found after show() cannot be one left over from
        // before.
        w.btnClear->click();
        // Shown again (as after a re-login): the design picture is back.
        w.hide();
        w.show();
        QVERIFY(w.imgBg->hasPicture());
        QCOMPARE(w.imgBg->picture().size(), BuiltinPictures::background().size());
        w.btnClear->click();
    }
    // "背景.jpg" in the program folder shows when no picture path is kept.
    QImage image(40, 25, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(m_db->folder() + QStringLiteral("/背景.jpg")));
    Tfrm_sys_main w;
    showWindow(w);
    QCOMPARE(w.edBgImage->text(), QString());
    // 40 by 25 is the size of the green file, so it goes before the built-in picture.
    QCOMPARE(w.imgBg->picture().size(), QSize(40, 25));
    QCOMPARE(boxes.count(), 0);
}

void TestMainWindow::unreadablePictureKeepsThePreviousOne()
{
    ScriptedPresenter boxes;
    QFile bad(m_db->folder() + "/bad.jpg");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closed here so that the bytes are in the file before the window reads it.
    bad.close();
    Tfrm_sys_main w;
    showWindow(w);
    // Measured before the attempt: after the error box the former picture must still be there,
    // neither cleared nor replaced by an empty one.
    const QSize before = w.imgBg->picture().size();
    w.edBgImage->setText(bad.fileName());
    w.btnApply->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.contains(bad.fileName()));
    QCOMPARE(w.imgBg->picture().size(), before);
}

void TestMainWindow::picturesOnlyFromRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    // This row's text is itself the path; the other three are words for which the test makes
    // something in the database folder.
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("huge file") << QStringLiteral("huge");
}

// Each of these paths exists, yet none is an ordinary picture file, and reading some of them
// blindly would never end. The click must return, report the path in one error box and keep the
// picture shown before.
void TestMainWindow::picturesOnlyFromRegularFiles()
{
    QFETCH(QString, kind);
    QString path = kind;
    if (kind == QLatin1String("fifo")) {
        path = m_db->folder() + "/pipe.jpg";
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        path = m_db->folder() + "/folder.jpg";
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("huge")) {
        path = m_db->folder() + "/huge.jpg";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(200) * 1024 * 1024)); // sparse: takes no disk
    }
    ScriptedPresenter boxes;
    Tfrm_sys_main w;
    showWindow(w);
    const QSize before = w.imgBg->picture().size();
    w.edBgImage->setText(path);
    w.btnApply->click(); // must come back
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.contains(path));
    QCOMPARE(w.imgBg->picture().size(), before);
}

// The names are changed directly in S_SET, in place of the naming dialog, and the command must
// then read them all again. Three cases are covered: a changed system name, a changed category
// name, and a category whose row is gone.
void TestMainWindow::systemNameCommandReadsTheNamesAgain()
{
    ScriptedPresenter boxes;
    Tfrm_sys_main w;
    showWindow(w);
    // What the naming dialog saves, and a name row that has gone missing.
    m_db->connection().execute("update S_SET set SVALUE='新的系统名称' where SNAME='D_SYS'");
    m_db->connection().execute("update S_SET set SVALUE='文件管理' where SNAME='Z_MOD'");
    m_db->connection().execute("delete from S_SET where SNAME='W_MOD'");
    // An outdated name in the globals, so the check below cannot pass on the value loaded at the
    // start.
    Globals().ModuleName[std::size_t(Category::W)] = QStringLiteral("旧名称");
    {
        // Must exist before the trigger, which may not return until the dialog is gone; the block
        // ends its reach right after the command.
        RejectModalDialogs guard; // the naming dialog, where it is part of the build
        w.mnuSetSYSNAME->trigger();
    }
    // The missing row is put back with the delivered name, and just once.
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='W_MOD'").toString(), QStringLiteral("文书档案管理"));
    QCOMPARE(m_db->scalar("select count(*) from S_SET where SNAME='W_MOD'").toInt(), 1);
    const AppGlobals &g = Globals();
    QCOMPARE(g.SysTitle, QStringLiteral("新的系统名称"));
    QCOMPARE(g.ModuleName[std::size_t(Category::W)], QStringLiteral("文书档案管理"));
    QCOMPARE(g.ModuleName[std::size_t(Category::Z)], QStringLiteral("文件管理"));
    // The titles of all categories follow the new system name, not their own module names.
    for (Category c : kAllCategories)
        QCOMPARE(g.CategoryTitle[std::size_t(c)], QStringLiteral("新的系统名称"));
    QCOMPARE(w.windowTitle(), QStringLiteral("新的系统名称"));
    QCOMPARE(ApplicationTitle(), QStringLiteral("新的系统名称"));
    QCOMPARE(w.tlbSYS4->text(), QStringLiteral("文件管理"));
    QCOMPARE(w.tlbSYS1->text(), QStringLiteral("文书档案管理"));
    QCOMPARE(boxes.count(), 0);
}

void TestMainWindow::themeCommandPaintsTheToolbar()
{
    Tfrm_sys_main w;
    showWindow(w);
    // The colours the interface dialog leaves in the carriers.
    w.edtColorbg1->setColor(0x00203040);
    {
        RejectModalDialogs guard; // the interface dialog, where it is part of the build
        w.mniN11->trigger();
    }
    QCOMPARE(w.pnlToolBar->color(), 0x00203040);
    // The stored number has blue in the high byte and red in the low one: 0x00203040 is red 0x40,
    // green 0x30, blue 0x20, which is why the QColor arguments run the other way round.
    QCOMPARE(w.pnlToolBar->palette().color(QPalette::Window), QColor(0x40, 0x30, 0x20));
    // A second colour, so the check on the other command cannot pass on what the first one
    // painted.
    w.edtColorbg1->setColor(0x00010203);
    {
        RejectModalDialogs guard;
        w.mnuSysSet->trigger();
    }
    QCOMPARE(w.pnlToolBar->color(), 0x00010203);
}

// A button whose menu opens on the press may miss the mouse leaving it and go on looking raised.
// The hover mark is set by hand here, and closing the menu has to take it away.
void TestMainWindow::menuButtonsLowerWhenTheirMenuCloses()
{
    Tfrm_sys_main w;
    showWindow(w);
    // With the real cursor over a button, Qt could set the hover mark again for a good reason.
    QCursor::setPos(w.mapToGlobal(QPoint(w.width() - 5, w.height() - 5))); // away from the toolbar
    for (QToolButton *button : {w.mnuSystem, w.mnuHelps}) {
        button->setAttribute(Qt::WA_UnderMouse, true); // as when the mouse pressed it
        QMenu *menu = button->menu();
        // popup() returns at once, unlike exec(), so the test can hide the menu itself.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        menu->hide();
        // Gives work put off until after the menu has closed its chance to run before the check.
        QCoreApplication::processEvents();
        QVERIFY(!button->testAttribute(Qt::WA_UnderMouse));
    }
}

void TestMainWindow::commandIconsAreNotErrorSigns()
{
    // Help, password and logout have pictures of their own, never the style's alarm signs.
    const QApplication *app = qApp;
    for (const char *role : {"help", "password", "logout"}) {
        const QImage mine = AppIcon(QLatin1String(role)).pixmap(32, 32).toImage();
        QVERIFY(!mine.isNull());
        for (QStyle::StandardPixmap alarm : {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                             QStyle::SP_BrowserStop}) {
            const QImage sign = app->style()->standardIcon(alarm).pixmap(32, 32).toImage();
            // Both images are brought to one format first; otherwise a difference in format alone
            // would make them count as different pictures.
            QVERIFY2(mine.convertToFormat(QImage::Format_ARGB32) != sign.convertToFormat(QImage::Format_ARGB32), role);
        }
    }
}

void TestMainWindow::usersCommandOpensTheUsersDialog()
{
    Tfrm_sys_main w;
    showWindow(w);
    QString caption;
    // Set up before the trigger, as it acts from inside the dialog's own event loop; reject() then
    // lets trigger() return. If no dialog came up, the caption would stay empty and the comparison
    // below would fail.
    WindowDriver driver(WindowDriver::activeModal(), [&caption](QWidget *dialog) {
        caption = dialog->windowTitle();
        static_cast<QDialog *>(dialog)->reject();
    });
    w.mnuUser->trigger();
    QCOMPARE(caption, QStringLiteral("用户设置"));
}

// The logout button hides the window, runs the login dialog and shows the window again for the new
// user. The two users have opposite rights, Z, O and Y against W, N and X, so a button left over
// from the first one would show up in the list.
void TestMainWindow::reloginAsAnotherUser()
{
    ScriptedPresenter boxes;
    m_db->insert("s_user", {{"suserid", "0100"}, {"susername", "张三"}, {"spassword", PasswordHash::hash("pw")},
                            {"irw", 1}, {"irz", 0}, {"irn", 1}, {"iro", 0}, {"irx", 1}, {"iry", 0}});
    setUser(QStringLiteral("0000"), QStringLiteral("系统管理员"), {0, 1, 0, 1, 0, 1});
    Tfrm_sys_main w;
    showWindow(w);
    QCOMPARE(shownCategoryButtons(w).size(), 3);
    QVERIFY(w.mnuUser->isEnabled());
    // The stored colour wins over a change not yet written.
    w.edtColorbg1->setColor(0x00aabbcc);
    // Saves 0x00aabbcc; the colour set next is never written, so finding the saved one after the
    // login proves that the layout was read again.
    QVERIFY(w.PropStorageEh1.save());
    w.edtColorbg1->setColor(0x00000001);

    bool hiddenWhileLoggingIn = false;
    WindowDriver login(WindowDriver::activeModal(), [&](QWidget *window) {
        auto *dialog = qobject_cast<Tfrm_sys_login *>(window);
        // Has to be noted while the dialog is open, because the window is back by the time click()
        // returns.
        hiddenWhileLoggingIn = !w.isVisible();
        // Any other modal window is closed, so that the test fails on its checks instead of
        // waiting for ever.
        if (!dialog) {
            window->close();
            return;
        }
        dialog->edtbh->setFocus();
        dialog->edtbh->setText(QStringLiteral("0100"));
        dialog->edtpassword->setFocus(Qt::TabFocusReason);
        dialog->edtpassword->setText(QStringLiteral("pw"));
        dialog->btnOk->click();
        // If the login was refused, the exit button ends the dialog; the termination check below
        // then reports the failure.
        if (dialog->isVisible())
            dialog->btnCancel->click();
    });
    // Returns only after the dialog has been closed by the driver above.
    w.tlb3->click();
    QVERIFY(login.acted());
    QVERIFY(hiddenWhileLoggingIn);
    QVERIFY(!ApplicationTerminated());
    QVERIFY(w.isVisible());
    QCOMPARE(Globals().CurUserID, QStringLiteral("0100"));
    QCOMPARE(w.stbMain->panelText(2), QStringLiteral("张三"));
    QCOMPARE(shownCategoryButtons(w),
             QStringList({"tlbSYS1=文书档案管理", "tlbSYS2=科技档案管理", "tlbSYS3=会计档案管理"}));
    QVERIFY(!w.mnuUser->isEnabled());
    QCOMPARE(w.edtColorbg1->color(), 0x00aabbcc);
    QCOMPARE(boxes.count(), 0);
}

// Leaving the login dialog by its exit button after a logout ends the whole program: the main
// window must stay hidden and not return with the former user.
void TestMainWindow::reloginExitEndsTheProgram()
{
    Tfrm_sys_main w;
    showWindow(w);
    WindowDriver login(WindowDriver::activeModal(), [](QWidget *window) {
        if (auto *dialog = qobject_cast<Tfrm_sys_login *>(window))
            dialog->btnCancel->click();
        else
            window->close();
    });
    w.tlb3->click();
    QVERIFY(login.acted());
    QVERIFY(ApplicationTerminated());
    QVERIFY(!w.isVisible());
}

void TestMainWindow::aboutBox_data()
{
    QTest::addColumn<bool>("pictureFile");
    QTest::addColumn<QSize>("size");
    QTest::newRow("built-in picture") << false << QSize(500, 310);
    QTest::newRow("Z_login.jpg") << true << QSize(320, 200);
}

void TestMainWindow::aboutBox()
{
    QFETCH(bool, pictureFile);
    QFETCH(QSize, size);
    if (pictureFile) {
        // The file is made in the size the row expects, so the size of the box shows whether the
        // file or the built-in picture was used.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QVERIFY(image.save(m_db->folder() + "/Z_login.jpg"));
    }
    Tfrm_sys_main w;
    showWindow(w);
    QString caption;
    QSize shownSize;
    bool closedByClick = false;
    WindowDriver about(WindowDriver::activeModal(), [&](QWidget *window) {
        caption = window->windowTitle();
        shownSize = window->size();
        if (auto *box = qobject_cast<Tfrm_sys_about *>(window)) {
            // A click on the picture has to close the box; whether it did is noted before the
            // fallback below closes it in any case.
            QTest::mouseClick(box->img1, Qt::LeftButton, {}, QPoint(20, 20));
            closedByClick = !box->isVisible();
        }
        // Keeps trigger() from waiting without end if the click had no effect or another window
        // came up.
        if (window->isVisible())
            window->close();
    });
    w.mnuAbout->trigger();
    QVERIFY(about.acted());
    QCOMPARE(caption, QStringLiteral("关于"));
    QCOMPARE(shownSize, size);
    QVERIFY(closedByClick);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
