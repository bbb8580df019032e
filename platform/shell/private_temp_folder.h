#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Shell {

// A temporary folder of the program's own: made in the system's temporary folder as
// "<prefix>-XXXXXX", readable by its owner alone, and removed when the object goes. While it
// lives, a lock on its file ".in-use" marks it as in use; the lock goes with the process, so a
// folder whose lock nobody holds was left by a run that was killed (RemoveAbandonedTempFolders).
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const QString &prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString errorString() const { return m_dir.errorString(); }
    QString path() const { return m_dir.path(); }

    static QString lockFileName() { return QStringLiteral(".in-use"); }

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};

// Removes the folders "<prefix>-XXXXXX" of the system's temporary folder that runs of this user
// left when they were killed: folders of this user holding the lock file that no process holds
// now. Any other folder (another user's, one without the lock file, one in use) is left alone.
// Returns how many were removed.
int RemoveAbandonedTempFolders(const QString &prefix);

} // namespace Shell
