#pragma once

#include <QString>

#include <functional>

// Files that mark work in progress: the run doing the work holds an exclusive lock (flock) on
// the file for as long as the work lasts. The lock goes with the process, so a file whose lock
// nobody holds was left by a run that was killed, and what it marks may be cleared away. Runs
// of the program under two logons of the same user see each other's marks.
namespace Shell {

// Takes the lock on an open file without waiting. It holds while this open file lives (the
// handle and any duplicate of it). False when another open file holds it.
bool lockInUse(int fd);

// Runs remove() when the regular file lockPath is not locked, keeping its lock while remove()
// runs so that no run takes it in between. A link, or what is no regular file, is left alone.
// True when remove() ran and succeeded.
bool removeIfAbandoned(const QString &lockPath, const std::function<bool()> &remove);

} // namespace Shell
