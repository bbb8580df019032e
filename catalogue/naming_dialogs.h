#pragma once

#include "core/base_dbdialog.h"
#include "core/base_var.h"

class QFrame;
class QLabel;

// The two settings dialogs of a category that edit its rows of S_SET in place: the naming
// dialog (title {P}_SYS and module name {P}_MOD; objectName "Tfrm_W_sysname", …) and the
// print-name dialog (template names {P}_PRINT1 … {P}_PRINT8; "Tfrm_W_printname", …). Rows
// are neither added nor deleted; the user changes the values of the rows there are, listed
// in the order of their names.
class Tfrm_P_sysname : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit Tfrm_P_sysname(Category category, QWidget *parent = nullptr);

    // The statement of the rows shown.
    static QString rowsStatement(Category category);

protected:
    void FormShow() override; // replaces the base's: opens Qry1 on the category's rows

private:
    Category m_category;
};

class Tfrm_P_printname : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit Tfrm_P_printname(Category category, QWidget *parent = nullptr);

    QFrame *pnl111;
    QLabel *Label2;

    static QString rowsStatement(Category category);

protected:
    void FormShow() override;

private:
    Category m_category;
};

// Create the category's dialog in the two colours (0x00BBGGRR: the form and the toolbar and
// the grid's fixed cells; the grid's rows), show it modally and free it.
void ShowSysNameForm(Category category, int formColor, int controlColor);
void ShowPrintNameForm(Category category, int formColor, int controlColor);
