#include "shell/single_instance_guard.h"

#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceGuard::SingleInstanceGuard(const QString &name, const QString &folder)
{
    QString dir = folder;
    QString fileName = name + QLatin1String(".lock");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        // The temporary folder is shared by every user: the user's id keeps the lock per logon.
        dir = QDir::tempPath();
        fileName = QStringLiteral("%1-%2.lock").arg(name).arg(::getuid());
    }
    m_path = QDir(dir).filePath(fileName);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The file stays: removing it would let a starting copy lock a file no longer named.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstanceGuard::acquire()
{
    if (m_acquired)
        return true;
    m_error = 0;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A lock the kernel holds for the open file: nothing written, nothing to flush, and
    // another guard (in this process too) is refused until this one closes it.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere means another copy; anything else is this file's problem.
        if (errno != EWOULDBLOCK)
            m_error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_acquired = true;
    return true;
}

QString SingleInstanceGuard::failureReason() const
{
    return m_error ? Shell::errorText(m_error) : QString();
}
