#include "sys_tree.h"

#include "band_pictures.h"
#include "core/base_func.h"
#include "core/settings_services.h"
#include "db/db_error.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kLevels = 5;
}

Tfrm_sys_tree::Tfrm_sys_tree(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_tree"));
    setWindowTitle(QStringLiteral("设置树层次显示顺序"));
    hideButton(tlbAdd);
    hideButton(tlbEdit);
    tbs1->setVisible(false);

    // The band keeps its own colour whatever the opener's theme.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(94);
    Panel1->setAutoFillBackground(true);
    QPalette band = Panel1->palette();
    band.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    Panel1->setPalette(band);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(BandPictures::treeLevels());
    Image1->setFixedSize(100, 64);
    auto *text = new QLabel(QStringLiteral("主界面左边树提供五个层次显示，位置如图所示。\n"
                                           "可以自定义设置，1  表示第一层显示字段。\n"
                                           "树节点生成是根据数据记录智能自动生成的，\n"
                                           "用户增加、维护数据记录，树节点自动变化的。"),
                            Panel1);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(Image1);
    row->addSpacing(8);
    row->addWidget(text, 1);
    addBand(Panel1);

    DbGridColumn *ino = addReadOnlyColumn(QStringLiteral("INO"), QStringLiteral("序号"), 60);
    ino->setVisible(false);
    addPickColumn(QStringLiteral("SFIELD"), QStringLiteral("字段名称"), 218);
    dbgrid1->setOption(DbGrid::ShowRecNo, true);
    dbgrid1->setOption(DbGrid::ColumnResize, false);
    setRowHeights(25, 25);
    setFixedSize(507, 509);
}

void Tfrm_sys_tree::FormShow()
{
    Tfrm_base_dbform::FormShow();
    const QVariantMap table{{QStringLiteral("stable"), TableCode}};

    // Every level 1 to 5 has its row. A missing one is added unused (no column): adding a
    // row must not switch a level on by itself.
    if (!OpenQuery(*Qry, QStringLiteral("select INO from s_tree where stable=:stable"), table))
        return;
    QList<int> present;
    for (; !Qry->eof(); Qry->next())
        present << Qry->field(0).asInteger();
    Qry->close();
    try {
        for (int level = 1; level <= kLevels; ++level)
            if (!present.contains(level))
                ExecQuery(*Qry, QStringLiteral("insert into S_TREE(INO,SFIELD,STABLE) values(:ino,'',:stable)"),
                          {{QStringLiteral("ino"), level}, {QStringLiteral("stable"), TableCode}});
    } catch (const db::DbError &) {
        return; // reported; the grid stays empty
    }

    fillShownColumns(dbgrid1->columnByFieldName(QStringLiteral("SFIELD")), {TableCode});
    OpenQuery(*Qry1, QStringLiteral("select * from s_tree where stable=:stable order by ino"), table);
}

void Tfrm_sys_tree::tlbDelClick()
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (!Qry1->isEditing())
        Qry1->edit();
    Qry1->fieldByName(QStringLiteral("SFIELD")).setValue(QString());
}

void ShowTreeLevels(int formColor, int gridColor, const QString &tableCode)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_tree dialog;
    dialog.TableCode = tableCode;
    dialog.showModal(formColor, gridColor);
}
