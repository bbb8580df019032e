#pragma once

#include "core/base_form.h"

#include <QStringList>

class QCheckBox;
class QListWidget;
class QPushButton;

// The grid column chooser ("设置表格显示列"): a check list of a grid's column titles in column
// order, a tick box that ticks or clears them all, and OK and Cancel. It knows nothing of
// grids: ShowColumnChooser hands it the titles and the positions shown and takes back the
// positions ticked.
class Tfrm_sys_coldisplay : public Tfrm_base_form {
    Q_OBJECT
public:
    explicit Tfrm_sys_coldisplay(QWidget *parent = nullptr);

    QListWidget *CheckListBox1;
    QCheckBox *chk1;
    QPushButton *btnok;
    QPushButton *btncancel;

    // The items, unticked.
    void setTitles(const QStringList &titles);
    // Ticks the items at these positions (decimal texts from "0"); others are left alone.
    void tickPositions(const QStringList &positions);
    // The positions of the ticked items, first to last, as decimal texts.
    QStringList tickedPositions() const;

public slots:
    void btnokClick();
    void btncancelClick();
    void chk1Click();
};
