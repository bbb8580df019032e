/*
 * Shows a check list of column titles and hands back the ticked positions as decimal texts.
 * ShowColumnChooser runs the whole exchange: it fills the list, ticks the positions it was given,
 * runs the dialog modally and reads the ticks back only after OK. An item's row number is its
 * column position, so the list must keep the order of the titles.
 */
#include "sys_coldisplay.h"

#include "core/settings_services.h"
#include "core/win_color.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

Tfrm_sys_coldisplay::Tfrm_sys_coldisplay(QWidget *parent) : Tfrm_base_form(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_coldisplay"));
    setWindowTitle(QStringLiteral("设置表格显示列"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(436, 619);
    setEscapeCloses(true); // Escape cancels, as the close box does

    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setGeometry(21, 15, 394, 547);
    CheckListBox1->setUniformItemSizes(true);

    chk1 = new QCheckBox(QStringLiteral("全选"), this);
    chk1->setObjectName(QStringLiteral("chk1"));
    chk1->move(27, 573);
    chk1->adjustSize();

    btnok = new QPushButton(QStringLiteral("确定"), this);
    btnok->setObjectName(QStringLiteral("btnok"));
    btnok->setGeometry(110, 576, 131, 30);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
    // list could then trigger one.
    btnok->setAutoDefault(false);

    btncancel = new QPushButton(QStringLiteral("取消"), this);
    btncancel->setObjectName(QStringLiteral("btncancel"));
    btncancel->setGeometry(263, 576, 133, 30);
    btncancel->setAutoDefault(false);

    connect(btnok, &QPushButton::clicked, this, &Tfrm_sys_coldisplay::btnokClick);
    connect(btncancel, &QPushButton::clicked, this, &Tfrm_sys_coldisplay::btncancelClick);
    // The clicked signal comes from the user's action, not from setChecked, so ticking the box in
    // code would leave the items unchanged.
    connect(chk1, &QCheckBox::clicked, this, &Tfrm_sys_coldisplay::chk1Click);
}

void Tfrm_sys_coldisplay::setTitles(const QStringList &titles)
{
    CheckListBox1->clear();
    for (const QString &title : titles) {
        auto *item = new QListWidgetItem(title, CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 21));
    }
}

// Needs setTitles first, as positions are checked against the item count. With five items, " 2 "
// ticks the third, while "x", "-1" and "5" are skipped. Nothing is unticked here, and a repeated
// position has no further effect.
void Tfrm_sys_coldisplay::tickPositions(const QStringList &positions)
{
    for (const QString &text : positions) {
        bool ok = false;
        const int index = text.trimmed().toInt(&ok);
        if (ok && index >= 0 && index < CheckListBox1->count())
            CheckListBox1->item(index)->setCheckState(Qt::Checked);
    }
}

// Walks the list from the top, so ticks set from "3", "1" come back as "1", "3".
QStringList Tfrm_sys_coldisplay::tickedPositions() const
{
    QStringList positions;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            positions << QString::number(i);
    return positions;
}

void Tfrm_sys_coldisplay::btnokClick()
{
    accept();
}

void Tfrm_sys_coldisplay::btncancelClick()
{
    reject();
}

void Tfrm_sys_coldisplay::chk1Click()
{
    const Qt::CheckState state = chk1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(state);
}

// Cancelling returns false and leaves positions untouched. OK replaces the list, so entries that
// matched no title are gone from it.
bool ShowColumnChooser(int formColor, int listColor, const QStringList &titles, QStringList &positions)
{
    Tfrm_sys_coldisplay dialog; // owned by nobody but this call, as the application would own it
    dialog.setFormColor(formColor);
    QPalette p = dialog.CheckListBox1->palette();
    p.setColor(QPalette::Base, fromWinColor(listColor));
    dialog.CheckListBox1->setPalette(p);
    dialog.setTitles(titles);
    dialog.tickPositions(positions);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // With nothing ticked this is an empty list and the result is still true, so callers must be
    // ready for no columns.
    positions = dialog.tickedPositions();
    return true;
}
