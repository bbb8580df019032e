#pragma once

#include "widgets/plain_text_box.h"

#include <QDialog>
#include <QMessageBox>

class QLabel;
class QPushButton;

// The message box of a text taller than the screen takes (a list of many rows): its first line
// stays at the top, the rest scrolls in a box of its own, and the whole fits the screen with
// its buttons on it. It answers as the program's other boxes do: OK, or Cancel for a question
// (Escape and the close box press Cancel there, and OK elsewhere).
class LongMessageBox : public QDialog {
    Q_OBJECT
public:
    LongMessageBox(QMessageBox::Icon icon, const QString &caption, const QString &text, bool question, QWidget *parent);

    // Whether a plain message box would show the text taller than the screen's room for it.
    static bool NeedsScrolling(const QString &text, const QWidget *over);

    bool okPressed() const { return m_okPressed; }

    QLabel *heading = nullptr;
    PlainTextBox *body = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    bool m_okPressed = false;
};
