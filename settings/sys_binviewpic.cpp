/*
 * Shows the pictures attached to one record, with zooming, dragging, stepping and printing. A
 * resize of the viewing area calls FormResize, which reads the attachment list and goes through
 * showRow to LoadPicture; that is also how the first picture appears. Zooming never alters the
 * image data: ScalePicture and FitPicture resize Panel1 and the StretchedImage inside it, then
 * placeFrame and syncCanvas adjust position and scroll range. ProgramMinimiser separately takes
 * the program's other windows down and up together with the viewer.
 */
#include "sys_binviewpic.h"

#include "core/app_icons.h"
#include "core/attachment_services.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "report/report_painter.h"
#include "widgets/print_dialog.h"

#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// --- StretchedImage ---------------------------------------------------------------------------

void StretchedImage::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void StretchedImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is drawn over the whole widget, so the widget's size alone sets the scale;
    // nothing here keeps the proportions.
    p.drawImage(rect(), m_picture);
}

void StretchedImage::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->position().toPoint());
}

void StretchedImage::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without the left button held are ignored, so only a real drag is reported.
    if (event->buttons() & Qt::LeftButton)
        emit dragged(event->position().toPoint());
}

void StretchedImage::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

namespace {

// A magnifying glass with a sign in its lens: the zoom buttons' pictures.
QIcon magnifier(const QString &sign)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRectF(2, 2, 15, 15));
    p.setPen(QPen(QColor(60, 60, 60), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.5, 15.5), QPointF(22, 22));
    p.setPen(QPen(QColor(20, 80, 160), 2));
    if (sign == QLatin1String("1")) {
        QFont f = QApplication::font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(2, 2, 15, 15), Qt::AlignCenter, QStringLiteral("1:1"));
    } else {
        p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
        if (sign == QLatin1String("+"))
            p.drawLine(QPointF(9.5, 6), QPointF(9.5, 13));
    }
    return QIcon(pixmap);
}

} // namespace

// --- minimising the program with a window ----------------------------------------------------

ProgramMinimiser::ProgramMinimiser(QWidget *window) : m_window(window)
{
    // Single shot, and started again after each state change, so settled runs only once the
    // windows have been quiet for kSettleMs.
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &ProgramMinimiser::settled);
    window->installEventFilter(this);
}

ProgramMinimiser::~ProgramMinimiser()
{
    // The guarded pointers turn null when a window is destroyed, so only windows that still exist
    // are touched.
    for (const QPointer<QWidget> &w : m_others) {
        if (w)
            w->removeEventFilter(this);
    }
}

bool ProgramMinimiser::eventFilter(QObject *watched, QEvent *event)
{
    // isWidgetType makes the cast below valid. Returning false lets the window handle the event
    // itself as well.
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType())
        stateChanged(static_cast<QWidget *>(watched));
    return false;
}

// Returns a copy, so callers can go on looping over it even if a state change in the loop leads to
// comeBack, which clears m_others.
QList<QWidget *> ProgramMinimiser::windows() const
{
    QList<QWidget *> all{m_window};
    for (const QPointer<QWidget> &w : m_others) {
        if (w)
            all << w;
    }
    return all;
}

void ProgramMinimiser::stateChanged(QWidget *w)
{
    // The same event means different things by phase: in Up the viewer being minimised starts the
    // descent, in GoingDown a window reappearing is sent down again, and in Down a window
    // reappearing brings all of them back.
    switch (m_phase) {
    case Phase::Up:
        if (w == m_window && w->isMinimized())
            goDown();
        break;
    case Phase::GoingDown:
        // Back before the program is down: a step of the window manager, not the clerk.
        if (!w->isMinimized()) {
            // Counted per window. Up to kMaxResends reappearances are answered by minimising
            // again; one more gives up, which prevents an endless contest with the window manager.
            if (++m_resends[w] > kMaxResends) {
                comeBack(); // the window manager keeps it up: so does the program
                return;
            }
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
        }
        m_settle.start();
        break;
    case Phase::Down:
        if (!w->isMinimized())
            comeBack();
        break;
    }
}

void ProgramMinimiser::goDown()
{
    // The phase is set before any window is minimised, because each setWindowState can report back
    // through eventFilter at once and must be judged as part of the descent.
    m_phase = Phase::GoingDown;
    m_resends.clear();
    m_others.clear();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Popups, tool tips and hidden windows are passed over. So are windows that were already
        // minimised, which therefore stay minimised when the others come back.
        if (w == m_window || !w->isVisible() || w->isMinimized() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        m_others << w;
        w->installEventFilter(this);
    }
    // A second loop, so that the list and the filters are complete before the first window changes
    // state.
    for (QWidget *w : windows()) {
        if (w != m_window)
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
    }
    m_settle.start();
}

void ProgramMinimiser::settled()
{
    // The timer may fire after comeBack has already ended the descent; then there is nothing left
    // to check.
    if (m_phase != Phase::GoingDown)
        return;
    m_phase = Phase::Down;
    // A window that did not go down brings the program back up.
    for (QWidget *w : windows()) {
        if (!w->isMinimized()) {
            comeBack();
            return;
        }
    }
}

void ProgramMinimiser::comeBack()
{
    // Back in Up first and with the filters removed below, so the restoring done here is not taken
    // for a user's action.
    m_phase = Phase::Up;
    m_settle.stop();
    // Taken before m_others is cleared, since the restoring loop still needs the list.
    const QList<QWidget *> all = windows();
    for (QWidget *w : all) {
        if (w != m_window)
            w->removeEventFilter(this);
    }
    m_others.clear();
    // The window last, so that it stays in front of those it came back with.
    for (QWidget *w : all) {
        if (w != m_window)
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

// --- the viewer ---------------------------------------------------------------------------

Tfrm_sys_binviewpic::Tfrm_sys_binviewpic(const QString &table, const QString &key, const QString &firstId,
                                         const QString &folder, QWidget *parent)
    : Tfrm_base_dbform(parent), binTable(table), recordKey(key), attachmentId(firstId), uploadFolder(folder),
      minimiser(this), m_store(frm_base_dm ? &frm_base_dm->conPublic : nullptr, table, folder)
{
    setObjectName(QStringLiteral("Tfrm_sys_binviewpic"));
    setWindowTitle(QStringLiteral("图片在线预览"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(819, 602);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    auto button = [this](const char *name, const char *icon, const QString &hint) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setIcon(AppIcon(QLatin1String(icon)));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // Neither the buttons nor the scroll area take focus, so key presses go to the window and
        // reach keyPressEvent.
        b->setFocusPolicy(Qt::NoFocus);
        ToolBar1->addWidget(b);
        return b;
    };
    tlbPre = button("tlbPre", "prior", QStringLiteral("上一张"));
    tlbNext = button("tlbNext", "next", QStringLiteral("下一张"));
    ToolBar1->addSeparator();
    tlbZoomIn = button("tlbZoomIn", "zoom-in", QStringLiteral("放大"));
    tlbZoomOut = button("tlbZoomOut", "zoom-out", QStringLiteral("缩小"));
    tlbZoomOrigin = button("tlbZoomOrigin", "zoom-original", QStringLiteral("原始大小"));
    // The three zoom buttons get drawn icons in place of the ones set just before.
    tlbZoomIn->setIcon(magnifier(QStringLiteral("+")));
    tlbZoomOut->setIcon(magnifier(QStringLiteral("-")));
    tlbZoomOrigin->setIcon(magnifier(QStringLiteral("1")));
    tlbPrint = button("tlbPrint", "print", QStringLiteral("打印"));
    connect(tlbPre, &QToolButton::clicked, this, [this] { tlbPreClick(); });
    connect(tlbNext, &QToolButton::clicked, this, [this] { tlbNextClick(); });
    connect(tlbZoomIn, &QToolButton::clicked, this, [this] { tlbZoomInClick(); });
    connect(tlbZoomOut, &QToolButton::clicked, this, [this] { tlbZoomOutClick(); });
    connect(tlbZoomOrigin, &QToolButton::clicked, this, [this] { tlbZoomOriginClick(); });
    connect(tlbPrint, &QToolButton::clicked, this, [this] { tlbPrintClick(); });

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    // The canvas keeps the size syncCanvas gives it; a resizable widget would be fitted to the
    // viewport by the scroll area.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Dark); // the workspace colour
    ScrollBox1->installEventFilter(this);
    m_canvas = new QWidget;
    m_canvas->setAutoFillBackground(false);
    ScrollBox1->setWidget(m_canvas);
    Panel1 = new QWidget(m_canvas);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Image1 = new StretchedImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setCursor(Qt::PointingHandCursor);
    // Hidden until a picture has been loaded and given a size.
    Panel1->hide();
    // The anchor is the point of the picture where the button went down; dragTo measures the
    // movement from it.
    connect(Image1, &StretchedImage::pressed, this, [this](QPoint pos) { m_anchor = pos; });
    connect(Image1, &StretchedImage::dragged, this, [this](QPoint pos) { dragTo(pos); });
    connect(Image1, &StretchedImage::doubleClicked, this, [this] { accept(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Only the fifth panel is written in this code, by showZoom.
    for (int width : {50, 120, 50, 50, 50, 50}) {
        auto *panel = new QLabel(StatusBar1);
        panel->setFixedWidth(width);
        panel->setFrameShape(QFrame::StyledPanel);
        StatusBar1->addWidget(panel);
        statusPanels << panel;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(StatusBar1);
    setFocusPolicy(Qt::StrongFocus);
}

QSize Tfrm_sys_binviewpic::areaSize() const
{
    // This is the viewport's size as if no scroll bars were shown, so the fit does not change when
    // a bar appears or goes.
    return ScrollBox1->maximumViewportSize();
}

void Tfrm_sys_binviewpic::resizeEvent(QResizeEvent *event)
{
    Tfrm_base_dbform::resizeEvent(event);
}

bool Tfrm_sys_binviewpic::eventFilter(QObject *watched, QEvent *event)
{
    // The window's size changes reach the viewing area once the layout has placed it: fit then.
    if (watched == ScrollBox1 && event->type() == QEvent::Resize)
        FormResize();
    return Tfrm_base_dbform::eventFilter(watched, event);
}

void Tfrm_sys_binviewpic::FormResize()
{
    // The list afresh, then the picture shown now fitted to the new size (the one the viewer
    // was opened with at the first show).
    const qint64 showing = currentId() ? currentId() : attachmentId.toLongLong();
    bool ok = false;
    const qint64 owner = recordKey.toLongLong(&ok);
    // A record key that is not a number gives an empty list, and then nothing is loaded.
    m_rows = ok ? m_store.list(*Qry, owner, true) : QList<Attachment>();
    m_current = -1;
    m_bof = m_eof = false;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].iid == showing)
            m_current = i;
    // The wanted attachment is not in the list, so the first one is shown instead.
    if (m_current < 0 && !m_rows.isEmpty())
        m_current = 0;
    if (m_current >= 0)
        showRow();
}

void Tfrm_sys_binviewpic::showRow()
{
    // Needs m_current to be a valid index; the callers check for an empty list first.
    const Attachment &row = m_rows[m_current];
    setWindowTitle(QStringLiteral("图片在线预览-(") + row.fileName + QLatin1Char(')'));
    LoadPicture(row.iid, row.extension);
}

bool Tfrm_sys_binviewpic::LoadPicture(qint64 iid, const QString &ext)
{
    if (!m_store.hasStoredFile(iid)) {
        ShowError(QStringLiteral("此附件在附件文件夹不存在!"));
        return false;
    }
    // The picture is read from a copy named after the attachment id followed by the extension, not
    // from the stored file. An empty result means that no copy could be made.
    const QString copy = m_store.workingCopy(iid, QString::number(iid) + ext);
    QImageReader reader(copy);
    // Applies the orientation recorded in the file, so the picture's width and height below are
    // those of the upright image.
    reader.setAutoTransform(true);
    const QImage picture = copy.isEmpty() ? QImage() : reader.read();
    if (picture.isNull()) {
        ShowError(copy.isEmpty() ? QStringLiteral("此附件在附件文件夹不存在!") : reader.errorString());
        return false;
    }
    // Reached only with a readable picture: the failures above return while Image1 still holds the
    // earlier one.
    Image1->setPicture(picture);

    const Fit fit = FitFor(picture.size(), areaSize());
    if (fit.actualSize) {
        ScalePicture();
    } else {
        FitPicture(fit.size.height(), fit.size.width());
        // Stored so that the next zoom step starts near the fitted scale. On the other branch
        // ScalePicture sets the step itself.
        ZoomStep = fit.step;
    }
    Image1->move(0, 0);
    showZoom();
    return true;
}

Tfrm_sys_binviewpic::Fit Tfrm_sys_binviewpic::FitFor(QSize picture, QSize area)
{
    const int pW = picture.width(), pH = picture.height();
    const int bW = area.width(), bH = area.height();
    Fit fit;
    // One side that fits is enough for actual size; scaling is used only when both sides exceed
    // the area.
    if (pW <= bW || pH <= bH) {
        fit.size = picture;
        return fit;
    }
    fit.actualSize = false;
    double step;
    if (pH > pW) {
        // Portrait: the width follows the area's height plus 6% of its width.
        const double x = (double(bH) / bW + 0.06) * bW;
        fit.size = QSize(int(std::trunc(x)), int(std::trunc(pH * x / pW)));
        step = std::nearbyint(9 - pW / x); // halves to the even step
    } else {
        // A picture at least as wide as it is high takes the full width. 4000 × 3000 in a 1600 ×
        // 800 area becomes 1600 × 1200, and its step 9 - 2.5 = 6.5 rounds to the even 6.
        fit.size = QSize(bW, int(std::trunc(double(pH) * bW / pW)));
        step = std::nearbyint(9 - double(pW) / bW);
    }
    // A picture more than about eight times the width it is shown at would come out below 1, which
    // is not a valid step.
    fit.step = qMax(1, int(step));
    return fit;
}

void Tfrm_sys_binviewpic::showZoom()
{
    // The true scale of what is shown, not the nearest step's.
    const int pW = Image1->picture().width();
    // A 4000 pixel wide picture in a 1600 pixel frame reads 40%. Without a picture the panel is
    // blank, which also avoids dividing by zero.
    statusPanels[4]->setText(pW > 0 ? QString::number(qRound(Panel1->width() * 100.0 / pW)) + QLatin1Char('%')
                                    : QString());
}

void Tfrm_sys_binviewpic::ScalePicture(double factor)
{
    // The frame is hidden while its size and position change, so the steps in between are not
    // seen.
    Panel1->hide();
    const QImage &picture = Image1->picture();
    // Zero or less asks for actual size, which is step 9. With a positive factor the caller has
    // already set ZoomStep.
    if (factor <= 0) {
        ZoomStep = 9;
        Panel1->resize(picture.size());
    } else {
        Panel1->resize(int(std::trunc(picture.width() * factor)), int(std::trunc(picture.height() * factor)));
    }
    Image1->resize(Panel1->size());
    placeFrame();
    Panel1->show();
    showZoom();
}

void Tfrm_sys_binviewpic::FitPicture(int height, int width)
{
    Panel1->resize(width, height);
    Image1->resize(width, height);
    Image1->move(0, 0);
    placeFrame();
    Panel1->show();
}

void Tfrm_sys_binviewpic::placeFrame()
{
    const int bW = areaSize().width(), bH = areaSize().height();
    const int w = Panel1->width(), h = Panel1->height();
    // A frame that fits is centred: 400 × 300 in an 800 × 600 area goes to (200, 150). The picture
    // returns to the frame's corner, as there is nothing left to drag.
    if (h <= bH && w <= bW) {
        Panel1->move((bW - w) / 2, (bH - h) / 2);
        Image1->move(0, 0);
    } else {
        // Each axis is decided separately: an oversized side starts at 0 so that scrolling reaches
        // all of it, the other is still centred.
        Panel1->move(w > bW ? 0 : (bW - w) / 2, h > bH ? 0 : (bH - h) / 2);
    }
    syncCanvas();
}

void Tfrm_sys_binviewpic::syncCanvas()
{
    const QSize area = areaSize();
    // At least as large as the area, so a centred frame has room, and large enough to hold the
    // whole frame, from which the scroll area derives its range.
    m_canvas->resize(qMax(area.width(), Panel1->x() + Panel1->width()),
                     qMax(area.height(), Panel1->y() + Panel1->height()));
}

void Tfrm_sys_binviewpic::dragTo(QPoint pointer)
{
    const QSize area = areaSize();
    // Both points are relative to the picture, so their difference is how far it must move to keep
    // the pressed point under the pointer.
    int left = Image1->x() + pointer.x() - m_anchor.x();
    int top = Image1->y() + pointer.y() - m_anchor.y();
    // With a picture 1000 wide in an area 800 wide, left stays between -200 and 0, so no gap opens
    // at either edge. If the picture is narrower than the area, the final qMin puts it back at 0.
    if (left + Image1->width() < area.width())
        left = area.width() - Image1->width();
    if (top + Image1->height() < area.height())
        top = area.height() - Image1->height();
    Image1->move(qMin(left, 0), qMin(top, 0));
}

void Tfrm_sys_binviewpic::tlbZoomInClick()
{
    if (ZoomStep >= 15)
        return;
    ++ZoomStep;
    // Steps count from 1 to 15 and the table from 0, hence the minus one.
    ScalePicture(ZoomSteps[ZoomStep - 1]);
    if (ZoomStep == 15)
        tlbZoomIn->setEnabled(false);
    else
        tlbZoomOut->setEnabled(true);
}

void Tfrm_sys_binviewpic::tlbZoomOutClick()
{
    if (ZoomStep <= 1)
        return;
    --ZoomStep;
    ScalePicture(ZoomSteps[ZoomStep - 1]);
    if (ZoomStep == 1)
        tlbZoomOut->setEnabled(false);
    else
        tlbZoomIn->setEnabled(true);
}

void Tfrm_sys_binviewpic::tlbZoomOriginClick()
{
    ScalePicture();
}

void Tfrm_sys_binviewpic::tlbPreClick()
{
    // Once m_bof is set, further presses do nothing until a step forward clears it.
    if (m_rows.isEmpty() || m_bof)
        return;
    if (m_current == 0)
        m_bof = true; // before the first row: the first is shown once more
    else
        --m_current;
    // Any step back leaves the end mark behind, so that stepping forward works again.
    m_eof = false;
    showRow();
}

void Tfrm_sys_binviewpic::tlbNextClick()
{
    if (m_rows.isEmpty() || m_eof)
        return;
    // Mirrors tlbPreClick: on the last row the first press shows it again and sets the mark, and
    // the next press is ignored.
    if (m_current == m_rows.size() - 1)
        m_eof = true;
    else
        ++m_current;
    m_bof = false;
    showRow();
}

void Tfrm_sys_binviewpic::PrintTo(QPaintDevice *device, const QRect &page) const
{
    QPainter p(device);
    PrintTo(&p, page);
}

void Tfrm_sys_binviewpic::PrintTo(QPainter *painter, const QRect &page) const
{
    // The picture is scaled to fill the rectangle, so the shape of the page decides its
    // proportions.
    painter->drawImage(page, Image1->picture());
}

void Tfrm_sys_binviewpic::tlbPrintClick()
{
    QPrinter printer;
    PrintDialog dialog(&printer, this);
    // An accepted dialog prints nothing when no picture has been loaded.
    if (dialog.exec() != QDialog::Accepted || Image1->picture().isNull())
        return;
    PrintPicture(printer);
}

void Tfrm_sys_binviewpic::PrintPicture(QPrinter &printer)
{
    // A print to a file is staged, so that one that fails leaves what was there before.
    report::StagedPrint staged(printer);
    QPainter painter;
    // The painter starts only if the staging opened; otherwise painting and ending are skipped
    // too.
    const bool begun = staged.open() && painter.begin(&printer);
    // The rectangle starts at (0, 0) because the painter's origin is the corner of the printable
    // area; only the size is taken from the page layout.
    if (begun)
        PrintTo(&painter, QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()));
    // The painter is ended before finish, because only end tells whether the output was completed,
    // and finish needs that answer to keep or drop the staged file.
    const bool painted = begun && painter.end();
    if (!staged.finish(painted))
        ShowError(report::printFailureText(printer, begun));
}

void Tfrm_sys_binviewpic::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *h = ScrollBox1->horizontalScrollBar();
    QScrollBar *v = ScrollBox1->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Space:
    case Qt::Key_Slash:
        tlbZoomOriginClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // The keys respect the button's enabled state, so keyboard and toolbar stop at the same
        // limit.
        if (tlbZoomIn->isEnabled())
            tlbZoomInClick();
        break;
    case Qt::Key_Minus:
        if (tlbZoomOut->isEnabled())
            tlbZoomOutClick();
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        Tfrm_base_dbform::keyPressEvent(event);
        // Returns before the accept below, leaving it to the base class whether an unknown key
        // counts as handled.
        return;
    }
    event->accept();
}

void ShowPictureViewer(const QString &binTable, const QString &ownerKey, const QString &attachmentId,
                       const QString &uploadFolder)
{
    Tfrm_sys_binviewpic viewer(binTable, ownerKey, attachmentId, uploadFolder, QApplication::activeWindow());
    // Maximised before it is shown, so the picture is fitted to the large window. The call returns
    // when the viewer is closed.
    viewer.setWindowState(Qt::WindowMaximized);
    viewer.exec();
}
