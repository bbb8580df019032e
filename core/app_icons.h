#pragma once

#include <QIcon>
#include <QString>

// Pictures of toolbars, menus and trees, by what they stand for ("add", "edit", "delete",
// "save", "undo", "close", "print", "export", "settings", "help", "query", "clear",
// "refresh", "attach", "scan", "open", "saveas", "lend", "return", "history", "import",
// "statistics", "folder", "folder-open", "document", "user", "password", "backup", "about",
// "exit", "logout", "picture", "colors", "tree", "up", "down", "first", "prior", "next",
// "last", "zoom-in", "zoom-out", "zoom-original"). Taken from the desktop's icon theme, with Qt's own pictures where the theme lacks one.
QIcon AppIcon(const QString &role);

// Chooses the icon theme once at start-up (the installed Breeze, else Adwaita).
void InitAppIcons();
