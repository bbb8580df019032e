#include "dbgrid_column.h"

#include "dbgrid.h"

#include "db/query.h"

DbGridColumn::DbGridColumn(DbGrid *grid, int logical, const QString &fieldName)
    : m_grid(grid), m_logical(logical), m_fieldName(fieldName), m_title(fieldName)
{
}

int DbGridColumn::index() const
{
    return m_grid->positionOf(m_logical);
}

void DbGridColumn::changed(Aspect aspect)
{
    m_grid->columnChanged(this, aspect);
}

void DbGridColumn::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    changed(Aspect::Field);
}

void DbGridColumn::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    changed(Aspect::Title);
}

void DbGridColumn::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    changed(Aspect::Visible);
}

void DbGridColumn::setWidth(int width)
{
    width = qMax(0, width);
    if (m_width == width)
        return;
    m_width = width;
    changed(Aspect::Width);
}

Qt::Alignment DbGridColumn::alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    const db::Query *q = m_grid->dataSet();
    if (q && m_fieldIndex >= 0 && m_fieldIndex < q->fieldCount()) {
        const db::FieldKind kind = q->fieldDef(m_fieldIndex).kind;
        if (kind == db::FieldKind::Integer || kind == db::FieldKind::Float)
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

void DbGridColumn::setAlignment(Qt::Alignment alignment)
{
    alignment &= Qt::AlignHorizontal_Mask;
    if (m_alignmentSet && m_alignment == alignment)
        return;
    m_alignmentSet = true;
    m_alignment = alignment;
    changed(Aspect::Cells);
}

void DbGridColumn::setTitleAlignment(Qt::Alignment alignment)
{
    alignment &= Qt::AlignHorizontal_Mask;
    if (m_titleAlignment == alignment)
        return;
    m_titleAlignment = alignment;
    changed(Aspect::Title);
}

void DbGridColumn::setKeyList(const QStringList &keys)
{
    m_keyList = keys;
    m_lookupValid = false;
    changed(Aspect::Cells);
}

void DbGridColumn::setPickList(const QStringList &picks)
{
    m_pickList = picks;
    changed(Aspect::Cells);
}

void DbGridColumn::setPickEntries(const QStringList &keys, const QStringList &picks)
{
    m_keyList = keys;
    m_pickList = picks;
    m_lookupValid = false;
    changed(Aspect::Cells);
}

QString DbGridColumn::pickText(const QString &valueText) const
{
    if (m_keyList.isEmpty())
        return valueText;
    if (!m_lookupValid) {
        m_keyLookup.clear();
        m_keyLookup.reserve(m_keyList.size());
        for (int i = 0; i < m_keyList.size(); ++i) {
            const QString key = m_keyList.at(i).toCaseFolded();
            if (!m_keyLookup.contains(key)) // the first of equal keys counts
                m_keyLookup.insert(key, i);
        }
        m_lookupValid = true;
    }
    const auto it = m_keyLookup.constFind(valueText.toCaseFolded());
    if (it == m_keyLookup.cend() || it.value() >= m_pickList.size())
        return QString();
    return m_pickList.at(it.value());
}

QString DbGridColumn::displayText(int row) const
{
    const db::Query *q = m_grid->dataSet();
    if (!q || m_fieldIndex < 0 || m_fieldIndex >= q->fieldCount())
        return QString();
    if (isSecret())
        return m_mask;
    return pickText(q->displayTextAt(row, m_fieldIndex));
}

void DbGridColumn::setSecret(const QString &mask)
{
    m_mask = mask;
    changed(Aspect::Cells);
}

void DbGridColumn::setFooterValueType(FooterValueType type)
{
    if (m_footerValueType == type)
        return;
    m_footerValueType = type;
    changed(Aspect::Footer);
}

void DbGridColumn::setSortMarker(SortMarker marker)
{
    if (m_sortMarker == marker)
        return;
    m_sortMarker = marker;
    changed(Aspect::Marker);
}

void DbGridColumn::setReadOnly(bool on)
{
    m_readOnly = on;
}

void DbGridColumn::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    changed(Aspect::Cells);
}

void DbGridColumn::setCheckBox(bool on)
{
    if (m_checkBox == on)
        return;
    m_checkBox = on;
    changed(Aspect::Cells);
}

void DbGridColumn::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    changed(Aspect::Cells);
}

void DbGridColumn::setEditButton(bool on)
{
    if (m_editButton == on)
        return;
    m_editButton = on;
    changed(Aspect::Cells);
}

void DbGridColumn::setAlwaysShowDropDown(bool on)
{
    if (m_alwaysShowDropDown == on)
        return;
    m_alwaysShowDropDown = on;
    changed(Aspect::Cells);
}
