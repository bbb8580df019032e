#pragma once

#include <QString>

namespace spreadsheet {

// The letters of spreadsheet column n, counted from 1: 1 "A", 26 "Z", 27 "AA", 52 "AZ",
// 53 "BA", 702 "ZZ", 703 "AAA", 16384 "XFD". Empty for n < 1.
QString columnLetters(int n);

// The address of the block of `rows` rows and `columns` columns that starts at A1, such as
// "A1:AL121" for 121 rows of 38 columns. Empty when either count is below 1.
QString rangeText(int rows, int columns);

} // namespace spreadsheet
