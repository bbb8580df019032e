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
#include "program_fixture.h"
#include "report/report_designer.h"
#include "report/report_preview.h"
#include "scripted_presenter.h"
#include "user_input.h"
#include "window_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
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

private:
    QString sharedMemory() const { return QDir(m_program).filePath(QStringLiteral("data130.dbf-shm")); }
    bool holdsInUseLock() const;
    QByteArray sharedMemoryHeader() const;
    void openFileChoice(const QString &which);
    void answerFileDialog(QWidget *dialog);
    void typeFolder(QLineEdit *field, QFileSystemModel *model);

    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_program;
    QString m_workingBefore;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    // What the file dialog showed: the folders its file model has read through, and whether
    // the lock was there once the program folder was read.
    QStringList m_loaded;
    bool m_folderRead = false;
    bool m_lockedWhileShown = false;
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
    m_folderRead = m_lockedWhileShown = false;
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
    struct stat info {};
    if (::stat(QFile::encodeName(sharedMemory()).constData(), &info) != 0)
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
            && f.at(6) == "128" && f.at(7) == "128")
            return true;
    }
    return false;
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
            const QString file = m_base->filePath(QStringLiteral("报告.pdf"));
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
    report::ReportDocument doc;
    doc.addPage(1);
    doc.closePageRun();
    report::ReportPreview preview(doc, QStringLiteral("归档文件目录"));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    FileModelWatch watch(m_loaded);
    WindowDriver files([] { return activeFileDialog(); }, [this](QWidget *d) { answerFileDialog(d); });
    bool fieldFound = false;
    WindowDriver print([] { return qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()); },
                       [&](QWidget *dialog) {
                           // The last printer prints to a file: it opens the file field.
                           auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
                           auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
                           auto *button = dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
                           QCompleter *completer = field ? field->completer() : nullptr;
                           auto *model = completer ? qobject_cast<QFileSystemModel *>(completer->model()) : nullptr;
                           fieldFound = printers && button && model;
                           if (fieldFound) {
                               printers->setCurrentIndex(printers->count() - 1);
                               if (browse)
                                   QTest::mouseClick(button, Qt::LeftButton);
                               else
                                   typeFolder(field, model);
                           }
                           static_cast<QDialog *>(dialog)->reject();
                       });
    preview.actPrint->trigger();
    QVERIFY(print.acted());
    QVERIFY(fieldFound);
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

QTEST_MAIN(TestDatabaseLocks)
#include "tst_database_locks.moc"
