#include "db_edit.h"

#include "control_character_filter.h"
#include "db_field_link.h"

#include "db/db_error.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {
constexpr int kUnlimitedLength = 32767; // QLineEdit's own default
}

DbEdit::DbEdit(QWidget *parent) : QLineEdit(parent), DbFieldBinding(new DbFieldLink(this))
{
    KeepControlCharactersOut(this);
    connect(m_link, &DbFieldLink::reload, this, &DbEdit::showField);
    connect(m_link, &DbFieldLink::stateChanged, this, &DbEdit::updateEditable);
    connect(m_link, &DbFieldLink::updateData, this, &DbEdit::commit);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::userEdited);
    connect(this, &QLineEdit::textChanged, this, &DbEdit::valueChanged);
}

void DbEdit::setValue(const QString &value)
{
    if (!m_link->isBound()) {
        setText(value);
        return;
    }
    const db::Field f = m_link->field();
    if (f.isValid() && f.displayText() != value && m_link->canModify())
        m_link->write(value.isEmpty() ? QVariant() : QVariant(value));
    showField();
}

void DbEdit::commit()
{
    if (!m_link->isBound() || !m_pending)
        return;
    if (!m_link->canModify()) { // the row went away under the typing: nothing to write to
        showField();
        return;
    }
    const QString typed = text();
    m_link->write(typed.isEmpty() ? QVariant() : QVariant(typed));
    showField();
}

void DbEdit::showField()
{
    updateEditable();
    if (!m_link->isBound())
        return;
    const db::Field f = m_link->field();
    setMaxLength(f.isValid() && f.maxLength() > 0 ? f.maxLength() : kUnlimitedLength);
    const QString shown = f.isValid() ? f.displayText() : QString();
    m_pending = false;
    if (text() != shown)
        setText(shown);
    setModified(false);
}

void DbEdit::updateEditable()
{
    setReadOnly(m_link->isBound() && !m_link->canModify());
}

void DbEdit::userEdited()
{
    if (!m_link->isBound())
        return;
    m_pending = true;
    try {
        m_link->beginEdit();
    } catch (const db::DbError &) {
        // The write at commit time starts the edit again and reports what stops it.
    }
}

void DbEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        commit();
    QLineEdit::keyPressEvent(event);
}

void DbEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}
