#pragma once

#include "settings_grid_dialog.h"

class QLabel;

// The classification codes of a category ("设置分类"): the rows of its classification table
// {P}_AS15 with code, name and archival classification number. A code is unique in its table.
class Tfrm_sys_treecode : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_treecode(QWidget *parent = nullptr);

    QLabel *Panel1;

    // "W_AS15" … "O_AS15", or empty for any other name.
    static QString classificationTable(const QString &name);

public slots:
    void tlbSaveClick() override; // post, then re-read in code order

protected:
    void FormShow() override;

private:
    void Qry1BeforePost();
};
