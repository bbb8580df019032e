#include "cell_text.h"

#include "db/dates.h"

#include <QCalendar>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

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
constexpr qint64 kMsPerDayWhole = 86400000;
constexpr double kLastSecond = 86399.0; // 23:59:59

QCalendar julian()
{
    return QCalendar(QCalendar::System::Julian);
}

} // namespace

SerialDate dateOfSerial(double serial, bool date1904, FormatShows shows, double &day)
{
    if (!(std::fabs(serial) <= 1e7)) // far beyond the last day, or no number
        return SerialDate::NoDate;
    double whole = serial;
    double second = 0;
    if (serial != double(qint64(serial))) { // not a whole day: most dates are
        // The day is taken after rounding to the millisecond, so that a serial a rounding
        // error short of midnight is that midnight; the time of day is then rounded to the
        // second within its day. In whole numbers, which are exact here: the milliseconds
        // of 1e7 days are far below 2^52.
        const double exact = serial * kMsPerDay;
        const qint64 ms = exact >= 0 ? qint64(exact + 0.5) : -qint64(0.5 - exact); // rounded half away from 0
        qint64 days = ms / kMsPerDayWhole;
        qint64 msOfDay = ms % kMsPerDayWhole;
        if (msOfDay < 0) {
            msOfDay += kMsPerDayWhole;
            --days;
        }
        whole = double(days);
        second = double(std::min<qint64>((msOfDay + 500) / 1000, qint64(kLastSecond)));
    }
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
    const db::SerialMoment moment = db::momentOfSerial(day);
    const QCalendar::YearMonthDay date = julian().partsFromDate(QDate(1899, 12, 30).addDays(moment.day));
    const int seconds = moment.msOfDay / 1000;
    const int n = seconds == 0 ? std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d", date.year, date.month, date.day)
                               : std::snprintf(buf, std::size_t(size), "%04d-%02d-%02d %02d:%02d:%02d", date.year,
                                               date.month, date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::min(n, size - 1);
}

namespace {

using Part = TimePart::Kind;

// Spreadsheet programs keep number format codes of at most this many characters; what a
// longer one holds beyond them is not written into every cell's text.
constexpr qsizetype kLongestFormatCode = 255;

// The parts of a time format's first section.
TimeParts timePartsOf(QStringView code)
{
    code = code.first(std::min(code.size(), kLongestFormatCode));
    TimeParts parts;
    QString literal;
    const auto flush = [&] {
        if (literal.isEmpty())
            return;
        TimePart part;
        part.text = literal.toStdString();
        parts.push_back(std::move(part));
        literal.clear();
    };
    const auto add = [&](Part kind, int width, bool elapsed) {
        flush();
        TimePart part;
        part.kind = kind;
        part.width = std::uint8_t(std::min(width, 255));
        part.elapsed = elapsed;
        parts.push_back(std::move(part));
    };
    const auto halfOfDay = [&](const char *morning, const char *afternoon) {
        flush();
        TimePart part;
        part.kind = Part::HalfOfDay;
        part.text = morning;
        part.afternoon = afternoon;
        parts.push_back(std::move(part));
    };
    const auto unitOf = [](char16_t c) { return c == u'h' ? Part::Hours : c == u'm' ? Part::Minutes : Part::Seconds; };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        const char16_t letter = ch.toLower().unicode();
        const QStringView rest = code.sliced(i);
        if (ch == u';')
            break;
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal += code.sliced(i + 1, (end < 0 ? code.size() : end) - i - 1);
            if (end < 0)
                break;
            i = end;
        } else if (ch == u'\\' && i + 1 < code.size()) {
            literal += code.at(++i);
        } else if (ch == u'_' && i + 1 < code.size()) {
            literal += u' '; // the room of the character after it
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
                    add(unitOf(first), int(inner.size()), true);
            }
            i = end; // else a colour, condition or locale
        } else if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
            halfOfDay("AM", "PM");
            i += 4;
        } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
            halfOfDay("a", "p"); // in small letters, as the spreadsheet program of the desktop shows them
            i += 2;
        } else if (rest.startsWith(u"上午/下午")) {
            halfOfDay("上午", "下午");
            i += 4;
        } else if (letter == u'h' || letter == u'm' || letter == u's') {
            int width = 1;
            while (i + 1 < code.size() && code.at(i + 1).toLower() == letter) {
                ++width;
                ++i;
            }
            add(unitOf(letter), width, false);
        } else if (ch == u'.' && i + 1 < code.size() && code.at(i + 1) == u'0' && !parts.empty()
                   && literal.isEmpty() && parts.back().kind == Part::Seconds) {
            int places = 0;
            while (i + 1 < code.size() && code.at(i + 1) == u'0' && places < 3) {
                ++places;
                ++i;
            }
            add(Part::Places, places, false);
        } else {
            literal += ch;
        }
    }
    flush();
    return parts;
}

// The counts a time's parts show.
struct TimeCounts {
    qint64 hours = 0, minutes = 0, seconds = 0;
    qint64 places = 0; // the places of a second, as a whole number
    bool afternoon = false;
    bool negative = false;
};

void appendNumber(std::string &out, qint64 value, int width)
{
    char digits[24];
    const int n = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    if (n < width)
        out.append(std::size_t(width - n), '0');
    out.append(digits, std::size_t(n));
}

// An elapsed time counts its smallest part, rounded; the counts after the first elapsed one
// run up to 24 or 60. Nothing when the count is beyond what a sheet shows.
std::optional<TimeCounts> elapsedCounts(double days, const TimeParts &parts)
{
    double unitSeconds = 3600.0;
    int places = 0;
    bool hours = false;
    for (const TimePart &p : parts) {
        if (p.kind == Part::Hours)
            hours = true;
        else if (p.kind == Part::Minutes)
            unitSeconds = std::min(unitSeconds, 60.0);
        else if (p.kind == Part::Seconds)
            unitSeconds = 1.0;
        else if (p.kind == Part::Places)
            places = p.width;
    }
    const qint64 perSecond = unitSeconds == 1.0 ? qint64(std::pow(10, places)) : 1;
    const double count = std::round(std::fabs(days) * 86400.0 / unitSeconds * double(perSecond));
    if (!std::isfinite(count) || count > 1e15)
        return std::nullopt;
    const qint64 total = qint64(count);
    const qint64 secondUnits = unitSeconds == 1.0 ? 1 : qint64(unitSeconds); // seconds of one count
    // Counts of the smallest part in an hour, a minute, a second.
    const auto in = [&](qint64 seconds) { return seconds * perSecond / secondUnits; };
    TimeCounts c;
    c.negative = days < 0 && total > 0;
    const auto countOf = [&](Part part) {
        const qint64 n = in(part == Part::Hours ? 3600 : part == Part::Minutes ? 60 : 1);
        return n > 0 ? total / n : 0;
    };
    for (const TimePart &p : parts) {
        qint64 *count = p.kind == Part::Hours     ? &c.hours
                        : p.kind == Part::Minutes ? &c.minutes
                        : p.kind == Part::Seconds ? &c.seconds
                                                  : nullptr;
        if (count) {
            const qint64 n = countOf(p.kind);
            *count = p.elapsed ? n : n % (p.kind == Part::Hours ? 24 : 60);
        }
    }
    c.places = total % perSecond;
    // After elapsed hours a half day is taken off once: 36 hours are "24 PM".
    if (hours && c.hours >= 12 && std::any_of(parts.begin(), parts.end(), [](const TimePart &p) {
            return p.kind == Part::HalfOfDay;
        })) {
        c.afternoon = true;
        c.hours -= 12;
    }
    return c;
}

// A time of day is the clock of the serial's day: its smallest part cut, not rounded, the
// places of a second rounded but never up to the next second.
TimeCounts clockCounts(double serial, const TimeParts &parts)
{
    int places = 0;
    for (const TimePart &p : parts) {
        if (p.kind == Part::Places)
            places = p.width;
    }
    // The seconds of the day, freed of the rounding errors of the serial: a serial that
    // holds a date keeps fewer places of its fraction (15 significant digits in all).
    const double magnitude = std::fabs(serial);
    const int decimals = magnitude >= 1.0 ? std::clamp(10 - int(std::ceil(std::log10(magnitude))), 2, 9) : 9;
    const double scale = std::pow(10.0, decimals);
    double seconds = std::round((serial - std::floor(serial)) * 86400.0 * scale) / scale;
    if (seconds >= 86400.0)
        seconds = std::nextafter(86400.0, 0.0); // never the next day
    const qint64 whole = qint64(seconds);
    const qint64 perSecond = qint64(std::pow(10, places));
    TimeCounts c;
    c.places = std::min(qint64(std::round((seconds - double(whole)) * double(perSecond))), perSecond - 1);
    c.hours = whole / 3600;
    c.minutes = whole / 60 % 60;
    c.seconds = whole % 60;
    return c;
}

} // namespace

std::string timeText(double serial, const NumberFormat &format)
{
    static const TimeParts hhmmss = timePartsOf(u"hh:mm:ss");
    const TimeParts &parts = format.time ? *format.time : hhmmss;
    const bool elapsed = std::any_of(parts.begin(), parts.end(), [](const TimePart &p) { return p.elapsed; });
    TimeCounts c;
    if (elapsed) {
        const std::optional<TimeCounts> counts = elapsedCounts(serial, parts);
        if (!counts) {
            char buf[32];
            return std::string(buf, std::size_t(numberText(serial, buf, sizeof buf)));
        }
        c = *counts;
    } else {
        c = clockCounts(serial, parts);
    }
    const bool halfDays = std::any_of(parts.begin(), parts.end(), [](const TimePart &p) {
        return p.kind == Part::HalfOfDay;
    });
    if (halfDays && !elapsed) {
        c.afternoon = c.hours >= 12;
        c.hours %= 12;
    }
    if (halfDays && c.hours == 0)
        c.hours = 12;
    std::string text;
    if (c.negative)
        text += '-';
    for (const TimePart &p : parts) {
        switch (p.kind) {
        case Part::Literal:
            text += p.text;
            break;
        case Part::HalfOfDay:
            text += c.afternoon ? p.afternoon : p.text;
            break;
        case Part::Places:
            text += '.';
            appendNumber(text, c.places, p.width);
            break;
        case Part::Hours:
            appendNumber(text, c.hours, p.width);
            break;
        case Part::Minutes:
            appendNumber(text, c.minutes, p.width);
            break;
        case Part::Seconds:
            appendNumber(text, c.seconds, p.width);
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
    if (shows != FormatShows::TimeOfDay && shows != FormatShows::Elapsed)
        return {shows, nullptr};
    return {shows, std::make_shared<const TimeParts>(timePartsOf(code))};
}

NumberFormat builtInFormat(int id)
{
    // The codes of the built-in times that every spreadsheet program shares. The East Asian
    // ones differ from one language to another: their times are written as hh:mm:ss.
    static constexpr std::pair<int, const char16_t *> kTimeCodes[] = {
        {18, u"h:mm AM/PM"}, {19, u"h:mm:ss AM/PM"}, {20, u"h:mm"},    {21, u"h:mm:ss"},
        {45, u"mm:ss"},      {46, u"[h]:mm:ss"},     {47, u"mm:ss.0"},
    };
    for (const auto &[number, code] : kTimeCodes) {
        if (number == id)
            return formatOfCode(code);
    }
    return {builtInFormatShows(id), nullptr};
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
