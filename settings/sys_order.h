#pragma once

#include "settings_grid_dialog.h"

class QFrame;
class QLabel;

// The five sort levels of a grid ("设置表格排序方式"): the S_ORDER rows of a sort key (a table
// code, or the combined key "N_AB" / "O_AB"), each a column and a direction, or none.
class Tfrm_sys_order : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_order(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Image1;

    // The tables whose shown columns the key sorts by: the table itself, or for a combined
    // key its volume table and then its item table.
    static QStringList sortTables(const QString &sortKey);
    // The entry-order key of a sort key: AIID, or BIID for the item tables.
    static QString entryOrderKey(const QString &sortKey);

public slots:
    void tlbDelClick() override; // clears the level; saved with "保存"

protected:
    void FormShow() override;
};
