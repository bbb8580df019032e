#include "utf8_text.h"

#include <algorithm>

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

} // namespace spreadsheet
