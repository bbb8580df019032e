#pragma once

#include <QString>
#include <QStringView>

// How the readers turn cell values into texts. Internal to the spreadsheet readers; kept
// in a header of its own so that the rules can be checked one by one.
namespace spreadsheet::detail {

// A number as text in plain decimal notation: whole numbers below 1e15 in their digits,
// others with up to 15 significant digits (what a spreadsheet keeps of a number), without
// trailing zeros after the point: 1E+17 as "100000000000000000", 1E-7 as "0.0000001". Only
// a number whose plain form would take more than 30 characters has an exponent ("1e+40").
// The second form writes the same text into `buf` (32 bytes are enough) and gives its length.
QString numberText(double value);
int numberText(double value, char *buf, int size);

// What a date serial number of a workbook is, rounded to the second as a sheet shows it:
// a day of the years 1900 to 9999, given as a day serial of the program's dates (days since
// 1899-12-30) in `day`; a time of day alone (a value below one day); or no date (negative,
// past the year 9999). Serials of the 1900 date system count 1900-02-29, a day that never
// was; `date1904` selects the other date system.
enum class SerialDate { Date, TimeOfDay, NoDate };
SerialDate dateOfSerial(double serial, bool date1904, double &day);

// A date serial number of a workbook as text: "yyyy-mm-dd", with " hh:mm:ss" when the
// time of day is not midnight, or "hh:mm:ss" alone for a value below one day. A value that
// is no date gives its number text.
QString serialDateText(double serial, bool date1904);

// Whether a number format shows a date or a time: the built-in formats by their number,
// user formats by their format code.
bool isBuiltInDateFormat(int numFmtId);
bool isDateFormatCode(QStringView code);

// Undoes the escapes "_xHHHH_" of characters that XML cannot carry ("_x000D_" is a
// carriage return); "_x005F_" stands for a literal underscore.
QString decodeEscapes(const QString &text);

} // namespace spreadsheet::detail
