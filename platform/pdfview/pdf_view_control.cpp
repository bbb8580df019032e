#include "pdf_view_control.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPluginLoader>

namespace PdfView {

namespace {

// Why the module at `path` gives no control, in Chinese; Qt's own words, where they help
// support, on a line of their own.
QString notLoadedReason(const QPluginLoader &loader, const QJsonObject &metaData, const QString &path)
{
    if (!QFileInfo(path).isReadable())
        return QStringLiteral("模块文件没有读取权限。");
    QString reason;
    if (metaData.isEmpty())
        reason = QStringLiteral("模块文件已损坏,或不是本程序的模块。");
    else if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(PdfViewControl_iid))
        return QStringLiteral("这个文件是另一种程序模块,不是PDF文件查看模块。");
    else if (!loader.isLoaded())
        reason = QStringLiteral("模块或它需要的程序库(Qt PDF)无法载入。");
    else
        return QStringLiteral("模块与本程序的版本不符。");
    return reason + QStringLiteral("\n详细信息: ") + loader.errorString();
}

} // namespace

QString moduleFileName()
{
    return QStringLiteral("tolm-pdfviewer.so");
}

PdfViewControl *control(const QString &programFolder, QString *problem)
{
    // One loader per folder, kept: a loaded module stays until the program ends.
    static QHash<QString, QPluginLoader *> loaders;
    const QString path = QDir(programFolder).absoluteFilePath(moduleFileName());
    if (!QFileInfo::exists(path)) {
        if (problem)
            *problem = QStringLiteral("程序文件夹中没有PDF文件查看模块,无法在程序内查看PDF文件,请重新安装程序!\n缺少的文件: %1")
                           .arg(QDir::toNativeSeparators(path));
        return nullptr;
    }
    QPluginLoader *&loader = loaders[path];
    if (!loader)
        loader = new QPluginLoader(path);
    // The module's description is read from the file without loading it: a module of another
    // kind is never loaded.
    const QJsonObject metaData = loader->metaData();
    PdfViewControl *control = nullptr;
    if (metaData.value(QStringLiteral("IID")).toString() == QLatin1String(PdfViewControl_iid))
        control = qobject_cast<PdfViewControl *>(loader->instance());
    if (!control && problem)
        *problem = QStringLiteral("PDF文件查看模块无法加载,无法在程序内查看PDF文件,请重新安装程序!\n文件: %1\n原因: %2")
                       .arg(QDir::toNativeSeparators(path), notLoadedReason(*loader, metaData, path));
    return control;
}

} // namespace PdfView
