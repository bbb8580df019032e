/*
 * Each widget here keeps a little state and turns it into what shows: a palette colour, a button
 * style or a painted image. A FlatToolBar is filled from left to right by addButton and
 * addSeparator. Adding a button and switching the captions both go through applyStyle, so a
 * button's style follows from the bar's setting and the button's icon. PictureOpenDialog is no
 * widget: it keeps its settings and the last choice between runs and builds a new FileDialog for
 * each execute.
 */
#include "main_window_parts.h"

#include "color_carrier.h"
#include "win_color.h"
#include "widgets/file_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QCursor>
#include <QMenu>
#include <QTimer>

ColorPanel::ColorPanel(const QString &name, int color, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    // A child widget paints its palette's Window colour as background only with this set, and
    // setColor relies on that.
    setAutoFillBackground(true);
    setColor(color);
}

void ColorPanel::setColor(int bgr)
{
    // Kept unconverted, so color() gives back the same number. Red is in the low byte: 0x000000FF
    // is pure red.
    m_color = bgr;
    QPalette p = palette();
    p.setColor(QPalette::Window, fromWinColor(bgr));
    setPalette(p);
}

// ---------------------------------------------------------------------------------------

FlatToolBar::FlatToolBar(const QString &name, CaptionPlace place, int buttonHeight, QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_place(place), m_buttonHeight(buttonHeight)
{
    setObjectName(name);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
}

void LowerWhenMenuCloses(QToolButton *button, QMenu *menu)
{
    if (!button || !menu)
        return;
    // The signal comes before the menu is hidden, hence the zero timer inside. The button is the
    // context of both connection and timer, so neither lambda runs once the button is destroyed.
    QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
        // After the menu has gone and the button has taken back its own state.
        QTimer::singleShot(0, button, [button] {
            // An auto-raise button draws itself raised while WA_UnderMouse is set, so the flag is
            // cleared by hand when the cursor is really elsewhere.
            if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
                button->setAttribute(Qt::WA_UnderMouse, false);
                button->update();
            }
        });
    });
}

QToolButton *FlatToolBar::addButton(const QString &name, const QString &caption, int width)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(m_buttonHeight);
    // A lower limit, not a fixed width: a long caption can still widen the button. Zero leaves the
    // width to the size hint.
    if (width > 0)
        button->setMinimumWidth(width);
    // The button has no icon yet, so with captions on it starts as text only. An icon set later
    // counts when setShowCaptions runs again.
    applyStyle(button);
    m_layout->addWidget(button);
    return button;
}

void FlatToolBar::addSeparator(const QString &name)
{
    auto *line = new QFrame(this);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(m_buttonHeight - 8);
    m_layout->addSpacing(4);
    m_layout->addWidget(line);
    m_layout->addSpacing(4);
}

void FlatToolBar::setShowCaptions(bool on)
{
    m_showCaptions = on;
    // Only direct children, so tool buttons nested in another widget on the bar keep their own
    // style.
    for (QToolButton *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        applyStyle(button);
}

void FlatToolBar::applyStyle(QToolButton *button) const
{
    if (!m_showCaptions) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return;
    }
    if (button->icon().isNull())
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        button->setToolButtonStyle(m_place == CaptionPlace::Under ? Qt::ToolButtonTextUnderIcon
                                                                  : Qt::ToolButtonTextBesideIcon);
}

// ---------------------------------------------------------------------------------------

PictureBox::PictureBox(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
}

void PictureBox::setPicture(const QImage &image)
{
    m_picture = image;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The proportions are not kept: a 100 x 50 picture in a 200 x 200 box is drawn twice as wide
    // and four times as high.
    p.drawImage(rect(), m_picture);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release when the mouse has left it meanwhile, so
    // the position decides whether it was a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------


// ---------------------------------------------------------------------------------------

PictureOpenDialog::PictureOpenDialog(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

bool PictureOpenDialog::execute(QWidget *parent)
{
    FileDialog dialog(parent, title, initialDir);
    dialog.setObjectName(objectName());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters);
    // Only the bare name is preselected, so the folder of the last choice is not carried into the
    // dialog.
    if (!m_fileName.isEmpty())
        dialog.selectFile(QFileInfo(m_fileName).fileName());
    // On this way out m_fileName keeps its earlier value.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_fileName = dialog.selectedFiles().constFirst();
    return true;
}
