#include "startup.h"

#include <QGuiApplication>
#include <QScreen>

#include "app_icons.h"
#include "archive_application.h"
#include "base_dm.h"
#include "base_func.h"
#include "base_var.h"
#include "builtin_pictures.h"
#include "shell/private_temp_folder.h"
#include "shell/single_instance_guard.h"
#include "sys_login.h"
#include "sys_main.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QFont>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace {

bool g_terminated = false;
bool g_inMessageLoop = false;

// The message loop of the run; marks it as running so that an end request reaches it.
int runMessageLoop()
{
    g_inMessageLoop = true;
    const int code = QApplication::exec();
    g_inMessageLoop = false;
    return code;
}

// The box of a start that cannot tell whether another copy runs: no lock file of the user's
// own can be made.
QString LockFileFailureText(const SingleInstanceGuard &guard)
{
    return QStringLiteral("无法建立运行锁：%1：%2\n"
                          "软件无法确认是否已有一份在运行，因此不启动。请检查这个文件及它所在的文件夹"
                          "(是否存在、能否写入、是否属于本用户)，再启动本程序。")
        .arg(QDir::toNativeSeparators(guard.lockFilePath()), guard.failureReason());
}

} // namespace

QString AlreadyRunningText()
{
    return QStringLiteral("软件已运行,不重复运行！");
}

bool InstallChineseTranslation(QCoreApplication &app)
{
    // The program speaks Chinese whatever the system's locale: dates, month and day names
    // (the calendar pop-up), numbers.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (app.property("archiveTranslation").toBool())
        return true;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    app.setProperty("archiveTranslation", true);
    return true;
}

void PreferSimplifiedChineseGlyphs()
{
    // The Latin face stays the one such a name resolves to on Debian, so that text keeps
    // its metrics; only characters that face lacks come from the CJK face.
    static const QStringList substitutes = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    for (const char *name : {"宋体", "新宋体", "黑体", "微软雅黑", "仿宋", "仿宋_GB2312", "楷体", "楷体_GB2312", "SimSun",
                             "NSimSun", "SimHei", "Microsoft YaHei", "FangSong", "KaiTi"}) {
        const QString family = QString::fromUtf8(name);
        if (QFont::substitutes(family).isEmpty())
            QFont::insertSubstitutions(family, substitutes);
    }
}

void TerminateApplication()
{
    g_terminated = true;
    // Outside the message loop an exit request would linger and end the next loop at once.
    if (g_inMessageLoop)
        QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return g_terminated;
}

void ClearTermination()
{
    g_terminated = false;
}

int RunProgram(const QString &appDir, const QString &guardFolder)
{
    ClearTermination();
    Globals().reset();
    if (auto *app = QCoreApplication::instance())
        InstallChineseTranslation(*app);
    PreferSimplifiedChineseGlyphs();
    InitAppIcons();

    // One copy per logon. The lock is held until the run ends.
    SingleInstanceGuard guard(QStringLiteral("Z_ORO120"), guardFolder);
    if (!guard.acquire()) {
        const QString text = guard.failureReason().isEmpty() ? AlreadyRunningText() : LockFileFailureText(guard);
        CurrentMessagePresenter()->present(MessageKind::Error, QStringLiteral("提示"), text);
        return 0;
    }
    // The temporary folders of runs that were killed (working copies, import cells) go.
    Shell::RemoveAbandonedTempFolders(TempDirPrefix());

    // The login picture's background is painted beside the database's opening.
    BuiltinPictures::PrepareLogin();

    // The data module lives until the program ends. A failure ends its loading at the step
    // that failed; the login comes all the same.
    Tfrm_base_dm dm(appDir);
    // The login window's fonts are loaded on this thread while the database opens on another:
    // the window is then laid out and painted without waiting for any.
    dm.setWhileOpening([] { BuiltinPictures::LoadLoginFonts(DefaultSysFontName(), kDefaultSysFontSize); });
    try {
        dm.DataModuleCreate();
    } catch (...) {
        ReportEscapedException(std::current_exception());
    }

    // The first login dialog stays allocated, hidden, until the end.
    Tfrm_sys_login login;
    const int result = login.exec();
    if (result != QDialog::Accepted || ApplicationTerminated())
        return 0;

    Tfrm_sys_main mainWindow;
    // Its normal size fills the screen too, for desktops that do not maximise.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    if (ApplicationTerminated())
        return 0;
    return runMessageLoop();
}
