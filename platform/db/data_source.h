#pragma once

#include "query.h"

#include <QObject>
#include <QPointer>

namespace db {

// Links a data set to the controls that show and edit its current row.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Query *dataSet = nullptr, QObject *parent = nullptr);

    void setDataSet(Query *dataSet);
    Query *dataSet() const { return m_dataSet; }

    // When on, a control that changes a value puts a browsed data set into edit state first.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    // Starts editing when allowed; false when the data set cannot take a value now.
    bool beginEdit();

signals:
    void stateChanged();
    // The current row or its values changed: controls read their field again.
    void dataChanged();
    // The data set is about to post, or to leave the row being edited: controls that hold
    // input not yet written to their field write it now (a refusal aborts the post or move).
    void updateData();

private:
    QPointer<Query> m_dataSet;
    QList<QMetaObject::Connection> m_links;
    bool m_autoEdit = true;
};

} // namespace db
