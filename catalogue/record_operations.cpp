// The record operations of the category windows: delete and batch delete with the records'
// attachments (and, in the two-level windows, the volumes' items and their loans), the rows
// shown after an import, and closing.

#include "category_window.h"

#include "core/base_func.h"
#include "core/startup.h"
#include "db/db_error.h"
#include "db/query.h"
#include "shell/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// A step of a delete failed and has been reported: the transaction rolls back.
struct StepFailed {
};

const QString kDeleteQuestion = QStringLiteral("删除后将不能再恢复，确认要删除吗？");

} // namespace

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
    if (!Confirm(kDeleteQuestion))
        return;
    if (deleteShownRecords(false) && twoLevel())
        ShowInfo(QStringLiteral("删除完成！"));
}

void CategoryWindow::actBatchDelExecute()
{
    // Every row shown, and only those: the rows of the open query.
    if (!granted(actBatchDel) || !Qry1->isActive() || Qry1->isEmpty())
        return;
    if (!Confirm(twoLevel() ? kDeleteQuestion
                            : QStringLiteral("批量删除后将不能再恢复，确认要批量删除表格中现显示的所有行吗？")))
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
