#include "cell_text.h"

#include "db/dates.h"

#include <QCalendar>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace spreadsheet::detail {

namespace {

// Numbers are written in plain notation up to this many characters, beyond with an exponent.
constexpr int kPlainChars = 30;

// A number that std::to_chars wrote with an exponent ("1.5e+17", "-2.5e-07"), written again
// in plain notation ("150000000000000000", "-0.00000025") when that fits; its length.
int withoutExponent(char *buf, int length, int size)
{
    const std::string_view text(buf, std::size_t(length));
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos || e + 2 >= text.size())
        return length;
    const bool negative = text.front() == '-';
    int exponent = 0;
    const std::string_view power = text.substr(e + (text[e + 1] == '+' ? 2 : 1));
    if (std::from_chars(power.data(), power.data() + power.size(), exponent).ec != std::errc())
        return length;
    char digits[32];
    int count = 0;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.' && count < int(sizeof digits))
            digits[count++] = c;
    }
    // The digits stand for d.ddd: d is the first digit of the whole part, or at place
    // -exponent after the point.
    const int wholeDigits = exponent + 1;
    const int plainLength = (negative ? 1 : 0) + (exponent >= 0 ? std::max(wholeDigits, count) + (count > wholeDigits)
                                                                 : 1 + 1 + (-exponent - 1) + count);
    if (plainLength > kPlainChars || plainLength > size)
        return length;
    char plain[kPlainChars];
    int at = 0;
    if (negative)
        plain[at++] = '-';
    if (exponent >= 0) {
        for (int i = 0; i < std::max(wholeDigits, count); ++i) {
            if (i == wholeDigits)
                plain[at++] = '.';
            plain[at++] = i < count ? digits[i] : '0';
        }
    } else {
        plain[at++] = '0';
        plain[at++] = '.';
        for (int i = 0; i < -exponent - 1; ++i)
            plain[at++] = '0';
        for (int i = 0; i < count; ++i)
            plain[at++] = digits[i];
    }
    std::memcpy(buf, plain, std::size_t(at));
    return at;
}

} // namespace

int numberText(double value, char *buf, int size)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return int(std::to_chars(buf, buf + size, qint64(value)).ptr - buf);
    const int length = int(std::to_chars(buf, buf + size, value, std::chars_format::general, 15).ptr - buf);
    return std::isfinite(value) ? withoutExponent(buf, length, size) : length;
}

QString numberText(double value)
{
    char buf[32];
    return QString::fromLatin1(buf, numberText(value, buf, sizeof buf));
}

namespace {

// The first day of the Gregorian calendar, 1582-10-15; the days before it are shown in the
// Julian one.
constexpr double kGregorianFirstDay = -115858.0;

constexpr double kMsPerDay = 86400000.0;
constexpr double kLastSecond = 86399.0; // 23:59:59

QCalendar julian()
{
    return QCalendar(QCalendar::System::Julian);
}

} // namespace

SerialDate dateOfSerial(double serial, bool date1904, FormatShows shows, double &day)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 1e7) // far beyond the last day
        return SerialDate::NoDate;
    // The day is taken after rounding to the millisecond, so that a serial a rounding error
    // short of midnight is that midnight; the time of day is then rounded to the second
    // within its day.
    const double ms = std::round(serial * kMsPerDay);
    const double whole = std::floor(ms / kMsPerDay);
    const double second = std::min(std::round((ms - whole * kMsPerDay) / 1000.0), kLastSecond);
    if (shows == FormatShows::TimeOfDay && whole <= 0.0) {
        day = second / 86400.0;
        return whole < 0.0 ? SerialDate::NoDate : SerialDate::TimeOfDay;
    }
    // Day serials here count from 1899-12-30; the 1900 system counts from 1900-01-01 as
    // day 1 and takes 1900-02-29 as day 60, so only serials from 61 on, and those below 1,
    // agree.
    day = whole;
    if (date1904)
        day += 1462.0;
    else if (day >= 1.0 && day < 61.0)
        day += 1.0;
    if (day < kFirstDay || day > kLastDay)
        return SerialDate::NoDate;
    day += second / 86400.0;
    return SerialDate::Date;
}

int dayText(double day, char *buf, int size)
{
    if (day >= kGregorianFirstDay)
        return db::formatDaySerial(day, buf, size);
    const QDateTime moment = db::fromDaySerial(day);
    const QCalendar::YearMonthDay date = julian().partsFromDate(moment.date());
    const int seconds = moment.time().msecsSinceStartOfDay() / 1000;
    const int n = seconds == 0 ? std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d", date.year, date.month, date.day)
                               : std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d %02d:%02d:%02d", date.year,
                                               date.month, date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::min(n, size - 1);
}

QString dayText(double day)
{
    char buf[db::kDayTextSize];
    return QString::fromLatin1(buf, dayText(day, buf, sizeof buf));
}

int timeOfDayText(double day, char *buf, int size)
{
    const int seconds = int(std::min(std::round((day - std::floor(day)) * 86400.0), kLastSecond));
    const int n = std::snprintf(buf, std::size_t(size), "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::min(n, size - 1);
}

QString timeOfDayText(double day)
{
    char buf[16];
    return QString::fromLatin1(buf, timeOfDayText(day, buf, sizeof buf));
}

QString serialDateText(double serial, bool date1904, FormatShows shows)
{
    double day = 0;
    switch (dateOfSerial(serial, date1904, shows, day)) {
    case SerialDate::Date:
        return shows == FormatShows::TimeOfDay ? timeOfDayText(day) : dayText(day);
    case SerialDate::TimeOfDay:
        return timeOfDayText(day);
    case SerialDate::NoDate:
        break;
    }
    return numberText(serial);
}

QString elapsedText(double days, QStringView code)
{
    // The parts of the code in their order: a count of hours, minutes or seconds (the first
    // in brackets counts past its unit; the others run up to 24 or 60), the places of a
    // second, or literal text.
    enum class Part { Hours, Minutes, Seconds, Places, Literal };
    struct Piece {
        Part part;
        int width = 1;  // digits at least; the places of a second
        bool elapsed = false;
        QString literal;
    };
    QList<Piece> pieces;
    const auto literal = [&](QStringView text) {
        if (pieces.isEmpty() || pieces.last().part != Part::Literal)
            pieces.append({Part::Literal, 1, false, {}});
        pieces.last().literal += text;
    };
    const auto unitOf = [](char16_t c) { return c == u'h' ? Part::Hours : c == u'm' ? Part::Minutes : Part::Seconds; };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        const char16_t letter = ch.toLower().unicode();
        if (ch == u';')
            break;
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal(code.sliced(i + 1, (end < 0 ? code.size() : end) - i - 1));
            if (end < 0)
                break;
            i = end;
        } else if (ch == u'\\' && i + 1 < code.size()) {
            literal(code.sliced(++i, 1));
        } else if (ch == u'_' && i + 1 < code.size()) {
            literal(u" ");
            ++i;
        } else if (ch == u'*') {
            ++i; // a fill
        } else if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QStringView inner = code.sliced(i + 1, end - i - 1);
            const char16_t first = inner.isEmpty() ? 0 : inner.at(0).toLower().unicode();
            if (first == u'h' || first == u'm' || first == u's') {
                if (std::all_of(inner.begin(), inner.end(), [first](QChar c) { return c.toLower() == first; }))
                    pieces.append({unitOf(first), int(inner.size()), true, {}});
            }
            i = end; // else a colour, condition or locale
        } else if (letter == u'h' || letter == u'm' || letter == u's') {
            int width = 1;
            while (i + 1 < code.size() && code.at(i + 1).toLower() == letter) {
                ++width;
                ++i;
            }
            pieces.append({unitOf(letter), width, false, {}});
        } else if (ch == u'.' && i + 1 < code.size() && code.at(i + 1) == u'0' && !pieces.isEmpty()
                   && pieces.last().part == Part::Seconds) {
            int places = 0;
            while (i + 1 < code.size() && code.at(i + 1) == u'0' && places < 3) {
                ++places;
                ++i;
            }
            pieces.append({Part::Places, places, false, {}});
        } else {
            literal(code.sliced(i, 1));
        }
    }
    // The count of the smallest part, rounded.
    double unitSeconds = 3600.0;
    int places = 0;
    for (const Piece &p : pieces) {
        if (p.part == Part::Minutes)
            unitSeconds = std::min(unitSeconds, 60.0);
        else if (p.part == Part::Seconds)
            unitSeconds = 1.0;
        else if (p.part == Part::Places)
            places = p.width;
    }
    const double scale = std::pow(10.0, places);
    const double count = std::round(std::fabs(days) * 86400.0 / unitSeconds * (unitSeconds == 1.0 ? scale : 1.0));
    if (!std::isfinite(count) || count > 1e15)
        return numberText(days);
    const qint64 total = qint64(count);
    const qint64 perSecond = unitSeconds == 1.0 ? qint64(scale) : 1;
    const qint64 secondUnits = unitSeconds == 1.0 ? 1 : qint64(unitSeconds); // seconds of one count
    const auto countOf = [&](Part part, bool elapsed) -> qint64 {
        const qint64 seconds = part == Part::Hours ? 3600 : part == Part::Minutes ? 60 : 1;
        // Counts of the smallest part as seconds (or places of a second).
        const qint64 in = seconds * perSecond / secondUnits;
        const qint64 value = in > 0 ? total / in : 0;
        return elapsed ? value : value % (part == Part::Hours ? 24 : 60);
    };
    QString text = days < 0 && total > 0 ? QStringLiteral("-") : QString();
    for (const Piece &p : pieces) {
        switch (p.part) {
        case Part::Literal:
            text += p.literal;
            break;
        case Part::Places:
            text += QLatin1Char('.') + QString::number(total % perSecond).rightJustified(p.width, QLatin1Char('0'));
            break;
        default:
            text += QString::number(countOf(p.part, p.elapsed)).rightJustified(p.width, QLatin1Char('0'));
            break;
        }
    }
    return text;
}

FormatShows builtInFormatShows(int id)
{
    // The East Asian ones (27 to 36, 50 to 58) as a Chinese spreadsheet program has them.
    if ((id >= 14 && id <= 17) || id == 22   // dates, date and time
        || (id >= 27 && id <= 31) || id == 36 // 年月, 月日, 年月日
        || (id >= 50 && id <= 54) || id == 57 || id == 58)
        return FormatShows::Date;
    if ((id >= 18 && id <= 21)                // times
        || (id >= 32 && id <= 35)             // 时分, 时分秒, 上午/下午
        || id == 45 || id == 47 || id == 55 || id == 56)
        return FormatShows::TimeOfDay;
    if (id == 46) // [h]:mm:ss
        return FormatShows::Elapsed;
    return FormatShows::Number;
}

FormatShows formatCodeShows(QStringView code)
{
    bool date = false;
    bool time = false;
    bool elapsed = false;
    // "m" is the minute right after an hour or right before a second, else the month: the
    // part letter before a run of "m", and whether such a run waits for the next part.
    char16_t previous = 0;
    bool mWaiting = false;
    const auto part = [&](char16_t letter) {
        if (mWaiting) {
            (letter == u's' ? time : date) = true;
            mWaiting = false;
        }
        previous = letter;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == u';')
            break; // the first section decides
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i; // an escaped, spacing or fill character
            continue;
        }
        if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QStringView inner = code.sliced(i + 1, end - i - 1);
            // [h], [mm], [ss]: elapsed time; anything else is a colour, condition or locale.
            if (!inner.isEmpty()) {
                const QChar first = inner.at(0).toLower();
                bool allSame = true;
                for (QChar c : inner)
                    allSame = allSame && c.toLower() == first;
                if (allSame && (first == u'h' || first == u'm' || first == u's')) {
                    part(first.unicode());
                    elapsed = true;
                }
            }
            i = end;
            continue;
        }
        const char16_t letter = ch.toLower().unicode();
        switch (letter) {
        case u'y':
        case u'd':
            part(letter);
            date = true;
            break;
        case u'h':
        case u's':
            part(letter);
            time = true;
            break;
        case u'm': {
            while (i + 1 < code.size() && code.at(i + 1).toLower() == u'm')
                ++i;
            const bool minute = previous == u'h';
            part(letter);
            (minute ? time : mWaiting) = true;
            break;
        }
        case u'a':
            if (code.sliced(i).startsWith(u"am/pm", Qt::CaseInsensitive)) {
                time = true;
                i += 4;
            } else if (code.sliced(i).startsWith(u"a/p", Qt::CaseInsensitive)) {
                time = true;
                i += 2;
            }
            break;
        default:
            break;
        }
    }
    if (mWaiting)
        date = true; // a month: no second follows
    if (date)
        return FormatShows::Date;
    return elapsed ? FormatShows::Elapsed : time ? FormatShows::TimeOfDay : FormatShows::Number;
}

NumberFormat formatOfCode(QStringView code)
{
    const FormatShows shows = formatCodeShows(code);
    return {shows, shows == FormatShows::Elapsed ? code.toString() : QString()};
}

NumberFormat builtInFormat(int id)
{
    if (id == 46)
        return formatOfCode(u"[h]:mm:ss");
    return {builtInFormatShows(id), {}};
}

QString decodeEscapes(const QString &text)
{
    if (!text.contains(u"_x"))
        return text;
    QString out;
    out.reserve(text.size());
    auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            int value = 0;
            bool ok = true;
            for (int k = 2; k < 6 && ok; ++k) {
                const int h = hex(text.at(i + k));
                ok = h >= 0;
                value = value * 16 + h;
            }
            if (ok) {
                out.append(QChar(char16_t(value)));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

} // namespace spreadsheet::detail
