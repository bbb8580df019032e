#pragma once

#include "loan_tables.h"

class DbGrid;
class DbGridColumn;

// The loan columns of the lending grids and the look they take from their opener's grid.

// Adds the seven loan columns (borrower … state) with their titles, widths and the state's
// names; `stateField` is "ISTATE" or "IBSTATE", `lentName` the name of state 1 ("借出", or
// "借阅" in the history), `aimTitle` the purpose's title.
void AddLoanColumns(DbGrid *grid, const QString &stateField, const QString &lentName, const QString &aimTitle);
// Adds the 38 generic columns of the lent level, titled with the category's captions, width
// 75; integers and numbers sum in the footer.
void AddLentColumns(DbGrid *grid, const LoanShape &shape);
// Widens the date columns that are too narrow to show a whole "yyyy-mm-dd" in the grid's font.
void FitDateColumns(DbGrid *grid);
// The opener's look (when there is an opener) and the selected-row colour.
void TakeGridLook(DbGrid *grid, const DbGrid *sourceGrid, int selectedRowColor);
