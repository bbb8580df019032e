#include "ledger_query_panel.h"

#include "core/base_dbform.h"
#include "core/base_func.h"
#include "db/dates.h"
#include "db/query.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

#include <QLabel>
#include <QToolButton>

namespace {

// Places of the query fields by the width of the screen.
struct Band {
    int x[4];
    int labelWidth;
    int editorWidth;
    int dateWidth;
    int dashWidth;
    int buttonsLeft;
    int buttonsWidth;
};

constexpr Band kNarrow{{3, 233, 463, 693}, 65, 160, 77, 6, 921, 92};
constexpr Band kMiddle{{3, 313, 623, 933}, 68, 230, 110, 10, 1233, 120};
constexpr Band kWide{{3, 343, 683, 1023}, 85, 240, 115, 10, 1353, 130};

const Band &bandFor(int screenWidth)
{
    if (screenWidth < 1360)
        return kNarrow;
    if (screenWidth < 1600)
        return kMiddle;
    return kWide;
}

template <typename W>
W *tagged(W *w, const QString &name)
{
    w->setObjectName(name);
    w->setProperty("tag", LedgerQueryPanel::kTag);
    w->hide();
    return w;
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

QVariant codeValue(const QString &code)
{
    bool ok = false;
    const qint64 n = code.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(code);
}

// "contains the text": the text's own % and _ are characters, not wildcards.
QString containsCondition(SqlConditions &where, const QString &column, const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return column + QStringLiteral(" like ") + where.bind(QLatin1Char('%') + escaped + QLatin1Char('%'))
           + QStringLiteral(" escape '\\'");
}

double sqlDay(const QDate &day)
{
    return DateToSqlNumber(Globals().DbMode, db::toDaySerial(day)).toDouble();
}

// Whole days: from the start of the from day to the end of the to day.
void addDayRange(SqlConditions &where, const QString &column, const QDate &from, const QDate &to)
{
    if (from.isValid())
        where.add(column + QStringLiteral(" >= ") + where.bind(sqlDay(from)));
    if (to.isValid())
        where.add(column + QStringLiteral(" < ") + where.bind(sqlDay(to.addDays(1))));
}

} // namespace

LedgerQueryPanel::LedgerQueryPanel(QWidget *panel, const LoanShape &shape, Tfrm_base_dbform *keyFilters)
    : m_panel(panel), m_shape(shape)
{
    const QChar level = shape.level();
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString col = genericColumnName(level, i);
        const std::size_t k = std::size_t(i);
        m_labels[k] = tagged(makeLabel(col, panel), QStringLiteral("lbl") + col);
        switch (col.at(1).unicode()) {
        case 'S':
        case 'I':
        case 'F':
            m_edits[k] = tagged(new DbEdit(panel), QStringLiteral("dbed") + col);
            break;
        case 'C':
            m_combos[k] = tagged(new DbComboBox(panel), QStringLiteral("dbcb") + col);
            m_combos[k]->setMapList(true);
            break;
        case 'D':
            m_dateFrom[k] = tagged(new DbDateTimePicker(panel), QStringLiteral("dbdts") + col);
            m_dashes[k] = tagged(makeLabel(QStringLiteral("-"), panel, Qt::AlignCenter), QStringLiteral("lbl") + col + QLatin1Char('3'));
            m_dateTo[k] = tagged(new DbDateTimePicker(panel), QStringLiteral("dbdte") + col);
            break;
        default:
            break;
        }
    }
    if (!shape.items()) {
        dbcbAS15 = tagged(new DbComboBox(panel), QStringLiteral("dbcbAS15"));
        dbcbAS15->setMapList(true);
        lblbinname = tagged(makeLabel(QStringLiteral("附件名称"), panel), QStringLiteral("lblbinname"));
        dbedbinname = tagged(new DbEdit(panel), QStringLiteral("dbedbinname"));
    }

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
    dbcbState->setItems({QStringLiteral("借出\t1"), QStringLiteral("归还\t2")});
    QPalette navy = dbcbState->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    dbcbState->setPalette(navy);
    lbl04 = named(makeLabel(QStringLiteral("借 阅 人"), panel), QStringLiteral("lbl04"));
    dbeduser = named(new DbEdit(panel), QStringLiteral("dbeduser"));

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
    QList<QWidget *> list;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const std::size_t k = std::size_t(i);
        for (QWidget *w : {static_cast<QWidget *>(m_edits[k]), static_cast<QWidget *>(m_combos[k]),
                           static_cast<QWidget *>(m_dateFrom[k]), static_cast<QWidget *>(m_dateTo[k])})
            if (w)
                list << w;
    }
    if (dbcbAS15)
        list << dbcbAS15 << dbedbinname;
    list << dbtpStart1 << dbtpStart2 << dbtpEnd1 << dbtpEnd2 << dbcbState << dbeduser;
    return list;
}

QString LedgerQueryPanel::displayName(int index) const
{
    const QString caption = label(index)->text().trimmed();
    return caption.isEmpty() ? genericColumnName(m_shape.level(), index) : caption;
}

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
    m_panel->setFixedHeight(kDesignHeight);
    if (btnClearQuery)
        btnClearQuery->setGeometry(1445, 6, 92, h);
    if (btnDoQuery)
        btnDoQuery->setGeometry(1445, h + 8, 92, h);
}

void LedgerQueryPanel::layout(db::Query &work, int screenWidth, QToolButton *btnClearQuery, QToolButton *btnDoQuery)
{
    for (QWidget *w : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property("tag").toInt() == kTag)
            w->hide();
    placeDesign(btnClearQuery, btnDoQuery);

    const int h = edit(0)->sizeHint().height();
    const int lh = h - 6 > 0 ? h - 6 : h;
    if (!OpenQuery(work, QStringLiteral("select ino, sfield from s_query where stable=:stable order by ino"),
                   {{QStringLiteral("stable"), m_shape.lentTable()}}))
        return;

    const Band &band = bandFor(screenWidth);
    const bool classMode = !m_shape.items() && Globals().ClassMode[std::size_t(m_shape.category)];
    bool rowsSeen = false;
    for (; work.isActive() && !work.eof(); work.next()) {
        if (!rowsSeen) {
            rowsSeen = true;
            m_panel->setFixedHeight(3 * h + 11);
            if (btnClearQuery)
                btnClearQuery->setGeometry(band.buttonsLeft, h + 5, band.buttonsWidth, h);
            if (btnDoQuery)
                btnDoQuery->setGeometry(band.buttonsLeft, 2 * h + 7, band.buttonsWidth, h);
        }
        bool okSlot = false;
        const int ino = work.field(0).asString().trimmed().toInt(&okSlot);
        const QString field = work.field(1).asString().trimmed();
        if (!okSlot || ino < 1 || ino > 8 || field.isEmpty())
            continue;

        QLabel *fieldLabel = nullptr;
        QWidget *editor = nullptr;
        int index = -1;
        if (field.compare(QLatin1String("binname"), Qt::CaseInsensitive) == 0) {
            fieldLabel = lblbinname;
            editor = dbedbinname;
        } else {
            index = genericColumnIndex(m_shape.level(), field.toUpper());
            if (index >= 0) {
                fieldLabel = label(index);
                editor = edit(index) ? static_cast<QWidget *>(edit(index)) : combo(index);
                if (!editor)
                    editor = dateFrom(index);
            }
        }
        if (!fieldLabel || !editor)
            continue; // no control for that name on this panel

        const int y = ino <= 4 ? h + 5 : 2 * h + 7;
        const int x = band.x[(ino - 1) % 4];
        const int ex = x + band.labelWidth;
        fieldLabel->setGeometry(x, y + 3, band.labelWidth, lh);
        fieldLabel->show();
        if (index >= 0 && dateFrom(index)) {
            dateFrom(index)->setGeometry(ex, y, band.dateWidth, h);
            dash(index)->setGeometry(ex + band.dateWidth, y + 3, band.dashWidth, lh);
            dateTo(index)->setGeometry(ex + band.dateWidth + band.dashWidth, y, band.dateWidth, h);
            dateFrom(index)->show();
            dash(index)->show();
            dateTo(index)->show();
        } else if (classMode && index == genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS15"))) {
            dbcbAS15->setGeometry(ex, y, band.editorWidth, h);
            dbcbAS15->show();
            editor->hide();
        } else {
            editor->setGeometry(ex, y, band.editorWidth, h);
            editor->show();
        }

        if (ino > 4)
            continue;
        // The loan filter of the slot goes to the top row, above the slot.
        const int labelTop = y - h + 1;
        const int editorTop = y - h - 2;
        switch (ino) {
        case 1:
        case 2: {
            QLabel *l = ino == 1 ? lbl01 : lbl02;
            DbDateTimePicker *from = ino == 1 ? dbtpStart1 : dbtpEnd1;
            QLabel *d = ino == 1 ? lbl01b : lbl02b;
            DbDateTimePicker *to = ino == 1 ? dbtpStart2 : dbtpEnd2;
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
        case 4:
            lbl04->setGeometry(x, labelTop, band.labelWidth, lh);
            dbeduser->setGeometry(ex, editorTop, band.editorWidth, h);
            break;
        default:
            break;
        }
    }
}

SqlConditions LedgerQueryPanel::conditions() const
{
    const QChar level = m_shape.level();
    const Category c = m_shape.category;
    const AppGlobals &g = Globals();
    // The archive number of a record is matched whole; every other text by a part of it.
    const int exactText = m_shape.items() ? -1 : genericColumnIndex(level, QStringLiteral("AS14"));

    SqlConditions where;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString col = genericColumnName(level, i);
        switch (col.at(1).unicode()) {
        case 'S': {
            const QString text = edit(i)->text().trimmed();
            if (text.isEmpty())
                break;
            if (i == exactText)
                where.add(col + QStringLiteral(" = ") + where.bind(text));
            else
                where.add(containsCondition(where, col, text));
            break;
        }
        case 'I':
            if (const QString text = edit(i)->text(); !text.isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(CheckedInteger(text, displayName(i))));
            break;
        case 'F':
            if (const QString text = edit(i)->text(); !text.isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(CheckedNumber(text, displayName(i))));
            break;
        case 'C':
            if (const QString code = combo(i)->value(); !code.trimmed().isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(codeValue(code)));
            break;
        case 'D':
            addDayRange(where, col, dateFrom(i)->date(), dateTo(i)->date());
            break;
        default:
            break;
        }
    }

    if (const QString state = dbcbState->value(); !state.trimmed().isEmpty())
        where.add(QStringLiteral("c.istate = ") + where.bind(codeValue(state)));
    if (const QString borrower = dbeduser->text().trimmed(); !borrower.isEmpty())
        where.add(containsCondition(where, QStringLiteral("c.suser"), borrower));
    addDayRange(where, QStringLiteral("c.dsdate"), dbtpStart1->date(), dbtpStart2->date());
    addDayRange(where, QStringLiteral("c.dedate"), dbtpEnd1->date(), dbtpEnd2->date());

    if (m_shape.items())
        return where;

    if (g.ClassMode[std::size_t(c)]) {
        const QStringList allowed = PermittedClassCodes(c);
        if (!allowed.isEmpty()) {
            QStringList placeholders;
            for (const QString &code : allowed)
                placeholders << where.bind(code);
            where.add(QStringLiteral("AS15 in (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')'));
        }
        // The root "00" stands for every class.
        const QString chosen = dbcbAS15->value().trimmed();
        if (!chosen.isEmpty() && chosen != QLatin1String("00"))
            where.add(QStringLiteral("AS15 like ") + where.bind(chosen + QLatin1Char('%')));
    }

    if (!dbedbinname->isHidden()) {
        if (const QString name = dbedbinname->text().trimmed(); !name.isEmpty())
            where.add(QStringLiteral("a.AIID in (select IFID from %1_BIN where %2)")
                          .arg(m_shape.prefix(), containsCondition(where, QStringLiteral("SFILENAME"), name)));
    }
    return where;
}
