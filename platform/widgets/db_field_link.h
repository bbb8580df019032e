#pragma once

#include "db/data_source.h"
#include "db/field.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// The tie between one data-aware control and one field of a data source's current row.
// Every control owns one; it tells the control when to show the field again, when its
// read-only state may have changed and when the data set wants the control's pending input.
class DbFieldLink : public QObject {
    Q_OBJECT
public:
    explicit DbFieldLink(QObject *control);

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &name);
    QString dataField() const { return m_fieldName; }

    // A data source and a field name are set: the control stands for the field.
    bool isBound() const { return m_source && !m_fieldName.isEmpty(); }
    // The field on the data set's current row; invalid while the data set is closed or has
    // no column of that name. Its value is null when there is no current row.
    db::Field field() const;
    // The field can take a value now: its row is being edited, or a browsed row that auto
    // edit may open. False for a closed or empty data set, a key or computed column.
    bool canModify() const;
    // Puts the data set into editing for a change the user has begun; false when it cannot.
    // DbError from the data set passes on.
    bool beginEdit();
    // Starts the edit and writes the value; DbError when the field refuses it. False when
    // the row cannot take a value now.
    bool write(const QVariant &value);
    // Asks the control to write its pending input now, as a post does (updateData). DbError
    // when the field refuses it, naming the control (DbError::control) so that the caller can
    // take the user back to it.
    void commitInput();
    // The link of a data-aware control; null for any other widget.
    static DbFieldLink *of(const QObject *control);

signals:
    // The current row or its values changed, or the binding did: show the field again.
    void reload();
    // The data set's state changed: whether the control is editable may differ.
    void stateChanged();
    // The data set is about to post or leave the row: write pending input now.
    void updateData();

private:
    void relink();

    QPointer<db::DataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_links;
};

// The binding members every data-aware control offers; the control's DbFieldLink keeps them.
// A control derives from its Qt widget first and from this second, and hands over its link.
class DbFieldBinding {
public:
    void setDataSource(db::DataSource *source) { m_link->setDataSource(source); }
    db::DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataField(const QString &name) { m_link->setDataField(name); }
    QString dataField() const { return m_link->dataField(); }

protected:
    explicit DbFieldBinding(DbFieldLink *link) : m_link(link) {}
    ~DbFieldBinding() = default;

    DbFieldLink *const m_link;
};
