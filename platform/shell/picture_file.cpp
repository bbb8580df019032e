#include "picture_file.h"

#include "shell/regular_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstring>
#include <stdexcept>
#include <unistd.h>

QImage LoadPictureFile(const QString &path)
{
    constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
    auto refuse = [&path](const QString &why) {
        return std::runtime_error(QStringLiteral("无法读取图片文件 %1：%2").arg(path, why).toStdString());
    };
    const Shell::RegularFile opened = Shell::openRegularFile(path);
    if (opened.refusal == Shell::RegularFile::Refusal::CannotOpen)
        throw refuse(QString::fromLocal8Bit(std::strerror(opened.error)));
    if (opened.refusal != Shell::RegularFile::Refusal::None)
        throw refuse(QStringLiteral("不是普通文件"));
    const int fd = opened.fd;
    if (opened.size > kMaxPictureBytes) {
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
