/*
 * Turns lines of name and code into the items of an editable combo box and moves the chosen code
 * to and from a field. The text in the box, not the current index, is what the value is worked out
 * from, since typing leaves the index alone. A reload runs showField and display; a user's edit or
 * choice sets m_pending, and commit looks the text up and writes its code. m_loading silences the
 * box's own signal handlers while items or text are replaced by code, and noteValue then reports
 * at most one change.
 */
#include "db_combo_box.h"

#include "control_character_filter.h"
#include "db_field_link.h"

#include "db/db_error.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace {
// kLineRole keeps the line as it was given and kCodeRole what label() derived from it, so the
// items can be derived again when the map list is switched.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kLineRole = Qt::UserRole + 1;
}

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent), DbFieldBinding(new DbFieldLink(this))
{
    // This must come first: lineEdit() is null until the box is editable, and a completer can only
    // be set on an editable one.
    setEditable(true);
    KeepControlCharactersOut(lineEdit());
    // Without this, Enter on a text that names no line would add it to the list.
    setInsertPolicy(QComboBox::NoInsert);
    auto *completer = new QCompleter(model(), this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(completer);

    connect(m_link, &DbFieldLink::reload, this, &DbComboBox::showField);
    connect(m_link, &DbFieldLink::stateChanged, this, &DbComboBox::updateEditable);
    connect(m_link, &DbFieldLink::updateData, this, &DbComboBox::commit);
    // textEdited comes only from the user's typing, not from setEditText, so showing a field does
    // not count as an edit.
    connect(lineEdit(), &QLineEdit::textEdited, this, &DbComboBox::userEdited);
    connect(this, &QComboBox::activated, this, &DbComboBox::userChose);
    connect(this, &QComboBox::editTextChanged, this, &DbComboBox::noteValue);
    connect(this, &QComboBox::currentIndexChanged, this, &DbComboBox::noteValue);
}

void DbComboBox::setMapList(bool on)
{
    if (m_mapList == on)
        return;
    // The position is taken before relabelling and its code read after it: with "Red", a tab and
    // "R" selected, switching the map list on changes the value from the whole line to "R" on the
    // same line.
    const int current = currentIndex();
    m_mapList = on;
    m_loading = true;
    for (int i = 0; i < count(); ++i)
        label(i);
    m_loading = false;
    itemsChanged(current >= 0 ? codeAt(current) : QString());
}

QStringList DbComboBox::items() const
{
    QStringList lines;
    lines.reserve(count());
    for (int i = 0; i < count(); ++i) {
        // An item added through QComboBox itself may have no stored line; its text stands in for
        // it.
        const QVariant line = itemData(i, kLineRole);
        lines << (line.isValid() ? line.toString() : itemText(i));
    }
    return lines;
}

void DbComboBox::setItems(const QStringList &lines)
{
    // Read before the lines go, because clearing them empties the text that value() reads.
    const QString before = value();
    m_loading = true;
    QComboBox::clear();
    for (const QString &line : lines) {
        QComboBox::addItem(QString());
        setItemData(count() - 1, line, kLineRole);
        label(count() - 1);
    }
    m_loading = false;
    itemsChanged(before);
}

void DbComboBox::addItem(const QString &line)
{
    const QString before = value();
    m_loading = true;
    QComboBox::addItem(QString());
    setItemData(count() - 1, line, kLineRole);
    label(count() - 1);
    m_loading = false;
    itemsChanged(before);
}

void DbComboBox::clearItems()
{
    setItems({});
}

// Gives an item the name and code its line stands for.
void DbComboBox::label(int index)
{
    const QVariant stored = itemData(index, kLineRole);
    const QString line = stored.isValid() ? stored.toString() : itemText(index);
    // The line is stored before setItemText below overwrites the text; otherwise the code would be
    // lost at the next relabelling.
    if (!stored.isValid())
        setItemData(index, line, kLineRole);
    // The code is after the last tab: a name may hold a tab of its own.
    const int tab = line.lastIndexOf(QLatin1Char('\t'));
    // Example: "A", tab, "B", tab, "7" gives the name "A", tab, "B" and the code "7".
    if (m_mapList && tab >= 0) {
        setItemText(index, line.left(tab));
        setItemData(index, line.mid(tab + 1), kCodeRole);
    } else {
        setItemText(index, line);
        setItemData(index, line, kCodeRole);
    }
}

// After the lines changed: a bound box shows its field again, an unbound one keeps its value
// when a line still has it.
void DbComboBox::itemsChanged(const QString &valueBefore)
{
    if (m_link->isBound())
        showField();
    else
        display(valueBefore);
}

QString DbComboBox::codeAt(int index) const
{
    const QVariant code = itemData(index, kCodeRole);
    return code.isValid() ? code.toString() : itemText(index);
}

int DbComboBox::indexOfValue(const QString &value) const
{
    const QString wanted = value.trimmed();
    // A blank value selects nothing, even when some line has a blank code.
    if (wanted.isEmpty())
        return -1;
    // Asking the current line first keeps the selection where it is when several lines share a
    // code.
    const int current = currentIndex();
    if (current >= 0 && codeAt(current).trimmed() == wanted)
        return current;
    for (int i = 0; i < count(); ++i)
        if (codeAt(i).trimmed() == wanted)
            return i;
    return -1;
}

// The line whose name is the text: the current line when it has that name, else the first
// with it exactly, else the first with it in another letter case.
int DbComboBox::indexOfText(const QString &text) const
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    // Of two lines with one name but different codes, the one the user picked must win, or its
    // choice would turn into the first line's code.
    const int current = currentIndex();
    if (current >= 0 && itemText(current).trimmed() == wanted)
        return current;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).trimmed() == wanted)
            return i;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString DbComboBox::value() const
{
    const QString text = currentText();
    if (text.trimmed().isEmpty())
        return QString();
    const int index = indexOfText(text);
    if (index >= 0)
        return codeAt(index);
    // Reached only when no line has the text. A match in another letter case has already returned
    // the line's own spelling.
    return m_mapList ? QString() : text;
}

void DbComboBox::setValue(const QString &value)
{
    if (!m_link->isBound()) {
        display(value);
        return;
    }
    const db::Field f = m_link->field();
    // Both sides are compared trimmed, so a difference in outer spaces alone starts no edit.
    const QString stored = f.isValid() ? f.asString().trimmed() : QString();
    if (f.isValid() && stored != value.trimmed() && m_link->canModify())
        m_link->write(value.trimmed().isEmpty() ? QVariant() : QVariant(value));
    // Runs even when nothing was written, so the box goes back to what the field holds and a
    // pending text is dropped.
    showField();
}

// Shows the line of a value; no line for an empty value or, with the map list, for a value
// no line has. Without the map list such a value is shown as it is.
void DbComboBox::display(const QString &value)
{
    m_loading = true;
    const int index = indexOfValue(value);
    // The index goes first, because setting it also replaces the text; a value without a line
    // would be wiped if it were put in before.
    setCurrentIndex(index);
    if (index >= 0)
        setEditText(itemText(index));
    else
        setEditText(m_mapList || value.trimmed().isEmpty() ? QString() : value);
    m_loading = false;
    noteValue();
}

void DbComboBox::commit()
{
    // m_pending is cleared in showField alone, so an exception below leaves the text in place and
    // the next commit tries again.
    if (!m_link->isBound() || !m_pending)
        return;
    // A row that takes no value gives up the typed text in favour of the field's.
    if (!m_link->canModify()) {
        showField();
        return;
    }
    const QString text = currentText();
    QString code;
    if (!text.trimmed().isEmpty()) {
        const int index = indexOfText(text);
        if (index >= 0)
            code = codeAt(index);
        else if (!m_mapList)
            code = text;
        else
            throw db::DbError(QStringLiteral("'%1' 不是 %2 的可选值").arg(text.trimmed(), m_link->field().title()));
    }
    const db::Field f = m_link->field();
    // A blank code is written as null, and a code the field already holds is not written at all.
    if (f.asString().trimmed() != code.trimmed())
        m_link->write(code.trimmed().isEmpty() ? QVariant() : QVariant(code));
    showField();
}

void DbComboBox::showField()
{
    updateEditable();
    if (!m_link->isBound())
        return;
    const db::Field f = m_link->field();
    m_pending = false;
    display(f.isValid() ? f.asString() : QString());
}

void DbComboBox::updateEditable()
{
    m_readOnly = m_link->isBound() && !m_link->canModify();
    lineEdit()->setReadOnly(m_readOnly);
}

void DbComboBox::userEdited()
{
    if (m_loading || !m_link->isBound())
        return;
    m_pending = true;
    try {
        m_link->beginEdit();
    } catch (const db::DbError &) {
        // The write at commit time starts the edit again and reports what stops it.
    }
}

void DbComboBox::userChose()
{
    if (m_loading)
        return;
    // A choice does not emit textEdited, so the flag is set by hand to get past the test in
    // commit().
    if (m_link->isBound()) {
        m_pending = true;
        commit();
    }
    noteValue();
}

// One choice can change both the index and the text and so arrive here twice; comparing with
// m_lastValue makes it a single signal.
void DbComboBox::noteValue()
{
    if (m_loading)
        return;
    const QString now = value();
    if (now != m_lastValue) {
        m_lastValue = now;
        emit valueChanged();
    }
}

void DbComboBox::showPopup()
{
    // A read-only edit line does not disable the arrow button, so the list is held back here.
    if (!m_readOnly)
        QComboBox::showPopup();
}

void DbComboBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Commits before the base class acts on Enter; if it throws, the base class does not get
        // the key.
        commit();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (m_readOnly) { // would choose another line
            event->ignore();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(event);
}

void DbComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Opening the box's own list or switching windows is not leaving the field, so a half-typed
    // text is not checked yet.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

void DbComboBox::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly) {
        // An ignored wheel event goes on to the parent, which can scroll instead.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
