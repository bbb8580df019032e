#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace db {

// Dates are kept as day serial numbers: days since 1899-12-30 at midnight, the time of
// day as the fraction (2024-01-01 is 45292, 2000-01-01 12:00 is 36526.5).
double toDaySerial(const QDate &date);
double toDaySerial(const QDateTime &dateTime);
QDateTime fromDaySerial(double serial);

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
