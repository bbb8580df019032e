#include "guarded_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace db::GuardedFiles {

namespace {

struct Entry {
    const void *owner = nullptr;
    QString path;
    bool folder = false; // every file in it is guarded
};

// A connection may open on a thread of its own while the window thread asks.
QMutex g_mutex;
std::vector<Entry> g_entries;

// The place an absolute path names with every symbolic link on the way resolved: the part that
// exists is resolved, the rest (folders not made yet) follows it as written.
QString placeOf(const QString &path)
{
    if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    for (int slash = existing.lastIndexOf(QLatin1Char('/')); slash > 0; slash = existing.lastIndexOf(QLatin1Char('/'))) {
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return (canonical == QLatin1String("/") ? QString() : canonical) + rest;
    }
    return clean;
}

// What a path names: the file it reaches, if there is one, the place the path itself names
// (its folder resolved) and the place it leads to with every symbolic link on the way resolved
// (a link that leads nowhere yet is followed as well).
struct Identity {
    bool exists = false;
    bool regular = false;
    nlink_t links = 0;
    dev_t device = 0;
    ino_t inode = 0;
    QString ownPlace;
    QString place;
};

Identity identify(const QString &path)
{
    Identity id;
    QFileInfo info(path);
    struct stat st {};
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.links = st.st_nlink;
        id.device = st.st_dev;
        id.inode = st.st_ino;
    }
    id.ownPlace = placeOf(info.absolutePath()) + QLatin1Char('/') + info.fileName();
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info = QFileInfo(info.symLinkTarget());
    id.place = placeOf(info.absolutePath()) + QLatin1Char('/') + info.fileName();
    return id;
}

bool liesIn(const QString &place, const QString &folder)
{
    return place.startsWith(folder + QLatin1Char('/'));
}

// Whether the folder has an entry that is the file with this device and inode (another hard
// link of it). The entries are looked at with stat, not opened.
bool holdsFile(const QString &folder, dev_t device, ino_t inode)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    struct stat st {};
    while (const dirent *entry = ::readdir(dir)) {
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device
            && st.st_ino == inode) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

void guard(const void *owner, const QStringList &paths)
{
    const QMutexLocker lock(&g_mutex);
    for (const QString &path : paths)
        g_entries.push_back({owner, QFileInfo(path).absoluteFilePath(), false});
}

void guardFolders(const void *owner, const QStringList &folders)
{
    const QMutexLocker lock(&g_mutex);
    for (const QString &folder : folders)
        g_entries.push_back({owner, QFileInfo(folder).absoluteFilePath(), true});
}

void release(const void *owner)
{
    const QMutexLocker lock(&g_mutex);
    std::erase_if(g_entries, [owner](const Entry &entry) { return entry.owner == owner; });
}

Guard guardOf(const QString &path)
{
    if (path.isEmpty())
        return Guard::None;
    std::vector<Entry> entries;
    {
        const QMutexLocker lock(&g_mutex);
        entries = g_entries;
    }
    if (entries.empty())
        return Guard::None;
    const Identity chosen = identify(path);
    for (const Entry &entry : entries) {
        if (entry.folder)
            continue;
        const Identity other = identify(entry.path);
        if (chosen.place == other.place)
            return Guard::DatabaseFile;
        if (chosen.exists && other.exists && chosen.device == other.device && chosen.inode == other.inode)
            return Guard::DatabaseFile;
    }
    for (const Entry &entry : entries) {
        if (!entry.folder)
            continue;
        // Folders are looked up as they are now: one may be made, or moved behind a link, later.
        const QString folder = placeOf(entry.path);
        if (liesIn(chosen.ownPlace, folder) || liesIn(chosen.place, folder))
            return Guard::StoredFile;
        if (chosen.exists && chosen.regular && chosen.links > 1 && holdsFile(folder, chosen.device, chosen.inode))
            return Guard::StoredFile;
    }
    return Guard::None;
}

} // namespace db::GuardedFiles
