/*
 * Fill stores a row's second column as the shown name and its first as item data; Value maps the
 * box's current text back to that data, so typed and picked names work alike.
 */
#include "choice_combo.h"

#include "core/base_func.h"
#include "db/query.h"

namespace choice_combo {

QComboBox *Make(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(8);
    box->setCurrentIndex(-1);
    return box;
}

bool Fill(QComboBox *box, db::Query &query, const QString &sql, const QVariantMap &params)
{
    box->clear();
    if (!OpenQuery(query, sql, params))
        return false;
    for (; !query.eof(); query.next())
        box->addItem(query.field(1).asString(), query.field(0).asString());
    // Qt selects the first item added to an empty box, so that choice is taken back.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    return true;
}

QString Value(const QComboBox *box)
{
    const QString text = box->currentText();
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return box->itemData(i).toString();
    }
    return QString();
}

} // namespace choice_combo
