#include "sys_query.h"

#include "band_pictures.h"
#include "core/base_func.h"
#include "core/settings_services.h"
#include "widgets/dbgrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

Tfrm_sys_query::Tfrm_sys_query(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_query"));
    setWindowTitle(QStringLiteral("设置显示查询条件"));

    const PictureBand band = addPictureBand(28, QStringLiteral("查询条件区提供八个查询条件设置，位置如图所示。"),
                                            BandPictures::queryPlaces(), QSize(130, 28));
    Panel1 = band.panel;
    Image1 = band.image;

    QStringList places, placeNames;
    for (int i = 1; i <= 8; ++i) {
        places << QString::number(i);
        placeNames << QStringLiteral("%1#位置").arg(i);
    }
    DbGridColumn *ino = addPickColumn(QStringLiteral("INO"), QStringLiteral("查询条件区位置"), 165, places, placeNames);
    ino->setAlignment(Qt::AlignHCenter);
    DbGridColumn *field = addPickColumn(QStringLiteral("SFIELD"), QStringLiteral("查询条件字段名称"), 204);
    field->setDropDownRows(10);
    dbgrid1->setOption(DbGrid::ColumnResize, true);
    setRowHeights(25, 25);
    setFixedSize(561, 539);

    connect(Qry1, &db::Query::newRecord, this, &Tfrm_sys_query::Qry1NewRecord);
}

void Tfrm_sys_query::FormShow()
{
    Tfrm_base_dbform::FormShow();
    DbGridColumn *field = dbgrid1->columnByFieldName(QStringLiteral("SFIELD"));
    fillShownColumns(field, {TableCode});
    // The single-level windows also offer the attachment-name condition.
    static const QStringList singleLevel = {QStringLiteral("W_A"), QStringLiteral("Z_A"), QStringLiteral("X_A"),
                                            QStringLiteral("Y_A")};
    if (singleLevel.contains(TableCode)) {
        QStringList keys = field->keyList(), names = field->pickList();
        field->setPickEntries(keys << QStringLiteral("binname"), names << QStringLiteral("附件名称"));
    }
    OpenQuery(*Qry1, QStringLiteral("select * from s_query where stable=:stable order by ino"),
              {{QStringLiteral("stable"), TableCode}});
}

void Tfrm_sys_query::Qry1NewRecord()
{
    Qry1->fieldByName(QStringLiteral("STABLE")).setValue(TableCode);
}

void ShowQueryConditions(int formColor, int gridColor, const QString &tableCode)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_query dialog;
    dialog.TableCode = tableCode;
    dialog.showModal(formColor, gridColor);
}
