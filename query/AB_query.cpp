#include "AB_query.h"

#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/catalogue_query.h"
#include "core/class_codes.h"
#include "core/query_services.h"
#include "core/report_services.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 75;
constexpr int kRowHeight = 25;

QStringList joinColumns()
{
    QStringList items;
    for (int i = 0; i < kGenericColumnCount; ++i)
        items << QStringLiteral("b.") + genericColumnName(QLatin1Char('B'), i);
    items << QStringLiteral("b.BIID");
    return items;
}

} // namespace

QString Tfrm_AB_query::WindowClassName(Category c)
{
    return QStringLiteral("Tfrm_%1_AB_query").arg(categoryPrefix(c));
}

Tfrm_AB_query::Tfrm_AB_query(Category category, QWidget *parent)
    : Tfrm_base_dbsingle(parent), PropStorageEh1(this, Globals().UiIniPath, WindowClassName(category)),
      m_category(category)
{
    setObjectName(WindowClassName(category));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    mnuEdit->setText(QStringLiteral("文件查询"));

    // One row per item with all columns of its volume; volumes without items are not listed.
    const QString p = categoryPrefix(category);
    Qry1->setSql(QStringLiteral("select a.*,%1\nfrom %2_A a, %2_B b where a.AIID=b.AIID")
                     .arg(joinColumns().join(QLatin1Char(',')), p));

    buildActions();
    buildPanels();
    buildGrid();
    volumeFields = std::make_unique<QueryPanel>(pnlQuery, category, this, QLatin1Char('A'));
    itemFields = std::make_unique<QueryPanel>(pnlQuery, category, nullptr, QLatin1Char('B'));
    tree = std::make_unique<CatalogueTree>(tv1, category, *Qry, *volumeFields);
    tree->setClassCodeSink([this](const QString &code, const QString &) { TreeAS15 = code; });
    // A class picked in the panel's combo filters as a click on its node does. (A click sets
    // the combo first and then TreeAS15, so a node the combo does not list still counts.)
    connect(volumeFields->dbcbAS15, &DbComboBox::valueChanged, this,
            [this] { TreeAS15 = volumeFields->dbcbAS15->value(); });
    registerStoredProperties();
}

Tfrm_AB_query::~Tfrm_AB_query() = default;

// --- construction -------------------------------------------------------------------------

void Tfrm_AB_query::buildActions()
{
    auto make = [this](const char *name, const QString &caption, const char *icon, auto handler) {
        QAction *a = addListAction(QLatin1String(name), caption, QLatin1String(icon));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    actSetQuery = make("actSetQuery", QStringLiteral("设置显示查询条件"), "settings", [this] { actSetQueryExecute(); });
    actSetTree = make("actSetTree", QStringLiteral("设置树型层次显示顺序"), "tree", [] {});
    actSetTree->setVisible(false); // the window has no command for the tree levels
    actSetDisplayTree = make("actSetDisplayTree", QStringLiteral("显示树型层次"), "", [this] {
        actSetDisplayTreeExecute();
    });
    actSetDisplayTree->setCheckable(true);
    actSetDisplayTree->setChecked(true);
    actSetDisplayTree->setToolTip(QStringLiteral("显示树型层次"));
    actBinSetDisplay = make("actBinSetDisplay", QStringLiteral("显示文件附件"), "", [this] {
        actBinSetDisplayExecute();
    });
    actBinSetDisplay->setCheckable(true);
    actBinSetDisplay->setChecked(true);
    actBinOpen = make("actBinOpen", QStringLiteral("打开附件"), "open", [this] { actBinOpenExecute(); });
    actBinSave = make("actBinSave", QStringLiteral("另存附件"), "saveas", [this] { actBinSaveExecute(); });

    // The three views of the list, one marked; the mark is what the layout keeps.
    auto *views = new QActionGroup(this);
    auto view = [this, views](const char *name, const QString &caption, AttachmentPanel::ViewStyle style) {
        auto *a = new QAction(caption, views);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, style] { attachments->SetViewStyle(style); });
        return a;
    };
    mniBinIcoB = view("mniBinIcoB", QStringLiteral("大图标"), AttachmentPanel::ViewStyle::LargeIcons);
    mniBinIcoS = view("mniBinIcoS", QStringLiteral("小图标"), AttachmentPanel::ViewStyle::SmallIcons);
    mniBinIcoL = view("mniBinIcoL", QStringLiteral("列表"), AttachmentPanel::ViewStyle::List);
    mniBinIcoB->setChecked(true);

    // Commands of the list window this one does not offer.
    for (QAction *a : {actAdd, actEdit, actDel, actPrintTable, actSetUser, actSetPassword, actBakDoc})
        a->setVisible(false);
    PrintWithoutMenu();

    pmSet->clear();
    pmSet->addAction(actSetColDisplay);
    pmSet->addAction(actSetQuery);
    pmSet->addSeparator();
    pmSet->addAction(actSetDisplayTree);
    // The attachment list's popup hides with the list: here the list can be shown again.
    pmSet->addAction(actBinSetDisplay);
    pmSet->addAction(actSetOrder);
    pmSet->addAction(actSetUI);
    pmSet->addSeparator();
    pmSet->addAction(actSetDoQuery);
}

void Tfrm_AB_query::buildPanels()
{
    pnlTree = CatalogueTree::MakePanel(this, tv1);
    connect(tv1, &QTreeWidget::itemExpanded, this, &Tfrm_AB_query::tv1Expanding);
    connect(tv1, &QTreeWidget::itemClicked, this, [this] { tv1Click(); });

    buildAttachmentPanel();
    spl1 = new PanelSplitter(pnlfj, Qt::Vertical, -1, pnlmain);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setPanelSize(122);
    auto *main = static_cast<QVBoxLayout *>(pnlmain->layout());
    main->addWidget(spl1);
    main->addWidget(pnlfj);
    main->setStretchFactor(dbgrid1, 1);

    // The tree at the left of the grid, in the base's place of pnlmain.
    spl111 = PlaceAtLeftOf(pnlmain, pnlTree, 200, pnlBody);
}

void Tfrm_AB_query::buildAttachmentPanel()
{
    pnlfj = new QFrame(pnlmain);
    pnlfj->setObjectName(QStringLiteral("pnlfj"));
    pnlfj->setFrameShape(QFrame::NoFrame);
    lv1 = new QListWidget(pnlfj);
    lv1->setObjectName(QStringLiteral("lv1"));
    auto *l = new QVBoxLayout(pnlfj);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(lv1);
    attachments = new AttachmentPanel(*this, m_category, lv1);
    attachments->setOwner(Qry1, QStringLiteral("BIID"));

    // Only opening and saving copies here: attachments are added and deleted in the category
    // window.
    pmBin = new QMenu(this);
    pmBin->setObjectName(QStringLiteral("pmBin"));
    pmBin->addActions({actBinOpen, actBinSave});
    pmBin->addSeparator();
    QMenu *arrange = pmBin->addMenu(QStringLiteral("排列图标"));
    arrange->setObjectName(QStringLiteral("mniN4"));
    arrange->addActions({mniBinIcoB, mniBinIcoS, mniBinIcoL});
    pmBin->addAction(actBinSetDisplay);
    connect(pmBin, &QMenu::aboutToShow, this, [this] { attachments->UpdateCommands(); });
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmBin->popup(lv1->viewport()->mapToGlobal(pos)); });
    connect(lv1, &QListWidget::itemDoubleClicked, this, [this] { lv1DblClick(); });
}

void Tfrm_AB_query::buildGrid()
{
    dbgrid1->setPopupMenu(nullptr);
    dbgrid1->setOption(DbGrid::RowSelect);
    dbgrid1->setDefaultRowHeight(kRowHeight);
    dbgrid1->setTitleHeight(kRowHeight);
    for (const QChar level : {QLatin1Char('A'), QLatin1Char('B')}) {
        for (int i = 0; i < kGenericColumnCount; ++i) {
            const QString name = genericColumnName(level, i);
            DbGridColumn *col = dbgrid1->addColumn(name, name, kColumnWidth);
            const QChar type = name.at(1);
            if (type == QLatin1Char('I') || type == QLatin1Char('F'))
                col->setFooterValueType(DbGridColumn::FooterValueType::Sum);
            if (type == QLatin1Char('I') || type == QLatin1Char('F') || type == QLatin1Char('C'))
                col->setAlignment(Qt::AlignLeft);
        }
    }
}

void Tfrm_AB_query::registerStoredProperties()
{
    FormStateStorage &s = PropStorageEh1;
    for (const char *toggle : {"actBinSetDisplay", "actSetDisplayTree", "actSetDoQuery", "mniBinIcoB", "mniBinIcoL",
                               "mniBinIcoS"})
        s.addProperty(QLatin1String(toggle), QStringLiteral("checked"));
    // The grid's columns and row height only: its look comes from the category window.
    s.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("columnState"));
    s.addProperty(QString(), QStringLiteral("attachmentHeight"));
    s.addProperty(QString(), QStringLiteral("treeWidth"));
}

// --- creation and show --------------------------------------------------------------------

void Tfrm_AB_query::FormCreate()
{
    Tfrm_base_dbsingle::FormCreate();
    PropStorageEh1.setIniPath(Globals().UiIniPath);
    attachments->setControls({actBinSetDisplay, {actBinOpen, actBinSave}, pnlfj, spl1, nullptr, nullptr});
    FillCombinedCodeCombos();
    SetCombinedCaptions();
    LayoutCombinedQueryPanel();
    ApplyCombinedRights();
    BuildTreeRoot();
}

void Tfrm_AB_query::FormShow()
{
    Tfrm_base_dbsingle::FormShow();
    ApplyCombinedLook();
    ApplyVolumeColumnVisibility();
    ApplyItemColumnVisibility();
    if (actSetDoQuery->isChecked()) {
        try {
            BuildCombinedQuery();
        } catch (const SilentAbort &) {
        }
    }
    applyPanelsShown();
    applyAttachmentPanel();
}

void Tfrm_AB_query::applyPanelsShown()
{
    pnlfj->setVisible(actBinSetDisplay->isChecked());
    spl1->setVisible(actBinSetDisplay->isChecked());
    pnlTree->setVisible(actSetDisplayTree->isChecked());
    spl111->setVisible(actSetDisplayTree->isChecked());
}

void Tfrm_AB_query::applyAttachmentPanel()
{
    attachments->SetViewStyleFromMarks(mniBinIcoB, mniBinIcoS, mniBinIcoL);
    attachments->Refresh();
}

// --- routines -----------------------------------------------------------------------------

void Tfrm_AB_query::FillCombinedCodeCombos()
{
    const AppGlobals &g = Globals();
    const QString p = categoryPrefix(m_category);
    for (QueryPanel *fields : {volumeFields.get(), itemFields.get()}) {
        const QChar level = fields->level();
        for (int n = 1; n <= 10; ++n) {
            const QString col = QStringLiteral("%1C%2").arg(level).arg(n, 2, 10, QLatin1Char('0'));
            FillCombo(*Qry, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(col, p),
                      fields->combo(genericColumnIndex(level, col)), true);
        }
    }
    if (g.ClassMode[std::size_t(m_category)])
        FillClassCombo(*Qry, m_category, volumeFields->dbcbAS15, false);

    for (DbGridColumn *col : dbgrid1->columns()) {
        const QString name = col->fieldName().toUpper();
        const QChar level = name.at(0);
        const int index = genericColumnIndex(level, name);
        if (index < 0)
            continue;
        QueryPanel *fields = level == QLatin1Char('A') ? volumeFields.get() : itemFields.get();
        if (name.at(1) == QLatin1Char('C'))
            FillColumnPickListFromStrings(col, fields->combo(index)->items());
        else if (name == QLatin1String("AS15") && g.ClassMode[std::size_t(m_category)])
            FillColumnPickListFromStrings(col, volumeFields->dbcbAS15->items());
    }
}

void Tfrm_AB_query::SetCombinedCaptions()
{
    const CategoryCache &cache = Globals().cache(m_category);
    for (DbGridColumn *col : dbgrid1->columns()) {
        const QString name = col->fieldName().toUpper();
        const QChar level = name.at(0);
        const int index = genericColumnIndex(level, name);
        if (index < 0)
            continue;
        const QString caption =
            level == QLatin1Char('A') ? cache.Captions[std::size_t(index)] : cache.CaptionsB[std::size_t(index)];
        col->setTitle(caption);
        (level == QLatin1Char('A') ? volumeFields : itemFields)->label(index)->setText(caption);
    }
}

void Tfrm_AB_query::LayoutCombinedQueryPanel()
{
    int width = m_screenWidth;
    if (width <= 0)
        width = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1366;
    volumeFields->layout(*Qry, width, btnClearQuery, btnDoQuery, {0, 4, true});
    itemFields->layout(*Qry, width, nullptr, nullptr, {2, 4, false});
    pnlToolBar->adjustSize();
}

void Tfrm_AB_query::grant(QAction *action, int right)
{
    action->setVisible(right == 1);
    action->setEnabled(right == 1);
}

void Tfrm_AB_query::ApplyCombinedRights()
{
    const UserRights &r = Globals().UserRights;
    grant(actExport, r.irexport);
    grant(actExportMSExcel, r.irexport);
    grant(actExportWPSExcel, r.irexport);
    grant(actPrint, r.irprint);
    grant(actSetOrder, r.irset);
    grant(actSetQuery, r.irset);
    actSetTree->setEnabled(r.irset == 1); // its menu item stays hidden
    grant(actBinOpen, r.irbin);
    grant(actBinSave, r.ir1);
}

void Tfrm_AB_query::ApplyCombinedLook()
{
    const QColor control = fromWinColor(edtColorbg2->color());
    dbgrid1->setColor(control);
    QList<QWidget *> painted{tv1, lv1, spl1, spl111};
    painted << volumeFields->editors() << itemFields->editors();
    for (QWidget *w : painted) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, control);
        p.setColor(QPalette::Window, control);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
}

void Tfrm_AB_query::ApplyVolumeColumnVisibility()
{
    applyColumnVisibility(QStringLiteral("%1_A").arg(categoryPrefix(m_category)));
}

void Tfrm_AB_query::ApplyItemColumnVisibility()
{
    applyColumnVisibility(QStringLiteral("%1_B").arg(categoryPrefix(m_category)));
}

void Tfrm_AB_query::applyColumnVisibility(const QString &table)
{
    // Shown exactly as S_FIELD says; a column without a row keeps its stored visibility.
    if (!OpenQuery(*Qry, QStringLiteral("select * from S_FIELD where STABLE=:t"), {{QStringLiteral("t"), table}}))
        return;
    for (; !Qry->eof(); Qry->next()) {
        DbGridColumn *col = dbgrid1->columnByFieldName(Qry->fieldByName(QStringLiteral("SFIELD")).asString(),
                                                       Qt::CaseSensitive);
        if (col)
            col->setVisible(Qry->fieldByName(QStringLiteral("IDISPLAY")).asString() == QLatin1String("1"));
    }
}

void Tfrm_AB_query::BuildTreeRoot()
{
    tree->BuildTreeRoot();
}

void Tfrm_AB_query::BuildCombinedQuery()
{
    // A field that holds no number ends the command here, with its message.
    SqlConditions where;
    AddPanelConditions(*volumeFields, where, false);
    AddPanelConditions(*itemFields, where, false);
    AddClassConditions(m_category, TreeAS15, where);
    const QString orderBy = Globals().cache(m_category).OrderByAB;
    const bool opened = OpenQuery(*Qry1, BaseSql + where.text + orderBy, where.params);
    // The conditions of the rows on screen: none after a failed statement.
    WhereSql = opened ? where : SqlConditions{QStringLiteral(" and 1<>1"), {}};
    if (!opened)
        stbMain->setPanelText(0, QStringLiteral("符合查询条件的记录共有%1条").arg(0));
    attachments->Refresh();
}

// --- handlers -----------------------------------------------------------------------------

void Tfrm_AB_query::actDoQueryExecute()
{
    BuildCombinedQuery();
}

void Tfrm_AB_query::actClearQueryExecute()
{
    Tfrm_base_dbsingle::actClearQueryExecute();
    for (QueryPanel *fields : {volumeFields.get(), itemFields.get()})
        for (int i = 0; i < kGenericColumnCount; ++i)
            if (DbEdit *e = fields->edit(i))
                e->setProperty(QueryPanel::kTreeValueProperty, QVariant());
    TreeAS15.clear();
    volumeFields->dbcbAS15->clear();
}

void Tfrm_AB_query::actSetOrderExecute()
{
    if (Globals().UserRights.irset != 1)
        return;
    const QString key = QStringLiteral("%1_AB").arg(categoryPrefix(m_category));
    ShowSortOrder(edtColorbg1->color(), edtColorbg2->color(), key);
    Globals().cache(m_category).OrderByAB = BuildOrderBy(*Qry, key);
    if (Qry1->isActive())
        BuildCombinedQuery();
}

void Tfrm_AB_query::actSetQueryExecute()
{
    if (Globals().UserRights.irset != 1)
        return;
    ShowQueryConditions(edtColorbg1->color(), edtColorbg2->color(),
                        QStringLiteral("%1_B").arg(categoryPrefix(m_category)));
    LayoutCombinedQueryPanel();
}

void Tfrm_AB_query::actPrintExecute()
{
    Tfrm_base_dbsingle::actPrintExecute();
    if (Globals().UserRights.irprint != 1 || !Qry1->isActive() || Qry1->recordCount() == 0)
        return;
    // Landscape, the grid scaled to the page's width, 15 mm margins, a heading and no footer.
    report::GridPrintOptions options;
    options.heading = QStringLiteral("文件信息");
    options.headingFamily = QStringLiteral("宋体");
    options.headingSize = 12;
    options.fitToPageWidth = true;
    options.orientation = report::GridPrintOptions::Orientation::Landscape;
    options.margins = QMarginsF(15, 15, 15, 15);
    options.pageNumbers = false;
    PrintGrid(*dbgrid1, options, this);
}

void Tfrm_AB_query::actExportMSExcelExecute()
{
    if (Globals().UserRights.irexport == 1)
        Tfrm_base_dbsingle::actExportMSExcelExecute();
}

void Tfrm_AB_query::actExportWPSExcelExecute()
{
    if (Globals().UserRights.irexport == 1)
        Tfrm_base_dbsingle::actExportWPSExcelExecute();
}

void Tfrm_AB_query::actSetUIExecute()
{
    Tfrm_base_dbsingle::actSetUIExecute();
    ApplyCombinedLook();
}

void Tfrm_AB_query::actSetDisplayTreeExecute()
{
    pnlTree->setVisible(actSetDisplayTree->isChecked());
    spl111->setVisible(actSetDisplayTree->isChecked());
}

void Tfrm_AB_query::actBinSetDisplayExecute()
{
    pnlfj->setVisible(actBinSetDisplay->isChecked());
    spl1->setVisible(actBinSetDisplay->isChecked());
    attachments->Refresh();
}

void Tfrm_AB_query::actBinOpenExecute()
{
    if (Globals().UserRights.irbin == 1)
        attachments->Open();
}

void Tfrm_AB_query::actBinSaveExecute()
{
    if (Globals().UserRights.ir1 == 1)
        attachments->SaveCopy();
}

void Tfrm_AB_query::lv1DblClick()
{
    if (actBinOpen->isVisible())
        actBinOpenExecute();
}

void Tfrm_AB_query::tv1Expanding(QTreeWidgetItem *node)
{
    tree->Expand(node);
}

void Tfrm_AB_query::tv1Click()
{
    QTreeWidgetItem *node = tv1->currentItem();
    if (!node || IsPlaceholder(node))
        return;
    actClearQueryExecute();
    tv1->setCurrentItem(node);
    tree->ApplyNode(node);
    BuildCombinedQuery();
}

void ShowCombinedQuery(Category c, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor)
{
    if (!isTwoLevel(c))
        return;
    std::unique_ptr<Tfrm_AB_query> window(new Tfrm_AB_query(c));
    window->ensureCreated();
    window->setFormColor(formColor);
    if (sourceGrid) {
        window->dbgrid1->assignLookFrom(*sourceGrid);
        window->dbgrid1->setDefaultRowHeight(kRowHeight);
    }
    window->edtColorbg1->setColor(formColor);
    window->edtColorbg2->setColor(controlColor);
    window->edtColorS->setColor(selectedRowColor);
    window->exec();
}
