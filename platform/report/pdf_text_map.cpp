/*
 * Mends the text maps of a finished PDF by appending to it. The file is mapped into memory, its
 * cross-reference table is read, and the /ToUnicode references lead to the streams that are
 * decoded into code-to-text maps. An entry whose character is not among the shown ones gets the
 * shown character drawn with the same glyph, and the maps changed that way are written as an
 * incremental update behind the old bytes, so the offsets in the old table stay valid. The parsers
 * give up at the first thing they do not expect; the map concerned, or the whole file, is then
 * left alone.
 */
#include "pdf_text_map.h"

#include "shell/shell.h"

#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <bitset>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace report {

namespace {

// A text map: the text of each character code (glyph of the font subset) it names.
using TextMap = std::map<quint32, QString>;

// The file's cross-reference table and trailer, as the engine writes them at its end.
struct Trailer {
    qint64 xref = 0;             // where the table starts
    // Entries marked f keep their 0, and readTextMapObject refuses a number whose offset is 0.
    std::vector<qint64> objects; // each object's offset, by number; 0 for none
    qint64 size = 0;
    // Copied with their keys, as in "/Root 1 0 R", so that updateSection can paste them into the
    // new trailer. The last two stay empty when the old trailer lacks them.
    QByteArray root, info, id;   // the entries as written
};

// A text map stream found in the file.
struct TextMapObject {
    // Number and generation are written again unchanged in the update: the fonts' references then
    // lead to the new object without the fonts being touched.
    int number = 0;
    int generation = 0;
    TextMap map;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

qsizetype skipSpace(QByteArrayView data, qsizetype at)
{
    // Gives data.size() when nothing but space is left, so callers compare with the size before
    // they read a byte.
    while (at < data.size() && isSpace(data[at]))
        ++at;
    return at;
}

// A non-negative integer at `at`; nothing when there is none.
std::optional<qint64> readNumber(QByteArrayView data, qsizetype &at)
{
    const qsizetype start = at;
    qint64 value = 0;
    // Stopping at 18 digits keeps the value below 10^18, which a qint64 holds; further digits stay
    // unread at `at`.
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && at - start < 18)
        value = value * 10 + (data[at++] - '0');
    if (at == start)
        return std::nullopt;
    return value;
}

std::optional<Trailer> readTrailer(QByteArrayView file)
{
    const QByteArrayView tail = file.last(std::min<qsizetype>(file.size(), 1024));
    // The last mark counts, since a file with updates carries one for each of them.
    const qsizetype mark = tail.lastIndexOf(QByteArrayView("startxref"));
    if (mark < 0)
        return std::nullopt;
    qsizetype at = skipSpace(tail, mark + 9);
    const std::optional<qint64> xref = readNumber(tail, at);
    // The offset has to land on the word xref itself. A cross-reference stream begins with an
    // object number instead and is turned away here.
    if (!xref || *xref >= file.size() || !file.sliced(*xref).startsWith(QByteArrayView("xref")))
        return std::nullopt;
    Trailer t;
    t.xref = *xref;
    at = *xref + 4;
    // Sections of entries "offset generation n|f", until the trailer.
    for (;;) {
        at = skipSpace(file, at);
        if (at >= file.size())
            return std::nullopt;
        if (file.sliced(at).startsWith(QByteArrayView("trailer")))
            break;
        const std::optional<qint64> first = readNumber(file, at);
        at = skipSpace(file, at);
        const std::optional<qint64> count = readNumber(file, at);
        // Also the way out when something other than a number stands here. The cap bounds the
        // memory that the resize below can ask for.
        if (!first || !count || *first + *count > 10'000'000)
            return std::nullopt;
        // A section "0 5" covers objects 0 to 4 and needs five places; a later section with lower
        // numbers must not shrink the table.
        if (qsizetype(t.objects.size()) < *first + *count)
            t.objects.resize(std::size_t(*first + *count));
        for (qint64 i = 0; i < *count; ++i) {
            at = skipSpace(file, at);
            const std::optional<qint64> offset = readNumber(file, at);
            at = skipSpace(file, at);
            const std::optional<qint64> generation = readNumber(file, at);
            at = skipSpace(file, at);
            if (!offset || !generation || at >= file.size())
                return std::nullopt;
            // In an f entry the first number is the next free object, not an offset, so it is not
            // stored.
            if (file[at++] == 'n')
                t.objects[std::size_t(*first + i)] = *offset;
        }
    }
    const qsizetype open = file.indexOf(QByteArrayView("<<"), at);
    const qsizetype close = open < 0 ? -1 : file.indexOf(QByteArrayView(">>"), open);
    if (close < 0)
        return std::nullopt;
    const QString dict = QString::fromLatin1(file.sliced(open + 2, close - open - 2));
    // An update of an update, or an encrypted file, is not the engine's plain output.
    if (dict.contains(QStringLiteral("/Prev")) || dict.contains(QStringLiteral("/Encrypt")))
        return std::nullopt;
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression root(QStringLiteral("/Root\\s+\\d+\\s+\\d+\\s+R"));
    static const QRegularExpression info(QStringLiteral("/Info\\s+\\d+\\s+\\d+\\s+R"));
    static const QRegularExpression id(QStringLiteral("/ID\\s*\\[[^\\]]*\\]"));
    const QRegularExpressionMatch sizeMatch = size.match(dict);
    const QRegularExpressionMatch rootMatch = root.match(dict);
    // The new trailer cannot do without these two; /Info and /ID are optional.
    if (!sizeMatch.hasMatch() || !rootMatch.hasMatch())
        return std::nullopt;
    t.size = sizeMatch.captured(1).toLongLong();
    t.root = rootMatch.captured().toLatin1();
    t.info = info.match(dict).captured().toLatin1();
    t.id = id.match(dict).captured().toLatin1();
    return t;
}

// The text of a hexadecimal string of UTF-16 units; nothing when it is none.
std::optional<QString> hexText(QByteArrayView hex)
{
    if (hex.size() % 4 != 0)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex.toByteArray());
    if (bytes.size() * 2 != hex.size())
        return std::nullopt;
    QString text;
    // High byte first: 65 87 becomes U+6587. The casts to uchar matter, as a negative char would
    // fill the upper bits with ones. A surrogate pair simply becomes two units.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    return text;
}

// The tokens of a text map that matter: <hex> strings, [ and ], and words.
class CMapTokens {
public:
    // The tokens are views into data, which must outlive them.
    explicit CMapTokens(QByteArrayView data) : m_data(data) {}

    // The next token, empty at the end.
    QByteArrayView next()
    {
        m_at = skipSpace(m_data, m_at);
        if (m_at >= m_data.size())
            return {};
        const qsizetype start = m_at;
        const char c = m_data[m_at];
        if (c == '<') {
            const qsizetype end = m_data.indexOf('>', m_at);
            // An unclosed string takes the rest of the data, and isHex refuses it for want of a
            // '>'. A dictionary's "<<" is also cut at the first '>', which does no damage because
            // readTextMap skips tokens outside its sections.
            m_at = end < 0 ? m_data.size() : end + 1;
        } else if (c == '[' || c == ']') {
            ++m_at;
        } else {
            // The first character is none of those that stop the loop, so a word has at least one
            // character and the reader moves on.
            while (m_at < m_data.size() && !isSpace(m_data[m_at]) && m_data[m_at] != '<' && m_data[m_at] != '['
                   && m_data[m_at] != ']')
                ++m_at;
        }
        return m_data.sliced(start, m_at - start);
    }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

bool isHex(QByteArrayView token)
{
    return token.size() >= 2 && token.front() == '<' && token.back() == '>';
}

std::optional<quint32> hexCode(QByteArrayView token)
{
    // Ten characters are the brackets and eight digits, as much as a quint32 holds. An empty <>
    // passes here and fails in toUInt.
    if (!isHex(token) || token.size() > 10)
        return std::nullopt;
    bool ok = false;
    const quint32 code = token.sliced(1, token.size() - 2).toByteArray().toUInt(&ok, 16);
    return ok ? std::optional(code) : std::nullopt;
}

std::optional<QString> hexToText(QByteArrayView token)
{
    return isHex(token) ? hexText(token.sliced(1, token.size() - 2)) : std::nullopt;
}

// The codes and texts of a text map's bfchar and bfrange sections; nothing when it cannot be
// read.
std::optional<TextMap> readTextMap(QByteArrayView data)
{
    TextMap map;
    CMapTokens tokens(data);
    for (QByteArrayView token = tokens.next(); !token.isEmpty(); token = tokens.next()) {
        if (token == QByteArrayView("beginbfchar")) {
            // When the data ends inside a section, next() gives an empty token; hexCode refuses
            // it, which ends the loop instead of letting it spin.
            for (token = tokens.next(); token != QByteArrayView("endbfchar"); token = tokens.next()) {
                const std::optional<quint32> code = hexCode(token);
                const std::optional<QString> text = hexToText(tokens.next());
                if (!code || !text)
                    return std::nullopt;
                map[*code] = *text;
            }
        } else if (token == QByteArrayView("beginbfrange")) {
            for (token = tokens.next(); token != QByteArrayView("endbfrange"); token = tokens.next()) {
                const std::optional<quint32> low = hexCode(token);
                const std::optional<quint32> high = hexCode(tokens.next());
                // Keeps one range to at most 65536 entries, whatever bounds the file states.
                if (!low || !high || *high < *low || *high - *low > 0xFFFF)
                    return std::nullopt;
                token = tokens.next();
                if (token == QByteArrayView("[")) {
                    // The array form has one text for each code from low to high, and the bracket
                    // must close right after the last.
                    for (quint32 code = *low; code <= *high; ++code) {
                        const std::optional<QString> text = hexToText(tokens.next());
                        if (!text)
                            return std::nullopt;
                        map[code] = *text;
                    }
                    if (tokens.next() != QByteArrayView("]"))
                        return std::nullopt;
                } else {
                    // Consecutive codes, consecutive texts: the last unit counts up.
                    std::optional<QString> text = hexToText(token);
                    if (!text || text->isEmpty())
                        return std::nullopt;
                    // For <0003> <0005> <0041>, code 3 gets A, 4 gets B and 5 gets C. The text is
                    // stored before it is counted up.
                    for (quint32 code = *low; code <= *high; ++code) {
                        map[code] = *text;
                        (*text)[text->size() - 1] = QChar(char16_t(text->back().unicode() + 1));
                    }
                }
            }
        }
    }
    return map;
}

QByteArray writeTextMap(const TextMap &map)
{
    // Ranges that were read come out as single bfchar entries, since a mended character breaks the
    // run of consecutive texts. Codes have four digits to match the codespace <0000> <FFFF>.
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n";
    // At most 100 entries a section.
    auto it = map.begin();
    while (it != map.end()) {
        // The section is gathered first because its count stands before it: 250 entries give
        // sections of 100, 100 and 50.
        QByteArray section;
        int n = 0;
        for (; it != map.end() && n < 100; ++it, ++n) {
            QByteArray text;
            // Written unit by unit, so a surrogate pair becomes eight digits, which hexText reads
            // back as the same two units.
            for (const QChar c : it->second)
                text += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            section += '<' + QByteArray::number(it->first, 16).rightJustified(4, '0') + "> <" + text + ">\n";
        }
        out += QByteArray::number(n) + " beginbfchar\n" + section + "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

// The text map stream of object `number`; nothing when it is not one laid out as expected.
std::optional<TextMapObject> readTextMapObject(QByteArrayView file, const Trailer &t, int number)
{
    if (number <= 0 || std::size_t(number) >= t.objects.size() || t.objects[std::size_t(number)] <= 0
        || t.objects[std::size_t(number)] >= file.size())
        return std::nullopt;
    qsizetype at = t.objects[std::size_t(number)];
    // The number standing at the offset must be the one asked for; a missing number compares
    // unequal as well.
    if (readNumber(file, at) != number)
        return std::nullopt;
    at = skipSpace(file, at);
    const std::optional<qint64> generation = readNumber(file, at);
    at = skipSpace(file, at);
    if (!generation || at >= file.size() || !file.sliced(at).startsWith(QByteArrayView("obj")))
        return std::nullopt;
    const qsizetype open = file.indexOf(QByteArrayView("<<"), at);
    const qsizetype close = open < 0 ? -1 : file.indexOf(QByteArrayView(">>"), open);
    // `at` is still on the word obj, so the dictionary has to open within 16 bytes of it. A "<<"
    // farther on may belong to another object.
    if (open < 0 || close < 0 || open - at > 16)
        return std::nullopt;
    // The length written into the dictionary itself (a reference to another object is not
    // how the engine writes its text maps).
    static const QRegularExpression lengthEntry(QStringLiteral("^\\s*/Length\\s+(\\d+)\\s*$"));
    const QRegularExpressionMatch length = lengthEntry.match(QString::fromLatin1(file.sliced(open + 2, close - open - 2)));
    // The pattern allows no entry besides /Length. A stream with a /Filter fails it, so compressed
    // bytes are not taken for a text map.
    if (!length.hasMatch())
        return std::nullopt;
    at = skipSpace(file, close + 2);
    if (at >= file.size() || !file.sliced(at).startsWith(QByteArrayView("stream")))
        return std::nullopt;
    at += 6;
    if (at < file.size() && file[at] == '\r')
        ++at;
    // The data starts after a line feed, with or without a carriage return before it; a carriage
    // return alone is refused.
    if (at >= file.size() || file[at] != '\n')
        return std::nullopt;
    ++at;
    const qint64 size = length.captured(1).toLongLong();
    // Compared by subtraction, as at + size could overflow with a huge length.
    if (size > file.size() - at)
        return std::nullopt;
    std::optional<TextMap> map = readTextMap(file.sliced(at, size));
    if (!map)
        return std::nullopt;
    return TextMapObject{number, int(*generation), std::move(*map)};
}

// The objects that the fonts name as their text maps.
std::vector<int> textMapNumbers(QByteArrayView file)
{
    std::vector<int> numbers;
    const QByteArrayView key("/ToUnicode");
    // Searches the raw bytes instead of walking the objects. A chance hit inside a stream still
    // has to pass the checks of readTextMapObject.
    for (qsizetype at = file.indexOf(key); at >= 0; at = file.indexOf(key, at + key.size())) {
        qsizetype p = skipSpace(file, at + key.size());
        const std::optional<qint64> number = readNumber(file, p);
        // Fonts may share a text map; listing it twice would put the object into the update twice.
        // The cap keeps the number within an int.
        if (number && *number < 10'000'000 && std::find(numbers.begin(), numbers.end(), int(*number)) == numbers.end())
            numbers.push_back(int(*number));
    }
    return numbers;
}

// Which shown character a font draws with the glyph of a look-alike.
class ShownCharacters {
public:
    ShownCharacters(const std::vector<QFont> &fonts, QStringView shown) : m_fonts(fonts)
    {
        for (const QChar c : shown)
            m_shown.set(c.unicode());
        for (char16_t digit = u'0'; digit <= u'9'; ++digit) // page counts
            m_shown.set(digit);
    }

    bool isShown(char16_t c) const { return m_shown.test(c); }

    // The shown character drawn with the glyph that one of the fonts draws `lookAlike` with;
    // nothing when no font draws it so.
    std::optional<char16_t> drawnAs(char16_t lookAlike)
    {
        // The fonts are opened at the first character that is not shown, so a file without any
        // does not pay for it.
        prepare();
        for (const Font &font : m_glyphs) {
            const QList<quint32> glyph = font.raw.glyphIndexesForString(QString(QChar(lookAlike)));
            // Glyph 0 stands for a missing character. Accepting it would make all characters that
            // a font lacks look alike.
            if (glyph.size() == 1 && glyph[0] != 0)
                if (auto it = font.shownByGlyph.find(glyph[0]); it != font.shownByGlyph.end())
                    return it.value();
        }
        return std::nullopt;
    }

private:
    struct Font {
        QRawFont raw;
        QHash<quint32, char16_t> shownByGlyph; // the lowest shown character drawn with each glyph
    };

    void prepare()
    {
        if (m_prepared)
            return;
        // Set before the work, so that it is done once even when no font turns out usable.
        m_prepared = true;
        QString shown;
        // Surrogates are left out because a pair may become one glyph, and the loop below relies
        // on glyphs[i] belonging to shown[i].
        for (std::size_t c = 1; c < m_shown.size(); ++c)
            if (m_shown.test(c) && !QChar::isSurrogate(char32_t(c)))
                shown.append(QChar(char16_t(c)));
        for (const QFont &f : m_fonts) {
            Font font{QRawFont::fromFont(f), {}};
            if (!font.raw.isValid())
                continue;
            const QList<quint32> glyphs = font.raw.glyphIndexesForString(shown);
            if (glyphs.size() != shown.size())
                continue;
            // The characters run upwards, so the first to claim a glyph is the lowest and later
            // ones do not displace it.
            for (qsizetype i = 0; i < shown.size(); ++i)
                if (glyphs[i] != 0 && !font.shownByGlyph.contains(glyphs[i]))
                    font.shownByGlyph.insert(glyphs[i], shown[i].unicode());
            m_glyphs.push_back(std::move(font));
        }
    }

    // Held by reference: the caller's vector must outlive this object.
    const std::vector<QFont> &m_fonts;
    std::bitset<0x10000> m_shown;
    bool m_prepared = false;
    std::vector<Font> m_glyphs;
};

// Puts the shown characters in place of look-alikes; true when anything changed.
bool mend(TextMap &map, ShownCharacters &shown)
{
    bool changed = false;
    for (auto &[code, text] : map) {
        // Left as they are: the missing glyph's code 0, texts of several units such as ligatures,
        // and characters the pages really show, even if they are look-alikes of others.
        if (code == 0 || text.size() != 1 || text[0].isSurrogate() || shown.isShown(text[0].unicode()))
            continue;
        // With 文 shown, an entry of U+2F42 becomes U+6587 if a font draws both with one glyph;
        // otherwise it stays.
        if (const std::optional<char16_t> drawn = shown.drawnAs(text[0].unicode())) {
            text = QString(QChar(*drawn));
            changed = true;
        }
    }
    return changed;
}

// The mended text maps as an update at the end of the file: the objects anew, a
// cross-reference section for them and a trailer pointing back to the one before.
QByteArray updateSection(const std::vector<TextMapObject> &mended, const Trailer &t, qint64 fileSize, bool endsInNewline)
{
    QByteArray out;
    // Keeps the first object off the file's last line. The byte counts in the offsets: in a file
    // of 5000 bytes the object then starts at 5001.
    if (!endsInNewline)
        out += '\n';
    std::vector<std::pair<int, qint64>> offsets;
    qint64 size = t.size;
    for (const TextMapObject &o : mended) {
        // Taken before the object is added, so it points at the object's number, counted from the
        // start of the whole file.
        offsets.emplace_back(o.number, fileSize + out.size());
        const QByteArray stream = writeTextMap(o.map);
        // /Length covers the stream alone; the line feed before endstream is not part of it.
        out += QByteArray::number(o.number) + ' ' + QByteArray::number(o.generation) + " obj\n<< /Length "
             + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream\nendobj\n";
        // /Size must exceed the highest object number.
        size = std::max<qint64>(size, o.number + 1);
    }
    const qint64 xref = fileSize + out.size();
    out += "xref\n";
    // Each object gets a subsection of its own, so the numbers need not be consecutive. An entry
    // has to be exactly 20 bytes: 10 digits, a space, 5 digits, and " n " with the line feed.
    for (std::size_t i = 0; i < mended.size(); ++i)
        out += QByteArray::number(offsets[i].first) + " 1\n" + QByteArray::number(offsets[i].second).rightJustified(10, '0') + ' '
             + QByteArray::number(mended[i].generation).rightJustified(5, '0') + " n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n" + t.root + "\n";
    if (!t.info.isEmpty())
        out += t.info + "\n";
    if (!t.id.isEmpty())
        out += t.id + "\n";
    // Readers take the new table first and find the objects it does not name through /Prev.
    out += "/Prev " + QByteArray::number(t.xref) + "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool append(const QString &path, const QByteArray &bytes)
{
    // The offsets in bytes were computed from the size read earlier, so the file must not have
    // grown since.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = Shell::writeAll(fd, bytes.constData(), bytes.size());
    // A delayed write error may show up only on closing, so it counts as a failure.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

bool mendPdfTextMaps(const QString &path, const std::vector<QFont> &fonts, QStringView shown)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = file.size();
    std::vector<TextMapObject> mended;
    std::optional<Trailer> trailer;
    bool endsInNewline = true;
    {
        uchar *mapped = fileSize > 0 ? file.map(0, fileSize) : nullptr;
        // An empty file cannot be mapped but has nothing to mend either, which is success; a
        // failed mapping of any other file is an error.
        if (!mapped)
            return fileSize > 0 ? false : true;
        // The mapping ends with this block, before the file is appended to. What is used
        // afterwards, the trailer and the mended maps, holds copies and no views into it.
        const auto unmap = qScopeGuard([&] { file.unmap(mapped); });
        const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), fileSize);
        trailer = readTrailer(bytes);
        // This also covers a file mended before: its newest trailer has a /Prev, so a second run
        // adds nothing.
        if (!trailer)
            return true;
        endsInNewline = bytes.back() == '\n' || bytes.back() == '\r';
        ShownCharacters characters(fonts, shown);
        for (const int number : textMapNumbers(bytes)) {
            std::optional<TextMapObject> object = readTextMapObject(bytes, *trailer, number);
            if (object && mend(object->map, characters))
                mended.push_back(std::move(*object));
        }
    }
    file.close();
    if (mended.empty())
        return true;
    return append(path, updateSection(mended, *trailer, fileSize, endsInNewline));
}

} // namespace report
