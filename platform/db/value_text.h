#pragma once

#include <QStringView>
#include <string>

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

} // namespace db
