#include "shell/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <unistd.h>

namespace Shell {

bool openDocument(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

std::optional<QString> defaultApplication(const QString &mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(); // empty: none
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

namespace {

bool copyContents(QFile &in, QFile &out)
{
    // In the kernel where the file systems allow it, else through a buffer.
    qint64 left = in.size();
    bool kernel = true;
    while (left > 0 && kernel) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(left), 0);
        if (n > 0)
            left -= n;
        else if (n == 0)
            break;
        else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
            kernel = false;
        else
            return false;
    }
    if (kernel)
        return left == 0 || in.atEnd();
    // Go on from where the kernel stopped.
    if (!in.seek(in.size() - left) || !out.seek(out.size()))
        return false;
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n))
            return false;
        if (n == 0)
            return out.flush();
    }
}

} // namespace

bool storeFile(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QTemporaryFile out(destination + QStringLiteral(".part-XXXXXX"));
    if (!out.open())
        return false; // the temporary file goes with out
    if (!copyContents(in, out))
        return false;
    const QString written = out.fileName();
    out.setAutoRemove(false);
    out.close();
    QFile::remove(destination);
    if (!QFile::rename(written, destination)) {
        QFile::remove(written);
        return false;
    }
    return true;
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
