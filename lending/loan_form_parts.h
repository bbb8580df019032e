#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class Tfrm_base_dbform;

// Small pieces the lending dialogs share.

// A field label; with `required` a blue "*" follows the text.
QLabel *LoanFieldLabel(const QString &name, const QString &text, QWidget *buddy, QWidget *parent,
                       bool required = false);
// A dialog button that Enter never presses.
QPushButton *LoanFormButton(const QString &name, const QString &text, QWidget *parent);
// Paints the field's input background in a 0x00BBGGRR colour.
void PaintField(QWidget *field, int bgr);
// The error text of a failed save, as the message box shows it.
QString SaveErrorText(const QString &message);
// Lays a lending dialog out: its labelled fields one under another (Enter and the form's keys
// bound on each), the save and close buttons centred below, and a fixed size of at least
// `minimum`.
void LayoutLoanForm(Tfrm_base_dbform *form, const QList<QPair<QLabel *, QWidget *>> &rows, QPushButton *save,
                    QPushButton *close, const QSize &minimum);
