#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A part of a zip package (an .xlsx) as bytes; empty when the file or the part is missing.
QByteArray ZipEntry(const QString &path, const char *name);

// A cell of a written worksheet as the file holds it: a number cell or a text cell (inline,
// shared or formula string), its value as written, and the number format of its style
// ("General" when it has none; the code of a built-in or user format otherwise).
struct XlsxCell {
    enum Kind { Number, Text } kind = Text;
    QString value;
    QString numberFormat;
};

// The cells of the workbook's first worksheet by reference ("B2"); cells without a value are
// left out.
QMap<QString, XlsxCell> ReadXlsxCells(const QString &path);
