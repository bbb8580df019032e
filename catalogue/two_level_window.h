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

    void LoadCodeLists() override;
    void ApplyFieldCaptions() override;
    void ApplyColumnAlignment() override;
    void ApplyControlColors() override;
    void ApplyItemColumnVisibility();
    // The items of the current volume (none without one), in the category's item order.
    void OpenItemQuery();

public slots:
    virtual void Qry1AfterScroll();

protected:
    void FormCreate() override;
    void FormShow() override;
    void beforeCatalogueQuery() override;
    void afterCatalogueQuery(bool opened) override;
    void applyItemColumnVisibility() override { ApplyItemColumnVisibility(); }

private:
    QString itemTableCode() const;
};
