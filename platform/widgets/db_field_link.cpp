#include "db_field_link.h"

#include "db/db_error.h"
#include "db/query.h"

DbFieldLink::DbFieldLink(QObject *control) : QObject(control) {}

void DbFieldLink::setDataSource(db::DataSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    relink();
}

void DbFieldLink::setDataField(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    emit reload();
}

void DbFieldLink::relink()
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    if (m_source) {
        m_links << connect(m_source, &db::DataSource::dataChanged, this, &DbFieldLink::reload);
        m_links << connect(m_source, &db::DataSource::stateChanged, this, &DbFieldLink::stateChanged);
        m_links << connect(m_source, &db::DataSource::updateData, this, &DbFieldLink::commitInput);
        m_links << connect(m_source, &QObject::destroyed, this, &DbFieldLink::reload);
    }
    emit reload();
}

db::Field DbFieldLink::field() const
{
    if (!isBound())
        return {};
    db::Query *dataSet = m_source->dataSet();
    if (!dataSet || !dataSet->isActive())
        return {};
    return dataSet->findField(m_fieldName);
}

bool DbFieldLink::canModify() const
{
    const db::Field f = field();
    if (!f.isValid() || !f.def().writable || f.def().isKey)
        return false;
    const db::Query *dataSet = m_source->dataSet();
    if (dataSet->isEditing())
        return true;
    return !dataSet->isEmpty() && m_source->autoEdit();
}

bool DbFieldLink::beginEdit()
{
    return canModify() && m_source->beginEdit();
}

bool DbFieldLink::write(const QVariant &value)
{
    if (!beginEdit())
        return false;
    db::Field f = field();
    f.setValue(value);
    return true;
}

void DbFieldLink::commitInput()
{
    try {
        emit updateData();
    } catch (db::DbError &e) {
        if (!e.control())
            e.setControl(parent());
        throw;
    }
}

DbFieldLink *DbFieldLink::of(const QObject *control)
{
    return control ? control->findChild<DbFieldLink *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
