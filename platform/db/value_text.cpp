/*
 * Turns numbers and UTF-16 text into plain bytes and strips control characters from texts. The two
 * harder conversions have a way out for values they can't handle: realText() returns -1 so that
 * the caller converts, while utf8Text() calls Qt's encoder itself. The number functions write no
 * terminating zero, so the returned length alone marks the end. The filters for UTF-16 and UTF-8
 * share one test, isDroppedControl().
 */
#include "value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace db {

int integerText(qint64 value, char *buf)
{
    return int(std::to_chars(buf, buf + kNumberTextSize, value).ptr - buf);
}

int realText(double value, char *buf)
{
    // Also catches -0.0, which compares equal to 0 and so comes out without a sign.
    if (value == 0) {
        buf[0] = '0';
        return 1;
    }
    if (!std::isnormal(value))
        return -1; // infinities, NaN, and subnormals, whose spacing is coarser

    // The shortest digits that read back as the value. With at most 15 of them they are also
    // the value rounded to 15 digits (a double's spacing is finer than 15 digits' half-step),
    // which is what the 'g' format with 15 digits shows, trailing zeros dropped.
    char sci[kNumberTextSize];
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (r.ec != std::errc())
        return -1;
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[20];
    int count = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    // The sum 0.1 + 0.2 needs 17 digits (0.30000000000000004), so it is left to the caller.
    if (count > 15 || p == r.ptr)
        return -1;
    int exponent = 0;
    // from_chars() takes a minus but no plus, so "e+16" is read from the 1 and "e-05" from the
    // minus.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);

    char *out = buf;
    if (negative)
        *out++ = '-';
    // Exponents from -4 to 14 are written out in full, others in scientific form with at least two
    // exponent digits: 1.5e-7 becomes 1.5e-07.
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, std::size_t(count - 1));
            out += count - 1;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e < 10)
            *out++ = '0';
        out = std::to_chars(out, buf + kNumberTextSize, e).ptr;
    } else if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // 0.00123 has the digits 123 and exponent -3, so two zeros follow the point.
        for (int i = 0; i < -exponent - 1; ++i)
            *out++ = '0';
        std::memcpy(out, digits, std::size_t(count));
        out += count;
    } else {
        const int whole = exponent + 1;
        // 1500 has the digits 15 and exponent 3: four places, the last two filled with zeros. 12.5
        // has exponent 1, which leaves the 5 for after the point.
        for (int i = 0; i < whole; ++i)
            *out++ = i < count ? digits[i] : '0';
        if (count > whole) {
            *out++ = '.';
            std::memcpy(out, digits + whole, std::size_t(count - whole));
            out += count - whole;
        }
    }
    return int(out - buf);
}

void utf8Text(QStringView text, std::string &out)
{
    // Three bytes a unit is the worst case, as a surrogate pair takes four bytes for two units.
    // The loop relies on this and checks for no room.
    out.resize(std::size_t(text.size()) * 3);
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    const char16_t *src = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = src + text.size();
    while (src < end) {
        const char32_t u = *src++;
        if (u < 0x80) {
            *dst++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *dst++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *dst++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u >= 0xE000) {
            *dst++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *dst++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && src < end && *src >= 0xDC00 && *src < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (*src++ - 0xDC00);
            *dst++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *dst++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *dst++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            // A lone surrogate: Qt's own encoder decides what stands for it.
            const QByteArray bytes = text.toUtf8();
            // The whole text was encoded anew, so this replaces what the loop had written so far.
            out.assign(bytes.constData(), std::size_t(bytes.size()));
            return;
        }
    }
    out.resize(std::size_t(dst - reinterpret_cast<unsigned char *>(out.data())));
}

bool hasDroppedControls(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isDroppedControl(c.unicode()); });
}

QString withoutDroppedControls(QString text)
{
    // A text with nothing to drop goes back as it came.
    if (hasDroppedControls(text))
        text.removeIf([](QChar c) { return isDroppedControl(c.unicode()); });
    return text;
}

bool hasDroppedControls(std::string_view utf8)
{
    return std::any_of(utf8.begin(), utf8.end(), [](char c) { return isDroppedControl(static_cast<unsigned char>(c)); });
}

std::string withoutDroppedControls(std::string_view utf8)
{
    std::string kept;
    kept.reserve(utf8.size());
    std::copy_if(utf8.begin(), utf8.end(), std::back_inserter(kept),
                 [](char c) { return !isDroppedControl(static_cast<unsigned char>(c)); });
    return kept;
}

} // namespace db
