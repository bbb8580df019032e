#pragma once

#include "core/base_dbdialog.h"

class DbGridColumn;

class QLabel;

// The users dialog ("用户设置"): the users of the system with their code, name, password, the
// categories they may open and their rights, one row of s_user each. The administrator
// "0000" is not listed and cannot be made here. Passwords are written only as hashes and
// never shown: the password column shows a fixed mask, and a password typed into it becomes
// the row's new password when the row is saved.
class Tfrm_sys_user : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_user(QWidget *parent = nullptr);

    QLabel *Panel111;
    // The record table code of the category whose classification filter the dialog offers
    // (empty: no filter column).
    QString TableCode;

    // Grid positions of the password column and of the classification-filter column (hidden
    // unless a table code is given).
    static constexpr int kPasswordColumn = 2;
    static constexpr int kFilterColumn = 23;

    // Shows the classification-filter column and keeps the table code.
    void setTreeCodeFilter(const QString &tableCode);

    // The checks a row must pass before it is written; shows a warning and returns false
    // when it fails.
    bool checkCurrentRow();

public slots:
    void tlbDelClick() override;
    void tlbSaveClick() override;
    void Qry1NewRecord();
    void dbgrid1Columns13EditButtons0Click();

protected:
    void FormShow() override; // the list was read when the dialog was created

private:
    void Qry1BeforePost();

    DbGridColumn *m_filterColumn = nullptr;
};

// The entry points ShowUsers and ShowUsersWithTreeCodeFilter are declared in
// core/settings_services.h.
