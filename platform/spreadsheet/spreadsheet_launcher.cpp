#include "spreadsheet_launcher.h"

#include "shell/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace spreadsheet {

namespace {

// Where WPS installs its spreadsheet program, then the launchers it puts in PATH.
const QStringList kWpsCandidates = {QStringLiteral("/opt/kingsoft/wps-office/office6/et"), QStringLiteral("et"),
                                    QStringLiteral("wps"), QStringLiteral("wpsoffice")};

// "et" is a short name that other programs use too; take it only when it belongs to WPS:
// a file in a WPS folder, or a launcher script that refers to one.
bool belongsToWps(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    auto mentionsWps = [](const QString &text) {
        return text.contains(QStringLiteral("kingsoft"), Qt::CaseInsensitive)
               || text.contains(QStringLiteral("wps"), Qt::CaseInsensitive);
    };
    if (mentionsWps(canonical))
        return true;
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4096);
    return head.startsWith("#!") && mentionsWps(QString::fromUtf8(head));
}

QString realFindExecutable(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return path;
    if (QFileInfo(name).fileName() == u"et" && !belongsToWps(path))
        return {};
    return path;
}

SpreadsheetLauncher::System &currentSystem()
{
    static SpreadsheetLauncher::System system = SpreadsheetLauncher::realSystem();
    return system;
}

} // namespace

SpreadsheetLauncher::System SpreadsheetLauncher::realSystem()
{
    System system;
    system.findExecutable = realFindExecutable;
    system.defaultApplication = Shell::defaultApplication;
    system.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    system.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return system;
}

void SpreadsheetLauncher::setSystem(const System &system)
{
    currentSystem() = system;
}

void SpreadsheetLauncher::resetSystem()
{
    currentSystem() = realSystem();
}

QString SpreadsheetLauncher::wpsExecutable()
{
    const System &system = currentSystem();
    for (const QString &candidate : kWpsCandidates) {
        const QString path = system.findExecutable(candidate);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool SpreadsheetLauncher::isAvailable(Program program)
{
    if (program == Program::Wps)
        return !wpsExecutable().isEmpty();
    // A desktop that cannot be asked may still open the file: let open() find out.
    const auto application = currentSystem().defaultApplication(QString::fromLatin1(kXlsxMimeType));
    return !application || !application->isEmpty();
}

bool SpreadsheetLauncher::open(Program program, const QString &filePath)
{
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    if (program == Program::Wps) {
        const QString executable = wpsExecutable();
        return !executable.isEmpty() && currentSystem().startDetached(executable, {absolute});
    }
    if (!isAvailable(Program::Default))
        return false;
    return currentSystem().openUrl(QUrl::fromLocalFile(absolute));
}

QString SpreadsheetLauncher::failureText(Program program)
{
    if (program == Program::Wps)
        return isAvailable(program) ? QStringLiteral("WPS表格程序未能启动") : QStringLiteral("找不到WPS表格程序");
    // Only a program the desktop named has been found; a desktop that cannot be asked named none.
    const auto application = currentSystem().defaultApplication(QString::fromLatin1(kXlsxMimeType));
    return application && !application->isEmpty() ? QStringLiteral("电子表格程序未能打开此文件")
                                                  : QStringLiteral("找不到可以打开.xlsx文件的电子表格程序");
}

} // namespace spreadsheet
