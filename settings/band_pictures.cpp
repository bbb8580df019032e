/*
 * Paints three small diagrams of numbered boxes into transparent pixmaps. Each public function
 * takes a blank canvas, sets a font and calls numberedBox at computed positions. The coordinates
 * are fixed pixels, so a change of canvas size means recalculating them.
 */
#include "band_pictures.h"

#include <QPainter>
#include <QPolygon>

namespace {

// Leaves the painter with a black pen and a white brush; callers that draw anything else must set
// both again.
void numberedBox(QPainter &p, const QRect &box, int number)
{
    p.setPen(QColor(0x40, 0x60, 0x90));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, QString::number(number));
}

QPixmap canvas(int width, int height)
{
    QPixmap pixmap(width, height);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont smallFont(int pixels)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

} // namespace

namespace BandPictures {

QPixmap treeLevels()
{
    QPixmap pixmap = canvas(100, 64);
    QPainter p(&pixmap);
    p.setFont(smallFont(10));
    for (int i = 0; i < 4; ++i) {
        const QRect box(2 + i * 16, 2 + i * 15, 30, 13);
        if (i > 0) {
            // The line from the level above down to this one, as a tree draws it.
            p.setPen(QColor(0x80, 0x80, 0x80));
            // For the second box, at (18, 17), x is 10: the line starts at y 15, just below the
            // first box, and turns right at y 23, the middle of the second.
            const int x = box.left() - 8;
            p.drawLine(x, box.top() - 2, x, box.center().y());
            p.drawLine(x, box.center().y(), box.left(), box.center().y());
        }
        numberedBox(p, box, i + 1);
    }
    return pixmap;
}

QPixmap queryPlaces()
{
    QPixmap pixmap = canvas(130, 28);
    QPainter p(&pixmap);
    p.setFont(smallFont(9));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            numberedBox(p, QRect(1 + col * 32, 1 + row * 13, 30, 12), row * 4 + col + 1);
    return pixmap;
}

QPixmap sortLevels()
{
    QPixmap pixmap = canvas(230, 30);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(smallFont(11));
    for (int i = 0; i < 5; ++i) {
        const int x = 2 + i * 46;
        numberedBox(p, QRect(x, 6, 24, 18), i + 1);
        // Set again on each pass, because numberedBox has just put the black pen back.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x80, 0x30));
        const int ax = x + 28;
        p.drawPolygon(QPolygon({QPoint(ax, 13), QPoint(ax + 10, 13), QPoint(ax + 5, 6)}));
        p.setBrush(QColor(0xB0, 0x30, 0x30));
        p.drawPolygon(QPolygon({QPoint(ax, 17), QPoint(ax + 10, 17), QPoint(ax + 5, 24)}));
    }
    return pixmap;
}

} // namespace BandPictures
