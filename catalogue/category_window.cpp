/*
 * Builds the catalogue window of a category and runs its queries. The constructor lays out the
 * widgets, FormCreate loads code lists, captions and alignments, and FormShow applies titles,
 * colours and visibility and may run the first query. The search button and a tree click both end
 * in BuildCatalogueQuery, which turns the query panel's fields into conditions and opens Qry1, the
 * data set behind the record grid. Qry is a shared work query for lists and settings, so a loop
 * reading it has to finish before another helper opens it.
 */
#include "category_window.h"

#include "single_level_window.h"
#include "two_level_window.h"

#include "core/app_icons.h"
#include "core/base_fillers.h"
#include "core/class_codes.h"
#include "core/base_func.h"
#include "core/catalogue_services.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int kGridRowHeight = 25;
constexpr int kGridTitleHeight = 25;

// Design widths of the grid columns by type; the stored layout overrides them.
int designWidth(const QString &column)
{
    // Has to come before the switch: a name ending in S50 may also have S as its second letter and
    // would then get 100. Otherwise the second letter decides, so AS15 gets 100 and AC10 gets 70.
    if (column.endsWith(QLatin1String("S50")))
        return 240;
    switch (column.at(1).unicode()) {
    case 'S':
        return 100;
    case 'D':
        return 90;
    default:
        return 70;
    }
}

// An unknown code and "0" both return AlignLeft; only ok tells them apart. applyAlignment relies
// on it to leave a column as it is when the stored code is something else.
Qt::Alignment alignmentOf(const QString &code, bool *ok)
{
    *ok = true;
    if (code == QLatin1String("0"))
        return Qt::AlignLeft;
    if (code == QLatin1String("1"))
        return Qt::AlignHCenter;
    if (code == QLatin1String("2"))
        return Qt::AlignRight;
    *ok = false;
    return Qt::AlignLeft;
}

} // namespace

QString CategoryWindow::WindowClassName(Category c)
{
    // A prefix X gives "Tfrm_X_A_main". The constructor uses this as the object name and also
    // hands it to the layout storage, so both change together.
    return QStringLiteral("Tfrm_%1_A_main").arg(categoryPrefix(c));
}

CategoryWindow::CategoryWindow(Category category, QWidget *parent)
    : Tfrm_base_dbsingle(parent), PropStorageEh1(this, Globals().UiIniPath, WindowClassName(category)),
      m_category(category)
{
    setObjectName(WindowClassName(category));
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    // The condition 1=1 is always true, so further conditions can simply be appended, each
    // starting with " and ".
    Qry1->setSql(QStringLiteral("select *\nfrom %1 a where 1=1").arg(tableCode()));

    buildActions();
    buildTreePanel();
    buildAttachmentPanel();
    // Comes before the tree object, which takes a reference to the panel, and after
    // buildTreePanel, which supplies tv1.
    queryPanel = std::make_unique<QueryPanel>(pnlQuery, category, this);
    tree = std::make_unique<CatalogueTree>(tv1, category, *Qry, *queryPanel);

    // The tree at the left of the grids, in the base's place of pnlmain.
    spl111 = PlaceAtLeftOf(pnlmain, pnlTree, twoLevel() ? 200 : 155, pnlBody);

    // Hidden parts of pnlmain: the colour list and the upload panel.
    dbcbColor = new DbComboBox(pnlmain);
    // Serves as a data holder only: LoadCodeLists fills it from the AC10 table and reads its items
    // back into m_statusColors.
    dbcbColor->setObjectName(QStringLiteral("dbcbColor"));
    dbcbColor->setMapList(true);
    dbcbColor->hide();
    // FormCreate passes this panel and its bar to the attachment panel. The children have fixed
    // positions: 16 pixels of margin on both sides of the 400 wide panel leave 368 for label and
    // bar.
    Panel1 = new QFrame(pnlmain);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->resize(400, 100);
    Panel1->hide();
    Label1 = new QLabel(QStringLiteral("正在上传附件,请稍等......"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 368, 24);
    PBar1 = new QProgressBar(Panel1);
    PBar1->setObjectName(QStringLiteral("PBar1"));
    PBar1->setGeometry(16, 56, 368, 20);

    // The record (volume) grid: read only, whole rows, one column per generic column.
    AddGenericColumns(dbgrid1, QLatin1Char('A'));
    dbgrid1->setOptions(DbGrid::RowSelect | DbGrid::HighlightFocus | DbGrid::ColumnResize | DbGrid::ColumnMove
                        | DbGrid::RowSizing);
    dbgrid1->setDefaultRowHeight(kGridRowHeight);
    dbgrid1->setTitleHeight(kGridTitleHeight);
    // Runs for rows as they are painted, so it uses the column index cached by Qry1AfterOpen and
    // the colour map from LoadCodeLists instead of looking anything up by name. An invalid QColor
    // means no special colour.
    dbgrid1->setRowColorHook([this](int row) -> QColor {
        if (m_ac10 < 0 || m_statusColors.isEmpty())
            return QColor();
        return StatusColor(Qry1->valueAt(row, m_ac10));
    });

    // widgetForAction returns null when the action is not on the toolbar.
    if (QWidget *module = tb1->widgetForAction(mnuEdit))
        module->setMinimumWidth(twoLevel() ? 127 : 97);
    buildCommandPlaces();
    if (!twoLevel())
        placeSingleLevelCommands();
    registerStoredProperties();
    ShowLayoutFileFailures(PropStorageEh1);

    connect(tv1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { tv1Expanding(node); });
    // itemClicked comes from the mouse only, so changing the current node from code, as
    // actClearQueryExecute does, starts no query.
    connect(tv1, &QTreeWidget::itemClicked, this, [this] { tv1Click(); });
    connect(dbgrid1, &QAbstractItemView::doubleClicked, this, [this] { dbgrid1DblClick(); });
}

CategoryWindow::~CategoryWindow() = default;

QString CategoryWindow::tableCode() const
{
    // The result names the record table in the SQL and is also the STABLE key under which S_FIELD
    // keeps the column settings.
    return QString(categoryPrefix(m_category)) + QStringLiteral("_A");
}

// The level is the first letter of the column names. The field name doubles as the title until a
// caption replaces it, which ApplyFieldCaptions does for dbgrid1.
void CategoryWindow::AddGenericColumns(DbGrid *grid, QChar level)
{
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString name = genericColumnName(level, i);
        grid->addColumn(name, name, designWidth(name))->setTitleAlignment(Qt::AlignHCenter);
    }
}

void CategoryWindow::buildTreePanel()
{
    pnlTree = CatalogueTree::MakePanel(this, tv1);
    pmTree = nullptr;
    pmQuery = nullptr;
}

void CategoryWindow::buildAttachmentPanel()
{
    pnlfj = new QFrame(this);
    pnlfj->setObjectName(QStringLiteral("pnlfj"));
    pnlfj->setFrameShape(QFrame::NoFrame);
    lv1 = new QListWidget(pnlfj);
    lv1->setObjectName(QStringLiteral("lv1"));
    auto *l = new QVBoxLayout(pnlfj);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(lv1);

    // The actions, the splitter and the progress bar follow through setControls in FormCreate;
    // Panel1 and PBar1 do not exist yet at this point of the constructor.
    attachments = new AttachmentPanel(*this, m_category, lv1);
    // The record's attachments; the two-level window lists its items' instead.
    attachments->setOwner(Qry1, QStringLiteral("AIID"));

    pmBin = new QMenu(this);
    pmBin->setObjectName(QStringLiteral("pmBin"));
    // The commands are updated each time the menu is about to open, so they match the list at that
    // moment.
    connect(pmBin, &QMenu::aboutToShow, this, [this] { pmBinPopup(); });
    // customContextMenuRequested is emitted only under this policy. For a scroll area its position
    // is relative to the viewport, which is why the handler maps it through the viewport and not
    // through lv1.
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmBin->popup(lv1->viewport()->mapToGlobal(pos)); });
    connect(lv1, &QListWidget::itemDoubleClicked, this, [this] { lv1DblClick(); });
}

void CategoryWindow::registerStoredProperties()
{
    FormStateStorage &s = PropStorageEh1;
    for (const char *toggle : {"actSetDoQuery", "actBinSetDisplay", "actSetDisplayTree", "mniBinIcoB", "mniBinIcoL",
                               "mniBinIcoS"})
        s.addProperty(QLatin1String(toggle), QStringLiteral("checked"));
    s.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("layoutState"));
    // The attachment panel's size is stored as a width in the two-level window and as a height in
    // the single-level one. The volume grid's height and the second grid's layout exist only with
    // two levels.
    if (twoLevel()) {
        s.addProperty(QString(), QStringLiteral("volumeGridHeight"));
        s.addProperty(QStringLiteral("dbgrid2"), QStringLiteral("layoutState"));
        s.addProperty(QString(), QStringLiteral("attachmentWidth"));
    } else {
        s.addProperty(QString(), QStringLiteral("attachmentHeight"));
    }
    s.addProperty(QString(), QStringLiteral("treeWidth"));
    for (const char *carrier : {"edtColorbg1", "edtColorbg2", "edtColorS"})
        s.addProperty(QLatin1String(carrier), QStringLiteral("color"));
    if (!twoLevel())
        s.addProperty(QStringLiteral("edtColorbg1"), QStringLiteral("font"));
}

// --- stored sizes -------------------------------------------------------------------------

int CategoryWindow::treeWidth() const
{
    return spl111->panelSize();
}

void CategoryWindow::setTreeWidth(int width)
{
    spl111->setPanelSize(width);
}

int CategoryWindow::attachmentSize() const
{
    // Without a splitter the size reads as 0 and the setter ignores its value, so both can be
    // called before spl1 exists.
    return spl1 ? spl1->panelSize() : 0;
}

void CategoryWindow::setAttachmentSize(int size)
{
    if (spl1)
        spl1->setPanelSize(size);
}

int CategoryWindow::volumeGridHeight() const
{
    // Follows the same rule as the attachment size: 0 and no effect while there is no volume
    // splitter.
    return m_volumeSplitter ? m_volumeSplitter->panelSize() : 0;
}

void CategoryWindow::setVolumeGridHeight(int height)
{
    if (m_volumeSplitter)
        m_volumeSplitter->setPanelSize(height);
}

// --- creation and show --------------------------------------------------------------------

void CategoryWindow::FormCreate()
{
    Tfrm_base_dbsingle::FormCreate();
    // Waits until here because spl1 is not created in this class's constructor.
    attachments->setControls({actBinSetDisplay, {actBinDel, actBinOpen, actBinSave}, pnlfj, spl1, Panel1, PBar1});
    PropStorageEh1.setIniPath(Globals().UiIniPath);
    // Comes before the tree and the panel layout so that the combos already hold their lists. The
    // tree itself is only scheduled below, not built.
    LoadCodeLists();
    ApplyFieldCaptions();
    ApplyColumnAlignment();
    LayoutQueryPanel();
    buildTreeAfterFirstPaint();
    ApplyUserRights();
}

namespace {

// Hands `work` to the event loop once `widget` has been painted for the first time.
class AfterFirstPaint : public QObject {
public:
    // The watched widget is the parent, so the object goes away with it even if no paint ever
    // comes. The work is posted to the context object, and Qt drops the call if that object is
    // destroyed first.
    AfterFirstPaint(QWidget *widget, QObject *context, std::function<void()> work)
        : QObject(widget), m_context(context), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the event before the widget does, so the work is queued, not called: it
        // runs after this paint has been handled. The test of m_work keeps it to one run.
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(m_context, std::move(m_work), Qt::QueuedConnection);
            // A moved-from std::function is not guaranteed to be empty, so it is emptied
            // explicitly for the test above.
            m_work = nullptr;
            deleteLater();
        }
        // Lets the paint event go on to the widget; returning true would swallow the first paint.
        return false;
    }

private:
    QObject *m_context;
    std::function<void()> m_work;
};

} // namespace

void CategoryWindow::buildTreeAfterFirstPaint()
{
    // The level tree reads every record: the rows come first, the tree right after.
    m_treePending = true;
    // Watches the viewport because an item view paints its rows there. If the user clicks or
    // expands the tree sooner, ensureTreeBuilt builds it at once, and the queued call then finds
    // the pending mark cleared and does nothing.
    new AfterFirstPaint(dbgrid1->viewport(), this, [this] { ensureTreeBuilt(); });
}

void CategoryWindow::ensureTreeBuilt()
{
    if (m_treePending)
        BuildTreeRoot();
}

void CategoryWindow::FormShow()
{
    Tfrm_base_dbsingle::FormShow();
    ApplyWindowTitle();
    ApplyControlColors();
    ApplyColumnVisibility();
    applyItemColumnVisibility();
    if (actSetDoQuery->isChecked()) {
        // A field that holds no number aborts the query. Catching that here lets the panels below
        // still be set up, so the window opens normally without new rows.
        try {
            BuildCatalogueQuery();
        } catch (const SilentAbort &) {
        }
    }
    applyPanelsShown();
    applyAttachmentView();
}

void CategoryWindow::applyPanelsShown()
{
    // Each splitter is shown and hidden with its panel, so no loose handle stays behind.
    pnlfj->setVisible(actBinSetDisplay->isChecked());
    spl1->setVisible(actBinSetDisplay->isChecked());
    pnlTree->setVisible(actSetDisplayTree->isChecked());
    spl111->setVisible(actSetDisplayTree->isChecked());
}

void CategoryWindow::applyAttachmentView()
{
    // The marks go in the order B, S, L, which differs from the order in registerStoredProperties.
    attachments->SetViewStyleFromMarks(mniBinIcoB, mniBinIcoS, mniBinIcoL);
}

// --- layout routines ----------------------------------------------------------------------

void CategoryWindow::LoadCodeLists()
{
    const AppGlobals &g = Globals();
    const QString p = categoryPrefix(m_category);
    FillCombo(*Qry, QStringLiteral("select AC10, AC10CODE from %1_AC10 order by AC10ORDER").arg(p), dbcbColor, true);
    for (int n = 1; n <= 10; ++n) {
        // Pads to two digits, so 3 gives AC03 and 10 gives AC10. With a prefix X the statement
        // becomes "select AC03, AC03NAME from X_AC03 order by AC03ORDER".
        const QString col = QStringLiteral("AC%1").arg(n, 2, 10, QLatin1Char('0'));
        FillCombo(*Qry, QStringLiteral("select %1, %1NAME from %2_%1 order by %1ORDER").arg(col, p),
                  queryPanel->combo(genericColumnIndex(QLatin1Char('A'), col)), true);
    }
    if (g.ClassMode[std::size_t(m_category)]) {
        FillClassCombo(*Qry, m_category, queryPanel->dbcbAS15, false);
        // The classification clicked last in this category shows in the panel.
        queryPanel->dbcbAS15->setValue(g.curAS15For(m_category));
    }

    // Reuses the lists just loaded into the combos, so this has to follow the loop above. The pick
    // lists also supply the names on printouts, through columnName. An AC column that is no
    // generic column gives a negative index and is skipped.
    for (DbGridColumn *column : dbgrid1->columns()) {
        const QString name = column->fieldName().toUpper();
        const int index = genericColumnIndex(QLatin1Char('A'), name);
        if (name.startsWith(QLatin1String("AC")) && index >= 0)
            FillColumnPickListFromStrings(column, queryPanel->combo(index)->items());
        else if (name == QLatin1String("AS15") && g.ClassMode[std::size_t(m_category)])
            FillColumnPickListFromStrings(column, queryPanel->dbcbAS15->items());
    }

    // The status colours, looked up for every row painted.
    m_statusColors.clear();
    for (const QString &line : dbcbColor->items()) {
        // An item "255", tab, "3" has the tab at 3 and yields code 3 with colour 255. Without a
        // tab the index is -1, colourOk stays false and the line is skipped. When a code occurs
        // twice, the first line wins.
        const int tab = int(line.indexOf(QLatin1Char('\t')));
        bool codeOk = false, colourOk = false;
        const qint64 code = line.mid(tab + 1).trimmed().toLongLong(&codeOk);
        const int colour = tab < 0 ? 0 : line.left(tab).trimmed().toInt(&colourOk);
        // A value outside 0 … 0xFFFFFF is no colour: those rows keep their normal look.
        if (codeOk && colourOk && colour >= 0 && colour <= 0xFFFFFF && !m_statusColors.contains(code))
            m_statusColors.insert(code, fromWinColor(colour));
    }
    // Rows already on screen take their colours from the map while painting, so they need a
    // repaint to show the new ones.
    dbgrid1->viewport()->update();
}

QColor CategoryWindow::StatusColor(const QVariant &code) const
{
    // Null, non-numeric and unknown codes all give an invalid colour. Going through trimmed text
    // lets a number and a text such as "3 " find the same key.
    if (!code.isValid() || code.isNull())
        return QColor();
    bool ok = false;
    const qint64 key = code.toString().trimmed().toLongLong(&ok);
    return ok ? m_statusColors.value(key) : QColor();
}

void CategoryWindow::ApplyFieldCaptions()
{
    // Captions, panel labels and grid columns share the generic column index. A column whose name
    // has no such index keeps its title.
    const CategoryCache &cache = Globals().Cache[std::size_t(m_category)];
    for (DbGridColumn *column : dbgrid1->columns()) {
        const int index = genericColumnIndex(QLatin1Char('A'), column->fieldName().toUpper());
        if (index >= 0)
            column->setTitle(cache.Captions[std::size_t(index)]);
    }
    for (int i = 0; i < kGenericColumnCount; ++i)
        queryPanel->label(i)->setText(cache.Captions[std::size_t(i)]);
}

void CategoryWindow::applyVisibility(DbGrid *grid, const QString &table)
{
    // A failed query leaves the grid as it is, and so does a missing row for its column. For a
    // listed column anything but "1" hides it, an empty value included.
    if (!OpenQuery(*Qry, QStringLiteral("select * from S_FIELD where STABLE=:stable"), {{QStringLiteral("stable"), table}}))
        return;
    const int field = Qry->fieldIndex(QStringLiteral("SFIELD"));
    const int display = Qry->fieldIndex(QStringLiteral("IDISPLAY"));
    for (; !Qry->eof(); Qry->next()) {
        // The first column of exactly that field name, letter case included.
        if (DbGridColumn *column = grid->columnByFieldName(Qry->field(field).asString(), Qt::CaseSensitive))
            column->setVisible(Qry->field(display).asString().trimmed() == QLatin1String("1"));
    }
}

void CategoryWindow::ApplyColumnVisibility()
{
    applyVisibility(dbgrid1, tableCode());
}

void CategoryWindow::applyAlignment(DbGrid *grid, const QString &table)
{
    // Unlike applyVisibility, this compares the upper-cased column name with SFIELD as stored, so
    // a row matches only if its name is in capitals, and it then applies to every column of that
    // name.
    if (!OpenQuery(*Qry, QStringLiteral("select SFIELD,ITITLEALIGN,IALIGN from S_FIELD where IDISPLAY=1 and STABLE=:stable"),
                   {{QStringLiteral("stable"), table}}))
        return;
    for (; !Qry->eof(); Qry->next()) {
        const QString field = Qry->field(0).asString();
        bool titleOk = false, cellOk = false;
        const Qt::Alignment title = alignmentOf(Qry->field(1).asString().trimmed(), &titleOk);
        const Qt::Alignment cell = alignmentOf(Qry->field(2).asString().trimmed(), &cellOk);
        for (DbGridColumn *column : grid->columns()) {
            if (column->fieldName().toUpper() != field)
                continue;
            // Title and cells are set independently: an unknown code for one does not stop the
            // other.
            if (titleOk)
                column->setTitleAlignment(title);
            if (cellOk)
                column->setAlignment(cell);
        }
    }
}

void CategoryWindow::ApplyColumnAlignment()
{
    applyAlignment(dbgrid1, tableCode());
}

void CategoryWindow::paintControl(QWidget *w, int bgr)
{
    if (!w)
        return;
    QPalette p = w->palette();
    // Views and editors fill their background with Base, other widgets with Window, so both roles
    // are set and one routine serves all of them.
    p.setColor(QPalette::Base, fromWinColor(bgr));
    p.setColor(QPalette::Window, fromWinColor(bgr));
    w->setPalette(p);
}

void CategoryWindow::ApplyControlColors()
{
    const int c = edtColorbg2->color();
    // The casts give the list one common element type; the four widgets are of different classes.
    for (QWidget *w : {static_cast<QWidget *>(tv1), static_cast<QWidget *>(lv1), static_cast<QWidget *>(spl1),
                       static_cast<QWidget *>(spl111)})
        paintControl(w, c);
    for (QWidget *editor : queryPanel->editors())
        paintControl(editor, c);
}

void CategoryWindow::ApplyWindowTitle()
{
    const AppGlobals &g = Globals();
    // A system title, when set, replaces the category's own title in the window and the
    // application alike.
    const QString title = g.SysTitle.isEmpty() ? g.CategoryTitle[std::size_t(m_category)] : g.SysTitle;
    setWindowTitle(title);
    SetApplicationTitle(title);
    mnuEdit->setText(g.ModuleName[std::size_t(m_category)]);
}

void CategoryWindow::LayoutQueryPanel()
{
    // A positive m_screenWidth takes precedence; otherwise the primary screen's width counts, or
    // 1366 when there is no screen.
    int width = m_screenWidth;
    if (width <= 0)
        width = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1366;
    queryPanel->layout(*Qry, width, btnClearQuery, btnDoQuery);
}

void CategoryWindow::BuildTreeRoot()
{
    // Cleared before building, so that a node expanded during the build, which reaches
    // ensureTreeBuilt through tv1Expanding, does not start a second build.
    m_treePending = false;
    tree->BuildTreeRoot();
    // The classification clicked last in this category stays selected.
    tree->SelectClassNode(Globals().curAS15For(m_category));
}

// --- the catalogue query ------------------------------------------------------------------

void CategoryWindow::BuildCatalogueQuery()
{
    // A field that holds no number ends the command here, with its message.
    const SqlConditions where = CatalogueQueryBuilder(*queryPanel).build(*Qry);
    // The hook runs before Qry1 is reopened, so an error here leaves WhereSql untouched and still
    // matching the rows on screen.
    try {
        beforeCatalogueQuery();
    } catch (const db::DbError &) {
        return; // shown; both grids keep their rows
    }
    const QString orderBy = Globals().Cache[std::size_t(m_category)].OrderBy;
    // The conditions continue the where clause that BaseSql ends in, and the sort order comes
    // last. Values travel separately as named parameters.
    const bool opened = OpenQuery(*Qry1, BaseSql + where.text + orderBy, where.params);
    // The conditions of the rows on screen: none after a failed statement.
    WhereSql = opened ? where : SqlConditions{QStringLiteral(" and 1<>1"), {}};
    // Called after a failed statement too, with false, so a follow-up step can react to it.
    afterCatalogueQuery(opened);
}

void CategoryWindow::afterCatalogueQuery(bool)
{
}

void CategoryWindow::Qry1AfterOpen()
{
    Tfrm_base_dbsingle::Qry1AfterOpen();
    // Looked up again at each open because the position depends on the result's columns. A
    // negative index switches the row colours off.
    m_ac10 = Qry1->fieldIndex(QStringLiteral("AC10"));
}

// --- handlers -----------------------------------------------------------------------------

void CategoryWindow::tv1Expanding(QTreeWidgetItem *node)
{
    ensureTreeBuilt();
    tree->Expand(node);
}

void CategoryWindow::tv1Click()
{
    // A pending build comes first because it may replace nodes; the current item is read only
    // afterwards.
    ensureTreeBuilt();
    // When the node yields nothing to search for, the rows on screen stay as they are.
    if (!tree->ApplyNode(tv1->currentItem()))
        return;
    BuildCatalogueQuery();
}

void CategoryWindow::actSetDisplayTreeExecute()
{
    pnlTree->setVisible(actSetDisplayTree->isChecked());
    spl111->setVisible(actSetDisplayTree->isChecked());
}

void CategoryWindow::actBinSetDisplayExecute()
{
    // The mark has been flipped by then. Hiding keeps the list; showing lists at once.
    pnlfj->setVisible(actBinSetDisplay->isChecked());
    spl1->setVisible(actBinSetDisplay->isChecked());
    if (actBinSetDisplay->isChecked())
        attachments->Refresh();
}

void CategoryWindow::pmBinPopup()
{
    attachments->UpdateCommands();
}

void CategoryWindow::lv1DblClick()
{
    // Opens with the open right, whatever the menu last disabled.
    if (actBinOpen->isVisible())
        attachments->Open();
}

void CategoryWindow::actDoQueryExecute()
{
    BuildCatalogueQuery();
}

void CategoryWindow::actClearQueryExecute()
{
    Tfrm_base_dbsingle::actClearQueryExecute();
    // Assigning an invalid QVariant removes the dynamic property, so no value from the tree
    // outlives the cleared text. Columns without an edit return null and are skipped.
    for (int i = 0; i < kGenericColumnCount; ++i)
        if (DbEdit *e = queryPanel->edit(i))
            e->setProperty(QueryPanel::kTreeValueProperty, QVariant());
    if (queryPanel->dbedbinname)
        queryPanel->dbedbinname->clear();
    tv1->setCurrentItem(nullptr);
    tv1->clearSelection();
    // Without this, the next refresh would bring the old classification back, since LoadCodeLists
    // and BuildTreeRoot both restore it from the globals.
    Globals().clearCurrentClass();
    queryPanel->dbcbAS15->clear();
}

void CategoryWindow::actRefreshExecute()
{
    // The lists come first because the steps after it use the combos. The tree is rebuilt at once,
    // even if its first build was still pending.
    LoadCodeLists();
    BuildTreeRoot();
    ApplyFieldCaptions();
    ApplyColumnAlignment();
    LayoutQueryPanel();
    ApplyColumnVisibility();
    applyItemColumnVisibility();
    if (!Qry1->isActive())
        return;
    // The same statement again, on the same record when it is still there.
    const QVariant key = Qry1->isEmpty() ? QVariant() : Qry1->fieldByName(QStringLiteral("AIID")).value();
    // Key, statement and parameters are copied before Qry1 is reopened, as that replaces its
    // contents. Repeating the old statement instead of calling BuildCatalogueQuery ignores panel
    // entries not yet searched for, and WhereSql stays valid.
    const QString sql = Qry1->sql();
    const QVariantMap params = Qry1->params();
    if (OpenQuery(*Qry1, sql, params) && key.isValid())
        Qry1->locate(QStringLiteral("AIID"), key);
}

void CategoryWindow::actSetUIExecute()
{
    Tfrm_base_dbsingle::actSetUIExecute();
    // Follows the base step so that a background colour changed there shows at once.
    ApplyControlColors();
}

// --- creation of the windows --------------------------------------------------------------

CategoryWindow *CreateCategoryWindow(Category c, QWidget *parent)
{
    // The object is created with new, so without a parent the caller has to delete it.
    if (isTwoLevel(c))
        return new TwoLevelWindow(c, parent);
    return new SingleLevelWindow(c, parent);
}

void RegisterCategoryWindows()
{
    SetCategoryWindowOpener([](Category c, QWidget *mainWindow) {
        // The window has a parent but is still owned here: it is destroyed as soon as exec
        // returns, and does not linger until the main window closes.
        std::unique_ptr<CategoryWindow> window(CreateCategoryWindow(c, mainWindow));
        window->exec();
    });
}
