#include "copy_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

bool CopyFolderContents(const QString &from, const QString &to)
{
    const QDir source(from), target(to);
    if (!target.mkpath(QStringLiteral(".")))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool copied = true;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = target.filePath(source.relativeFilePath(info.filePath()));
        if (info.isDir())
            copied &= target.mkpath(path);
        else if (!QFileInfo::exists(path))
            copied &= target.mkpath(QFileInfo(path).path()) && QFile::copy(info.filePath(), path);
    }
    return copied;
}
