#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace db {

// The files no write of the program may take but the engine's and the attachment store's own.
//
// The open database's files: the database, its write-ahead log, shared memory and journal,
// and its key file. This process must never open them by any means but the engine while a
// connection has them: closing any descriptor of such a file releases every record lock the
// process holds on it, and writing one damages the live database (or, for the key, copies it
// elsewhere). They are refused for any choice.
//
// The stored files: every file of a guarded folder (the archive's attachment folders), there
// or not yet. They are the archive's as much as its database is; a save over one replaces a
// record's attachment. They are refused as the target of a save.
//
// A file is judged by what it is, not by the text of its path: the database by its device and
// inode; the files that come and go beside it and the files of a guarded folder by the device
// and inode of their folder (taken when it is guarded) and their name. So a renamed program
// folder, a link to it, or a path through a link and ".." all lead to the same judgement.
//
// Each owner (a connection, the data module) guards its files and folders until it releases
// them; guarding them again (a re-opened database) takes their identities anew.
namespace GuardedFiles {

enum class Guard { None, DatabaseFile, StoredFile };

// The database file itself, kept by its device and inode as well as by its place.
void guardFile(const void *owner, const QString &path);
// Files kept by their place: their folder and their name, there or not yet.
void guard(const void *owner, const QStringList &paths);
void guardFolders(const void *owner, const QStringList &folders);
void release(const void *owner);

// The entry a path names, found as the system finds it when it opens the path to write:
// every symbolic link on the way is followed where it stands and ".." taken after it (so
// "link/../x" lies beside the link's target, not beside the link), the part of the path that
// exists resolved and the rest taken as written; a last name that is a link is followed to
// the entry it leads to, there or not yet. Nothing is opened: only stat and readlink.
struct Identity {
    QString folder; // the folder that holds the entry, absolute, its links resolved
    QString name;   // the entry's name in it
    bool folderExists = false;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    bool exists = false; // the entry is there (as itself: a link still there is a loop)
    bool link = false;
    bool folderEntry = false; // the entry is a folder
    bool regular = false;
    nlink_t links = 0;
    dev_t device = 0;
    ino_t inode = 0;
    // Where the path's own last name lies before a link there is followed.
    QString ownFolder;
    QString ownName;

    QString path() const;
};

Identity identify(const QString &path);
// The entry `name` of the folder open as `folderFd`, looked at through that descriptor (its
// links not followed); the own place is taken from `resolved`, the identity of the path
// that led there. What a writer that opened the folder judges.
Identity identifyIn(int folderFd, const Identity &resolved);

// What the entry is: a database file when it is the database (by device and inode, through
// hard or symbolic links) or one of the files beside it by its folder and name, or a hard
// link of one; a stored file when it, or the place of the path's own last name, lies in a
// guarded folder (in a subfolder too), or it is a hard link of a file there.
Guard guardOf(const Identity &identity);
Guard guardOf(const QString &path);
inline bool isGuarded(const QString &path)
{
    return guardOf(path) != Guard::None;
}

// The path as the clerk chose it (absolute, not cleaned) and, where the system reaches
// another place through links or "..", that place on a line of its own.
QString shownPath(const QString &path);
// What a save to the path is told when it is refused (guard not None): the file named
// (shownPath) and why it cannot be chosen.
QString refusalText(Guard guard, const QString &path);

} // namespace GuardedFiles

} // namespace db
