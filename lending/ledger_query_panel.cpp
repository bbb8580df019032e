/*
 * Builds the editors of a loan ledger's query panel, places them for a screen width and turns
 * their contents into bound SQL conditions. The shared QueryPanel owns the fields of the lent
 * level, and this class adds the loan filters around it. Layout runs in a fixed order: the shared
 * fields, then the design places, then the filters whose slots were really filled. The conditions
 * use the aliases a for the lent table and c for the loan table, so the ledger's statement has to
 * use them too.
 */
#include "ledger_query_panel.h"

#include "core/base_dbform.h"
#include "core/base_func.h"
#include "core/catalogue_query.h"
#include "core/query_panel.h"
#include "db/dates.h"
#include "db/query.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QLabel>
#include <QToolButton>

namespace {

// The top of a panel row, as the shared query panel places its rows.
int rowTop(int row, int h)
{
    // With h = 20 the rows start at 4, 26 and 48: a margin of 4 above and gaps of 2 between rows.
    return 4 + row * (h + 2);
}

template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QLabel *makeLabel(const QString &text, QWidget *parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(alignment);
    return l;
}

// Gives midnight of the day as a number in the form the current database mode stores. It expects a
// valid date; addDayRange checks that before calling.
double sqlDay(const QDate &day)
{
    return DateToSqlNumber(Globals().DbMode, db::toDaySerial(day)).toDouble();
}

// Whole days: from the start of the from day to the end of the to day.
void addDayRange(SqlConditions &where, const QString &column, const QDate &from, const QDate &to)
{
    // An invalid date means that side of the range is open, so with both editors empty no
    // condition is added.
    if (from.isValid())
        where.add(column + QStringLiteral(" >= ") + where.bind(sqlDay(from)));
    // The end is the start of the following day, with a strict comparison. For 3 to 5 May the
    // bound is 6 May, so a value of 5 May 18:00 still matches; comparing with 5 May itself would
    // lose it.
    if (to.isValid())
        where.add(column + QStringLiteral(" < ") + where.bind(sqlDay(to.addDays(1))));
}

} // namespace

// The two record editors are pointers taken from `fields`, which works because `fields` is
// declared before them in the class. `m_shape` is declared last and is not yet set at that point,
// so the initializers read the parameter `shape`.
LedgerQueryPanel::LedgerQueryPanel(QWidget *panel, const LoanShape &shape, Tfrm_base_dbform *keyFilters)
    : fields(panel, shape.category, keyFilters, shape.level()), dbcbAS15(fields.dbcbAS15),
      dbedbinname(fields.dbedbinname), m_shape(shape)
{
    lbl01 = named(makeLabel(QStringLiteral("借阅日期"), panel), QStringLiteral("lbl01"));
    dbtpStart1 = named(new DbDateTimePicker(panel), QStringLiteral("dbtpStart1"));
    lbl01b = named(makeLabel(QStringLiteral("-"), panel, Qt::AlignCenter), QStringLiteral("lbl01b"));
    dbtpStart2 = named(new DbDateTimePicker(panel), QStringLiteral("dbtpStart2"));
    lbl02 = named(makeLabel(QStringLiteral("归还日期"), panel), QStringLiteral("lbl02"));
    dbtpEnd1 = named(new DbDateTimePicker(panel), QStringLiteral("dbtpEnd1"));
    lbl02b = named(makeLabel(QStringLiteral("-"), panel, Qt::AlignCenter), QStringLiteral("lbl02b"));
    dbtpEnd2 = named(new DbDateTimePicker(panel), QStringLiteral("dbtpEnd2"));
    lbl03 = named(makeLabel(QStringLiteral("借阅状态"), panel), QStringLiteral("lbl03"));
    dbcbState = named(new DbComboBox(panel), QStringLiteral("dbcbState"));
    dbcbState->setMapList(true);
    // Text before the tab is shown, and the number after it is the code that conditions() compares
    // with c.istate.
    dbcbState->setItems({QStringLiteral("借出\t1"), QStringLiteral("归还\t2")});
    QPalette navy = dbcbState->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    dbcbState->setPalette(navy);
    lbl04 = named(makeLabel(QStringLiteral("借 阅 人"), panel), QStringLiteral("lbl04"));
    dbeduser = named(new DbEdit(panel), QStringLiteral("dbeduser"));

    // Without a form to handle the keys the panel still works; the bindings are simply left out.
    if (keyFilters) {
        for (QWidget *w : {static_cast<QWidget *>(dbtpStart1), static_cast<QWidget *>(dbtpStart2),
                           static_cast<QWidget *>(dbtpEnd1), static_cast<QWidget *>(dbtpEnd2),
                           static_cast<QWidget *>(dbcbState)}) {
            keyFilters->bindKeyP(w);
            keyFilters->bindKeyD(w);
        }
    }
}

QList<QWidget *> LedgerQueryPanel::editors() const
{
    QList<QWidget *> list = fields.editors();
    list << dbtpStart1 << dbtpStart2 << dbtpEnd1 << dbtpEnd2 << dbcbState << dbeduser;
    return list;
}

// Gives each loan filter a place before layout() moves some of them, so a filter whose slot stays
// empty is never left without a geometry. The second button sits at h + 8, which is 2 below the
// first one's bottom edge at 6 + h. Either button may be null.
void LedgerQueryPanel::placeDesign(QToolButton *btnClearQuery, QToolButton *btnDoQuery)
{
    const int h = edit(0)->sizeHint().height();
    const int lh = h - 6 > 0 ? h - 6 : h;
    lbl01->setGeometry(0, 11, 60, lh);
    dbtpStart1->setGeometry(113, 6, 170, h);
    lbl01b->setGeometry(288, 11, 6, lh);
    dbtpStart2->setGeometry(300, 6, 170, h);
    lbl02->setGeometry(485, 11, 60, lh);
    dbtpEnd1->setGeometry(598, 6, 169, h);
    lbl02b->setGeometry(772, 11, 6, lh);
    dbtpEnd2->setGeometry(785, 6, 170, h);
    lbl03->setGeometry(969, 11, 60, lh);
    dbcbState->setGeometry(1082, 6, 130, h);
    lbl04->setGeometry(1220, 11, 53, lh);
    dbeduser->setGeometry(1308, 6, 130, h);
    panel()->setFixedHeight(kDesignHeight);
    if (btnClearQuery)
        btnClearQuery->setGeometry(1445, 6, 92, h);
    if (btnDoQuery)
        btnDoQuery->setGeometry(1445, h + 8, 92, h);
}

// Must run after fields.layout(), because a slot counts only when that call left its field's label
// shown. It reopens and closes `work`, so a result the caller still needs has to be read before. A
// failed read gives an empty list.
QList<int> LedgerQueryPanel::placedSlots(db::Query &work) const
{
    QList<int> found;
    if (!OpenQuery(work, QStringLiteral("select ino, sfield from s_query where stable=:stable order by ino"),
                   {{QStringLiteral("stable"), fields.tableCode()}}))
        return found;
    for (; !work.eof(); work.next()) {
        bool ok = false;
        const int ino = work.field(0).asString().trimmed().toInt(&ok);
        const QString field = work.field(1).asString().trimmed();
        // Rows with no number, with a slot outside 1 to 4 or with a slot already found are
        // skipped. A slot is recorded only once a row has placed something, so a first row for
        // slot 2 with an unknown field does not block a second, usable one.
        if (!ok || ino < 1 || ino > 4 || found.contains(ino))
            continue;
        QLabel *placed = nullptr;
        if (field.compare(QLatin1String("binname"), Qt::CaseInsensitive) == 0)
            placed = fields.lblbinname;
        else if (const int i = genericColumnIndex(m_shape.level(), field.toUpper()); i >= 0)
            placed = label(i);
        // isHidden() tells whether the label itself was hidden, so this also works before the
        // window is on screen; isVisible() would be false for every label then.
        if (placed && !placed->isHidden())
            found << ino;
    }
    work.close();
    return found;
}

void LedgerQueryPanel::layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery)
{
    // The fields of the level in rows 1 and 2; the loan filters keep row 0.
    QueryPanel::Placement placement;
    placement.firstRow = 1;
    placement.panelRows = 3;
    placement.ownsPanel = false;
    // The buttons are passed as null because this class places them itself further down.
    fields.layout(work, screenWidth, nullptr, nullptr, placement);
    placeDesign(btnClearQuery, btnDoQuery);

    // Looks at the result that fields.layout() left open on `work`; placedSlots() below replaces
    // it, so the order matters.
    const bool anyRow = work.isActive() && work.recordCount() > 0;
    if (!anyRow)
        return;
    const int h = edit(0)->sizeHint().height();
    const int lh = h - 6 > 0 ? h - 6 : h;
    const QueryPanelBand &band = QueryPanelBandFor(screenWidth);
    // The third row ends at 4 + 2 * (h + 2) + h = 3h + 8, and 3 more are left below it: 71 for h =
    // 20.
    panel()->setFixedHeight(3 * h + 11);
    if (btnClearQuery)
        btnClearQuery->setGeometry(band.buttonsLeft, rowTop(1, h), band.buttonsWidth, h);
    if (btnDoQuery)
        btnDoQuery->setGeometry(band.buttonsLeft, rowTop(2, h), band.buttonsWidth, h);

    // The loan filter of each placed slot 1 to 4 goes to the top row, above its slot.
    const int labelTop = rowTop(0, h) + 3;
    const int editorTop = rowTop(0, h);
    for (const int slot : placedSlots(work)) {
        // Slots count from 1, the band's positions from 0. With x = 100, a label of 60, dates of
        // 90 and a dash of 10, the first date starts at 160, the dash at 250 and the second date
        // at 260.
        const int x = band.x[slot - 1];
        const int ex = x + band.labelWidth;
        switch (slot) {
        case 1:
        case 2: {
            QLabel *l = slot == 1 ? lbl01 : lbl02;
            DbDateTimePicker *from = slot == 1 ? dbtpStart1 : dbtpEnd1;
            QLabel *d = slot == 1 ? lbl01b : lbl02b;
            DbDateTimePicker *to = slot == 1 ? dbtpStart2 : dbtpEnd2;
            l->setGeometry(x, labelTop, band.labelWidth, lh);
            from->setGeometry(ex, editorTop, band.dateWidth, h);
            d->setGeometry(ex + band.dateWidth, labelTop, band.dashWidth, lh);
            to->setGeometry(ex + band.dateWidth + band.dashWidth, editorTop, band.dateWidth, h);
            break;
        }
        case 3:
            lbl03->setGeometry(x, labelTop, band.labelWidth, lh);
            dbcbState->setGeometry(ex, editorTop, band.editorWidth, h);
            break;
        // This can only be slot 4, as placedSlots() returns nothing outside 1 to 4.
        default:
            lbl04->setGeometry(x, labelTop, band.labelWidth, lh);
            dbeduser->setGeometry(ex, editorTop, band.editorWidth, h);
            break;
        }
    }
}

// Blank editors add nothing, so an untouched panel does not narrow the ledger through the loan
// filters. Typed text goes in through bind(), which supplies the piece of SQL that stands for the
// value.
SqlConditions LedgerQueryPanel::conditions() const
{
    SqlConditions where;
    AddPanelConditions(fields, where, false);

    if (const QString state = dbcbState->value().trimmed(); !state.isEmpty())
        where.add(QStringLiteral("c.istate = ") + where.bind(state.toLongLong()));
    if (const QString borrower = dbeduser->text().trimmed(); !borrower.isEmpty())
        where.add(QStringLiteral("c.suser like ") + where.bind(QLatin1Char('%') + borrower + QLatin1Char('%')));
    addDayRange(where, QStringLiteral("c.dsdate"), dbtpStart1->date(), dbtpStart2->date());
    addDayRange(where, QStringLiteral("c.dedate"), dbtpEnd1->date(), dbtpEnd2->date());

    // The classification and the attachment name belong to records, so an item ledger is finished
    // here.
    if (m_shape.items())
        return where;
    AddClassConditions(m_shape.category, dbcbAS15->value().trimmed(), where);
    // One sub-select of the records with such an attachment, only while the box is shown.
    if (!dbedbinname->isHidden()) {
        if (const QString name = dbedbinname->text().trimmed(); !name.isEmpty())
            where.add(QStringLiteral("a.AIID in (select IFID from %1_BIN where SFILENAME like %2)")
                          .arg(m_shape.prefix(), where.bind(QLatin1Char('%') + name + QLatin1Char('%'))));
    }
    return where;
}
