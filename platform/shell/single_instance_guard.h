#pragma once

#include <QString>

// One running copy per logon: a lock on a file named after the guard's name in the user's
// runtime folder. The lock is held from a successful acquire() until the guard is destroyed.
// The system drops it when the process ends, however it ends, so a file left behind never
// blocks.
//
// Only a lock file of the user's own counts: one that is another user's, or a link, says
// nothing about this user's copies. The guard then uses a folder of the user's own in the
// temporary folder ("<name>-<uid>", made readable by the user alone), as it does when the user
// has no runtime folder; where that folder cannot be had, acquire() fails with the reason.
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
    // The lock file held, or the one the last acquire() tried last; before any acquire(),
    // the one in the first folder.
    QString lockFilePath() const { return m_path; }

    // Why the last acquire() failed when no other guard holds the lock: the system's reason
    // the lock file could not be made or locked (its folder missing and not creatable, not
    // writable, ...), or why no folder of the user's own could be had. Empty after a success
    // and while another guard holds the lock.
    QString failureReason() const { return m_reason; }

private:
    enum class Attempt { Held, HeldElsewhere, NotTheUsers, Failed };
    // The folder of the user's own in the temporary folder that takes the lock when the first
    // folder cannot.
    QString fallbackFolder() const;
    // Locks the file in `folder` (made when missing). NotTheUsers: the file there is another
    // user's or a link, and was left alone.
    Attempt lockIn(const QString &folder);
    // Makes the fallback folder, or finds it as the user's own folder; false with m_reason.
    bool makeFallbackFolder();

    QString m_name;
    QString m_folder; // the first folder; empty when the user has no runtime folder
    QString m_path;
    int m_fd = -1;
    bool m_acquired = false;
    QString m_reason;
};
