#include "dates.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace db {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
constexpr qint64 kMsPerDayWhole = 86400000;
// Serials further from the epoch than this (about 2.7 million years) are no dates any
// calendar here writes; their milliseconds would not fit a 64-bit count either.
constexpr double kFarthestSerial = 1e9;

// Days from 0000-03-01 of the Gregorian calendar (year 0 being 1 BC) to 1899-12-30.
constexpr qint64 kEpochFromMarch0 = 693899;

// A day of the Gregorian calendar (also before 1582), its years counted as QDate counts
// them: year -1 comes before year 1.
struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool isSerial(double serial)
{
    return std::isfinite(serial) && std::fabs(serial) <= kFarthestSerial;
}

// The Gregorian calendar by its 400-year cycles of 146097 days, each counted from 1 March
// so that the leap day comes last.
CalendarDay gregorianDayOf(qint64 daySerial)
{
    const qint64 z = daySerial + kEpochFromMarch0;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 m = (5 * dayOfYear + 2) / 153; // months from March
    const int day = int(dayOfYear - (153 * m + 2) / 5 + 1);
    const int month = int(m < 10 ? m + 3 : m - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2);
    return {int(year > 0 ? year : year - 1), month, day};
}

qint64 daySerialOf(int year, int month, int day)
{
    const qint64 y = year - (month <= 2);
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - kEpochFromMarch0;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

double toDaySerial(const QDate &date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

double toDaySerial(const QDateTime &dateTime)
{
    const double days = toDaySerial(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsPerDay;
    return days + fraction;
}

SerialMoment momentOfSerial(double serial)
{
    if (const auto day = static_cast<qint64>(serial); static_cast<double>(day) == serial)
        return {day, 0}; // a whole day, as most are
    const double dayPart = std::floor(serial);
    qint64 ms = std::llround((serial - dayPart) * kMsPerDay);
    qint64 day = static_cast<qint64>(dayPart);
    if (ms >= kMsPerDayWhole) { // rounding reached the next midnight
        ++day;
        ms = 0;
    }
    return {day, int(ms)};
}

QDateTime fromDaySerial(double serial)
{
    if (!isSerial(serial))
        return QDateTime();
    const SerialMoment moment = momentOfSerial(serial);
    return QDateTime(kEpoch.addDays(moment.day), QTime::fromMSecsSinceStartOfDay(moment.msOfDay), Qt::UTC);
}

int formatDaySerial(double serial, char *buf, int size)
{
    // Grids and exports format many dates: the text is built by hand, by plain arithmetic.
    if (!isSerial(serial))
        return std::min(std::snprintf(buf, std::size_t(size), "%.15g", serial), size - 1);
    const SerialMoment moment = momentOfSerial(serial);
    const CalendarDay date = gregorianDayOf(moment.day);
    const int seconds = moment.msOfDay / 1000;
    const int y = date.year, m = date.month, d = date.day;
    if (seconds == 0 && y >= 0 && y <= 9999 && size > 10) {
        // The common whole day, without the formatting machinery.
        const auto two = [](char *p, int v) {
            p[0] = char('0' + v / 10);
            p[1] = char('0' + v % 10);
        };
        two(buf, y / 100);
        two(buf + 2, y % 100);
        buf[4] = '-';
        two(buf + 5, m);
        buf[7] = '-';
        two(buf + 8, d);
        buf[10] = '\0';
        return 10;
    }
    const int n = seconds == 0 ? std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d", y, m, d)
                               : std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d %02d:%02d:%02d", y, m, d,
                                               seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::min(n, size - 1);
}

QString formatDaySerial(double serial)
{
    char buf[kDayTextSize];
    const int n = formatDaySerial(serial, buf, sizeof buf);
    return QString::fromLatin1(buf, n);
}

std::optional<double> parseDateText(QStringView text)
{
    // ^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$ by hand: imports
    // read hundreds of thousands of dates, and neither a regular expression nor a local
    // QDateTime is needed to get a day serial.
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto digits = [&](int least, int most, int &value) {
        int n = 0;
        value = 0;
        while (n < most && at < size && text[at] >= u'0' && text[at] <= u'9') {
            value = value * 10 + (text[at].unicode() - u'0');
            ++at;
            ++n;
        }
        return n >= least;
    };
    const auto skip = [&](char16_t ch) {
        if (at < size && text[at] == ch) {
            ++at;
            return true;
        }
        return false;
    };
    while (at < size && text[at].isSpace())
        ++at;
    int year = 0, month = 0, day = 0;
    if (!digits(4, 4, year) || !skip(u'-') || !digits(1, 2, month) || !skip(u'-') || !digits(1, 2, day))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (at < size && (text[at] == u' ' || text[at] == u'T')) {
        // A separator not followed by a time may still be trailing space.
        const qsizetype mark = at++;
        if (digits(1, 2, hour)) {
            if (!skip(u':') || !digits(2, 2, minute))
                return std::nullopt;
            if (skip(u':') && !digits(2, 2, second))
                return std::nullopt;
        } else {
            at = mark;
        }
    }
    while (at < size && text[at].isSpace())
        ++at;
    if (at != size)
        return std::nullopt;
    // The year has four digits: 0000 is no year of the calendar.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    const int ms = ((hour * 60 + minute) * 60 + second) * 1000;
    return static_cast<double>(daySerialOf(year, month, day)) + ms / kMsPerDay;
}

QString serialToSqlNumber(double serial)
{
    if (serial == std::floor(serial) && std::fabs(serial) < 1e15)
        return QString::number(static_cast<qint64>(serial));
    return QString::number(serial, 'g', 15);
}

} // namespace db
