#pragma once

#include "db_field_link.h"

#include <QComboBox>
#include <QStringList>

namespace db {
class DataSource;
}

// A combo box of lines, bound to a field of a data source or, unbound, a choice of a query
// panel.
//
// Lines: with the map list on (setMapList(true)) a line is a name, a tab and a code: the box
// shows the name and its value is the code. With the map list off a line is shown and is the
// value. A line without a tab stands for itself either way. items() gives the lines as they
// were added, so they can be copied to another combo.
//
// Value: an empty value is no choice (no line selected, nothing shown). The text can be
// typed: typing the start of a name completes it (letter case aside), and the value is the
// code of the line whose name stands in the box. With the map list on, a text that names no
// line gives no value; with it off the typed text is the value. Emptying the text (Delete,
// Backspace) goes back to no choice.
//
// Bound (setDataSource + setDataField): shows the line whose code equals the field's value
// (no line when none has it; without the map list the value itself), follows moves and
// changes of the row, and ignores input while the row cannot take a value. Choosing a line
// (drop-down list, Up, Down) writes its code at once; a typed text is written on Enter, when
// the box loses the focus (not to a popup or another window), before the data set posts or
// leaves the row, or by commit(). The code is written as text and the field converts it, so
// an integer column gets the integer. No choice writes null. A text that names no line while
// the map list is on, or a value the field refuses, raises db::DbError; the text stays in
// the box and is still to be written.
//
// Keys: Enter commits and is then handled as QComboBox does. A form hooks Enter, or any other
// key, with an event filter installed on the combo box itself (installEventFilter; the inner
// line edit hands the focus to the combo, so the keys reach the combo first). A filter that
// swallows Enter and moves the focus leaves the writing to the focus change. A filter on
// FocusOut that reads or writes the row should call commit() first.
class DbComboBox : public QComboBox, public DbFieldBinding {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget *parent = nullptr);


    bool mapList() const { return m_mapList; }
    void setMapList(bool on);

    QStringList items() const;
    void setItems(const QStringList &lines);
    void addItem(const QString &line);
    void clearItems();

    // The code of the line shown (the line itself without the map list); empty for no choice.
    QString value() const;
    // Unbound: selects the line of that value (none when no line has it). Bound: writes it
    // into the field (starting the edit) unless the field holds it already; DbError when
    // refused.
    void setValue(const QString &value);

    // Writes a typed text that is not yet in the field. DbError when it names no line (map
    // list on) or the field refuses it.
    void commit();

    void showPopup() override;

public slots:
    // No choice (the lines stay; clearItems() removes them).
    void clear() { setValue(QString()); }

signals:
    // The value changed: typed, chosen, set, or shown afresh from the field.
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QString codeAt(int index) const;
    int indexOfValue(const QString &value) const;
    int indexOfText(const QString &text) const;
    void label(int index);
    void display(const QString &value);
    void itemsChanged(const QString &valueBefore);
    void showField();
    void updateEditable();
    void userEdited();
    void userChose();
    void noteValue();

    bool m_mapList = false;
    bool m_pending = false;
    bool m_loading = false;
    bool m_readOnly = false;
    QString m_lastValue;
};
