/*
 * Builds the common list window in its constructor and connects the list query to what the user
 * sees: the grid shows Qry1, and changes in the query's state or rows rewrite the record count.
 * Construction runs in a fixed order of actions, menus, toolbars, grid and status bar, because
 * each step uses objects made by an earlier one. User commands arrive as QAction signals and go
 * through virtual handlers, so a descendant changes a command by overriding its handler. Work that
 * needs the finished descendant, such as giving hints and taking BaseSql, waits until the window
 * is first made visible. The colour carriers hold the theme, which is read back when painting and
 * when opening other windows.
 */
#include "base_dbsingle.h"

#include <QGuiApplication>
#include <QScreen>

#include "about_services.h"
#include "main_window_parts.h"
#include "app_icons.h"
#include "base_dm.h"
#include "base_export.h"
#include "base_func.h"
#include "base_var.h"
#include "color_carrier.h"
#include "help_viewer.h"
#include "settings_services.h"
#include "status_panels.h"
#include "win_color.h"
#include "db/freed_memory.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/dbgrid.h"
#include "widgets/file_dialog.h"

#include <QAction>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One row of the hint table. The name must be written in upper case, because ActionHint folds only
// its argument before comparing. Both pointers refer to string literals, so nothing is owned or
// freed.
struct HintEntry {
    const char *name;
    const char16_t *hint;
};

// Hints given by action name (compared in upper case) when a list window is created.
constexpr HintEntry kHints[] = {
    {"ACTADD", u"新增一条数据记录（快捷键：Ctrl+N）"},
    {"ACTEDIT", u"保存当前数据记录（快捷键：Ctrl+E）"},
    {"ACTDEL", u"删除当前数据记录（快捷键：Ctrl+D）"},
    {"ACTABOLISH", u"作废当前数据记录"},
    {"ACTCOPY", u"复制当前数据记录"},
    {"ACTSUBMIT", u"提交当前数据记录"},
    {"ACTBACK", u"退单当前数据记录"},
    {"ACTFIRST", u"第一条记录（快捷键：Home）"},
    {"ACTPRIOR", u"前一条记录（快捷键：↑）"},
    {"ACTNEXT", u"后一条记录（快捷键：↓）"},
    {"ACTLAST", u"最后一条记录（快捷键：End）"},
    {"ACTIMG", u"显示小图标（快捷键：Ctrl+I）"},
    {"ACTPRINT", u"打印当前查询数据记录（快捷键：Ctrl+P）"},
    {"ACTHELP", u"显示帮助文件（快捷键：F1）"},
};

// The bytes are in the order 0x00BBGGRR, so 0x00FAF2EB is red EB, green F2, blue FA, a pale blue.
// Pass these values through fromWinColor; given straight to QColor, red and blue would change
// places.
constexpr int kGridColor = 0x00FAF2EB;
constexpr int kFixedColor = 0x00ECD5BC;
constexpr int kStatusBarColor = 0x00ECD5BC;

// Colours a widget through a changed copy of its own palette. The automatic background fill is
// needed as well, because a plain child widget otherwise leaves its background to its parent.
void paintWindow(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Button, color); // toolbars fill with the button colour
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// FormCreate is not called here: during a base constructor a virtual call does not reach the
// descendant's override, and the descendant's controls do not exist yet.
Tfrm_base_dbsingle::Tfrm_base_dbsingle(QWidget *parent) : Tfrm_base_dbform(parent)
{
    // The listed hints give a title, a system menu, and maximise and close buttons; a minimise
    // button is left out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // Maximised; its normal size fills the screen too, for desktops that do not maximise.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // The flag is added to the current state so that other state bits survive. The geometry set
    // before it is what the window returns to when it is un-maximised.
    setWindowState(windowState() | Qt::WindowMaximized);

    // Without the data module the query is made with a null connection, so frm_base_dm is not
    // dereferenced. Qry1 must exist before buildGrid, which hands it to the grid.
    Qry1 = new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this);
    Qry1->setObjectName(QStringLiteral("Qry1"));
    ds1 = new db::DataSource(Qry1, this);
    ds1->setObjectName(QStringLiteral("ds1"));
    ds1->setAutoEdit(false);

    // The menus hold these actions, the toolbar buttons look at the actions' menus when they are
    // bound, and the grid takes pmEdit as its popup menu. Changing the order of these four calls
    // would use pointers that are not set yet.
    buildActions();
    buildMenus();
    buildToolbars();
    buildGrid();

    // The first two widths are only starting values: LayoutStatusBar replaces them at the end of
    // this constructor. The third is not changed there.
    stbMain = new StatusPanels({450, 250, 50}, this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    stbMain->setColor(fromWinColor(kStatusBarColor));
    // The lambda calls the virtual method when the bar paints, so a descendant's override of
    // stbMainDrawPanel is used although the callback is set in the base constructor.
    stbMain->setDrawPanel([this](QPainter &painter, int panel, const QRect &rect) {
        stbMainDrawPanel(painter, panel, rect);
    });
    // Lets eventFilter see the bar's own resize events, from which the panel widths are worked out
    // again.
    stbMain->installEventFilter(this);
    // The panels read edtColorbg2 only while painting, so a new colour needs a repaint to show.
    // qOverload picks the update() without arguments from its overloads.
    connect(edtColorbg2, &ColorCarrier::colorChanged, stbMain, qOverload<>(&QWidget::update));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlToolBar);
    layout->addWidget(pnlmain, 1);
    layout->addWidget(stbMain);

    // Connecting to a virtual method still runs the descendant's override, so a descendant must
    // not connect its Qry1AfterOpen a second time.
    connect(Qry1, &db::Query::afterOpen, this, &Tfrm_base_dbsingle::Qry1AfterOpen);
    // The count follows opening and closing and the rows that adds, deletes and rolled-back
    // saves leave on screen.
    connect(Qry1, &db::Query::stateChanged, this, &Tfrm_base_dbsingle::showRecordCount);
    connect(Qry1, &db::Query::afterDelete, this, &Tfrm_base_dbsingle::showRecordCount);
    connect(dbgrid1, &DbGrid::titleBtnClick, this, &Tfrm_base_dbsingle::dbgrid1TitleBtnClick);
    LayoutStatusBar();
}

// The call is queued on the application object and not on this window, which no longer exists when
// it runs. Without an application object it is skipped.
Tfrm_base_dbsingle::~Tfrm_base_dbsingle()
{
    // The rows of the window's data sets go with its children, after this: once they have,
    // and the event loop turns again, their memory goes back to the system instead of
    // staying with the program, which would keep hundreds of MB after a long list.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &db::releaseFreedMemory, Qt::QueuedConnection);
}

// --- construction ---------------------------------------------------------------------

QAction *Tfrm_base_dbsingle::addListAction(const QString &name, const QString &caption, const QString &iconRole,
                                           const QKeySequence &shortcut)
{
    // The parent actList owns the action and is also what makes listActions find it. Actions added
    // before FormCreate get their hint there; one added later needs another call of
    // SetActionHints.
    auto *a = new QAction(caption, actList);
    a->setObjectName(name);
    if (!iconRole.isEmpty())
        a->setIcon(AppIcon(iconRole));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    addAction(a); // its shortcut works anywhere in the window
    return a;
}

// Looks at direct children only. mnuQuery and mnuEdit belong to the window and to tb1, so they are
// not in the list and get no hints.
QList<QAction *> Tfrm_base_dbsingle::listActions() const
{
    return actList->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
}

void Tfrm_base_dbsingle::buildActions()
{
    actList = new QObject(this);
    actList->setObjectName(QStringLiteral("actList"));

    // Creates an action and wires it to its handler in one step. Calling through the member
    // pointer is a virtual call, so passing the base's handler still runs the descendant's
    // override.
    auto make = [this](const char *name, const char16_t *caption, const char *icon, void (Tfrm_base_dbsingle::*handler)(),
                       const QKeySequence &shortcut = QKeySequence()) {
        QAction *a = addListAction(QLatin1String(name), QString::fromUtf16(caption), QLatin1String(icon), shortcut);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    using B = Tfrm_base_dbsingle;
    actAdd = make("actAdd", u"增加", "add", &B::actAddExecute, QKeySequence(Qt::CTRL | Qt::Key_N));
    actEdit = make("actEdit", u"修改", "edit", &B::actEditExecute, QKeySequence(Qt::CTRL | Qt::Key_E));
    actDel = make("actDel", u"删除", "delete", &B::actDelExecute, QKeySequence(Qt::CTRL | Qt::Key_D));
    actDoQuery = make("actDoQuery", u"执行查询", "query", &B::actDoQueryExecute, QKeySequence(Qt::CTRL | Qt::Key_F));
    // The hint table has no entry for this action, so SetActionHints leaves this text in place.
    // The same holds for the other tool tips set in this method.
    actDoQuery->setToolTip(QStringLiteral("执行查询"));
    actClearQuery = make("actClearQuery", u"清除条件", "clear", &B::actClearQueryExecute);
    actClearQuery->setToolTip(QStringLiteral("清除所有条件"));
    actPrint = make("actPrint", u"打印", "print", &B::actPrintExecute, QKeySequence(Qt::CTRL | Qt::Key_P));
    actPrintTable = make("actPrintTable", u"打印表格数据", "print", &B::actPrintTableExecute);
    actPrintTable->setToolTip(QStringLiteral("打印表格数据"));
    actExport = make("actExport", u"表格导出", "export", &B::actExportExecute);
    actExport->setToolTip(QStringLiteral("表格导出"));
    actExport->setIconText(QStringLiteral("导出")); // the toolbar button's caption
    actExportMSExcel = make("actExportMSExcel", u"导出到MS EXCEL", "export", &B::actExportMSExcelExecute);
    actExportWPSExcel = make("actExportWPSExcel", u"导出到WPS EXCEL", "export", &B::actExportWPSExcelExecute);
    actSet = make("actSet", u"设置", "settings", &B::actSetExecute);
    actSetColDisplay = make("actSetColDisplay", u"设置表格显示列", "settings", &B::actSetColDisplayExecute);
    actSetOrder = make("actSetOrder", u"设置表格排序方式", "settings", &B::actSetOrderExecute);
    actSetUI = make("actSetUI", u"设置主题字体与颜色", "colors", &B::actSetUIExecute);
    actSetDoQuery = make("actSetDoQuery", u"打开窗口执行查询", "", &B::actSetDoQueryExecute);
    actSetDoQuery->setCheckable(true);
    // setChecked emits toggled but not triggered, so setting the initial mark does not run
    // actSetDoQueryExecute.
    actSetDoQuery->setChecked(true);
    actSetUser = make("actSetUser", u"设置用户", "user", &B::actSetUserExecute);
    actSetPassword = make("actSetPassword", u"设置密码", "password", &B::actSetPasswordExecute);
    actBakDoc = make("actBakDoc", u"备份恢复数据", "backup", &B::actBakDocExecute);
    actHelp = make("actHelp", u"帮助", "help", &B::actHelpExecute);
    actHelpF1 = make("actHelpF1", u"帮助", "help", &B::actHelpF1Execute, QKeySequence(Qt::Key_F1));
    actAbout = make("actAbout", u"关于", "about", &B::actAboutExecute);
    actClose = make("actClose", u"关闭", "close", &B::actCloseExecute);
}

// Must run after buildActions and before buildToolbars. The menus show the shared actions
// themselves, so disabling or hiding an action also changes its menu item.
void Tfrm_base_dbsingle::buildMenus()
{
    auto menu = [this](const char *name, const QString &title = QString()) {
        auto *m = new QMenu(title, this);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    pmEdit = menu("pmEdit");
    pmEdit->addAction(actAdd);
    pmEdit->addAction(actEdit);
    pmEdit->addAction(actDel);
    // QMenu by default shows neighbouring separators as one line, so these three look like one
    // until items are inserted between them.
    pmEdit->addSeparator();
    pmEdit->addSeparator();
    pmEdit->addSeparator();
    mnuQuery = new QAction(QStringLiteral("查询"), this);
    mnuQuery->setObjectName(QStringLiteral("mnuQuery"));
    pmEdit->addAction(mnuQuery);
    pmEdit->addAction(actDoQuery);
    mnuN3 = menu("mnuN3", QStringLiteral("打印"));
    mnuN3->setIcon(AppIcon(QStringLiteral("print")));
    mnuN3->addAction(actPrintTable);
    mnuN3->addSeparator();
    mnuN3->addAction(actExport);
    pmEdit->addMenu(mnuN3);
    mnuN4 = menu("mnuN4", QStringLiteral("设置"));
    mnuN4->setIcon(AppIcon(QStringLiteral("settings")));
    mnuN4->addAction(actSetColDisplay);
    mnuN4->addSeparator();
    mnuN4->addAction(actSetOrder);
    mnuN4->addSeparator();
    mnuN4->addAction(actSetUI);
    mnuN4->addSeparator();
    mnuN4->addAction(actSetDoQuery);
    pmEdit->addMenu(mnuN4);
    pmEdit->addSeparator();
    pmEdit->addAction(actClose);

    pmSet = menu("pmSet");
    pmSet->addAction(actSetColDisplay);
    pmSet->addAction(actSetOrder);
    pmSet->addAction(actSetUI);
    pmSet->addSeparator();
    pmSet->addAction(actSetDoQuery);
    pmSet->addSeparator();
    pmSet->addAction(actSetUser);
    pmSet->addAction(actSetPassword);
    pmSet->addAction(actBakDoc);

    pmExport = menu("pmExport");
    pmExport->addAction(actExportMSExcel);
    pmExport->addAction(actExportWPSExcel);

    pmHelp = menu("pmHelp");
    pmHelp->addAction(actHelpF1);
    pmHelp->addSeparator();
    pmHelp->addAction(actAbout);

    // Gets no items here. While it is attached to actPrint, a click on tlbPrint opens the menu and
    // does not trigger the action; PrintWithoutMenu ends that.
    pmPrint = menu("pmPrint");

    // The drop-down commands: their buttons drop the menu down when clicked.
    actPrint->setMenu(pmPrint);
    // QAction::setMenu does not take ownership; the menus stay children of the window.
    actExport->setMenu(pmExport);
    actSet->setMenu(pmSet);
    actHelp->setMenu(pmHelp);
}

// Adds a hidden button at the end of tb2. A widget in a QToolBar has to be shown and hidden
// through the action that addWidget returns, so that action is kept in m_buttonSlots. The entry
// also marks the button as one that bindToolButton accepts and whose tool tips eventFilter
// suppresses.
QToolButton *Tfrm_base_dbsingle::addToolButton(const char *name)
{
    auto *b = new QToolButton(tb2);
    b->setObjectName(QLatin1String(name));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(tb2->iconSize());
    b->setMinimumSize(37, 43);
    b->installEventFilter(this); // the toolbar shows no hints
    QAction *slot = tb2->addWidget(b);
    slot->setVisible(false);
    m_buttonSlots.insert(b, slot);
    return b;
}

void Tfrm_base_dbsingle::buildToolbars()
{
    pnlToolBar = new QFrame(this);
    pnlToolBar->setObjectName(QStringLiteral("pnlToolBar"));
    pnlToolBar->setFrameShape(QFrame::NoFrame);
    pnlToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    tb1 = new QToolBar(pnlToolBar);
    tb1->setObjectName(QStringLiteral("tb1"));
    tb1->setMovable(false);
    tb1->setFloatable(false);
    tb1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mnuEdit = tb1->addAction(QStringLiteral("模块名称"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    // The toolbar makes this button itself, so it has to be asked for. Without focus, a click on
    // it leaves the keyboard focus in the field being edited.
    if (QWidget *button = tb1->widgetForAction(mnuEdit)) {
        button->setObjectName(QStringLiteral("mnuEditButton"));
        button->setMinimumSize(67, 28);
        button->setFocusPolicy(Qt::NoFocus);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
    }

    tb2 = new QToolBar(pnlToolBar);
    tb2->setObjectName(QStringLiteral("tb2"));
    tb2->setMovable(false);
    tb2->setFloatable(false);
    tb2->setIconSize(QSize(24, 24));
    auto separator = [this](const char *name, bool visible) {
        QAction *s = tb2->addSeparator();
        s->setObjectName(QLatin1String(name));
        s->setVisible(visible);
        return s;
    };
    // The order of creation is the order on the bar and does not follow the numbers: tlbCust9 to
    // tlbCust24 in this group stand before tlbCust5.
    tlbAdd = addToolButton("tlbAdd");
    tlbEdit = addToolButton("tlbEdit");
    tlbDel = addToolButton("tlbDel");
    tbSep2 = separator("tbSep2", false);
    tlbCust1 = addToolButton("tlbCust1");
    tlbCust2 = addToolButton("tlbCust2");
    tlbCust3 = addToolButton("tlbCust3");
    tlbCust4 = addToolButton("tlbCust4");
    tlbCust9 = addToolButton("tlbCust9");
    tlbCust10 = addToolButton("tlbCust10");
    tlbCust21 = addToolButton("tlbCust21");
    tlbCust22 = addToolButton("tlbCust22");
    tlbCust23 = addToolButton("tlbCust23");
    tlbCust24 = addToolButton("tlbCust24");
    tbSep5 = separator("tbSep5", false);
    tlbCust5 = addToolButton("tlbCust5");
    tlbCust6 = addToolButton("tlbCust6");
    tlbCust7 = addToolButton("tlbCust7");
    tlbCust8 = addToolButton("tlbCust8");
    tlbCust11 = addToolButton("tlbCust11");
    tlbCust12 = addToolButton("tlbCust12");
    tbSep3 = separator("tbSep3", true);
    tlbPrint = addToolButton("tlbPrint");
    tlbExport = addToolButton("tlbExport");
    tlbSet = addToolButton("tlbSet");
    tlbHelp = addToolButton("tlbHelp");
    tbSep4 = separator("tbSep4", true);
    tlbClose = addToolButton("tlbClose");
    // The menus are already attached to the actions here, which bindToolButton needs to choose the
    // popup mode. The tlbCust buttons are not bound, so they stay hidden.
    bindToolButton(tlbAdd, actAdd);
    bindToolButton(tlbEdit, actEdit);
    bindToolButton(tlbDel, actDel);
    bindToolButton(tlbPrint, actPrint);
    bindToolButton(tlbExport, actExport);
    bindToolButton(tlbSet, actSet);
    bindToolButton(tlbHelp, actHelp);
    bindToolButton(tlbClose, actClose);

    pnlQuery = new QFrame(pnlToolBar);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    pnlQuery->setFrameShape(QFrame::NoFrame);
    // These buttons sit outside tb2 and m_buttonSlots, so they keep their tool tips and cannot be
    // rebound with bindToolButton.
    auto queryButton = [this](const char *name, QAction *action) {
        auto *b = new QToolButton(pnlQuery);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    btnClearQuery = queryButton("btnClearQuery", actClearQuery);
    btnDoQuery = queryButton("btnDoQuery", actDoQuery);
    // Two rows of editor height; the buttons one above the other at the left until a
    // descendant places its fields and them.
    QLineEdit probe;
    // The probe has no parent and would measure with the application's font, so it is given the
    // window's font. It is never shown and goes away at the end of the method.
    probe.setFont(font());
    const int h = probe.sizeHint().height();
    // With h = 24 the first button covers 4 to 28 and the second 30 to 54 in a panel 58 high: a
    // gap of 2 between them and 4 above and below.
    btnClearQuery->setGeometry(4, 4, 92, h);
    btnDoQuery->setGeometry(4, h + 6, 92, h);
    pnlQuery->setFixedHeight(2 * h + 10);

    auto *layout = new QVBoxLayout(pnlToolBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tb1);
    layout->addWidget(tb2);
    layout->addWidget(pnlQuery);
}

// Needs Qry1 and pmEdit. The colour carriers are children of pnlmain but are not put in its
// layout, so the grid gets the whole area.
void Tfrm_base_dbsingle::buildGrid()
{
    pnlmain = new QFrame(this);
    pnlmain->setObjectName(QStringLiteral("pnlmain"));
    pnlmain->setFrameShape(QFrame::NoFrame);

    dbgrid1 = new DbGrid(pnlmain);
    dbgrid1->setObjectName(QStringLiteral("dbgrid1"));
    dbgrid1->setDataSet(Qry1);
    dbgrid1->setReadOnly(true);
    dbgrid1->setFlat(true);
    dbgrid1->setColor(fromWinColor(kGridColor));
    dbgrid1->setFixedColor(fromWinColor(kFixedColor));
    dbgrid1->setFooterColor(fromWinColor(kGridColor));
    dbgrid1->setOddRowColor(fromWinColor(kGridColor));
    dbgrid1->setEvenRowColor(Qt::white);
    dbgrid1->setOptions(DbGrid::HighlightFocus | DbGrid::ColumnResize | DbGrid::ColumnMove | DbGrid::RowSizing);
    dbgrid1->setTitleFont(GridTitleFont());
    dbgrid1->setFooterFont(GridTitleFont());
    dbgrid1->setPopupMenu(pmEdit);

    edtColorbg1 = new ColorCarrier(QStringLiteral("edtColorbg1"), ColorCarrier::kFormDesign, pnlmain);
    edtColorbg1->setText(QStringLiteral("窗体背景颜色"));
    edtColorbg2 = new ColorCarrier(QStringLiteral("edtColorbg2"), ColorCarrier::kControlDesign, pnlmain);
    edtColorbg2->setText(QStringLiteral("窗体控件背景颜色"));
    edtColorS = new ColorCarrier(QStringLiteral("edtColorS"), ColorCarrier::kSelectedDesign, pnlmain);
    edtColorS->setText(QStringLiteral("表格选中行颜色"));
    // colorChanged reports later changes only, so the starting colour has to be handed to the grid
    // once by hand.
    dbgrid1->setSelectedRowColor(fromWinColor(edtColorS->color()));
    connect(edtColorS, &ColorCarrier::colorChanged, dbgrid1,
            [this](int bgr) { dbgrid1->setSelectedRowColor(fromWinColor(bgr)); });

    auto *layout = new QVBoxLayout(pnlmain);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dbgrid1);
}

// --- toolbar buttons ------------------------------------------------------------------

QToolButton *Tfrm_base_dbsingle::tlbCust(int number) const
{
    // The numbers have a gap: 13 to 20 have no button. tlbCust(15) gives null, which
    // bindToolButton ignores because it finds no slot for it.
    switch (number) {
    case 1: return tlbCust1;
    case 2: return tlbCust2;
    case 3: return tlbCust3;
    case 4: return tlbCust4;
    case 5: return tlbCust5;
    case 6: return tlbCust6;
    case 7: return tlbCust7;
    case 8: return tlbCust8;
    case 9: return tlbCust9;
    case 10: return tlbCust10;
    case 11: return tlbCust11;
    case 12: return tlbCust12;
    case 21: return tlbCust21;
    case 22: return tlbCust22;
    case 23: return tlbCust23;
    case 24: return tlbCust24;
    default: return nullptr;
    }
}

// Can be called repeatedly for one button: it first undoes the previous binding, then copies the
// new action's look and follows its visibility. The action is not owned.
void Tfrm_base_dbsingle::bindToolButton(QToolButton *button, QAction *action)
{
    // A button that addToolButton did not make has no entry, and the call then does nothing.
    QAction *slot = m_buttonSlots.value(button);
    if (!slot)
        return;
    // Ends the old action's hold on the slot; otherwise it could still show or hide the button
    // after a rebinding. On a first binding, take gives an empty connection, and disconnecting
    // that has no effect.
    disconnect(m_buttonLinks.take(button));
    // A button shows the actions it holds besides its own as a menu: keep only the new one.
    for (QAction *old : button->actions())
        button->removeAction(old);
    if (!action) {
        slot->setVisible(false);
        tb2->layout()->activate();
        return;
    }
    button->setDefaultAction(action);
    // The menu is looked at only now. If an action gains or loses its menu later, the button must
    // be bound again, as PrintWithoutMenu does. InstantPopup opens the menu on a click and does
    // not trigger the action.
    button->setPopupMode(action->menu() ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
    // The property remembers the menu that was last hooked up, so binding the same menu again does
    // not call LowerWhenMenuCloses twice for it.
    if (action->menu() && button->property("lowersAfterMenu").value<QObject *>() != action->menu()) {
        button->setProperty("lowersAfterMenu", QVariant::fromValue<QObject *>(action->menu()));
        LowerWhenMenuCloses(button, action->menu());
    }
    // The toolbar shows and hides its widgets when it lays itself out: do that at once.
    auto follow = [this, slot, action] {
        // QAction::changed also fires for text, icon, enabled state and check mark. Only a real
        // difference in visibility is worth a new layout of the toolbar.
        if (slot->isVisible() == action->isVisible())
            return;
        slot->setVisible(action->isVisible());
        tb2->layout()->activate();
    };
    follow();
    // An action that is already hidden sends no signal on binding, hence the direct call before
    // this. The stored connection is what the next binding disconnects.
    m_buttonLinks.insert(button, connect(action, &QAction::changed, slot, follow));
}

void Tfrm_base_dbsingle::PrintWithoutMenu()
{
    // Detaching the menu alone is not enough, since the button keeps its popup mode until it is
    // bound again. pmPrint itself lives on as a child of the window.
    actPrint->setMenu(nullptr);
    bindToolButton(tlbPrint, actPrint);
}

// --- colours, status bar --------------------------------------------------------------

int Tfrm_base_dbsingle::themeFormColor() const
{
    return edtColorbg1->color();
}

int Tfrm_base_dbsingle::themeControlColor() const
{
    return edtColorbg2->color();
}

QFileDialog *Tfrm_base_dbsingle::sdExport()
{
    // m_sdExport is a QPointer, so it turns null if the dialog is destroyed, and the next call
    // makes a new one. Otherwise the same dialog comes back with its last settings.
    if (!m_sdExport) {
        m_sdExport = new FileDialog(this, QStringLiteral("请录入导出文件名"));
        m_sdExport->setObjectName(QStringLiteral("sdExport"));
        m_sdExport->setAcceptMode(QFileDialog::AcceptSave);
        m_sdExport->setNameFilters({QStringLiteral("Excel文件 (*.XLS *.xls)"), QStringLiteral("Word文件 (*.RTF *.rtf)"),
                                    QStringLiteral("网页文件 (*.HTM *.htm)"), QStringLiteral("文本文件 (*.TXT *.txt)")});
    }
    return m_sdExport;
}

void Tfrm_base_dbsingle::ApplyFormColor()
{
    const int c = edtColorbg1->color();
    setFormColor(c);
    // The casts give the list one element type. pnlQuery is left out: a plain frame that does not
    // fill its own background lets pnlToolBar show through.
    for (QWidget *w : {static_cast<QWidget *>(pnlToolBar), static_cast<QWidget *>(tb1), static_cast<QWidget *>(tb2)})
        paintWindow(w, fromWinColor(c));
}

void Tfrm_base_dbsingle::LayoutStatusBar()
{
    // Integer division: a bar 1000 wide gives 333 to each of the first two panels and leaves 334
    // for the rest. Date and user name are read afresh on each call, so they can change with a
    // resize or a new show.
    const int third = stbMain->width() / 3;
    stbMain->setPanelWidth(0, third);
    stbMain->setPanelWidth(1, third);
    stbMain->setPanelText(1, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    stbMain->setPanelText(2, Globals().CurUserName);
}

// "actAdd" is looked up as "ACTADD". A name that is not in the table gives an empty string, which
// SetActionHints takes as a sign to keep the action's present tool tip.
QString Tfrm_base_dbsingle::ActionHint(const QString &actionName)
{
    const QString upper = actionName.toUpper();
    for (const HintEntry &e : kHints)
        if (upper == QLatin1String(e.name))
            return QString::fromUtf16(e.hint);
    return QString();
}

void Tfrm_base_dbsingle::SetActionHints()
{
    for (QAction *a : listActions()) {
        const QString hint = ActionHint(a->objectName());
        if (!hint.isEmpty())
            a->setToolTip(hint);
    }
}

// --- creation, show, close ------------------------------------------------------------

void Tfrm_base_dbsingle::ensureCreated()
{
    if (m_created)
        return;
    // Set before the call, so that a FormCreate that shows the window or calls ensureCreated
    // itself does not start creation again.
    m_created = true;
    FormCreate();
}

void Tfrm_base_dbsingle::setVisible(bool visible)
{
    // show() and exec() both end up here, so creation is finished before the window appears.
    // Hiding a window that was never shown does not create it.
    if (visible)
        ensureCreated();
    Tfrm_base_dbform::setVisible(visible);
}

void Tfrm_base_dbsingle::FormCreate()
{
    Tfrm_base_form::FormCreate();
    setWindowTitle(Globals().SysTitle);
    SetActionHints();
    // Rebuilds the statement with uniform line ends: "select *\nfrom t" becomes "select *\r\nfrom
    // t\r\n", so a descendant can append a condition as a new line. An empty design leaves BaseSql
    // empty, without a lone line end.
    BaseSql.clear();
    const QString design = Qry1->sql();
    if (!design.isEmpty()) {
        QString normalized = design;
        normalized.remove(QLatin1Char('\r'));
        for (const QString &line : normalized.split(QLatin1Char('\n')))
            BaseSql += line + QStringLiteral("\r\n");
    }
}

void Tfrm_base_dbsingle::FormShow()
{
    Tfrm_base_dbform::FormShow();
    // Runs at each show and not only at creation, so the colour that edtColorbg1 holds by then is
    // the one used.
    ApplyFormColor();
    LayoutStatusBar();
}

bool Tfrm_base_dbsingle::FormCloseQuery()
{
    // The base never refuses to close; a descendant that wants to ask first overrides this and
    // returns false.
    dbgrid1->setSumListActive(false);
    return true;
}

void Tfrm_base_dbsingle::resizeEvent(QResizeEvent *event)
{
    Tfrm_base_dbform::resizeEvent(event);
    FormResize();
}

bool Tfrm_base_dbsingle::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the tool tip of a tb2 button. The action keeps its tool tip text,
    // because only the showing is stopped here.
    if (event->type() == QEvent::ToolTip) {
        if (auto *button = qobject_cast<QToolButton *>(watched); button && m_buttonSlots.contains(button))
            return true;
    } else if (event->type() == QEvent::Resize && watched == stbMain) {
        // The panel widths depend on the bar's own width, so they follow whatever resizes it. The
        // event is not consumed and goes on to the base, which also handles the key fields.
        LayoutStatusBar();
    }
    return Tfrm_base_dbform::eventFilter(watched, event);
}

// --- handlers -------------------------------------------------------------------------

void Tfrm_base_dbsingle::FormResize()
{
    LayoutStatusBar();
}

void Tfrm_base_dbsingle::Qry1AfterOpen()
{
    // The count is shown by the query's change of state.
}

void Tfrm_base_dbsingle::showRecordCount()
{
    // A panel that is still blank stays blank, so a window whose query has not yet been opened
    // shows no count at all, not a count of 0.
    if (!Qry1->isActive()) {
        // A closed query shows no rows: a count on screen must not outlive them (a failed query).
        if (!stbMain->panelText(0).isEmpty())
            stbMain->setPanelText(0, QStringLiteral("符合查询条件的记录共有0条"));
        return;
    }
    // A row being appended is not a record yet.
    const int pending = Qry1->state() == db::DataSetState::Insert ? 1 : 0;
    // While a row is being appended, a recordCount of 13 is shown as 12. Saving or cancelling
    // changes the state, which calls this method again.
    stbMain->setPanelText(0, QStringLiteral("符合查询条件的记录共有%1条").arg(Qry1->recordCount() - pending));
}

void Tfrm_base_dbsingle::stbMainDrawPanel(QPainter &painter, int panel, const QRect &rect)
{
    DrawStatusPanel(painter, stbMain, panel, rect, fromWinColor(edtColorbg2->color()));
}

void Tfrm_base_dbsingle::dbgrid1TitleBtnClick(int column, DbGridColumn *gridColumn)
{
    // The column with the field name AISE, in any letter case, is excluded from sorting; so is a
    // click that brings no column.
    if (!gridColumn || gridColumn->fieldName().compare(QLatin1String("AISE"), Qt::CaseInsensitive) == 0)
        return;
    dbgrid1->applyTitleSort(column); // nothing on a closed or empty list
}

void Tfrm_base_dbsingle::actDelExecute()
{
    // Whether the query is open is tested first, so isEmpty is asked only of an open query. After
    // the deletion, afterDelete refreshes the count.
    if (!Qry1->isActive() || Qry1->isEmpty())
        return;
    if (Confirm(QStringLiteral("删除后将不能再恢复，确认要删除吗？")))
        Qry1->deleteRecord();
}

void Tfrm_base_dbsingle::clearPanelControl(QWidget *control)
{
    // By the exact kind of the control, as the panel's fields are made: derived kinds (a
    // memo, a colour carrier) keep their contents.
    const QByteArray kind = QByteArray(control->metaObject()->className()).toUpper();
    // The exact class name has been compared, which is what makes the static casts valid. A
    // subclass counts as a kind of its own only if it has its own Q_OBJECT; without it, it reports
    // its base's name and is cleared too.
    if (kind == "DBEDIT")
        static_cast<DbEdit *>(control)->clear();
    else if (kind == "QLINEEDIT")
        static_cast<QLineEdit *>(control)->clear();
    else if (kind == "DBCOMBOBOX")
        static_cast<DbComboBox *>(control)->clear();
    else if (kind == "DBDATETIMEPICKER")
        static_cast<DbDateTimePicker *>(control)->clear();
}

void Tfrm_base_dbsingle::actClearQueryExecute()
{
    // Takes direct children only, so the inner editor of a combo box is not touched separately,
    // and fields inside a nested container are not cleared. isEnabledTo ignores a disabled panel
    // or window and skips only fields that are disabled themselves, which keep their values.
    for (QWidget *control : pnlQuery->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (control->isEnabledTo(pnlQuery))
            clearPanelControl(control);
}

void Tfrm_base_dbsingle::actPrintTableExecute()
{
    AskSave(*Qry1);
}

void Tfrm_base_dbsingle::actExportMSExcelExecute()
{
    ExportGridToMSExcel(dbgrid1);
}

void Tfrm_base_dbsingle::actExportWPSExcelExecute()
{
    ExportGridToWPS(dbgrid1);
}

void Tfrm_base_dbsingle::actSetColDisplayExecute()
{
    ChooseGridColumns(dbgrid1);
}

void Tfrm_base_dbsingle::ChooseGridColumns(DbGrid *grid)
{
    // Columns are identified by their index in this list, so the list is taken once and used for
    // both reading and applying.
    const QList<DbGridColumn *> columns = grid->columns();
    QStringList titles, positions;
    for (int i = 0; i < columns.size(); ++i) {
        titles << columns.at(i)->titleOrFieldName();
        if (columns.at(i)->isVisible())
            positions << QString::number(i);
    }
    // positions goes in as the visible columns and comes back as the chosen ones. A false result
    // leaves the grid as it was.
    if (!ShowColumnChooser(themeFormColor(), themeControlColor(), titles, positions))
        return;
    QSet<int> shown;
    for (const QString &p : std::as_const(positions))
        shown.insert(p.toInt());
    // Each column is set explicitly, so unticked ones are hidden. With columns 0 and 2 visible and
    // "1", "2" returned, 0 disappears, 1 appears and 2 stays.
    for (int i = 0; i < columns.size(); ++i)
        columns.at(i)->setVisible(shown.contains(i));
}

void Tfrm_base_dbsingle::actSetUIExecute()
{
    ShowUISettings(pnlToolBar, dbgrid1, edtColorS, edtColorbg1, edtColorbg2);
    // The grid's selection colour and the status bar follow their carriers by signal, but nothing
    // here is connected to edtColorbg1, so the form colour has to be applied by hand.
    ApplyFormColor();
}

void Tfrm_base_dbsingle::actSetUserExecute()
{
    ShowUsers(themeFormColor(), themeControlColor());
}

void Tfrm_base_dbsingle::actSetPasswordExecute()
{
    ShowChangePassword(themeFormColor());
}

void Tfrm_base_dbsingle::actBakDocExecute()
{
    ShowBackupHelp(themeFormColor(), themeControlColor());
}

void Tfrm_base_dbsingle::actHelpF1Execute()
{
    ShowHelpDocument(Globals().HelpPath, this);
}

void Tfrm_base_dbsingle::actAboutExecute()
{
    ShowAbout();
}

void Tfrm_base_dbsingle::actCloseExecute()
{
    // close() sends a close event just as the title bar's button does, so both ways of closing
    // take the same path.
    close();
}

// The meta-object code lives with the class, so that programs that do not use the list window
// do not need the windows it opens.
#include "moc_base_dbsingle.cpp"
