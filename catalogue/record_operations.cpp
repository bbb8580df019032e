// The record operations of the category windows: delete and batch delete, the naming and
// print-name commands and closing.

#include "category_window.h"

#include "core/base_func.h"

void CategoryWindow::actDelExecute()
{
    if (!granted(actDel))
        return;
}

void CategoryWindow::actBatchDelExecute()
{
    if (!granted(actBatchDel))
        return;
}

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

void CategoryWindow::actCloseExecute()
{
    Tfrm_base_dbsingle::actCloseExecute();
}
