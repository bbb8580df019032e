#pragma once

#include <QString>
#include <QStringList>

namespace db {

// The files the dialogs in which the user names a file must not take.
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
// Each owner (a connection, the data module) guards its files and folders until it releases
// them.
namespace GuardedFiles {

enum class Guard { None, DatabaseFile, StoredFile };

void guard(const void *owner, const QStringList &paths);
void guardFolders(const void *owner, const QStringList &folders);
void release(const void *owner);

// What path names: a database file when it is the same file by device and inode (through hard
// or symbolic links), or, for a file that does not exist yet, the same place by its canonical
// path; a stored file when it lies in a guarded folder, by its own place or the place a
// symbolic link leads to, or is a hard link of a file there. Nothing is opened: the files are
// only looked at with stat, and a folder's entries read for a file with other hard links.
Guard guardOf(const QString &path);
inline bool isGuarded(const QString &path)
{
    return guardOf(path) != Guard::None;
}

} // namespace GuardedFiles

} // namespace db
