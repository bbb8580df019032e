/*
 * Edits a date as text, with a calendar to pick from, and moves it to and from a field. A reload
 * runs showField and display; typing or picking a day sets m_pending, and commit parses the text
 * and writes the day, null for an empty text, or the raw text when it is no date. Key presses are
 * tried against the validator before QLineEdit gets them, so that typing can run over the rest of
 * a complete date. The font shrinks when the box is too narrow for a full date.
 */
#include "db_date_time_picker.h"

#include "db_field_link.h"

#include "db/db_error.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A date in this form is ten characters long, the maximum length set on the box, and parseDate
// reads it back.
const QString kFormat = QStringLiteral("yyyy-MM-dd");

QString formatDate(const QDate &date)
{
    return date.isValid() ? date.toString(kFormat) : QString();
}

// The drop-down arrow of the calendar button, drawn by the style as on a combo box.
QIcon dropDownIcon(const QWidget *widget)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = QRect(3, 4, 10, 8);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

} // namespace

DbDateTimePicker::DbDateTimePicker(QWidget *parent)
    : QLineEdit(parent), DbFieldBinding(new DbFieldLink(this)), m_dropDown(new QAction(this))
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    setMaxLength(10);
    // What a date can be on its way to being typed: digits run together, or parts separated.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\d{0,8}|\d{2,4}([-./]\d{0,2}){1,2})")), this));
    m_dropDown->setIcon(dropDownIcon(this));
    addAction(m_dropDown, QLineEdit::TrailingPosition);
    connect(m_dropDown, &QAction::triggered, this, &DbDateTimePicker::showCalendar);

    connect(m_link, &DbFieldLink::reload, this, &DbDateTimePicker::showField);
    connect(m_link, &DbFieldLink::stateChanged, this, &DbDateTimePicker::updateEditable);
    connect(m_link, &DbFieldLink::updateData, this, &DbDateTimePicker::commit);
    // textEdited reports typing only, while textChanged also reports setText, so dates set by code
    // still reach noteValue without counting as edits.
    connect(this, &QLineEdit::textEdited, this, &DbDateTimePicker::userEdited);
    connect(this, &QLineEdit::textChanged, this, &DbDateTimePicker::noteValue);
}

void DbDateTimePicker::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    fitFontToWidth();
}

void DbDateTimePicker::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // setFont below raises FontChange itself; m_fitting stops that from starting a second fitting
    // inside the first.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        fitFontToWidth();
}

// Steps the size down by half a point until a date of zeros fits or the size is 6 or less: from 9
// points that is 8.5, 8 and so on, six steps at most.
void DbDateTimePicker::fitFontToWidth()
{
    if (m_fitting)
        return;
    m_fitting = true;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The calendar button's room, and the line edit's own text margins.
    const int available = contents.width() - 16 - 8 - 4;
    // Measures from the parent's font rather than the box's own, which may already be shrunk; so
    // the text grows back when the box widens.
    QFont inherited = parentWidget() ? parentWidget()->font() : QApplication::font();
    const QString widest = QStringLiteral("0000-00-00");
    QFont fitted = inherited;
    // A font set in pixels reports a point size of -1; the steps then start from 9.
    qreal size = inherited.pointSizeF() > 0 ? inherited.pointSizeF() : 9.0;
    while (QFontMetrics(fitted).horizontalAdvance(widest) > available && size > 6.0) {
        size -= 0.5;
        fitted.setPointSizeF(size);
    }
    if (fitted.pointSizeF() == inherited.pointSizeF()) {
        setFont(QFont()); // inherit again
    } else {
        // Only the size is set on this font, so family, weight and the rest still come from the
        // parent.
        QFont sizeOnly;
        sizeOnly.setPointSizeF(size);
        setFont(sizeOnly);
    }
    m_fitting = false;
}

// Reads a separated date or eight digits run together, and gives an invalid date for anything
// else. "24-3-5" and "20240305" both give 2024-03-05; "2024-3.5" mixes separators and fails.
QDate DbDateTimePicker::parseDate(const QString &text)
{
    // The same separator between year and month and between month and day.
    static const QRegularExpression separated(QStringLiteral(R"(^\s*(\d{2}|\d{4})([-./])(\d{1,2})\2(\d{1,2})\s*$)"));
    static const QRegularExpression runTogether(QStringLiteral(R"(^\s*(\d{4})(\d{2})(\d{2})\s*$)"));
    QRegularExpressionMatch m = separated.match(text);
    // Group numbers for the separated form, where group 2 is the separator; the run-together form
    // has none, so month and day move down to 2 and 3.
    int yearAt = 1, monthAt = 3, dayAt = 4;
    if (!m.hasMatch()) {
        m = runTogether.match(text);
        if (!m.hasMatch())
            return QDate();
        monthAt = 2;
        dayAt = 3;
    }
    int year = m.captured(yearAt).toInt();
    // Two-digit years run from 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
    if (m.captured(yearAt).size() == 2)
        year += year < 50 ? 2000 : 1900;
    return QDate(year, m.captured(monthAt).toInt(), m.captured(dayAt).toInt()); // invalid for a day that does not exist
}

void DbDateTimePicker::setDate(const QDate &date)
{
    if (!m_link->isBound()) {
        display(formatDate(date));
        return;
    }
    const db::Field f = m_link->field();
    const QDate stored = f.isValid() ? f.asDateTime().date() : QDate();
    // Only days are compared, so setting the day already stored writes nothing. An invalid date
    // equals an empty field's, so clearing an empty field writes nothing either.
    if (f.isValid() && stored != date && m_link->canModify())
        m_link->write(date.isValid() ? QVariant(date) : QVariant());
    showField();
}

void DbDateTimePicker::commit()
{
    // Leaving the box unchanged must not write. The flag falls only in showField, so when a write
    // throws, the text stays and is tried again.
    if (!m_link->isBound() || !m_pending)
        return;
    if (!m_link->canModify()) {
        showField();
        return;
    }
    const QString typed = text().trimmed();
    const QDate day = parseDate(typed);
    const QDate stored = m_link->field().asDateTime().date();
    if (typed.isEmpty()) {
        // An emptied box writes null only if there was a date to remove.
        if (stored.isValid())
            m_link->write(QVariant());
    } else if (day.isValid()) {
        if (day != stored) // the same day keeps a time of day the field may hold
            m_link->write(day);
    } else {
        m_link->write(text()); // the field refuses it with its own message
    }
    showField();
}

void DbDateTimePicker::showField()
{
    updateEditable();
    if (!m_link->isBound())
        return;
    const db::Field f = m_link->field();
    // The field's content replaces whatever was typed, so nothing is left to write.
    m_pending = false;
    display(f.isValid() ? formatDate(f.asDateTime().date()) : QString());
}

void DbDateTimePicker::display(const QString &shown)
{
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text is already right.
    if (text() != shown)
        setText(shown);
    setModified(false);
}

void DbDateTimePicker::updateEditable()
{
    const bool readOnly = m_link->isBound() && !m_link->canModify();
    setReadOnly(readOnly);
    m_dropDown->setEnabled(!readOnly);
}

void DbDateTimePicker::userEdited()
{
    if (!m_link->isBound())
        return;
    // Set before the edit is tried, so the text still counts as unwritten when beginEdit throws.
    m_pending = true;
    try {
        m_link->beginEdit();
    } catch (const db::DbError &) {
        // The write at commit time starts the edit again and reports what stops it.
    }
}

void DbDateTimePicker::noteValue()
{
    // Compares dates, not texts: a keystroke that leaves date() the same emits nothing.
    const QDate now = date();
    if (now != m_lastDate) {
        m_lastDate = now;
        emit valueChanged();
    }
}

void DbDateTimePicker::showCalendar()
{
    // Alt+Down and F4 come here directly, past the disabled button.
    if (isReadOnly())
        return;
    // Built at first use and kept for later openings; the picker owns it as its parent.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DbDateTimePicker::chooseDate);
        connect(m_calendar, &QCalendarWidget::activated, this, &DbDateTimePicker::chooseDate);
    }
    const QDate current = date();
    m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    // The size has to be settled before the placing below uses the popup's width and height.
    m_popup->adjustSize();
    // Opens below the box, or above it when there is no room. With the screen's bottom at 1040, a
    // box from 876 to 900 and a popup 200 high, 1100 is too low, so the popup goes to 676.
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + m_popup->height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a popup wider than the screen starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    // The same reason is tested in focusOutEvent, so moving to the calendar does not commit a
    // half-typed date.
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DbDateTimePicker::chooseDate(const QDate &date)
{
    // Hidden first, so the calendar is gone even if the commit throws.
    m_popup->hide();
    setText(formatDate(date));
    if (m_link->isBound()) {
        // setText does not emit textEdited, so the choice is marked as pending here.
        m_pending = true;
        commit();
    }
}

void DbDateTimePicker::keyPressEvent(QKeyEvent *event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (altDown || event->key() == Qt::Key_F4) {
        showCalendar();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        commit();
    // Backspace and similar keys carry unprintable text or none, and shortcuts hold a modifier;
    // these go straight to QLineEdit.
    const QString typed = event->text();
    const bool typesText = !typed.isEmpty() && !isReadOnly()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                           && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    if (typesText && !makeRoomFor(typed)) {
        QApplication::beep();
        emit keyRefused();
        // Accepted although nothing was typed, so the refused key does not travel on to the
        // parent.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool DbDateTimePicker::takes(const QString &candidate) const
{
    if (candidate.size() > maxLength())
        return false;
    // validate() may change its arguments, so it gets a copy. Only Invalid refuses; the beginning
    // of a possible date passes.
    QString probe = candidate;
    int position = int(probe.size());
    return !validator() || validator()->validate(probe, position) != QValidator::Invalid;
}

// Says whether the typed text can go in, and if need be selects what it must replace; QLineEdit
// does the insertion afterwards. With "2024-03-05" and the cursor at 5, typing "2" would make
// eleven characters, but "2024-2" is taken, so the five characters "03-05" are selected and typed
// over. At the end of a full date both attempts are too long and the key is refused.
bool DbDateTimePicker::makeRoomFor(const QString &typed)
{
    const QString shown = text();
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const int to = hasSelectedText() ? selectionEnd() : from;
    if (takes(shown.left(from) + typed + shown.mid(to)))
        return true;
    // Typing over the rest of the date.
    if (!takes(shown.left(from) + typed))
        return false;
    setSelection(from, int(shown.size()) - from);
    return true;
}

void DbDateTimePicker::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A popup or another window taking the focus leaves the typed date pending; any other loss of
    // focus writes it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}
