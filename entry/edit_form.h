#pragma once

#include "entry_form.h"

#include "core/entry_services.h"

class QPushButton;

// The edit form of records and volumes ("Tfrm_W_A_edit" …) and of items ("Tfrm_N_B_edit" …),
// caption "修改": changes the current row of the category window's data set in place. Save
// posts it in a transaction and reports in the status strip; previous and next (PgUp, PgDn)
// post it and move; closing drops a pending change. The item form loads its own code lists,
// replaces quick-entry words and has no close box.
class EditForm : public EntryForm {
    Q_OBJECT
public:
    EditForm(Category category, QChar level, QWidget *parent = nullptr);

    QPushButton *btnPrior, *btnNext;

    void setRows(db::Query *rows);

    void btnSaveClick() override;
    void btnPriorClick();
    void btnNextClick();

protected:
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *event) override;

private:
    void move(bool forward);
};
