/*
 * Edits the current row of the data set given to setRows, through the editors that EntryForm
 * builds and binds to ds1. Saving and paging both run takeInput, then CheckRequiredFields, then
 * post, because the required check reads the row and not the editors. Saving wraps the post in a
 * transaction and reports in the status strip; paging posts without either and goes on to the
 * neighbouring row.
 */
#include "edit_form.h"

#include "core/base_func.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_memo.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

EditForm::EditForm(Category category, QChar level, QWidget *parent) : EntryForm(category, level, parent)
{
    const bool items = level == QLatin1Char('B');
    setObjectName(QStringLiteral("Tfrm_%1_%2_edit").arg(categoryPrefix(category)).arg(level));
    setWindowTitle(QStringLiteral("修改"));
    if (items) // no close box: "关闭(Ctrl+Q)" closes it
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setQuickWords(items);
    btnSet = addSettingsButton();
    btnPrior = addCommandButton("btnPrior", QStringLiteral("上一条(PgUp)"), 198);
    btnNext = addCommandButton("btnNext", QStringLiteral("下一条(PgDn)"), 360);
    btnSave = addCommandButton("btnSave", QStringLiteral("保存(Ctrl+S)"), 520);
    btnClose = addCloseButton();
    QRect info(279, 137, 338, 94);
    if (items)
        info = QRect(159, 129, 377, 94);
    else if (isTwoLevel(category))
        info = QRect(255, 129, 338, 94);
    // The buttons must exist by now, since this call connects btnSet, btnSave and btnClose and
    // makes the strip and its timer.
    buildCommandRow({btnSet, btnPrior, btnNext, btnSave, btnClose}, info, 600);
    connect(btnPrior, &QPushButton::clicked, this, &EditForm::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &EditForm::btnNextClick);
    setStatusOnButtonFace(items);
    if (items)
        loadOwnCodeLists();
}

void EditForm::setRows(db::Query *rows)
{
    ds1->setDataSet(rows);
}

void EditForm::FormShow()
{
    EntryForm::FormShow();
    SetFieldCaptions();
    LayoutFieldEditors();
    // Comes last because it takes the first place from the layout that LayoutFieldEditors has just
    // computed.
    focusFirstEditor();
}

void EditForm::btnSaveClick()
{
    db::Query *rows = dataSet();
    if (!rows || !rows->isActive() || rows->isEmpty())
        return;
    if (!takeInput() || !CheckRequiredFields())
        return;
    // Stays up until a result replaces it, as tmr1 is started only after success or failure.
    showStatus(QStringLiteral("保存数据..."));
    db::Connection *connection = rows->connection();
    connection->beginTrans();
    try {
        // A row in which nothing was typed is not in edit state yet, and post expects one that is.
        if (!rows->isEditing())
            rows->edit();
        rows->post();
        connection->commitTrans();
        showStatus(QStringLiteral("保存数据成功"));
        tmr1->start();
    } catch (const db::DbError &e) {
        connection->rollbackTrans();
        showStatus(QStringLiteral("保存数据失败"));
        tmr1->start();
        // Why it failed (a value the column refuses, a row changed or deleted meanwhile).
        ShowError(e.message());
    }
}

void EditForm::move(bool forward)
{
    db::Query *rows = dataSet();
    if (!rows || !rows->isActive() || rows->isEmpty())
        return;
    if (!takeInput() || !CheckRequiredFields())
        return;
    try {
        if (!rows->isEditing())
            rows->edit();
        // Posting before moving means that a refused row throws here, so the cursor stays on it
        // and the clerk can correct it.
        rows->post();
        if (forward)
            rows->next();
        else
            rows->prior();
    } catch (const db::DbError &e) {
        ShowError(e.message());
    }
}

void EditForm::btnPriorClick()
{
    move(false);
}

void EditForm::btnNextClick()
{
    move(true);
}

bool EditForm::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_PageUp) {
        btnPriorClick();
        return true;
    }
    if (event->key() == Qt::Key_PageDown) {
        btnNextClick();
        return true;
    }
    return false;
}
