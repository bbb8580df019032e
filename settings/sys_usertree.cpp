/*
 * Edits which classifications one user may see within one record table, as rows of S_USERTREE
 * holding user, table code and classification. ShowUserTreeFilter hands over the table and user
 * codes before exec, since FormShow needs them to fill the pick list and to open the query. Rows
 * added later get the same two codes from Qry1NewRecord.
 */
#include "sys_usertree.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

Tfrm_sys_usertree::Tfrm_sys_usertree(QWidget *parent) : Tfrm_base_dbdialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_usertree"));
    tbs1->setVisible(false);

    pnlNotice = new QLabel(QStringLiteral("例：增加了“ 办公室”分类，表示显示分类为“办公室”\n"
                                          "分类数据记录，不增加任何数据表示显示所有分类数据。\n"
                                          "注意：要显示子分类数据，必须设置相应子分类数据。 "),
                           this);
    pnlNotice->setObjectName(QStringLiteral("pnlNotice"));
    pnlNotice->setFixedHeight(62);
    pnlNotice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlNotice->setContentsMargins(6, 0, 6, 0);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, pnlNotice);

    dbgrid1->addColumn(QStringLiteral("STREECODE"), QStringLiteral("分类名称"), 459)->setAlwaysShowDropDown(true);
    dbgrid1->setOption(DbGrid::ShowRecNo, true);
    dbgrid1->setDefaultRowHeight(25);
    dbgrid1->setTitleHeight(25);

    // Never shown: it only holds the classification list that FormShow passes on to the grid
    // column.
    dbcbAS15 = new DbComboBox(this);
    dbcbAS15->setObjectName(QStringLiteral("dbcbAS15"));
    dbcbAS15->hide();

    // Only a starting statement; FormShow replaces it with one limited to the given table and
    // user.
    Qry1->setSql(QStringLiteral("select * from S_USERTREE where 1=1"));
    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_usertree::Qry1NewRecord);

    setFixedSize(613, 548);
}

void Tfrm_sys_usertree::FormShow()
{
    Tfrm_base_dbdialog::FormShow();

    // The classification table is named by the category's prefix; anything else names none.
    const QChar prefix = TableCode.isEmpty() ? QChar() : TableCode.at(0).toUpper();
    // A table name cannot be bound as a parameter, so the prefix goes into the SQL text, and only
    // after categoryIndex has recognised it. A table code starting with "w" gives W and reads
    // W_AS15.
    if (categoryIndex(prefix) >= 0) {
        FillComboTreeCode(*Qry,
                          QStringLiteral("select AS15,AS15NAME from %1_AS15 where as15<>'00' order by AS15")
                              .arg(prefix),
                          dbcbAS15, true);
    } else {
        dbcbAS15->clearItems();
        dbcbAS15->setMapList(true);
    }
    // Has to follow the filling of the combo box, whose items it takes over.
    for (DbGridColumn *column : dbgrid1->columns())
        if (column->fieldName().toUpper() == QLatin1String("STREECODE"))
            FillColumnPickListFromStrings(column, dbcbAS15->items());

    // The key comes along so that one of two equal rows can be changed or deleted.
    OpenQuery(*Qry1,
              QStringLiteral("select IID, SUSERID, SSYS, STREECODE from S_USERTREE"
                             " where SSYS = :ssys and SUSERID = :suserid order by STREECODE"),
              {{QStringLiteral("ssys"), TableCode}, {QStringLiteral("suserid"), UserCode}});
}

void Tfrm_sys_usertree::Qry1NewRecord()
{
    // The grid has no column for either value, yet the query selects by both; a row without them
    // would be missing when the list is next opened.
    Qry1->fieldByName(QStringLiteral("SUSERID")).setValue(UserCode);
    Qry1->fieldByName(QStringLiteral("SSYS")).setValue(TableCode);
}

void ShowUserTreeFilter(int formColor, int gridColor, const QString &tableCode, const QString &userCode)
{
    Tfrm_sys_usertree dialog;
    dialog.setWindowTitle(userCode + QStringLiteral("用户分类数据过滤设置"));
    dialog.applyColors(formColor, gridColor);
    dialog.TableCode = tableCode;
    dialog.UserCode = userCode;
    dialog.exec();
}
