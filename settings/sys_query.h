#pragma once

#include "settings_grid_dialog.h"

class QFrame;
class QLabel;

// The fields of a list window's query panel ("设置显示查询条件"): the S_QUERY rows of a table,
// each placing one column's editor at one of the panel's eight places.
class Tfrm_sys_query : public SettingsGridDialog {
    Q_OBJECT
public:
    explicit Tfrm_sys_query(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Image1;

public slots:
    void Qry1NewRecord();

protected:
    void FormShow() override;
};
