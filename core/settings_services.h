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
