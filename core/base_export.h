#pragma once

#include <QString>

class DbGrid;

// Grid export: what a grid shows, as a spreadsheet.
//
// The table: a title row (each visible column's title, or its field name when the title is
// empty) and one row per row of the grid's data set in its current order, holding what the
// grid shows in each visible column, typed as the column is: integer, number and computed
// columns as numbers, date columns as dates shown "yyyy-mm-dd", text columns and columns
// with key and pick lists (their names) as texts, carriage returns removed. Visible columns
// only, in the grid's order; a closed or empty data set gives the title row alone, a grid
// without visible columns an empty sheet.
//
// With an empty file name the table goes to a new .xlsx in the user's documents folder
// (ExportFolder), named after the category and the time ("文书档案_20261216_143000.xlsx"), and
// is opened in front of the user: ExportGridToMSExcel with the desktop's program for
// spreadsheets, ExportGridToWPS with WPS spreadsheets. When that program is missing, or does
// not start, the user is told so ("EXCEL打开失败：" and whether no program for .xlsx files
// was found or it did not open the file, resp. "EXCEL打开失败，请安装完整版的WPS!") and where
// the workbook is. With a file name the table is saved under that name and nothing is opened.
//
// The cells are read by row straight from the data set, without moving its cursor; its
// controls are disabled meanwhile and it stands on its row afterwards. A wait cursor shows
// for the whole export, and a progress window on long ones. A file that cannot be written
// raises spreadsheet::SpreadsheetError, after the data set and the cursor have been restored;
// one of the archive's own files (the documents folder leading into an attachment folder) is
// written to by no export, and the clerk is warned as the save dialogs warn.
// Where exported workbooks go: the user's documents folder (the home folder without one).
QString ExportFolder();
void ExportGridToMSExcel(DbGrid *grid, const QString &fileName = QString());
void ExportGridToWPS(DbGrid *grid, const QString &fileName = QString());
