/*
 * Builds the two modal dialogs in which the user renames the texts of one category stored in
 * S_SET. The constructors only lay out the window and the grid; the rows are read in FormShow,
 * which opens Qry1 on the statement from rowsStatement. The Show functions create a dialog on the
 * stack, colour it before exec and return once it is closed, so a caller can read the settings
 * again straight afterwards.
 */
#include "naming_dialogs.h"

#include "core/base_func.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// What both dialogs set on the grid-editor base: no adding or deleting, one column of values.
void setUpNamingDialog(Tfrm_base_dbdialog &d, int columnWidth, const QSize &client)
{
    // A disabled action ignores its shortcut too, so hiding the button leaves no other way to
    // trigger it.
    for (QAction *a : {d.tlbAdd, d.tlbDel}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
    DbGridColumn *value = d.dbgrid1->addColumn(QStringLiteral("SVALUE"), QStringLiteral("自定义名称"), columnWidth);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d.dbgrid1->setOption(DbGrid::ShowRecNo, true);
    d.dbgrid1->setDefaultRowHeight(25);
    d.dbgrid1->setTitleHeight(25);
    d.resize(client);
}

QString prefixed(Category c, const char *pattern)
{
    // arg replaces every %1 in the pattern, so one call fills both keys of a statement: prefix W
    // gives 'W_SYS' and 'W_MOD'.
    return QString::fromLatin1(pattern).arg(categoryPrefix(c));
}

} // namespace

Tfrm_P_sysname::Tfrm_P_sysname(Category category, QWidget *parent)
    : Tfrm_base_dbdialog(parent), m_category(category)
{
    setObjectName(prefixed(category, "Tfrm_%1_sysname"));
    setWindowTitle(QStringLiteral("设置系统名称"));
    setUpNamingDialog(*this, 347, QSize(436, 302));
}

QString Tfrm_P_sysname::rowsStatement(Category category)
{
    // Ordering by sname puts the _MOD row above the _SYS row.
    return prefixed(category, "select svalue, sname from S_SET where sname='%1_SYS' or sname='%1_MOD' order by sname");
}

void Tfrm_P_sysname::FormShow()
{
    OpenQuery(*Qry1, rowsStatement(m_category));
}

Tfrm_P_printname::Tfrm_P_printname(Category category, QWidget *parent)
    : Tfrm_base_dbdialog(parent), m_category(category)
{
    setObjectName(prefixed(category, "Tfrm_%1_printname"));
    setWindowTitle(QStringLiteral("设置系统自定义名称"));

    pnl111 = new QFrame(this);
    pnl111->setObjectName(QStringLiteral("pnl111"));
    pnl111->setFrameShape(QFrame::Panel);
    pnl111->setFrameShadow(QFrame::Sunken);
    pnl111->setFixedHeight(39);
    Label2 = new QLabel(QStringLiteral("提示:系统提供8个模板，名称为空时打印菜单不显示。"), pnl111);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *l = new QVBoxLayout(pnl111);
    l->setContentsMargins(8, 0, 8, 0);
    l->addWidget(Label2);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, pnl111); // under the toolbar
    setUpNamingDialog(*this, 320, QSize(436, 351));
}

QString Tfrm_P_printname::rowsStatement(Category category)
{
    QStringList keys;
    // The keys end in one digit, so the text order of sname is also the order of the numbers; a
    // tenth name would sort before the second.
    for (int k = 1; k <= 8; ++k)
        keys << QStringLiteral("'%1_PRINT%2'").arg(categoryPrefix(category)).arg(k);
    return QStringLiteral("select svalue, sname  from S_SET where sname in(%1) order by sname").arg(keys.join(','));
}

void Tfrm_P_printname::FormShow()
{
    OpenQuery(*Qry1, rowsStatement(m_category));
}

void ShowSysNameForm(Category category, int formColor, int controlColor)
{
    Tfrm_P_sysname dialog(category);
    dialog.applyColors(formColor, controlColor);
    dialog.exec();
}

void ShowPrintNameForm(Category category, int formColor, int controlColor)
{
    Tfrm_P_printname dialog(category);
    dialog.applyColors(formColor, controlColor);
    dialog.exec();
}
