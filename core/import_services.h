#pragma once

// Entry points of the spreadsheet import and the batch attach, opened by the category
// windows (step 1) and by step 1 (step 2). Each creates its window, shows it modally and frees
// it; nothing is handed back. Colours are 0x00BBGGRR integers.

#include "base_var.h"

#include <QString>

// Step 1 of the record (W, Z, X, Y) or volume (N, O) import: the template and the file choice.
void ShowImportStep1(Category c, int formColor, int controlColor);
// Step 1 of the item import (N, O) for the volume selected in the category window.
void ShowItemImportStep1(Category c, int formColor, int controlColor, const QString &volumeAIID);
// Step 2: the mapping window of the records or volumes, whose "导入" appends the sheet's rows.
void ShowImportStep2(Category c, int formColor, const QString &filePath);
// Step 2 of the item import; mode "1" puts every row into the volume given, mode "2" finds
// each row's volume by a chosen volume column.
void ShowItemImportStep2(Category c, int formColor, const QString &filePath, const QString &volumeAIID,
                         const QString &mode);
// The batch attach of the single-level categories: files attached to the records whose chosen
// field holds the file's name.
void ShowBatchAttachForm(Category c, int formColor, int controlColor);
