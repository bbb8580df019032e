#include "guarded_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace db::GuardedFiles {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A folder held where it is, renamed or not, by a descriptor opened only for its path (which
// reads nothing and holds no lock), and its identity.
struct FolderHandle {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    FolderHandle() = default;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::shared_ptr<const FolderHandle> openFolder(const QString &path)
{
    auto handle = std::make_shared<FolderHandle>();
    handle->fd = ::open(encoded(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (handle->fd < 0 || ::fstat(handle->fd, &st) != 0)
        return nullptr;
    handle->device = st.st_dev;
    handle->inode = st.st_ino;
    return handle;
}

struct Entry {
    enum class Kind { DatabaseFile, Named, Folder };
    const void *owner = nullptr;
    Kind kind = Kind::Named;
    QString path; // as guarded: what is looked up when its folder was not there then
    // The folder itself (Folder), or the folder that holds the file; none when it was not
    // there when guarded.
    std::shared_ptr<const FolderHandle> folder;
    QString name;
    // The database file's own identity.
    dev_t device = 0;
    ino_t inode = 0;
};

// A connection may open on a thread of its own while the window thread asks.
QMutex g_mutex;
std::vector<Entry> g_entries;

void add(Entry entry)
{
    const QMutexLocker lock(&g_mutex);
    g_entries.push_back(std::move(entry));
}

// A folder as the system finds it: the longest part of it that exists resolved (links and ".."
// in the order they stand), the rest as written, cleaned.
QString resolveFolder(const QString &folder)
{
    char real[PATH_MAX];
    if (::realpath(encoded(folder).constData(), real))
        return QFile::decodeName(real);
    QString existing = folder;
    QString rest;
    for (qsizetype slash = existing.lastIndexOf(QLatin1Char('/')); slash > 0;
         slash = existing.lastIndexOf(QLatin1Char('/'))) {
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
        if (::realpath(encoded(existing).constData(), real)) {
            const QString resolved = QFile::decodeName(real);
            return QDir::cleanPath((resolved == QLatin1String("/") ? QString() : resolved) + rest);
        }
    }
    return QDir::cleanPath(folder);
}

// The folder (resolved) and the last name of an absolute path. A path that ends in a folder
// ("x/", "x/.", "x/..") names that folder as an entry of its own folder.
std::pair<QString, QString> placeOf(const QString &absolute)
{
    qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    QString name = absolute.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        const QString folder = resolveFolder(absolute);
        slash = folder.lastIndexOf(QLatin1Char('/'));
        return {slash > 0 ? folder.first(slash) : QStringLiteral("/"), folder.mid(slash + 1)};
    }
    return {resolveFolder(slash > 0 ? absolute.first(slash) : QStringLiteral("/")), name};
}

// The link's text, or nothing when the path is no link.
QString linkText(const QString &path)
{
    const QByteArray name = encoded(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t size = ::readlink(name.constData(), text.data(), std::size_t(text.size()));
    return size > 0 ? QFile::decodeName(text.first(size)) : QString();
}

void takeEntry(Identity &id, const struct stat &st)
{
    id.exists = true;
    id.link = S_ISLNK(st.st_mode);
    id.folderEntry = S_ISDIR(st.st_mode);
    id.regular = S_ISREG(st.st_mode);
    id.links = st.st_nlink;
    id.device = st.st_dev;
    id.inode = st.st_ino;
}

// The identities of a folder and of every folder above it that exists, as they are now.
std::vector<std::pair<dev_t, ino_t>> folderAndAbove(const QString &folder)
{
    std::vector<std::pair<dev_t, ino_t>> ids;
    QString path = folder;
    for (;;) {
        struct stat st {};
        if (::stat(encoded(path.isEmpty() ? QStringLiteral("/") : path).constData(), &st) == 0)
            ids.emplace_back(st.st_dev, st.st_ino);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || path.isEmpty())
            break;
        path.truncate(slash);
    }
    return ids;
}

bool contains(const std::vector<std::pair<dev_t, ino_t>> &ids, const FolderHandle &folder)
{
    for (const auto &[device, inode] : ids) {
        if (device == folder.device && inode == folder.inode)
            return true;
    }
    return false;
}

bool liesIn(const QString &place, const QString &folder)
{
    return place.startsWith(folder + QLatin1Char('/'));
}

// Whether the folder has an entry that is the file with this device and inode (another hard
// link of it). The entries are looked at with stat, not opened.
bool holdsFile(DIR *dir, dev_t device, ino_t inode)
{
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

bool holdsFile(const FolderHandle &folder, dev_t device, ino_t inode)
{
    const int listed = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return false;
    DIR *dir = ::fdopendir(listed);
    if (!dir)
        ::close(listed);
    return holdsFile(dir, device, inode);
}

bool holdsFile(const QString &folder, dev_t device, ino_t inode)
{
    return holdsFile(::opendir(encoded(folder).constData()), device, inode);
}

// Whether a file beside the database (by its folder and name) is the entry: the same place,
// the place of the path's own last name, or the same file under another name.
bool isFileBeside(const Entry &entry, const Identity &id, dev_t ownDevice, ino_t ownInode, bool ownExists)
{
    if (!entry.folder) {
        const QString place = joined(resolveFolder(QFileInfo(entry.path).absolutePath()), entry.name);
        return place == id.path() || place == joined(id.ownFolder, id.ownName);
    }
    const FolderHandle &folder = *entry.folder;
    if (id.folderExists && id.folderDevice == folder.device && id.folderInode == folder.inode && id.name == entry.name)
        return true;
    if (ownExists && ownDevice == folder.device && ownInode == folder.inode && id.ownName == entry.name)
        return true;
    struct stat st {};
    return id.exists && !id.folderEntry
           && ::fstatat(folder.fd, encoded(entry.name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           && st.st_dev == id.device && st.st_ino == id.inode;
}

// A file kept by its place: the folder it lies in, held where it is, and its name.
Entry fileEntry(const void *owner, Entry::Kind kind, const QString &path)
{
    Entry entry;
    entry.owner = owner;
    entry.kind = kind;
    entry.path = QFileInfo(path).absoluteFilePath();
    const Identity id = identify(path);
    entry.folder = openFolder(id.folder);
    entry.name = id.name;
    return entry;
}

} // namespace

QString Identity::path() const
{
    return folder.isEmpty() ? QString() : joined(folder, name);
}

void guardFile(const void *owner, const QString &path)
{
    Entry entry = fileEntry(owner, Entry::Kind::DatabaseFile, path);
    struct stat st {};
    if (entry.folder && ::fstatat(entry.folder->fd, encoded(entry.name).constData(), &st, 0) == 0) {
        entry.device = st.st_dev;
        entry.inode = st.st_ino;
    }
    add(std::move(entry));
}

void guard(const void *owner, const QStringList &paths)
{
    for (const QString &path : paths)
        add(fileEntry(owner, Entry::Kind::Named, path));
}

void guardFolders(const void *owner, const QStringList &folders)
{
    for (const QString &folder : folders) {
        Entry entry;
        entry.owner = owner;
        entry.kind = Entry::Kind::Folder;
        entry.path = QFileInfo(folder).absoluteFilePath();
        entry.folder = openFolder(entry.path);
        add(std::move(entry));
    }
}

void release(const void *owner)
{
    std::vector<Entry> released;
    {
        const QMutexLocker lock(&g_mutex);
        for (auto it = g_entries.begin(); it != g_entries.end();) {
            if (it->owner == owner) {
                released.push_back(std::move(*it));
                it = g_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The folders' descriptors close here, outside the lock.
}

Identity identify(const QString &path)
{
    Identity id;
    if (path.isEmpty())
        return id;
    auto [folder, name] = placeOf(QDir::isRelativePath(path) ? joined(QDir::currentPath(), path) : path);
    id.ownFolder = folder;
    id.ownName = name;
    for (int hops = 0; hops < 40; ++hops) {
        const QString text = linkText(joined(folder, name));
        if (text.isEmpty())
            break;
        std::tie(folder, name) = placeOf(QDir::isRelativePath(text) ? joined(folder, text) : text);
    }
    id.folder = folder;
    id.name = name;
    struct stat st {};
    if (::stat(encoded(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        id.folderExists = true;
        id.folderDevice = st.st_dev;
        id.folderInode = st.st_ino;
    }
    if (::lstat(encoded(id.path()).constData(), &st) == 0)
        takeEntry(id, st);
    return id;
}

Identity identifyIn(int folderFd, const Identity &resolved)
{
    Identity id;
    id.folder = resolved.folder;
    id.name = resolved.name;
    id.ownFolder = resolved.ownFolder;
    id.ownName = resolved.ownName;
    struct stat st {};
    if (::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode)) {
        id.folderExists = true;
        id.folderDevice = st.st_dev;
        id.folderInode = st.st_ino;
    }
    if (::fstatat(folderFd, encoded(id.name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        takeEntry(id, st);
    return id;
}

Guard guardOf(const Identity &id)
{
    if (id.folder.isEmpty() || id.name.isEmpty())
        return Guard::None;
    std::vector<Entry> entries;
    {
        const QMutexLocker lock(&g_mutex);
        entries = g_entries;
    }
    if (entries.empty())
        return Guard::None;

    struct stat own {};
    const bool ownExists = ::stat(encoded(id.ownFolder).constData(), &own) == 0;
    for (const Entry &entry : entries) {
        if (entry.kind == Entry::Kind::Folder)
            continue;
        if (entry.kind == Entry::Kind::DatabaseFile && entry.inode != 0 && id.exists && id.device == entry.device
            && id.inode == entry.inode)
            return Guard::DatabaseFile;
        if (isFileBeside(entry, id, own.st_dev, own.st_ino, ownExists))
            return Guard::DatabaseFile;
    }

    const auto above = folderAndAbove(id.folder);
    const auto ownAbove = folderAndAbove(id.ownFolder);
    const bool hardLinked = id.exists && id.regular && id.links > 1;
    for (const Entry &entry : entries) {
        if (entry.kind != Entry::Kind::Folder)
            continue;
        if (entry.folder) {
            if (contains(above, *entry.folder) || contains(ownAbove, *entry.folder))
                return Guard::StoredFile;
            if (hardLinked && holdsFile(*entry.folder, id.device, id.inode))
                return Guard::StoredFile;
            continue;
        }
        // A folder that was not there when guarded is looked up as it is now: it may have
        // been made since, or moved behind a link.
        const QString folder = resolveFolder(entry.path);
        if (liesIn(id.path(), folder) || liesIn(joined(id.ownFolder, id.ownName), folder))
            return Guard::StoredFile;
        if (hardLinked && holdsFile(folder, id.device, id.inode))
            return Guard::StoredFile;
    }
    return Guard::None;
}

Guard guardOf(const QString &path)
{
    if (path.isEmpty())
        return Guard::None;
    {
        const QMutexLocker lock(&g_mutex);
        if (g_entries.empty())
            return Guard::None;
    }
    return guardOf(identify(path));
}

QString shownPath(const QString &path)
{
    const QString chosen = QDir::isRelativePath(path) ? joined(QDir::currentPath(), path) : path;
    QString shown = QDir::toNativeSeparators(chosen);
    const QString reached = identify(path).path();
    if (!reached.isEmpty() && reached != QDir::cleanPath(chosen))
        shown += QStringLiteral("\n（实际位置：%1）").arg(QDir::toNativeSeparators(reached));
    return shown;
}

QString refusalText(Guard guard, const QString &path)
{
    switch (guard) {
    case Guard::None:
        break;
    case Guard::DatabaseFile:
        return QStringLiteral("不能选择数据库文件：%1\n这是本程序正在使用的数据库的文件，请另选文件。").arg(shownPath(path));
    case Guard::StoredFile:
        return QStringLiteral("不能保存到档案的附件：%1\n这是附件文件夹中存放的档案附件，保存会替换它，请另选文件。")
            .arg(shownPath(path));
    }
    return {};
}

} // namespace db::GuardedFiles
