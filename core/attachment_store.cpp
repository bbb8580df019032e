#include "attachment_store.h"

#include "base_dm.h"
#include "base_func.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/query.h"
#include "shell/in_use_lock.h"
#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<bool(AttachmentStore::Step)> &faultHook()
{
    static std::function<bool(AttachmentStore::Step)> hook;
    return hook;
}

bool fails(AttachmentStore::Step step)
{
    return faultHook() && faultHook()(step);
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 200)
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Gives the file that `at` (an O_PATH descriptor) names the mode. A descriptor opened only for
// its path can be closed without releasing the record locks this process holds on the file, as
// closing any other descriptor of it would; it cannot be read, so a file its owner may not read
// is changed all the same.
void setMode(int at, mode_t mode)
{
    ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(at)).constData(), mode);
}

// Makes a folder of an older installation its owner's alone: older versions made the upload
// folders 0755 and their files 0644. A folder that is owner-only already is taken to be done,
// so the files are looked at only once per installation; the folder's own mode is changed
// last, so that a run stopped half way starts again at the next. Links are left alone, and so
// is whatever belongs to another user (a program run as root changes only root's files). The
// files are neither opened for reading nor for writing (see setMode).
void makeOwnerOnly(const QString &folder)
{
    const uid_t self = ::geteuid();
    const auto toTighten = [self](const struct stat &st) {
        return st.st_uid == self && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    };
    const int dir = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeDir{dir};
    struct stat st {};
    if (::fstat(dir, &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return;
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        // The file looked at is the file changed: a name swapped for a link meanwhile is not followed.
        const int file = ::openat(dir, entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat fs {};
        if (::fstat(file, &fs) == 0 && S_ISREG(fs.st_mode) && toTighten(fs))
            setMode(file, S_IRUSR | S_IWUSR);
        ::close(file);
    }
    ::closedir(entries);
    if (toTighten(st))
        setMode(dir, S_IRWXU);
}

// Removes the partial files ("57.part-Ab12Cd") that a killed run left in the folder. A copy
// under way, of this run or of another one on the same program folder, holds its partial file
// locked (Shell::lockInUse), and that file stays.
void clearStalePartialFiles(const QString &folder)
{
    static const QRegularExpression own(QStringLiteral("^[0-9]+") + QRegularExpression::escape(Shell::partialSuffix())
                                        + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList({QLatin1Char('*') + Shell::partialSuffix() + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!own.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        Shell::removeIfAbandoned(path, [&path] { return QFile::remove(path); });
    }
}

// Why a name cannot be a row's SFILENAME and sfileext, without advice; empty when it can.
QString nameProblem(const QString &fileName)
{
    if (fileName.size() > AttachmentStore::kFileNameWidth)
        return QStringLiteral("文件名超过%1个字符,数据库中存不下").arg(AttachmentStore::kFileNameWidth);
    if (AttachmentStore::ExtensionOf(fileName).size() > AttachmentStore::kExtensionWidth)
        return QStringLiteral("文件的扩展名超过%1个字符,数据库中存不下").arg(AttachmentStore::kExtensionWidth);
    return QString();
}

} // namespace

AttachmentStore::AttachmentStore(db::Connection *connection, const QString &binTable, const QString &uploadFolder)
    : m_connection(connection), m_binTable(binTable), m_folder(uploadFolder)
{
    // Once per folder and run.
    static QSet<QString> opened;
    if (m_folder.isEmpty() || opened.contains(m_folder))
        return;
    opened.insert(m_folder);
    makeOwnerOnly(m_folder);
    clearStalePartialFiles(m_folder);
}

AttachmentStore AttachmentStore::ofCategory(Category c)
{
    return AttachmentStore(frm_base_dm ? &frm_base_dm->conPublic : nullptr,
                           QString(categoryPrefix(c)) + QStringLiteral("_BIN"),
                           Globals().Cache[std::size_t(c)].UploadDir);
}

void AttachmentStore::SetFaultHook(std::function<bool(Step)> hook)
{
    faultHook() = std::move(hook);
}

QString AttachmentStore::storedPath(qint64 iid) const
{
    return QDir(m_folder).filePath(QString::number(iid));
}

bool AttachmentStore::hasStoredFile(qint64 iid) const
{
    return QFileInfo(storedPath(iid)).isFile();
}

QString AttachmentStore::ExtensionOf(const QString &fileName)
{
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString AttachmentStore::SafeTempName(const QString &fileName, qint64 iid, const QString &extension)
{
    if (isSafeName(fileName))
        return fileName;
    const QString fallback = QString::number(iid) + extension;
    return isSafeName(extension) && extension != QLatin1String(".") ? fallback : QString::number(iid);
}

QList<Attachment> AttachmentStore::list(db::Query &work, qint64 owner, bool picturesOnly) const
{
    QString sql = QStringLiteral("select iid,sfilename,sfileext from %1 where ifid=:owner").arg(m_binTable);
    if (picturesOnly)
        sql += QStringLiteral(" and (lower(sfileext)='.jpg' or lower(sfileext)='.bmp')");
    sql += QStringLiteral(" order by sfilename");
    QList<Attachment> rows;
    if (!OpenQuery(work, sql, {{QStringLiteral("owner"), owner}}))
        return rows;
    rows.reserve(work.recordCount());
    for (; !work.eof(); work.next())
        rows.append({work.field(0).asInteger(), work.field(1).asString(), work.field(2).asString()});
    work.close();
    return rows;
}

QString AttachmentStore::AddFailedText(const QString &fileName, const QString &reason)
{
    QString text = QStringLiteral("增加") + fileName + QStringLiteral("附件失败!");
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

bool AttachmentStore::prepareFolder(QString *reason) const
{
    QString cause;
    if (Shell::makePrivateFolder(m_folder, &cause))
        return true;
    if (reason)
        *reason = QStringLiteral("附件文件夹 %1 无法建立:%2。").arg(QDir::toNativeSeparators(m_folder), cause);
    return false;
}

qint64 AttachmentStore::add(db::Query &work, qint64 owner, const QString &fileName,
                            const std::function<bool(const QString &, QString *)> &store, QString *reason,
                            QString *databaseDetail) const
{
    if (!m_connection)
        return 0;
    if (!prepareFolder(reason))
        return 0;
    // A statement that failed, told to the caller instead of shown.
    const auto tell = [&](const db::DbError &e) {
        if (reason)
            *reason = db::ReasonText(e);
        *databaseDetail = e.engineText();
    };
    try {
        m_connection->beginTrans();
    } catch (const db::DbError &e) {
        if (!databaseDetail)
            throw;
        tell(e);
        return 0;
    }
    struct CopyFailed {};
    QString written;
    // A row is never kept without its file, nor a file without its row.
    const auto undo = [&] {
        if (!written.isEmpty())
            QFile::remove(written);
        m_connection->rollbackTrans();
    };
    try {
        if (fails(Step::Insert))
            throw db::DbError(QStringLiteral("insert failed"));
        const QString insert =
            QStringLiteral("insert into %1 (IFID, SFILENAME, sfileext) values (:owner, :name, :ext)").arg(m_binTable);
        const QVariantMap values = {{QStringLiteral("owner"), owner},
                                    {QStringLiteral("name"), fileName},
                                    {QStringLiteral("ext"), ExtensionOf(fileName)}};
        if (databaseDetail)
            m_connection->execute(insert, values);
        else
            ExecQuery(work, insert, values);
        const qint64 iid = m_connection->lastInsertId();
        const QString target = storedPath(iid);
        // The copy goes to a partial file renamed into place when complete, so a failure
        // leaves no file under the attachment's name.
        if (fails(Step::Copy) || !store(target, reason))
            throw CopyFailed();
        written = target;
        if (fails(Step::Commit))
            throw db::DbError(QStringLiteral("commit failed"));
        m_connection->commitTrans();
        return iid;
    } catch (const db::DbError &e) {
        undo();
        if (databaseDetail)
            tell(e);
        return 0;
    } catch (const CopyFailed &) {
        undo();
        return 0;
    }
}

QString AttachmentStore::FileNameProblem(const QString &sourcePath)
{
    const QString fileName = QFileInfo(sourcePath).fileName();
    // A name whose bytes are no UTF-8 (GBK names of Windows archives) reaches the program with
    // those bytes replaced, and no file is found under it.
    if (fileName.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(sourcePath))
        return QStringLiteral("文件名不是有效的UTF-8编码(可能是从Windows拷来的GBK文件名),无法读取");
    return nameProblem(fileName);
}

qint64 AttachmentStore::addFile(db::Query &work, qint64 owner, const QString &sourcePath, QString *reason,
                                QString *databaseDetail) const
{
    // What the row cannot hold is refused before anything is written.
    if (const QString problem = FileNameProblem(sourcePath); !problem.isEmpty()) {
        if (reason)
            *reason = problem + QStringLiteral(";请把文件改名后再增加。");
        return 0;
    }
    return add(work, owner, QFileInfo(sourcePath).fileName(),
               [&sourcePath](const QString &target, QString *why) { return Shell::storeFile(sourcePath, target, why); },
               reason, databaseDetail);
}

qint64 AttachmentStore::addData(db::Query &work, qint64 owner, const QString &fileName, const QByteArray &data,
                                QString *reason) const
{
    // The name was typed in the program, not taken from a file on the disk.
    if (const QString problem = nameProblem(fileName); !problem.isEmpty()) {
        if (reason)
            *reason = problem + QStringLiteral(";请把附件名称改短后再存入。");
        return 0;
    }
    return add(work, owner, fileName,
               [&data](const QString &target, QString *why) { return Shell::storeData(data, target, why); }, reason);
}

bool AttachmentStore::remove(db::Query &work, qint64 iid) const
{
    if (!m_connection)
        return false;
    m_connection->beginTrans();
    try {
        if (fails(Step::Delete))
            throw db::DbError(QStringLiteral("delete failed"));
        ExecQuery(work, QStringLiteral("delete from %1 where iid=:iid").arg(m_binTable), {{QStringLiteral("iid"), iid}});
        m_connection->commitTrans();
    } catch (const db::DbError &) {
        m_connection->rollbackTrans();
        return false;
    }
    // Only a committed delete takes the file; one that stays behind is an orphan, never a
    // row without its file.
    if (!fails(Step::RemoveFile))
        QFile::remove(storedPath(iid));
    return true;
}

QList<qint64> AttachmentStore::deleteRowsOf(db::Query &work, const QList<qint64> &owners) const
{
    QList<qint64> iids;
    for (const qint64 owner : owners) {
        const QVariantMap params{{QStringLiteral("owner"), owner}};
        if (!OpenQuery(work, QStringLiteral("select iid from %1 where ifid=:owner").arg(m_binTable), params))
            throw db::DbError(QStringLiteral("attachments of %1 not read").arg(owner));
        for (; !work.eof(); work.next())
            iids << work.field(0).asInteger();
        ExecQuery(work, QStringLiteral("delete from %1 where ifid=:owner").arg(m_binTable), params);
    }
    return iids;
}

void AttachmentStore::RemoveStoredFiles(const QList<qint64> &iids) const
{
    for (const qint64 iid : iids)
        QFile::remove(storedPath(iid));
}

QString AttachmentStore::workingCopy(qint64 iid, const QString &fileName) const
{
    QString base;
    try {
        base = GetTempDir();
    } catch (const std::exception &) {
        return QString();
    }
    const QString folder = base + QString::number(iid);
    if (!QDir().mkpath(folder))
        return QString();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString target = QDir(folder).filePath(SafeTempName(fileName, iid, ExtensionOf(fileName)));
    QFile::remove(target);
    if (fails(Step::Copy) || !Shell::copyFile(storedPath(iid), target))
        return QString();
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

bool AttachmentStore::saveCopy(qint64 iid, const QString &target) const
{
    // The user's copy, in a place of their choice, gets the user's usual file mode.
    return !fails(Step::Copy) && Shell::copyFile(storedPath(iid), target);
}
