#pragma once

#include <QString>
#include <QStringList>

namespace db {

// The files this process must never open by any means but the engine while a connection has
// them: the database, its write-ahead log, shared memory and journal, and its key file.
// Closing any descriptor of such a file releases every record lock the process holds on it,
// and writing one damages the live database (or, for the key, copies it elsewhere); so the
// dialogs in which the user names a file refuse these. Each owner (a connection) guards its
// files until it releases them.
namespace GuardedFiles {

void guard(const void *owner, const QStringList &paths);
void release(const void *owner);

// Whether path names a guarded file: the same file by device and inode (through hard or
// symbolic links), or, for a file that does not exist yet, the same place by its canonical
// path. Nothing is opened: the files are only looked at with stat.
bool isGuarded(const QString &path);

} // namespace GuardedFiles

} // namespace db
