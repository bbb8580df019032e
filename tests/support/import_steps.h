#pragma once

#include <QString>

#include <functional>

class QAction;

// Runs an import command of a category window as the clerk does: step 1 takes the file and
// goes on, step 2 runs "导入" and is closed. `afterRun` looks at what the run left while step 2
// is still open. True when both steps were shown and acted on.
bool RunImportCommand(QAction *command, const QString &path, const std::function<void()> &afterRun = {});
