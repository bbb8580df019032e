// The grid side of the interface dialog: reading the opener's grid look into the dialog and
// applying the confirmed look to it.

#include "sys_uiset.h"

#include "core/win_color.h"
#include "dlg_edit_box.h"
#include "widgets/dbgrid.h"

#include <QCheckBox>
#include <QSpinBox>

void Tfrm_sys_uiset::LoadFromGrid(DbGrid *grid)
{
    if (!grid)
        return;
    dbdlgColorTT->setColor(toWinColor(grid->fixedColor()));
    dbdlgColorTO->setColor(toWinColor(grid->oddRowColor()));
    dbdlgColorTE->setColor(toWinColor(grid->evenRowColor()));
    dbdlgColorTSum->setColor(toWinColor(grid->footerColor()));
    // Ticked only while the grid is computing sums, not merely showing a footer row.
    chkTsum->setChecked(grid->sumListActive());
    chkTno->setChecked(grid->testOption(DbGrid::ShowRecNo));
    setTitleFont(grid->titleFont());
    setContentFont(grid->font());
    chkT->setChecked(grid->isFlat());
    chkT3D->setChecked(grid->testOption(DbGrid::Fixed3D));
    dbspHeight->setValue(grid->titleHeight());
}

void Tfrm_sys_uiset::ApplyToGrid(DbGrid *grid) const
{
    if (!grid)
        return;
    grid->setColor(fromWinColor(dbdlgColorbg2->color()));
    grid->setFixedColor(fromWinColor(dbdlgColorTT->color()));
    grid->setOddRowColor(fromWinColor(dbdlgColorTO->color()));
    grid->setEvenRowColor(fromWinColor(dbdlgColorTE->color()));
    grid->setTitleFont(titleFont());
    grid->setFont(contentFont());
    grid->setFooterFont(contentFont());
    grid->setFlat(chkT->isChecked());
    grid->setTitleHeight(dbspHeight->value());
    grid->setFooterColor(fromWinColor(dbdlgColorTSum->color()));
    if (chkTsum->isChecked()) {
        // The opener switches the sums on when it next runs its query.
        grid->setFooterRowCount(1);
    } else {
        grid->setFooterRowCount(0);
        grid->setSumListActive(false);
    }
    grid->setOption(DbGrid::ShowRecNo, chkTno->isChecked());
    grid->setOption(DbGrid::Fixed3D, chkT3D->isChecked());
}
