/*
 * Shows a grid for renaming the system title and the modules, with the commands for adding and
 * deleting rows switched off. The rows are chosen by a statement built from the access flags when
 * the dialog opens, so FormShow has the flags of that moment.
 */
#include "D_sysname.h"

#include "base_func.h"
#include "base_var.h"
#include "widgets/dbgrid.h"

#include <QAction>

Tfrm_D_sysname::Tfrm_D_sysname(QWidget *parent) : Tfrm_base_dbdialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_D_sysname"));
    setWindowTitle(QStringLiteral("设置系统名称"));
    for (QAction *a : {tlbAdd, tlbDel}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    dbgrid1->addColumn(QStringLiteral("SVALUE"), QStringLiteral("自定义名称"), 347);
    dbgrid1->setOption(DbGrid::ShowRecNo, true);
    dbgrid1->setDefaultRowHeight(25);
    dbgrid1->setTitleHeight(25);
    resize(420, 302);
}

// The D_SYS condition needs no flag, so each further part can simply start with "or". With only
// irw and irn at 1 it reads sname='D_SYS' or sname='W_MOD' or sname='N_MOD'.
QString Tfrm_D_sysname::rowsStatement()
{
    const UserRights &r = Globals().UserRights;
    QString sql = QStringLiteral("select svalue, sname from S_SET where sname='D_SYS'");
    const std::pair<int, const char *> categories[] = {{r.irw, "W_MOD"}, {r.irz, "Z_MOD"}, {r.irx, "X_MOD"},
                                                       {r.iry, "Y_MOD"}, {r.irn, "N_MOD"}, {r.iro, "O_MOD"}};
    for (const auto &[flag, key] : categories)
        if (flag == 1)
            sql += QStringLiteral(" or sname='%1'").arg(QLatin1String(key));
    return sql;
}

void Tfrm_D_sysname::FormShow()
{
    OpenQuery(*Qry1, rowsStatement());
}

void ShowSysNameDialog(int formColor, int gridColor)
{
    Tfrm_D_sysname dialog;
    dialog.applyColors(formColor, gridColor);
    dialog.exec();
}
