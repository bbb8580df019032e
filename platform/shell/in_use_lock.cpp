#include "shell/in_use_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

bool lockInUse(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool removeIfAbandoned(const QString &lockPath, const std::function<bool()> &remove)
{
    // Opened without blocking: a FIFO under the name must not hold the clean-up.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // not there any more, a link, or not ours to read
    struct stat info {};
    const bool abandoned = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lockInUse(fd);
    const bool removed = abandoned && remove();
    ::close(fd);
    return removed;
}

} // namespace Shell
