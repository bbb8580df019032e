/*
 * Resizes a panel by fixing its width or height. The splitter stores no current size: it reads it
 * back from the panel's minimum size, which fixing also sets. A left press notes the mouse
 * position and the size, each move works out a new size from these two and emits moved, and the
 * release ends the drag. PlaceAtLeftOf puts a side panel, its splitter and the main widget into
 * one row.
 */
#include "panel_splitter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

PanelSplitter::PanelSplitter(QWidget *panel, Qt::Orientation orientation, int growTowards, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_orientation(orientation), m_grow(growTowards < 0 ? -1 : 1)
{
    setAutoFillBackground(true);
    if (orientation == Qt::Horizontal) {
        setFixedWidth(kThickness);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(kThickness);
        setCursor(Qt::SplitVCursor);
    }
}

// Gives 0 for a panel that has had neither a fixed nor a minimum size set.
int PanelSplitter::panelSize() const
{
    return m_orientation == Qt::Horizontal ? m_panel->minimumWidth() : m_panel->minimumHeight();
}

int PanelSplitter::maximumSize() const
{
    // The room the panel's parent has, or before it shows, the screen's.
    const QWidget *room = m_panel->parentWidget();
    int extent = 0;
    if (room && room->isVisible()) {
        extent = m_orientation == Qt::Horizontal ? room->width() : room->height();
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        extent = m_orientation == Qt::Horizontal ? area.width() : area.height();
    } else {
        return QWIDGETSIZE_MAX;
    }
    // Leaves two minimum panels' room: a parent 1000 wide allows 952. At 60 wide the difference is
    // 12, and the lower limit of 24 wins, which keeps the bounds of std::clamp in order.
    return std::max(kMinimumPanel, extent - 2 * kMinimumPanel);
}

void PanelSplitter::setPanelSize(int size)
{
    size = std::clamp(size, kMinimumPanel, maximumSize());
    if (m_orientation == Qt::Horizontal)
        m_panel->setFixedWidth(size);
    else
        m_panel->setFixedHeight(size);
}

void PanelSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global, because the bar itself moves with the panel during the drag and local positions
    // would shift with it.
    const QPointF p = event->globalPosition();
    m_pressPos = int(m_orientation == Qt::Horizontal ? p.x() : p.y());
    m_pressSize = panelSize();
}

void PanelSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const QPointF p = event->globalPosition();
    const int pos = int(m_orientation == Qt::Horizontal ? p.x() : p.y());
    // Counted from the press, not from the last move, so no distance is lost at a limit. Pressed
    // at 500 with size 200 and moved to 530, the panel gets 230 when m_grow is +1 and 170 when it
    // is -1.
    setPanelSize(m_pressSize + m_grow * (pos - m_pressPos));
    emit moved(panelSize());
}

void PanelSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

// The parent of `main` must have a QVBoxLayout that holds `main`, as the cast does not check it.
PanelSplitter *PlaceAtLeftOf(QWidget *main, QWidget *side, int size, QWidget *&body)
{
    QWidget *window = main->parentWidget();
    auto *frame = static_cast<QVBoxLayout *>(window->layout());
    // Taken before the removal, so that the new row goes in at the same place.
    const int at = frame->indexOf(main);
    frame->removeWidget(main);
    body = new QWidget(window);
    body->setObjectName(QStringLiteral("pnlBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(side);
    auto *splitter = new PanelSplitter(side, Qt::Horizontal, +1, body);
    splitter->setObjectName(QStringLiteral("spl111"));
    // The side panel already belongs to the row, which is not shown yet, so the size is limited by
    // the primary screen here.
    splitter->setPanelSize(size);
    row->addWidget(splitter);
    row->addWidget(main, 1);
    frame->insertWidget(at, body, 1);
    return splitter;
}
