#pragma once

#include "win_color.h"

#include <QLineEdit>

// A hidden edit box whose own colour carries one of a window's three theme colours (form
// background, control background, selected row), as 0x00BBGGRR. Stored with the window's
// layout under the property "color".
class ColorCarrier : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int color READ color WRITE setColor NOTIFY colorChanged)
public:
    ColorCarrier(const QString &name, int designColor, QWidget *parent = nullptr) : QLineEdit(parent)
    {
        setObjectName(name);
        setVisible(false);
        setColor(designColor);
    }

    int color() const { return m_color; }
    void setColor(int bgr)
    {
        m_color = bgr;
        QPalette p = palette();
        p.setColor(QPalette::Base, fromWinColor(bgr));
        setPalette(p);
        emit colorChanged(bgr);
    }

    // The design colours of the three carriers (the theme "天空蓝").
    static constexpr int kFormDesign = 0x00ECD5BC;     // edtColorbg1
    static constexpr int kControlDesign = 0x00FAF2EB;  // edtColorbg2
    static constexpr int kSelectedDesign = 0x00F5EADC; // edtColorS

signals:
    void colorChanged(int bgr);

private:
    int m_color = 0;
};
