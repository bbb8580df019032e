#pragma once

#include <QPrintDialog>

// The program's print dialog. Its output-file field lists the folders typed there through a
// file-system model, and its "..." button chooses the file in a file dialog: the model tells
// file types from the names alone and the button opens the program's FileDialog, so that
// showing the program folder never opens the database's files (see NameOnlyFileIconProvider).
class PrintDialog : public QPrintDialog {
    Q_OBJECT
public:
    explicit PrintDialog(QPrinter *printer, QWidget *parent = nullptr);
};
