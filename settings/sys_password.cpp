#include "sys_password.h"

#include "auth/password_hash.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "db/db_error.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *passwordField(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(20);
    edit->setEchoMode(QLineEdit::Password);
    // Every character shows as "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edit->setMinimumWidth(220);
    return edit;
}

QLabel *fieldLabel(const QString &name, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

} // namespace

Tfrm_sys_password::Tfrm_sys_password(QWidget *parent) : Tfrm_base_dbform(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_password"));
    setWindowTitle(QStringLiteral("设置密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Edit1 = passwordField(QStringLiteral("Edit1"), this);
    edit2 = passwordField(QStringLiteral("edit2"), this);
    edit3 = passwordField(QStringLiteral("edit3"), this);
    Label1 = fieldLabel(QStringLiteral("Label1"), QStringLiteral("原 密 码"), Edit1, this);
    Label2 = fieldLabel(QStringLiteral("Label2"), QStringLiteral("新 密 码"), edit2, this);
    Label3 = fieldLabel(QStringLiteral("Label3"), QStringLiteral("确认密码"), edit3, this);

    btnOk = new QPushButton(QStringLiteral("确认"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &Tfrm_sys_password::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_sys_password::btnCancelClick);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(14);
    fields->setVerticalSpacing(22);
    const QList<QPair<QLabel *, QLineEdit *>> rows = {{Label1, Edit1}, {Label2, edit2}, {Label3, edit3}};
    for (int i = 0; i < rows.size(); ++i) {
        fields->addWidget(rows[i].first, i, 0, Qt::AlignRight | Qt::AlignVCenter);
        fields->addWidget(rows[i].second, i, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addSpacing(24);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(60, 36, 60, 30);
    outer->addLayout(fields);
    outer->addStretch(1);
    outer->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(444, 271)));

    setTabOrder(Edit1, edit2);
    setTabOrder(edit2, edit3);
    setTabOrder(edit3, btnOk);
    setTabOrder(btnOk, btnCancel);

    FormCreate();
}

void Tfrm_sys_password::FormCreate()
{
    m_closeAllowed = false;
    openUserRow();
}

bool Tfrm_sys_password::openUserRow()
{
    return OpenQuery(*Qry, QStringLiteral("select * from s_user where SUSERID=:SUSERID"),
                     {{QStringLiteral("SUSERID"), Globals().CurUserID}});
}

void Tfrm_sys_password::btnOkClick()
{
    AppGlobals &g = Globals();
    if (!PasswordHash::verify(g.CurUserPassword, Edit1->text())) {
        ShowInfo(QStringLiteral("原密码不正确！"));
        Edit1->clear();
        return;
    }
    if (edit2->text() != edit3->text()) {
        ShowInfo(QStringLiteral("确认密码不一致！"));
        edit2->clear();
        edit3->clear();
        return;
    }

    if (!Qry->isActive() && !openUserRow())
        return;
    try {
        if (Qry->isEmpty()) // the user's row is gone: there is nothing to change
            throw db::DbError(QStringLiteral("无法为更新定位行。该行可能已被删除,或已被其他用户修改。"));
        const QString stored = PasswordHash::hash(edit2->text());
        Qry->edit();
        Qry->fieldByName(QStringLiteral("SPASSWORD")).setValue(stored);
        Qry->post();
        g.CurUserPassword = stored;
    } catch (const db::DbError &e) {
        if (Qry->isEditing())
            Qry->cancel();
        ShowError(e.message());
        return;
    }
    ShowInfo(QStringLiteral("密码修改成功！"));
    m_closeAllowed = true;
    accept();
}

void Tfrm_sys_password::btnCancelClick()
{
    m_closeAllowed = true;
    reject();
}

bool Tfrm_sys_password::FormCloseQuery()
{
    Qry->close();
    return m_closeAllowed;
}

// ---------------------------------------------------------------------------------------

namespace {

void runPasswordDialog(const int *formColor)
{
    Tfrm_sys_password dialog;
    if (formColor)
        dialog.setFormColor(*formColor);
    dialog.exec();
}

} // namespace

void ShowChangePassword()
{
    runPasswordDialog(nullptr);
}

void ShowChangePassword(int formColor)
{
    runPasswordDialog(&formColor);
}
