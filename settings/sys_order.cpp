#include "sys_order.h"

#include "band_pictures.h"
#include "core/base_func.h"
#include "core/settings_services.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

Tfrm_sys_order::Tfrm_sys_order(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_order"));
    setWindowTitle(QStringLiteral("设置表格排序方式"));
    hideButton(tlbAdd);
    hideButton(tlbEdit, false);

    const PictureBand band = addPictureBand(44, QStringLiteral("主界面表格提供五个排序\n方式设置，如图所示。"),
                                            BandPictures::sortLevels(), QSize(230, 30));
    Panel1 = band.panel;
    Image1 = band.image;

    DbGridColumn *ino = addReadOnlyColumn(QStringLiteral("INO"), QStringLiteral("序号"), 60);
    ino->setVisible(false);
    addPickColumn(QStringLiteral("SFIELD"), QStringLiteral("字段名称"), 172);
    addPickColumn(QStringLiteral("STYPE"), QStringLiteral("排序方式"), 89, {QStringLiteral("ASC"), QStringLiteral("DESC")},
                  {QStringLiteral("升序"), QStringLiteral("降序")});
    dbgrid1->setOption(DbGrid::ShowRecNo, true);
    dbgrid1->setOption(DbGrid::ColumnResize, false);
    setRowHeights(25, 25);
    setFixedSize(481, 380);
}

QStringList Tfrm_sys_order::sortTables(const QString &sortKey)
{
    if (sortKey == QLatin1String("N_AB") || sortKey == QLatin1String("O_AB"))
        return {sortKey.left(3), sortKey.left(2) + QLatin1Char('B')};
    return {sortKey};
}

QString Tfrm_sys_order::entryOrderKey(const QString &sortKey)
{
    return sortKey.size() >= 3 ? sortKey.at(2) + QStringLiteral("IID") : QString();
}

void Tfrm_sys_order::FormShow()
{
    Tfrm_base_dbform::FormShow();
    DbGridColumn *field = dbgrid1->columnByFieldName(QStringLiteral("SFIELD"));
    fillShownColumns(field, sortTables(TableCode));
    QStringList keys = field->keyList(), names = field->pickList();
    field->setPickEntries(keys << entryOrderKey(TableCode), names << QStringLiteral("录入顺序"));
    OpenQuery(*Qry1, QStringLiteral("select * from s_order where stable=:stable order by ino"),
              {{QStringLiteral("stable"), TableCode}});
}

void Tfrm_sys_order::tlbDelClick()
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (!Qry1->isEditing())
        Qry1->edit();
    Qry1->fieldByName(QStringLiteral("SFIELD")).setValue(QString());
    Qry1->fieldByName(QStringLiteral("STYPE")).setValue(QString());
}

void ShowSortOrder(int formColor, int gridColor, const QString &sortKey)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_order dialog;
    dialog.TableCode = sortKey;
    dialog.showModal(formColor, gridColor);
}
