#pragma once

// Entry points of the statistics and combined-query windows that the category windows open.
// Colours are 0x00BBGGRR integers.

#include "base_var.h"

class DbGrid;

// The statistics window of the category ("分类汇总统计"), in the look of the source grid (the
// category window's record grid, in N and O its volume grid), shown modally and freed. It
// counts the whole record (volume) table; nothing is handed back.
void ShowSummaryStatistics(Category c, DbGrid *sourceGrid, int formColor, int controlColor, int selectedRowColor);

// The combined volume-and-item query of a two-level category, in the look of the category
// window's volume grid, shown modally and freed. Does nothing for a single-level category.
void ShowCombinedQuery(Category c, DbGrid *volumeGrid, int formColor, int controlColor, int selectedRowColor);
