#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

// Zips of parts made of pieces repeated many times, for workbooks of hundreds of megabytes
// of XML that take a few megabytes on disk and no time to make: the compressed data is put
// together directly (the first copy of a piece as it is, the others as copies of it), not
// compressed.

// `bytes`, `times` times over.
struct RepeatedPiece {
    QByteArray bytes;
    quint64 times = 1;
};
Q_DECLARE_METATYPE(RepeatedPiece)

// A part: its pieces one after the other.
using RepeatedPart = QList<RepeatedPiece>;

// Writes a zip of the given parts (each below 4 GiB unpacked), with their checksums.
void WriteRepeatedZip(const QString &path, const QList<QPair<QString, RepeatedPart>> &parts);
