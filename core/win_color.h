#pragma once

#include <QColor>

// Colours are kept as the old integers 0x00BBGGRR (red in the lowest byte) in settings and
// layouts; these convert them.
inline QColor fromWinColor(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

inline int toWinColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
