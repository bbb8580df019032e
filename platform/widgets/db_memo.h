#pragma once

#include "db_field_link.h"

#include "plain_text_box.h"

namespace db {
class DataSource;
}

// A box of several lines for a long text field, bound to a data source or unbound.
//
// Bound (setDataSource + setDataField): shows the current row's field, follows moves and
// changes of the row, and is read-only while the row cannot take a value. Its maximum length
// is the field's: input beyond it (typed, pasted or from an input method) is cut off. Typing
// puts the data set into editing; the text is written into the field when the box loses the
// focus (not to a popup or another window), before the data set posts or leaves the row, or
// by commit(). An empty text writes null. A text the field refuses raises db::DbError; the
// text stays in the box and is still to be written.
//
// Keys: Enter starts a new line, as in any text box. A form that wants Enter to move on
// installs an event filter on the box (installEventFilter): the filter sees the key first
// and swallows it. A filter on FocusOut that reads or writes the row should call commit()
// first.
class DbMemo : public PlainTextBox, public DbFieldBinding {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);


    // 0 is unlimited. Bound, the field's length is used.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length);

    QString value() const { return toPlainText(); }
    // Unbound: shows the text. Bound: writes it into the field (starting the edit) unless
    // the field holds it already; DbError when refused.
    void setValue(const QString &value);

    // Writes typed text that is not yet in the field. DbError when the field refuses it.
    void commit();

public slots:
    void clear() { setValue(QString()); }

signals:
    void valueChanged();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void display(const QString &text);
    void updateEditable();
    void contentsChanged(int position, int removed, int added);
    void cutToMaxLength(int position, int added);

    int m_maxLength = 0;
    bool m_pending = false;
    bool m_loading = false;
    QString m_lastValue;
};
