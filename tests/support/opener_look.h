#pragma once

#include "catalogue/category_window.h"

#include <QColor>
#include <QString>
#include <memory>

class DbGrid;

// The windows a category window opens take its record grid's look at every opening and keep
// only their own layout in the layout file: helpers to check both.

// A category window shown as the clerk opens it (laid out for a 1366-pixel screen), whose
// record grid shows a footer row with its sums and the given odd-row colour. Null when the
// window did not come up.
std::unique_ptr<CategoryWindow> ShowCategoryWindowWithLook(Category category, const QColor &oddRows);

// What a grid shows of the look set by ShowCategoryWindowWithLook.
struct TakenLook {
    bool sums = false;
    int footerRows = 0;
    QColor oddRows;
};
TakenLook TakenLookOf(const DbGrid *grid);

// The text of a window's section in the layout file, from its "[name]" line to the next
// section; empty when the file or the section is missing.
QString StoredLayoutSection(const QString &section);
