#include "menus.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

bool HasVisibleEntries(const QMenu *menu)
{
    if (!menu)
        return false;
    const QList<QAction *> entries = menu->actions();
    return std::any_of(entries.begin(), entries.end(), [](QAction *a) { return a->isVisible() && !a->isSeparator(); });
}
