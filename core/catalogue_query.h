#pragma once

#include "sql_conditions.h"

#include <QStringList>

#include "base_var.h"

class QueryPanel;

namespace db {
class Query;
}

// The conditions of a category window's catalogue query, read from its query panel, the
// classification node clicked last in the window's category and the user's permitted
// classification codes. Every value is bound; column names are the panel's generic columns.
//
// Conditions, in this order, each only when its field holds something (shown or hidden):
//   text columns     contains the trimmed text (LIKE '%text%'); equal for AS14, for AS03 in a
//                    single-level category whose AS03 is named "盒号", and for a text a tree
//                    click wrote while the box still holds it
//   integer, number  equal to the value; text that is no number gives a warning naming the
//                    field and ends the command (SilentAbort)
//   code columns     equal to the code of the chosen entry
//   date columns     on or after the from day, before the day after the to day
//   class mode       AS15 one of the permitted codes (when the user has any); AS15 beginning
//                    with the clicked classification unless that is empty or "00"
//   attachment name  single level, only while the box is shown: AIID of the records with an
//                    attachment whose file name contains the text, or nothing at all
class CatalogueQueryBuilder {
public:
    explicit CatalogueQueryBuilder(const QueryPanel &panel) : m_panel(panel) {}

    // `work` runs the attachment-name lookup.
    SqlConditions build(db::Query &work) const;

private:
    const QueryPanel &m_panel;
};

// The conditions of one level's panel fields, as above (text, integer, number, code and date
// columns), appended to `where`. The box-number rule applies only where asked.
void AddPanelConditions(const QueryPanel &panel, SqlConditions &where, bool boxNumberRule);
// In a category in class mode: the permitted codes and the clicked classification, as above.
void AddClassConditions(Category c, const QString &classCode, SqlConditions &where);

