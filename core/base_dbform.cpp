/*
 * Gives chosen fields extra key handling through one event filter on the form. The bind methods
 * enter a field in a set and install the filter; eventFilter looks the field up at each key press.
 * The number checks come first, then KeyD, then KeyP, and a key consumed by one reaches neither
 * the later ones nor the field.
 */
#include "base_dbform.h"

#include "base_dm.h"

#include <QKeyEvent>

Tfrm_base_dbform::Tfrm_base_dbform(QWidget *parent)
    : Tfrm_base_form(parent), Qry(new db::Query(frm_base_dm ? &frm_base_dm->conPublic : nullptr, this))
{
    Qry->setObjectName(QStringLiteral("Qry"));
}

Tfrm_base_dbform::~Tfrm_base_dbform() = default;

void Tfrm_base_dbform::bindKeyP(QWidget *field)
{
    m_keyP.insert(field);
    // Qt keeps one installation per filter object, so a field bound in several ways still has each
    // key handled once.
    field->installEventFilter(this);
}

void Tfrm_base_dbform::bindKeyD(QWidget *field)
{
    m_keyD.insert(field);
    field->installEventFilter(this);
}

void Tfrm_base_dbform::bindKeyPressCheckInteger(QWidget *field)
{
    m_integer.insert(field);
    field->installEventFilter(this);
}

void Tfrm_base_dbform::bindKeyPressCheckFloat(QWidget *field)
{
    m_float.insert(field);
    field->installEventFilter(this);
}

namespace {
bool isControlKey(const QKeyEvent *event)
{
    // Keys that type nothing (moves, Delete, shortcuts) are not the filters' business.
    return event->text().isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
} // namespace

bool Tfrm_base_dbform::KeyPressCheckInteger(const QKeyEvent *event)
{
    // Backspace carries a character as its text, so isControlKey alone would not let it through.
    if (event->key() == Qt::Key_Backspace || isControlKey(event))
        return true;
    const QString t = event->text();
    // isDigit also accepts digits of other scripts, such as U+0663 (1635); the limit of 128 leaves
    // 0 to 9.
    return t.size() == 1 && t.at(0).isDigit() && t.at(0).unicode() < 128;
}

bool Tfrm_base_dbform::KeyPressCheckFloat(const QKeyEvent *event)
{
    if (KeyPressCheckInteger(event))
        return true;
    return event->text() == QLatin1String(".");
}

bool Tfrm_base_dbform::KeyP(QWidget *field, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Like Tab, within the window that holds the field.
    QWidget *next = field->nextInFocusChain();
    // A control's own parts (the line edit of a combo box) hand the focus back to it: skipped.
    while (next && next != field
           && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(field->window()) || !next->isEnabled()
               || next->window() != field->window() || field->isAncestorOf(next)))
        next = next->nextInFocusChain();
    // The focus chain is a ring: when no other control qualifies, the loop ends at field itself
    // and the focus stays.
    if (next && next != field)
        next->setFocus(Qt::TabFocusReason);
    return true;
}

bool Tfrm_base_dbform::KeyD(QKeyEvent *event)
{
    // Up and Down stay with the field; for other keys FormKeyDown's answer decides whether the
    // field still gets them.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        return false;
    return FormKeyDown(event);
}

bool Tfrm_base_dbform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_integer.contains(watched) && !KeyPressCheckInteger(key))
            return true;
        if (m_float.contains(watched) && !KeyPressCheckFloat(key))
            return true;
        if (m_keyD.contains(watched) && KeyD(key))
            return true;
        if (m_keyP.contains(watched) && KeyP(static_cast<QWidget *>(watched), key))
            return true;
    } else if (event->type() == QEvent::Destroy) {
        // The sets do not own their fields; an entry left behind would bind a later object created
        // at the same address.
        m_keyP.remove(watched);
        m_keyD.remove(watched);
        m_integer.remove(watched);
        m_float.remove(watched);
    }
    return Tfrm_base_form::eventFilter(watched, event);
}
