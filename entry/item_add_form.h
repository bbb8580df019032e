#pragma once

#include "entry_form.h"

// The item add form of a two-level category ("增加", "Tfrm_N_B_add" …): continuous entry of the
// items of one volume into a data set of its own. Each item is saved with the user's new
// defaults in one transaction; the next item of the same volume follows at once. No close box:
// "关闭(Ctrl+Q)" closes it, and the item not saved goes with the form.
class ItemAddForm : public EntryForm {
    Q_OBJECT
public:
    ItemAddForm(Category category, const QString &volumeKey, QWidget *parent = nullptr);

    db::Query *Qry1; // the form's own data set over the item table

    void AppendWithDefaults();
    void btnSaveClick() override;

protected:
    void FormShow() override;

private:
    QString m_volumeKey;
};
