#include "sheet_reader_process.h"

#include "shell/shell.h"
#include "spreadsheet/spreadsheet_error.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Swallows the user's input to every window but one while it lives: the windows behind the
// progress dialog may neither close nor start anything, before the dialog shows and makes
// itself modal as well. Every kind of input counts: keys and mouse, wheel, touch, context
// menus, an input method's text, closing, and the shortcuts that keys make, which go to
// actions and shortcut objects rather than to a widget.
class InputOnlyTo : public QObject {
public:
    explicit InputOnlyTo(QWidget *allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~InputOnlyTo() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!event->isInputEvent() && event->type() != QEvent::Shortcut && event->type() != QEvent::InputMethod
            && event->type() != QEvent::Close)
            return false;
        // Windows pass events on to their widgets, which are looked at then.
        if (qobject_cast<QWindow *>(watched))
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        return !widget || (widget != m_allowed && !m_allowed->isAncestorOf(widget));
    }

private:
    QWidget *m_allowed;
};

// The reason when the reader program did not run: the file is not to blame.
QString readerNotRunText(const QString &why)
{
    return QStringLiteral("读取EXCEL文件的程序无法启动,与此文件无关:%1。").arg(why);
}

// A time in seconds as a person reads it: 180, 0.3.
QString secondsText(int milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'g', 6);
}

// The reason when the read took longer than it may: nothing of the file is taken.
QString outOfTimeText(const QString &path, int milliseconds)
{
    return QStringLiteral("读取EXCEL文件超过%1秒，已停止：%2").arg(secondsText(milliseconds), QDir::toNativeSeparators(path));
}

// The reason when the reader program ended on a signal: its processor time ran out (the
// file took longer than it may), or it crashed, which is the reader's failure.
QString endedBySignalText(const QString &path, int signal, int cpuSeconds)
{
    if (signal == SIGXCPU)
        return QStringLiteral("读取EXCEL文件用完了%1秒的处理器时间，已停止：%2")
            .arg(cpuSeconds)
            .arg(QDir::toNativeSeparators(path));
    const char *name = sigabbrev_np(signal);
    return QStringLiteral("读取EXCEL文件的程序在读取文件 %1 时出错崩溃(信号 %2%3),没有导入任何数据。")
        .arg(QDir::toNativeSeparators(path))
        .arg(signal)
        .arg(name ? QStringLiteral(" SIG") + QString::fromLatin1(name) : QString());
}

// Enough for a reason naming a long path.
constexpr qint64 kMaxReasonBytes = 8192;

std::function<void()> g_takeInHook;

// The reader's reason as text, or nothing when the bytes are not one.
QString reasonFrom(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError() || text.contains(QChar(0)))
        return QString();
    return text.trimmed();
}

} // namespace

// The progress dialog of a read, and the input it alone takes, from the reader's start to
// the table taken in.
class SheetReaderProcess::Wait {
public:
    explicit Wait(QWidget *parent)
        : m_progress(QStringLiteral("正在读取EXCEL数据文件..."), QStringLiteral("取消"), 0, 0, parent), m_guard(&m_progress)
    {
        m_progress.setWindowTitle(QStringLiteral("导入"));
        m_progress.setWindowModality(Qt::ApplicationModal);
        m_progress.setMinimumDuration(kProgressDelayMs);
        m_progress.setAutoReset(false);
        m_progress.setValue(0);
    }
    QProgressDialog &progress() { return m_progress; }

private:
    QProgressDialog m_progress;
    InputOnlyTo m_guard;
};

SheetReaderProcess::SheetReaderProcess(const QString &program, int timeoutMs, int cpuSeconds)
    : m_program(program), m_timeoutMs(timeoutMs), m_cpuSeconds(cpuSeconds)
{
}

void SheetReaderProcess::SetTakeInHook(std::function<void()> hook)
{
    g_takeInHook = std::move(hook);
}

SheetReaderProcess::Outcome SheetReaderProcess::read(const QString &path, const spreadsheet::SheetLimits &limits,
                                                     QWidget *parent)
{
    m_table = spreadsheet::SheetTable();
    m_reason.clear();
    m_fileNotToBlame = false;
    // The table comes as one block in a file that lives in memory only: the reader writes
    // it as its output, and this program then maps it.
    const int block = memfd_create("tolm-sheet", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (block < 0) {
        m_reason = readerNotRunText(QStringLiteral("无法建立与它交换数据的内存块(%1)").arg(Shell::errorText(errno)));
        m_fileNotToBlame = true;
        return Outcome::Failed;
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{block};
    QProcess reader;
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(block), QIODevice::Truncate);
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.start(m_program, {QStringLiteral("--cut-chars"), QString::number(limits.cutChars),
                             QStringLiteral("--floor-bytes"), QString::number(limits.floorBytes),
                             QStringLiteral("--cell-bytes"), QString::number(limits.cellBytes),
                             QStringLiteral("--counted-columns"), QString::number(limits.countedColumns),
                             QStringLiteral("--cpu-seconds"), QString::number(m_cpuSeconds), path});
    if (reader.state() == QProcess::NotRunning) {
        m_reason = readerNotRunText(Shell::helperRunProblem(reader)) + QStringLiteral("请重新安装本程序。");
        m_fileNotToBlame = true;
        return Outcome::Failed;
    }
    Wait wait(parent);
    const Outcome waited = waitForReader(reader, wait);
    if (const QString problem = Shell::helperRunProblem(reader); waited == Outcome::Failed && !problem.isEmpty()) {
        m_reason = readerNotRunText(problem) + QStringLiteral("请重新安装本程序。");
        m_fileNotToBlame = true;
        return waited;
    }
    // Neither a read out of time nor a reader that crashed says anything of the file.
    if (waited == Outcome::Failed && m_readerEnded) {
        m_reason = outOfTimeText(path, m_timeoutMs);
        m_fileNotToBlame = true;
    }
    if (waited == Outcome::Failed && !m_readerEnded && reader.exitStatus() == QProcess::CrashExit) {
        m_reason = endedBySignalText(path, reader.exitCode(), m_cpuSeconds);
        m_fileNotToBlame = true;
    }
    if (waited == Outcome::Failed && !m_readerEnded && reader.exitStatus() == QProcess::NormalExit) {
        // A reader that refuses the file, or cannot read it, says why instead of handing over
        // a table.
        const int code = reader.exitCode();
        if (code == spreadsheet::kReaderRefusedTheFile || code == spreadsheet::kReaderCouldNotRead) {
            QByteArray reason(kMaxReasonBytes, Qt::Uninitialized);
            const ssize_t n = pread(block, reason.data(), std::size_t(reason.size()), 0);
            m_reason = reasonFrom(reason.left(n > 0 ? n : 0));
            m_fileNotToBlame = code == spreadsheet::kReaderCouldNotRead;
        }
        if (m_reason.isEmpty()) {
            m_reason = spreadsheet::readerProgramFailedText(
                QStringLiteral("它没有说明原因就结束了(退出码 %1)").arg(reader.exitCode()));
            m_fileNotToBlame = true;
        }
    }
    if (waited != Outcome::Read)
        return waited;
    // Sealed, the block can change no more once it has been checked.
    if (fcntl(block, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Outcome::Failed;
    return takeIn(block, limits, wait);
}

SheetReaderProcess::Outcome SheetReaderProcess::waitForReader(QProcess &reader, Wait &wait)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&wait.progress(), &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    deadline.start(m_timeoutMs);
    if (reader.state() != QProcess::NotRunning)
        loop.exec();
    m_readerEnded = false;
    if (reader.state() != QProcess::NotRunning) {
        // Cancelled or out of time: the reader ends here, whatever it is doing.
        m_readerEnded = true;
        reader.kill();
        reader.waitForFinished(5000);
        return wait.progress().wasCanceled() ? Outcome::Cancelled : Outcome::Failed;
    }
    if (reader.error() == QProcess::FailedToStart || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0)
        return Outcome::Failed;
    return wait.progress().wasCanceled() ? Outcome::Cancelled : Outcome::Read;
}

SheetReaderProcess::Outcome SheetReaderProcess::takeIn(int fd, const spreadsheet::SheetLimits &limits, Wait &wait)
{
    // Checking a large table takes a moment: it is done off this thread, the event loop
    // running and "取消" working meanwhile.
    std::atomic_bool cancelled{false};
    spreadsheet::SheetTable table;
    QString reason;
    bool failed = false;
    bool readersFault = false;
    const auto work = [&] {
        if (g_takeInHook)
            g_takeInHook();
        try {
            table = spreadsheet::SheetTable::fromFile(fd, limits, &cancelled);
        } catch (const spreadsheet::SpreadsheetError &e) {
            reason = e.message();
            failed = true;
            readersFault = dynamic_cast<const spreadsheet::ReaderProgramError *>(&e) != nullptr;
        } catch (const std::bad_alloc &) {
            failed = true;
        }
    };
    QEventLoop loop;
    const std::unique_ptr<QThread> worker(QThread::create(work));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&wait.progress(), &QProgressDialog::canceled, &loop, [&] { cancelled = true; });
    worker->start();
    loop.exec();
    worker->wait();
    if (cancelled || wait.progress().wasCanceled())
        return Outcome::Cancelled;
    if (failed) {
        m_reason = reason;
        m_fileNotToBlame = readersFault;
        return Outcome::Failed;
    }
    m_table = std::move(table);
    return Outcome::Read;
}
