#include "data_source.h"

namespace db {

DataSource::DataSource(Query *dataSet, QObject *parent) : QObject(parent)
{
    setDataSet(dataSet);
}

void DataSource::setDataSet(Query *dataSet)
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &Query::stateChanged, this, &DataSource::stateChanged);
        m_links << connect(dataSet, &Query::updateRecordRequested, this, &DataSource::updateData);
        m_links << connect(dataSet, &Query::currentRowChanged, this, &DataSource::dataChanged);
        m_links << connect(dataSet, &Query::dataChanged, this, [this](Query::Change change, int row) {
            if (change == Query::Change::Reset || row == m_dataSet->currentRow())
                emit dataChanged();
        });
    }
    emit dataChanged();
}

bool DataSource::beginEdit()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    if (m_dataSet->isEditing())
        return true;
    if (!m_autoEdit)
        return false;
    m_dataSet->edit();
    return true;
}

} // namespace db
