// The category window's naming and print-name commands.

#include "category_window.h"

#include "core/base_func.h"

void CategoryWindow::actSetSysnameExecute()
{
    if (!granted(actSetSysname))
        return;
}

void CategoryWindow::actPrintTableExecute()
{
    if (!granted(actPrintTable))
        return;
    Tfrm_base_dbsingle::actPrintTableExecute();
}
