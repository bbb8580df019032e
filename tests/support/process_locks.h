#pragma once

#include <QString>

// Whether this process holds a POSIX record lock on the bytes first to last of the file, as
// /proc/locks lists it. The file itself is only looked at with stat: opening and closing a
// descriptor of it would release the very locks looked for.
bool HoldsPosixLock(const QString &file, qint64 first, qint64 last);
