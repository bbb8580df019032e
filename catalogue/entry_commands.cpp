// The category windows' commands that hand over to the record entry: add, edit (also by a
// double click) and batch edit of records and volumes, and the item grid's add, edit, delete
// and title sort.

#include "category_window.h"
#include "two_level_window.h"

#include "core/attachment_store.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/entry_services.h"
#include "db/db_error.h"

#include <QAction>

CodeListCombos CategoryWindow::codeListCombos() const
{
    CodeListCombos combos{};
    for (int n = 0; n < 10; ++n)
        combos[std::size_t(n)] =
            queryPanel->combo(genericColumnIndex(QLatin1Char('A'), QStringLiteral("AC%1").arg(n + 1, 2, 10, QLatin1Char('0'))));
    return combos;
}

void CategoryWindow::actAddExecute()
{
    if (!granted(actAdd) || !Qry1->isActive())
        return;
    if (ShowAddForm(m_category, themeFormColor(), themeControlColor(), Qry1, codeListCombos(), queryPanel->dbcbAS15)) {
        ApplyColumnVisibility();
        ApplyFieldCaptions();
    }
}

void CategoryWindow::actEditExecute()
{
    if (!granted(actEdit) || !Qry1->isActive() || Qry1->isEmpty())
        return;
    if (ShowEditForm(m_category, themeFormColor(), themeControlColor(), Qry1, codeListCombos(), queryPanel->dbcbAS15)) {
        ApplyColumnVisibility();
        ApplyFieldCaptions();
    }
}

void CategoryWindow::actBatchEditExecute()
{
    // Only the rows of an open query: the conditions then describe what the grid shows.
    if (!granted(actBatchEdit) || !Qry1->isActive())
        return;
    ShowBatchEditForm(m_category, themeFormColor(), themeControlColor(), WhereSql);
    if (twoLevel())
        BuildCatalogueQuery();
    else
        actRefreshExecute();
}

void TwoLevelWindow::actAdd2Execute()
{
    if (!granted(actAdd2) || !Qry1->isActive())
        return;
    if (Qry1->isEmpty()) {
        ShowInfo(QStringLiteral("请先增加或选择案卷记录！"));
        return;
    }
    const QVariant volume = Qry1->fieldByName(QStringLiteral("AIID")).value();
    if (!volume.isValid())
        return; // a volume not yet saved has no items
    ShowItemAddForm(category(), themeFormColor(), themeControlColor(), volume.toString());
    BuildCatalogueQuery();
    if (Qry1->isActive())
        Qry1->locate(QStringLiteral("AIID"), volume); // the first volume stays current when it is gone
}

void TwoLevelWindow::actEdit2Execute()
{
    if (!granted(actEdit2) || !Qry2->isActive() || Qry2->isEmpty())
        return;
    ShowItemEditForm(category(), themeFormColor(), themeControlColor(), Qry2);
}

void TwoLevelWindow::actDel2Execute()
{
    if (!granted(actDel2) || !Qry2->isActive() || Qry2->isEmpty())
        return;
    const QVariantMap item = {{QStringLiteral("biid"), Qry2->fieldByName(QStringLiteral("BIID")).value()}};
    if (!ConfirmDelete(QStringLiteral("确定要删除吗？"), {item.value(QStringLiteral("biid")).toLongLong()}, DeleteScope::One))
        return;
    const QString p = categoryPrefix(category());
    db::Connection &connection = frm_base_dm->conPublic;
    const AttachmentStore attachments = AttachmentStore::ofCategory(category());
    QList<qint64> files;
    connection.beginTrans();
    try {
        ExecQuery(*Qry, QStringLiteral("delete from %1_BBORROW where AIID=:biid").arg(p), item);
        files = attachments.deleteRowsOf(*Qry, {item.value(QStringLiteral("biid")).toLongLong()});
        try {
            Qry2->deleteRecord();
        } catch (const db::DbError &e) {
            ShowError(e.message());
            throw;
        }
        connection.commitTrans();
    } catch (const db::DbError &) {
        connection.rollbackTrans();
        return;
    }
    // The stored files go only once their rows are gone for good.
    attachments.RemoveStoredFiles(files);
}

void TwoLevelWindow::dbgrid2TitleBtnClick(int column, DbGridColumn *gridColumn)
{
    if (Qry2->isActive() && !Qry2->isEmpty() && gridColumn)
        dbgrid2->applyTitleSort(column);
}
