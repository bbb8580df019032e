#include "auth/password_hash.h"
#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/main_window_parts.h"
#include "core/sys_main.h"
#include "database_builder.h"
#include "db/database_key.h"
#include "import/binbatch.h"
#include "import/input1.h"
#include "process_locks.h"
#include "program_fixture.h"
#include "report/report_designer.h"
#include "report/report_preview.h"
#include "report/template_io.h"
#include "scripted_presenter.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "user_input.h"
#include "widgets/file_dialog.h"
#include "window_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QInputDialog>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// SQLite keeps its shared memory (data130.dbf-shm) safe with POSIX record locks, and such
// locks belong to the process: closing any descriptor of the file releases all of them. So the
// program must never open the database's files outside the engine, not even to look at them.
// Here the program runs on a folder made by the make path, from that folder as its working
// folder, and every file choice it offers shows that folder while the lock is watched in
// /proc/locks.
class TestDatabaseLocks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileChoiceKeepsTheLocks_data();
    void fileChoiceKeepsTheLocks();
    void printToFileKeepsTheLocks_data();
    void printToFileKeepsTheLocks();
    void anotherProcessReadsAfterAFileChoice();
    void dialogProposingADatabaseNameKeepsTheLocks_data();
    void dialogProposingADatabaseNameKeepsTheLocks();
    void dialogStartsWhereQtsOwnStarts_data();
    void dialogStartsWhereQtsOwnStarts();
    void choosingTheDatabaseIsRefused_data();
    void choosingTheDatabaseIsRefused();
    void printingToTheDatabaseIsRefused_data();
    void printingToTheDatabaseIsRefused();
    void readingAStoredAttachmentIsTaken();
    void writingWithoutAChoiceIsRefused_data();
    void writingWithoutAChoiceIsRefused();
    void fileDialogDeletesAndRenamesNothing_data();
    void fileDialogDeletesAndRenamesNothing();
    void newFolderIsOnlyANewFolder_data();
    void newFolderIsOnlyANewFolder();

private:
    QString sharedMemory() const { return QDir(m_program).filePath(QStringLiteral("data130.dbf-shm")); }
    bool holdsInUseLock() const;
    bool holdsSharedLock() const;
    QByteArray sharedMemoryHeader() const;
    void openFileChoice(const QString &which);
    void answerFileDialog(QWidget *dialog);
    void typeFolder(QLineEdit *field, QFileSystemModel *model);
    QString expand(QString path) const;
    void makeLinksToTheDatabase();
    void chooseInFileDialog(QWidget *dialog, const QStringList &files);
    void checkTheDatabaseKept(const ScriptedPresenter &boxes, const QString &refused, const QString &told);
    void tryToDeleteAndRename(QWidget *dialog);
    void openFileChoiceOrPrint(const QString &which);

    QTemporaryDir m_config;
    // The name of the clerk's file that "attachment save" attaches and then saves a copy of.
    QString m_attachmentName;
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_program;
    QString m_workingBefore;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    // What the file dialog showed: the folders its file model has read through, and whether
    // the lock was there once the program folder was read.
    QStringList m_loaded;
    bool m_folderRead = false;
    bool m_lockedWhileShown = false;
    // What a refused choice left: whether the dialog stayed open, and the database's file as
    // it was before the choice.
    bool m_stayedOpen = false;
    struct stat m_databaseBefore {};
    // A record's stored attachment as it was before the choice.
    QByteArray m_storedBefore;
    // What the tries to delete and rename in a file dialog met: the entries the file menu
    // offered (their object names), and whether Qt's new-folder button showed.
    QSet<QString> m_offered;
    bool m_newFolderShown = false;
    bool m_dragsFiles = true;
};

namespace {

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Connects to the file model of every file dialog as it is shown, before its event loop
// delivers what the model read: no folder read goes unseen.
class FileModelWatch : public QObject {
public:
    explicit FileModelWatch(QStringList &loaded) : m_loaded(loaded) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched)) {
                for (QFileSystemModel *model : dialog->findChildren<QFileSystemModel *>())
                    connect(model, &QFileSystemModel::directoryLoaded, this,
                            [this](const QString &path) { m_loaded << canonical(path); });
            }
        }
        return false;
    }

private:
    QStringList &m_loaded;
};

QWidget *activeFileDialog()
{
    return qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
}

// Qt's own questions (replace the file that exists?) are answered Yes, as by a clerk who means
// the choice.
QWidget *activeQuestion()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

void answerYes(QWidget *question)
{
    auto *box = static_cast<QMessageBox *>(question);
    if (QAbstractButton *yes = box->button(QMessageBox::Yes))
        yes->click();
    else
        box->accept();
}

// Answers Yes to every question of Qt's own (delete the file?) while it lives, as a clerk who
// means what was clicked.
class AnswerQuestionsYes : public QObject {
public:
    AnswerQuestionsYes()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [] {
            if (QWidget *question = activeQuestion())
                answerYes(question);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// The print dialog's controls for printing to a file.
struct PrintToFile {
    QDialog *dialog = nullptr;
    QLineEdit *field = nullptr;
    QAbstractButton *browse = nullptr;
    QAbstractButton *print = nullptr;
};

// Shows a one-page report in its preview and presses 打印 there. In the print dialog the last
// printer, which prints to a file and opens the file field, is chosen and act is given the
// controls; then the dialog is cancelled if it is still open. False when the dialog or its
// controls were not there.
bool printToFileFromPreview(const std::function<void(const PrintToFile &)> &act)
{
    report::ReportDocument doc;
    doc.addPage(1);
    doc.closePageRun();
    report::ReportPreview preview(doc, QStringLiteral("归档文件目录"));
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return false;
    bool found = false;
    WindowDriver print([] { return qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()); },
                       [&](QWidget *window) {
                           auto *dialog = static_cast<QDialog *>(window);
                           auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                           auto *buttons = dialog->findChild<QDialogButtonBox *>();
                           const PrintToFile controls{dialog, dialog->findChild<QLineEdit *>(QStringLiteral("filename")),
                                                      dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser")),
                                                      buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr};
                           found = printers && controls.field && controls.browse && controls.print;
                           if (found) {
                               printers->setCurrentIndex(printers->count() - 1);
                               act(controls);
                           }
                           if (dialog->isVisible())
                               dialog->reject();
                       });
    preview.actPrint->trigger();
    return print.acted() && found;
}

// The database's files as they lie in the program folder while the program runs: the
// database, its log and shared memory, and its key.
const QStringList kDatabaseFiles{"data130.dbf", "data130.dbf-wal", "data130.dbf-shm", "data130.key"};

// What a tried rename would call the file.
const QString kRenamedTo = QStringLiteral("改名后.dbf");

qint64 modified(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

void TestDatabaseLocks::initTestCase()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    // The file dialogs keep their last folder and history in the user's settings: these go
    // to a folder of the test.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestDatabaseLocks::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    m_program = canonical(m_base->path()) + QStringLiteral("/program");
    qunsetenv(db::DatabaseKey::environmentVariable());
    DatabaseBuilder::makeInstallation(m_program, QStringLiteral("admin-pw"));
    m_workingBefore = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_program));

    m_dm = StartProgramOn(m_program);
    UserRights &rights = Globals().UserRights;
    rights.irinput = rights.irset = rights.irprint = 1;
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14,AS50) values('K1','题名')"));
    m_loaded.clear();
    m_folderRead = m_lockedWhileShown = m_stayedOpen = m_newFolderShown = false;
    m_dragsFiles = true;
    m_offered.clear();
    m_attachmentName = QStringLiteral("报告.pdf");
    // The engine holds the lock from the first statement on.
    QVERIFY(holdsInUseLock());
}

void TestDatabaseLocks::cleanup()
{
    QDir::setCurrent(m_workingBefore);
    m_dm.reset();
    m_base.reset();
    Globals().reset();
}

// Whether this process holds the engine's lock on byte 128 of the shared memory, the lock that
// tells every other connection that the shared memory is in use.
bool TestDatabaseLocks::holdsInUseLock() const
{
    return HoldsPosixLock(sharedMemory(), 128, 128);
}

// Whether this process holds the engine's shared lock on the database file (bytes 2^30 + 2 to
// 2^30 + 511), which a connection in WAL mode keeps while it is open: a connection that
// closes elsewhere and can lock the file exclusively takes itself for the last one and removes
// the log and the shared memory.
bool TestDatabaseLocks::holdsSharedLock() const
{
    return HoldsPosixLock(QDir(m_program).filePath(QStringLiteral("data130.dbf")), 1073741826, 1073742335);
}

// The shared memory's header, read by another process (reading it here would release the locks).
QByteArray TestDatabaseLocks::sharedMemoryHeader() const
{
    QProcess head;
    head.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("136"), sharedMemory()});
    if (!head.waitForFinished(30000) || head.exitCode() != 0)
        return {};
    return head.readAllStandardOutput();
}

// Shows the program folder in the file dialog (the clerk browses there when it opens
// elsewhere), waits until its file model has read the folder, notes the lock, and cancels.
void TestDatabaseLocks::answerFileDialog(QWidget *window)
{
    auto *dialog = static_cast<QFileDialog *>(window);
    if (canonical(dialog->directory().absolutePath()) != m_program)
        dialog->setDirectory(m_program);
    m_folderRead = QTest::qWaitFor([this] { return m_loaded.contains(m_program); }, 10000);
    m_lockedWhileShown = holdsInUseLock();
    dialog->reject();
}

// Opens the file choice the way the clerk does; the file dialog is answered by a driver.
void TestDatabaseLocks::openFileChoice(const QString &which)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->actDoQuery->trigger();
    QVERIFY(w->Qry1->isActive());
    if (which == "import file" || which == "import template") {
        WindowDriver input(WindowDriver::activeModal(), [&which](QWidget *d) {
            auto *step1 = qobject_cast<Tfrm_input1 *>(d);
            if (step1)
                (which == "import file" ? step1->btnBrowse : step1->Button1)->click();
            d->close();
        });
        QTest::mouseClick(w->tlbCust2, Qt::LeftButton);
        QVERIFY(input.acted());
    } else if (which == "attachment add") {
        ClickToolButton(w->tlbCust1, QStringLiteral("增加附件"));
    } else if (which == "attachment save") {
        w->attachments->chooseFiles = [this] {
            const QString file = m_base->filePath(m_attachmentName);
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write("report");
            return QStringList{file};
        };
        ClickToolButton(w->tlbCust1, QStringLiteral("增加附件"));
        QCOMPARE(w->lv1->count(), 1);
        w->lv1->setCurrentRow(0);
        w->lv1->item(0)->setSelected(true);
        ClickToolButton(w->tlbCust1, QStringLiteral("另存附件"));
    } else if (which == "batch attach") {
        WindowDriver batch(WindowDriver::activeModal(), [](QWidget *d) {
            if (auto *b = qobject_cast<Tfrm_A_binbatch *>(d))
                b->btnBrowse->click();
            d->close();
        });
        ClickToolButton(w->tlbCust1, QStringLiteral("批量增加附件"));
        QVERIFY(batch.acted());
    } else if (which == "export") {
        w->sdExport()->exec();
    } else if (which == "template save" || which == "template picture") {
        bool designed = false;
        WindowDriver designer(WindowDriver::activeModal(), [&](QWidget *d) {
            if (auto *t = qobject_cast<report::TemplateDesigner *>(d)) {
                designed = true;
                if (which == "template save")
                    t->save();
                else
                    t->actImage->trigger();
            }
            d->close();
        });
        w->actPrintNSet[5]->trigger(); // no such template yet: saving asks where
        QVERIFY(designed);
    } else if (which == "background picture") {
        w.reset();
        Tfrm_sys_main main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.btnBrowse->click();
    } else {
        QFAIL(qPrintable(which));
    }
}

void TestDatabaseLocks::fileChoiceKeepsTheLocks_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("导入: 浏览...") << "import file";
    QTest::newRow("导入: 下载模板") << "import template";
    QTest::newRow("增加附件") << "attachment add";
    QTest::newRow("另存附件") << "attachment save";
    QTest::newRow("批量增加附件: 浏览") << "batch attach";
    QTest::newRow("导出文件名") << "export";
    QTest::newRow("模板设置: 保存") << "template save";
    QTest::newRow("模板设置: 图片") << "template picture";
    QTest::newRow("主界面: 背景图片") << "background picture";
}

void TestDatabaseLocks::fileChoiceKeepsTheLocks()
{
    QFETCH(QString, which);
    ScriptedPresenter boxes;
    FileModelWatch watch(m_loaded);
    {
        WindowDriver files([] { return activeFileDialog(); }, [this](QWidget *d) { answerFileDialog(d); });
        openFileChoice(which);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(files.acted());
    }
    QVERIFY2(m_folderRead, qPrintable(m_loaded.join(QLatin1Char('\n'))));
    QVERIFY(m_lockedWhileShown);
    QVERIFY(holdsInUseLock());
    // The program goes on working.
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
    QVERIFY(holdsInUseLock());
}

void TestDatabaseLocks::printToFileKeepsTheLocks_data()
{
    QTest::addColumn<bool>("browse");
    // The output-file field completes what is typed with the files of the folder.
    QTest::newRow("打印: 输出文件名") << false;
    QTest::newRow("打印: 输出文件 ...") << true;
}

// Printing to a file from the report preview: the clerk types the program folder into the
// file field, or chooses the file with "...".
void TestDatabaseLocks::printToFileKeepsTheLocks()
{
    QFETCH(bool, browse);
    FileModelWatch watch(m_loaded);
    WindowDriver files([] { return activeFileDialog(); }, [this](QWidget *d) { answerFileDialog(d); });
    bool completes = false;
    QVERIFY(printToFileFromPreview([&](const PrintToFile &print) {
        QCompleter *completer = print.field->completer();
        auto *model = completer ? qobject_cast<QFileSystemModel *>(completer->model()) : nullptr;
        completes = model != nullptr;
        if (browse)
            QTest::mouseClick(print.browse, Qt::LeftButton);
        else if (model)
            typeFolder(print.field, model);
    }));
    QVERIFY(completes);
    QCOMPARE(files.acted(), browse);
    QVERIFY2(m_folderRead, qPrintable(m_loaded.join(QLatin1Char('\n'))));
    QVERIFY(m_lockedWhileShown);
    QVERIFY(holdsInUseLock());
}

// Types the program folder into a field whose completer lists folders with the model: a folder
// at a time, each listed once its name is typed, as when the clerk types.
void TestDatabaseLocks::typeFolder(QLineEdit *field, QFileSystemModel *model)
{
    connect(model, &QFileSystemModel::directoryLoaded, this,
            [this](const QString &path) { m_loaded << canonical(path); });
    field->clear();
    field->setFocus();
    QString typed;
    for (const QString &name : m_program.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QTest::keyClicks(field, (typed.isEmpty() ? QStringLiteral("/") : QString()) + name + QLatin1Char('/'));
        typed += QLatin1Char('/') + name;
        m_folderRead = QTest::qWaitFor([&] { return m_loaded.contains(typed); }, 10000);
    }
    m_lockedWhileShown = holdsInUseLock();
    field->completer()->popup()->hide();
}

// Another process (the engine's shell, as an administrator or a backup would use it) reads the
// database after the program's file dialog has shown the program folder: it finds the shared
// memory in use and leaves it as it is, and the program's next statements work.
void TestDatabaseLocks::anotherProcessReadsAfterAFileChoice()
{
    ScriptedPresenter boxes;
    FileModelWatch watch(m_loaded);
    {
        WindowDriver files([] { return activeFileDialog(); }, [this](QWidget *d) { answerFileDialog(d); });
        openFileChoice(QStringLiteral("import file"));
        QVERIFY(files.acted());
    }
    QVERIFY(m_folderRead);

    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(sharedMemory()).constData(), &before), 0);
    const QByteArray header = sharedMemoryHeader();
    QCOMPARE(header.size(), 136);

    QFile keyFile(QDir(m_program).filePath(db::DatabaseKey::fileName()));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const db::DatabaseKey key = db::DatabaseKey::parse(keyFile.readAll().trimmed());
    QVERIFY(key.kind() == db::DatabaseKey::Kind::Raw);
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), QStringLiteral("-bail"),
                                              QDir(m_program).filePath(QStringLiteral("data130.dbf"))});
    QVERIFY(shell.waitForStarted());
    shell.write("PRAGMA key = \"" + key.engineKey() + "\";\nPRAGMA cipher_page_size = 4096;\n"
                "select count(*) from W_A;\n");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(shell.readAllStandardOutput().trimmed().split('\n').last(), QByteArray("1"));

    // The shared memory is the one the program maps, as it was.
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(sharedMemory()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(sharedMemoryHeader().left(96).toHex(), header.left(96).toHex());
    QVERIFY(holdsInUseLock());

    m_dm->conPublic.beginTrans();
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    m_dm->conPublic.rollbackTrans();
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K3')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
    QVERIFY(holdsInUseLock());
}

// A file dialog that opens on a proposed name in the program folder that is one of the
// database's: the copy of an attachment the clerk once took from a file of that name (saved
// under its name, in the working folder), or printing to a file with "..." after the file
// field was given the database's name (the print was refused, the name stays in the field).
// The dialog looks the proposed file up as it is made; it must not read it then either (a
// name whose ending tells no type, as the shared memory's, is the one that would be read).
void TestDatabaseLocks::dialogProposingADatabaseNameKeepsTheLocks_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("另存附件: 附件名同共享内存") << "attachment save" << "data130.dbf-shm";
    QTest::newRow("打印: 输出文件名为共享内存后按 ...") << "print" << "{program}/data130.dbf-shm";
    QTest::newRow("打印: 输出文件名只写共享内存的名字后按 ...") << "print" << "data130.dbf-shm";
}

void TestDatabaseLocks::dialogProposingADatabaseNameKeepsTheLocks()
{
    QFETCH(QString, which);
    QFETCH(QString, proposed);
    ScriptedPresenter boxes;
    FileModelWatch watch(m_loaded);
    bool bothLocksWhileShown = false;
    QString started;
    WindowDriver files([] { return activeFileDialog(); }, [&](QWidget *d) {
        started = static_cast<QFileDialog *>(d)->selectedFiles().value(0);
        answerFileDialog(d);
        bothLocksWhileShown = m_lockedWhileShown && holdsSharedLock();
    });
    if (which == "print") {
        QVERIFY(printToFileFromPreview([&](const PrintToFile &print) {
            print.field->setText(expand(proposed));
            QTest::mouseClick(print.browse, Qt::LeftButton);
        }));
    } else {
        // A file of the clerk's with the database's name, from a folder of its own.
        m_attachmentName = proposed;
        openFileChoice(which);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(files.acted());
    // The dialog started on the proposed file in the program folder.
    QCOMPARE(started, QDir(m_program).filePath(QFileInfo(proposed).fileName()));
    QVERIFY2(m_folderRead, qPrintable(m_loaded.join(QLatin1Char('\n'))));
    QVERIFY(bothLocksWhileShown);
    QVERIFY(holdsInUseLock());
    QVERIFY(holdsSharedLock());
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
    QVERIFY(holdsInUseLock());
}

// The program's dialog, which names its starting file only once it tells types by names,
// starts in the folder and on the file Qt's own dialog starts on for the same path: a folder,
// a file (there or not yet) in a folder, a name alone (in the working folder, the program
// folder), a file of a folder that is not there, nothing.
void TestDatabaseLocks::dialogStartsWhereQtsOwnStarts_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("文件夹") << "{base}";
    QTest::newRow("文件夹中的文件") << "{base}/说明.txt";
    QTest::newRow("文件夹中还没有的文件") << "{base}/新文件.pdf";
    QTest::newRow("只有文件名") << "新文件.pdf";
    QTest::newRow("没有的文件夹中的文件") << "{base}/没有的文件夹/新文件.pdf";
    QTest::newRow("空") << "";
}

void TestDatabaseLocks::dialogStartsWhereQtsOwnStarts()
{
    QFETCH(QString, path);
    QFile note(expand(QStringLiteral("{base}/说明.txt")));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();
    const QString start = expand(path);
    for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        QFileDialog qts(nullptr, QString(), start);
        qts.setOption(QFileDialog::DontUseNativeDialog);
        qts.setAcceptMode(mode);
        FileDialog ours(nullptr, QString(), start);
        ours.setAcceptMode(mode);
        QCOMPARE(ours.directory().absolutePath(), qts.directory().absolutePath());
        QCOMPARE(ours.selectedFiles(), qts.selectedFiles());
        auto *oursName = ours.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *qtsName = qts.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(oursName && qtsName);
        QCOMPARE(oursName->text(), qtsName->text());
    }
    QVERIFY(holdsInUseLock());
}

// The clerk may choose any file in the program's dialogs but the open database's own: the
// database, its log, shared memory and journal, and its key file, under their names or through
// a link. Choosing one (to attach it, or to save over it) would open it outside the engine,
// which releases the engine's locks, and writing it would damage the live database; so the
// dialog says why and stays open, and the clerk then cancels. Nor may a save go over a stored
// attachment (a file of an attachment folder, there or not yet), which it would replace: by
// its path, a path relative to the folder the dialog shows, or a link. {program} is the
// program folder, {base} the folder that holds it; told is what the warning calls the file.
void TestDatabaseLocks::choosingTheDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("told");
    const QString database = QStringLiteral("数据库");
    const QString stored = QStringLiteral("档案的附件");
    QTest::newRow("增加附件: 数据库") << "attachment add" << QStringList{"{program}/data130.dbf"} << database;
    QTest::newRow("增加附件: 数据库的符号链接") << "attachment add" << QStringList{"{base}/数据库快捷方式.dbf"} << database;
    QTest::newRow("增加附件: 密钥文件") << "attachment add" << QStringList{"{program}/data130.key"} << database;
    QTest::newRow("增加附件: 两个文件中有日志") << "attachment add"
                                                << QStringList{"{program}/说明.txt", "{program}/data130.dbf-wal"} << database;
    QTest::newRow("另存附件: 数据库") << "attachment save" << QStringList{"{program}/data130.dbf"} << database;
    QTest::newRow("另存附件: 数据库的硬链接") << "attachment save" << QStringList{"{base}/数据库硬链接.dbf"} << database;
    QTest::newRow("另存附件: 还没有的回滚日志") << "attachment save" << QStringList{"{program}/data130.dbf-journal"}
                                                << database;
    QTest::newRow("批量增加附件: 共享内存") << "batch attach" << QStringList{"{program}/data130.dbf-shm"} << database;
    QTest::newRow("模板设置: 保存为数据库") << "template save" << QStringList{"{program}/data130.dbf"} << database;
    QTest::newRow("导出文件名: 日志") << "export" << QStringList{"{program}/data130.dbf-wal"} << database;
    QTest::newRow("另存附件: 存放的附件") << "attachment save" << QStringList{"{program}/Z_UPFILE/2"} << stored;
    QTest::newRow("另存附件: 存放的附件的相对路径") << "attachment save" << QStringList{"Z_UPFILE/2"} << stored;
    QTest::newRow("另存附件: 存放的附件的符号链接") << "attachment save" << QStringList{"{base}/附件快捷方式.png"} << stored;
    QTest::newRow("另存附件: 存放的附件的硬链接") << "attachment save" << QStringList{"{base}/附件硬链接.png"} << stored;
    QTest::newRow("另存附件: 附件文件夹中还没有的文件") << "attachment save" << QStringList{"{program}/Z_UPFILE/99"} << stored;
    QTest::newRow("导入: 下载模板存为存放的附件") << "import template" << QStringList{"Z_UPFILE/2"} << stored;
    QTest::newRow("模板设置: 保存为存放的附件") << "template save" << QStringList{"{program}/Z_UPFILE/2"} << stored;
    QTest::newRow("导出文件名: 存放的附件的硬链接") << "export" << QStringList{"{base}/附件硬链接.png"} << stored;
    // A link to one of the program's folders, as a desktop shortcut would be, and ".." after
    // it: the system takes the link first, so ".." leads to the program folder.
    QTest::newRow("另存附件: 链接到程序的文件夹后上一层的数据库") << "attachment save"
                                                                << QStringList{"../模板快捷方式/../data130.dbf"} << database;
    QTest::newRow("另存附件: 链接到程序的文件夹后上一层的存放的附件")
        << "attachment save" << QStringList{"../模板快捷方式/../Z_UPFILE/2"} << stored;
    QTest::newRow("另存附件: 链接的目标经过链接的文件夹和上一层") << "attachment save"
                                                                << QStringList{"{base}/经过快捷方式"} << database;
    QTest::newRow("导出文件名: 链接到程序的文件夹后上一层的日志") << "export"
                                                                << QStringList{"../模板快捷方式/../data130.dbf-wal"} << database;
}

void TestDatabaseLocks::choosingTheDatabaseIsRefused()
{
    QFETCH(QString, which);
    QFETCH(QStringList, chosen);
    QFETCH(QString, told);
    makeLinksToTheDatabase();
    QStringList files;
    for (const QString &file : chosen)
        files << expand(file);
    ScriptedPresenter boxes;
    {
        WindowDriver questions(activeQuestion, answerYes);
        WindowDriver choice([] { return activeFileDialog(); }, [&](QWidget *d) { chooseInFileDialog(d, files); });
        openFileChoice(which);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(choice.acted());
    }
    checkTheDatabaseKept(boxes, files.last(), told);
}

// Printing to a file from the report preview: the clerk types the database's name into the
// file field (in full, or the name alone: the working folder is the program folder), or
// chooses it with "...". Qt's print dialog would open the file typed to see whether it can be
// written, and printing to a file puts a new PDF in its place. The same for a stored
// attachment, which the PDF would replace. Qt's check opens a relative name in the working
// folder and the print goes to it in the home folder: that is the program folder for a
// relative name, and {base} for a "~/" row (where the name in the working folder is none).
void TestDatabaseLocks::printingToTheDatabaseIsRefused_data()
{
    QTest::addColumn<bool>("browse");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("told");
    const QString database = QStringLiteral("数据库");
    const QString stored = QStringLiteral("档案的附件");
    QTest::newRow("打印: 输出文件名为数据库") << false << "{program}/data130.dbf" << database;
    QTest::newRow("打印: 输出文件名只写数据库的名字") << false << "data130.dbf" << database;
    QTest::newRow("打印: 输出文件名为数据库的符号链接") << false << "{base}/数据库快捷方式.dbf" << database;
    QTest::newRow("打印: 输出文件 ... 选数据库") << true << "{program}/data130.dbf" << database;
    QTest::newRow("打印: 输出文件名为存放的附件") << false << "{program}/Z_UPFILE/2" << stored;
    QTest::newRow("打印: 输出文件名为存放的附件的相对路径") << false << "Z_UPFILE/2" << stored;
    QTest::newRow("打印: 输出文件名为从家目录起的相对路径") << false << "~/program/Z_UPFILE/2" << stored;
    QTest::newRow("打印: 输出文件名为存放的附件的符号链接") << false << "{base}/附件快捷方式.png" << stored;
    QTest::newRow("打印: 输出文件名为存放的附件的硬链接") << false << "{base}/附件硬链接.png" << stored;
    QTest::newRow("打印: 输出文件 ... 选存放的附件") << true << "{program}/Z_UPFILE/2" << stored;
    QTest::newRow("打印: 输出文件 ... 选存放的附件的硬链接") << true << "{base}/附件硬链接.png" << stored;
    QTest::newRow("打印: 输出文件名为链接到程序的文件夹后上一层的数据库") << false << "{base}/模板快捷方式/../data130.dbf"
                                                                        << database;
    QTest::newRow("打印: 输出文件名为链接到程序的文件夹后上一层的存放的附件")
        << false << "{base}/模板快捷方式/../Z_UPFILE/2" << stored;
}

void TestDatabaseLocks::printingToTheDatabaseIsRefused()
{
    QFETCH(bool, browse);
    QFETCH(QString, chosen);
    QFETCH(QString, told);
    makeLinksToTheDatabase();
    QString file = expand(chosen);
    QString refused = file;
    const QByteArray homeBefore = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&homeBefore] { qputenv("HOME", homeBefore); });
    if (QDir::isRelativePath(file)) {
        const bool fromHome = file.startsWith(QStringLiteral("~/"));
        const QString home = expand(fromHome ? QStringLiteral("{base}") : QStringLiteral("{program}"));
        qputenv("HOME", QFile::encodeName(home));
        if (fromHome)
            file = file.mid(2);
        refused = QDir(home).filePath(file);
    }
    ScriptedPresenter boxes;
    WindowDriver questions(activeQuestion, answerYes);
    WindowDriver choice([] { return activeFileDialog(); }, [&](QWidget *d) { chooseInFileDialog(d, {file}); });
    QString fieldAfter;
    QVERIFY(printToFileFromPreview([&](const PrintToFile &print) {
        if (browse) {
            QTest::mouseClick(print.browse, Qt::LeftButton);
        } else {
            print.field->setText(file);
            QTest::mouseClick(print.print, Qt::LeftButton);
            m_stayedOpen = print.dialog->isVisible();
            m_lockedWhileShown = holdsInUseLock() && holdsSharedLock();
        }
        fieldAfter = print.field->text();
    }));
    QCOMPARE(choice.acted(), browse);
    // What "..." refused does not go into the field.
    if (browse)
        QVERIFY(fieldAfter != file);
    checkTheDatabaseKept(boxes, refused, told);
}

// A stored attachment is refused only as the target of a save: the clerk may still choose one
// to read, as a file to attach.
void TestDatabaseLocks::readingAStoredAttachmentIsTaken()
{
    makeLinksToTheDatabase();
    ScriptedPresenter boxes;
    {
        WindowDriver choice([] { return activeFileDialog(); },
                            [this](QWidget *d) { chooseInFileDialog(d, {expand(QStringLiteral("{program}/Z_UPFILE/2"))}); });
        openFileChoice(QStringLiteral("attachment add"));
        QVERIFY(choice.acted());
    }
    QVERIFY(!m_stayedOpen);
    for (const ScriptedPresenter::Box &box : boxes.boxes())
        QVERIFY2(box.kind != MessageKind::Warning, qPrintable(box.text));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_BIN")).toInt(), 1);
}

// Writes that no file dialog asks for go through the same guard: the designer's 保存 of a
// template that exists (a link into an attachment folder, as a shortcut would be), 导出 into
// the documents folder (a link to an attachment folder), and 下载模板 to the name chosen with
// ".xlsx" added (a link to a stored attachment). Nothing is written there; the clerk is told
// in a box of the kind given, and the program goes on.
void TestDatabaseLocks::writingWithoutAChoiceIsRefused_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("kind"); // MessageKind of the box
    QTest::addColumn<QString>("told");
    const QString stored = QStringLiteral("不能保存到档案的附件：");
    QTest::newRow("模板设置: 保存经链接到附件的模板") << "template" << int(MessageKind::Error) << stored;
    QTest::newRow("导出: 文档文件夹链接到附件文件夹") << "export" << int(MessageKind::Warning) << stored;
    QTest::newRow("导入: 下载模板加上.xlsx后是附件的链接") << "import template" << int(MessageKind::Info)
                                                          << QStringLiteral("导入数据出错！");
}

void TestDatabaseLocks::writingWithoutAChoiceIsRefused()
{
    QFETCH(QString, which);
    QFETCH(int, kind);
    QFETCH(QString, told);
    makeLinksToTheDatabase();
    const QString storedPath = expand(QStringLiteral("{program}/Z_UPFILE/2"));
    if (which == "template") {
        // A template the clerk attached to a record, which the print command's template links to.
        m_storedBefore = report::writeTemplate(report::newTemplate());
        QFile stored(storedPath);
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write(m_storedBefore);
        stored.close();
        QVERIFY(QFile::link(storedPath, expand(QStringLiteral("{program}/W_PRINT/W_PRINT6.fr3"))));
    }
    struct stat storedBefore {};
    QCOMPARE(::stat(QFile::encodeName(storedPath).constData(), &storedBefore), 0);

    // No spreadsheet program is started.
    spreadsheet::SpreadsheetLauncher::System quiet = spreadsheet::SpreadsheetLauncher::realSystem();
    quiet.defaultApplication = [](const QString &) { return std::optional<QString>(QStringLiteral("calc.desktop")); };
    quiet.openUrl = [](const QUrl &) { return true; };
    quiet.startDetached = [](const QString &, const QStringList &) { return true; };
    spreadsheet::SpreadsheetLauncher::setSystem(quiet);
    const QByteArray homeBefore = qgetenv("HOME");
    const auto chooseBefore = Tfrm_input1::ChooseTemplatePath;
    const auto restore = qScopeGuard([&] {
        spreadsheet::SpreadsheetLauncher::resetSystem();
        qputenv("HOME", homeBefore);
        Tfrm_input1::ChooseTemplatePath = chooseBefore;
    });

    ScriptedPresenter boxes;
    if (which == "template") {
        bool designed = false;
        WindowDriver designer(WindowDriver::activeModal(), [&](QWidget *d) {
            if (auto *t = qobject_cast<report::TemplateDesigner *>(d)) {
                designed = true;
                m_lockedWhileShown = !t->save() && holdsInUseLock();
            }
            d->close();
        });
        std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->actPrintNSet[5]->trigger();
        QVERIFY(designed);
    } else if (which == "export") {
        qputenv("HOME", QFile::encodeName(expand(QStringLiteral("{base}"))));
        QVERIFY(QFile::link(expand(QStringLiteral("{program}/Z_UPFILE")), expand(QStringLiteral("{base}/Documents"))));
        Globals().UserRights.irexport = 1;
        std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->actDoQuery->trigger();
        w->actExportMSExcel->trigger();
        m_lockedWhileShown = holdsInUseLock();
    } else {
        QVERIFY(QFile::link(storedPath, expand(QStringLiteral("{base}/导入模板.xlsx"))));
        Tfrm_input1::ChooseTemplatePath = [this](QWidget *) { return expand(QStringLiteral("{base}/导入模板")); };
        openFileChoice(QStringLiteral("import template"));
        m_lockedWhileShown = holdsInUseLock();
    }
    if (QTest::currentTestFailed())
        return;

    QStringList texts;
    for (const ScriptedPresenter::Box &box : boxes.boxes())
        texts << box.text;
    const QString said = texts.join(QLatin1Char('\n'));
    const bool toldSo = std::any_of(boxes.boxes().cbegin(), boxes.boxes().cend(), [&](const ScriptedPresenter::Box &box) {
        return int(box.kind) == kind && box.text.contains(told);
    });
    QVERIFY2(toldSo, qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("成功")), qPrintable(said));
    // The stored attachment is the file it was, as it was, alone in its folder.
    struct stat storedAfter {};
    QCOMPARE(::stat(QFile::encodeName(storedPath).constData(), &storedAfter), 0);
    QCOMPARE(storedAfter.st_ino, storedBefore.st_ino);
    QFile stored(storedPath);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), m_storedBefore);
    QCOMPARE(QDir(expand(QStringLiteral("{program}/Z_UPFILE"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{QStringLiteral("2")});
    QVERIFY(m_lockedWhileShown);
    QVERIFY(holdsInUseLock());
    QVERIFY(holdsSharedLock());
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

// {program} and {base} in a path of a table's row.
QString TestDatabaseLocks::expand(QString path) const
{
    return path.replace(QStringLiteral("{program}"), m_program)
        .replace(QStringLiteral("{base}"), QFileInfo(m_program).absolutePath());
}

// A symbolic and a hard link to the database beside the program folder, and a file of the
// clerk's in it; a record's stored attachment (Z_UPFILE/2) with a symbolic and a hard link to
// it beside the program folder; a link to the program's W_PRINT beside it, and a link that
// leads through that one and ".." to the database's journal (not there yet); the database's
// file as it is now is noted.
void TestDatabaseLocks::makeLinksToTheDatabase()
{
    const QByteArray database = QFile::encodeName(expand(QStringLiteral("{program}/data130.dbf")));
    QVERIFY(QFile::link(expand(QStringLiteral("{program}/data130.dbf")), expand(QStringLiteral("{base}/数据库快捷方式.dbf"))));
    QVERIFY(QDir().mkpath(expand(QStringLiteral("{program}/W_PRINT"))));
    QVERIFY(QFile::link(expand(QStringLiteral("{program}/W_PRINT")), expand(QStringLiteral("{base}/模板快捷方式"))));
    QVERIFY(QFile::link(QStringLiteral("模板快捷方式/../data130.dbf-journal"), expand(QStringLiteral("{base}/经过快捷方式"))));
    QCOMPARE(::link(database.constData(), QFile::encodeName(expand(QStringLiteral("{base}/数据库硬链接.dbf"))).constData()), 0);
    QFile note(expand(QStringLiteral("{program}/说明.txt")));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("note");
    note.close();
    QCOMPARE(::stat(database.constData(), &m_databaseBefore), 0);

    m_storedBefore = QByteArrayLiteral("\x89PNG record 2's picture");
    QFile stored(expand(QStringLiteral("{program}/Z_UPFILE/2")));
    QVERIFY(stored.open(QIODevice::WriteOnly));
    stored.write(m_storedBefore);
    stored.close();
    QVERIFY(QFile::link(stored.fileName(), expand(QStringLiteral("{base}/附件快捷方式.png"))));
    QCOMPARE(::link(QFile::encodeName(stored.fileName()).constData(),
                    QFile::encodeName(expand(QStringLiteral("{base}/附件硬链接.png"))).constData()),
             0);
}

// Chooses the files in the file dialog as the clerk does (their names in the name field, then
// 打开 or 保存) and notes whether the dialog stayed open and the locks with it; then cancels
// the dialog that stayed open. Relative paths are typed as they are, in the working folder.
void TestDatabaseLocks::chooseInFileDialog(QWidget *window, const QStringList &files)
{
    auto *dialog = static_cast<QFileDialog *>(window);
    const bool relative = QDir::isRelativePath(files.first());
    dialog->setDirectory(relative ? QDir::currentPath() : QFileInfo(files.first()).absolutePath());
    QStringList names;
    for (const QString &file : files)
        names << (relative ? file : QFileInfo(file).fileName());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (name && buttons) {
        name->setText(names.size() == 1 ? names.constFirst()
                                        : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
        const auto accept = dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
        QTest::mouseClick(buttons->button(accept), Qt::LeftButton);
        m_stayedOpen = dialog->isVisible();
        m_lockedWhileShown = holdsInUseLock() && holdsSharedLock();
    }
    if (dialog->isVisible())
        dialog->reject();
}

// After a refused choice: the clerk was told which file cannot be chosen (the file the system
// would have written, through links and ".."), and as what, and the dialog stayed open; the
// engine's locks were never released, the database's file is the one it was, the stored
// attachment is as it was and no file was made in its folder, nothing was said to have been
// saved, and the program's next statement works.
void TestDatabaseLocks::checkTheDatabaseKept(const ScriptedPresenter &boxes, const QString &refused, const QString &told)
{
    const QFileInfo chosen(refused);
    const QString reached = chosen.canonicalFilePath().isEmpty() ? chosen.absoluteFilePath() : chosen.canonicalFilePath();
    const auto warned = std::find_if(boxes.boxes().cbegin(), boxes.boxes().cend(), [&](const ScriptedPresenter::Box &box) {
        return box.kind == MessageKind::Warning && box.text.contains(told)
               && box.text.contains(QDir::toNativeSeparators(reached));
    });
    QStringList texts;
    for (const ScriptedPresenter::Box &box : boxes.boxes())
        texts << box.text;
    QVERIFY2(warned != boxes.boxes().cend(), qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY2(!texts.join(QLatin1Char('\n')).contains(QStringLiteral("成功")), qPrintable(texts.join(QLatin1Char('\n'))));
    QFile stored(expand(QStringLiteral("{program}/Z_UPFILE/2")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), m_storedBefore);
    QCOMPARE(QDir(expand(QStringLiteral("{program}/Z_UPFILE"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("2")});
    QVERIFY(m_stayedOpen);
    QVERIFY(m_lockedWhileShown);
    QVERIFY(holdsInUseLock());
    QVERIFY(holdsSharedLock());

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(expand(QStringLiteral("{program}/data130.dbf"))).constData(), &after), 0);
    QCOMPARE(after.st_ino, m_databaseBefore.st_ino);
    QCOMPARE(after.st_size, m_databaseBefore.st_size);
    QCOMPARE(modified(after), modified(m_databaseBefore));

    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
    QVERIFY(holdsInUseLock());
    QVERIFY(holdsSharedLock());
}

// Opens a file choice as openFileChoice does, or the print dialog's "..." for printing to a file.
void TestDatabaseLocks::openFileChoiceOrPrint(const QString &which)
{
    if (which == "print")
        QVERIFY(printToFileFromPreview([](const PrintToFile &print) { QTest::mouseClick(print.browse, Qt::LeftButton); }));
    else
        openFileChoice(which);
}

// Tries, as a clerk would, to delete and to rename each of the database's files in the file
// dialog showing the program folder: the file's context menu, which must offer neither (the
// clerk who clicked them there lost the database), then the Delete key and F2 on the selected
// file, a new name typed and Enter wherever an editor for the name opens, and Yes to Qt's
// question whether to delete. Notes what the menu offered.
void TestDatabaseLocks::tryToDeleteAndRename(QWidget *window)
{
    auto *dialog = static_cast<QFileDialog *>(window);
    const auto close = qScopeGuard([dialog] { dialog->reject(); });
    // Every file listed, as the clerk gets them by typing "*" as the name.
    dialog->setNameFilter(QStringLiteral("*"));
    dialog->setViewMode(QFileDialog::List);
    dialog->setDirectory(m_program);
    m_folderRead = QTest::qWaitFor([this] { return m_loaded.contains(m_program); }, 10000);
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton")))
        m_newFolderShown = newFolder->isVisible() && newFolder->isEnabled();
    // A file dragged out of the list would be moved by a file manager that takes it.
    m_dragsFiles = !view || view->dragEnabled() || view->dragDropMode() != QAbstractItemView::NoDragDrop;
    const auto renameIfAnEditorOpened = [view] {
        for (auto *editor : view->findChildren<QLineEdit *>()) {
            if (!editor->isVisible())
                continue;
            editor->setText(kRenamedTo);
            QTest::keyClick(editor, Qt::Key_Return);
        }
    };
    // The file's place in the list as it is now: none once the file has gone.
    const auto selected = [&](const QString &path) {
        const QModelIndex index = model->index(path);
        if (index.isValid()) {
            view->setFocus();
            view->setCurrentIndex(index);
            view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        return index;
    };
    // After a try, the list shows the folder as it is before the next (a file gone is gone
    // from the list too).
    const auto settled = [&](const QString &path) {
        return QTest::qWaitFor([&] { return model->index(path).isValid() == QFileInfo::exists(path); }, 5000);
    };
    for (const QString &name : kDatabaseFiles) {
        if (!view || !model)
            break;
        const QString path = QDir(m_program).filePath(name);
        QVERIFY2(QTest::qWaitFor([&] { return view->visualRect(model->index(path)).isValid(); }, 5000), qPrintable(name));

        // Its context menu, and any entry the menu offers to delete or rename it.
        QStringList offeredToChange;
        {
            WindowDriver menu([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); },
                              [&](QWidget *popup) {
                                  for (QAction *action : static_cast<QMenu *>(popup)->actions()) {
                                      if (!action->isVisible() || action->isSeparator())
                                          continue;
                                      m_offered << action->objectName();
                                      if (action->isEnabled()
                                          && (action->objectName() == QLatin1String("qt_delete_action")
                                              || action->objectName() == QLatin1String("qt_rename_action")))
                                          offeredToChange << action->objectName();
                                  }
                                  popup->close();
                              });
            const QPoint at = view->visualRect(selected(path)).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
            QVERIFY(QTest::qWaitFor([&] { return menu.acted(); }, 5000));
        }
        QVERIFY2(offeredToChange.isEmpty(), qPrintable(name + QStringLiteral(": ") + offeredToChange.join(QLatin1Char(' '))));
        // The keys.
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_F2}) {
            if (!selected(path).isValid())
                break;
            QTest::keyClick(view, key);
            renameIfAnEditorOpened();
            QVERIFY(settled(path));
        }
    }
}

void TestDatabaseLocks::fileDialogDeletesAndRenamesNothing_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("saves"); // a dialog that saves, which may make a new folder
    QTest::newRow("导入: 浏览...") << "import file" << false;
    QTest::newRow("导入: 下载模板") << "import template" << true;
    QTest::newRow("增加附件") << "attachment add" << false;
    QTest::newRow("另存附件") << "attachment save" << true;
    QTest::newRow("批量增加附件: 浏览") << "batch attach" << false;
    QTest::newRow("导出文件名") << "export" << true;
    QTest::newRow("模板设置: 保存") << "template save" << true;
    QTest::newRow("模板设置: 图片") << "template picture" << false;
    QTest::newRow("主界面: 背景图片") << "background picture" << false;
    QTest::newRow("打印: 输出文件 ...") << "print" << true;
}

// The program's file dialogs are for choosing files: whatever the clerk tries in them, the
// database's files keep their names and their inodes (a file deleted or renamed and made
// again by the engine would be another), and the program goes on with its data.
void TestDatabaseLocks::fileDialogDeletesAndRenamesNothing()
{
    QFETCH(QString, which);
    QFETCH(bool, saves);
    QMap<QString, ino_t> inodes;
    for (const QString &name : kDatabaseFiles) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(QDir(m_program).filePath(name)).constData(), &info), 0);
        inodes.insert(name, info.st_ino);
    }
    ScriptedPresenter boxes;
    FileModelWatch watch(m_loaded);
    {
        AnswerQuestionsYes questions;
        WindowDriver files([] { return activeFileDialog(); }, [this](QWidget *d) { tryToDeleteAndRename(d); });
        openFileChoiceOrPrint(which);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(files.acted());
    }
    QVERIFY(m_folderRead);
    // The menu was there, without deleting or renaming; a new folder only where a file is saved.
    QVERIFY(m_offered.contains(QStringLiteral("qt_show_hidden_action")));
    QVERIFY(!m_offered.contains(QStringLiteral("qt_delete_action")));
    QVERIFY(!m_offered.contains(QStringLiteral("qt_rename_action")));
    QCOMPARE(m_offered.contains(QStringLiteral("qt_new_folder_action")), saves);
    QCOMPARE(m_newFolderShown, saves);
    QVERIFY(!m_dragsFiles);

    for (const QString &name : kDatabaseFiles) {
        struct stat info {};
        QVERIFY2(::stat(QFile::encodeName(QDir(m_program).filePath(name)).constData(), &info) == 0, qPrintable(name));
        QCOMPARE(info.st_ino, inodes.value(name));
    }
    QVERIFY(!QFileInfo::exists(QDir(m_program).filePath(kRenamedTo)));
    QVERIFY(holdsInUseLock());
    QVERIFY(holdsSharedLock());
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K2')"));
    QCOMPARE(m_dm->conPublic.scalar(QStringLiteral("select count(*) from W_A")).toInt(), 2);
}

void TestDatabaseLocks::newFolderIsOnlyANewFolder_data()
{
    QTest::addColumn<QString>("in");      // the folder the dialog shows, in {program}; empty: {program}
    QTest::addColumn<QString>("name");    // typed as the new folder's name
    QTest::addColumn<QString>("entered"); // the folder the dialog shows afterwards, in that folder
    QTest::addColumn<QString>("says");    // the warning, when the folder was not made
    QTest::newRow("新名称") << "" << " 二〇二四年 " << "二〇二四年" << "";
    QTest::newRow("数据库的名称") << "" << "data130.dbf" << "" << "中已经有名为“data130.dbf”的文件或文件夹";
    QTest::newRow("已有的文件夹") << "" << "W_UPFILE" << "" << "中已经有名为“W_UPFILE”的文件或文件夹";
    QTest::newRow("带路径的名称") << "" << "../外面" << "" << "名称中不能有“/”";
    QTest::newRow("上一层") << "" << ".." << "" << "名称中不能有“/”";
    QTest::newRow("取消") << "" << "" << "" << "";
    // Where the archive keeps its files no folder is made: a folder under the next attachment's
    // number would stop every later add, one under a name of the database's files its next start.
    QTest::newRow("附件文件夹中下一个附件的编号") << "N_UPFILE" << "4" << ""
                                                  << "不能新建文件夹：{program}/N_UPFILE/4\n这里是存放档案附件的附件文件夹";
    QTest::newRow("附件文件夹中的子文件夹") << "Z_UPFILE" << "扫描件" << "" << "这里是存放档案附件的附件文件夹";
    QTest::newRow("数据库的回滚日志的名称") << "" << "data130.dbf-journal" << ""
                                            << "不能新建文件夹：{program}/data130.dbf-journal\n"
                                               "这是本程序正在使用的数据库的文件的名称";
    QTest::newRow("与数据库的文件相似的名称") << "" << "data130.dbf-journal.bak" << "data130.dbf-journal.bak" << "";
}

// The new folder of a dialog that saves: the name is asked first and only a folder not there
// yet is made, which the dialog then shows; a name already there is left as it is, and no
// folder is made where the archive keeps its files.
void TestDatabaseLocks::newFolderIsOnlyANewFolder()
{
    QFETCH(QString, in);
    QFETCH(QString, name);
    QFETCH(QString, entered);
    QFETCH(QString, says);
    says = expand(says);
    const QString folder = in.isEmpty() ? m_program : QDir(m_program).filePath(in);
    // The folders (the files of the program folder change as the program works).
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
    const QStringList before = QDir(folder).entryList(folders);
    const QString outside = QFileInfo(m_program).absolutePath();
    const QStringList outsideBefore = QDir(outside).entryList(folders);
    ScriptedPresenter boxes;
    QString shown;
    {
        WindowDriver naming(WindowDriver::activeWindowOf<QInputDialog>(), [&](QWidget *w) {
            auto *input = static_cast<QInputDialog *>(w);
            if (name.isEmpty()) {
                input->reject();
                return;
            }
            input->setTextValue(name);
            input->accept();
        });
        WindowDriver files([] { return activeFileDialog(); }, [&](QWidget *d) {
            auto *dialog = static_cast<QFileDialog *>(d);
            dialog->setDirectory(folder);
            if (auto *newFolder = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton"))) {
                // The button is offered again once the dialog has gone to the folder.
                QVERIFY(QTest::qWaitFor([newFolder] { return newFolder->isEnabled(); }, 5000));
                QTest::mouseClick(newFolder, Qt::LeftButton);
            }
            shown = canonical(dialog->directory().absolutePath());
            dialog->reject();
        });
        openFileChoice(QStringLiteral("export"));
        QVERIFY(files.acted());
        QCOMPARE(naming.acted(), true);
    }
    QStringList expected = before;
    if (!entered.isEmpty())
        expected << entered;
    QStringList after = QDir(folder).entryList(folders);
    expected.sort();
    after.sort();
    QCOMPARE(after, expected);
    QCOMPARE(QDir(outside).entryList(folders), outsideBefore);
    for (const QString &file : kDatabaseFiles)
        QVERIFY(QFileInfo(QDir(m_program).filePath(file)).isFile());
    QCOMPARE(shown, entered.isEmpty() ? folder : QDir(folder).filePath(entered));
    if (says.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
    } else {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().kind, MessageKind::Warning);
        QVERIFY2(boxes.last().text.contains(says), qPrintable(boxes.last().text));
    }
    QVERIFY(holdsInUseLock());
}

QTEST_MAIN(TestDatabaseLocks)
#include "tst_database_locks.moc"
