#pragma once

#include "core/attachment_panel.h"
#include "core/catalogue_query.h"
#include "core/catalogue_tree.h"
#include "core/panel_splitter.h"
#include "core/query_panel.h"

#include "core/base_dbsingle.h"
#include "core/base_var.h"
#include "core/entry_services.h"
#include "formstate/form_state_storage.h"
#include "report/report_data.h"
#include "report/report_designer.h"
#include "report/report_layout.h"

#include <QColor>
#include <QHash>
#include <array>
#include <functional>
#include <memory>

class DbComboBox;
class QActionGroup;
class QToolButton;
class QLabel;
class QProgressBar;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The category window of one archive category (objectName and layout section "Tfrm_W_A_main",
// …): the navigation tree at the left, the query panel above the record grid, the attachment
// list, the status bar. SingleLevelWindow (W, Z, X, Y) and TwoLevelWindow (N, O) arrange the
// grids; everything that depends only on the category is here.
//
// Creation (FormCreate, once before the first show): the list-window base's steps, then
// LoadCodeLists, ApplyFieldCaptions, ApplyColumnAlignment, LayoutQueryPanel and ApplyUserRights;
// BuildTreeRoot (a scan of the whole table for the level tree) runs right after the grid's first
// paint, or before anything uses the tree when that comes first. The stored layout is read when the window is about to be shown; then
// FormShow: the base's colours, ApplyWindowTitle, ApplyControlColors, the column visibility, the
// catalogue query when "打开窗口执行查询" is checked, the tree and attachment panels as stored.
//
// Toolbar places of the category windows' commands (tb2 placeholders): tlbCust1 "附件",
// tlbCust2 "导入", tlbCust3 "批修", tlbCust4 "统计", then single level tlbCust9 "批删",
// tlbCust10 "刷新"; two level tlbCust9 "文件", tlbCust10 "批删", tlbCust21 "刷新"; lending
// tlbCust5 … tlbCust8.
class CategoryWindow : public Tfrm_base_dbsingle {
    Q_OBJECT
    // Sizes kept with the layout (pixels).
    Q_PROPERTY(int treeWidth READ treeWidth WRITE setTreeWidth)
    Q_PROPERTY(int attachmentHeight READ attachmentSize WRITE setAttachmentSize) // single level
    Q_PROPERTY(int attachmentWidth READ attachmentSize WRITE setAttachmentSize)  // two level
    Q_PROPERTY(int volumeGridHeight READ volumeGridHeight WRITE setVolumeGridHeight) // two level

public:
    ~CategoryWindow() override;

    Category category() const { return m_category; }
    bool twoLevel() const { return isTwoLevel(m_category); }
    // "W_A", "N_A", …
    QString tableCode() const;
    // "Tfrm_W_A_main", …
    static QString WindowClassName(Category c);

    // --- components ---
    QWidget *pnlBody;          // pnlTree, spl111 and pnlmain side by side
    QFrame *pnlTree;
    QTreeWidget *tv1;
    PanelSplitter *spl111;     // right of pnlTree
    QFrame *pnlfj;             // the attachment list
    QListWidget *lv1;
    PanelSplitter *spl1;       // beside pnlfj
    DbComboBox *dbcbColor;     // status code -> row colour, never shown
    QFrame *Panel1;            // upload progress, hidden
    QLabel *Label1;
    QProgressBar *PBar1;
    std::unique_ptr<QueryPanel> queryPanel;
    std::unique_ptr<CatalogueTree> tree;
    AttachmentPanel *attachments; // lv1 and its commands

    // --- commands (actList) ---
    // Both shapes; actBinAddBatch and actBorrowRemind exist in the single-level shape only (null
    // in the other).
    QAction *actInput, *actBatchEdit, *actBatchDel, *actSum, *actRefresh;
    QAction *actBin, *actBinAdd, *actBinScan, *actBinAddBatch, *actBinDel, *actBinOpen, *actBinSave;
    QAction *actBinIcoB, *actBinIcoS, *actBinIcoL, *actBinSetDisplay;
    QAction *actBorrowOut, *actBorrowIn, *actBorrowInfo, *actBorrowRemind;
    std::array<QAction *, 8> actPrintN{};    // actPrint1 … actPrint8
    std::array<QAction *, 8> actPrintNSet{}; // actPrint1Set … actPrint8Set
    QAction *actSetSysname, *actSetTreeCode, *actSetField, *actSetCode, *actSetEasy, *actSetQuery, *actSetTree;
    QAction *actSetRowColor, *actSetDisplayTree;
    // The entries of the attachment menu's "排列图标" submenu; each stands for its actBinIco…
    // command, and their check marks are kept with the layout.
    QAction *mniBinIcoB, *mniBinIcoS, *mniBinIcoL;
    QMenu *pmBin;   // the attachment menu: toolbar button "附件" and the popup of lv1
    QMenu *pmTree;  // popup of tv1, single level only
    QMenu *pmQuery; // popup of pnlQuery, single level only

    // The settings-menu entry of a command: an entry of its own where the menu reads
    // otherwise than the command ("设置列字段" for "设置字段", …), else the command itself.
    QAction *menuEntryOf(QAction *command) const;

    // The window's stored layout in the layout file, section = the window's class name.
    FormStateStorage PropStorageEh1;

    // --- layout routines: no arguments, runnable again at any time ---
    virtual void LoadCodeLists();
    virtual void ApplyFieldCaptions();
    virtual void ApplyColumnVisibility();
    virtual void ApplyColumnAlignment();
    virtual void ApplyControlColors();
    void ApplyWindowTitle();
    void LayoutQueryPanel();
    void BuildTreeRoot();
    // Enables and shows the commands by the user's rights (UserRights as loaded at login),
    // then ApplyPrintNames and the toolbar separators.
    void ApplyUserRights();
    // Captions of the print and design commands from the category's template names; hides the
    // pair of a template whose name is blank.
    void ApplyPrintNames();
    // Whether the user's rights offer the command (a command without a right always is).
    bool granted(const QAction *command) const;
    // The colour of the query panel's code combo dbcbAC01 (kept equal to the control colour),
    // handed to the code-list, quick-entry and row-colour dialogs.
    int codeComboColor() const;

    // The catalogue query: the conditions of the panel and the tree (kept in WhereSql once the
    // query has opened), BaseSql and the category's OrderBy on Qry1.
    virtual void BuildCatalogueQuery();
    // After an import: the rows whose key is above lastKey (all rows when it is empty), newest
    // first, without panel, tree or sort order; WhereSql then describes exactly these rows.
    void ShowImportedRecords(const QString &lastKey);

    // Whether "关闭" only closes the window when the program runs under this file name (its
    // own name, in any letter case); under another it asks to end the program.
    static bool ClosesWindowOnly(const QString &programFileName);

    // The row colour of a status code (AC10), when the colour list gives it one.
    QColor StatusColor(const QVariant &code) const;

    // The screen width the query panel is laid out for (the primary screen's; tests set it).
    void setPanelScreenWidth(int width) { m_screenWidth = width; }

    int treeWidth() const;
    void setTreeWidth(int width);
    int attachmentSize() const;
    void setAttachmentSize(int size);
    int volumeGridHeight() const;
    void setVolumeGridHeight(int height);

public slots:
    virtual void tv1Expanding(QTreeWidgetItem *node);
    virtual void tv1Click();
    virtual void dbgrid1DblClick();
    void Qry1AfterOpen() override;

    // Command handlers. Each checks its own right first.
    void actAddExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    virtual void actInputExecute();
    virtual void actBatchEditExecute();
    virtual void actBatchDelExecute();
    virtual void actSumExecute();
    virtual void actRefreshExecute();
    void actDoQueryExecute() override;
    void actClearQueryExecute() override;
    virtual void actBinExecute() {} // the button drops the attachment menu down
    virtual void actBinAddExecute();
    virtual void actBinScanExecute();
    virtual void actBinAddBatchExecute();
    virtual void actBinDelExecute();
    virtual void actBinOpenExecute();
    virtual void actBinSaveExecute();
    virtual void actBinIcoBExecute();
    virtual void actBinIcoSExecute();
    virtual void actBinIcoLExecute();
    virtual void actBinSetDisplayExecute();
    virtual void pmBinPopup(); // OnPopup of pmBin
    virtual void lv1DblClick();
    virtual void actBorrowOutExecute();
    virtual void actBorrowInExecute();
    virtual void actBorrowInfoExecute();
    virtual void actBorrowRemindExecute();
    void actPrintExecute() override;
    virtual void actPrint1Execute();
    virtual void actPrint2Execute();
    virtual void actPrint3Execute();
    virtual void actPrint4Execute();
    virtual void actPrint5Execute();
    virtual void actPrint6Execute();
    virtual void actPrint7Execute();
    virtual void actPrint8Execute();
    virtual void actPrint1SetExecute();
    virtual void actPrint2SetExecute();
    virtual void actPrint3SetExecute();
    virtual void actPrint4SetExecute();
    virtual void actPrint5SetExecute();
    virtual void actPrint6SetExecute();
    virtual void actPrint7SetExecute();
    virtual void actPrint8SetExecute();
    void actPrintTableExecute() override;
    void actExportMSExcelExecute() override;
    void actExportWPSExcelExecute() override;
    virtual void actSetSysnameExecute();
    void actSetUIExecute() override;
    virtual void actSetTreeCodeExecute();
    virtual void actSetFieldExecute();
    virtual void actSetCodeExecute();
    virtual void actSetEasyExecute();
    virtual void actSetQueryExecute();
    virtual void actSetTreeExecute();
    void actSetOrderExecute() override;
    virtual void actSetRowColorExecute();
    virtual void actSetDisplayTreeExecute();
    void actSetUserExecute() override;
    void actCloseExecute() override;

protected:
    explicit CategoryWindow(Category category, QWidget *parent = nullptr);

    void FormCreate() override;
    void FormShow() override;

    // The query panel's code-list combos AC01 … AC10, whose lines the entry forms copy.
    CodeListCombos codeListCombos() const;

    // Shape parts of the steps.
    virtual void beforeCatalogueQuery() {}
    virtual void afterCatalogueQuery(bool opened);

    // Fills a grid with one column per generic column of the level, in caption order.
    static void AddGenericColumns(DbGrid *grid, QChar level);
    // Visibility and alignment of a grid's columns by the S_FIELD rows of a table code.
    void applyVisibility(DbGrid *grid, const QString &table);
    void applyAlignment(DbGrid *grid, const QString &table);
    void paintControl(QWidget *w, int bgr);
    void applyAttachmentView();
    void applyPanelsShown();
    virtual void applyItemColumnVisibility() {}

    PanelSplitter *m_volumeSplitter = nullptr; // two level: spl2 under dbgrid1

    // A command of actList: named, captioned, with its picture (an AppIcon role), running the
    // handler when triggered.
    QAction *addCommand(const char *name, const QString &caption, const char *icon, std::function<void()> handler);
    // A menu entry with a caption of its own for a command: it follows the command's enabled,
    // visible and checked states and triggers it.
    QAction *addMenuEntry(QMenu *menu, QAction *command, const QString &caption);

    // One row of the rights table: the flag, the commands it enables and shows, and those it
    // only enables.
    struct RightsRow {
        int UserRights::*flag;
        QList<QAction *> shown;
        QList<QAction *> enabledOnly;
    };
    // The rights table of the shape, in its order (the settings row last).
    virtual QList<RightsRow> RightsTable() const;
    // The commands of the settings right besides actSetTree and actSetTreeCode.
    virtual QList<QAction *> settingsCommands() const;
    // The commands of the toolbar buttons between the separator after "删除" and the one
    // before the lending buttons, and those of the lending buttons.
    virtual QList<QAction *> middleCommands() const;
    virtual QList<QAction *> lendingCommands() const;
    // Builds the shape's toolbar, menus and popups (after every command exists).
    void buildCommandPlaces();
    void placeSingleLevelCommands();
    // The print menu: print entries, a separator, design entries, the print-name command.
    void buildPrintMenu();
    // Deletes the current record's rows in the open transaction: its attachment rows (in the
    // two-level window the volume's item loans, item attachments and items) and then its row
    // through Qry1. Returns the names of the stored files to remove once committed.
    QStringList deleteRecordRows(const QVariant &aiid);
    // Deletes the current record, or every row of Qry1, in one transaction, and their stored
    // files after the commit. False when it failed and was rolled back.
    bool deleteShownRecords(bool all);
    // What a delete takes away: one record or item, several records, or volumes with their items.
    enum class DeleteScope { One, Several, Volumes };
    // Asks the delete's question: its own text and, when some of what it takes away is out on
    // loan and not yet returned, who holds it until when. True when the clerk agrees; false
    // also when the loans could not be looked up (reported).
    bool ConfirmDelete(const QString &question, const QList<qint64> &keys, DeleteScope scope);
    // The keys of the rows of Qry1 (all of them, or the current one).
    QList<qint64> shownRecordKeys(bool all) const;
    // The value of an S_SET row; a missing row is inserted with the default, which is then the
    // value. False when a statement failed (shown).
    bool ReadSetting(const QString &key, const QString &defaultValue, QString &value);
    // Runs print or design command k (0 … 7) when the user may.
    void printTemplate(int k);
public:
    // What the templates print: the record query as "T" (two level: volumes "TA" and each
    // volume's items "TB"), read where they are, and the names of codes.
    virtual report::ReportData printData() const;
    // The report's variable callback: "AC01NAME" … "AC10NAME" and "AS15NAME" (two level also
    // "BC01NAME" … "BC10NAME", exact letter case) give what the grid column of that field
    // shows for the value of the row being printed; other names are left unanswered.
    virtual std::optional<QVariant> frxReport1GetValue(const QString &name, const report::RowContext &rows) const;
    // The fields the designer offers: the grid columns with their current captions.
    virtual std::vector<report::DesignerField> designerFields() const;
    // How the print commands lay a report out: the layout's own page limit and item budget
    // unless set otherwise.
    report::LayoutOptions printLayout;
protected:
    void designTemplate(int k);

private:
    void buildTreePanel();
    void buildAttachmentPanel();
    void buildActions();
    void registerStoredProperties();
    void buildTreeAfterFirstPaint();
    void ensureTreeBuilt();

    Category m_category;
    int m_screenWidth = 0;
    int m_ac10 = -1; // AC10 in Qry1
    bool m_treePending = false;
    QHash<qint64, QColor> m_statusColors;
    QActionGroup *m_binViews = nullptr;
    QHash<const QAction *, bool> m_granted;
    QHash<const QAction *, QAction *> m_menuEntries; // command -> its own-caption entry
};

// The category window of the category, not yet created (FormCreate runs when it is shown).
CategoryWindow *CreateCategoryWindow(Category c, QWidget *parent = nullptr);
// Makes the main window's category buttons open the category windows: each is created, shown
// modally over the main window and freed.
void RegisterCategoryWindows();
