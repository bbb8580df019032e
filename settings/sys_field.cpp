#include "sys_field.h"

#include "core/app_icons.h"
#include "core/archive_application.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "db/db_error.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <vector>

namespace {

// Highest position of a generic column: a move down stops there.
constexpr int kLastPosition = kGenericColumnCount;

const QString kRowsStatement = QStringLiteral("select * from S_FIELD where stable=:stable order by ino");

} // namespace

Tfrm_sys_field::Tfrm_sys_field(QWidget *parent) : SettingsGridDialog(parent)
{
    setObjectName(QStringLiteral("Tfrm_sys_field"));
    setWindowTitle(QStringLiteral("设置列字段"));

    tlbAdd->setText(QStringLiteral("修改"));
    tlbAdd->setIcon(AppIcon(QStringLiteral("edit")));
    tlbEdit->setText(QStringLiteral("上移"));
    tlbEdit->setIcon(AppIcon(QStringLiteral("up")));
    tlbDel->setText(QStringLiteral("下移"));
    tlbDel->setIcon(AppIcon(QStringLiteral("down")));

    DbGridColumn *ino = addTextColumn(QStringLiteral("INO"), QStringLiteral("显示序号"), 33, Qt::AlignHCenter);
    ino->setVisible(false);
    addTextColumn(QStringLiteral("SFIELDNAME1"), QStringLiteral("字段自定义名称"), 84);
    addCheckColumn(QStringLiteral("IDISPLAY"), QStringLiteral("增加修改界面是否显示"), 84);
    addCheckColumn(QStringLiteral("INOTNULL"), QStringLiteral("内容不能为空"), 53);
    DbGridColumn *newType = addPickColumn(QStringLiteral("INEWTYPE"), QStringLiteral("增加记录默认值"), 71,
                                          {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                                          {QStringLiteral("重复"), QStringLiteral("递增"), QStringLiteral("空值")});
    newType->setDropDownOnEntry(true);
    addCheckColumn(QStringLiteral("IEASY"), QStringLiteral("是否支持快捷录入"), 70);
    addReadOnlyColumn(QStringLiteral("SFIELDNAME"), QStringLiteral("系统内部名称"), 55);
    addReadOnlyColumn(QStringLiteral("SFIELD"), QStringLiteral("打印模板中名称"), 68);
    addReadOnlyColumn(QStringLiteral("SREMARK"),
                      QStringLiteral("使用说明（上移与下移可以设置字段在增加与修改中显示顺序）"), 478);
    for (DbGridColumn *column : dbgrid1->columns())
        column->setTitleAlignment(Qt::AlignHCenter);

    dbgrid1->setTitleHeight(44);
    dbgrid1->setOption(DbGrid::RowSizing, true);
    setFixedSize(1006, 688);
}

void Tfrm_sys_field::FormShow()
{
    Tfrm_base_dbform::FormShow();
    OpenQuery(*Qry1, kRowsStatement, {{QStringLiteral("stable"), TableCode}});
}

void Tfrm_sys_field::tlbAddClick()
{
    Tfrm_base_dbdialog::tlbEditClick();
}

void Tfrm_sys_field::tlbEditClick()
{
    moveColumn(-1);
}

void Tfrm_sys_field::tlbDelClick()
{
    moveColumn(+1);
}

void Tfrm_sys_field::tlbSaveClick()
{
    SaveDefinitions();
}

void Tfrm_sys_field::tbExitClick()
{
    if (SaveDefinitions())
        Tfrm_base_dbdialog::tbExitClick();
}

// Swaps the positions a and a+step (counted in position order) in one transaction, then shows
// the moved column at its new place.
void Tfrm_sys_field::moveColumn(int step)
{
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    // The moves work on the stored rows: a pending cell edit is stored first.
    if (!postPending())
        return;
    const int a = Qry1->fieldByName(QStringLiteral("INO")).asInteger();
    if ((step < 0 && a == 1) || (step > 0 && a == kLastPosition))
        return;
    if (!OpenQuery(*Qry, QStringLiteral("select IID from S_FIELD where stable=:stable order by ino"),
                   {{QStringLiteral("stable"), TableCode}}))
        return;
    std::vector<qint64> keys;
    for (; !Qry->eof(); Qry->next())
        keys.push_back(Qry->field(0).asLargeInt());
    Qry->close();

    const int from = a;        // position of the moved column
    const int to = a + step;   // position it moves to
    db::Connection *con = Qry->connection();
    con->beginTrans();
    try {
        const auto give = [this, &keys](int position, int ino) {
            if (position < 1 || position > int(keys.size()))
                return;
            ExecQuery(*Qry, QStringLiteral("update S_FIELD set INO=:ino where IID=:iid"),
                      {{QStringLiteral("ino"), ino}, {QStringLiteral("iid"), keys[std::size_t(position - 1)]}});
        };
        give(to, from);
        give(from, to);
        con->commitTrans();
    } catch (const db::DbError &) {
        con->rollbackTrans(); // reported by ExecQuery; both rows keep their places
        return;
    }
    reopenAt(to);
}

bool Tfrm_sys_field::SaveDefinitions()
{
    // (The grid's cell editor hands over what it holds before the post.)
    if (!postPending())
        return false;
    const int p = Qry1->isActive() && !Qry1->isEmpty() ? Qry1->fieldByName(QStringLiteral("INO")).asInteger() : 0;
    if (!renumber())
        return false;
    refreshCaptions();
    reopenAt(p);
    return true;
}

// The shown columns first, each group in its present order, numbered 1, 2, …; all of it or
// nothing.
bool Tfrm_sys_field::renumber()
{
    if (!OpenQuery(*Qry,
                   QStringLiteral("select IID from S_FIELD where stable=:stable order by idisplay desc, ino"),
                   {{QStringLiteral("stable"), TableCode}}))
        return false;
    std::vector<qint64> keys;
    for (; !Qry->eof(); Qry->next())
        keys.push_back(Qry->field(0).asLargeInt());
    Qry->close();

    db::Connection *con = Qry->connection();
    con->beginTrans();
    try {
        int n = 0;
        for (const qint64 key : keys)
            ExecQuery(*Qry, QStringLiteral("update S_FIELD set INO=:ino where IID=:iid"),
                      {{QStringLiteral("ino"), ++n}, {QStringLiteral("iid"), key}});
        con->commitTrans();
    } catch (const db::DbError &) {
        con->rollbackTrans();
        return false;
    }
    return true;
}

// The display names of the table's generic columns go into the category's caption cache at
// once, so windows opened from now on show them.
void Tfrm_sys_field::refreshCaptions()
{
    if (!isTableCode(TableCode))
        return;
    const int category = categoryIndex(TableCode.at(0));
    const QChar level = TableCode.at(2);
    CategoryCache &cache = Globals().Cache[std::size_t(category)];
    auto &captions = level == QLatin1Char('B') ? cache.CaptionsB : cache.Captions;
    if (!OpenQuery(*Qry, QStringLiteral("select SFIELD,SFIELDNAME1 from S_FIELD where STABLE=:stable"),
                   {{QStringLiteral("stable"), TableCode}}))
        return;
    for (; !Qry->eof(); Qry->next()) {
        const int index = genericColumnIndex(level, Qry->field(0).asString());
        if (index >= 0)
            captions[std::size_t(index)] = Qry->field(1).asString();
    }
    Qry->close();
}

void Tfrm_sys_field::reopenAt(int ino)
{
    if (!OpenQuery(*Qry1, kRowsStatement, {{QStringLiteral("stable"), TableCode}}))
        return;
    if (ino > 0)
        Qry1->locate(QStringLiteral("INO"), ino);
}

void ShowFieldDefinitions(int formColor, int gridColor, const QString &tableCode)
{
    if (!HasSettingsRight())
        return;
    Tfrm_sys_field dialog;
    dialog.TableCode = tableCode;
    dialog.showModal(formColor, gridColor);
}
