#include "db_memo.h"

#include "db_field_link.h"

#include "db/db_error.h"

#include <QFocusEvent>
#include <QTextCursor>
#include <QTextDocument>

DbMemo::DbMemo(QWidget *parent) : PlainTextBox(parent), DbFieldBinding(new DbFieldLink(this))
{
    connect(m_link, &DbFieldLink::reload, this, &DbMemo::showField);
    connect(m_link, &DbFieldLink::stateChanged, this, &DbMemo::updateEditable);
    connect(m_link, &DbFieldLink::updateData, this, &DbMemo::commit);
    connect(document(), &QTextDocument::contentsChange, this, &DbMemo::contentsChanged);
}

void DbMemo::setMaxLength(int length)
{
    m_maxLength = std::max(length, 0);
    const QString text = toPlainText();
    if (m_maxLength > 0 && text.size() > m_maxLength)
        display(text.left(m_maxLength));
}

void DbMemo::setValue(const QString &value)
{
    if (!m_link->isBound()) {
        display(value);
        return;
    }
    const db::Field f = m_link->field();
    if (f.isValid() && f.displayText() != value && m_link->canModify())
        m_link->write(value.isEmpty() ? QVariant() : QVariant(value));
    showField();
}

void DbMemo::commit()
{
    if (!m_link->isBound() || !m_pending)
        return;
    if (!m_link->canModify()) {
        showField();
        return;
    }
    const QString typed = toPlainText();
    m_link->write(typed.isEmpty() ? QVariant() : QVariant(typed));
    showField();
}

void DbMemo::showField()
{
    updateEditable();
    if (!m_link->isBound())
        return;
    const db::Field f = m_link->field();
    m_maxLength = f.isValid() ? f.maxLength() : 0;
    m_pending = false;
    display(f.isValid() ? f.displayText() : QString());
}

void DbMemo::display(const QString &text)
{
    if (toPlainText() != text) {
        m_loading = true;
        setPlainText(text);
        m_loading = false;
    }
    if (m_lastValue != text) {
        m_lastValue = text;
        emit valueChanged();
    }
}

void DbMemo::updateEditable()
{
    setReadOnly(m_link->isBound() && !m_link->canModify());
}

void DbMemo::contentsChanged(int position, int removed, int added)
{
    if (m_loading)
        return;
    if (added > 0)
        cutToMaxLength(position, added);
    const QString text = toPlainText();
    if (text == m_lastValue)
        return; // a change of format only, or input that was cut off entirely
    m_lastValue = text;
    if (m_link->isBound()) {
        m_pending = true;
        try {
            m_link->beginEdit();
        } catch (const db::DbError &) {
            // The write at commit time starts the edit again and reports what stops it.
        }
    }
    emit valueChanged();
}

void DbMemo::cutToMaxLength(int position, int added)
{
    if (m_maxLength <= 0)
        return;
    const int excess = int(toPlainText().size()) - m_maxLength;
    if (excess <= 0)
        return;
    // Drop the end of what was just inserted, so the text before and after it stays whole.
    const int end = position + added;
    const int cut = std::min(excess, added);
    QTextCursor cursor(document());
    cursor.setPosition(end - cut);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_loading = true;
    cursor.removeSelectedText();
    m_loading = false;
}

void DbMemo::focusOutEvent(QFocusEvent *event)
{
    PlainTextBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}
