#pragma once

#include <cstddef>
#include <string_view>

// Measuring and trimming UTF-8 texts where they lie, without making strings of them.
namespace spreadsheet {

// The text without the ASCII blanks at either end: space, tab, line feed, vertical tab, form
// feed and carriage return, the ones QString::trimmed() takes away among ASCII characters.
std::string_view trimmedAscii(std::string_view text);

// Characters (code points) of a UTF-8 text, as the database's length() counts them.
std::size_t utf8Chars(std::string_view utf8);

// UTF-16 units of a UTF-8 text: one per character, two for one beyond the BMP.
std::size_t utf16Length(std::string_view utf8);

// The first `chars` characters of a UTF-8 text.
std::string_view firstChars(std::string_view utf8, std::size_t chars);

} // namespace spreadsheet
