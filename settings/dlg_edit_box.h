#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A read-only box with a button beside it, as the interface dialog uses them for colours and
// fonts: the box shows a value that a dialog behind the button chooses. A colour box shows its
// colour (0x00BBGGRR) as its own background; a font box shows the font as text.
class DlgEditBox : public QWidget {
    Q_OBJECT
public:
    explicit DlgEditBox(const QString &name, QWidget *parent = nullptr);

    int color() const { return m_color; }
    void setColor(int bgr);

    QString text() const;
    void setText(const QString &text);

    QLineEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }

    // The design colour of a colour box (the window colour).
    static constexpr int kDesignColor = 0x00FFFFFF;

signals:
    // The button was pressed: the owner opens its dialog.
    void customDlg();

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    int m_color = kDesignColor;
};
