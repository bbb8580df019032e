#pragma once

#include <QFont>
#include <QString>

#include <vector>

namespace report {

// Qt's PDF engine writes the text map (ToUnicode) of each font it embeds by looking each glyph
// drawn up backwards in the font's character map, where the lowest code point wins. Where a
// font draws a common character and a look-alike of a lower code point with one glyph, the
// text reads back as the look-alike: 文 as the radical ⽂, 页 as ⻚, 胶 as 㬵, a space as a tab,
// so that a search for the word finds nothing. This puts back, for each such glyph, the
// character of `shown` (the texts the pages show) that one of `fonts` draws with it; the PDF
// at path gets the mended text maps as an update appended to it. False when the file cannot
// be read or written; a file with nothing to mend, or not laid out as the engine writes it,
// is left as it is.
bool mendPdfTextMaps(const QString &path, const std::vector<QFont> &fonts, QStringView shown);

} // namespace report
