#pragma once

#include <QPlainTextEdit>

// A box of plain text lines: every box of several lines in the program is one.
//
// A paste or a drop inserts the data's plain text (or the text of its HTML when it has no plain
// text), read once. The stock text control looks at the data's list of formats first and
// crashes when that list is empty, as the clipboard's is once the program that copied has
// closed with no clipboard manager keeping its text; such data pastes nothing here.
class PlainTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextBox(QWidget *parent = nullptr) : QPlainTextEdit(parent) {}
    explicit PlainTextBox(const QString &text, QWidget *parent = nullptr) : QPlainTextEdit(text, parent) {}

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
