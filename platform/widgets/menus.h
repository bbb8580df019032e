#pragma once

class QMenu;

// Whether the menu offers anything: an entry that is shown and is no separator. A popup
// whose every entry is hidden (for lack of rights) does not open as an empty box.
bool HasVisibleEntries(const QMenu *menu);
