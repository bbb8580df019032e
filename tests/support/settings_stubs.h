#pragma once

#include <QList>
#include <QString>
#include <functional>

class ColorCarrier;

// Stand-ins for the entry points of windows that other parts of the program provide (the
// settings dialogs, the about box), for test programs that do not link those windows. Each
// is a weak definition: a real one linked into the program replaces it. A stand-in opens
// nothing; it records its call with the colours it was given.
struct StubCall {
    QString name;      // "ShowChangePassword", "ShowBackupHelp", "ShowUsers", "ShowUISettings", "ShowAbout"
    QList<int> colors; // the colours passed (for ShowUISettings: the three carriers' colours)
};

QList<StubCall> &StubCalls();

// What the interface-settings stand-in does with the carriers, as the dialog's OK would
// (selected row, form, control); nothing when unset.
std::function<void(ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control)> &UISettingsStubAction();
