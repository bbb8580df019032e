#include "shell/single_instance_guard.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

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
    m_lock = std::make_unique<QLockFile>(m_path);
    // The lock is held for the whole run: its age never makes it stale, only the death of
    // the process that holds it.
    m_lock->setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_acquired)
        m_lock->unlock();
}

bool SingleInstanceGuard::acquire()
{
    if (m_acquired)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_acquired = m_lock->tryLock(0);
    return m_acquired;
}
