#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The install step of scripts/run (scripts/install-program): the built program, its helpers,
// the PDF viewer module and the guide go into the program folder, also while a copy of the
// program runs from it.
class TestProgramInstall : public QObject {
    Q_OBJECT
private slots:
    void reinstallLeavesARunningProgramItsFiles();

private:
    // Runs the install step from a build folder into a program folder.
    static bool install(const QString &build, const QString &program, QString *error);
    static void writeBuild(const QString &build, char fill);
};

namespace {

// What the install step puts into the program folder, built by the build (app/…) or kept in
// the repository (app/help/tolm130.doc).
const QStringList kBuilt{"tolm", "tolm-sheetreader", "tolm-scanner", "tolm-pdfviewer.so"};
const QString kGuide = QStringLiteral("tolm130.doc");
constexpr qsizetype kSize = 64 * 1024;

// A file mapped as the loader maps a program or a library, and the bytes it shows.
class Mapping {
public:
    explicit Mapping(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
            return;
        m_inode = st.st_ino;
        m_size = st.st_size;
        void *p = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_PRIVATE, m_fd, 0);
        m_data = p == MAP_FAILED ? nullptr : p;
    }
    ~Mapping()
    {
        if (m_data)
            ::munmap(m_data, size_t(m_size));
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_data != nullptr; }
    ino_t inode() const { return m_inode; }
    QByteArray bytes() const { return QByteArray(static_cast<const char *>(m_data), m_size); }

private:
    int m_fd = -1;
    void *m_data = nullptr;
    qsizetype m_size = 0;
    ino_t m_inode = 0;
};

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool TestProgramInstall::install(const QString &build, const QString &program, QString *error)
{
    QProcess step;
    step.start(QStringLiteral("bash"), {QFINDTESTDATA("../scripts/install-program"), program, build});
    if (!step.waitForFinished(60000)) {
        step.kill();
        step.waitForFinished();
        *error = QStringLiteral("did not finish");
        return false;
    }
    *error = QString::fromLocal8Bit(step.readAllStandardError());
    return step.exitStatus() == QProcess::NormalExit && step.exitCode() == 0;
}

// A build's files of the same size each time, so that a mapping of the old file could show
// the new bytes instead of failing.
void TestProgramInstall::writeBuild(const QString &build, char fill)
{
    QVERIFY(QDir().mkpath(build + "/app"));
    for (const QString &name : kBuilt) {
        const QString path = build + "/app/" + name;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(QByteArray(kSize, fill)), kSize);
        f.close();
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser));
    }
}

// A reinstall while the program runs from the folder: the program keeps the files it has
// loaded as they were (writing the new build into them would change its code under it: a
// crash at its next PDF), and the folder holds the new build, nothing else.
void TestProgramInstall::reinstallLeavesARunningProgramItsFiles()
{
    QTemporaryDir base;
    const QString build = base.filePath("build");
    const QString program = base.filePath("build/program");
    QString error;

    // The first install makes the folder, the owner's alone.
    writeBuild(build, 'a');
    QVERIFY2(install(build, program, &error), qPrintable(error));
    QCOMPARE(modeOf(program), 0700);
    QStringList expected = kBuilt;
    expected << kGuide;
    expected.sort();
    QCOMPARE(QDir(program).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    QCOMPARE(contentOf(program + "/" + kGuide), contentOf(QFINDTESTDATA("../app/help/tolm130.doc")));

    // The running program has them mapped.
    std::vector<std::unique_ptr<Mapping>> running;
    for (const QString &name : kBuilt) {
        running.push_back(std::make_unique<Mapping>(program + "/" + name));
        QVERIFY(running.back()->valid());
    }
    const ino_t guide = inodeOf(program + "/" + kGuide);

    writeBuild(build, 'b');
    QVERIFY2(install(build, program, &error), qPrintable(error));
    for (std::size_t i = 0; i < running.size(); ++i) {
        const QString path = program + "/" + kBuilt[qsizetype(i)];
        QCOMPARE(running[i]->bytes(), QByteArray(kSize, 'a'));
        QVERIFY2(inodeOf(path) != running[i]->inode(), qPrintable(path));
        QCOMPARE(contentOf(path), QByteArray(kSize, 'b'));
        QVERIFY2(modeOf(path) & 0100, qPrintable(path)); // still a program
    }
    QVERIFY(inodeOf(program + "/" + kGuide) != guide);
    QCOMPARE(QDir(program).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    QCOMPARE(modeOf(program), 0700);
}

QTEST_MAIN(TestProgramInstall)
#include "tst_program_install.moc"
