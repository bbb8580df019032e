#include "shell/single_instance_guard.h"

#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lockFileIn(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name + QLatin1String(".lock"));
}

// Why an existing file or folder is not the user's own, as what follows its name in a
// sentence; empty when it is. A link is nobody's: where it leads is up to whoever made it.
QString notTheUsers(const struct stat &info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("是一个符号链接");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("属于另一个用户");
    return QString();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &name, const QString &folder)
    : m_name(name), m_folder(folder)
{
    // Qt gives a runtime folder only when it is the user's own and closed to others.
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_path = lockFileIn(m_folder.isEmpty() ? fallbackFolder() : m_folder, m_name);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The file stays: removing it would let a starting copy lock a file no longer named.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstanceGuard::fallbackFolder() const
{
    // The temporary folder is shared by every user: the user's id keeps the folder per logon.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(m_name).arg(::geteuid()));
}

bool SingleInstanceGuard::acquire()
{
    if (m_acquired)
        return true;
    m_reason.clear();
    if (!m_folder.isEmpty()) {
        const Attempt first = lockIn(m_folder);
        if (first != Attempt::NotTheUsers)
            return first == Attempt::Held;
        m_reason.clear();
    }
    return makeFallbackFolder() && lockIn(fallbackFolder()) == Attempt::Held;
}

SingleInstanceGuard::Attempt SingleInstanceGuard::lockIn(const QString &folder)
{
    m_path = lockFileIn(folder, m_name);
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && !notTheUsers(info).isEmpty()) {
        m_reason = QStringLiteral("它") + notTheUsers(info);
        return Attempt::NotTheUsers;
    }
    // A lock the kernel holds for the open file: nothing written, nothing to flush, and
    // another guard (in this process too) is refused until this one closes it.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // A link put there since it was looked at.
        if (errno == ELOOP) {
            m_reason = QStringLiteral("它是一个符号链接");
            return Attempt::NotTheUsers;
        }
        m_reason = Shell::errorText(errno);
        return Attempt::Failed;
    }
    // Or a file another user put there since.
    if (::fstat(fd, &info) == 0 && !notTheUsers(info).isEmpty()) {
        m_reason = QStringLiteral("它") + notTheUsers(info);
        ::close(fd);
        return Attempt::NotTheUsers;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere means another copy; anything else is this file's problem.
        if (errno != EWOULDBLOCK)
            m_reason = Shell::errorText(errno);
        ::close(fd);
        return m_reason.isEmpty() ? Attempt::HeldElsewhere : Attempt::Failed;
    }
    m_fd = fd;
    m_acquired = true;
    return Attempt::Held;
}

bool SingleInstanceGuard::makeFallbackFolder()
{
    const QString folder = fallbackFolder();
    m_path = lockFileIn(folder, m_name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        m_reason = QStringLiteral("无法建立它所在的文件夹(%1)").arg(Shell::errorText(errno));
        return false;
    }
    // A folder someone else made, or put in its place, could hold any file under the lock's name.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        m_reason = QStringLiteral("无法建立它所在的文件夹(%1)").arg(Shell::errorText(errno));
        return false;
    }
    if (const QString why = notTheUsers(info); !why.isEmpty()) {
        m_reason = QStringLiteral("它所在的文件夹") + why;
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        m_reason = QStringLiteral("它所在的文件夹的位置已有同名的文件");
        return false;
    }
    return true;
}
