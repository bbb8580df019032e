#pragma once

#include "db_field_link.h"

#include <QLineEdit>

namespace db {
class DataSource;
}

// A one-line editor: bound to a text, integer or number field of a data source, or, unbound,
// a plain text box of a query panel.
//
// Bound (setDataSource + setDataField): shows the current row's field as its display text,
// follows moves and changes of the row, and is read-only while the row cannot take a value
// (closed or empty data set, a column that cannot be written, auto edit off while browsing).
// Its maximum length is the field's. Typing puts the data set into editing; the text is
// written into the field when it is committed: on Enter, when the editor loses the focus
// (not to a popup or another window), before the data set posts or leaves the row, or by
// commit(). An empty text writes null. A text the field refuses (too long, not a number)
// raises db::DbError; the text stays in the editor and is still to be written.
//
// Keys: Enter commits and is then passed on unaccepted, as QLineEdit does, so the parent
// sees it as well. A form hooks Enter, or any other key, with an event filter installed on
// the editor (installEventFilter): the filter sees the key before the editor does, and a
// filter that swallows Enter and moves the focus leaves the writing to the focus change.
// A filter on FocusOut that reads or writes the row should call commit() first; the editor
// then has nothing left to write when its own focus-out handling runs.
class DbEdit : public QLineEdit, public DbFieldBinding {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);


    QString value() const { return text(); }
    // Unbound: shows the text. Bound: writes it into the field (starting the edit) unless
    // the field holds it already; DbError when refused. Nothing changes while the row
    // cannot take a value.
    void setValue(const QString &value);

    // Writes typed text that is not yet in the field. DbError when the field refuses it.
    void commit();

public slots:
    void clear() { setValue(QString()); }

signals:
    // The text changed: typed, set, or shown afresh from the field.
    void valueChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void updateEditable();
    void userEdited();

    bool m_pending = false;
};
