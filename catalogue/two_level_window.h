#pragma once

#include "category_window.h"

#include "db/data_source.h"

// The category window of N and O: the volume grid over the item grid of the current volume,
// with the attachment box at the item grid's right.
class TwoLevelWindow : public CategoryWindow {
    Q_OBJECT
public:
    explicit TwoLevelWindow(Category category, QWidget *parent = nullptr);

    QFrame *pnlfile;
    PanelSplitter *spl2; // between the volume grid and pnlfile
    DbGrid *dbgrid2;
    db::Query *Qry2;
    db::DataSource *ds2;
    // The item query's design statement ("select * from   N_B a where 1=1" and its line end),
    // kept at creation; every item statement starts with it.
    QString ItemBaseSql;

    // --- item-level commands and the level-choosing drop-downs ---
    QAction *actAdd2, *actEdit2, *actDel2, *actInput2;
    QAction *actAdd0, *actEdit0, *actDel0, *actInput0, *actExport0;
    QAction *actFileQuery;
    QAction *actExportMSExcel2, *actExportWPSExcel2;
    QAction *actSetField2, *actSetCode2, *actSetEasy2, *actSetColDisplay2, *actSetOrder2;
    QMenu *pmAdd, *pmEdit1, *pmDel, *pmInput;
    QMenu *pmEditB; // popup of dbgrid2

    report::ReportData printData() const override;
    std::vector<report::DesignerField> designerFields() const override;
    std::optional<QVariant> frxReport1GetValue(const QString &name, const report::RowContext &rows) const override;
    void LoadCodeLists() override;
    void ApplyFieldCaptions() override;
    void ApplyColumnAlignment() override;
    void ApplyControlColors() override;
    void ApplyItemColumnVisibility();
    // The items of the current volume (none without one), in the category's item order.
    void OpenItemQuery();

public slots:
    virtual void Qry1AfterScroll();
    virtual void dbgrid2DblClick();
    virtual void dbgrid2TitleBtnClick(int column, DbGridColumn *gridColumn);

    virtual void actAdd0Execute() {}   // the button drops pmAdd down
    virtual void actEdit0Execute() {}  // the button drops pmEdit1 down
    virtual void actDel0Execute() {}   // the button drops pmDel down
    virtual void actInput0Execute() {} // the button drops pmInput down
    virtual void actExport0Execute() {} // the button drops pmExport down
    virtual void actAdd2Execute();
    virtual void actEdit2Execute();
    virtual void actDel2Execute();
    virtual void actInput2Execute();
    virtual void actFileQueryExecute();
    virtual void actExportMSExcel2Execute();
    virtual void actExportWPSExcel2Execute();
    virtual void actSetField2Execute();
    virtual void actSetCode2Execute();
    virtual void actSetEasy2Execute();
    virtual void actSetColDisplay2Execute();
    virtual void actSetOrder2Execute();
    // Lending acts on the items: lend and history of the current item.
    void actBorrowOutExecute() override;
    void actBorrowInExecute() override;
    void actBorrowInfoExecute() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void beforeCatalogueQuery() override;
    void afterCatalogueQuery(bool opened) override;
    void applyItemColumnVisibility() override { ApplyItemColumnVisibility(); }

    QList<RightsRow> RightsTable() const override;
    QList<QAction *> settingsCommands() const override;
    QList<QAction *> middleCommands() const override;

private:
    QString itemTableCode() const;
    void buildItemCommands();
    void placeTwoLevelCommands();
};
