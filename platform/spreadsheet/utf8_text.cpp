#include "utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace spreadsheet {

namespace {

bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Every character begins with a byte that is no continuation byte (10xxxxxx).
bool isLeadByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

} // namespace

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::size_t utf8Chars(std::string_view utf8)
{
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), isLeadByte));
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (const char byte : utf8)
        units += std::size_t(isLeadByte(byte)) + std::size_t(static_cast<unsigned char>(byte) >= 0xF0);
    return units;
}

std::string_view firstChars(std::string_view utf8, std::size_t chars)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (isLeadByte(utf8[i]) && seen++ == chars)
            return utf8.substr(0, i);
    }
    return utf8;
}

bool isValidUtf8(std::string_view utf8)
{
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = at + utf8.size();
    while (at < end) {
        // Plain ASCII eight bytes at a time.
        if (end - at >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, at, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The length of the sequence, and the range its second byte must lie in so that it is
        // neither an overlong form nor a surrogate nor beyond U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - at < length || at[1] < low || at[1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if ((at[k] & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

} // namespace spreadsheet
