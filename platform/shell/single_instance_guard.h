#pragma once

#include <QString>

// One running copy per logon: a lock on a file named after the guard's name in the user's
// runtime folder (temporary folder when there is none). The lock is held from a successful
// acquire() until the guard is destroyed. The system drops it when the process ends, however
// it ends, so a file left behind never blocks.
class SingleInstanceGuard {
public:
    // folder: where the lock file lies; empty for the user's runtime folder.
    explicit SingleInstanceGuard(const QString &name = QStringLiteral("Z_ORO120"),
                                 const QString &folder = QString());
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // True when this guard holds the lock (now or already); false while another guard, in
    // this process or another, holds it, and when the lock file cannot be made or locked.
    bool acquire();
    bool isAcquired() const { return m_acquired; }
    QString lockFilePath() const { return m_path; }

    // Why the last acquire() failed when no other guard holds the lock: the system's reason
    // the lock file could not be made or locked (its folder missing and not creatable, not
    // writable, ...). Empty after a success and while another guard holds the lock.
    QString failureReason() const;

private:
    QString m_path;
    int m_fd = -1;
    bool m_acquired = false;
    int m_error = 0; // errno of the last failure that was not the lock being held
};
