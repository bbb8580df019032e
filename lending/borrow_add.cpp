/*
 * Enters one loan of a record and marks the record as lent. The editors are bound through ds1 to
 * Qry1, which FormShow opens without rows and puts on a new one. Saving moves the typed values
 * into that row, checks them, and writes the loan and the record's status in one transaction. Only
 * after the commit is the caller's query, reached through ds2, brought up to date; closing drops a
 * row still being entered.
 */
#include "borrow_add.h"

#include "loan_form_parts.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/lending_services.h"
#include "db/db_error.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Only builds and binds the controls; the loan table is not opened until FormShow. recordQuery
// remains the caller's and has to outlive the dialog, since ds2 refers to it.
Tfrm_borrowadd::Tfrm_borrowadd(Category category, const QString &recordKey, db::Query *recordQuery, QWidget *parent)
    : Tfrm_base_dbform(parent), shape(category), RecordKey(recordKey)
{
    setObjectName(shape.formClass(QStringLiteral("borrowadd")));
    setWindowTitle(QStringLiteral("文件借阅"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Qry1 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    // The condition is never true, so opening the query fetches the table's columns without any
    // loans, which is all that a new row needs.
    Qry1->setSql(QStringLiteral("select * from %1 where 1<>1").arg(shape.loanTable()));
    ds1 = new db::DataSource(Qry1, this);
    ds1->setObjectName(QStringLiteral("ds1"));
    ds2 = new db::DataSource(recordQuery, this);
    ds2->setObjectName(QStringLiteral("ds2"));

    auto edit = [this](const char *name, const char *column, int limit) {
        auto *e = new DbEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setDataSource(ds1);
        e->setDataField(QLatin1String(column));
        e->setMaxLength(limit);
        e->setMinimumWidth(260);
        return e;
    };
    auto picker = [this](const char *name, const char *column) {
        auto *p = new DbDateTimePicker(this);
        p->setObjectName(QLatin1String(name));
        p->setDataSource(ds1);
        p->setDataField(QLatin1String(column));
        return p;
    };
    dbedUser = edit("dbedUser", "SUSER", 50);
    dbedAim = edit("dbedAim", "SAIM", 50);
    dbtpStart = picker("dbtpStart", "DSDATE");
    dbtpEnd = picker("dbtpEnd", "DEDATE");
    dbedRemark = edit("dbedRemark", "SREMARK", 100);
    lblUser = LoanFieldLabel(QStringLiteral("lblUser"), QStringLiteral("借 阅 人"), dbedUser, this, true);
    lblAim = LoanFieldLabel(QStringLiteral("lblAim"), QStringLiteral("借阅目的"), dbedAim, this);
    lblStart = LoanFieldLabel(QStringLiteral("lblStart"), QStringLiteral("借阅日期"), dbtpStart, this);
    lblEnd = LoanFieldLabel(QStringLiteral("lblEnd"), QStringLiteral("归还日期"), dbtpEnd, this);
    lblRemark = LoanFieldLabel(QStringLiteral("lblRemark"), QStringLiteral("备   注"), dbedRemark, this);

    btnSave = LoanFormButton(QStringLiteral("btnSave"), QStringLiteral("保存"), this);
    btnClose = LoanFormButton(QStringLiteral("btnClose"), QStringLiteral("关闭"), this);
    connect(btnSave, &QPushButton::clicked, this, &Tfrm_borrowadd::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_borrowadd::btnCloseClick);

    const QList<QPair<QLabel *, QWidget *>> rows = {
        {lblUser, dbedUser}, {lblAim, dbedAim}, {lblStart, dbtpStart}, {lblEnd, dbtpEnd}, {lblRemark, dbedRemark}};
    LayoutLoanForm(this, rows, btnSave, btnClose, QSize(420, 300));

    // Each call links one pair, so the calls have to follow the chain from the first field to the
    // last button.
    setTabOrder(dbedUser, dbedAim);
    setTabOrder(dbedAim, dbtpStart);
    setTabOrder(dbtpStart, dbtpEnd);
    setTabOrder(dbtpEnd, dbedRemark);
    setTabOrder(dbedRemark, btnSave);
    setTabOrder(btnSave, btnClose);
}

Tfrm_borrowadd::~Tfrm_borrowadd() = default;

void Tfrm_borrowadd::setControlColor(int bgr)
{
    for (QWidget *w : {static_cast<QWidget *>(dbedUser), static_cast<QWidget *>(dbedAim),
                       static_cast<QWidget *>(dbtpStart), static_cast<QWidget *>(dbtpEnd),
                       static_cast<QWidget *>(dbedRemark)})
        PaintField(w, bgr);
}

void Tfrm_borrowadd::FormShow()
{
    Tfrm_base_dbform::FormShow();
    if (Qry1->isActive())
        return; // shown again: the loan row of this opening is already there
    // If the query cannot be opened there is no row to fill, and btnSaveClick then returns at its
    // first check.
    if (!OpenQuery(*Qry1, Qry1->sql()))
        return;
    // The row has to exist before its fields can be given their starting values.
    Qry1->append();
    // Today at midnight, as the borrow date.
    Qry1->fieldByName(QStringLiteral("DSDATE"))
        .setValue(ParseDate(LendingNow().date().toString(QStringLiteral("yyyyMMdd"))));
    Qry1->fieldByName(QStringLiteral("ISTATE")).setValue(1);
    dbedUser->setFocus();
}

// Reads the row's field, not the editor, so it sees typed text only after updateRecord. The same
// holds for CheckDates.
bool Tfrm_borrowadd::CheckBorrower()
{
    // Blanks are a borrower's name as far as this check goes; only nothing at all is refused.
    if (!Qry1->fieldByName(QStringLiteral("SUSER")).asString().isEmpty())
        return true;
    ShowWarning(QStringLiteral("借阅人不能为空!"));
    dbedUser->setFocus();
    return false;
}

// Either date may be missing. Only the days are compared: borrowed on the 10th at 15:00 and
// returned on the 10th at 09:00 passes, while a return on the 9th is refused.
bool Tfrm_borrowadd::CheckDates()
{
    const db::Field start = Qry1->fieldByName(QStringLiteral("DSDATE"));
    const db::Field end = Qry1->fieldByName(QStringLiteral("DEDATE"));
    if (start.isNull() || end.isNull())
        return true;
    if (end.asDateTime().date() >= start.asDateTime().date())
        return true;
    ShowInfo(QStringLiteral("您录入的归还日期小于借阅日期！"));
    return false;
}

void Tfrm_borrowadd::btnSaveClick()
{
    // Nothing can be saved without an open query and a row being entered.
    if (!Qry1->isActive() || !Qry1->isEditing())
        return;
    db::Connection *connection = Qry1->connection();
    try {
        Qry1->updateRecord(); // what the fields still hold
    } catch (const db::DbError &e) {
        ShowError(e.message());
        return;
    }
    if (!CheckBorrower() || !CheckDates())
        return;

    bool keyOk = false;
    // The key arrives as text. " 42 " gives 42, while an empty text or "4a" ends the save here,
    // before the transaction begins.
    const qint64 key = RecordKey.trimmed().toLongLong(&keyOk);
    if (!keyOk)
        return;
    // Looked up before the transaction. Without a valid code the loan is still saved, and the
    // record's status is left alone.
    const QVariant code = StatusCodeFor(shape, *Qry, LentStatusName());

    // The loan row and the status belong together: if either write throws, the rollback removes
    // both, so no loan is stored without its status change.
    connection->beginTrans();
    try {
        Qry1->fieldByName(QStringLiteral("AIID")).setValue(key);
        Qry1->post();
        if (code.isValid())
            WriteStatus(shape, *connection, key, code);
        connection->commitTrans();
    } catch (const db::DbError &e) {
        // The loan row goes back to being entered, with what the user typed.
        connection->rollbackTrans();
        ShowError(SaveErrorText(e.message()));
        return;
    }
    // Comes after the commit, so a save that was rolled back has changed nothing in the caller's
    // data.
    if (code.isValid())
        ShowWrittenStatus(shape, ds2->dataSet(), key, code);
    // One opening of the dialog saves one loan. FormShow adds no second row, so the button stays
    // disabled.
    btnSave->setEnabled(false);
}

void Tfrm_borrowadd::btnCloseClick()
{
    close();
}

// Drops a loan that was begun but not saved; a row that is no longer being edited is left as it
// is.
void Tfrm_borrowadd::FormClose()
{
    if (Qry1->isEditing())
        Qry1->cancel();
}

void ShowBorrowAdd(Category category, const QString &recordKey, db::Query *recordQuery, int formColor,
                   int controlColor)
{
    // The active window becomes the parent. Both colours are set before exec(), so the dialog
    // first appears with them.
    Tfrm_borrowadd dialog(category, recordKey, recordQuery, QApplication::activeWindow());
    dialog.setFormColor(formColor);
    dialog.setControlColor(controlColor);
    dialog.exec();
}
