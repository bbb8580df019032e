#include "shell/staged_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

namespace {

// The file a path names: its symbolic links followed, also to a file not there yet.
QString linkedFile(const QString &path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

StagedFile::StagedFile(const QString &destination)
    : m_target(destination.isEmpty() ? QString() : linkedFile(destination)), m_writing(destination)
{
}

StagedFile::~StagedFile()
{
    discard();
}

bool StagedFile::open()
{
    if (QFileInfo(m_target).isSymLink()) { // links that lead round in a circle
        errno = ELOOP;
        return false;
    }
    const QByteArray target = encoded(m_target);
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            m_direct = true;
            return true;
        }
        // A file the user may not write is not replaced behind their back.
        if (::access(target.constData(), W_OK) != 0)
            return false;
    }
    const QFileInfo info(m_target);
    // The new file's name: the destination's, hidden, with a random ending, within the length
    // a name may have.
    QString base = info.fileName();
    while (encoded(base).size() > 200)
        base.chop(base.back().isLowSurrogate() ? 2 : 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + base + u'.'
                           + QString::number(QRandomGenerator::global()->bounded(1u << 30), 36);
        // 0666 less the user's mask: the mode any new file of theirs gets.
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_writing = name;
            m_pending = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool StagedFile::commit()
{
    if (m_direct)
        return true;
    if (!m_pending) {
        errno = ENOENT;
        return false;
    }
    const QByteArray writing = encoded(m_writing);
    bool ok = true;
    struct stat replaced {};
    if (::stat(encoded(m_target).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ok = ::chmod(writing.constData(), replaced.st_mode & 07777) == 0;
    // A disk that fills up may say so only when the bytes go to it.
    if (ok) {
        const int fd = ::open(writing.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0 && ::close(fd) != 0)
            ok = false;
    }
    if (ok)
        ok = ::rename(writing.constData(), encoded(m_target).constData()) == 0;
    if (!ok) {
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    m_pending = false;
    return true;
}

void StagedFile::discard()
{
    if (!m_pending)
        return;
    ::unlink(encoded(m_writing).constData());
    m_pending = false;
}

} // namespace Shell
