#pragma once

// Entry points of the system-settings windows that the core windows open. Colours are
// 0x00BBGGRR integers.

#include <QStringList>

class QWidget;
class ColorCarrier;
class DbGrid;
class QString;

// The password dialog ("设置密码"): in its design colours, or in the given form colour.
void ShowChangePassword();
void ShowChangePassword(int formColor);

// The backup instructions ("备份与恢复数据"): in the design colours, or in the given ones.
int ShowBackupHelp();
int ShowBackupHelp(int formColor, int memoColor);

// The interface dialog ("设置主题字体与颜色") for a window without a grid: passes back the three
// theme colours and paints the tool panel in the form colour.
void ShowMainUISettings(QWidget *toolPanel, ColorCarrier *selectedRow, ColorCarrier *form, ColorCarrier *control);

// The same dialog for a list window: the grid's look, the three colours and the system font.
void ShowUISettings(QWidget *toolPanel, DbGrid *grid, ColorCarrier *selectedRow, ColorCarrier *form,
                    ColorCarrier *control);

// The users dialog ("用户设置"), for the administrator "0000" only: without, or with the
// classification-filter column of the category whose record table code is given.
void ShowUsers(int formColor, int gridColor);
void ShowUsersWithTreeCodeFilter(int formColor, int gridColor, const QString &tableCode);

// The grid column chooser ("设置表格显示列"): a check list of the titles (one per grid column, in
// column order) with the items at the given positions (decimal texts from "0") ticked. True
// when confirmed with "确定"; positions then holds the ticked positions in ascending order.
// False otherwise, and positions is left as it was.
bool ShowColumnChooser(int formColor, int listColor, const QStringList &titles, QStringList &positions);

// The metadata dialogs. Each needs the settings right (irset) and refuses with the information
// box otherwise. Table codes are "W_A" … "O_A", "N_B", "O_B".

// Column definitions ("设置列字段") of a table. Its save renumbers the positions with the shown
// columns first and copies the display names into the category's Captions (A level) or
// CaptionsB (B level); the caller then re-applies captions, visibility and alignment.
void ShowFieldDefinitions(int formColor, int gridColor, const QString &tableCode);
// Tree levels ("设置树层次显示顺序") of a record or volume table; the caller re-reads the levels.
void ShowTreeLevels(int formColor, int gridColor, const QString &tableCode);
// Classification codes ("设置分类") of a classification table "W_AS15" … "O_AS15".
void ShowTreeCodes(int formColor, int gridColor, const QString &classificationTable);
// Query-panel fields ("设置显示查询条件") of a table; the caller lays its panel out again.
void ShowQueryConditions(int formColor, int gridColor, const QString &tableCode);
// Sort order ("设置表格排序方式") of a table code or a combined key "N_AB" / "O_AB"; the caller
// rebuilds its ORDER BY text with BuildOrderBy.
void ShowSortOrder(int formColor, int gridColor, const QString &sortKey);
// Code lists ("设置选择下拉列字段内容") of the code columns of a table, with or without the
// short-code column; an empty initial column chooses none.
void ShowCodeTable(int formColor, int controlColor, const QString &tableCode, const QString &initialField);
void ShowCodeTableNoCodeColumn(int formColor, int controlColor, const QString &tableCode,
                               const QString &initialField);
// Quick-entry words ("设置文本列字段快捷录入") of the text columns of a table.
void ShowQuickEntry(int formColor, int controlColor, const QString &tableCode, const QString &initialField);
// Status colours ("设置表格状态颜色提醒") of the status list {P}_AC10 of a record or volume table.
void ShowRowColors(int formColor, int controlColor, const QString &tableCode);
