#include "pdf_view_control.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPluginLoader>

namespace PdfView {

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
    auto *control = qobject_cast<PdfViewControl *>(loader->instance());
    if (!control && problem)
        *problem = QStringLiteral("PDF文件查看模块无法加载,无法在程序内查看PDF文件,请重新安装程序!\n%1: %2")
                       .arg(QDir::toNativeSeparators(path), loader->errorString());
    return control;
}

} // namespace PdfView
