#include "shell/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>

namespace Shell {

bool openDocument(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool isRunnable(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return false;

    constexpr QFileDevice::Permissions executeBits =
        QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (info.exists() && (info.permissions() & executeBits))
        return true;

    static const QStringList runnableSuffixes = {
        QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),  QStringLiteral("ksh"),  QStringLiteral("run"),
        QStringLiteral("exe"),  QStringLiteral("msi"),  QStringLiteral("bat"),
        QStringLiteral("cmd"),  QStringLiteral("com"),  QStringLiteral("scr"),
        QStringLiteral("pif"),  QStringLiteral("vbs"),  QStringLiteral("vbe"),
        QStringLiteral("js"),   QStringLiteral("jse"),  QStringLiteral("wsf"),
        QStringLiteral("wsh"),  QStringLiteral("ps1"),  QStringLiteral("lnk"),
        QStringLiteral("desktop"), QStringLiteral("jar"), QStringLiteral("py"),
        QStringLiteral("pyw"),  QStringLiteral("pl"),   QStringLiteral("rb"),
        QStringLiteral("appimage"),
    };
    if (runnableSuffixes.contains(info.suffix().toLower()))
        return true;

    // The content can mark a program too: an executable without a suffix, a script with a
    // "#!" line.
    static const QStringList runnableTypes = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("text/x-msdos-batch"),
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &name : runnableTypes) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

bool copyFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n)) {
            out.cancelWriting();
            out.commit(); // removes the temporary file
            return false;
        }
        if (n == 0)
            break;
    }
    out.setPermissions(in.permissions());
    return out.commit();
}

bool deleteFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(path);
}

} // namespace Shell
