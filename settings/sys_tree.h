#pragma once

#include "settings_grid_dialog.h"

class QFrame;
class QLabel;

// The five levels of a category's navigation tree ("设置树层次显示顺序"): the S_TREE rows of a
// record or volume table, each naming the column whose values form the level, or none.
class Tfrm_sys_tree : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_tree(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Image1;

public slots:
    void tlbDelClick() override; // clears the level's column; saved with "保存"

protected:
    void FormShow() override;
};
