#include "sys_treecode.h"

#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "widgets/dbgrid.h"

#include <QLabel>

Tfrm_sys_treecode::Tfrm_sys_treecode(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_treecode"));
    setWindowTitle(QStringLiteral("设置分类"));

    Panel1 = new QLabel(QStringLiteral("分类树节点由：分类编号（软件内部使用）、分类号（档案的分类号）、分类名称组成，\n"
                                       "分类树第一层节点分类编号为两位数字： 11， 12，13，……，99\n"
                                       "分类树第二层节点分类编号为四位数字： 1101，1102，……， 1201\n"
                                       "前两位数字为所属的父节点编号，每加一层加两位数字,最多支持6层，"
                                       "分类编号：00 为系统保留，显示全部分类。"),
                        this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(100);
    Panel1->setWordWrap(true);
    Panel1->setContentsMargins(8, 0, 8, 0);
    addBand(Panel1);

    addTextColumn(QStringLiteral("AS15"), QStringLiteral("分类编号"), 147);
    addTextColumn(QStringLiteral("AS15NAME"), QStringLiteral("分类名称"), 238);
    addTextColumn(QStringLiteral("AS15CODE"), QStringLiteral("分类号（档案的分类号）"), 197);
    setRowHeights(25, 25);
    setFixedSize(778, 647);

    connect(Qry1, &db::Query::beforePost, this, &Tfrm_sys_treecode::Qry1BeforePost);
}

QString Tfrm_sys_treecode::classificationTable(const QString &name)
{
    if (name.size() == 6 && name.mid(1) == QLatin1String("_AS15") && categoryIndex(name.at(0)) >= 0)
        return name;
    return QString();
}

void Tfrm_sys_treecode::FormShow()
{
    Tfrm_base_dbform::FormShow();
    // The Z classification has no archival classification numbers.
    dbgrid1->columnByFieldName(QStringLiteral("AS15CODE"))->setVisible(TableCode != QLatin1String("Z_AS15"));
    const QString table = classificationTable(TableCode);
    if (table.isEmpty())
        return;
    OpenQuery(*Qry1, QStringLiteral("select * from %1 order by as15").arg(table));
}

void Tfrm_sys_treecode::tlbSaveClick()
{
    if (!Qry1->isActive() || !Qry1->isEditing())
        return;
    if (!postPending())
        return;
    // The new or changed row takes its place in code order.
    Qry1->close();
    Qry1->open();
}

// Also the posts that a move to another row starts: a code used by another row is refused
// and the row stays in edit.
void Tfrm_sys_treecode::Qry1BeforePost()
{
    const QString code = Qry1->fieldByName(QStringLiteral("AS15")).asString();
    const db::Field key = Qry1->fieldByName(QStringLiteral("IID"));
    const QVariant taken = Qry1->connection()->scalar(
        QStringLiteral("select count(*) from %1 where AS15=:code and IID<>:iid").arg(classificationTable(TableCode)),
        {{QStringLiteral("code"), code}, {QStringLiteral("iid"), key.isNull() ? QVariant(-1) : key.value()}});
    if (taken.toInt() > 0) {
        ShowWarning(QStringLiteral("分类编号“%1”已经存在，请换一个编号！").arg(code));
        throw SilentAbort();
    }
}

void ShowTreeCodes(int formColor, int gridColor, const QString &classificationTable)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_treecode dialog;
    dialog.TableCode = classificationTable;
    dialog.showModal(formColor, gridColor);
}
