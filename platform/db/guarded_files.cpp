#include "guarded_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <utility>
#include <vector>

namespace db::GuardedFiles {

namespace {

// A connection may open on a thread of its own while the window thread asks.
QMutex g_mutex;
std::vector<std::pair<const void *, QString>> g_files;

// What a path names: the file it reaches, if there is one, and the place it names with every
// symbolic link on the way resolved (a link that leads nowhere yet is followed as well).
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QString place;
};

Identity identify(const QString &path)
{
    Identity id;
    QFileInfo info(path);
    struct stat st {};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    id.place = (folder.isEmpty() ? QDir::cleanPath(info.absolutePath()) : folder) + QLatin1Char('/') + info.fileName();
    return id;
}

} // namespace

void guard(const void *owner, const QStringList &paths)
{
    const QMutexLocker lock(&g_mutex);
    for (const QString &path : paths)
        g_files.emplace_back(owner, QFileInfo(path).absoluteFilePath());
}

void release(const void *owner)
{
    const QMutexLocker lock(&g_mutex);
    std::erase_if(g_files, [owner](const auto &entry) { return entry.first == owner; });
}

bool isGuarded(const QString &path)
{
    if (path.isEmpty())
        return false;
    QStringList guarded;
    {
        const QMutexLocker lock(&g_mutex);
        for (const auto &entry : g_files)
            guarded << entry.second;
    }
    if (guarded.isEmpty())
        return false;
    const Identity chosen = identify(path);
    for (const QString &file : guarded) {
        const Identity other = identify(file);
        if (chosen.place == other.place)
            return true;
        if (chosen.exists && other.exists && chosen.device == other.device && chosen.inode == other.inode)
            return true;
    }
    return false;
}

} // namespace db::GuardedFiles
