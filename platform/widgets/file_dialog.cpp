#include "file_dialog.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QMimeDatabase>

namespace {

// What a file's name says it is; the file itself is not looked at.
QMimeType mimeTypeByName(const QFileInfo &info)
{
    const QMimeDatabase mimeTypes;
    const QList<QMimeType> candidates = mimeTypes.mimeTypesForFileName(info.fileName());
    return candidates.isEmpty() ? mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                : candidates.constFirst();
}

// Keeps a provider as long as its owner lives: a model asks it until the model is gone.
class ProviderHolder : public QObject {
public:
    explicit ProviderHolder(QObject *owner) : QObject(owner) {}
    NameOnlyFileIconProvider provider;
};

} // namespace

QIcon NameOnlyFileIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    const QMimeType mimeType = mimeTypeByName(info);
    QIcon themed = QIcon::fromTheme(mimeType.iconName());
    if (themed.isNull())
        themed = QIcon::fromTheme(mimeType.genericIconName());
    return themed.isNull() ? icon(File) : themed;
}

QString NameOnlyFileIconProvider::type(const QFileInfo &info) const
{
    // Qt's own words, so that its translations name the kinds.
    if (info.isRoot())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isFile()) {
        const QMimeType mimeType = mimeTypeByName(info);
        return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
    }
    if (info.isDir())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    if (info.isSymLink())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut", "All other platforms");
    return QCoreApplication::translate("QAbstractFileIconProvider", "Unknown");
}

FileDialog::FileDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
    : QFileDialog(parent, caption, directory, filter)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&(new ProviderHolder(this))->provider);
}

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter)
{
    FileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QStringList FileDialog::getOpenFileNames(QWidget *parent, const QString &caption, const QString &directory,
                                         const QString &filter)
{
    FileDialog dialog(parent, caption, directory, filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString FileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                    const QString &filter, QFileDialog::Options options)
{
    FileDialog dialog(parent, caption, directory, filter);
    dialog.setOptions(dialog.options() | options);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void UseNameOnlyFileIcons(QWidget *widget)
{
    for (QFileSystemModel *model : widget->findChildren<QFileSystemModel *>())
        model->setIconProvider(&(new ProviderHolder(model))->provider);
}
