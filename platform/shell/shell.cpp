/*
 * Answers questions about files and the desktop (default program, whether opening a file would run
 * it, a readable name, the wording of an error) and copies, stores and deletes files. storeFile
 * and storeData share one path: a locked partial file beside the destination is filled, closed and
 * renamed into place, while copyFile leaves the staging to StagedFile. Inside these helpers a
 * failure travels as errno, so it has to be read before another call can change it. The look-up
 * for default programs and its answers are the only changing state kept between calls, and one
 * mutex guards both.
 */
#include "shell/shell.h"

#include "shell/in_use_lock.h"
#include "shell/regular_file.h"
#include "shell/staged_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <QDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

namespace {

// Can block for about six seconds: five for the answer and one for a killed process to end. No
// tool, a failed start and a timeout all give nullopt, which leaves the empty string free to mean
// that no default program is set.
std::optional<QString> askXdgMime(const QString &mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(); // empty: none
}

// The look-up and its answers so far, by MIME type.
struct DefaultApplications {
    QMutex mutex;
    DefaultApplicationLookup lookup = askXdgMime;
    // A missing key means the type was never asked for; a stored nullopt means it was asked for
    // without an answer, and it is not asked for again.
    QHash<QString, std::optional<QString>> answers;
};

DefaultApplications &defaultApplications()
{
    // Built at the first call; the language makes sure that two threads arriving together build it
    // once.
    static DefaultApplications state;
    return state;
}

} // namespace

std::optional<QString> defaultApplication(const QString &mimeType)
{
    DefaultApplications &state = defaultApplications();
    // Held during the look-up as well, so of two threads wanting the same type one asks and the
    // other finds the answer. A look-up must not call defaultApplication itself: the mutex is not
    // recursive, and the thread would wait for itself.
    const QMutexLocker locker(&state.mutex);
    const auto known = state.answers.constFind(mimeType);
    if (known != state.answers.cend())
        return *known;
    const std::optional<QString> answer = state.lookup(mimeType);
    state.answers.insert(mimeType, answer);
    return answer;
}

DefaultApplicationLookup SetDefaultApplicationLookup(DefaultApplicationLookup lookup)
{
    DefaultApplications &state = defaultApplications();
    const QMutexLocker locker(&state.mutex);
    // The swap and the clearing share one lock, which also waits for a look-up in progress, so no
    // answer of the old look-up can be stored after the clearing.
    DefaultApplicationLookup previous = std::move(state.lookup);
    state.lookup = lookup ? std::move(lookup) : DefaultApplicationLookup(askXdgMime);
    state.answers.clear();
    return previous;
}

bool isRunnable(const QString &path)
{
    const QFileInfo info(path);
    // Folders usually carry execute bits too, where they mean permission to enter, so they are
    // ruled out before the bits are tested.
    if (info.isDir())
        return false;

    constexpr QFileDevice::Permissions executeBits =
        QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // One bit is enough, whoever it is for: 0744 and 0645 count, 0644 does not. Without one the
    // name is still judged, even when the file does not exist.
    if (info.exists() && (info.permissions() & executeBits))
        return true;

    static const QStringList runnableSuffixes = {
        QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),  QStringLiteral("ksh"),  QStringLiteral("run"),
        QStringLiteral("exe"),  QStringLiteral("msi"),  QStringLiteral("bat"),
        QStringLiteral("cmd"),  QStringLiteral("com"),  QStringLiteral("scr"),
        QStringLiteral("pif"),  QStringLiteral("vbs"),  QStringLiteral("vbe"),
        QStringLiteral("js"),   QStringLiteral("jse"),  QStringLiteral("wsf"),
        QStringLiteral("wsh"),  QStringLiteral("ps1"),  QStringLiteral("lnk"),
        QStringLiteral("desktop"), QStringLiteral("jar"), QStringLiteral("py"),
        QStringLiteral("pyw"),  QStringLiteral("pl"),   QStringLiteral("rb"),
        QStringLiteral("appimage"),
    };
    // suffix() is what follows the last dot: "invoice.pdf.EXE" gives "exe" and matches, while
    // "setup.exe.txt" gives "txt" and goes on to the type check.
    if (runnableSuffixes.contains(info.suffix().toLower()))
        return true;

    // The content can mark a program too: an executable without a suffix, a script with a
    // "#!" line.
    static const QStringList runnableTypes = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("text/x-msdos-batch"),
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &name : runnableTypes) {
        // True for the listed type itself and for types derived from it, so a more specific kind
        // of script need not be listed.
        if (type.inherits(name))
            return true;
    }
    return false;
}

QString partialSuffix()
{
    return QStringLiteral(".part-");
}

namespace {

// The bytes decoded as GBK; nothing when they are no GBK.
std::optional<QString> fromGbk(const QByteArray &bytes)
{
    const iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1))
        return std::nullopt;
    // GBK spends two bytes on a character that takes at most three in UTF-8, so twice the input is
    // room enough. Four bytes holding two Chinese characters get a buffer of 12; six are used,
    // outLeft ends at 6, and the truncation below keeps 12 - 6 = 6.
    QByteArray out(bytes.size() * 2 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    // iconv reports -1 for bytes that are no GBK and for a character cut off at the end, so a
    // partly decoded name is never returned.
    const bool decoded = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!decoded)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

} // namespace

QString displayPath(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without U+FFFD no byte of the name was replaced, and the folder need not be read.
    if (!name.contains(QChar::ReplacementCharacter))
        return path;
    DIR *dir = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!dir)
        return path;
    QList<QByteArray> matches;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        // The first test finds entries that arrive as the same damaged name. The second drops an
        // entry whose name is valid UTF-8 and really contains U+FFFD, since that one survives the
        // round trip unchanged.
        if (QFile::decodeName(raw) == name && QString::fromUtf8(raw).toUtf8() != raw)
            matches << raw;
    }
    ::closedir(dir);
    // Names that differ only in their replaced bytes look the same here, so with two matches
    // nothing tells which file was meant.
    if (matches.size() != 1)
        return path;
    const std::optional<QString> decoded = fromGbk(matches.first());
    return decoded ? QDir(info.absolutePath()).filePath(*decoded) : path;
}

QString errorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EEXIST:
        return QStringLiteral("已有同名的文件");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹,不是文件");
    case ENAMETOOLONG:
        return QStringLiteral("名称太长");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("系统错误 %1(%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString helperRunProblem(const QProcess &process)
{
    const QString program = QDir::toNativeSeparators(process.program());
    // The file is looked at only now, after the failed start, and from the plainest cause on: what
    // is left for a file that exists and may be executed is its content.
    if (process.error() == QProcess::FailedToStart) {
        const QFileInfo file(process.program());
        if (!file.exists())
            return QStringLiteral("找不到程序文件 %1").arg(program);
        if (!file.isFile() || !file.isExecutable())
            return QStringLiteral("程序文件 %1 不能执行(没有执行权限)").arg(program);
        return QStringLiteral("程序 %1 无法启动(文件已损坏,或不是本机可以运行的程序)").arg(program);
    }
    // The exit code means something only after a normal end, so a helper that is still running or
    // was ended by a signal gives the empty text.
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 127)
        return QStringLiteral("程序 %1 无法运行:系统无法载入它所需的程序库").arg(program);
    return {};
}

namespace {

// Sets *reason, when asked for one, and fails.
bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// The destination's folder cannot take the file.
bool unwritable(QString *reason, const QString &destination, int error)
{
    return fail(reason, QStringLiteral("无法写入文件夹 %1:%2。")
                            .arg(QDir::toNativeSeparators(QFileInfo(destination).absolutePath()), errorText(error)));
}

// The destination's name is taken by a folder, which no file replaces: it is named, not its
// folder, which takes files well.
bool takenByFolder(QString *reason, const QString &destination)
{
    return fail(reason, QStringLiteral("无法写入文件 %1:那里已有一个同名的文件夹。请把它移走后再试。")
                            .arg(QDir::toNativeSeparators(destination)));
}

enum class CopyFailure { None, Read, Write };

// Copies what is left of in to out: in the kernel where the file systems allow it, else
// through a buffer. Sets errno on failure.
CopyFailure copyContents(int in, int out)
{
    for (;;) {
        // Null offsets make the kernel use and advance both files' own positions, so the loop
        // below carries on exactly where this one stops. After a complete copy its first read
        // returns 0 and ends it.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        // The four excluded errors only say that the kernel will not copy between these files. Of
        // the others, a full disk, a quota and a size limit concern the output; the rest count as
        // Read, which makes storeFile name the source in its message.
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? CopyFailure::Write : CopyFailure::Read;
        break; // the end, or a file the kernel does not copy (those of /proc say 0): read on
    }
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return CopyFailure::Read;
        if (n == 0)
            return CopyFailure::None;
        if (!writeAll(out, buffer.constData(), n))
            return CopyFailure::Write;
    }
}

// Makes a new partial file beside destination (its name in partial), locked as in use so that
// the clean-up of another run on the same folder never takes it while it is written. That
// clean-up may take a new file in the moment before the lock does: then another name is made.
// -1 with errno set when the folder takes no new file.
int openPartialFile(const QString &destination, QByteArray &partial)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // mkostemp writes the chosen characters over the X's in partial, so the template is built
        // anew for each attempt, and on success partial holds the real name.
        partial = QFile::encodeName(destination + partialSuffix()) + "XXXXXX";
        const int fd = ::mkostemp(partial.data(), O_CLOEXEC); // mode 0600
        if (fd < 0)
            return -1;
        // The name is compared after locking, not before: a clean-up could remove the file between
        // a check and the lock. The same device and inode show that the name still leads to the
        // locked file.
        struct stat opened {}, named {};
        if (lockInUse(fd) && ::fstat(fd, &opened) == 0 && ::stat(partial.constData(), &named) == 0
            && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return fd;
        ::close(fd); // the clean-up has it, and removes it
    }
    errno = EBUSY;
    return -1;
}

// Fills a new partial file beside destination with fill(fd) and renames it over destination.
// fill returns false with *reason set when it fails.
bool storeThroughPartialFile(const QString &destination, QString *reason,
                             const std::function<bool(int fd, QString *reason)> &fill)
{
    QByteArray partial;
    const int out = openPartialFile(destination, partial);
    if (out < 0)
        return unwritable(reason, destination, errno);
    // The lock lives on a second handle of the same open file until the partial file has its
    // final name or is gone; closing the first one reports what the file system could not
    // write.
    const int lock = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    // Each later step runs only while ok holds, so reason keeps the first failure and an
    // incomplete file never reaches the rename.
    bool ok = lock >= 0 ? fill(out, reason) : unwritable(reason, destination, errno);
    if (::close(out) != 0 && ok)
        ok = unwritable(reason, destination, errno);
    if (ok && ::rename(partial.constData(), QFile::encodeName(destination).constData()) != 0)
        ok = errno == EISDIR ? takenByFolder(reason, destination) : unwritable(reason, destination, errno);
    if (!ok)
        ::unlink(partial.constData());
    if (lock >= 0)
        ::close(lock);
    return ok;
}

} // namespace

bool storeFile(const QString &source, const QString &destination, QString *reason)
{
    const auto unreadable = [&](int error) {
        return fail(reason, QStringLiteral("无法读取文件 %1:%2。").arg(QDir::toNativeSeparators(source), errorText(error)));
    };
    // Opened before the partial file is made, so a refused source leaves no trace in the
    // destination's folder.
    const RegularFile opened = openRegularFile(source);
    switch (opened.refusal) {
    case RegularFile::Refusal::None:
        break;
    case RegularFile::Refusal::CannotOpen:
        return unreadable(opened.error);
    case RegularFile::Refusal::Folder:
        return unreadable(EISDIR);
    case RegularFile::Refusal::NotRegular: // a device or a pipe: nothing to keep
        return fail(reason, QStringLiteral("无法读取文件 %1:它不是普通文件。").arg(QDir::toNativeSeparators(source)));
    }
    const int in = opened.fd;
    const bool ok = storeThroughPartialFile(destination, reason, [&](int out, QString *why) {
        switch (copyContents(in, out)) {
        case CopyFailure::None:
            return true;
        case CopyFailure::Read:
            // Nothing runs between copyContents and here, so errno is still its own. A failed read
            // names the source, a failed write the destination's folder.
            return unreadable(errno);
        case CopyFailure::Write:
            break;
        }
        return unwritable(why, destination, errno);
    });
    ::close(in);
    return ok;
}

bool storeData(const QByteArray &data, const QString &destination, QString *reason)
{
    return storeThroughPartialFile(destination, reason, [&](int out, QString *why) {
        // Empty data succeeds without a write and stores an empty file.
        return writeAll(out, data.constData(), data.size()) || unwritable(why, destination, errno);
    });
}

bool copyFile(const QString &source, const QString &destination)
{
    const RegularFile in = openRegularFile(source);
    // A refused file has no descriptor, so there is nothing to close.
    if (in.refusal != RegularFile::Refusal::None)
        return false;
    StagedFile out(destination);
    bool ok = out.open();
    // A direct target is written in place through writingPath(), opened without O_CREAT, so the
    // path must exist by then. Otherwise the bytes go to the staged file, and commit() runs only
    // after a complete copy.
    if (ok && out.direct()) {
        const int fd = ::open(QFile::encodeName(out.writingPath()).constData(), O_WRONLY | O_CLOEXEC);
        ok = fd >= 0 && copyContents(in.fd, fd) == CopyFailure::None;
        // Closing can report a write that failed late, so its result counts too.
        if (fd >= 0 && ::close(fd) != 0)
            ok = false;
    } else if (ok) {
        ok = copyContents(in.fd, out.fd()) == CopyFailure::None && out.commit();
    }
    ::close(in.fd);
    return ok;
}

bool makePrivateFolder(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return fail(reason, QStringLiteral("上级文件夹 %1 无法建立").arg(QDir::toNativeSeparators(info.absolutePath())));
    // mkdir sets 0700 as it creates the folder, so there is no moment in which others could enter
    // it; mkpath serves only the parents.
    if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), S_IRWXU) != 0) {
        // Saved because the QFileInfo check below makes system calls that can change errno. EEXIST
        // with a folder there means that someone else made it since the first check, which is a
        // success; with a file there it is the failure reported.
        const int error = errno;
        if (error != EEXIST || !QFileInfo(path).isDir())
            return fail(reason, errorText(error));
    }
    return true;
}

bool deleteFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone looks missing; the second test lets
    // it be deleted.
    if (!info.exists() && !info.isSymLink())
        return false;
    // A link to a folder passes, and the link itself is removed, not the folder.
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(path);
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // One call may write less than asked, so data and size move on by what was taken. A
        // request is capped at 1 GiB: 2.5 GiB takes at least three calls.
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace Shell
