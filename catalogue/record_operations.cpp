// The record operations of the category windows: delete and batch delete with the records'
// attachments (and, in the two-level windows, the volumes' items and their loans) and the
// question that names the loans of what goes, the rows shown after an import, and closing.

#include "category_window.h"

#include "core/base_func.h"
#include "core/lending_services.h"
#include "core/startup.h"
#include "db/dates.h"
#include "db/db_error.h"
#include "db/query.h"
#include "shell/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// A step of a delete failed and has been reported: the transaction rolls back.
struct StepFailed {
};

const QString kDeleteQuestion = QStringLiteral("删除后将不能再恢复，确认要删除吗？");

// The most loans a delete's question lists.
constexpr qsizetype kListedLoans = 10;

// "王五，应还日期 2026-12-10", or "王五，无应还日期".
QString loanText(const OpenLoan &loan)
{
    const QString due = loan.dueDate.isNull() ? QStringLiteral("无应还日期")
                                              : QStringLiteral("应还日期 ") + db::formatDaySerial(loan.dueDate.toDouble());
    return loan.borrower + QStringLiteral("，") + due;
}

// The loans of what a delete takes away, as its question tells them; empty when none is out.
QString loanNotice(const QList<OpenLoan> &loans, bool one)
{
    if (loans.isEmpty())
        return QString();
    QStringList listed;
    for (qsizetype i = 0; i < std::min(loans.size(), kListedLoans); ++i)
        listed << loanText(loans.at(i));
    if (loans.size() > kListedLoans)
        listed << QStringLiteral("…等");
    const QString gone = QStringLiteral("删除后借阅记录将不再显示。");
    if (one)
        return QStringLiteral("此档案已借出，尚未归还：") + listed.join(QStringLiteral("；")) + QStringLiteral("。") + gone;
    QSet<qint64> lent;
    for (const OpenLoan &loan : loans)
        lent.insert(loan.lentKey);
    return QStringLiteral("其中 %1 条已借出，尚未归还：\n").arg(lent.size()) + listed.join(QLatin1Char('\n'))
           + QLatin1Char('\n') + gone;
}

} // namespace

QList<qint64> CategoryWindow::shownRecordKeys(bool all) const
{
    const int key = Qry1->fieldIndex(QStringLiteral("AIID"));
    QList<qint64> keys;
    if (key < 0)
        return keys;
    if (!all) {
        keys << Qry1->valueAt(Qry1->currentRow(), key).toLongLong();
        return keys;
    }
    // Read where the rows stand: moving the cursor would read every volume's items.
    keys.reserve(Qry1->recordCount());
    for (int row = 0; row < Qry1->recordCount(); ++row)
        keys << Qry1->valueAt(row, key).toLongLong();
    return keys;
}

bool CategoryWindow::ConfirmDelete(const QString &question, const QList<qint64> &keys, DeleteScope scope)
{
    const std::optional<QList<OpenLoan>> loans = OpenLoansOf(m_category, keys, scope == DeleteScope::Volumes, *Qry);
    if (!loans)
        return false;
    const QString notice = loanNotice(*loans, scope == DeleteScope::One);
    return Confirm(notice.isEmpty() ? question : question + QLatin1Char('\n') + notice);
}

QStringList CategoryWindow::deleteRecordRows(const QVariant &aiid)
{
    const QString p = categoryPrefix(m_category);
    const QVariantMap key = {{QStringLiteral("aiid"), aiid}};
    // The owners of the attachment rows: the record itself, or every item of the volume.
    const QString owners = twoLevel() ? QStringLiteral("in(select BIID from %1_B where AIID=:aiid)").arg(p)
                                      : QStringLiteral("=:aiid");
    if (twoLevel())
        ExecQuery(*Qry, QStringLiteral("delete from %1_BBORROW where AIID %2").arg(p, owners), key);

    // The stored files, named by the rows' iid, go once the deletion has committed.
    if (!OpenQuery(*Qry, QStringLiteral("select iid from %1_BIN where ifid %2").arg(p, owners), key))
        throw StepFailed{};
    QStringList files;
    for (; !Qry->eof(); Qry->next())
        files << Qry->field(0).asString();
    Qry->close();
    ExecQuery(*Qry, QStringLiteral("delete from %1_BIN where ifid %2").arg(p, owners), key);
    if (twoLevel())
        ExecQuery(*Qry, QStringLiteral("delete from %1_B where AIID=:aiid").arg(p), key);

    // The record's own row, through the grid's data set: the next row becomes current.
    try {
        Qry1->deleteRecord();
    } catch (const db::DbError &e) {
        ShowError(e.message() + QLatin1Char('\n') + QLatin1Char('\r') + e.statement());
        throw StepFailed{};
    }
    return files;
}

bool CategoryWindow::deleteShownRecords(bool all)
{
    db::Connection *con = Qry1->connection();
    const QString folder = Globals().Cache[std::size_t(m_category)].UploadDir;
    QStringList files;
    const bool batch = all && Qry1->recordCount() > 1;
    if (batch)
        Qry1->disableControls();
    con->beginTrans();
    bool done = false;
    try {
        if (all)
            Qry1->first();
        do {
            files << deleteRecordRows(Qry1->fieldByName(QStringLiteral("AIID")).value());
        } while (all && !Qry1->isEmpty());
        try {
            con->commitTrans();
        } catch (const db::DbError &e) {
            ShowError(e.message());
            throw StepFailed{};
        }
        done = true;
    } catch (const StepFailed &) {
    } catch (const db::DbError &) {
        // Reported by the statement helper.
    }
    if (!done)
        con->rollbackTrans(); // the data set gets its rows back
    if (batch)
        Qry1->enableControls();
    if (!done)
        return false;

    // Only now that the rows are gone for good do their files go; a missing one is no matter.
    for (const QString &iid : std::as_const(files))
        Shell::deleteFile(QDir(folder).filePath(iid));
    return true;
}

void CategoryWindow::actDelExecute()
{
    // Replaces the list-window base's delete.
    if (!granted(actDel) || !Qry1->isActive() || Qry1->isEmpty())
        return;
    if (!ConfirmDelete(kDeleteQuestion, shownRecordKeys(false), twoLevel() ? DeleteScope::Volumes : DeleteScope::One))
        return;
    if (deleteShownRecords(false) && twoLevel())
        ShowInfo(QStringLiteral("删除完成！"));
}

void CategoryWindow::actBatchDelExecute()
{
    // Every row shown, and only those: the rows of the open query.
    if (!granted(actBatchDel) || !Qry1->isActive() || Qry1->isEmpty())
        return;
    if (!ConfirmDelete(twoLevel() ? kDeleteQuestion
                                  : QStringLiteral("批量删除后将不能再恢复，确认要批量删除表格中现显示的所有行吗？"),
                       shownRecordKeys(true), twoLevel() ? DeleteScope::Volumes : DeleteScope::Several))
        return;
    if (deleteShownRecords(true) && twoLevel())
        ShowInfo(QStringLiteral("删除完成！"));
}

bool CategoryWindow::ClosesWindowOnly(const QString &programFileName)
{
    return programFileName.compare(QLatin1String(kProgramFileName), Qt::CaseInsensitive) == 0;
}

void CategoryWindow::actCloseExecute()
{
    // Replaces the base's. Run as the program itself, "关闭" returns to the main window; run
    // under another name it ends the program when the user agrees.
    if (ClosesWindowOnly(QFileInfo(QCoreApplication::applicationFilePath()).fileName())) {
        close();
        return;
    }
    if (!Confirm(QStringLiteral("确认要退出系统吗?")))
        return;
    // The layout is kept as on any close; the other windows write theirs as they go.
    PropStorageEh1.save();
    TerminateApplication();
}
