/*
 * Builds and runs the dialog that marks one loan as returned. The constructor creates the controls
 * and binds only the actual return date and the remark to Qry1 through ds1. FormShow then opens
 * the loan row by its id, and showLoan copies the lent-out details into the unbound fields. Saving
 * moves the entries into the row, checks the date, and posts the loan and the lent row's status in
 * one transaction. Whatever is still being edited when the dialog closes is cancelled.
 * ShowBorrowEdit is the entry point, and it sets the colours before the dialog runs.
 */
#include "borrow_edit.h"

#include "loan_form_parts.h"

#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/db_error.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// All three colour bytes are equal, so this grey reads the same in BGR and RGB order.
constexpr int kButtonFace = 0x00F0F0F0;

} // namespace

Tfrm_borrowedit::Tfrm_borrowedit(Category category, const QString &loanId, const QString &recordKey, QWidget *parent)
    : Tfrm_base_dbform(parent), shape(category), LoanId(loanId), RecordKey(recordKey)
{
    setObjectName(shape.formClass(QStringLiteral("borrowedit")));
    setWindowTitle(QStringLiteral("文件归还"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Without a data module the query is built with no connection, so the form can still be
    // constructed.
    Qry1 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    ds1 = new db::DataSource(Qry1, this);
    ds1->setObjectName(QStringLiteral("ds1"));

    dbtpsjEnd = new DbDateTimePicker(this);
    dbtpsjEnd->setObjectName(QStringLiteral("dbtpsjEnd"));
    // Bound through ds1, so what is typed here belongs to the loan row of Qry1. btnSaveClick has
    // to flush it with updateRecord before reading the field.
    dbtpsjEnd->setDataSource(ds1);
    dbtpsjEnd->setDataField(QStringLiteral("DSJEDATE"));
    dbedRemark = new DbEdit(this);
    dbedRemark->setObjectName(QStringLiteral("dbedRemark"));
    dbedRemark->setDataSource(ds1);
    dbedRemark->setDataField(QStringLiteral("SREMARK"));
    dbedRemark->setMaxLength(100);
    dbedRemark->setMinimumWidth(260);

    // The loan as it was lent: unbound, filled when shown, never editable.
    auto shownEdit = [this](const char *name) {
        auto *e = new DbEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        PaintField(e, kButtonFace);
        return e;
    };
    auto shownDate = [this](const char *name) {
        auto *p = new DbDateTimePicker(this);
        p->setObjectName(QLatin1String(name));
        p->setReadOnly(true);
        for (QAction *a : p->actions())
            a->setVisible(false); // no calendar button
        PaintField(p, kButtonFace);
        return p;
    };
    dbedUser = shownEdit("dbedUser");
    dbedAim = shownEdit("dbedAim");
    dbtpStart = shownDate("dbtpStart");
    dbtpEnd = shownDate("dbtpEnd");

    lblsjEnd = LoanFieldLabel(QStringLiteral("lblsjEnd"), QStringLiteral("实际归还日期"), dbtpsjEnd, this, true);
    lblRemark = LoanFieldLabel(QStringLiteral("lblRemark"), QStringLiteral("备   注"), dbedRemark, this);
    lblUser = LoanFieldLabel(QStringLiteral("lblUser"), QStringLiteral("借 阅 人"), dbedUser, this);
    lblAim = LoanFieldLabel(QStringLiteral("lblAim"), QStringLiteral("借阅目的"), dbedAim, this);
    lblStart = LoanFieldLabel(QStringLiteral("lblStart"), QStringLiteral("借阅日期"), dbtpStart, this);
    lblEnd = LoanFieldLabel(QStringLiteral("lblEnd"), QStringLiteral("归还日期"), dbtpEnd, this);

    btnSave = LoanFormButton(QStringLiteral("btnSave"), QStringLiteral("保存"), this);
    btnClose = LoanFormButton(QStringLiteral("btnClose"), QStringLiteral("关闭"), this);
    connect(btnSave, &QPushButton::clicked, this, &Tfrm_borrowedit::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_borrowedit::btnCloseClick);

    const QList<QPair<QLabel *, QWidget *>> rows = {{lblUser, dbedUser},   {lblAim, dbedAim},
                                                     {lblStart, dbtpStart}, {lblEnd, dbtpEnd},
                                                     {lblsjEnd, dbtpsjEnd}, {lblRemark, dbedRemark}};
    LayoutLoanForm(this, rows, btnSave, btnClose, QSize(420, 330));

    // Entry first: the return date, the remark, the buttons, then the loan as lent.
    setTabOrder(dbtpsjEnd, dbedRemark);
    setTabOrder(dbedRemark, btnSave);
    setTabOrder(btnSave, btnClose);
    setTabOrder(btnClose, dbedUser);
    setTabOrder(dbedUser, dbedAim);
    setTabOrder(dbedAim, dbtpStart);
    setTabOrder(dbtpStart, dbtpEnd);
}

Tfrm_borrowedit::~Tfrm_borrowedit() = default;

void Tfrm_borrowedit::setControlColor(int bgr)
{
    // For items only the due date takes the colour, and the other read-only fields keep the grey
    // from the constructor. For records the loop below paints over that grey too.
    if (shape.items()) {
        PaintField(dbtpEnd, bgr);
        return;
    }
    // The casts give the braced list one element type, which the mixed edit and date picker
    // pointers would not deduce.
    for (QWidget *w : {static_cast<QWidget *>(dbedUser), static_cast<QWidget *>(dbedAim),
                       static_cast<QWidget *>(dbtpStart), static_cast<QWidget *>(dbtpEnd),
                       static_cast<QWidget *>(dbedRemark), static_cast<QWidget *>(dbtpsjEnd)})
        PaintField(w, bgr);
}

void Tfrm_borrowedit::FormShow()
{
    Tfrm_base_dbform::FormShow();
    // A query that is already open is left alone, so showing the dialog again neither reloads the
    // row nor drops entries in progress.
    if (Qry1->isActive())
        return;
    bool ok = false;
    const qint64 id = LoanId.trimmed().toLongLong(&ok);
    // An id that is not a number is bound as null. Since iid=null matches no row, the dialog opens
    // empty instead of showing some other loan.
    OpenQuery(*Qry1, QStringLiteral("select * from %1 where iid=:iid").arg(shape.loanTable()),
              {{QStringLiteral("iid"), ok ? QVariant(id) : QVariant()}});
    showLoan();
    dbtpsjEnd->setFocus();
}

void Tfrm_borrowedit::showLoan()
{
    // Without a row the lambdas return an empty string and an invalid date, so no field is read
    // from an empty query.
    const bool row = Qry1->isActive() && !Qry1->isEmpty();
    auto text = [&](const char *column) {
        return row ? Qry1->fieldByName(QLatin1String(column)).asString() : QString();
    };
    auto day = [&](const char *column) {
        return row ? Qry1->fieldByName(QLatin1String(column)).asDateTime().date() : QDate();
    };
    dbedUser->setValue(text("SUSER"));
    dbedAim->setValue(text("SAIM"));
    dbtpStart->setDate(day("DSDATE"));
    dbtpEnd->setDate(day("DEDATE"));
}

bool Tfrm_borrowedit::CheckReturnDate()
{
    // Looks at the field in Qry1, not at the picker, so it is only meaningful after updateRecord
    // has run.
    if (!Qry1->fieldByName(QStringLiteral("DSJEDATE")).isNull())
        return true;
    ShowWarning(QStringLiteral("实际归还日期不能为空!"));
    dbtpsjEnd->setFocus();
    return false;
}

void Tfrm_borrowedit::btnSaveClick()
{
    // With no loan row there is nothing to close, and the click does nothing.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    db::Connection *connection = Qry1->connection();
    try {
        // Moves pending control input into the row, so the date check below sees what the user has
        // just entered. A DbError raised here is shown and ends the save before any transaction
        // has begun.
        Qry1->updateRecord();
    } catch (const db::DbError &e) {
        ShowError(e.message());
        return;
    }
    if (!CheckReturnDate())
        return;

    // The lent record or item as the loan row names it.
    const qint64 key = Qry1->fieldByName(QStringLiteral("AIID")).value().toLongLong();
    // Looked up before the transaction starts. An invalid code means that no status is written,
    // while the loan itself is still closed.
    const QVariant code = StatusCodeFor(shape, *Qry, NormalStatusName());

    connection->beginTrans();
    try {
        // The loan is posted as returned before HasOpenLoan is asked, so it no longer counts as
        // open itself. Example: with two loans of key 7 out, closing one leaves the other open and
        // the status stays as it is; closing the second lets WriteStatus run.
        Qry1->edit();
        Qry1->fieldByName(QStringLiteral("ISTATE")).setValue(2);
        Qry1->post();
        // Another loan of the same record or item still out keeps it lent.
        if (code.isValid() && !HasOpenLoan(shape, *connection, key))
            WriteStatus(shape, *connection, key, code);
        // Commits inside the try block, so a failing commit is rolled back and reported like a
        // failing write.
        connection->commitTrans();
    } catch (const db::DbError &e) {
        connection->rollbackTrans();
        ShowError(SaveErrorText(e.message()));
        return;
    }
    // Reached only after a commit. The failure paths above return earlier and leave the button
    // enabled for another attempt.
    btnSave->setEnabled(false);
}

void Tfrm_borrowedit::btnCloseClick()
{
    close();
}

void Tfrm_borrowedit::FormClose()
{
    // Drops an edit that was never posted, such as a date typed before pressing the close button.
    if (Qry1->isEditing())
        Qry1->cancel();
}

void ShowBorrowEdit(Category category, const QString &loanId, const QString &recordKey, int formColor,
                    int controlColor)
{
    Tfrm_borrowedit dialog(category, loanId, recordKey, QApplication::activeWindow());
    dialog.setFormColor(formColor);
    dialog.setControlColor(controlColor);
    dialog.exec();
}
