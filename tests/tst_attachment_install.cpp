#include "auth/password_hash.h"
#include "byte_named_dir.h"
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "database_builder.h"
#include "db/database_key.h"
#include "db/query.h"
#include "import/binbatch.h"
#include "program_fixture.h"
#include "sane_test_device.h"
#include "scanner/scan_settings_dialog.h"
#include "scripted_presenter.h"
#include "settings/sys_scan.h"
#include "shell/in_use_lock.h"
#include "user_input.h"
#include "window_driver.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ByteNames = QList<QByteArray>;
Q_DECLARE_METATYPE(ByteNames)

// Attachments on a program folder made as a new installation is made (the make behind
// scripts/make-database and scripts/run), used as a clerk uses them: the "附件" button's menu,
// the file choice, the scanner on SANE's test device, the batch attach window.
class TestAttachmentInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void attachOnANewInstallation_data();
    void attachOnANewInstallation();
    void savedCopyHasTheUsersMode_data();
    void savedCopyHasTheUsersMode();

private:
    static void scanOnePage(Tfrm_sys_scan *dialog, const QString &name);
    static QStringList saneDriversLoaded();
    static QFileDevice::Permissions modeOf(const QString &path);

    QTemporaryDir m_saneConfig;
    std::unique_ptr<ByteNamedTemporaryDir> m_base;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestAttachmentInstall::initTestCase()
{
    PasswordHash::setCost(PasswordHash::Cost::Minimal);
    QVERIFY(UseSaneTestDevice(m_saneConfig.path()));
}

void TestAttachmentInstall::cleanup()
{
    m_dm.reset();
    m_base.reset();
    Globals().reset();
}

void TestAttachmentInstall::scanOnePage(Tfrm_sys_scan *s, const QString &name)
{
    QVERIFY(s);
    // The device: "..." lists SANE's devices, the first is taken. The list comes from the scan
    // helper, a scanner on the network too, and no driver is loaded into the program.
    {
        QStringList listed;
        // The scanner window itself is the active modal one while the helper searches.
        WindowDriver source(WindowDriver::activeWindowOf<ScanSourceDialog>(), [&listed](QWidget *d) {
            auto *sources = static_cast<ScanSourceDialog *>(d);
            for (int i = 0; i < sources->lstSources->count(); ++i)
                listed << sources->lstSources->item(i)->text();
            QTest::keyClick(d, Qt::Key_Return);
        });
        QTest::mouseClick(s->btnSelect, Qt::LeftButton);
        QVERIFY(source.acted());
        QVERIFY(!listed.isEmpty());
        QVERIFY2(listed.last().endsWith(QStringLiteral("Network Scanner on saned (tolmremote:scanner.example)")),
                 qPrintable(listed.last()));
        QCOMPARE(saneDriversLoaded(), QStringList());
    }
    QCOMPARE(s->dbcbSB->itemIndex(), 0);
    QSignalSpy finished(s, &Tfrm_sys_scan::scanFinished);
    WindowDriver settings(WindowDriver::activeWindowOf<ScanSettingsDialog>(),
                          [](QWidget *d) { QTest::mouseClick(static_cast<ScanSettingsDialog *>(d)->btnScan, Qt::LeftButton); });
    QTest::mouseClick(s->Button1, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(settings.acted());
    QCOMPARE(s->pageCount(), 1);
    s->Edit1->selectAll();
    TypeText(s->Edit1, name);
    QTest::mouseClick(s->btnSave, Qt::LeftButton);
    QTest::mouseClick(s->btnClose, Qt::LeftButton);
}

// The SANE drivers (libsane-NAME.so.1) mapped into this process.
QStringList TestAttachmentInstall::saneDriversLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    QStringList drivers;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && QFileInfo(path).fileName().startsWith(QLatin1String("libsane-"))
            && !drivers.contains(path))
            drivers << path;
    }
    return drivers;
}

QFileDevice::Permissions TestAttachmentInstall::modeOf(const QString &path)
{
    // What others than the owner may do.
    return QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                       | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

void TestAttachmentInstall::attachOnANewInstallation_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("way");       // "add", "scan" or "batch"
    QTest::addColumn<ByteNames>("chosen");  // file names as the disk holds them (scan: the typed name)
    // The W or N upload folder before the start: "made", "older" (as an older version left it:
    // 0755, with an attachment "旧附件.pdf" of mode 0644), "deleted", "blocked".
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("stored"); // SFILENAME of the rows made, in order
    QTest::addColumn<QStringList>("messages"); // with the folders {upload} and {chosen}

    QTest::newRow("W add") << Category::W << "add" << ByteNames{"报告.pdf", "照片.JPG"} << "made"
                           << QStringList{"报告.pdf", "照片.JPG"} << QStringList{};
    QTest::newRow("N add") << Category::N << "add" << ByteNames{"图纸.dwg"} << "made" << QStringList{"图纸.dwg"}
                           << QStringList{};
    QTest::newRow("W scan") << Category::W << "scan" << ByteNames{"扫描"} << "made" << QStringList{"扫描.jpg"}
                            << QStringList{};
    QTest::newRow("N scan") << Category::N << "scan" << ByteNames{"扫描"} << "made" << QStringList{"扫描.jpg"}
                            << QStringList{};
    // A typed name is no file on the disk: the clerk is asked to shorten it, not to rename a file.
    const QByteArray longTyped(256, 'n');
    QTest::newRow("scan with a typed name too long")
        << Category::W << "scan" << ByteNames{longTyped} << "made" << QStringList{}
        << QStringList{"当前显示图片" + QString::fromUtf8(longTyped)
                       + ".jpg存入附件失败!\n文件名超过255个字符,数据库中存不下;请把附件名称改短后再存入。"};
    QTest::newRow("W batch") << Category::W << "batch" << ByteNames{"K1.pdf", "K9.pdf"} << "made"
                             << QStringList{"K1.pdf"} << QStringList{"已增加1个附件。\n以下1个文件没有对应的记录:\n{chosen}/K9.pdf"};
    // Records "first" and "second" exist, and a second.txt lies in the working folder: only
    // the chosen files count.
    QTest::newRow("batch with a line break in a name")
        << Category::W << "batch" << ByteNames{"first\nsecond.txt", "K1.pdf"} << "made" << QStringList{"K1.pdf"}
        << QStringList{"已增加1个附件。\n以下1个文件没有对应的记录:\n{chosen}/first?second.txt"};
    const QByteArray longExtension = "说明." + QByteArray(60, 'x');
    QTest::newRow("an extension longer than its column")
        << Category::W << "add" << ByteNames{longExtension, "报告.pdf"} << "made" << QStringList{"报告.pdf"}
        << QStringList{"增加" + QString::fromUtf8(longExtension)
                       + "附件失败!\n文件的扩展名超过50个字符,数据库中存不下;请把文件改名后再增加。"};
    // "电子扫描" in GBK, as Windows archives name their files: refused, and named so that the
    // clerk finds it.
    const QByteArray gbk = QByteArray("\xb5\xe7\xd7\xd3\xc9\xa8\xc3\xe8.pdf");
    QTest::newRow("a name that is no UTF-8")
        << Category::N << "add" << ByteNames{gbk, "图纸.dwg"} << "made" << QStringList{"图纸.dwg"}
        << QStringList{"增加电子扫描.pdf附件失败!\n文件名不是有效的UTF-8编码(可能是从Windows拷来的GBK文件名),无法读取;"
                         "请把文件改名后再增加。"};
    // Names the store refuses are reported as such, never as files without a record, even
    // when the name without its extension is a record's key.
    const QByteArray keyWithLongExtension = "K1." + QByteArray(60, 'x');
    QTest::newRow("batch with names that cannot be used")
        << Category::W << "batch" << ByteNames{gbk, keyWithLongExtension, "K1.pdf", "K9.pdf"} << "made"
        << QStringList{"K1.pdf"}
        << QStringList{"已增加1个附件。\n以下2个文件的名称无法使用,请把文件改名后再上传:\n{chosen}/电子扫描.pdf"
                       ": 文件名不是有效的UTF-8编码(可能是从Windows拷来的GBK文件名),无法读取\n{chosen}/"
                       + QString::fromUtf8(keyWithLongExtension) + ": 文件的扩展名超过50个字符,数据库中存不下"
                       + "\n以下1个文件没有对应的记录:\n{chosen}/K9.pdf"};
    QTest::newRow("W add on an older installation")
        << Category::W << "add" << ByteNames{"报告.pdf"} << "older" << QStringList{"旧附件.pdf", "报告.pdf"}
        << QStringList{};
    QTest::newRow("N scan on an older installation")
        << Category::N << "scan" << ByteNames{"扫描"} << "older" << QStringList{"旧附件.pdf", "扫描.jpg"}
        << QStringList{};
    QTest::newRow("folder deleted by hand") << Category::W << "add" << ByteNames{"报告.pdf"} << "deleted"
                                            << QStringList{"报告.pdf"} << QStringList{};
    // The folder cannot be made for any file of a batch: one message says so for all of them.
    QTest::newRow("batch with a file where the folder belongs")
        << Category::W << "batch" << ByteNames{"K1.pdf", "first.txt", "K9.pdf"} << "blocked" << QStringList{}
        << QStringList{"已增加0个附件。\n以下2个文件增加失败:"
                       "\n{chosen}/K1.pdf: 附件文件夹 {upload} 无法建立:已有同名的文件。"
                       "\n{chosen}/first.txt: 附件文件夹 {upload} 无法建立:已有同名的文件。"
                       "\n以下1个文件没有对应的记录:\n{chosen}/K9.pdf"};
    QTest::newRow("a file where the folder belongs")
        << Category::N << "add" << ByteNames{"图纸.dwg"} << "blocked" << QStringList{}
        << QStringList{"增加图纸.dwg附件失败!\n附件文件夹 {upload} 无法建立:已有同名的文件。"};
}

void TestAttachmentInstall::attachOnANewInstallation()
{
    QFETCH(Category, category);
    QFETCH(QString, way);
    QFETCH(ByteNames, chosen);
    QFETCH(QString, folder);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, messages);

    // The program folder as the make leaves it, under the usual umask.
    m_base = std::make_unique<ByteNamedTemporaryDir>();
    const QString program = m_base->filePath("program");
    qunsetenv(db::DatabaseKey::environmentVariable());
    const mode_t umaskBefore = ::umask(022);
    DatabaseBuilder::makeInstallation(program, QStringLiteral("admin-pw"));
    const QString prefix = categoryPrefix(category);
    const QString upload = QDir(program).filePath(prefix + "_UPFILE");
    // A copy under way in another run on the same program folder (a second logon of the same
    // user): its partial file, held locked as that run holds it.
    const QString inProgress = QDir(upload).filePath("656.part-Xy34Zw");
    int otherRun = -1;
    const auto endOtherRun = qScopeGuard([&otherRun] {
        if (otherRun >= 0)
            ::close(otherRun);
    });
    if (folder == "made" || folder == "older") {
        // What an add killed half way leaves: a partial file, gone once the store opens.
        QFile partial(QDir(upload).filePath("655.part-Ab12Cd"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(QByteArray(64 * 1024, 'p'));
        otherRun = ::open(QFile::encodeName(inProgress).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(otherRun >= 0);
        QVERIFY(Shell::lockInUse(otherRun));
        QCOMPARE(::write(otherRun, "scan", 4), ssize_t(4));
    } else {
        QVERIFY(QDir(upload).removeRecursively());
    }
    if (folder == "blocked") {
        QFile in(upload);
        QVERIFY(in.open(QIODevice::WriteOnly));
    }

    // The files the clerk chooses, in a folder of their own; the program runs in another.
    const QString chosenDir = m_base->filePath("chosen");
    QVERIFY(QDir().mkpath(chosenDir));
    const QString workingBefore = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_base->path()));
    {
        QFile stray(m_base->filePath("second.txt"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.write("not chosen");
    }
    QStringList paths;
    for (const QByteArray &name : chosen) {
        if (way == "scan")
            break; // a name typed in the scanner, not a file
        const QByteArray path = QFile::encodeName(chosenDir) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
        paths << QFile::decodeName(path);
    }

    // The program starts on it; the administrator has every right.
    m_dm = StartProgramOn(program);
    db::Connection &c = m_dm->conPublic;
    qint64 owner = 0;
    if (isTwoLevel(category)) {
        c.execute(QStringLiteral("insert into %1_A(AS01) values('卷')").arg(prefix));
        c.execute(QStringLiteral("insert into %1_B(AIID,BS01) values(:v,'件')").arg(prefix), {{"v", c.lastInsertId()}});
        owner = c.lastInsertId();
    } else {
        for (const char *key : {"first", "second", "K1"})
            c.execute(QStringLiteral("insert into %1_A(AS14) values(:k)").arg(prefix), {{"k", QString::fromUtf8(key)}});
        owner = c.lastInsertId();
    }
    if (folder == "older") {
        QVERIFY(QFile::setPermissions(upload, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
        c.execute(QStringLiteral("insert into %1_BIN(IFID,SFILENAME,sfileext) values(:o,'旧附件.pdf','.pdf')").arg(prefix),
                  {{"o", owner}});
        const QByteArray old = QFile::encodeName(QDir(upload).filePath(QString::number(c.lastInsertId())));
        const int fd = ::open(old.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        const QByteArray content = QFile::encodeName(QStringLiteral("旧附件.pdf"));
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
        QVERIFY(modeOf(upload) != QFileDevice::Permissions());
        QVERIFY(modeOf(QFile::decodeName(old)) != QFileDevice::Permissions());
    }

    ScriptedPresenter boxes;
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(category));
    w->show();
    QVERIFY(w->Qry1->isActive());
    if (!isTwoLevel(category))
        QVERIFY(w->Qry1->locate("AIID", owner));
    if (way == "add") {
        w->attachments->chooseFiles = [&paths] { return paths; };
        ClickToolButton(w->tlbCust1, QStringLiteral("增加附件"));
    } else if (way == "scan") {
        WindowDriver scan(WindowDriver::activeModal(),
                          [&](QWidget *d) { scanOnePage(qobject_cast<Tfrm_sys_scan *>(d), QString::fromUtf8(chosen.first())); });
        ClickToolButton(w->tlbCust1, QStringLiteral("扫描增加附件"));
        QVERIFY(scan.acted());
    } else {
        WindowDriver batch(WindowDriver::activeModal(), [&](QWidget *d) {
            auto *b = qobject_cast<Tfrm_A_binbatch *>(d);
            QVERIFY(b);
            b->chooseFiles = [&paths] { return paths; };
            QTest::mouseClick(b->btnBrowse, Qt::LeftButton);
            TypeText(b->dbcbField->lineEdit(), QStringLiteral("档号"));
            QTest::mouseClick(b->Button2, Qt::LeftButton);
            QTest::mouseClick(b->Button3, Qt::LeftButton);
        });
        ClickToolButton(w->tlbCust1, QStringLiteral("批量增加附件"));
        QVERIFY(batch.acted());
    }
    ::umask(umaskBefore);
    QDir::setCurrent(workingBefore);

    QStringList texts;
    for (const ScriptedPresenter::Box &box : boxes.boxes())
        texts << box.text;
    QStringList expected;
    for (const QString &m : messages)
        expected << QString(m)
                        .replace("{upload}", QDir::toNativeSeparators(upload))
                        .replace("{chosen}", QDir::toNativeSeparators(chosenDir));
    QCOMPARE(texts, expected);

    // Each row has its file, with the chosen bytes, the owner's alone; nothing else is there.
    db::Query rows(&c);
    rows.setSql(QStringLiteral("select IID, IFID, SFILENAME from %1_BIN order by IID").arg(prefix));
    rows.open();
    QStringList names, files;
    for (; !rows.eof(); rows.next()) {
        const qint64 iid = rows.field(0).asInteger();
        QCOMPARE(rows.field(1).asInteger(), owner);
        names << rows.field(2).asString();
        files << QString::number(iid);
        const QString path = QDir(upload).filePath(QString::number(iid));
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        if (way != "scan" || names.last() == QStringLiteral("旧附件.pdf"))
            QCOMPARE(f.readAll(), QFile::encodeName(names.last()));
        QCOMPARE(modeOf(path), QFileDevice::Permissions());
    }
    QCOMPARE(names, stored);
    if (otherRun >= 0) {
        // The other run's copy is still there for it to finish.
        QFile partial(inProgress);
        QVERIFY(partial.open(QIODevice::ReadOnly));
        QCOMPARE(partial.readAll(), QByteArray("scan"));
        files << QFileInfo(inProgress).fileName();
    }
    if (folder != "blocked") {
        QCOMPARE(QDir(upload).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), files);
        QCOMPARE(modeOf(upload), QFileDevice::Permissions());
    }

    // The program folder and its six attachment folders are the owner's alone.
    QCOMPARE(modeOf(program), QFileDevice::Permissions());
    for (const QString &name : DatabaseBuilder::uploadFolderNames()) {
        const QString path = QDir(program).filePath(name);
        if (path != upload)
            QCOMPARE(modeOf(path), QFileDevice::Permissions());
    }
}

void TestAttachmentInstall::savedCopyHasTheUsersMode_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("existing"); // the target is there already, with mode 0664
    QTest::addColumn<int>("mode");
    QTest::newRow("umask 022") << 022 << false << 0644;
    QTest::newRow("umask 027") << 027 << false << 0640;
    QTest::newRow("umask 077") << 077 << false << 0600;
    QTest::newRow("over a file of the clerk's") << 022 << true << 0664;
}

void TestAttachmentInstall::savedCopyHasTheUsersMode()
{
    QFETCH(int, umask);
    QFETCH(bool, existing);
    QFETCH(int, mode);
    m_base = std::make_unique<ByteNamedTemporaryDir>();
    const QString program = m_base->filePath("program");
    qunsetenv(db::DatabaseKey::environmentVariable());
    const mode_t umaskBefore = ::umask(mode_t(umask));
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    DatabaseBuilder::makeInstallation(program, QStringLiteral("admin-pw"));
    m_dm = StartProgramOn(program);
    m_dm->conPublic.execute(QStringLiteral("insert into W_A(AS14) values('K1')"));
    const qint64 owner = m_dm->conPublic.lastInsertId();
    const QString source = m_base->filePath("报告.pdf");
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("report");
    }

    ScriptedPresenter boxes;
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->show();
    QVERIFY(w->Qry1->locate("AIID", owner));
    w->attachments->chooseFiles = [&source] { return QStringList{source}; };
    ClickToolButton(w->tlbCust1, QStringLiteral("增加附件"));
    QCOMPARE(w->lv1->count(), 1);
    w->lv1->setCurrentRow(0);
    w->lv1->item(0)->setSelected(true);

    // "另存附件" to a place of the clerk's: the copy is the clerk's file like any other.
    const QString target = m_base->filePath("副本.pdf");
    if (existing) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older copy");
        f.close();
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::WriteGroup | QFileDevice::ReadOther));
    }
    w->attachments->chooseTarget = [&target](const QString &) { return target; };
    ClickToolButton(w->tlbCust1, QStringLiteral("另存附件"));
    QCOMPARE(boxes.last().text, QStringLiteral("另存'报告.pdf'附件成功!"));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("report"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
}

QTEST_MAIN(TestAttachmentInstall)
#include "tst_attachment_install.moc"
