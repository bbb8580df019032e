/*
 * Makes the query fields of one level up front and later shows those that the database rows name.
 * The constructor picks the editor by the second letter of the column name and stores it in
 * parallel arrays under the column's index, so a null entry means the column has no editor of that
 * kind. The layout method hides the fields, reads slot numbers and field names, and places each
 * match by the screen's band. A text box filled by setColumnValue carries a property with that
 * text, which is dropped when the user types or the column is cleared.
 */
#include "query_panel.h"

#include "attachment_store.h"
#include "base_dbform.h"
#include "base_func.h"
#include "db/query.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QLabel>
#include <QToolButton>

namespace {

// Gives back the same typed pointer, so a field can be made, marked and stored in one expression.
// The property is how the layout method tells query fields from the panel's other children.
template <typename W>
W *tagged(W *w, const QString &name)
{
    w->setObjectName(name);
    w->setProperty(QueryPanel::kTagProperty, QueryPanel::kTag);
    w->hide();
    return w;
}

} // namespace

const QueryPanelBand &QueryPanelBandFor(int screenWidth)
{
    // In each band two date widths and the dash add up to the editor width (77 + 6 + 77 = 160
    // here), so a date range ends where the other editors end. Keep this when changing a number.
    static constexpr QueryPanelBand kNarrow{{3, 233, 463, 693}, 65, 160, 77, 6, 921, 92};
    static constexpr QueryPanelBand kMiddle{{3, 313, 623, 933}, 68, 230, 110, 10, 1233, 120};
    static constexpr QueryPanelBand kWide{{3, 343, 683, 1023}, 85, 240, 115, 10, 1353, 130};
    if (screenWidth < 1360)
        return kNarrow;
    if (screenWidth < 1600)
        return kMiddle;
    return kWide;
}

QChar GenericColumnType(QChar level, const QString &column)
{
    // The lookup comes first, so the second letter is read only from a known column name: AD02 on
    // level A gives 'D'.
    return genericColumnIndex(level, column) >= 0 ? column.at(1) : QChar();
}

QueryPanel::QueryPanel(QWidget *panel, Category category, Tfrm_base_dbform *keyFilters, QChar level)
    : m_panel(panel), m_category(category), m_level(level)
{
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString col = genericColumnName(level, i);
        const std::size_t k = std::size_t(i);
        m_labels[k] = tagged(new QLabel(col, panel), QStringLiteral("lbl") + col);
        m_labels[k]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        switch (col.at(1).unicode()) {
        case 'S':
        case 'I':
        case 'F': {
            auto *e = tagged(new DbEdit(panel), QStringLiteral("dbed") + col);
            // No more than the column holds (a longer text could match nothing anyway).
            e->setMaxLength(col.at(1) != QLatin1Char('S') ? 40 : col == QLatin1String("AS50") ? 250 : 50);
            // The signal used below fires for typing, not for text set by the program, so a mark
            // written by setColumnValue lasts until the user edits the box.
            m_edits[k] = e;
            // What the user types is the user's: contained, not equal.
            QObject::connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty(kTreeValueProperty, QVariant()); });
            // Without keyFilters the numeric boxes get no key check here.
            if (keyFilters && col.at(1) == QLatin1Char('I'))
                keyFilters->bindKeyPressCheckInteger(e);
            else if (keyFilters && col.at(1) == QLatin1Char('F'))
                keyFilters->bindKeyPressCheckFloat(e);
            break;
        }
        case 'C': {
            auto *c = tagged(new DbComboBox(panel), QStringLiteral("dbcb") + col);
            c->setMapList(true);
            m_combos[k] = c;
            break;
        }
        // The two pickers and the dash are made together, so other methods test dateFrom alone
        // before using all three.
        case 'D':
            m_dateFrom[k] = tagged(new DbDateTimePicker(panel), QStringLiteral("dbdts") + col);
            m_dashes[k] = tagged(new QLabel(QStringLiteral("-"), panel), QStringLiteral("lbl") + col + QLatin1Char('3'));
            m_dashes[k]->setAlignment(Qt::AlignCenter);
            m_dateTo[k] = tagged(new DbDateTimePicker(panel), QStringLiteral("dbdte") + col);
            break;
        default:
            break;
        }
    }
    // On level B the classification combo and the attachment name controls stay null, which the
    // other methods test for.
    if (level != QLatin1Char('A'))
        return;
    // AS15 thus has two editors, the edit box from the loop and this combo. The layout method
    // shows one of them, depending on ClassMode.
    dbcbAS15 = tagged(new DbComboBox(panel), QStringLiteral("dbcbAS15"));
    dbcbAS15->setMapList(true);
    if (!isTwoLevel(category)) {
        lblbinname = tagged(new QLabel(QStringLiteral("附件名称"), panel), QStringLiteral("lblbinname"));
        lblbinname->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        dbedbinname = tagged(new DbEdit(panel), QStringLiteral("dbedbinname"));
        dbedbinname->setMaxLength(AttachmentStore::kFileNameWidth); // what SFILENAME holds
    }
}

QList<QWidget *> QueryPanel::editors() const
{
    QList<QWidget *> list;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const std::size_t k = std::size_t(i);
        // A date column adds two entries, the start before the end; the other kinds add one.
        for (QWidget *w : {static_cast<QWidget *>(m_edits[k]), static_cast<QWidget *>(m_combos[k]),
                           static_cast<QWidget *>(m_dateFrom[k]), static_cast<QWidget *>(m_dateTo[k])})
            if (w)
                list << w;
    }
    if (dbcbAS15)
        list << dbcbAS15;
    if (dbedbinname)
        list << dbedbinname;
    return list;
}

QList<QWidget *> QueryPanel::fields() const
{
    QList<QWidget *> list = editors();
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const std::size_t k = std::size_t(i);
        for (QWidget *w : {static_cast<QWidget *>(m_labels[k]), static_cast<QWidget *>(m_dashes[k])})
            if (w)
                list << w;
    }
    if (lblbinname)
        list << lblbinname;
    return list;
}

QString QueryPanel::displayName(int index) const
{
    // Each label starts with the column code as its text, so the code is also the answer until a
    // caption is set. A caption of blanks counts as empty.
    const QString caption = label(index)->text().trimmed();
    return caption.isEmpty() ? genericColumnName(m_level, index) : caption;
}

QString QueryPanel::tableCode() const
{
    return QString(categoryPrefix(m_category)) + QLatin1Char('_') + m_level;
}

void QueryPanel::clearColumn(int index)
{
    if (DbEdit *e = edit(index)) {
        e->clear();
        // An invalid QVariant removes the property. It has to be done here because clearing by
        // program does not fire textEdited.
        e->setProperty(kTreeValueProperty, QVariant());
    }
    if (DbComboBox *c = combo(index))
        c->clear();
    if (DbDateTimePicker *d = dateFrom(index))
        d->clear();
    if (DbDateTimePicker *d = dateTo(index))
        d->clear();
}

void QueryPanel::setColumnValue(int index, const QString &value)
{
    if (DbEdit *e = edit(index)) {
        e->setValue(value);
        // Read back from the box instead of taken from the argument, so the mark equals what the
        // box holds even if setting the value altered it.
        e->setProperty(kTreeValueProperty, e->text());
    } else if (DbComboBox *c = combo(index)) {
        c->setValue(value);
    } else if (dateFrom(index)) {
        const QDate day = DbDateTimePicker::parseDate(value);
        dateFrom(index)->setDate(day);
        dateTo(index)->setDate(day);
    }
}

void QueryPanel::layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery,
                        const Placement &placement)
{
    // A level that owns the panel hides the other level's fields too, so with two levels on one
    // panel the owner must be laid out first. The other level hides only its own.
    if (placement.ownsPanel) {
        for (QWidget *w : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->property(kTagProperty).toInt() == kTag)
                w->hide();
    } else {
        for (QWidget *w : fields())
            w->hide();
    }

    // This height serves for every row and both buttons. Column 0 must be of a kind that has an
    // edit box, as the pointer is not tested.
    const int h = edit(0)->sizeHint().height();
    if (!OpenQuery(work, QStringLiteral("select ino, sfield from s_query where stable=:stable order by ino"),
                   {{QStringLiteral("stable"), tableCode()}}))
        return;

    const QueryPanelBand &band = QueryPanelBandFor(screenWidth);
    const bool classMode = Globals().ClassMode[std::size_t(m_category)] && dbcbAS15;
    // Rows start at 4 and lie h + 2 apart. With h = 24 two rows end at 54 in a panel of 58, and
    // four rows end at 106 in one of 112.
    const int rowsHeight = placement.panelRows == 4 ? 4 * h + 16 : 2 * h + 10;
    // True from the start for a level that does not own the panel, which skips both the block in
    // the loop and the height check at the end.
    bool buttonsPlaced = !placement.ownsPanel;
    for (; work.isActive() && !work.eof(); work.next()) {
        // Runs at the first row read, before that row is checked, so even a row that is then
        // passed over sets the height and the buttons. The second button's top, h + 6, is the top
        // of the second row.
        if (!buttonsPlaced) {
            buttonsPlaced = true;
            m_panel->setFixedHeight(rowsHeight);
            for (auto [button, top, caption] : {std::tuple{btnClearQuery, 4, QStringLiteral("清除条件")},
                                                std::tuple{btnDoQuery, h + 6, QStringLiteral("执行查询")}}) {
                if (!button)
                    continue;
                button->setGeometry(band.buttonsLeft, top, band.buttonsWidth, h);
                button->setText(caption);
            }
        }

        bool okSlot = false;
        const int ino = work.field(0).asString().trimmed().toInt(&okSlot);
        const QString field = work.field(1).asString().trimmed();
        if (!okSlot || ino < 1 || ino > 8 || field.isEmpty())
            continue;

        QLabel *fieldLabel = nullptr;
        QWidget *editor = nullptr;
        int index = -1;
        // The index stays -1 on this path, which keeps the attachment name out of the date and
        // class mode branches below.
        if (field.compare(QLatin1String("binname"), Qt::CaseInsensitive) == 0 && dbedbinname) {
            fieldLabel = lblbinname;
            editor = dbedbinname;
        } else {
            // Upper case first, so a field stored in small letters is found too.
            index = genericColumnIndex(m_level, field.toUpper());
            if (index >= 0) {
                fieldLabel = label(index);
                editor = edit(index) ? static_cast<QWidget *>(edit(index)) : combo(index);
                if (!editor)
                    editor = dateFrom(index);
            }
        }
        if (!fieldLabel || !editor)
            continue; // no control for that name in this window

        // Slot 6 with firstRow 0 and h = 24 gives row 1, top 30 and the second x, which is 233 in
        // the narrow band. With firstRow 2 the same slot lands in row 3 at top 82.
        const int row = placement.firstRow + (ino <= 4 ? 0 : 1);
        const int top = 4 + row * (h + 2);
        const int x = band.x[(ino - 1) % 4];
        // The label is set in by 3 pixels above and below; a height of 6 or less would leave
        // nothing, so it then takes the full h.
        fieldLabel->setGeometry(x, top + 3, band.labelWidth, h - 6 > 0 ? h - 6 : h);
        fieldLabel->show();

        const int ex = x + band.labelWidth;
        // In the narrow band slot 1 puts the first picker at 68, the dash at 145 and the second
        // picker at 151.
        if (index >= 0 && dateFrom(index)) {
            dateFrom(index)->setGeometry(ex, top, band.dateWidth, h);
            dateFrom(index)->show();
            dash(index)->setGeometry(ex + band.dateWidth, top + 3, band.dashWidth, h - 6 > 0 ? h - 6 : h);
            dash(index)->show();
            dateTo(index)->setGeometry(ex + band.dateWidth + band.dashWidth, top, band.dateWidth, h);
            dateTo(index)->show();
            continue;
        }
        if (classMode && index == genericColumnIndex(m_level, QStringLiteral("AS15"))) {
            // In class mode the classification shows as the path of its names.
            dbcbAS15->setGeometry(ex, top, band.editorWidth, h);
            dbcbAS15->show();
            editor->hide();
            continue;
        }
        editor->setGeometry(ex, top, band.editorWidth, h);
        editor->show();
    }
    // A level without fields leaves the panel's height and the buttons as they are, but the
    // panel still holds all its rows: the fields of another level may follow below.
    if (!buttonsPlaced && m_panel->height() < rowsHeight)
        m_panel->setFixedHeight(rowsHeight);
}
