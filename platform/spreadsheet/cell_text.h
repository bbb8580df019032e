#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// What a cell's number format shows of its number: the number, a date (with or without
// its time of day), a time of day alone, or an elapsed time (hours, minutes or seconds
// counted past a day: "[h]:mm:ss").
enum class FormatShows : std::uint8_t { Number, Date, TimeOfDay, Elapsed };

// One part of a time format's code, in the code's order: a count of hours, minutes or
// seconds (counted past its unit when elapsed, "[h]"; else within its day or hour), the
// places of a second, the half of the day (AM/PM), or literal text.
struct TimePart {
    enum class Kind : std::uint8_t { Hours, Minutes, Seconds, Places, HalfOfDay, Literal };
    Kind kind = Kind::Literal;
    std::uint8_t width = 1; // digits at least; of Places, the places of a second
    bool elapsed = false;
    std::string text;      // UTF-8: a literal's text; the morning's word of HalfOfDay
    std::string afternoon; // the afternoon's word of HalfOfDay
};
using TimeParts = std::vector<TimePart>;

// A cell's number format as the readers keep it: what it shows and, for a time of day or
// an elapsed time, the parts of its code's first section, by which the time is written.
struct NumberFormat {
    FormatShows shows = FormatShows::Number;
    std::shared_ptr<const TimeParts> time;
};

// The earliest and the last day a date cell may hold, as day serials of the program's
// dates (days since 1899-12-30): 0001-01-01 of the Julian calendar, as a spreadsheet shows
// that day, and 9999-12-31.
inline constexpr double kFirstDay = -693595.0;
inline constexpr double kLastDay = 2958465.0;

// What a date serial number of a workbook is, as a sheet shows it, under a number format
// that shows `shows` (a date or a time of day): a day between kFirstDay and kLastDay, given
// as a day serial of the program's dates in `day`; a time of day alone (a value below one
// day under a format that shows only the time); or no date (out of those days, or a
// negative time of day). The day is the serial's, once rounded to the millisecond; its time
// of day is rounded to the second but never past 23:59:59, so that rounding never moves a
// date to the next day. Serials of the 1900 date system count 1900-02-29, a day that never was,
// between 1 (1900-01-01) and 60; below 1 they count from 1899-12-30 (0 is that day,
// -1673 is 1895-06-01), as the spreadsheet program of the desktop shows them. `date1904`
// selects the other date system, whose 0 is 1904-01-01.
enum class SerialDate { Date, TimeOfDay, NoDate };
SerialDate dateOfSerial(double serial, bool date1904, FormatShows shows, double &day);

// A day serial of the program's dates as a spreadsheet shows it: "yyyy-mm-dd", with
// " hh:mm:ss" when the time of day is not midnight; a day before the Gregorian calendar
// (1582-10-15) in the Julian calendar, written into `buf` (db::kDayTextSize bytes are
// enough); its length.
int dayText(double day, char *buf, int size);

// A workbook's date serial under a time format (`format.time`; hh:mm:ss without it), as
// UTF-8 text, the way the spreadsheet program of the desktop shows it. An elapsed time ("[h]:mm:ss") counts its
// smallest part, rounded: 1.5 as "36:00:00" under "[h]:mm:ss", "2160:00" under "[mm]:ss";
// a negative one has a minus sign. A time of day is the clock of the serial's day, its
// smallest part cut, not rounded, and the places of a second rounded without ever reaching
// the next second: 90.25 seconds as "01:30.25" under "mm:ss.00", 754.5 as "12:34" under
// "mm:ss". AM/PM gives the hours of a half day (12 for 0), and after elapsed hours takes 12
// of them once a half day has passed ("24:00 PM" for 1.5 under "[h]:mm AM/PM").
std::string timeText(double serial, const NumberFormat &format);

// What a number format shows: the built-in formats by their number, user formats by their
// format code.
FormatShows builtInFormatShows(int numFmtId);
FormatShows formatCodeShows(QStringView code);
// The same with the parts that a time needs.
NumberFormat builtInFormat(int numFmtId);
NumberFormat formatOfCode(QStringView code);

// Undoes the escapes "_xHHHH_" of characters that XML cannot carry ("_x000D_" is a
// carriage return); "_x005F_" stands for a literal underscore.
QString decodeEscapes(const QString &text);

} // namespace spreadsheet::detail
