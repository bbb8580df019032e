/*
 * Hands out a descriptor only for a regular file; a folder, a device or a pipe comes back as a
 * refusal that says which kind of obstacle it was.
 */
#include "shell/regular_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

RegularFile openRegularFile(const QString &path)
{
    RegularFile file;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO): it is no regular file either.
        file.refusal = errno == ENXIO ? RegularFile::Refusal::NotRegular : RegularFile::Refusal::CannotOpen;
        file.error = errno;
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // info starts zeroed, so a failed fstat shows no folder bit and counts as NotRegular;
        // error stays 0 on this path.
        file.refusal = S_ISDIR(info.st_mode) ? RegularFile::Refusal::Folder : RegularFile::Refusal::NotRegular;
        ::close(fd);
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd = fd;
    file.size = info.st_size;
    return file;
}

} // namespace Shell
