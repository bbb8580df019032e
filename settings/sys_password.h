#pragma once

#include "core/base_dbform.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "设置密码": the logged-in user changes their own password. The dialog closes only after a
// successful change or "取消".
class Tfrm_sys_password : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_sys_password(QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1; // old password
    QLineEdit *edit2; // new password
    QLineEdit *edit3; // the new password again
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // Whether the dialog may close: set by "取消" and by a successful change.
    bool closeAllowed() const { return m_closeAllowed; }

public slots:
    void btnOkClick();
    void btnCancelClick();

protected:
    bool FormCloseQuery() override;

private:
    void FormCreate();
    bool openUserRow();

    bool m_closeAllowed = false;
};
