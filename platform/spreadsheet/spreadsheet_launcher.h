#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace spreadsheet {

// Opens a written workbook in a spreadsheet program, in front of the user: the desktop's
// default program for .xlsx files, or WPS spreadsheets (its program "et"). The caller
// tells the user when neither can be found or started.
//
// Everything the launcher asks of the system goes through one replaceable set of
// functions, so that tests can answer in its place and no test starts a program.
class SpreadsheetLauncher {
public:
    enum class Program {
        Default, // the desktop's program for .xlsx files
        Wps,     // WPS spreadsheets
    };

    struct System {
        // The path of an executable (a bare name is looked up in PATH, an absolute path is
        // checked as it is); empty when there is none.
        std::function<QString(const QString &name)> findExecutable;
        // The desktop entry of the default application for a MIME type; empty when there is
        // none, nothing when the desktop cannot be asked.
        std::function<std::optional<QString>(const QString &mimeType)> defaultApplication;
        // Opens a file through the desktop (QDesktopServices).
        std::function<bool(const QUrl &url)> openUrl;
        // Starts a program without waiting for it.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
    };

    static constexpr const char *kXlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

    // Whether the program seems to be there; open() may still fail.
    static bool isAvailable(Program program);
    // Opens the file; false when no program of that kind could be started.
    static bool open(Program program, const QString &filePath);
    // Why open() failed, in Chinese, for a message: no such program was found (nor named by a
    // desktop that cannot be asked), or the one found did not open the file.
    static QString failureText(Program program);

    // The WPS spreadsheet executable, or empty.
    static QString wpsExecutable();

    // The functions that reach the real system, and the ones in use (process-wide).
    static System realSystem();
    static void setSystem(const System &system);
    static void resetSystem();
};

} // namespace spreadsheet
