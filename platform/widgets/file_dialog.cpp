#include "file_dialog.h"

#include "db/guarded_files.h"
#include "shell/staged_file.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QToolButton>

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

// Tells the clerk why a choice was not taken: the program's warning box when it gave one.
void warn(const QString &text)
{
    if (g_choiceWarning)
        g_choiceWarning(text);
    else
        QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("警告"), text);
}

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
    // Read-only: the file model renames, moves and deletes nothing, and the Delete key, F2
    // and Qt's entries of the file menu do nothing. The entries are taken out of the menu too,
    // rather than shown greyed.
    setOption(QFileDialog::ReadOnly);
    for (const char *name : {"qt_rename_action", "qt_delete_action"}) {
        if (auto *action = findChild<QAction *>(QLatin1String(name)))
            action->setVisible(false);
    }
    // A file dragged out of the list could be moved by whatever takes it.
    for (const char *name : {"listView", "treeView"}) {
        if (auto *view = findChild<QAbstractItemView *>(QLatin1String(name))) {
            view->setDragEnabled(false);
            view->setDragDropMode(QAbstractItemView::NoDragDrop);
        }
    }
    // Qt makes a new folder under a name of its own and then lets it be renamed, which a
    // read-only dialog cannot: the name is asked first instead.
    auto *newFolder = findChild<QToolButton *>(QStringLiteral("newFolderButton"));
    auto *newFolderEntry = findChild<QAction *>(QStringLiteral("qt_new_folder_action"));
    for (QObject *sender : {static_cast<QObject *>(newFolder), static_cast<QObject *>(newFolderEntry)}) {
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    }
    if (newFolder)
        connect(newFolder, &QToolButton::clicked, this, &FileDialog::makeFolder);
    if (newFolderEntry)
        connect(newFolderEntry, &QAction::triggered, this, &FileDialog::makeFolder);
    // Qt disables the button in every folder the dialog goes to, as a read-only model takes no
    // new entries; it is set again once Qt has done so.
    for (QFileSystemModel *model : findChildren<QFileSystemModel *>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &FileDialog::showNewFolder, Qt::QueuedConnection);
    if (const QString file = startingFile(directory); !file.isEmpty())
        selectFile(file);
}

void FileDialog::setVisible(bool visible)
{
    if (visible)
        showNewFolder();
    QFileDialog::setVisible(visible);
}

// A choice of a file to open needs no new folder; a save may go into one. The menu offers the
// entry while the button shows.
void FileDialog::showNewFolder()
{
    if (auto *newFolder = findChild<QToolButton *>(QStringLiteral("newFolderButton"))) {
        const bool saving = acceptMode() == QFileDialog::AcceptSave;
        newFolder->setVisible(saving);
        newFolder->setEnabled(saving);
    }
}

void FileDialog::makeFolder()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("新建文件夹"), QStringLiteral("新文件夹的名称:"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    QDir folder = directory();
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        warn(QStringLiteral("文件夹名称“%1”不能用：名称中不能有“/”，也不能是“.”或“..”。").arg(name));
        return;
    }
    // Only a new folder: a name already there (a file or a folder) is left as it is. Nor is one
    // made where the archive keeps its files.
    const QString path = folder.filePath(name);
    using db::GuardedFiles::Guard;
    Guard refusal = Guard::None;
    switch (Shell::makeFolder(path, &refusal)) {
    case Shell::NewFolder::Made:
        setDirectory(path);
        return;
    case Shell::NewFolder::Exists:
        warn(QStringLiteral("%1 中已经有名为“%2”的文件或文件夹，请另取一个名称。")
                 .arg(QDir::toNativeSeparators(folder.absolutePath()), name));
        return;
    case Shell::NewFolder::Refused:
        warn(refusal == Guard::StoredFile
                 ? QStringLiteral("不能新建文件夹：%1\n这里是存放档案附件的附件文件夹，新建的文件夹会占去附件的位置，请另选位置。")
                       .arg(db::GuardedFiles::shownPath(path))
                 : QStringLiteral("不能新建文件夹：%1\n这是本程序正在使用的数据库的文件的名称，请另取一个名称。")
                       .arg(db::GuardedFiles::shownPath(path)));
        return;
    case Shell::NewFolder::Failed:
        warn(QStringLiteral("无法在 %1 中新建文件夹“%2”，请检查这个文件夹是否可写。")
                 .arg(QDir::toNativeSeparators(folder.absolutePath()), name));
        return;
    }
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
    if (MayChooseFiles(selectedFiles(), acceptMode()))
        QFileDialog::accept();
}

bool MayChooseFiles(const QStringList &files, QFileDialog::AcceptMode mode)
{
    using db::GuardedFiles::Guard;
    for (const QString &file : files) {
        const Guard guard = db::GuardedFiles::guardOf(file);
        if (guard == Guard::DatabaseFile || (guard == Guard::StoredFile && mode == QFileDialog::AcceptSave)) {
            warn(db::GuardedFiles::refusalText(guard, file));
            return false;
        }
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
