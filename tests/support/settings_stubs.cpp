// Empty entry points of the settings windows, for test programs built without those
// windows (tests/CMakeLists.txt adds this file to each test program then). Weak, so that
// the real ones take over wherever they are linked as well. They open nothing.
#include "core/settings_services.h"

__attribute__((weak)) void ShowChangePassword() {}
__attribute__((weak)) void ShowChangePassword(int) {}
__attribute__((weak)) int ShowBackupHelp() { return 0; }
__attribute__((weak)) int ShowBackupHelp(int, int) { return 0; }
__attribute__((weak)) void ShowMainUISettings(QWidget *, ColorCarrier *, ColorCarrier *, ColorCarrier *) {}
__attribute__((weak)) void ShowUISettings(QWidget *, DbGrid *, ColorCarrier *, ColorCarrier *, ColorCarrier *) {}
