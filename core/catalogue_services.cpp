/*
 * Keeps one replaceable callback behind ShowCategoryWindow(), in a function-local static so that
 * it exists before its first use, even during static initialisation.
 */
#include "catalogue_services.h"

namespace {
CategoryWindowOpener &opener()
{
    static CategoryWindowOpener current;
    return current;
}
} // namespace

void ShowCategoryWindow(Category c, QWidget *mainWindow)
{
    if (opener())
        opener()(c, mainWindow);
}

CategoryWindowOpener SetCategoryWindowOpener(CategoryWindowOpener opener_)
{
    CategoryWindowOpener previous = std::move(opener());
    opener() = std::move(opener_);
    return previous;
}
