/*
 * Runs the attachment store against a new database and a new upload folder for each test, and
 * checks that the rows of W_BIN and the files in the folder, named by row id, always agree. Files
 * to attach are written to a separate temporary folder, so the upload folder shows only what the
 * store put there. Failures are provoked by deleting files or through a fault hook that is static
 * and therefore outlives a single store. The tests on an older folder build it with fixed modes
 * first and then construct a second store on it, because the constructor is what tightens those
 * modes.
 */
#include "core/attachment_store.h"
#include "db/query.h"
#include "process_locks.h"
#include "scripted_presenter.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Attachment rows and their stored files: round trips, and failures at each step leaving
// neither a row without its file nor a partial file.
class TestAttachmentStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void roundTrip();
    void failedAddLeavesNothing_data();
    void failedAddLeavesNothing();
    void missingSourceStoresNothing();
    void removeKeepsFileUntilCommitted();
    void removeWithoutStoredFile();
    void ownersDeletedInTheCallersTransaction();
    void failedSaveKeepsExistingTarget();
    void workingCopyIsPrivateAndNotExecutable();
    void safeTempName_data();
    void safeTempName();
    void picturesInAnyLetterCase();
    void olderFolderTightensOnlyItsOwnUsersFiles_data();
    void olderFolderTightensOnlyItsOwnUsersFiles();
    void olderFolderFilesBecomeOwnerOnly_data();
    void olderFolderFilesBecomeOwnerOnly();
    void tighteningKeepsTheLocksOnItsFiles();

private:
    QString olderFolder(const QList<std::pair<QString, int>> &files);
    QString source(const QString &name, const QByteArray &content);
    // Hidden files are included so that a leftover partial file with a leading dot would be
    // counted too.
    QStringList storedFiles() const { return QDir(m_upload).entryList(QDir::Files | QDir::Hidden); }
    // Counts the whole table, whoever owns the attachments, so a row filed under the wrong owner
    // would still be noticed.
    int rows() { return m_db->scalar("select count(*) from W_BIN").toInt(); }

    // Declared first so that it is destroyed last: the store and the query below both hold a
    // pointer to its connection.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedPresenter> m_boxes;
    std::unique_ptr<QTemporaryDir> m_sources;
    QString m_upload;
    std::unique_ptr<AttachmentStore> m_store;
    std::unique_ptr<db::Query> m_work;
};

void TestAttachmentStore::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_boxes = std::make_unique<ScriptedPresenter>();
    m_sources = std::make_unique<QTemporaryDir>();
    m_upload = m_db->folder() + "/W_UPFILE"; // made by the first add
    m_store = std::make_unique<AttachmentStore>(&m_db->connection(), "W_BIN", m_upload);
    m_work = std::make_unique<db::Query>(&m_db->connection());
}

void TestAttachmentStore::cleanup()
{
    // The hook is cleared here because a failed check leaves a test at once, and one test's hook
    // refers to its local variables. Left in place, it would be called in the next test with those
    // variables gone.
    AttachmentStore::SetFaultHook({});
    // The query and the store go before the database whose connection they point to.
    m_work.reset();
    m_store.reset();
    m_boxes.reset();
    m_db.reset();
}

// Writes a file to attach and returns its path. The file is flushed and closed when f goes out of
// scope, so the caller can read it at once. A name used twice overwrites the earlier content,
// which the round trip uses to prepare an existing save target.
QString TestAttachmentStore::source(const QString &name, const QByteArray &content)
{
    const QString path = m_sources->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

void TestAttachmentStore::roundTrip()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 first = m_store->addFile(*m_work, owner, source("报告.PDF", "one"));
    QVERIFY(first > 0);
    // The same name again is a second attachment with its own file.
    const QString again = m_sources->filePath("again");
    QDir().mkpath(again);
    // Written under another name first and then copied into the subfolder, so both sources share a
    // file name while the first one stays untouched.
    QFile::copy(source("x", "two"), again + "/报告.PDF");
    const qint64 second = m_store->addFile(*m_work, owner, again + "/报告.PDF");
    const qint64 plain = m_store->addFile(*m_work, owner, source("README", "three"));
    QVERIFY(second > first && plain > second);

    const QList<Attachment> list = m_store->list(*m_work, owner);
    QCOMPARE(list.size(), 3);
    // README was added last and comes first: the list does not follow the order of adding.
    QCOMPARE(list[0].fileName, QStringLiteral("README"));
    QCOMPARE(list[0].extension, QString());
    QCOMPARE(list[1].extension, QStringLiteral(".PDF")); // as chosen
    // The folder is listed sorted as text. That equals the order of adding only while the ids have
    // the same number of digits, since "10" sorts before "9".
    QCOMPARE(storedFiles(), QStringList({QString::number(first), QString::number(second), QString::number(plain)}));

    // Each opens its own content.
    QFile copy1(m_store->workingCopy(first, "报告.PDF")), copy2(m_store->workingCopy(second, "报告.PDF"));
    QVERIFY(copy1.open(QIODevice::ReadOnly) && copy2.open(QIODevice::ReadOnly));
    QCOMPARE(copy1.readAll(), QByteArray("one"));
    QCOMPARE(copy2.readAll(), QByteArray("two"));
    // Working copies keep the attachment's own name, so two attachments with the same name must
    // get different folders, or opening the second would overwrite the first.
    QVERIFY(copy1.fileName() != copy2.fileName());

    // Save a copy over an existing file: replaced.
    const QString target = source("target.pdf", "old");
    QVERIFY(m_store->saveCopy(second, target));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("two"));

    QVERIFY(m_store->remove(*m_work, first));
    QCOMPARE(rows(), 2);
    QVERIFY(!m_store->hasStoredFile(first));
    QVERIFY(m_store->hasStoredFile(second));
    QCOMPARE(m_boxes->count(), 0);
}

void TestAttachmentStore::failedAddLeavesNothing_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("insert") << int(AttachmentStore::Step::Insert);
    QTest::newRow("copy") << int(AttachmentStore::Step::Copy);
    QTest::newRow("commit") << int(AttachmentStore::Step::Commit);
}

void TestAttachmentStore::failedAddLeavesNothing()
{
    QFETCH(int, step);
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 before = m_store->addFile(*m_work, owner, source("a.doc", "a"));
    // Three files, the second failing: the first and the third stay, nothing of the second.
    int calls = 0;
    // Returning true makes the store fail at that step. Each add asks about Insert first, so calls
    // is the number of the add since the hook was set; the one above is not counted. With step
    // Copy, b.doc runs with calls 1 and passes, c.doc passes Insert with calls 2 and fails at
    // Copy, and d.doc runs with calls 3 and passes.
    AttachmentStore::SetFaultHook([&](AttachmentStore::Step s) {
        if (s == AttachmentStore::Step::Insert)
            ++calls;
        return calls == 2 && int(s) == step;
    });
    QVERIFY(m_store->addFile(*m_work, owner, source("b.doc", "b")) > 0);
    QCOMPARE(m_store->addFile(*m_work, owner, source("c.doc", "c")), 0);
    QVERIFY(m_store->addFile(*m_work, owner, source("d.doc", "d")) > 0);
    // Four adds, one of them failed: a.doc, b.doc and d.doc remain.
    QCOMPARE(rows(), 3);
    QCOMPARE(storedFiles().size(), 3);
    QVERIFY(m_store->hasStoredFile(before));
    // The connection is shared with the rest of the program, so an add must close its transaction
    // whether it succeeds or fails.
    QVERIFY(!m_db->connection().inTransaction());
    // Equal counts alone could hide a row without its file beside a file without its row, so each
    // row is matched to its own file.
    for (const Attachment &a : m_store->list(*m_work, owner))
        QVERIFY2(m_store->hasStoredFile(a.iid), qPrintable(a.fileName));
}

void TestAttachmentStore::missingSourceStoresNothing()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    // An add that fails returns 0, which is never a valid row id here.
    QCOMPARE(m_store->addFile(*m_work, owner, m_sources->filePath("gone.txt")), 0);
    QCOMPARE(rows(), 0);
    // Holds whether the upload folder was never made or was made and left empty.
    QVERIFY(storedFiles().isEmpty());
}

void TestAttachmentStore::removeKeepsFileUntilCommitted()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 iid = m_store->addFile(*m_work, owner, source("a.doc", "a"));
    // Fails the deletion of the row. Had the file been removed before that point, the surviving
    // row would have nothing to open.
    AttachmentStore::SetFaultHook([](AttachmentStore::Step s) { return s == AttachmentStore::Step::Delete; });
    QVERIFY(!m_store->remove(*m_work, iid));
    QCOMPARE(rows(), 1);
    QVERIFY(m_store->hasStoredFile(iid)); // the row kept its file
    AttachmentStore::SetFaultHook({});
    // The same id can be removed once the fault is gone, so a failed removal leaves nothing that
    // blocks another try.
    QVERIFY(m_store->remove(*m_work, iid));
    QCOMPARE(rows(), 0);
    QVERIFY(storedFiles().isEmpty());
}

// A file that is already gone does not count as a failure; otherwise its row could never be
// deleted.
void TestAttachmentStore::removeWithoutStoredFile()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 iid = m_store->addFile(*m_work, owner, source("a.doc", "a"));
    QFile::remove(m_store->storedPath(iid));
    QVERIFY(m_store->remove(*m_work, iid));
    QCOMPARE(rows(), 0);
}

// Here the caller owns the transaction. The store deletes the rows and returns their ids, and the
// caller passes these to RemoveStoredFiles only after the commit. A file cannot be rolled back, so
// removing it earlier would leave restored rows without files.
void TestAttachmentStore::ownersDeletedInTheCallersTransaction()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 b = m_db->insert("W_A", {{"AS01", "b"}});
    const qint64 c = m_db->insert("W_A", {{"AS01", "c"}});
    const qint64 a1 = m_store->addFile(*m_work, a, source("a1", "x"));
    const qint64 a2 = m_store->addFile(*m_work, a, source("a2", "x"));
    const qint64 b1 = m_store->addFile(*m_work, b, source("b1", "x"));
    const qint64 c1 = m_store->addFile(*m_work, c, source("c1", "x"));

    // Rolled back: rows and files stay.
    m_db->connection().beginTrans();
    QCOMPARE(m_store->deleteRowsOf(*m_work, {a}), QList<qint64>({a1, a2}));
    m_db->connection().rollbackTrans();
    QCOMPARE(rows(), 4);

    m_db->connection().beginTrans();
    // Covers a1, a2 and b1, so of the four attachments only c1 is left in the end.
    const QList<qint64> gone = m_store->deleteRowsOf(*m_work, {a, b});
    QCOMPARE(storedFiles().size(), 4); // nothing goes before the commit
    m_db->connection().commitTrans();
    m_store->RemoveStoredFiles(gone);
    QCOMPARE(rows(), 1);
    QCOMPARE(storedFiles(), QStringList({QString::number(c1)}));
    QVERIFY(!m_store->hasStoredFile(b1));
}

void TestAttachmentStore::failedSaveKeepsExistingTarget()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 iid = m_store->addFile(*m_work, owner, source("a.doc", "new"));
    const QString target = source("keep.doc", "precious");
    QFile::remove(m_store->storedPath(iid)); // the copy cannot be made
    QVERIFY(!m_store->saveCopy(iid, target));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious"));
    // A leftover such as keep.doc.tmp would also match the filter and make this 2.
    QCOMPARE(QDir(m_sources->path()).entryList(QDir::Files).filter("keep").size(), 1); // no temporary left
}

void TestAttachmentStore::workingCopyIsPrivateAndNotExecutable()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const QString script = source("run.sh", "#!/bin/sh\necho hi\n");
    // The source gets execute bits because a plain file copy takes over the permissions of its
    // source; neither the stored file nor the working copy may end up with them.
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const qint64 iid = m_store->addFile(*m_work, owner, script);
    QVERIFY(iid > 0);
    constexpr auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QVERIFY(!(QFile::permissions(m_store->storedPath(iid)) & exec));
    const QString copy = m_store->workingCopy(iid, "run.sh");
    QVERIFY(!copy.isEmpty());
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("run.sh"));
    QVERIFY(!(QFile::permissions(copy) & exec));
    // The folder is checked as well as the file: group and others must not be able to list what is
    // being opened.
    QCOMPARE(QFile::permissions(QFileInfo(copy).path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // A second open replaces the first copy.
    QVERIFY(m_store->workingCopy(iid, "run.sh") == copy);
}

// The id is 57 in each row. A name that can serve as a single file name is kept as it is;
// otherwise the whole name is replaced by the id, followed by the extension if that is usable.
void TestAttachmentStore::safeTempName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a.doc" << ".doc" << "a.doc";
    QTest::newRow("chinese") << "会议纪要（2024）.PDF" << ".PDF" << "会议纪要（2024）.PDF";
    QTest::newRow("up") << "../x" << "" << "57";
    QTest::newRow("up with ext") << "../x.jpg" << ".jpg" << "57.jpg";
    QTest::newRow("folder") << "a/b" << "" << "57";
    QTest::newRow("backslash") << "a\\b.txt" << ".txt" << "57.txt";
    QTest::newRow("empty") << "" << "" << "57";
    // A lone dot is no extension, so it is dropped instead of giving "57.".
    QTest::newRow("dot") << "." << "." << "57";
    QTest::newRow("dotdot") << ".." << "." << "57";
    // Joined from pieces because a plain string literal would end at the null character.
    QTest::newRow("nul") << QString("a") + QChar(0) + "b.txt" << ".txt" << "57.txt";
    QTest::newRow("newline") << "a\nb" << "" << "57";
    // The extension contains a slash itself and would bring back a folder, so only the id remains.
    QTest::newRow("bad extension") << "a/b.x/y" << ".x/y" << "57";
    // 304 characters, above the 255 bytes that common Linux file systems allow for a name.
    QTest::newRow("too long") << QString(300, 'x') + ".doc" << ".doc" << "57.doc";
}

void TestAttachmentStore::safeTempName()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(AttachmentStore::SafeTempName(name, 57, extension), expected);
}

void TestAttachmentStore::picturesInAnyLetterCase()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    for (const char *name : {"b.JPG", "a.bmp", "c.png", "d.jpeg", "e.Jpg"})
        QVERIFY(m_store->addFile(*m_work, owner, source(name, "x")) > 0);
    QStringList names;
    // The last argument limits the list to pictures. Of the five files, .bmp and .jpg match in any
    // letter case, while .png and .jpeg do not.
    for (const Attachment &a : m_store->list(*m_work, owner, true))
        names << a.fileName;
    QCOMPARE(names, QStringList({"a.bmp", "b.JPG", "e.Jpg"}));
}

void TestAttachmentStore::olderFolderTightensOnlyItsOwnUsersFiles_data()
{
    // Who owns the upload folder of an older installation (0755, its files 0644), and the
    // modes of the folder, of a file of the program's own user and of another user's file
    // once the store has opened the folder.
    QTest::addColumn<bool>("othersFolder");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("ownFileMode");
    QTest::addColumn<int>("othersFileMode");
    QTest::newRow("own folder") << false << 0700 << 0600 << 0644;
    // The two decisions are separate: the folder keeps its mode because it belongs to someone
    // else, yet the program's own file inside it is still tightened.
    QTest::newRow("another user's folder") << true << 0755 << 0600 << 0644;
}

// A program run as root keeps its hands off the files of the computer's other users: only
// what the program's own user owns is made owner-only.
void TestAttachmentStore::olderFolderTightensOnlyItsOwnUsersFiles()
{
    QFETCH(bool, othersFolder);
    QFETCH(int, folderMode);
    QFETCH(int, ownFileMode);
    QFETCH(int, othersFileMode);
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const passwd *nobody = ::getpwnam("nobody");
    // If nobody had uid 0, both files would belong to the same user and the test would prove
    // nothing.
    QVERIFY(nobody && nobody->pw_uid != 0);

    const QString folder = m_sources->filePath("W_UPFILE");
    const QByteArray path = QFile::encodeName(folder);
    QVERIFY(QDir().mkpath(folder));
    // Set explicitly because the mode of a new folder depends on the umask.
    QCOMPARE(::chmod(path.constData(), 0755), 0);
    auto makeFile = [&](const char *name, uid_t owner) {
        const QByteArray file = path + '/' + name;
        QFile f(QFile::decodeName(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(::chmod(file.constData(), 0644), 0);
        QCOMPARE(::chown(file.constData(), owner, owner == 0 ? 0 : nobody->pw_gid), 0);
    };
    makeFile("1", 0);
    makeFile("2", nobody->pw_uid);
    if (othersFolder)
        QCOMPARE(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid), 0);

    // m_store was made for a different folder, so a second store is opened on the prepared one;
    // constructing it is all that is needed to change the modes.
    AttachmentStore opened(&m_db->connection(), "W_BIN", folder);

    auto modeOf = [&](const QByteArray &name) {
        struct stat st {};
        // A failed stat gives -1, which matches none of the expected modes.
        return ::stat(name.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(path), folderMode);
    QCOMPARE(modeOf(path + "/1"), ownFileMode);
    QCOMPARE(modeOf(path + "/2"), othersFileMode);
}

namespace {

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type: a
// regular file's 0100644 becomes 0644. A path that cannot be read gives -1.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// While it lives, this thread meets files as their owner does, root too: root's way past
// the permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is put aside, and given back after.
class OwnersPermissionsOnly {
public:
    OwnersPermissionsOnly()
    {
        m_saved = ::syscall(SYS_capget, &m_header, m_data) == 0;
        if (!m_saved)
            return;
        // Only the effective set is reduced. The permitted set stays as it was, and this is what
        // allows the destructor to raise the capabilities again.
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_data, sizeof reduced);
        // Capabilities are spread over two 32-bit words. These two are numbers 1 and 2, so both
        // lie in word 0, with masks 2 and 4.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~OwnersPermissionsOnly()
    {
        // Without a successful read m_data is all zeros, and writing it back would take every
        // capability from the thread.
        if (m_saved)
            ::syscall(SYS_capset, &m_header, m_data);
    }

private:
    // Version 3 of the interface uses two data elements, hence the arrays of 2; pid 0 means the
    // calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_data[2]{};
    bool m_saved = false;
};

} // namespace

// An upload folder of an older installation (0755) holding the files with their modes.
QString TestAttachmentStore::olderFolder(const QList<std::pair<QString, int>> &files)
{
    // Lies beside the source files, apart from the upload folder that m_store uses. An empty
    // result tells the caller that the folder could not be prepared.
    const QString folder = m_sources->filePath("W_UPFILE");
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
        return {};
    for (const auto &[name, mode] : files) {
        QFile f(QDir(folder).filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write("stored") != 6)
            return {};
        // Closed before chmod so that the content is on disk under the old mode and the final mode
        // is the last change made to the file.
        f.close();
        if (::chmod(QFile::encodeName(f.fileName()).constData(), mode_t(mode)) != 0)
            return {};
    }
    return folder;
}

void TestAttachmentStore::olderFolderFilesBecomeOwnerOnly_data()
{
    QTest::addColumn<int>("mode"); // of a file of the program's own user
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by all") << 0666;
    QTest::newRow("executable") << 0755;
    // 0244 lets the owner write but not read, so a store that opened the file for reading in order
    // to change it would fail here.
    QTest::newRow("not readable by its owner") << 0244;
}

// Whatever the mode of a file of its own, the program reads none of them to change it.
void TestAttachmentStore::olderFolderFilesBecomeOwnerOnly()
{
    QFETCH(int, mode);
    const QString folder = olderFolder({{"57", mode}});
    QVERIFY(!folder.isEmpty());
    {
        // Without this, a run as root could read the 0244 file anyway and the case would pass for
        // the wrong reason. The block ends before the modes are checked, so the capabilities are
        // back by then.
        OwnersPermissionsOnly asOwner;
        AttachmentStore opened(&m_db->connection(), "W_BIN", folder);
    }
    // The mode is set, not just reduced: 0755 loses its execute bits, while 0244 gains the read
    // bit for its owner.
    QCOMPARE(modeOf(folder + "/57"), 0600);
    QCOMPARE(modeOf(folder), 0700);
}

// The record locks a process holds on a file go when it closes any descriptor of that file:
// making the files owner-only must not take them away.
void TestAttachmentStore::tighteningKeepsTheLocksOnItsFiles()
{
    // One file will be locked and the other not; both must be tightened.
    const QString folder = olderFolder({{"57", 0644}, {"58", 0644}});
    QVERIFY(!folder.isEmpty());
    const QString file = folder + "/57";
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Keeps the descriptor open to the end of the test, since closing it would drop the lock being
    // tested, and still closes it when a check returns early.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // One byte at offset 128, so the locked range runs from 128 to 128, as the checks below ask
    // for it.
    lock.l_start = 128;
    lock.l_len = 1;
    QCOMPARE(::fcntl(fd, F_SETLK, &lock), 0);
    // Shows that the lock is visible before the store is opened; only then does the same check at
    // the end say something about the store.
    QVERIFY(HoldsPosixLock(file, 128, 128));

    AttachmentStore opened(&m_db->connection(), "W_BIN", folder);

    // The locked file must really have been changed: skipping it would keep the lock too.
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(modeOf(folder + "/58"), 0600);
    QVERIFY(HoldsPosixLock(file, 128, 128));
}

// Runs the private slots as tests, with init and cleanup around each and the _data slots supplying
// rows. The moc file is included because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestAttachmentStore)
#include "tst_attachment_store.moc"
