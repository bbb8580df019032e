#pragma once

#include "base_dbform.h"
#include "color_carrier.h"
#include "db/data_source.h"
#include "sql_conditions.h"
#include "status_panels.h"
#include "widgets/dbgrid.h"

#include <QHash>
#include <QPointer>

class QAction;
class QFileDialog;
class QFrame;
class QMenu;
class QPainter;
class QToolBar;
class QToolButton;

// The frame of every list window (category windows, loan ledgers, statistics, combined
// queries): the toolbar area (module-name bar tb1, command toolbar tb2, query panel pnlQuery),
// the read-only grid dbgrid1 on the list query Qry1, the owner-drawn status bar (record count,
// date, user), the three hidden colour carriers of the window's theme, the shared actions with
// their menus and hints, sorting by a click on a column title, the clearing of the query panel,
// and BaseSql / WhereSql from which the descendants build their list statements.
//
// Creation. A descendant's constructor is its form description: it adds its controls and
// actions and gives Qry1 its design statement. FormCreate (virtual; a descendant's override
// calls the base first) runs once, after construction and before the window is first shown
// (show() and exec() run it), or earlier through ensureCreated(). Never call either from a
// constructor.
//
// Actions live in actList (descendants create theirs with addListAction or as children of
// actList); SetActionHints gives every one of them whose name, in upper case, is in the hint
// table its hint (QAction::toolTip). Each action has a virtual handler named <action>Execute;
// the base wires them, so a descendant overrides the handler to give an action its command.
//
// Toolbar tb2. Every button is a QToolButton member (tlbAdd … tlbClose, the placeholders
// tlbCust1 … tlbCust12 and tlbCust21 … tlbCust24). bindToolButton(button, action) puts an
// action on a button: it shows the action's icon text and picture, follows its enabled state
// and check mark, is shown exactly while the action is visible and, for an action with a menu,
// drops that menu down when clicked. The placeholders stay hidden until bound.
//
// Menus. A menu item that stands for an action is that action: pmEdit's mnuAdd is actAdd,
// pmSet's mnuUser is actSetUser, mnuPassWord actSetPassword, mnuBak actBakDoc, and so on; only
// mnuQuery and the submenus mnuN3 and mnuN4 are objects of their own. actPrint, actExport,
// actSet and actHelp carry pmPrint, pmExport, pmSet and pmHelp as their menus.
class Tfrm_base_dbsingle : public Tfrm_base_dbform {
    Q_OBJECT
public:
    explicit Tfrm_base_dbsingle(QWidget *parent = nullptr);
    ~Tfrm_base_dbsingle() override;

    // Runs FormCreate unless it has run.
    void ensureCreated();
    bool isCreated() const { return m_created; }

    // --- toolbar area ---
    QFrame *pnlToolBar;
    QToolBar *tb1;
    QAction *mnuEdit; // the module-name button; descendants set its caption
    QToolBar *tb2;
    QToolButton *tlbAdd, *tlbEdit, *tlbDel;
    QAction *tbSep2; // hidden separator
    QToolButton *tlbCust1, *tlbCust2, *tlbCust3, *tlbCust4, *tlbCust9, *tlbCust10;
    QToolButton *tlbCust21, *tlbCust22, *tlbCust23, *tlbCust24;
    QAction *tbSep5; // hidden separator
    QToolButton *tlbCust5, *tlbCust6, *tlbCust7, *tlbCust8, *tlbCust11, *tlbCust12;
    QAction *tbSep3;
    QToolButton *tlbPrint, *tlbExport, *tlbSet, *tlbHelp;
    QAction *tbSep4;
    QToolButton *tlbClose;
    QFrame *pnlQuery; // no layout: descendants place their query fields themselves
    QToolButton *btnDoQuery, *btnClearQuery;

    // The placeholder button tlbCust<number>, or null for a number without one.
    QToolButton *tlbCust(int number) const;
    // Puts the action on a button of tb2 (see above); null hides the button.
    void bindToolButton(QToolButton *button, QAction *action);
    // For a window whose "打印" prints by itself: actPrint drops no pmPrint down, so a click on
    // tlbPrint runs it as Ctrl+P does.
    void PrintWithoutMenu();

    // --- grid, colours, status bar, data ---
    QFrame *pnlmain;
    DbGrid *dbgrid1;
    ColorCarrier *edtColorbg1; // form background
    ColorCarrier *edtColorbg2; // control background
    ColorCarrier *edtColorS;   // selected grid row
    StatusPanels *stbMain;     // 0 record count, 1 date, 2 user name
    db::Query *Qry1;
    db::DataSource *ds1;

    // The statement of Qry1 as the descendant designed it, each line followed by CR LF; taken
    // by FormCreate.
    QString BaseSql;
    // The conditions of the last query the window built, with their bound values.
    SqlConditions WhereSql;

    // The colours handed to the windows this one opens (0x00BBGGRR).
    int themeFormColor() const;
    int themeControlColor() const;

    // The save dialog of the descendants that export the grid to files (made on first use).
    QFileDialog *sdExport();

    // --- actions and menus ---
    QObject *actList;
    QAction *actAdd, *actEdit, *actDel, *actDoQuery, *actClearQuery;
    QAction *actPrint, *actPrintTable, *actExport, *actExportMSExcel, *actExportWPSExcel;
    QAction *actSet, *actSetColDisplay, *actSetOrder, *actSetUI, *actSetDoQuery;
    QAction *actSetUser, *actSetPassword, *actBakDoc;
    QAction *actHelp, *actHelpF1, *actAbout, *actClose;

    QMenu *pmEdit, *pmSet, *pmExport, *pmHelp, *pmPrint;
    QAction *mnuQuery; // "查询" in pmEdit, without a command of its own
    QMenu *mnuN3;      // "打印" in pmEdit
    QMenu *mnuN4;      // "设置" in pmEdit

    // A new action of actList, named, captioned and with its picture (an AppIcon role) and
    // shortcut, usable from anywhere in the window.
    QAction *addListAction(const QString &name, const QString &caption, const QString &iconRole = QString(),
                           const QKeySequence &shortcut = QKeySequence());
    // Every action of actList.
    QList<QAction *> listActions() const;

    // The hint of an action name from the hint table, compared in upper case; empty for none.
    static QString ActionHint(const QString &actionName);
    // Gives every action of actList that the hint table names its hint.
    void SetActionHints();
    // Panels 0 and 1 a third of the bar each, today's date in panel 1, the user in panel 2.
    void LayoutStatusBar();
    // The column chooser over a grid of the window: exactly the ticked columns stay shown.
    void ChooseGridColumns(DbGrid *grid);
    // pnlToolBar, tb1, tb2 and the window take the colour of edtColorbg1.
    void ApplyFormColor();

    void setVisible(bool visible) override;

public slots:
    // Handlers; a descendant's override calls the base first unless it replaces the base's.
    virtual void FormResize();
    virtual void Qry1AfterOpen();
    // "符合查询条件的记录共有%d条" for the rows of the open query; 0 once a query that showed a
    // count is closed.
    void showRecordCount();
    virtual void stbMainDrawPanel(QPainter &painter, int panel, const QRect &rect);
    virtual void dbgrid1TitleBtnClick(int column, DbGridColumn *gridColumn);

    virtual void actAddExecute() {}
    virtual void actEditExecute() {}
    virtual void actDelExecute();
    virtual void actDoQueryExecute() {}
    virtual void actClearQueryExecute();
    virtual void actPrintExecute() {}  // the button drops pmPrint down
    virtual void actPrintTableExecute();
    virtual void actExportExecute() {} // the button drops pmExport down
    virtual void actExportMSExcelExecute();
    virtual void actExportWPSExcelExecute();
    virtual void actSetExecute() {}    // the button drops pmSet down
    virtual void actSetColDisplayExecute();
    virtual void actSetOrderExecute() {}
    virtual void actSetUIExecute();
    virtual void actSetDoQueryExecute() {} // the check mark has been inverted by then
    virtual void actSetUserExecute();
    virtual void actSetPasswordExecute();
    virtual void actBakDocExecute();
    virtual void actHelpExecute() {}   // the button drops pmHelp down
    virtual void actHelpF1Execute();
    virtual void actAboutExecute();
    virtual void actCloseExecute();

protected:
    // Creation step (see the class comment): the system font, the caption SysTitle, the hints
    // and BaseSql.
    virtual void FormCreate();
    void FormShow() override;
    bool FormCloseQuery() override;

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbars();
    void buildGrid();
    void buildActions();
    void buildMenus();
    QToolButton *addToolButton(const char *name);
    void clearPanelControl(QWidget *control);

    bool m_created = false;
    QHash<QToolButton *, QAction *> m_buttonSlots; // the toolbar's action that shows the button
    QHash<QToolButton *, QMetaObject::Connection> m_buttonLinks;
    QPointer<QFileDialog> m_sdExport;
};
