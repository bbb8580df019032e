#pragma once

// Entry points of the record-entry forms, which the category windows open. Each shows its form
// modally, owned by the application, and frees it before it returns. Colours are 0x00BBGGRR
// integers: the opener's form colour and its control colour.

#include "base_var.h"
#include "sql_conditions.h"

#include <QString>
#include <array>

class DbComboBox;
namespace db {
class Query;
}

// The code-list combos of a category window's query panel, AC01 … AC10; the record and volume
// forms copy their lines ("name\tcode").
using CodeListCombos = std::array<DbComboBox *, 10>;

// The record or volume add form ("增加") of the category: appends a blank row with the user's
// defaults to records (which must be open), posts every saved row into it and appends the next;
// closing drops the unsaved row. classCombo is the window's classification combo (AS15). True
// when a row was saved or the column definitions were opened from the form.
bool ShowAddForm(Category category, int formColor, int controlColor, db::Query *records,
                 const CodeListCombos &codeCombos, DbComboBox *classCombo);

// The record or volume edit form ("修改") on the current row of records (open, not empty). True
// when the column definitions were opened from the form.
bool ShowEditForm(Category category, int formColor, int controlColor, db::Query *records,
                  const CodeListCombos &codeCombos, DbComboBox *classCombo);

// The batch edit ("表格字段内容批量修改"): sets one chosen column in every row of the category's
// record or volume table that "where 1=1" followed by the conditions selects.
void ShowBatchEditForm(Category category, int formColor, int controlColor, const SqlConditions &conditions);

// The item add form ("增加") of a two-level category, for new items of the volume whose AIID is
// given (decimal text). True when the column definitions were opened from the form.
bool ShowItemAddForm(Category category, int formColor, int controlColor, const QString &volumeKey);

// The item edit form ("修改") on the current row of items (the window's open item query). True
// when the column definitions were opened from the form.
bool ShowItemEditForm(Category category, int formColor, int controlColor, db::Query *items);
