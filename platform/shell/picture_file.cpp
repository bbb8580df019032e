#include "picture_file.h"

#include "shell/regular_file.h"
#include "shell/shell.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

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
        throw refuse(Shell::errorText(opened.error));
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
        throw refuse(QStringLiteral("无法打开"));
    }
    QByteArray data = file.read(kMaxPictureBytes);
    file.close();
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw refuse(reader.error() == QImageReader::UnsupportedFormatError
                         ? QStringLiteral("不是可以识别的图片格式")
                         : QStringLiteral("图片数据已损坏"));
    return image;
}
