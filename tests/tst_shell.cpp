/*
 * Checks the desktop side of the program against real files and processes: the guard that admits
 * one running instance, copying, storing and deleting files, telling runnable files from
 * documents, opening a document, the private temporary folders, the shown form of odd file names
 * and the refusal of broken pictures. The program is also its own helper: started with one of two
 * options it plays a second process, and main settles that before any test object exists. Tests
 * that need another process start this same executable and judge its exit code. Each test builds a
 * fresh temporary folder, so none depends on what another left on disk.
 */
#include "byte_named_dir.h"
#include "db/guarded_files.h"
#include "private_tmpdir.h"
#include "shell/picture_file.h"
#include "shell/private_temp_folder.h"
#include "shell/shell.h"
#include "shell/single_instance_guard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <future>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Child mode of this program: "--take-guard <folder> [--abandon]" tries the guard in <folder>
// and exits 0 when it got it, 1 when refused. With --abandon it ends without releasing, like
// a process that was killed.
int runGuardChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The name has to equal the one the parent tests use, since parent and child compete only when
    // both name and folder agree. Reading argv[2] needs no check here because main enters this
    // function only with argc above 2.
    SingleInstanceGuard guard(QStringLiteral("Z_ORO120"), QString::fromLocal8Bit(argv[2]));
    if (!guard.acquire())
        return 1;
    // _Exit runs no destructors, so the guard is not given back and its lock file stays on disk.
    // The ordinary return below destroys the guard on the way out, which is the released case.
    if (argc > 3 && std::strcmp(argv[3], "--abandon") == 0)
        std::_Exit(0);
    return 0;
}

// Child mode "--make-temp-folder": makes the program's temporary folder, puts a file in it and
// ends without cleaning up, like a run that was killed.
int runTempFolderChild()
{
    auto *folder = new Shell::PrivateTempFolder(QStringLiteral("archive"));
    QFile work(QDir(folder->path()).filePath(QStringLiteral("sheet-AbCdEf")));
    work.open(QIODevice::WriteOnly);
    work.write("cells");
    // Closing writes out what QFile still buffers. _Exit unwinds nothing, so the destructor of
    // work would not do it, and the file would be left without its five bytes.
    work.close();
    std::_Exit(folder->isValid() ? 0 : 1);
}

// Runs this executable as a second process and gives its verdict: 0 when the child got the guard,
// 1 when it was refused, -1 when it did not start, did not end within ten seconds or crashed. As
// the callers compare with 0 or 1, a -1 fails the test instead of passing for an answer.
int takeGuardInChild(const QString &folder, bool abandon = false)
{
    QStringList args{QStringLiteral("--take-guard"), folder};
    if (abandon)
        args << QStringLiteral("--abandon");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(10000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// A file that cannot be opened gives the same empty result as an empty file, so compare the result
// with content that is not empty, as the callers do.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. The file is closed before its permissions are set, and empty
// permissions leave them as the system made them. A short write counts as failure.
bool writeAll(const QString &path, const QByteArray &bytes, QFileDevice::Permissions perms = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return perms ? QFile::setPermissions(path, perms) : true;
}

// Stands in for the desktop as the receiver of opened URLs. QDesktopServices finds the slot by its
// name at run time, so Q_OBJECT, the slot section and the name openUrl must agree with the
// setUrlHandler call.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl &url) { urls << url; }
};

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void guardRefusesSecondInSameProcess();
    void guardRefusesAnotherProcess();
    void staleLockOfDeadProcessDoesNotBlock();
    void guardMakesItsMissingFolder();
    void copyFileReplacesDestination();
    void failedCopyLeavesNoPartialFile_data();
    void failedCopyLeavesNoPartialFile();
    void copyRefusesTheArchivesFiles();
    void storeRefusesWhatIsNoRegularFile_data();
    void storeRefusesWhatIsNoRegularFile();
    void deleteFile();
    void isRunnable_data();
    void isRunnable();
    void openDocumentUsesDesktopHandler();
    void abandonedTempFoldersAreRemoved();
    void displayPathOfANameThatIsNoUtf8_data();
    void displayPathOfANameThatIsNoUtf8();
    void pictureFileRefusalsGiveTheReason_data();
    void pictureFileRefusalsGiveTheReason();
};

void TestShell::guardRefusesSecondInSameProcess()
{
    QTemporaryDir dir;
    {
        SingleInstanceGuard first(QStringLiteral("Z_ORO120"), dir.path());
        QVERIFY(first.acquire());
        QVERIFY(first.acquire()); // already held
        QVERIFY(QFile::exists(first.lockFilePath()));
        SingleInstanceGuard second(QStringLiteral("Z_ORO120"), dir.path());
        QVERIFY(!second.acquire());
        QVERIFY(!second.isAcquired());
        QVERIFY(second.failureReason().isEmpty()); // held, not broken
        SingleInstanceGuard otherName(QStringLiteral("OTHER"), dir.path());
        QVERIFY(otherName.acquire());
    }
    // The inner block has ended, so first is destroyed and its hold is gone; with first still
    // alive this acquire would be refused like that of second.
    SingleInstanceGuard again(QStringLiteral("Z_ORO120"), dir.path());
    QVERIFY(again.acquire());
}

void TestShell::guardRefusesAnotherProcess()
{
    QTemporaryDir dir;
    {
        SingleInstanceGuard held(QStringLiteral("Z_ORO120"), dir.path());
        QVERIFY(held.acquire());
        QCOMPARE(takeGuardInChild(dir.path()), 1);
    }
    QCOMPARE(takeGuardInChild(dir.path()), 0);
}

void TestShell::staleLockOfDeadProcessDoesNotBlock()
{
    QTemporaryDir dir;
    // The 0 shows that the child did hold the guard when it ended. Without that check a child that
    // never got the lock would make the rest of the test pass for nothing.
    QCOMPARE(takeGuardInChild(dir.path(), true), 0);
    SingleInstanceGuard guard(QStringLiteral("Z_ORO120"), dir.path());
    QVERIFY(QFile::exists(guard.lockFilePath())); // left behind by the ended child
    QVERIFY(guard.acquire());
}

void TestShell::guardMakesItsMissingFolder()
{
    QTemporaryDir dir;
    // Two levels are missing here, runtime and user below it, so making just the last one would
    // not be enough.
    SingleInstanceGuard guard(QStringLiteral("Z_ORO120"), dir.filePath(QStringLiteral("runtime/user")));
    QVERIFY(guard.acquire());
    QVERIFY(QFile::exists(guard.lockFilePath()));
    QVERIFY(guard.failureReason().isEmpty());
}

void TestShell::copyFileReplacesDestination()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("源文件.pdf"));
    const QString dst = dir.filePath(QStringLiteral("copy"));
    // 300 * 1024 + 7 is 307207 bytes, which is no multiple of a usual block size, and the last
    // byte differs from all the others. A copy that drops or repeats its last partial block
    // therefore compares unequal.
    QByteArray big(300 * 1024 + 7, 'a');
    big[big.size() - 1] = 'z';
    QVERIFY(writeAll(src, big));
    QVERIFY(writeAll(dst, "a longer older content that must disappear completely ........"));
    QVERIFY(Shell::copyFile(src, dst));
    QCOMPARE(readAll(dst), big);
    QVERIFY(writeAll(src, "short"));
    QVERIFY(Shell::copyFile(src, dst));
    QCOMPARE(readAll(dst), QByteArray("short"));
    // Two entries are the source and the destination. Hidden files are listed as well, so a
    // working file left by either copy would make it three.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestShell::failedCopyLeavesNoPartialFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destinationName");
    QTest::newRow("missing source") << "missing.txt" << "dst.txt";
    QTest::newRow("source is a folder") << "." << "dst.txt";
    QTest::newRow("destination folder missing") << "src.txt" << "nofolder/dst.txt";
    QTest::newRow("destination is a folder") << "src.txt" << "sub";
    // On Linux this file opens as a regular one but cannot be read at its start, where no memory
    // is mapped. The failure thus comes from reading and not from opening. The row is left out
    // where the system has no such file.
    if (QFileInfo(QStringLiteral("/proc/self/mem")).isFile())
        QTest::newRow("read fails after writing began") << "/proc/self/mem" << "dst.txt";
}

void TestShell::failedCopyLeavesNoPartialFile()
{
    QFETCH(QString, source);
    QFETCH(QString, destinationName);
    QTemporaryDir dir;
    QDir folder(dir.path());
    QVERIFY(writeAll(folder.filePath(QStringLiteral("src.txt")), "new content"));
    QVERIFY(writeAll(folder.filePath(QStringLiteral("dst.txt")), "old content"));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    // The listing is taken after src.txt, dst.txt and sub are in place. Comparing it again at the
    // end finds a left partial file under whatever name, as well as an entry that went missing.
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QString src = QFileInfo(source).isAbsolute() ? source : folder.filePath(source);
    QVERIFY(!Shell::copyFile(src, folder.filePath(destinationName)));
    // Storing for keeping fails the same way, and says why.
    QString reason;
    QVERIFY(!Shell::storeFile(src, folder.filePath(destinationName), &reason));
    QVERIFY(reason.startsWith(QStringLiteral("无法")));
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("dst.txt"))), QByteArray("old content"));
    QVERIFY(QDir(folder.filePath(QStringLiteral("sub"))).isEmpty());
}

// A copy whose destination leads into a guarded folder (the archive's attachments) writes
// nothing there: by its path, through a link, through a linked folder and "..".
void TestShell::copyRefusesTheArchivesFiles()
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QVERIFY(folder.mkpath(QStringLiteral("程序/Z_UPFILE")) && folder.mkpath(QStringLiteral("程序/W_PRINT")));
    QVERIFY(writeAll(folder.filePath(QStringLiteral("src.txt")), "new content"));
    const QString stored = folder.filePath(QStringLiteral("程序/Z_UPFILE/2"));
    QVERIFY(writeAll(stored, "stored"));
    QVERIFY(QFile::link(stored, folder.filePath(QStringLiteral("链接"))));
    // 模板 leads to 程序/W_PRINT, so the system resolves 模板/.. to 程序. Shortening the text of the path
    // would give the temporary folder itself instead, and 模板/../Z_UPFILE/2 would look like a place
    // outside the guarded folder.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("程序/W_PRINT")), folder.filePath(QStringLiteral("模板"))));
    const int owner = 0;
    db::GuardedFiles::guardFolders(&owner, {folder.filePath(QStringLiteral("程序/Z_UPFILE"))});
    // A failing check returns from the test at once. The scope guard still releases the folders
    // then, so the registration under the address of owner does not last beyond this test.
    const auto release = qScopeGuard([&owner] { db::GuardedFiles::release(&owner); });
    // Both files that exist (2) and files that would be new (3 and 4) are tried, since a check
    // that needs an existing file to resolve the path would let the new ones through.
    for (const char *destination : {"程序/Z_UPFILE/2", "程序/Z_UPFILE/3", "链接", "模板/../Z_UPFILE/2", "模板/../Z_UPFILE/4"}) {
        QVERIFY2(!Shell::copyFile(folder.filePath(QStringLiteral("src.txt")), folder.filePath(QString::fromUtf8(destination))),
                 destination);
    }
    QCOMPARE(readAll(stored), QByteArray("stored"));
    QCOMPARE(QDir(folder.filePath(QStringLiteral("程序/Z_UPFILE"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("2")});
    // Beside the folder, the copy is made.
    QVERIFY(Shell::copyFile(folder.filePath(QStringLiteral("src.txt")), folder.filePath(QStringLiteral("模板/../副本.txt"))));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("程序/副本.txt"))), QByteArray("new content"));
}

void TestShell::storeRefusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("source"); // "fifo": a FIFO of the test's own
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device") << "/dev/null";
}

// What is no regular file is refused at once with its message, whenever it came under the
// name: the store opens without waiting and checks the file through its handle. An open that
// waited on a FIFO would wait for a writer, so the store runs on a thread of its own; should it
// not come back, the test opens the FIFO's other end to end it.
void TestShell::storeRefusesWhatIsNoRegularFile()
{
    QFETCH(QString, source);
    QTemporaryDir dir;
    QDir folder(dir.path());
    if (source == QLatin1String("fifo")) {
        source = folder.filePath(QStringLiteral("scan.pdf"));
        QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    }
    const QString destination = folder.filePath(QStringLiteral("655"));
    // An unexpected success comes back as an empty string, which the comparison with the message
    // below also rejects. The lambda refers to locals of the test, so the thread has to end before
    // the test returns.
    auto store = std::async(std::launch::async, [&] {
        QString reason;
        return Shell::storeFile(source, destination, &reason) ? QString() : reason;
    });
    if (store.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // With O_NONBLOCK this open succeeds when a reader waits on the FIFO and fails at once
        // when none does, so the test cannot hang here itself. Closing the writer gives the reader
        // its end of file.
        const int writer = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        store.wait();
        QFAIL("the store waited on what it reads");
    }
    QCOMPARE(store.get(), QStringLiteral("无法读取文件 %1:它不是普通文件。").arg(source));
    QVERIFY(!QFileInfo::exists(destination));
    QCOMPARE(folder.entryList({QStringLiteral("*.part-*")}, QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestShell::deleteFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("附件.doc"));
    QVERIFY(writeAll(file, "x"));
    QVERIFY(Shell::deleteFile(file));
    QVERIFY(!QFile::exists(file));
    QVERIFY(!Shell::deleteFile(file));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Deleting is for files: an empty folder, which the system could remove, is refused and stays.
    QVERIFY(!Shell::deleteFile(dir.filePath(QStringLiteral("sub"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
}

void TestShell::isRunnable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executableBit");
    QTest::addColumn<bool>("runnable");

    const QByteArray text = "plain words\n";
    QTest::newRow("pdf") << "report.pdf" << QByteArray("%PDF-1.4\n") << false << false;
    QTest::newRow("jpg") << "photo.jpg" << QByteArray("\xff\xd8\xff\xe0", 4) << false << false;
    QTest::newRow("txt") << "notes.txt" << text << false << false;
    QTest::newRow("doc") << "letter.doc" << text << false << false;
    QTest::newRow("xlsx") << "sheet.xlsx" << text << false << false;
    QTest::newRow("no suffix, text") << "README" << text << false << false;
    QTest::newRow("sh") << "install.sh" << text << false << true;
    QTest::newRow("exe upper case") << "SETUP.EXE" << text << false << true;
    QTest::newRow("bat") << "run.bat" << text << false << true;
    QTest::newRow("cmd") << "run.cmd" << text << false << true;
    QTest::newRow("com") << "old.com" << text << false << true;
    QTest::newRow("desktop") << "app.desktop" << text << false << true;
    QTest::newRow("jar") << "tool.jar" << text << false << true;
    QTest::newRow("py") << "tool.py" << text << false << true;
    QTest::newRow("AppImage") << "Tool-x86_64.AppImage" << text << false << true;
    QTest::newRow("executable bit") << "program" << text << true << true;
    // The permission alone decides here: the same name and content without the executable bit are
    // the first row, which is not runnable.
    QTest::newRow("executable bit on a document") << "report.pdf" << QByteArray("%PDF-1.4\n") << true << true;
    QTest::newRow("script by content") << "step1" << QByteArray("#!/bin/sh\necho hi\n") << false << true;
    // The literal is split after \x7f because E is a hexadecimal digit and would be read as part
    // of the escape. The length 20 is given since the content has zero bytes, at which a plain
    // conversion would stop.
    QTest::newRow("ELF by content") << "binary" << QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3e\x00", 20) << false << true;
}

void TestShell::isRunnable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executableBit);
    QFETCH(bool, runnable);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // The permissions are set outright, so that the executable bit is present exactly when the row
    // asks for it.
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executableBit)
        perms |= QFileDevice::ExeOwner;
    QVERIFY(writeAll(path, content, perms));
    QCOMPARE(Shell::isRunnable(path), runnable);
}

void TestShell::openDocumentUsesDesktopHandler()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("说明.txt"));
    QVERIFY(writeAll(file, "x"));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    QVERIFY(Shell::openDocument(file));
    QVERIFY(!Shell::openDocument(dir.filePath(QStringLiteral("missing.txt"))));
    // The handler is taken out while recorder still exists, as it is a local object. One recorded
    // URL means that the missing file was refused before anything was handed to the desktop.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(file)});
}

void TestShell::abandonedTempFoldersAreRemoved()
{
    // A temporary folder of the test's own stands for the system's.
    PrivateTmpDir tmp;
    const QDir temp(tmp.path());

    // Left by a killed run.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-temp-folder")});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList left = temp.entryList({QStringLiteral("archive-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 1);
    QVERIFY(QFile::exists(temp.filePath(left.first() + QStringLiteral("/sheet-AbCdEf"))));
    // In use by a live run, this one.
    auto live = std::make_unique<Shell::PrivateTempFolder>(QStringLiteral("archive"));
    QVERIFY(live->isValid());
    QCOMPARE(QFile::permissions(live->path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // Not marked as the program's, or not named like its folders.
    QVERIFY(temp.mkpath(QStringLiteral("archive-Old123/data")));
    // This name has five characters after the dash where the others have six, so it must stay
    // although it carries the mark. archive-Old123 has a fitting name and no mark, and stays too.
    QVERIFY(temp.mkpath(QStringLiteral("archive-12345")));
    QVERIFY(writeAll(temp.filePath(QStringLiteral("archive-12345/.in-use")), ""));
    // A link named like one, to a folder that looks abandoned.
    QTemporaryDir elsewhere;
    QVERIFY(writeAll(QDir(elsewhere.path()).filePath(QStringLiteral(".in-use")), ""));
    QVERIFY(QFile::link(elsewhere.path(), temp.filePath(QStringLiteral("archive-Lnk123"))));

    QCOMPARE(Shell::RemoveAbandonedTempFolders(QStringLiteral("archive")), 1);
    QStringList expected{QStringLiteral("archive-12345"), QStringLiteral("archive-Lnk123"),
                         QStringLiteral("archive-Old123"), QFileInfo(live->path()).fileName()};
    // The name of the live folder is not known beforehand, so its place among the others is found
    // by sorting, to match the listing by name.
    expected.sort();
    QCOMPARE(temp.entryList({QStringLiteral("archive-*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                            QDir::Name),
             expected);
    QVERIFY(QFile::exists(QDir(elsewhere.path()).filePath(QStringLiteral(".in-use"))));

    // Once its run ends, the live folder goes with it.
    const QString livePath = live->path();
    live.reset();
    QVERIFY(!QFileInfo::exists(livePath));
}

using ByteNames = QList<QByteArray>;

void TestShell::displayPathOfANameThatIsNoUtf8_data()
{
    QTest::addColumn<ByteNames>("folder"); // the names in the folder, as the disk holds them
    QTest::addColumn<QString>("shown");     // of the first of them
    // "合同" in GBK; "啊" and "阿", whose bytes are all replaced alike.
    const QByteArray contract("\xba\xcf\xcd\xac"), ah("\xb0\xa1"), a("\xb0\xa2");
    QTest::newRow("GBK") << ByteNames{contract + "-0001.pdf", contract + "-0002.pdf"} << "合同-0001.pdf";
    QTest::newRow("UTF-8") << ByteNames{"合同.pdf"} << "合同.pdf";
    // Both names decode to the same replacement characters, so the path from the dialog cannot
    // tell which file is meant. The expected text is the decoded name as it is, not a guess at one
    // of the two.
    QTest::newRow("two GBK names of one shape")
        << ByteNames{ah + ".pdf", a + ".pdf"} << QFile::decodeName(ah + ".pdf");
    QTest::newRow("neither UTF-8 nor GBK") << ByteNames{"\xff\xff.pdf"} << QFile::decodeName("\xff\xff.pdf");
}

void TestShell::displayPathOfANameThatIsNoUtf8()
{
    QFETCH(ByteNames, folder);
    QFETCH(QString, shown);
    ByteNamedTemporaryDir dir;
    for (const QByteArray &name : folder) {
        // The file is made with the system call because its name is raw bytes; a QString would not
        // carry bytes that are no UTF-8 through unchanged.
        const int fd = ::open((QFile::encodeName(dir.path()) + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // The path as the file dialog gives it.
    const QString chosen = dir.filePath(QFile::decodeName(folder.first()));
    QCOMPARE(Shell::displayPath(chosen), dir.filePath(shown));
}

void TestShell::pictureFileRefusalsGiveTheReason_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("文件或文件夹不存在");
    QTest::newRow("not a picture") << QByteArray("这是一段文字,不是图片。") << QStringLiteral("不是可以识别的图片格式");
    // The count of 24 takes in the zero bytes within the literal and its closing one. The
    // signature is that of a PNG file, so the format is recognised and the reason is the broken
    // data, even though the test stores it under a .jpg name.
    QTest::newRow("broken picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR broken", 24) << QStringLiteral("图片数据已损坏");
}

// A picture that cannot be shown is refused naming the file, with the reason in Chinese.
void TestShell::pictureFileRefusalsGiveTheReason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("背景.jpg"));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    try {
        LoadPictureFile(path);
        QFAIL("the file was read as a picture");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("无法读取图片文件 %1：%2").arg(path, reason));
    }
}

int main(int argc, char **argv)
{
    // The child modes come before the QApplication below: runGuardChild makes an application
    // object of its own, of which a process may have one, and the children need no display. The
    // options would also mean nothing to QTest, which reads the same arguments.
    if (argc > 2 && std::strcmp(argv[1], "--take-guard") == 0)
        return runGuardChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--make-temp-folder") == 0)
        return runTempFolderChild();
    QApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
