/*
 * Edits the rows of one query, Qry1, which the grid, the toolbar slots and ds1 share. The
 * constructor builds and wires the parts, FormShow opens the query, and a click on an editing
 * button then becomes a call on Qry1 when its state allows it. State changes come back through ds1
 * to ds1StateChange, which sets whether save and undo can be clicked. Qry1 gets no SQL here, so it
 * needs its statement before the dialog is shown.
 */
#include "base_dbdialog.h"

#include "app_icons.h"
#include "base_func.h"
#include "base_dm.h"
#include "win_color.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

Tfrm_base_dbdialog::Tfrm_base_dbdialog(QWidget *parent) : Tfrm_base_dbform(parent)
{
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    // Separate from the Qry of the base form, so a statement run on that one leaves the grid's
    // rows alone. Without frm_base_dm it is made with no connection.
    Qry1 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    ds1 = new db::DataSource(Qry1, this);
    ds1->setObjectName(QStringLiteral("ds1"));

    tbmain = new QToolBar(this);
    tbmain->setObjectName(QStringLiteral("tbmain"));
    tbmain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbmain->setIconSize(QSize(24, 24));
    auto addButton = [this](const char *name, const QString &caption, const char *icon) {
        QAction *a = tbmain->addAction(AppIcon(QLatin1String(icon)), caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    tlbAdd = addButton("tlbAdd", QStringLiteral("增加"), "add");
    tlbEdit = addButton("tlbEdit", QStringLiteral("修改"), "edit");
    tlbDel = addButton("tlbDel", QStringLiteral("删除"), "delete");
    tbs1 = tbmain->addSeparator();
    tlbSave = addButton("tlbSave", QStringLiteral("保存"), "save");
    tlbUndo = addButton("tlbUndo", QStringLiteral("撤消"), "undo");
    tbs33 = tbmain->addSeparator();
    tbExit = addButton("tbExit", QStringLiteral("关闭"), "close");

    dbgrid1 = new DbGrid(this);
    dbgrid1->setObjectName(QStringLiteral("dbgrid1"));
    dbgrid1->setDataSet(Qry1);
    dbgrid1->setReadOnly(false); // cells edit the existing rows; rows come and go by the toolbar
    dbgrid1->setTitleFont(GridTitleFont());
    dbgrid1->setFooterFont(GridTitleFont());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbmain);
    layout->addWidget(dbgrid1, 1);

    // The slots are virtual, so a derived dialog changes what a button does by overriding its
    // slot, without connecting again.
    connect(tlbAdd, &QAction::triggered, this, &Tfrm_base_dbdialog::tlbAddClick);
    connect(tlbEdit, &QAction::triggered, this, &Tfrm_base_dbdialog::tlbEditClick);
    connect(tlbDel, &QAction::triggered, this, &Tfrm_base_dbdialog::tlbDelClick);
    connect(tlbSave, &QAction::triggered, this, &Tfrm_base_dbdialog::tlbSaveClick);
    connect(tlbUndo, &QAction::triggered, this, &Tfrm_base_dbdialog::tlbUndoClick);
    connect(tbExit, &QAction::triggered, this, &Tfrm_base_dbdialog::tbExitClick);
    connect(ds1, &db::DataSource::stateChanged, this, &Tfrm_base_dbdialog::ds1StateChange);
    // Messages about a value a cell refuses name the column by its title.
    connect(Qry1, &db::Query::afterOpen, this, [this] {
        // Runs at each open, so columns added after this constructor are named too. A column
        // without a field or a title is passed over.
        for (const DbGridColumn *column : dbgrid1->columns())
            if (!column->fieldName().isEmpty() && !column->title().isEmpty())
                Qry1->setFieldCaption(column->fieldName(), column->title());
    });
    // Sets the buttons before the first state change arrives. Called from the constructor, it runs
    // this class's version even when a derived class overrides it.
    ds1StateChange();
}

void Tfrm_base_dbdialog::applyColors(int formColor, int gridColor)
{
    setFormColor(formColor);
    // The toolbar's style paints its panel in the button colour: both take the form colour.
    QPalette p = tbmain->palette();
    p.setColor(QPalette::Window, fromWinColor(formColor));
    p.setColor(QPalette::Button, fromWinColor(formColor));
    tbmain->setPalette(p);
    tbmain->setAutoFillBackground(true);
    dbgrid1->setFixedColor(fromWinColor(formColor));
    dbgrid1->setColor(fromWinColor(gridColor));
    // Odd and even rows get the same colour, so the grid shows no stripes.
    dbgrid1->setOddRowColor(fromWinColor(gridColor));
    dbgrid1->setEvenRowColor(fromWinColor(gridColor));
}

void Tfrm_base_dbdialog::FormShow()
{
    Tfrm_base_dbform::FormShow();
    Qry1->open();
}

void Tfrm_base_dbdialog::tlbAddClick()
{
    if (Qry1->isActive())
        Qry1->append();
}

void Tfrm_base_dbdialog::tlbEditClick()
{
    if (Qry1->isActive())
        Qry1->edit();
}

void Tfrm_base_dbdialog::tlbDelClick()
{
    // isActive is tested first, so a closed query is not asked for its rows; without a row the
    // question is not put.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (Confirm(QStringLiteral("删除后将不能再恢复，确认要删除吗？")))
        Qry1->deleteRecord();
}

void Tfrm_base_dbdialog::tlbSaveClick()
{
    // Outside an edit or append there is nothing to post, and the call does nothing.
    if (Qry1->isActive() && Qry1->isEditing())
        Qry1->post();
}

void Tfrm_base_dbdialog::tlbUndoClick()
{
    if (Qry1->isActive())
        Qry1->cancel();
}

void Tfrm_base_dbdialog::tbExitClick()
{
    close();
}

void Tfrm_base_dbdialog::ds1StateChange()
{
    SetSaveUndoEnabled(*Qry1, tlbSave, tlbUndo);
}
