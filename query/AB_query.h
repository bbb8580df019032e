#pragma once

#include "core/attachment_panel.h"
#include "core/base_dbsingle.h"
#include "core/base_var.h"
#include "core/catalogue_tree.h"
#include "core/panel_splitter.h"
#include "core/query_panel.h"
#include "formstate/form_state_storage.h"

#include <memory>

class QActionGroup;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

// The combined query of a two-level category ("Tfrm_N_AB_query", "Tfrm_O_AB_query"): one grid
// row per item joined with its volume, a query panel with the fields of both levels (volume
// rows 1–2, item rows 3–4), the volume tree at the left and the attachments of the current
// item below the grid. It only reads the catalogue.
//
// Creation (FormCreate): the list-window base's steps, the code lists, the captions, the panel
// layout, the rights and the tree's first level. Show (FormShow, after the stored layout was
// read): the look, the column visibility of both levels, the query when "打开窗口执行查询" is
// checked, the tree and attachment panels as stored.
class Tfrm_AB_query : public Tfrm_base_dbsingle {
    Q_OBJECT
    Q_PROPERTY(int treeWidth READ treeWidth WRITE setTreeWidth)
    Q_PROPERTY(int attachmentHeight READ attachmentHeight WRITE setAttachmentHeight)

public:
    explicit Tfrm_AB_query(Category category, QWidget *parent = nullptr);
    ~Tfrm_AB_query() override;

    Category category() const { return m_category; }
    static QString WindowClassName(Category c);

    // --- components ---
    QWidget *pnlBody;
    QFrame *pnlTree;
    QTreeWidget *tv1;
    PanelSplitter *spl111;
    QFrame *pnlfj; // the attachments of the current item
    QListWidget *lv1;
    PanelSplitter *spl1;
    QMenu *pmBin;
    AttachmentPanel *attachments;
    std::unique_ptr<QueryPanel> volumeFields; // dbedAS01 … dbdteAD04, dbcbAS15
    std::unique_ptr<QueryPanel> itemFields;   // dbedBS01 … dbdteBD04
    std::unique_ptr<CatalogueTree> tree;

    QAction *actSetQuery, *actSetTree, *actSetDisplayTree;
    QAction *actBinSetDisplay, *actBinOpen, *actBinSave;
    QAction *mniBinIcoB, *mniBinIcoS, *mniBinIcoL; // the view of lv1, kept with the layout

    FormStateStorage PropStorageEh1;

    // The classification of the node clicked last in this window, or picked by hand in the
    // panel's classification combo since (class mode only).
    QString TreeAS15;

    // --- routines ---
    void FillCombinedCodeCombos();
    void SetCombinedCaptions();
    void LayoutCombinedQueryPanel();
    void ApplyCombinedRights();
    void ApplyCombinedLook();
    void ApplyVolumeColumnVisibility();
    void ApplyItemColumnVisibility();
    void BuildTreeRoot();
    // The conditions of both levels and the window's classification, kept in WhereSql once the
    // query has opened; BaseSql, the conditions and the category's OrderByAB on Qry1.
    void BuildCombinedQuery();

    // The screen width the panel is laid out for (the primary screen's; tests set it).
    void setPanelScreenWidth(int width) { m_screenWidth = width; }

    int treeWidth() const { return spl111->panelSize(); }
    void setTreeWidth(int width) { spl111->setPanelSize(width); }
    int attachmentHeight() const { return spl1->panelSize(); }
    void setAttachmentHeight(int height) { spl1->setPanelSize(height); }

public slots:
    void actDoQueryExecute() override;
    void actClearQueryExecute() override;
    void actSetOrderExecute() override;
    void actPrintExecute() override;
    void actSetUIExecute() override;
    void actExportMSExcelExecute() override;
    void actExportWPSExcelExecute() override;
    virtual void actSetQueryExecute();
    virtual void actSetDisplayTreeExecute();
    virtual void actBinSetDisplayExecute();
    virtual void tv1Expanding(QTreeWidgetItem *node);
    virtual void tv1Click();
    virtual void actBinOpenExecute();
    virtual void actBinSaveExecute();
    virtual void lv1DblClick();

protected:
    void FormCreate() override;
    void FormShow() override;

    // The attachment panel's part of the show step and of a new current row.
    virtual void applyAttachmentPanel();

private:
    void buildGrid();
    void buildPanels();
    void buildAttachmentPanel();
    void buildActions();
    void registerStoredProperties();
    void applyPanelsShown();
    void applyColumnVisibility(const QString &table);
    // An action the user's right allows: shown and enabled, else neither.
    static void grant(QAction *action, int right);

    Category m_category;
    int m_screenWidth = 0;
};
