#pragma once

#include <QWidget>

// A thin bar beside a panel of fixed width (or height) that the user drags to make the panel
// wider or narrower (taller or lower). Horizontal: a vertical bar that changes the panel's
// width; vertical: a horizontal bar that changes its height. growTowards is +1 when dragging
// right (down) enlarges the panel, -1 when dragging left (up) does.
class PanelSplitter : public QWidget {
    Q_OBJECT
public:
    PanelSplitter(QWidget *panel, Qt::Orientation orientation, int growTowards, QWidget *parent);

    static constexpr int kThickness = 3;
    static constexpr int kMinimumPanel = 24;

    QWidget *panel() const { return m_panel; }
    // The panel's size along the bar's direction of movement.
    int panelSize() const;
    // Sets it, kept between kMinimumPanel and the room the panel's parent leaves.
    void setPanelSize(int size);

signals:
    void moved(int size);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int maximumSize() const;

    QWidget *m_panel;
    Qt::Orientation m_orientation;
    int m_grow;
    bool m_dragging = false;
    int m_pressPos = 0;
    int m_pressSize = 0;
};

// Sets `side` and a splitter that sizes it (to `size` at first) at the left of `main`, where
// `main` stood in its window's vertical layout; the three share the row `body` ("pnlBody").
// Returns the splitter.
PanelSplitter *PlaceAtLeftOf(QWidget *main, QWidget *side, int size, QWidget *&body);
