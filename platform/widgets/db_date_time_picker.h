#pragma once

#include "db_field_link.h"

#include <QDate>
#include <QLineEdit>

namespace db {
class DataSource;
}
class QCalendarWidget;
class QFrame;

// A date field that can be empty, bound to a date field of a data source or, unbound, one
// end of a query panel's date range.
//
// The date is typed as "yyyy-mm-dd", "yyyy.m.d", "yyyy/m/d" or "yyyymmdd" (see parseDate), or
// chosen from a calendar that drops down from the button at the right, or with Alt+Down or F4.
// Empty, the field shows the placeholder "yyyy-mm-dd" and date() is an invalid QDate.
//
// Bound (setDataSource + setDataField): shows the day of the current row's field, follows
// moves and changes of the row, and is read-only while the row cannot take a value. Typing
// puts the data set into editing; the date is written into the field (as a QDate, which the
// field keeps as its day serial) when chosen from the calendar at once, and a typed one on
// Enter, when the field loses the focus (not to a popup or another window), before the data
// set posts or leaves the row, or by commit(). An empty field writes null. A text that is no
// date raises db::DbError from the field; the text stays and is still to be written.
//
// Typing: a character that cannot go in where the cursor stands (the box is full, or it would
// make no date) replaces the text from the cursor to the end, so that typing over a date shown
// (Home, then a whole date) gives the date typed. A character it cannot take even so is
// refused with a beep (keyRefused).
//
// Keys: Enter commits and is then passed on unaccepted, as QLineEdit does. A form hooks
// Enter, or any other key, with an event filter installed on the picker (installEventFilter):
// the filter sees the key first; a filter that swallows Enter and moves the focus leaves the
// writing to the focus change. A filter on FocusOut that reads or writes the row should call
// commit() first.
class DbDateTimePicker : public QLineEdit, public DbFieldBinding {
    Q_OBJECT
public:
    explicit DbDateTimePicker(QWidget *parent = nullptr);


    // The date shown; invalid when the field is empty or its text is not a whole date.
    QDate date() const { return parseDate(text()); }
    // Unbound: shows the date (an invalid one empties the field). Bound: writes it into the
    // field (starting the edit) unless the field holds that day already.
    void setDate(const QDate &date);

    // Writes a typed date that is not yet in the field. DbError when it is no date.
    void commit();

    // The one reading of a typed date: year, month and day separated by '-', '.' or '/' (the
    // same twice; month and day of one or two digits; a two-digit year is 1950 to 2049), or
    // "yyyymmdd"; blanks around allowed. An invalid QDate for anything else, and for a day
    // that does not exist.
    static QDate parseDate(const QString &text);

public slots:
    void clear() { setDate(QDate()); }
    void showCalendar();

signals:
    // The date changed: typed, chosen, set, or shown afresh from the field.
    void valueChanged();
    // A typed character the box could not take; it beeped.
    void keyRefused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showField();
    void display(const QString &text);
    void updateEditable();
    void userEdited();
    void chooseDate(const QDate &date);
    void noteValue();
    // Whether the text could stand in the box (its length and the validator).
    bool takes(const QString &text) const;
    // Makes room for a typed character that cannot go in as the text stands; false when it
    // cannot go in at all.
    bool makeRoomFor(const QString &typed);

    QAction *m_dropDown;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    bool m_pending = false;
    bool m_fitting = false;
    // A box too narrow for a whole date at the inherited font gets a smaller one, so that
    // it never shows a cut date ("0-01-01").
    void fitFontToWidth();
    QDate m_lastDate;
};
