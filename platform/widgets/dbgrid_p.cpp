#include "dbgrid_p.h"

#include "dbgrid.h"
#include "control_character_filter.h"

#include "db/data_set_model.h"
#include "db/query.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <QStyleOptionButton>
#include <qdrawutil.h>

// --- DbGridModel ----------------------------------------------------------------------

DbGridModel::DbGridModel(DbGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

void DbGridModel::setSource(db::DataSetModel *source)
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    beginReset();
    m_source = source;
    if (source) {
        m_links << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginReset(); });
        m_links << connect(source, &QAbstractItemModel::modelReset, this, [this] {
            m_grid->rebuildAutoColumns();
            m_grid->resolveFields();
            endReset();
        });
        m_links << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                           [this](const QModelIndex &, int first, int last) {
                               ++m_changing;
                               beginInsertRows(QModelIndex(), first, last);
                           });
        m_links << connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
            endInsertRows();
            --m_changing;
            emit structureChanged();
        });
        m_links << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                           [this](const QModelIndex &, int first, int last) {
                               ++m_changing;
                               beginRemoveRows(QModelIndex(), first, last);
                           });
        m_links << connect(source, &QAbstractItemModel::rowsRemoved, this, [this] {
            endRemoveRows();
            --m_changing;
            emit structureChanged();
        });
        m_links << connect(source, &QAbstractItemModel::dataChanged, this,
                           [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                               const int columns = columnCount();
                               if (columns > 0 && topLeft.isValid() && bottomRight.isValid())
                                   emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columns - 1));
                               emit valuesChanged();
                           });
    }
    m_grid->rebuildAutoColumns();
    m_grid->resolveFields();
    endReset();
}

int DbGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->rowCount();
}

int DbGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant DbGridModel::data(const QModelIndex &index, int role) const
{
    const DbGridColumn *column = index.isValid() ? m_grid->logicalColumn(index.column()) : nullptr;
    if (!column)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return column->displayText(index.row());
    case Qt::EditRole:
        if (column->fieldIndex() < 0 || !m_source || column->isSecret())
            return QVariant();
        return m_source->data(m_source->index(index.row(), column->fieldIndex()), Qt::EditRole);
    case Qt::TextAlignmentRole:
        return int(column->alignment() | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
        // The whole text, for a cell too narrow to show it.
        if (column->isCheckBox())
            return QVariant();
        const QString text = column->displayText(index.row());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QVariant();
    }
}

bool DbGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const DbGridColumn *column = index.isValid() ? m_grid->logicalColumn(index.column()) : nullptr;
    if (!column || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return m_source->setData(m_source->index(index.row(), column->fieldIndex()), value, Qt::EditRole);
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const DbGridColumn *column = index.isValid() ? m_grid->logicalColumn(index.column()) : nullptr;
    if (column && !m_grid->isReadOnly() && !column->isReadOnly() && column->fieldIndex() >= 0 && m_source
        && (m_source->flags(m_source->index(index.row(), column->fieldIndex())) & Qt::ItemIsEditable))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const DbGridColumn *column = m_grid->logicalColumn(section);
    if (!column)
        return QVariant();
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && !column->title().isEmpty()))
        return column->title();
    if (role == Qt::TextAlignmentRole)
        return int(column->titleAlignment() | Qt::AlignVCenter);
    return QVariant();
}

void DbGridModel::titleChanged(int logicalColumn)
{
    emit headerDataChanged(Qt::Horizontal, logicalColumn, logicalColumn);
}

// --- DbGridDelegate -------------------------------------------------------------------

namespace {

constexpr int kTextMargin = 3;
// The cells kept as painted: as many bytes of them as this many viewports of pixels, at most
// twice as many; enough for the rows on screen before two title clicks to come back from them.
constexpr qsizetype kKeptViewports = 2;
constexpr int kButtonWidth = 18;

bool isTicked(const QVariant &value)
{
    return value.isValid() && !value.isNull() && value.toString().trimmed() == QLatin1String("1");
}

int textFlags(Qt::Alignment alignment, bool wrap, const QRect &rect, const QFontMetrics &fm)
{
    int flags = int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    if (wrap && rect.height() >= 2 * fm.lineSpacing())
        flags |= Qt::TextWordWrap;
    else
        flags |= Qt::TextSingleLine;
    return flags;
}

} // namespace

DbGridDelegate::DbGridDelegate(DbGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

bool DbGridDelegate::hasDropDownButton(const DbGridColumn *column)
{
    return column->alwaysShowDropDown() && !column->pickList().isEmpty() && !column->isCheckBox();
}

QRect DbGridDelegate::editButtonRect(const QRect &cell)
{
    const int w = qMin(kButtonWidth, cell.width());
    return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
}

void DbGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DbGridColumn *column = m_grid->logicalColumn(index.column());
    if (!column)
        return;
    const int row = index.row();
    const QRect cell = option.rect;
    QColor background;
    QColor foreground = option.palette.color(QPalette::Text);
    const QColor hooked = m_grid->m_rowColorHook ? m_grid->m_rowColorHook(row) : QColor();
    if (hooked.isValid()) {
        background = hooked;
        foreground = Qt::black;
    } else if (option.state & QStyle::State_Selected) {
        if (m_grid->m_selectedRowColor.isValid()) {
            background = m_grid->m_selectedRowColor;
            foreground = Qt::black;
        } else {
            background = option.palette.color(QPalette::Active, QPalette::Highlight);
            foreground = option.palette.color(QPalette::Active, QPalette::HighlightedText);
        }
    } else if (column->color().isValid()) {
        background = column->color();
    } else {
        // The first row is record 1, an odd row.
        background = row % 2 == 0 ? m_grid->m_oddRowColor : m_grid->m_evenRowColor;
    }
    QStyle *style = m_grid->style();
    QRect textRect = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const bool dropDown = hasDropDownButton(column);
    if (column->hasEditButton() || dropDown)
        textRect.setRight(editButtonRect(cell).left() - 2);

    if (column->isCheckBox()) {
        painter->fillRect(cell, background);
        QStyleOptionButton box;
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_grid);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, m_grid);
        box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), textRect);
        box.state = QStyle::State_Enabled | (isTicked(index.data(Qt::EditRole)) ? QStyle::State_On : QStyle::State_Off);
        box.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
    } else {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) {
            painter->fillRect(cell, background);
        } else {
            const int flags = textFlags(column->alignment(), column->wordWrap(), textRect, option.fontMetrics);
            const PaintedCellCache::Cell painted{text, cell.size(), textRect.translated(-cell.topLeft()), flags,
                                                 background.rgba64(), foreground.rgba64()};
            m_cells.setBudget(kKeptViewports * qsizetype(m_grid->viewport()->width()) * m_grid->viewport()->height()
                              * 4);
            m_cells.paint(painter, cell, painted, option.font, [&] {
                painter->fillRect(cell, background);
                painter->save();
                painter->setFont(option.font);
                painter->setPen(foreground);
                DrawFittedText(painter, textRect, flags, text, option.font, &m_texts);
                painter->restore();
            });
        }
    }

    if (dropDown) {
        QStyleOptionButton button;
        button.rect = editButtonRect(cell);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        style->drawControl(QStyle::CE_PushButton, &button, painter, m_grid);
        QStyleOption arrow;
        arrow.rect = button.rect.adjusted(3, 3, -3, -3);
        arrow.state = QStyle::State_Enabled;
        arrow.palette = option.palette;
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
    } else if (column->hasEditButton()) {
        QStyleOptionButton button;
        button.rect = editButtonRect(cell);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        button.text = QStringLiteral("…");
        style->drawControl(QStyle::CE_PushButton, &button, painter, m_grid);
    }

    if (hooked.isValid() && (option.state & QStyle::State_Selected)) {
        // A status-coloured row keeps its colour; a frame across the whole row marks it current.
        const QHeaderView *header = m_grid->horizontalHeader();
        int first = -1, last = -1;
        for (int v = 0; v < header->count(); ++v) {
            if (header->isSectionHidden(header->logicalIndex(v)))
                continue;
            if (first < 0)
                first = v;
            last = v;
        }
        const int visual = header->visualIndex(index.column());
        painter->save();
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        const QRect r = cell.adjusted(0, 1, 0, -1);
        painter->drawLine(r.left(), r.top(), r.right() + 1, r.top());
        painter->drawLine(r.left(), r.bottom(), r.right() + 1, r.bottom());
        if (visual == first)
            painter->drawLine(r.left() + 1, r.top(), r.left() + 1, r.bottom());
        if (visual == last)
            painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
        painter->restore();
    }

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.rect = cell.adjusted(1, 1, -1, -1);
        focus.state = QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = background;
        focus.palette = option.palette;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_grid);
    }
}

QWidget *DbGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const DbGridColumn *column = m_grid->logicalColumn(index.column());
    if (!column || column->isCheckBox())
        return nullptr;
    if (!column->pickList().isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->addItems(column->pickList());
        combo->setFrame(false);
        combo->setMaxVisibleItems(qMax(1, column->dropDownRows()));
        // A chosen entry goes into the row at once, so the row is being edited from here on.
        auto *self = const_cast<DbGridDelegate *>(this);
        connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
        if (column->dropDownOnEntry() || m_dropDownNext) {
            QPointer<QComboBox> guard(combo);
            QTimer::singleShot(0, combo, [guard] {
                if (guard && guard->isVisible())
                    guard->showPopup();
            });
        }
        m_dropDownNext = false;
        return combo;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(column->alignment() | Qt::AlignVCenter);
    if (column->digitsOnly())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    else
        KeepControlCharactersOut(edit);
    // Texts take no more characters than their column holds.
    if (const db::Query *q = m_grid->dataSet(); q && column->fieldIndex() >= 0) {
        const int length = q->fieldDef(column->fieldIndex()).maxLength;
        if (length > 0)
            edit->setMaxLength(length);
    }
    return edit;
}

void DbGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const DbGridColumn *column = m_grid->logicalColumn(index.column());
    const db::Query *q = m_grid->dataSet();
    if (!column || !q || column->fieldIndex() < 0)
        return;
    const QString valueText = q->displayTextAt(index.row(), column->fieldIndex());
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QStringList &values = column->keyList().isEmpty() ? column->pickList() : column->keyList();
        int found = -1;
        for (int i = 0; i < values.size() && found < 0; ++i)
            if (values.at(i).compare(valueText, Qt::CaseInsensitive) == 0)
                found = i;
        combo->setCurrentIndex(found);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(valueText);
        edit->selectAll();
    }
}

void DbGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const DbGridColumn *column = m_grid->logicalColumn(index.column());
    if (!column)
        return;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int i = combo->currentIndex();
        if (i < 0)
            return;
        const QStringList &values = column->keyList().isEmpty() ? column->pickList() : column->keyList();
        if (i < values.size())
            model->setData(index, values.at(i), Qt::EditRole);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
    }
}

void DbGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool DbGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    DbGridColumn *column = m_grid->logicalColumn(index.column());
    if (!column)
        return false;
    const auto type = event->type();
    if (hasDropDownButton(column) && (model->flags(index) & Qt::ItemIsEditable)
        && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && editButtonRect(option.rect).contains(mouse->position().toPoint())) {
            if (type == QEvent::MouseButtonRelease) {
                m_grid->setCurrentIndex(index);
                if (m_grid->currentIndex() == index) {
                    // The editor opens once the view is done with the click: the view leaves
                    // its editing state at the end of a release, which would orphan an editor
                    // opened here (saving and undoing would pass it by). Opened without the
                    // click: handing it on would bring it back here, again and again.
                    const QPersistentModelIndex cell(index);
                    QTimer::singleShot(0, this, [this, cell] {
                        if (!cell.isValid() || m_grid->currentIndex() != cell)
                            return;
                        m_dropDownNext = true;
                        m_grid->edit(cell, QAbstractItemView::AllEditTriggers, nullptr);
                        m_dropDownNext = false;
                    });
                }
            }
            return true;
        }
    }
    if (column->hasEditButton() && (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && editButtonRect(option.rect).contains(mouse->position().toPoint())) {
            if (type == QEvent::MouseButtonRelease)
                emit m_grid->editButtonClick(column->index(), column);
            return true;
        }
    }
    if (!column->isCheckBox() || !(model->flags(index) & Qt::ItemIsEditable))
        return false;
    bool toggle = false;
    if (type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (type == QEvent::MouseButtonDblClick) {
        return true; // a double click toggles twice otherwise
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle)
        return false;
    const bool ticked = isTicked(model->data(index, Qt::EditRole));
    model->setData(index, ticked ? QStringLiteral("0") : QStringLiteral("1"), Qt::EditRole);
    return true;
}

// --- DbGridHeader ---------------------------------------------------------------------

DbGridHeader::DbGridHeader(Qt::Orientation orientation, DbGrid *grid) : QHeaderView(orientation, grid), m_grid(grid)
{
    setHighlightSections(false);
}

void DbGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const DbGridColumn *column = orientation() == Qt::Horizontal ? m_grid->logicalColumn(logicalIndex) : nullptr;
    if (!column) {
        painter->save();
        paintFrame(painter, rect);
        if (orientation() == Qt::Vertical) {
            painter->setFont(m_grid->font());
            painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                              QString::number(logicalIndex + 1));
        }
        painter->restore();
        return;
    }
    // A title: its sort marker at the right, the text in the room left of it.
    using Marker = DbGridColumn::SortMarker;
    const Marker marker = column->sortMarker();
    const int markerSize = 8;
    QRect textRect = rect.adjusted(4, 1, -4, -1);
    const int markerX = textRect.right() - markerSize + 1;
    if (marker != Marker::None)
        textRect.setRight(markerX - 3);
    const int flags = textFlags(column->titleAlignment(), true, textRect, QFontMetrics(m_grid->m_titleFont));
    const QColor fixed = m_grid->m_fixedColor;
    const PaintedCellCache::Cell title{column->title(),
                                       rect.size(),
                                       textRect.translated(-rect.topLeft()),
                                       flags,
                                       fixed.rgba64(),
                                       palette().color(QPalette::ButtonText).rgba64(),
                                       int(marker) << 1 | int(m_grid->testOption(DbGrid::Fixed3D))};
    m_titles.setBudget(kKeptViewports * qsizetype(viewport()->width()) * viewport()->height() * 4);
    m_titles.paint(painter, rect, title, m_grid->m_titleFont, [&] {
        painter->save();
        paintFrame(painter, rect);
        if (marker != Marker::None) {
            const int y = rect.center().y();
            QPolygon arrow;
            if (marker == Marker::Ascending)
                arrow << QPoint(markerX, y + 2) << QPoint(markerX + markerSize, y + 2)
                      << QPoint(markerX + markerSize / 2, y - 3);
            else
                arrow << QPoint(markerX, y - 2) << QPoint(markerX + markerSize, y - 2)
                      << QPoint(markerX + markerSize / 2, y + 3);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(fixed.lightness() > 96 ? fixed.darker(250) : fixed.lighter(250));
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(arrow);
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setPen(palette().color(QPalette::ButtonText));
        }
        painter->setFont(m_grid->m_titleFont);
        DrawFittedText(painter, textRect, flags, column->title(), m_grid->m_titleFont);
        painter->restore();
    });
}

void DbGridHeader::paintFrame(QPainter *painter, const QRect &rect) const
{
    // In the fixed colour, raised or flat; the pen left for the text.
    const QColor fixed = m_grid->m_fixedColor;
    painter->fillRect(rect, fixed);
    if (m_grid->testOption(DbGrid::Fixed3D)) {
        qDrawShadePanel(painter, rect, QPalette(fixed), false, 1);
    } else {
        painter->setPen(fixed.darker(135));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    painter->setPen(palette().color(QPalette::ButtonText));
}

QSize DbGridHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (orientation() == Qt::Vertical) {
        const QFontMetrics fm(m_grid->font());
        return QSize(fm.horizontalAdvance(QString::number(logicalIndex + 1)) + 12, defaultSectionSize());
    }
    const QFontMetrics fm(m_grid->m_titleFont);
    const DbGridColumn *column = m_grid->logicalColumn(logicalIndex);
    return QSize((column ? fm.horizontalAdvance(column->title()) : 0) + 20, fm.height() + 8);
}

// --- DbGridFooter ---------------------------------------------------------------------

DbGridFooter::DbGridFooter(DbGrid *grid) : QWidget(grid), m_grid(grid) {}

void DbGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor footer = m_grid->m_footerColor;
    const QColor line = footer.darker(125);
    painter.fillRect(rect(), footer);
    const int rows = m_grid->m_footerRowCount;
    const int rowHeight = rows > 0 ? height() / rows : height();
    const QHeaderView *titles = m_grid->horizontalHeader();
    const int left = m_grid->verticalHeader()->isHidden() ? 0 : m_grid->verticalHeader()->width();
    const int viewportWidth = m_grid->viewport()->width();
    if (left > 0) {
        const QRect fixed(0, 0, left, height());
        painter.fillRect(fixed, m_grid->m_fixedColor);
        painter.setPen(m_grid->m_fixedColor.darker(135));
        painter.drawLine(fixed.topRight(), fixed.bottomRight());
    }
    painter.setPen(line);
    painter.drawLine(left, 0, left + viewportWidth, 0);
    painter.setClipRect(left, 0, viewportWidth, height());
    painter.setFont(m_grid->m_footerFont);
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int logical = titles->logicalIndex(visual);
        if (titles->isSectionHidden(logical))
            continue;
        const int x = left + titles->sectionViewportPosition(logical);
        const int w = titles->sectionSize(logical);
        if (x + w < left || x > left + viewportWidth)
            continue;
        const DbGridColumn *column = m_grid->logicalColumn(logical);
        painter.setPen(line);
        for (int r = 0; r < rows; ++r) {
            const QRect cell(x, r * rowHeight, w, rowHeight);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
        const QString text = m_grid->footerTextFor(logical);
        if (text.isEmpty() || !column)
            continue;
        painter.setPen(palette().color(QPalette::Text));
        const QRect textRect(x + kTextMargin, 0, w - 2 * kTextMargin, rowHeight);
        painter.drawText(textRect, int(column->alignment() | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    }
}
