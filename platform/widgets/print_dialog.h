#pragma once

#include <QPrintDialog>

class QLineEdit;

// The program's print dialog. Its output-file field lists the folders typed there through a
// file-system model, and its "..." button chooses the file in a file dialog: the model tells
// file types from the names alone and the button opens the program's FileDialog, so that
// showing the program folder never opens the database's files (see NameOnlyFileIconProvider).
// An output file that is one of the open database's files or a stored attachment is refused
// before Qt's own check of the field, which opens the file to see whether it can be written
// (see MayChooseFiles); that check looks at the file a link names, and leaves the link as it is.
class PrintDialog : public QPrintDialog {
    Q_OBJECT
public:
    explicit PrintDialog(QPrinter *printer, QWidget *parent = nullptr);

    // The page's orientation is the document's own: the page setup under "属性" offers no
    // other.
    void keepPageOrientation();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkFields(QLineEdit *field);
};
