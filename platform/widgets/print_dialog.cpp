#include "print_dialog.h"

#include "file_dialog.h"
#include "shell/staged_file.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// The file a print to the output file typed goes to: Qt takes a relative name in the home
// folder (while its check of the field opens it in the working folder).
QString printedTo(const QString &typed)
{
    return QDir::isRelativePath(typed) ? QDir::homePath() + u'/' + typed : typed;
}

} // namespace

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

    // Qt answers "打印" with its check of the fields (a slot of its own), which opens the output
    // file for appending; accept() comes only after it. The output file is looked at first.
    auto *buttons = findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
    if (buttons && metaObject()->indexOfSlot("_q_checkFields()") >= 0) {
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, [this, field] {
            if (!field->isEnabled())
                QMetaObject::invokeMethod(this, "_q_checkFields");
            else if (MayChooseFiles({field->text(), printedTo(field->text())}, QFileDialog::AcceptSave))
                checkFields(field);
        });
    }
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

void PrintDialog::keepPageOrientation()
{
    // Qt makes the dialog under "属性" when it is first asked for, as a child of this one: it
    // is watched for, and its orientation buttons are disabled whenever it shows.
    installEventFilter(this);
    for (QDialog *page : findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        page->installEventFilter(this);
}

bool PrintDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    } else if (watched != this && event->type() == QEvent::Show) {
        if (auto *portrait = watched->findChild<QRadioButton *>(QStringLiteral("portrait"))) {
            QWidget *orientation = portrait->parentWidget();
            orientation->setEnabled(false);
            orientation->setToolTip(QStringLiteral("纸张方向由打印模板规定"));
        }
    }
    return QPrintDialog::eventFilter(watched, event);
}

void PrintDialog::checkFields(QLineEdit *field)
{
    // Qt's check opens the output file and removes it again when it was not there: through a
    // link to a file not there yet, that removes the link and leaves an empty file where it
    // points. So Qt looks at the file the link leads to, and the printer gets the link, which
    // the print follows in its turn.
    const QString typed = field->text();
    const QString chosen = printedTo(typed);
    if (!QFileInfo(chosen).isSymLink()) {
        QMetaObject::invokeMethod(this, "_q_checkFields");
        return;
    }
    {
        const QSignalBlocker quiet(field);
        field->setText(Shell::linkedFile(chosen));
    }
    QMetaObject::invokeMethod(this, "_q_checkFields");
    const QSignalBlocker quiet(field);
    field->setText(typed);
    if (result() == QDialog::Accepted)
        printer()->setOutputFileName(chosen);
}
