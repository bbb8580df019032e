#include "two_level_window.h"

#include "core/base_dm.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/win_color.h"
#include "db/db_error.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Sums under the integer and number columns; the text of every column from the integers on wraps.
void setUpTwoLevelGrid(DbGrid *grid, QChar level)
{
    const int firstInteger = genericColumnIndex(level, QString(level) + QStringLiteral("I01"));
    const int firstCode = genericColumnIndex(level, QString(level) + QStringLiteral("C01"));
    for (DbGridColumn *column : grid->columns()) {
        const int index = genericColumnIndex(level, column->fieldName());
        if (index >= firstInteger)
            column->setWordWrap(true);
        if (index >= firstInteger && index < firstCode)
            column->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    }
}

} // namespace

TwoLevelWindow::TwoLevelWindow(Category category, QWidget *parent) : CategoryWindow(category, parent)
{
    Qry2 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry2->setObjectName(QStringLiteral("Qry2"));
    Qry2->setSql(QStringLiteral("select * from   %1 a where 1=1").arg(itemTableCode()));
    ds2 = new db::DataSource(Qry2, this);
    ds2->setObjectName(QStringLiteral("ds2"));
    ds2->setAutoEdit(false);

    // The item grid with the attachment box at its right, below the volume grid.
    pnlfile = new QFrame(pnlmain);
    pnlfile->setObjectName(QStringLiteral("pnlfile"));
    pnlfile->setFrameShape(QFrame::NoFrame);
    dbgrid2 = new DbGrid(pnlfile);
    dbgrid2->setObjectName(QStringLiteral("dbgrid2"));
    dbgrid2->setDataSet(Qry2);
    dbgrid2->setReadOnly(true);
    AddGenericColumns(dbgrid2, QLatin1Char('B'));
    dbgrid2->assignLookFrom(*dbgrid1);
    dbgrid2->setOptions(DbGrid::RowSelect | DbGrid::HighlightFocus | DbGrid::ColumnResize | DbGrid::ColumnMove
                        | DbGrid::RowSizing);
    dbgrid2->setDefaultRowHeight(dbgrid1->defaultRowHeight());
    dbgrid2->setSelectedRowColor(fromWinColor(edtColorS->color()));
    connect(edtColorS, &ColorCarrier::colorChanged, dbgrid2,
            [this](int bgr) { dbgrid2->setSelectedRowColor(fromWinColor(bgr)); });
    setUpTwoLevelGrid(dbgrid1, QLatin1Char('A'));
    setUpTwoLevelGrid(dbgrid2, QLatin1Char('B'));

    auto *file = new QHBoxLayout(pnlfile);
    file->setContentsMargins(0, 0, 0, 0);
    file->setSpacing(0);
    file->addWidget(dbgrid2, 1);
    spl1 = new PanelSplitter(pnlfj, Qt::Horizontal, -1, pnlfile);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setPanelSize(122);
    file->addWidget(spl1);
    file->addWidget(pnlfj);

    auto *main = static_cast<QVBoxLayout *>(pnlmain->layout());
    spl2 = new PanelSplitter(dbgrid1, Qt::Vertical, +1, pnlmain);
    spl2->setObjectName(QStringLiteral("spl2"));
    spl2->setPanelSize(435);
    m_volumeSplitter = spl2;
    main->setStretchFactor(dbgrid1, 0);
    main->addWidget(spl2);
    main->addWidget(pnlfile, 1);

    connect(Qry1, &db::Query::afterScroll, this, [this] { Qry1AfterScroll(); });
    // The attachments are those of the current item.
    attachments->setOwner(Qry2, QStringLiteral("BIID"));
}

QString TwoLevelWindow::itemTableCode() const
{
    return QString(categoryPrefix(category())) + QStringLiteral("_B");
}

void TwoLevelWindow::FormCreate()
{
    CategoryWindow::FormCreate();
    ItemBaseSql = Qry2->sql() + QStringLiteral("\r\n");
}

void TwoLevelWindow::FormShow()
{
    CategoryWindow::FormShow();
    dbgrid2->setTitleHeight(dbgrid1->titleHeight());
    dbgrid2->setFixedColor(dbgrid1->fixedColor());
    dbgrid2->setOddRowColor(dbgrid1->oddRowColor());
    dbgrid2->setEvenRowColor(dbgrid1->evenRowColor());
    dbgrid2->setFont(dbgrid1->font());
    dbgrid2->setTitleFont(dbgrid1->titleFont());
    dbgrid2->setFlat(dbgrid1->isFlat());
}

void TwoLevelWindow::LoadCodeLists()
{
    CategoryWindow::LoadCodeLists();
    const QString p = categoryPrefix(category());
    for (DbGridColumn *column : dbgrid2->columns()) {
        const QString name = column->fieldName().toUpper();
        if (name.startsWith(QLatin1String("BC")) && genericColumnIndex(QLatin1Char('B'), name) >= 0)
            FillColumnPickList(column, *Qry, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(name, p));
    }
}

void TwoLevelWindow::ApplyFieldCaptions()
{
    CategoryWindow::ApplyFieldCaptions();
    const CategoryCache &cache = Globals().Cache[std::size_t(category())];
    for (DbGridColumn *column : dbgrid2->columns()) {
        const int index = genericColumnIndex(QLatin1Char('B'), column->fieldName().toUpper());
        if (index >= 0)
            column->setTitle(cache.CaptionsB[std::size_t(index)]);
    }
}

void TwoLevelWindow::ApplyColumnAlignment()
{
    CategoryWindow::ApplyColumnAlignment();
    applyAlignment(dbgrid2, itemTableCode());
}

void TwoLevelWindow::ApplyItemColumnVisibility()
{
    applyVisibility(dbgrid2, itemTableCode());
}

void TwoLevelWindow::ApplyControlColors()
{
    const int c = edtColorbg2->color();
    dbgrid1->setColor(fromWinColor(c));
    dbgrid2->setColor(fromWinColor(c));
    CategoryWindow::ApplyControlColors();
    paintControl(spl2, c);
    dbgrid2->assignLookFrom(*dbgrid1);
}

void TwoLevelWindow::beforeCatalogueQuery()
{
    // N clears the tick of every volume before each query (only rows that carry one are written).
    if (category() == Category::N)
        ExecQuery(*Qry, QStringLiteral("update N_A set AISE=0 where AISE<>0"));
}

void TwoLevelWindow::afterCatalogueQuery(bool opened)
{
    // An open volume query has read its first volume's items already.
    if (!opened)
        OpenItemQuery();
}

void TwoLevelWindow::Qry1AfterScroll()
{
    OpenItemQuery();
}

void TwoLevelWindow::OpenItemQuery()
{
    if (!isCreated())
        return;
    const QVariant volume = Qry1->isActive() && !Qry1->isEmpty() ? Qry1->fieldByName(QStringLiteral("AIID")).value()
                                                                  : QVariant();
    if (!volume.isValid() || volume.isNull()) {
        OpenQuery(*Qry2, ItemBaseSql + QStringLiteral(" and 1<>1"));
        return;
    }
    OpenQuery(*Qry2, ItemBaseSql + QStringLiteral(" and a.AIID=:aiid") + Globals().Cache[std::size_t(category())].OrderByB,
              {{QStringLiteral("aiid"), volume}});
}
