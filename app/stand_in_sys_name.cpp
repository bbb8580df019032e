// An empty entry point of the system-name dialog, for a build without it.
#include "core/sys_name.h"

void ShowSysNameDialog(int, int) {}
