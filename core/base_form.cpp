#include "base_form.h"

#include "base_var.h"
#include "win_color.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>

Tfrm_base_form::Tfrm_base_form(QWidget *parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFormColor(kDesignColor);
    FormCreate();
}

void Tfrm_base_form::FormCreate()
{
    const AppGlobals &g = Globals();
    if (g.SysFontSize > 0 && !g.SysFontName.isEmpty()) {
        QFont f = font();
        f.setFamily(g.SysFontName);
        f.setPointSize(g.SysFontSize);
        setFont(f);
    }
}

void Tfrm_base_form::setFormColor(int bgr)
{
    m_formColor = bgr;
    QPalette p = palette();
    p.setColor(QPalette::Window, fromWinColor(bgr));
    setPalette(p);
    setAutoFillBackground(true);
}

void Tfrm_base_form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // The dialog was placed at the size it had before FormShow laid it out; one that grew or
    // shrank there, and did not place itself again, is centred at its new size.
    const QRect placed = geometry();
    FormShow();
    if (size() != placed.size() && geometry().topLeft() == placed.topLeft())
        centreOnScreen();
}

void Tfrm_base_form::centreOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A title bar the window manager has not added yet still takes its room.
    const QSize frame = frameGeometry().size() - geometry().size();
    QRect outer(QPoint(), size() + QSize(frame.width(), std::max(frame.height(), kFrameHeight)));
    outer.moveCenter(area.center());
    // A window higher or wider than the area keeps its top left inside it.
    outer.moveLeft(std::max(area.left(), outer.left()));
    outer.moveTop(std::max(area.top(), outer.top()));
    move(outer.topLeft()); // the frame's place
}

void Tfrm_base_form::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The close goes on through reject() and done(), which must not ask a second time.
    m_closing = true;
    QDialog::closeEvent(event);
    m_closing = false;
}

void Tfrm_base_form::done(int result)
{
    if (!m_closing && !FormCloseQuery())
        return;
    m_closing = true;
    FormClose();
    QDialog::done(result);
    m_closing = false;
}

void Tfrm_base_form::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a focused button presses it; anywhere else it presses no default button.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget())) {
            button->animateClick();
            event->accept();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Escape:
        if (m_escapeCloses) {
            reject();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QFont GridTitleFont()
{
    QFont f(QStringLiteral("微软雅黑"));
    f.setPixelSize(15);
    return f;
}
