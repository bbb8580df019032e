#pragma once

#include "category_window.h"

// The category window of W, Z, X and Y: the record grid over the attachment strip.
class SingleLevelWindow : public CategoryWindow {
    Q_OBJECT
public:
    explicit SingleLevelWindow(Category category, QWidget *parent = nullptr);

protected:
    void afterCatalogueQuery(bool opened) override;
};
