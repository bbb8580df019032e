#include "file_dialog.h"

#include "db/guarded_files.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QMessageBox>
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

std::function<void(const QString &)> g_choiceWarning;

// Where a dialog opened on `path` starts, as Qt's own dialog decides it: the path when it is a
// folder, else the folder that holds it when there is one (an empty text leaves the choice to
// Qt: the last folder visited, or the working folder).
QString startingFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isDir())
        return path;
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

// The file a dialog opened on `path` names at the start, as Qt's own dialog takes it.
QString startingFile(const QString &path)
{
    const QFileInfo info(path);
    return path.isEmpty() || info.isDir() ? QString() : info.fileName();
}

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

// Qt's dialog looks up the file it starts on while it is made, with its stock provider, which
// reads the file: the proposed name of a save (a print's output file, an attachment's name) may
// be one of the database's. So the dialog is made on the folder alone and the file is named
// once the name-only provider is in place.
FileDialog::FileDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
    : QFileDialog(parent, caption, startingFolder(directory), filter)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&(new ProviderHolder(this))->provider);
    if (const QString file = startingFile(directory); !file.isEmpty())
        selectFile(file);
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

void FileDialog::accept()
{
    if (MayChooseFiles(selectedFiles()))
        QFileDialog::accept();
}

bool MayChooseFiles(const QStringList &files)
{
    for (const QString &file : files) {
        if (!db::GuardedFiles::isGuarded(file))
            continue;
        const QString text = QStringLiteral("不能选择数据库文件：%1\n这是本程序正在使用的数据库的文件，请另选文件。")
                                 .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
        if (g_choiceWarning)
            g_choiceWarning(text);
        else
            QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("警告"), text);
        return false;
    }
    return true;
}

void SetFileChoiceWarning(std::function<void(const QString &)> warning)
{
    g_choiceWarning = std::move(warning);
}

void UseNameOnlyFileIcons(QWidget *widget)
{
    for (QFileSystemModel *model : widget->findChildren<QFileSystemModel *>())
        model->setIconProvider(&(new ProviderHolder(model))->provider);
}
