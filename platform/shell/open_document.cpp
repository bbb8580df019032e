// Opening a file with the desktop's program needs the GUI library; it lives apart from the
// shell's file functions so that the helper programs, which use those, load QtCore alone and
// start the sooner.

#include "shell/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Shell {

bool openDocument(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace Shell
