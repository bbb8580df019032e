#pragma once

#include "base_dbdialog.h"

// The system-name dialog: edits the system title and the module names of the categories the
// user may use (S_SET rows D_SYS and {P}_MOD).
class Tfrm_D_sysname : public Tfrm_base_dbdialog {
    Q_OBJECT
public:
    explicit Tfrm_D_sysname(QWidget *parent = nullptr);

    // The statement of the rows shown, built from the user's access flags.
    static QString rowsStatement();

protected:
    void FormShow() override; // replaces the base's: opens Qry1 itself
};

// Shows the dialog modally in the given form and grid colours (0x00BBGGRR).
void ShowSysNameDialog(int formColor, int gridColor);
