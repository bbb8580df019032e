/*
 * Draws a row of panels from two parallel lists, widths and texts, whose length is set at
 * construction. The setters change one entry and request a repaint; panelRect turns the widths
 * into rectangles for both the partial repaint and paintEvent. paintEvent fills the bar, then
 * gives a panel to the owner's drawing function or, without one, draws its text itself.
 */
#include "status_panels.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kGap = 2; // between two panels, in the bar's colour
constexpr int kTextMargin = 4;
} // namespace

StatusPanels::StatusPanels(const QList<int> &designWidths, QWidget *parent)
    : QWidget(parent), m_widths(designWidths), m_color(palette().color(QPalette::Window))
{
    for (int i = 0; i < m_widths.size(); ++i)
        m_texts << QString();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Qt no longer clears the background before painting, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString StatusPanels::panelText(int panel) const
{
    return panel >= 0 && panel < m_texts.size() ? m_texts.at(panel) : QString();
}

void StatusPanels::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= m_texts.size() || m_texts.at(panel) == text)
        return;
    m_texts[panel] = text;
    update(panelRect(panel));
}

int StatusPanels::panelWidth(int panel) const
{
    return panel >= 0 && panel < m_widths.size() ? m_widths.at(panel) : 0;
}

void StatusPanels::setPanelWidth(int panel, int width)
{
    if (panel < 0 || panel >= m_widths.size() || m_widths.at(panel) == width)
        return;
    m_widths[panel] = qMax(0, width);
    // A new width shifts the panels to its right, so the whole bar is repainted, not one panel.
    update();
}

QRect StatusPanels::panelRect(int panel) const
{
    if (panel < 0 || panel >= m_widths.size())
        return {};
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += m_widths.at(i) + kGap;
    // With widths 50, 60, 40 in a bar 200 wide, the panels cover x 0–49, 52–111 and 114–199: the
    // last ignores its own width.
    const int right = panel == m_widths.size() - 1 ? width() - 1 : qMin(width() - 1, left + m_widths.at(panel) - 1);
    return QRect(QPoint(left, 1), QPoint(right, height() - 1));
}

void StatusPanels::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void StatusPanels::setDrawPanel(DrawPanel draw)
{
    m_draw = std::move(draw);
    update();
}

QSize StatusPanels::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 10);
}

QSize StatusPanels::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height() + 10);
}

void StatusPanels::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    for (int i = 0; i < m_widths.size(); ++i) {
        const QRect r = panelRect(i);
        // A panel pushed past the right edge has no positive width and is skipped.
        if (r.width() <= 0 || !r.intersects(event->rect()))
            continue;
        painter.save();
        // The clip keeps long text or the owner's drawing out of neighbouring panels; restore()
        // drops it again.
        painter.setClipRect(r);
        if (m_draw) {
            m_draw(painter, i, r);
        } else {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(r.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             m_texts.at(i));
        }
        painter.restore();
    }
}

void DrawStatusPanel(QPainter &painter, const StatusPanels *bar, int panel, const QRect &rect, const QColor &fill)
{
    constexpr int kTextMargin = 4;
    painter.fillRect(rect, fill);
    painter.setFont(bar->font());
    painter.setPen(bar->palette().color(QPalette::WindowText));
    painter.drawText(rect.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     bar->panelText(panel));
}
