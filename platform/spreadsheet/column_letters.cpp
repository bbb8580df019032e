#include "column_letters.h"

namespace spreadsheet {

QString columnLetters(int n)
{
    if (n < 1)
        return {};
    // Bijective base 26: there is no zero digit, Z stands for 26.
    QString letters;
    while (n > 0) {
        const int digit = (n - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        n = (n - 1) / 26;
    }
    return letters;
}

QString rangeText(int rows, int columns)
{
    if (rows < 1 || columns < 1)
        return {};
    return QStringLiteral("A1:") + columnLetters(columns) + QString::number(rows);
}

} // namespace spreadsheet
