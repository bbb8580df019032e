#pragma once

#include <QFileDialog>
#include <QFileIconProvider>

#include <functional>

// Icons and type names of files told from their names alone: no file is ever opened. Qt's own
// provider reads the first bytes of every file whose name does not tell its type (a database's
// data130.dbf-shm and -wal among them), and closing any descriptor of a file releases every
// record lock the process holds on it: SQLite's locks on the live database would silently go.
class NameOnlyFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// The program's file dialog: Qt's own dialog with NameOnlyFileIconProvider. A desktop's dialog
// would run in this process as well and read files to tell their types, so it is never used.
// Every file choice of the program is made with this class; the static functions answer as
// QFileDialog's do (an empty result when the user cancels). A choice of the open database's
// files, or a save over a stored attachment, is refused (see MayChooseFiles): the dialog says
// so and stays open.
//
// The dialog is for choosing a file and changes none: it offers no renaming, deleting or
// moving (no menu entries, no Delete or F2, no dragging files about), since the folder shown
// may be the program folder with the live database. A dialog that saves may make a new
// folder to save into: the name is asked first and only a folder not there yet is made, never
// in an attachment folder nor under a name of the database's files (Shell::makeFolder).
class FileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileDialog(QWidget *parent, const QString &caption = QString(), const QString &directory = QString(),
                        const QString &filter = QString());

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                                   const QString &filter);
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &directory,
                                        const QString &filter);
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                   const QString &filter, QFileDialog::Options options = {});

    void accept() override;
    void setVisible(bool visible) override;

private:
    void showNewFolder();
    void makeFolder();
};

// Whether these files may be chosen (db::GuardedFiles): none of them is one of the open
// database's files, which the process must never open outside the engine, and a save goes to
// none of the archive's stored attachments, which it would replace. When one is, the clerk is
// told through the warning set below. Only stat is used: nothing is opened.
bool MayChooseFiles(const QStringList &files, QFileDialog::AcceptMode mode);
// How a refused choice is told: the program gives its own warning box (a test's presenter then
// answers it). Without one, a plain QMessageBox.
void SetFileChoiceWarning(std::function<void(const QString &text)> warning);

// Gives every file-system model inside the widget made by Qt (the completer of a print
// dialog's file field) icons and type names from file names alone.
void UseNameOnlyFileIcons(QWidget *widget);
