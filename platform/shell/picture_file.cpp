#include "picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

QImage LoadPictureFile(const QString &path)
{
    constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    auto refuse = [&path](const QString &why) {
        return std::runtime_error(QStringLiteral("无法读取图片文件 %1：%2").arg(path, why).toStdString());
    };
    // Opened without blocking, then looked at through the handle: what is read is what was
    // checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw refuse(QStringLiteral("不是普通文件"));
    }
    if (info.st_size > kMaxPictureBytes) {
        ::close(fd);
        throw refuse(QStringLiteral("文件太大(超过 %1 MB)").arg(kMaxPictureBytes / (1024 * 1024)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw refuse(file.errorString());
    }
    QByteArray data = file.read(kMaxPictureBytes);
    file.close();
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw refuse(reader.errorString());
    return image;
}
