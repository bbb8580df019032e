#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Workbooks put together by hand, for sheets no spreadsheet program would write.

// Writes a zip holding the given parts.
void WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts);

// An .xlsx of one worksheet whose <sheetData> holds `sheetData`, with the shared strings
// given (each the text of one <si>; none: no shared-strings part).
void WriteSheetWorkbook(const QString &path, const QByteArray &sheetData, const QList<QByteArray> &sharedStrings = {});
