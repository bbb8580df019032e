#pragma once

#include <QString>

class QLabel;
class QWidget;

// Small pieces the lending dialogs share.

// A field label; with `required` a blue "*" follows the text.
QLabel *LoanFieldLabel(const QString &name, const QString &text, QWidget *buddy, QWidget *parent,
                       bool required = false);
// Paints the field's input background in a 0x00BBGGRR colour.
void PaintField(QWidget *field, int bgr);
// The error text of a failed save, as the message box shows it.
QString SaveErrorText(const QString &message);
