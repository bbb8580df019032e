#include "shell/private_temp_folder.h"

#include "shell/in_use_lock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

PrivateTempFolder::PrivateTempFolder(const QString &prefix)
    : m_dir(QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The lock file is locked before it takes its name, so that no start that clears away
    // abandoned folders ever sees it unlocked. Closed on exec: the programs this one starts (to
    // open an attachment) must not hold the lock.
    const QByteArray lock = QFile::encodeName(QDir(m_dir.path()).filePath(lockFileName()));
    const QByteArray unnamed = lock + ".new";
    m_lock = ::open(unnamed.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (m_lock >= 0 && (!lockInUse(m_lock) || ::rename(unnamed.constData(), lock.constData()) != 0)) {
        ::close(m_lock);
        m_lock = -1;
    }
}

PrivateTempFolder::~PrivateTempFolder()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

int RemoveAbandonedTempFolders(const QString &prefix)
{
    const QDir temp(QDir::tempPath());
    const QRegularExpression ours(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                  + QStringLiteral("-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names =
        temp.entryList({prefix + QStringLiteral("-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QString path = temp.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::getuid())
            continue;
        // A folder without the lock file was not made by this program, or by a version that
        // did not mark its folders.
        if (removeIfAbandoned(QDir(path).filePath(PrivateTempFolder::lockFileName()),
                              [&path] { return QDir(path).removeRecursively(); }))
            ++removed;
    }
    return removed;
}

} // namespace Shell
