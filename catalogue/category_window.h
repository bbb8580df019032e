#pragma once

#include "catalogue_query.h"
#include "catalogue_tree.h"
#include "panel_splitter.h"
#include "query_panel.h"

#include "core/base_dbsingle.h"
#include "core/base_var.h"
#include "formstate/form_state_storage.h"

#include <QColor>
#include <QHash>
#include <memory>

class DbComboBox;
class QActionGroup;
class QLabel;
class QProgressBar;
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
    QTreeWidget *lv1;
    PanelSplitter *spl1;       // beside pnlfj
    DbComboBox *dbcbColor;     // status code -> row colour, never shown
    QFrame *Panel1;            // upload progress, hidden
    QLabel *Label1;
    QProgressBar *PBar1;
    std::unique_ptr<QueryPanel> queryPanel;
    std::unique_ptr<CatalogueTree> tree;

    QAction *actRefresh;
    QAction *actSetDisplayTree;
    QAction *actBinSetDisplay;
    QAction *mniBinIcoB, *mniBinIcoS, *mniBinIcoL;
    QMenu *pmBin;  // popup of lv1
    QMenu *pmTree; // popup of tv1, single level only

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
    void ApplyUserRights();

    // The catalogue query: the conditions of the panel and the tree (kept in WhereSql once the
    // query has opened), BaseSql and the category's OrderBy on Qry1.
    virtual void BuildCatalogueQuery();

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
    virtual void actSetDisplayTreeExecute();
    virtual void actBinSetDisplayExecute();
    virtual void actRefreshExecute();
    void actDoQueryExecute() override;
    void actClearQueryExecute() override;
    void actSetUIExecute() override;
    void actSetUserExecute() override;
    void Qry1AfterOpen() override;

protected:
    explicit CategoryWindow(Category category, QWidget *parent = nullptr);

    void FormCreate() override;
    void FormShow() override;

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

private:
    void buildTreePanel();
    void buildAttachmentPanel();
    void buildActions();
    void buildSettingsMenu();
    void registerStoredProperties();
    void buildTreeAfterFirstPaint();
    void ensureTreeBuilt();

    Category m_category;
    int m_screenWidth = 0;
    int m_ac10 = -1; // AC10 in Qry1
    bool m_treePending = false;
    QHash<qint64, QColor> m_statusColors;
    QActionGroup *m_binViews = nullptr;
};

// The category window of the category, not yet created (FormCreate runs when it is shown).
CategoryWindow *CreateCategoryWindow(Category c, QWidget *parent = nullptr);
// Makes the main window's category buttons open the category windows: each is created, shown
// modally over the main window and freed.
void RegisterCategoryWindows();
