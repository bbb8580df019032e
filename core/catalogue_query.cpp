/*
 * Turns the filled fields of a query panel into SQL conditions. build() appends to one
 * SqlConditions in turn: the panel's fields, the class codes, then the attachment name. Values are
 * bound, and only column names, the category letter and the integer keys found by the attachment
 * lookup go into the statement text. A field that does not read as a number ends the build with
 * SilentAbort, and the conditions gathered so far are dropped.
 */
#include "catalogue_query.h"

#include "query_panel.h"

#include "base_func.h"
#include "base_var.h"
#include "db/dates.h"
#include "db/query.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"

namespace {

// A code that reads as a whole number is bound as one, so "007" becomes 7; any other code is bound
// as text, untrimmed.
QVariant codeValue(const QString &code)
{
    bool ok = false;
    const qint64 n = code.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(code);
}

double sqlDay(const QDate &day)
{
    // The helper returns decimal text; converting it back binds a number, so that the column is
    // compared by value.
    return DateToSqlNumber(Globals().DbMode, db::toDaySerial(day)).toDouble();
}

} // namespace

void AddPanelConditions(const QueryPanel &panel, SqlConditions &where, bool boxNumberRule)
{
    const QChar level = panel.level();
    const int s03 = genericColumnIndex(level, QString(level) + QStringLiteral("S03"));
    const int s14 = genericColumnIndex(level, QString(level) + QStringLiteral("S14"));
    // The caption has to equal the name exactly. It is read from the level A captions, which is
    // why the level is tested first.
    const bool boxNumber = boxNumberRule && level == QLatin1Char('A')
                           && Globals().Cache[std::size_t(panel.category())].Captions[std::size_t(s03)]
                                  == QStringLiteral("盒号");
    // Only the record (volume) level's archive number is compared exactly.
    const bool exactS14 = level == QLatin1Char('A');

    for (int i = 0; i < kGenericColumnCount; ++i) {
        const QString col = genericColumnName(level, i);
        switch (col.at(1).unicode()) {
        case 'S': {
            const DbEdit *e = panel.edit(i);
            const QString text = e->text().trimmed();
            if (text.isEmpty())
                break;
            // A tree node's value is matched as stored, blanks and all.
            const QVariant treeValue = e->property(QueryPanel::kTreeValueProperty);
            // Once the user has changed the box, its text differs from the stored property and the
            // ordinary rules below apply.
            if (treeValue.isValid() && treeValue.toString() == e->text()) {
                where.add(col + QStringLiteral(" = ") + where.bind(e->text()));
                break;
            }
            // Exact matters for numbers: "12" under like would also find 112 and 120.
            const bool exact = (i == s14 && exactS14) || (i == s03 && boxNumber);
            if (exact)
                where.add(col + QStringLiteral(" = ") + where.bind(text));
            else
                where.add(col + QStringLiteral(" like ") + where.bind(QLatin1Char('%') + text + QLatin1Char('%')));
            break;
        }
        case 'I': {
            const QString text = panel.edit(i)->text().trimmed();
            // An empty field has to be skipped first, since CheckedInteger() aborts the command on
            // text that is no whole number.
            if (!text.isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(CheckedInteger(text, panel.displayName(i))));
            break;
        }
        case 'F': {
            const QString text = panel.edit(i)->text().trimmed();
            if (!text.isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(CheckedNumber(text, panel.displayName(i))));
            break;
        }
        case 'C': {
            const QString code = panel.combo(i)->value();
            if (!code.trimmed().isEmpty())
                where.add(col + QStringLiteral(" = ") + where.bind(codeValue(code)));
            break;
        }
        case 'D': {
            const QDate from = panel.dateFrom(i)->date();
            const QDate to = panel.dateTo(i)->date();
            // Whole days, whatever time of day a date holds: the to day counts up to its end.
            if (from.isValid())
                where.add(col + QStringLiteral(" >= ") + where.bind(sqlDay(from)));
            // From 1 March to 5 March gives >= 1 March and < 6 March, so a record of 5 March 18:00
            // is found. Either bound may stand alone.
            if (to.isValid())
                where.add(col + QStringLiteral(" < ") + where.bind(sqlDay(to.addDays(1))));
            break;
        }
        default:
            break;
        }
    }
}

void AddClassConditions(Category c, const QString &classCode, SqlConditions &where)
{
    const AppGlobals &g = Globals();
    if (!g.ClassMode[std::size_t(c)])
        return;
    const QStringList allowed = ParseQuotedList(g.AllowedClassCodes[std::size_t(c)]);
    if (!allowed.isEmpty()) {
        QStringList placeholders;
        // One placeholder for each code: '01','0102' gives an "in" list of two.
        for (const QString &code : allowed)
            placeholders << where.bind(code);
        where.add(QStringLiteral("AS15 in (") + placeholders.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    // The pattern takes in the subclasses: "01" finds 01 as well as 0102.
    if (!classCode.isEmpty() && classCode != QLatin1String("00"))
        where.add(QStringLiteral("AS15 like ") + where.bind(classCode + QLatin1Char('%')));
}

SqlConditions CatalogueQueryBuilder::build(db::Query &work) const
{
    const Category c = m_panel.category();
    SqlConditions where;
    AddPanelConditions(m_panel, where, !isTwoLevel(c));
    AddClassConditions(c, Globals().curAS15For(c), where);

    // isHidden() is true only for a box hidden explicitly; isVisible() would also be false while
    // its window is not yet on screen.
    if (m_panel.dbedbinname && !m_panel.dbedbinname->isHidden()) {
        const QString name = m_panel.dbedbinname->text().trimmed();
        if (!name.isEmpty()) {
            // Keys 3 and 8 give "AIID in(3,8)". With no match, or after a failed lookup, the list
            // is empty and "1<>1" makes the query find nothing instead of ignoring the name.
            const QString ids =
                PlainList(work,
                          QStringLiteral("select IFID from %1_BIN where SFILENAME like :name").arg(categoryPrefix(c)),
                          {{QStringLiteral("name"), QLatin1Char('%') + name + QLatin1Char('%')}});
            // Keys read from the database, whole numbers only.
            where.add(ids.isEmpty() ? QStringLiteral("1<>1") : QStringLiteral("AIID in(") + ids + QLatin1Char(')'));
        }
    }
    return where;
}
