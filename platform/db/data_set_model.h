#pragma once

#include "query.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace db {

// Table model over a data set's rows in their current order; one column per field. Reads
// cells straight from the data set's store, so large results cost no per-cell objects.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(Query *dataSet = nullptr, QObject *parent = nullptr);

    void setDataSet(Query *dataSet);
    Query *dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

private:
    void onChange(Query::Change change, int row);

    QPointer<Query> m_dataSet;
    QMetaObject::Connection m_link;
    int m_rows = 0;
    int m_columns = 0;
    bool m_readOnly = true;
};

} // namespace db
