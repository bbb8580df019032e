#include "class_codes.h"

#include "base_fillers.h"
#include "base_func.h"
#include "widgets/db_combo_box.h"

#include <QSet>

namespace {

QStringList allowedCodes(Category category)
{
    return ParseQuotedList(Globals().AllowedClassCodes[std::size_t(category)]);
}

QString codeOfLine(const QString &line)
{
    return line.mid(line.lastIndexOf(QLatin1Char('\t')) + 1);
}

} // namespace

bool ClassAllowed(Category category, const QString &code)
{
    const QStringList allowed = allowedCodes(category);
    return allowed.isEmpty() || allowed.contains(code);
}

bool FillClassCombo(db::Query &query, Category category, DbComboBox *combo, bool withRoot)
{
    // Every row of the table, so that each class finds its parents' names; then only the
    // user's classes stay.
    QString sql = QStringLiteral("select as15, as15name from %1_as15").arg(categoryPrefix(category));
    if (!withRoot)
        sql += QStringLiteral(" where as15<>'00'");
    const bool filled = FillComboTreeCode(query, sql + QStringLiteral(" order by as15"), combo, true);
    const QStringList allowed = allowedCodes(category);
    if (!allowed.isEmpty()) {
        const QSet<QString> admitted(allowed.cbegin(), allowed.cend());
        QStringList lines = combo->items();
        lines.removeIf([&](const QString &line) { return !admitted.contains(codeOfLine(line)); });
        combo->setItems(lines);
    }
    return filled;
}
