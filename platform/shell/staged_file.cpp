#include "shell/staged_file.h"

#include "shell/shell.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

namespace {

using db::GuardedFiles::Guard;
using db::GuardedFiles::Identity;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Opens the folder the destination leads to, for its path only, and judges the entry there
// through it (and, first, by the path, so that a place in an attachment folder not made yet is
// refused rather than missed). -1 with errno set when the folder cannot be opened or the entry
// is refused (EPERM, *guard says which) or still a link (links that lead round in a circle).
int openJudgedFolder(const Identity &resolved, Identity &checked, Guard &guard)
{
    guard = db::GuardedFiles::guardOf(resolved);
    if (guard != Guard::None) {
        errno = EPERM;
        return -1;
    }
    if (resolved.name.isEmpty()) {
        errno = EISDIR;
        return -1;
    }
    const int folder = ::open(encoded(resolved.folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    checked = db::GuardedFiles::identifyIn(folder, resolved);
    guard = db::GuardedFiles::guardOf(checked);
    const int error = guard != Guard::None ? EPERM : checked.link ? ELOOP : 0;
    if (error != 0) {
        ::close(folder);
        errno = error;
        return -1;
    }
    return folder;
}

} // namespace

QString linkedFile(const QString &path)
{
    return path.isEmpty() ? path : db::GuardedFiles::identify(path).path();
}

StagedFile::StagedFile(const QString &destination) : m_destination(destination), m_writing(destination) {}

StagedFile::~StagedFile()
{
    discard();
    if (m_folder >= 0)
        ::close(m_folder);
}

bool StagedFile::open()
{
    m_resolved = db::GuardedFiles::identify(m_destination);
    m_writing = m_resolved.path();
    Identity checked;
    m_folder = openJudgedFolder(m_resolved, checked, m_refusal);
    if (m_folder < 0)
        return false;
    const QByteArray name = encoded(m_resolved.name);
    if (checked.exists) {
        if (checked.folderEntry) {
            errno = EISDIR;
            return false;
        }
        if (!checked.regular) {
            m_direct = true;
            return true;
        }
        // A file the user may not write is not replaced behind their back.
        if (::faccessat(m_folder, name.constData(), W_OK, 0) != 0)
            return false;
    }
    // The new file's name: the destination's, hidden, with a random ending, within the length
    // a name may have.
    QString base = m_resolved.name;
    while (encoded(base).size() > 200)
        base.chop(base.back().isLowSurrogate() ? 2 : 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString temp = u'.' + base + u'.' + QString::number(QRandomGenerator::global()->bounded(1u << 30), 36);
        // 0666 less the user's mask: the mode any new file of theirs gets.
        const int fd = ::openat(m_folder, encoded(temp).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_tempName = temp;
            m_writing = m_resolved.folder + u'/' + temp;
            m_pending = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool StagedFile::write(const QByteArray &data)
{
    if (!m_direct) {
        if (m_fd < 0) {
            errno = EBADF;
            return false;
        }
        return writeAll(m_fd, data.constData(), data.size());
    }
    const int fd = ::open(encoded(m_writing).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data.constData(), data.size());
    const int error = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

bool StagedFile::commit()
{
    if (m_direct)
        return true;
    if (!m_pending) {
        errno = ENOENT;
        return false;
    }
    const QByteArray temp = encoded(m_tempName);
    const QByteArray name = encoded(m_resolved.name);
    // The entry is judged again, through the same folder, just before it is replaced.
    const Identity checked = db::GuardedFiles::identifyIn(m_folder, m_resolved);
    m_refusal = db::GuardedFiles::guardOf(checked);
    bool ok = m_refusal == Guard::None;
    if (!ok)
        errno = EPERM;
    struct stat replaced {};
    if (ok && ::fstatat(m_folder, name.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode))
        ok = ::fchmodat(m_folder, temp.constData(), replaced.st_mode & 07777, 0) == 0;
    // A disk that fills up may say so only when the bytes go to it. The file is opened anew:
    // a writer that took its name may have made it again.
    if (ok) {
        const int fd = ::openat(m_folder, temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0 && ::close(fd) != 0)
            ok = false;
    }
    if (ok)
        ok = ::renameat(m_folder, temp.constData(), m_folder, name.constData()) == 0;
    if (!ok) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    m_pending = false;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    return true;
}

void StagedFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_pending)
        return;
    ::unlinkat(m_folder, encoded(m_tempName).constData(), 0);
    m_pending = false;
}

NewFolder makeFolder(const QString &path, Guard *refusal)
{
    if (refusal)
        *refusal = Guard::None;
    // What is there, a link that leads nowhere among them, stays as it is.
    const Identity resolved = db::GuardedFiles::identify(path);
    const bool link = resolved.ownFolder != resolved.folder || resolved.ownName != resolved.name;
    if (link || resolved.exists)
        return NewFolder::Exists;
    Identity checked;
    Guard guard = Guard::None;
    const int folder = openJudgedFolder(resolved, checked, guard);
    if (refusal)
        *refusal = guard;
    if (folder < 0)
        return guard != Guard::None ? NewFolder::Refused : NewFolder::Failed;
    NewFolder made = NewFolder::Made;
    if (checked.exists)
        made = NewFolder::Exists;
    else if (::mkdirat(folder, encoded(resolved.name).constData(), 0777) != 0)
        made = errno == EEXIST ? NewFolder::Exists : NewFolder::Failed;
    const int error = errno;
    ::close(folder);
    errno = error;
    return made;
}

} // namespace Shell
