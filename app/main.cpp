#include "catalogue/category_window.h"
#include "core/archive_application.h"
#include "core/startup.h"

int main(int argc, char *argv[])
{
    // The program reads no command-line arguments: Qt is given the program's name alone.
    int qtArgc = argc > 0 ? 1 : 0;
    ArchiveApplication app(qtArgc, argv);
    // The main window's category buttons open the category windows.
    RegisterCategoryWindows();
    return RunProgram();
}
