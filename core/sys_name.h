#pragma once

// The system-name dialog ("设置系统名称"): edits the system title D_SYS and the module names
// {P}_MOD of the categories the user may use, in S_SET. Created, shown modally and freed;
// the form and its toolbar take the form colour, the grid's fixed cells the form colour,
// the grid and its rows the grid colour (0x00BBGGRR). The caller re-reads the names when
// it returns.
void ShowSysNameDialog(int formColor, int gridColor);
