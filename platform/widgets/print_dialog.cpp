#include "print_dialog.h"

#include "file_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

PrintDialog::PrintDialog(QPrinter *printer, QWidget *parent) : QPrintDialog(printer, parent)
{
    UseNameOnlyFileIcons(this);

    // Qt's own answer to "..." opens its stock file dialog; this one does what that does (the
    // file chosen goes into the field, and printing turns to the file printer, the last one)
    // through the program's dialog.
    auto *browse = findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
    auto *field = findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *printers = findChild<QComboBox *>(QStringLiteral("printers"));
    if (!browse || !field || !printers)
        return;
    disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    connect(browse, &QAbstractButton::clicked, this, [this, field, printers] {
        const QString file = FileDialog::getSaveFileName(this, QPrintDialog::tr("Print To File ..."), field->text(),
                                                         QString(), QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return;
        field->setText(file);
        printers->setCurrentIndex(printers->count() - 1);
    });
}
