/*
 * Enters the items of one volume one after another, through a query of its own. Showing the form
 * prepares the controls and opens the query, and AppendWithDefaults then starts a row tied to the
 * volume. Saving posts that row and the user's new defaults together, then calls
 * AppendWithDefaults again, so the form is always filling a fresh row after a success.
 */
#include "item_add_form.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/db_error.h"
#include "widgets/db_memo.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

ItemAddForm::ItemAddForm(Category category, const QString &volumeKey, QWidget *parent)
    : EntryForm(category, QLatin1Char('B'), parent),
      Qry1(new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this)), m_volumeKey(volumeKey)
{
    setObjectName(QStringLiteral("Tfrm_%1_B_add").arg(categoryPrefix(category)));
    setWindowTitle(QStringLiteral("增加"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setQuickWords(true);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    // The condition is never true, so opening gives the item table's columns without reading any
    // items; the set serves only for appending.
    Qry1->setSql(QStringLiteral("select * from %1_B where 1<>1").arg(categoryPrefix(category)));
    ds1->setDataSet(Qry1);
    btnSet = addSettingsButton();
    btnSave = addCommandButton("btnSave", QStringLiteral("保存(Ctrl+S)"), 520);
    btnClose = addCloseButton();
    buildCommandRow({btnSet, btnSave, btnClose}, QRect(247, 121, 362, 94), 1000);
}

void ItemAddForm::FormShow()
{
    EntryForm::FormShow();
    // ShowItemAddForm copies no lists from the window, so the code combos are loaded here.
    loadOwnCodeLists();
    SetFieldCaptions();
    LayoutFieldEditors();
    try {
        Qry1->open();
    } catch (const db::DbError &e) {
        ShowError(e.message() + QStringLiteral("\n\r") + Qry1->sql());
        return;
    }
    AppendWithDefaults();
}

void ItemAddForm::AppendWithDefaults()
{
    if (!Qry1->isActive())
        return;
    try {
        Qry1->append();
        // The query has no volume filter to supply the key, so it is set again on each appended
        // row.
        Qry1->fieldByName(QStringLiteral("AIID")).setValue(m_volumeKey);
        ApplyDefaultValues();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
    focusFirstEditor();
}

void ItemAddForm::btnSaveClick()
{
    if (!Qry1->isActive())
        return;
    // takeInput runs first so that text still in an editor reaches the row before the required
    // check; if it refuses, the check is skipped.
    if (!takeInput() || !CheckRequiredFields())
        return;
    showStatus(QStringLiteral("正在保存数据记录..."));
    db::Connection *connection = Qry1->connection();
    connection->beginTrans();
    bool posted = false;
    try {
        if (!Qry1->isEditing())
            Qry1->edit();
        Qry1->post();
        posted = true;
        RememberLastValues();
        connection->commitTrans();
    } catch (const db::DbError &e) {
        // The rollback also puts the item back into the form as not yet saved, with what was typed.
        connection->rollbackTrans();
        if (!posted)
            ShowError(e.message()); // a failed remembered value was reported by ExecQuery
        return;
    }
    showStatus(QStringLiteral("保存成功,继续录入..."));
    tmr1->start();
    AppendWithDefaults();
}
