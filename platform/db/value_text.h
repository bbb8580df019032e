#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace db {

// Texts of numbers as the data sets show them, written as ASCII into a buffer of at least
// kNumberTextSize bytes; each returns the text's length.
constexpr int kNumberTextSize = 40;
int integerText(qint64 value, char *buf);
// The same text as QString::number(value, 'g', 15); -1 where it cannot tell it without
// Qt's own conversion (values needing more than 15 significant digits, infinities, NaN,
// subnormals).
int realText(double value, char *buf);

// A text as UTF-8 into `out`, the same bytes as QString::toUtf8() gives.
void utf8Text(QStringView text, std::string &out);

// Stored texts hold no control characters: U+0000-U+0008, U+000B, U+000C, U+000E-U+001F and
// U+007F are dropped wherever a text comes in (typed, pasted, imported). Tab and the line
// breaks (U+0009, U+000A, U+000D) stay.
constexpr bool isDroppedControl(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F;
}
bool hasDroppedControls(QStringView text);
QString withoutDroppedControls(QString text);
// The same for UTF-8, where each of them is one byte that is never part of another character.
bool hasDroppedControls(std::string_view utf8);
std::string withoutDroppedControls(std::string_view utf8);

} // namespace db
