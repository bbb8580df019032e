#pragma once

#include "settings_grid_dialog.h"

// The column definitions of one table ("设置列字段"): the 38 S_FIELD rows of the table code,
// renamed, ticked and moved up and down here. The save renumbers the positions with the shown
// columns first and refreshes the category's caption cache. Rows are never added or deleted.
class Tfrm_sys_field : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_field(QWidget *parent = nullptr);

    // The save: post, renumber, refresh the caption cache, re-read. False when a step failed
    // (reported; the remaining steps did not run).
    bool SaveDefinitions();

public slots:
    void tlbAddClick() override;  // "修改": edit the current row
    void tlbEditClick() override; // "上移"
    void tlbDelClick() override;  // "下移"
    void tlbSaveClick() override; // "保存"
    void tbExitClick() override;  // "关闭": the save, then close

protected:
    void FormShow() override;

private:
    void moveColumn(int step);
    bool renumber();
    void refreshCaptions();
    void reopenAt(int ino);
};
