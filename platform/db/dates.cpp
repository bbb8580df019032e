#include "dates.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace db {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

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

QDateTime fromDaySerial(double serial)
{
    const double dayPart = std::floor(serial);
    qint64 ms = std::llround((serial - dayPart) * kMsPerDay);
    QDate date = kEpoch.addDays(static_cast<qint64>(dayPart));
    if (ms >= qint64(kMsPerDay)) { // rounding reached the next midnight
        date = date.addDays(1);
        ms = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

int formatDaySerial(double serial, char *buf, int size)
{
    // Grids and exports format many dates: build the text by hand rather than through QDateTime.
    QDate date;
    int seconds = 0;
    if (serial == std::floor(serial)) {
        date = kEpoch.addDays(static_cast<qint64>(serial));
    } else {
        const QDateTime dt = fromDaySerial(serial);
        date = dt.date();
        seconds = dt.time().msecsSinceStartOfDay() / 1000;
    }
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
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
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return toDaySerial(date) + time.msecsSinceStartOfDay() / kMsPerDay;
}

QString serialToSqlNumber(double serial)
{
    if (serial == std::floor(serial) && std::fabs(serial) < 1e15)
        return QString::number(static_cast<qint64>(serial));
    return QString::number(serial, 'g', 15);
}

} // namespace db
