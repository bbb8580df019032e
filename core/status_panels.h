#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

// A status bar of panels side by side, drawn by their owner: each panel has a text and a width,
// the last one reaches to the right edge. Without a drawing function a panel is filled with
// the bar's colour and shows its text; with one, the owner paints every panel.
class StatusPanels;

// The program's way of drawing a status panel: filled with the given colour, its text on one
// line, left-aligned and centred vertically, in the bar's font.
void DrawStatusPanel(QPainter &painter, const StatusPanels *bar, int panel, const QRect &rect, const QColor &fill);

class StatusPanels : public QWidget {
    Q_OBJECT
public:
    using DrawPanel = std::function<void(QPainter &painter, int panel, const QRect &rect)>;

    StatusPanels(const QList<int> &designWidths, QWidget *parent = nullptr);

    int panelCount() const { return int(m_widths.size()); }
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    int panelWidth(int panel) const;
    void setPanelWidth(int panel, int width);
    // Where a panel lies in the bar (the last one reaches the right edge).
    QRect panelRect(int panel) const;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void setDrawPanel(DrawPanel draw);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> m_widths;
    QStringList m_texts;
    QColor m_color;
    DrawPanel m_draw;
};
