// The entry points of the record-entry forms (core/entry_services.h).

#include "core/entry_services.h"

#include "batch_edit_form.h"
#include "edit_form.h"
#include "item_add_form.h"
#include "record_add_form.h"

// Works on the caller's record set, so new rows are appended there. setRecords comes before exec()
// because showing the form already appends the first row.
bool ShowAddForm(Category category, int formColor, int controlColor, db::Query *records,
                 const CodeListCombos &codeCombos, DbComboBox *classCombo)
{
    RecordAddForm form(category);
    form.setFormColor(formColor);
    form.setEditorColor(controlColor);
    form.copyCombos(codeCombos, classCombo);
    form.setRecords(records);
    form.exec();
    return form.result();
}

// The letter A selects the record level of the form class that ShowItemEditForm uses for items.
// The combos are filled from the window's lists before the form is shown.
bool ShowEditForm(Category category, int formColor, int controlColor, db::Query *records,
                  const CodeListCombos &codeCombos, DbComboBox *classCombo)
{
    EditForm form(category, QLatin1Char('A'));
    form.setFormColor(formColor);
    form.setEditorColor(controlColor);
    form.copyCombos(codeCombos, classCombo);
    form.setRows(records);
    form.exec();
    return form.columnsChanged();
}

// Passes the conditions instead of a data set, and returns nothing, so the caller isn't told of
// changed columns.
void ShowBatchEditForm(Category category, int formColor, int controlColor, const SqlConditions &conditions)
{
    BatchEditForm form(category, conditions);
    form.setFormColor(formColor);
    form.setEditorColor(controlColor);
    form.exec();
}

// True reports changed column definitions; saved items alone don't set it.
bool ShowItemAddForm(Category category, int formColor, int controlColor, const QString &volumeKey)
{
    ItemAddForm form(category, volumeKey);
    form.setFormColor(formColor);
    form.setEditorColor(controlColor);
    form.exec();
    return form.columnsChanged();
}

// Edits the caller's item set at level B; no code lists are handed over here.
bool ShowItemEditForm(Category category, int formColor, int controlColor, db::Query *items)
{
    EditForm form(category, QLatin1Char('B'));
    form.setFormColor(formColor);
    form.setEditorColor(controlColor);
    form.setRows(items);
    form.exec();
    return form.columnsChanged();
}
