#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace db {

// Dates are kept as day serial numbers: days since 1899-12-30 at midnight, the time of
// day as the fraction (2024-01-01 is 45292, 2000-01-01 12:00 is 36526.5). A serial is a
// date and a time as they are written, in no time zone: everything below turns serials into
// dates and times and back by the calendar's arithmetic alone.
double toDaySerial(const QDate &date);
// The date and time of day that `dateTime` shows, whatever its zone.
double toDaySerial(const QDateTime &dateTime);
// The serial's date and time of day to the millisecond, as a UTC date-time so that no time
// zone moves or refuses them (a day a zone skipped, an hour its clocks jumped).
QDateTime fromDaySerial(double serial);

// A serial's day and its time of day in milliseconds: the time rounded to the millisecond
// within the day, a serial that rounds to midnight being the next day. For serials of at
// most a billion days either way.
struct SerialMoment {
    qint64 day = 0;
    int msOfDay = 0;
};
SerialMoment momentOfSerial(double serial);

// The program's date format: "yyyy-mm-dd", with the time only when it is not midnight.
QString formatDaySerial(double serial);
// The same text into `buf` (ASCII, NUL-terminated); its length. kDayTextSize bytes are enough.
constexpr int kDayTextSize = 32;
int formatDaySerial(double serial, char *buf, int size);
// Reads "yyyy-mm-dd" optionally followed by " hh:mm[:ss]"; nothing for anything else.
std::optional<double> parseDateText(QStringView text);
// A serial as statement text: at most 15 significant digits, no fraction at midnight.
QString serialToSqlNumber(double serial);

} // namespace db
