#include "data_set_model.h"

namespace db {

DataSetModel::DataSetModel(Query *dataSet, QObject *parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

void DataSetModel::setDataSet(Query *dataSet)
{
    beginResetModel();
    disconnect(m_link);
    m_dataSet = dataSet;
    if (dataSet)
        m_link = connect(dataSet, &Query::dataChanged, this, &DataSetModel::onChange);
    m_rows = dataSet ? dataSet->recordCount() : 0;
    m_columns = dataSet ? dataSet->fieldCount() : 0;
    endResetModel();
}

void DataSetModel::onChange(Query::Change change, int row)
{
    switch (change) {
    case Query::Change::Reset:
        beginResetModel();
        m_rows = m_dataSet ? m_dataSet->recordCount() : 0;
        m_columns = m_dataSet ? m_dataSet->fieldCount() : 0;
        endResetModel();
        break;
    case Query::Change::RowInserted:
        beginInsertRows(QModelIndex(), row, row);
        ++m_rows;
        endInsertRows();
        break;
    case Query::Change::RowRemoved:
        beginRemoveRows(QModelIndex(), row, row);
        --m_rows;
        endRemoveRows();
        break;
    case Query::Change::RowChanged:
        if (row >= 0 && row < m_rows)
            emit dataChanged(index(row, 0), index(row, m_columns - 1));
        break;
    }
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!m_dataSet || !index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayTextAt(index.row(), index.column());
    case Qt::EditRole:
        return m_dataSet->valueAt(index.row(), index.column());
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_dataSet || !index.isValid() || role != Qt::EditRole || m_readOnly)
        return false;
    if (m_dataSet->currentRow() != index.row())
        m_dataSet->setRecNo(index.row() + 1);
    m_dataSet->edit();
    m_dataSet->field(index.column()).setValue(value);
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly && m_dataSet && index.isValid() && m_dataSet->fieldDef(index.column()).writable
        && !m_dataSet->fieldDef(index.column()).isKey)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section < m_dataSet->fieldCount() ? m_dataSet->fieldDef(section).name : QVariant();
    return section + 1;
}

} // namespace db
