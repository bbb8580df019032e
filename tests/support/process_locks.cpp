#include "process_locks.h"

#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

bool HoldsPosixLock(const QString &file, qint64 first, qint64 last)
{
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 4711 00:2d:1234 128 128"; waiters are listed with "->".
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8 || f.at(1) != "POSIX")
            continue;
        if (f.at(4).toLongLong() == ::getpid() && f.at(5).split(':').value(2).toULongLong() == info.st_ino
            && f.at(6) == QByteArray::number(first) && f.at(7) == QByteArray::number(last))
            return true;
    }
    return false;
}
