#include "sane_test_device.h"

#include "scanner/scan_process.h"

#include <QDir>
#include <QFile>

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool UseSaneTestDevice(const QString &configFolder)
{
    // Without a configuration of its own the test device reports its resolution as a raw word
    // outside its own range: the value of its installed configuration.
    // SANE lists the drivers of dll.conf last one first.
    const QDir folder(configFolder);
    if (!writeFile(folder.filePath(QStringLiteral("dll.conf")), "tolmremote\ntolmnoisy\ntolmstall\npnm\ntest\n")
        || !writeFile(folder.filePath(QStringLiteral("test.conf")), "resolution 50.0\n"))
        return false;
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(configFolder));
    // SANE looks for its drivers along LD_LIBRARY_PATH before its own folder.
    const QByteArray before = qgetenv("LD_LIBRARY_PATH");
    if (!before.split(':').contains(SANE_BACKEND_FOLDER))
        qputenv("LD_LIBRARY_PATH", before.isEmpty() ? QByteArray(SANE_BACKEND_FOLDER) : SANE_BACKEND_FOLDER ":" + before);
    // The scanner dialog's devices are worked by the scan helper just built, which inherits
    // this environment.
    scanner::setHelperProgram(QStringLiteral(SCANNER_HELPER_PATH));
    return true;
}
