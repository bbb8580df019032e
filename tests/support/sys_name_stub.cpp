// An empty entry point of the system-name dialog, for test programs built without it
// (tests/CMakeLists.txt adds this file to each test program then). Weak, so that the real
// one takes over wherever it is linked as well. It opens nothing.
#include "core/sys_name.h"

__attribute__((weak)) void ShowSysNameDialog(int, int) {}
