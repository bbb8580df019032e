// Empty entry points of the settings windows, for a build without them.
#include "core/settings_services.h"

void ShowChangePassword() {}
void ShowChangePassword(int) {}
int ShowBackupHelp() { return 0; }
int ShowBackupHelp(int, int) { return 0; }
void ShowMainUISettings(QWidget *, ColorCarrier *, ColorCarrier *, ColorCarrier *) {}
void ShowUISettings(QWidget *, DbGrid *, ColorCarrier *, ColorCarrier *, ColorCarrier *) {}
