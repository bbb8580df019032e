#pragma once

#include <QComboBox>
#include <QString>

namespace db {
class Query;
}

// An editable combo box whose items show a name and stand for a value (item data), filled
// from (value, name) rows. Its value is that of the first item whose name equals the typed
// or chosen text, ignoring letter case; empty when none does.
namespace choice_combo {

QComboBox *Make(QWidget *parent, const char *name);
// Empties the list and adds the rows of the statement; false when it failed (shown).
bool Fill(QComboBox *box, db::Query &query, const QString &sql, const QVariantMap &params = {});
QString Value(const QComboBox *box);

} // namespace choice_combo
