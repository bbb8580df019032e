#pragma once

#include "base_var.h"

#include <functional>

class QWidget;

// The category windows are opened through this entry point: it creates the category's main
// window and shows it modally over the program's main window. The catalogue windows
// register the opener; until one is registered the command does nothing.
void ShowCategoryWindow(Category c, QWidget *mainWindow);

using CategoryWindowOpener = std::function<void(Category, QWidget *mainWindow)>;
// Replaces the opener (an empty function removes it); returns the one set before.
CategoryWindowOpener SetCategoryWindowOpener(CategoryWindowOpener opener);
