#include "spreadsheet_reader.h"

#include "biff_workbook.h"
#include "cell_text.h"
#include "compound_file.h"
#include "damage_reasons.h"
#include "growing_block.h"
#include "spreadsheet_error.h"
#include "text_formulas.h"
#include "utf8_text.h"
#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <expat.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spreadsheet {

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void failDamaged(const QString &path, const QString &reason)
{
    throw SpreadsheetError(unreadableWorkbookText(path, reason));
}

// What a workbook that a spreadsheet program saved holds at most, with room to spare. A part
// beyond them is damaged, or made to exhaust the reader: it is refused as soon as it passes
// one, before the work or the memory it takes grows past what its bytes are. Every part is
// read by ExpatPart, which checks the first three; the parts that list things count them.
// The bytes of one piece of XML markup (a tag with its attributes, a comment): the longest a
// workbook writes is a list of ranges or a format code, far shorter. Texts between tags are
// bounded by the cells they go into.
constexpr qint64 kLongestMarkup = qint64(1) << 20;
// Elements open inside each other.
constexpr int kDeepestNesting = 256;
// Attributes of one element, with the namespaces it declares: a workbook's root elements
// have a few dozen. Also the attributes a part may declare in a document type declaration,
// which no workbook has.
constexpr int kMostAttributes = 256;
// Sheets a workbook lists, and relationships a part has: a sheet's, and those of the other
// parts of a workbook.
constexpr int kMostSheets = 10000;
constexpr int kMostRelationships = 4 * kMostSheets;
// Cell formats and number formats of the styles.
constexpr int kMostFormats = 65536;

QString markupTooLongReason()
{
    return QStringLiteral("XML中有超过 %1 字节的标记，文件已损坏").arg(kLongestMarkup);
}

QString nestedTooDeepReason()
{
    return QStringLiteral("XML的元素嵌套超过 %1 层，文件已损坏").arg(kDeepestNesting);
}

QString tooManyAttributesReason()
{
    return QStringLiteral("XML的元素有超过 %1 个属性，文件已损坏").arg(kMostAttributes);
}

QString tooManyDeclaredAttributesReason()
{
    return QStringLiteral("XML中声明的属性超过 %1 个，文件已损坏").arg(kMostAttributes);
}

// What `read` gives; a failure whose message does not name the file is told as the file's.
template<typename Read>
auto namingTheFile(const QString &path, Read read)
{
    try {
        return read();
    } catch (const SpreadsheetError &e) {
        if (!e.message().contains(nativePath(path)))
            failDamaged(path, e.message());
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// .xlsx: a zip of XML parts

struct Relationship {
    QString type;
    QString target; // part name inside the zip
};

// A target of a relationship as the name of a part inside the zip: relative to the folder
// of the part that has the relationship, or to the zip's root when it begins with "/".
QString partName(const QString &folder, const QString &target)
{
    return QDir::cleanPath(target.startsWith(u'/') ? target.mid(1) : folder + target);
}

// An attribute's value as text; empty when the attribute is missing.
QString attributeText(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

bool isTrue(const char *value)
{
    return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

// A cell of type "d" holds an ISO 8601 date and time: its text is the date and time as
// written, whatever zone the value names or this computer is in (no zone is looked up).
QString isoDateText(const QString &value)
{
    const QStringView text(value);
    const QDate date = QDate::fromString(text.first(std::min<qsizetype>(10, text.size())), Qt::ISODate);
    if (!date.isValid())
        return value;
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (text.size() == 10)
        return day;
    if (text[10] != u'T')
        return value;
    QStringView clock = text.sliced(11);
    if (clock.endsWith(u'Z'))
        clock.chop(1);
    else if (const qsizetype zone = std::max(clock.lastIndexOf(u'+'), clock.lastIndexOf(u'-')); zone > 0)
        clock.truncate(zone);
    const QTime time = QTime::fromString(clock.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return value;
    return time.msecsSinceStartOfDay() == 0 ? day : day + time.toString(QStringLiteral(" hh:mm:ss"));
}

// One entry of the zip inflated on a thread of its own, a few pieces ahead of the one who
// takes them: next() gives the next piece (empty at the end, or when inflating failed), and
// release() gives it back once it has been used. The entry is closed with the reader.
// Several entries of one zip may be read at a time (a sheet and its shared strings): libzip
// reaches the zip's file through `archive` only, a lock that every use of the zip holds.
class InflatingReader {
public:
    InflatingReader(zip_file_t *file, std::mutex &archive) : m_file(file), m_archive(archive)
    {
        try {
            for (auto &piece : m_pieces)
                piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            close();
            throw SpreadsheetError(QStringLiteral("内存不足，无法读入电子表格"));
        } catch (...) {
            close();
            throw;
        }
    }
    ~InflatingReader()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        close();
    }
    InflatingReader(const InflatingReader &) = delete;
    InflatingReader &operator=(const InflatingReader &) = delete;

    std::string_view next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_filled > 0 || m_done; });
        if (m_filled == 0)
            return {};
        return std::string_view(m_pieces[m_first].get(), m_sizes[m_first]);
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_filled == 0)
                return;
            m_first = (m_first + 1) % kPieces;
            --m_filled;
        }
        m_changed.notify_all();
    }
    bool failed() const
    {
        const std::lock_guard lock(m_mutex);
        return !m_failure.isEmpty() && m_filled == 0;
    }
    QString failure() const
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    static constexpr int kPieces = 4;
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    void run()
    {
        for (;;) {
            int into = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_filled < kPieces || m_stop; });
                if (m_stop)
                    return;
                into = (m_first + m_filled) % kPieces;
            }
            zip_int64_t n = 0;
            QString failure;
            {
                const std::lock_guard zip(m_archive);
                n = zip_fread(m_file, m_pieces[into].get(), kPieceBytes);
                if (n < 0)
                    failure = detail::zipFailureText(zip_file_get_error(m_file));
            }
            {
                const std::lock_guard lock(m_mutex);
                if (n < 0)
                    m_failure = failure;
                if (n <= 0) {
                    m_done = true;
                } else {
                    m_sizes[into] = std::size_t(n);
                    ++m_filled;
                }
            }
            m_changed.notify_all();
            if (n <= 0)
                return;
        }
    }

    void close()
    {
        const std::lock_guard zip(m_archive);
        zip_fclose(m_file);
    }

    zip_file_t *m_file;
    std::mutex &m_archive;
    std::unique_ptr<char[]> m_pieces[kPieces];
    std::size_t m_sizes[kPieces] = {};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_first = 0;  // the piece next() gives
    int m_filled = 0; // pieces inflated and not yet released
    bool m_done = false;
    bool m_stop = false;
    QString m_failure;
    std::thread m_thread;
};

// A streaming expat parse of one part, which keeps to the bounds of every part: markup no
// longer than kLongestMarkup, elements nested kDeepestNesting deep, kMostAttributes
// attributes an element. Subclasses see elements by their local name (the namespace prefix
// cut off) and the text inside them. A handler that throws stops the parse; the exception
// comes out of parseNext() once expat has returned. Documents that declare entities are
// refused: no expansion of any kind happens.
class ExpatPart {
public:
    // Called with the reason of a damaged part and the line it was found on; it throws.
    using Fail = std::function<void(const QString &reason, unsigned long line)>;

    virtual ~ExpatPart()
    {
        m_inflated.reset();
        if (m_parser)
            XML_ParserFree(m_parser);
    }

    // Reads the part out of `file`, which it closes when done (the zip reached under
    // `archive`, see InflatingReader): the part is inflated on a thread of its own while
    // expat parses what came before. `fail` tells what is wrong with the part.
    void open(zip_file_t *file, std::mutex &archive, Fail fail)
    {
        m_fail = std::move(fail);
        m_inflated = std::make_unique<InflatingReader>(file, archive);
        m_parser = XML_ParserCreate("UTF-8");
        if (!m_parser)
            m_fail(QStringLiteral("内存不足"), 0);
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatPart::onStart, &ExpatPart::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatPart::onText);
        XML_SetEntityDeclHandler(m_parser, &ExpatPart::onEntityDecl);
        XML_SetAttlistDeclHandler(m_parser, &ExpatPart::onAttributeDecl);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    // Parses the next piece of the part; false once the whole part is parsed, or the
    // subclass needs no more of it (finish()).
    bool parseNext()
    {
        if (m_parsed || !m_inflated)
            return false;
        const std::string_view piece = m_inflated->next();
        if (m_inflated->failed())
            m_fail(m_inflated->failure(), lineNumber());
        const XML_Status status = XML_Parse(m_parser, piece.data(), int(piece.size()), piece.empty());
        m_inflated->release();
        m_given += qint64(piece.size());
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_refusal.isEmpty())
            m_fail(m_refusal, lineNumber());
        if (m_finished) {
            m_parsed = true;
            return false;
        }
        // Expat holds markup that does not end in the piece given and reads it again from
        // its start with the next piece: markup that grows past any a workbook holds
        // ends the parse before that work grows with the square of its length. Between
        // pieces, expat's position is where what it holds begins.
        if (status == XML_STATUS_OK
            && m_given - qint64(XML_GetCurrentByteIndex(m_parser)) > kLongestMarkup + qint64(piece.size()))
            m_fail(markupTooLongReason(), lineNumber());
        if (status != XML_STATUS_OK) {
            const XML_Error code = XML_GetErrorCode(m_parser);
            const QString reason = m_entityDeclared ? QStringLiteral("含有实体声明")
                                                    : detail::withLibraryDetail(detail::expatErrorReason(code),
                                                                                QString::fromUtf8(XML_ErrorString(code)));
            m_fail(reason, lineNumber());
        }
        m_parsed = piece.empty();
        m_wholeRead = m_parsed; // and with its end, its checksum
        return !m_parsed;
    }

    // A part's checksum is checked only when it is read to its end: what the parse did not
    // need is read all the same.
    void readRest()
    {
        if (m_wholeRead || !m_inflated)
            return;
        while (!m_inflated->next().empty())
            m_inflated->release();
        if (m_inflated->failed())
            m_fail(m_inflated->failure(), lineNumber());
        m_wholeRead = true;
    }

    // The rest of the part, parsed as far as the subclass needs it and read to its end.
    void parseToEnd()
    {
        while (parseNext()) {
        }
        readRest();
    }

protected:
    virtual void start(const char *name, const char **attrs) = 0;
    virtual void end(const char *name) = 0;
    virtual void text(const char *s, int len) = 0;

    // Ends the parse early without an error (the rest of the part is not needed).
    void finish()
    {
        m_finished = true;
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
    }
    // Refuses the part as damaged, for the reason given, once the handler has returned.
    void refuse(const QString &reason)
    {
        m_refusal = reason;
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
    }
    // Refuses the part at once, by throwing; in a handler, that stops the parse.
    void fail(const QString &reason) { m_fail(reason, lineNumber()); }
    unsigned long lineNumber() const { return m_parser ? XML_GetCurrentLineNumber(m_parser) : 0; }

    static const char *localName(const char *name)
    {
        if (name[0] && !name[1])
            return name; // "c", "v", "t": no room for a prefix
        const char *colon = std::strrchr(name, ':');
        return colon ? colon + 1 : name;
    }
    static const char *attribute(const char **attrs, const char *localName)
    {
        for (; *attrs; attrs += 2) {
            if (std::strcmp(ExpatPart::localName(attrs[0]), localName) == 0)
                return attrs[1];
        }
        return nullptr;
    }

private:
    void stopWith(std::exception_ptr error)
    {
        if (!m_error)
            m_error = error;
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL onStart(void *self, const XML_Char *name, const XML_Char **attrs)
    {
        auto *p = static_cast<ExpatPart *>(self);
        if (p->m_stopped)
            return;
        if (++p->m_depth > kDeepestNesting)
            return p->refuse(nestedTooDeepReason());
        // The attributes of the tag, which expat has taken in already, each with its work;
        // beyond the bound the element is not looked at. (Those it adds from declared
        // defaults are bounded with the declarations.)
        if (XML_GetSpecifiedAttributeCount(p->m_parser) > 2 * kMostAttributes)
            return p->refuse(tooManyAttributesReason());
        try {
            p->start(localName(name), attrs);
        } catch (...) {
            p->stopWith(std::current_exception());
        }
    }
    static void XMLCALL onEnd(void *self, const XML_Char *name)
    {
        auto *p = static_cast<ExpatPart *>(self);
        --p->m_depth;
        if (p->m_stopped)
            return;
        try {
            p->end(localName(name));
        } catch (...) {
            p->stopWith(std::current_exception());
        }
    }
    static void XMLCALL onText(void *self, const XML_Char *s, int len)
    {
        auto *p = static_cast<ExpatPart *>(self);
        if (p->m_stopped)
            return;
        try {
            p->text(s, len);
        } catch (...) {
            p->stopWith(std::current_exception());
        }
    }
    static void XMLCALL onEntityDecl(void *self, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                                     const XML_Char *, const XML_Char *, const XML_Char *)
    {
        auto *p = static_cast<ExpatPart *>(self);
        p->m_entityDeclared = true;
        XML_StopParser(p->m_parser, XML_FALSE);
    }
    // Attributes declared with defaults are given to every element of their kind, and each
    // new declaration is compared with those before it: they are bounded as an element's.
    static void XMLCALL onAttributeDecl(void *self, const XML_Char *, const XML_Char *, const XML_Char *,
                                        const XML_Char *, int)
    {
        auto *p = static_cast<ExpatPart *>(self);
        if (++p->m_declaredAttributes > kMostAttributes && p->m_refusal.isEmpty())
            p->refuse(tooManyDeclaredAttributesReason());
    }

    XML_Parser m_parser = nullptr;
    std::unique_ptr<InflatingReader> m_inflated;
    Fail m_fail;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_stopped = false;   // finished, refused or failed: no more events are looked at
    bool m_parsed = false;    // parseNext() has no more to do
    bool m_wholeRead = false; // the part was read to its end
    bool m_entityDeclared = false;
    QString m_refusal;     // a bound the part passed
    int m_depth = 0;       // elements open
    int m_declaredAttributes = 0;
    qint64 m_given = 0;    // bytes given to expat
};

template<typename T>
bool parseInteger(std::string_view s, T &value)
{
    // Most are a few plain digits, as every spreadsheet program writes them.
    if (!s.empty() && s.size() <= 9) {
        std::int32_t digits = 0;
        std::size_t i = 0;
        for (; i < s.size() && unsigned(s[i] - '0') < 10; ++i)
            digits = digits * 10 + (s[i] - '0');
        if (i == s.size() && std::in_range<T>(digits)) {
            value = T(digits);
            return true;
        }
    }
    s = trimmedAscii(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// An attribute's value as a whole number, the same way.
template<typename T>
bool parseInteger(const char *text, T &value)
{
    std::int32_t digits = 0;
    int i = 0;
    for (; i < 9 && unsigned(text[i] - '0') < 10; ++i)
        digits = digits * 10 + (text[i] - '0');
    if (i > 0 && !text[i] && std::in_range<T>(digits)) {
        value = T(digits);
        return true;
    }
    return parseInteger(std::string_view(text), value);
}

bool parseDouble(std::string_view s, double &value)
{
    s = trimmedAscii(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// A number written the way its number text writes it, so that it can be taken as it
// stands: an optional minus sign, plain digits without a leading zero ("0" alone aside),
// an optional fraction that does not end in zero, at most 15 significant digits and not
// below 0.0001 (smaller ones are shown with an exponent).
bool isOwnNumberText(std::string_view s)
{
    std::size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0 || (s[intStart] == '0' && intDigits > 1))
        return false;
    const bool zeroInt = s[intStart] == '0';
    if (i == s.size())
        return intDigits <= 15 && !(zeroInt && intStart == 1); // not "-0"
    if (s[i] != '.' || i + 1 == s.size() || s.back() == '0')
        return false;
    const std::size_t fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i != s.size())
        return false;
    std::size_t significant = intDigits + (s.size() - fracStart);
    if (zeroInt) {
        std::size_t zeros = 0;
        while (s[fracStart + zeros] == '0')
            ++zeros;
        if (zeros >= 4)
            return false;
        significant = s.size() - fracStart - zeros;
    }
    return significant <= 15;
}

// "AB12" -> column 27, row 11 (both from 0), from an attribute's value. False for anything else.
bool parseCellReference(const char *ref, int &row, int &column)
{
    const char *at = ref;
    int col = 0;
    for (; unsigned((*at | 0x20) - 'a') < 26; ++at) { // a letter of either case
        col = col * 26 + ((*at | 0x20) - 'a' + 1);
        if (col > 16384)
            return false;
    }
    if (at == ref || !*at)
        return false;
    int r = 0;
    for (; *at; ++at) {
        if (unsigned(*at - '0') >= 10 || r > 1048576)
            return false;
        r = r * 10 + (*at - '0');
    }
    if (r < 1 || r > 1048576)
        return false;
    row = r - 1;
    column = col - 1;
    return true;
}

// A cell's text as it streams in, refused as soon as it is longer than any cell may be, or
// no longer kept once it is longer than texts are cut to: a small compressed part can
// unpack into a huge text. "_xHHHH_", seven bytes for one character, is the widest form a
// character takes.
void appendCellText(const SheetTableBuilder &builder, std::string &text, const char *s, int len)
{
    const std::size_t kept = builder.keptBytes(7);
    if (text.size() + std::size_t(len) <= kept) {
        text.append(s, std::size_t(len));
        return;
    }
    builder.overlong();
    text.append(s, kept - std::min(kept, text.size()));
}

// The strings of the shared-strings part, each the plain text of its <si>: the text of
// its <t> elements, rich-text runs joined, phonetic hints left out. The part is parsed as
// far as the cells of the sheet need it when they come, and a string goes into the table
// with the first cell that uses it: the strings of a workbook's other sheets, which no cell
// of this one uses, cost no more than their own text. Every string, an empty one too, counts
// as it comes towards the texts a table may hold and its text towards the table's bytes;
// the parse stops at those bounds, and a cell that needs a string past them is refused.
class SharedStrings : public ExpatPart {
public:
    explicit SharedStrings(SheetTableBuilder &builder) : m_builder(builder) {}

    // The cell of the string numbered `index` (from 0); false when the part has no such
    // string.
    bool cell(std::size_t index, SheetTableBuilder::Cell &cell)
    {
        while (index >= m_places.size() && parseNext()) {
        }
        if (index >= m_places.size()) {
            if (!m_full.isEmpty())
                fail(m_full);
            return false;
        }
        std::uint32_t &place = m_places[index];
        if (!(place & kInTable))
            place = kInTable | m_builder.store(keptText(place)).word;
        cell.word = place & ~kInTable;
        return true;
    }

protected:
    void start(const char *name, const char **) override
    {
        if (m_skip > 0) {
            ++m_skip;
        } else if (std::strcmp(name, "si") == 0) {
            m_inItem = true;
            m_text.clear();
        } else if (!m_inItem) {
            return;
        } else if (std::strcmp(name, "t") == 0) {
            m_capture = true;
        } else if (std::strcmp(name, "rPh") == 0) {
            m_skip = 1;
        }
    }
    void end(const char *name) override
    {
        if (m_skip > 0) {
            --m_skip;
        } else if (std::strcmp(name, "t") == 0) {
            m_capture = false;
        } else if (m_inItem && std::strcmp(name, "si") == 0) {
            m_inItem = false;
            if (m_text.find("_x") == std::string::npos) {
                keep(m_text);
            } else {
                const QByteArray decoded = detail::decodeEscapes(QString::fromUtf8(m_text)).toUtf8();
                keep(std::string_view(decoded.constData(), std::size_t(decoded.size())));
            }
        }
    }
    void text(const char *s, int len) override
    {
        if (m_capture && m_skip == 0)
            appendCellText(m_builder, m_text, s, len);
    }

private:
    // A place's top bit: the string is in the table, the place holding its cell word (a
    // text's number below SheetTable::kMaxCells, shifted by the kind's bits, leaves it free).
    // Otherwise the place is where the string's length and its text lie among m_kept, which
    // stays below kMaxTextBytes plus the lengths' bytes.
    static constexpr std::uint32_t kInTable = 0x8000'0000u;

    // Keeps a string as the table would take it (cut to the limits' characters), its length
    // before it in seven-bit groups.
    void keep(std::string_view text)
    {
        if (m_places.size() >= SheetTable::kMaxCells)
            return stopFull(QStringLiteral("共享字符串超过 %1 个，无法读入").arg(SheetTable::kMaxCells));
        text = m_builder.kept(text);
        if (text.empty()) {
            m_places.push_back(kInTable); // the empty cell
            return;
        }
        if (m_textBytes + text.size() > SheetTable::kMaxTextBytes)
            return stopFull(QStringLiteral("共享字符串的文字超过 %1 字节，无法读入").arg(SheetTable::kMaxTextBytes));
        m_textBytes += text.size();
        m_places.push_back(std::uint32_t(m_kept.size()));
        std::size_t length = text.size();
        for (; length >= 0x80; length >>= 7)
            m_kept.push_back(char(0x80 | (length & 0x7F)));
        m_kept.push_back(char(length));
        m_kept.append(text.data(), text.size());
    }
    // No more strings are kept: the strings before are read, a cell that needs one after
    // them is refused for `reason`.
    void stopFull(const QString &reason)
    {
        m_full = reason;
        finish();
    }
    std::string_view keptText(std::uint32_t place) const
    {
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = std::uint8_t(m_kept[place++]);
            length |= std::size_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return std::string_view(m_kept.data() + place, length);
    }

    SheetTableBuilder &m_builder;
    GrowingBlock<std::uint32_t> m_places; // one for each string
    GrowingBlock<char> m_kept;
    std::uint64_t m_textBytes = 0;
    QString m_full; // why no more strings were kept
    std::string m_text;
    bool m_inItem = false;
    bool m_capture = false;
    int m_skip = 0;
};

// The cells of a worksheet part, turned into texts row by row.
class SheetParse : public ExpatPart {
public:
    SheetParse(SheetTableBuilder &builder, SharedStrings &sharedStrings,
               const std::vector<detail::NumberFormat> &styleFormats, bool date1904)
        : m_builder(builder), m_sharedStrings(sharedStrings), m_styleFormats(styleFormats), m_date1904(date1904)
    {
    }

protected:
    enum class Type { Number, Shared, Inline, Str, Error, Bool, Date };

    void start(const char *name, const char **attrs) override
    {
        if (!m_inCell) {
            if (std::strcmp(name, "c") == 0)
                startCell(attrs);
            else if (std::strcmp(name, "row") == 0)
                startRow(attrs);
            return;
        }
        if (m_skip > 0) {
            ++m_skip;
            return;
        }
        if (m_inString) {
            if (std::strcmp(name, "t") == 0)
                m_capture = true;
            else if (std::strcmp(name, "rPh") == 0)
                m_skip = 1;
            ++m_depth;
        } else if (m_depth == 0 && std::strcmp(name, "v") == 0) {
            m_value.clear();
            m_capture = true;
            m_hasValue = true;
            ++m_depth;
        } else if (m_depth == 0 && std::strcmp(name, "is") == 0) {
            m_value.clear();
            m_inString = true;
            m_inlineText = true;
            ++m_depth;
        } else if (m_depth == 0 && std::strcmp(name, "f") == 0) {
            startFormula(attrs);
            ++m_depth;
        } else {
            m_skip = 1; // extensions
        }
    }

    void end(const char *name) override
    {
        if (!m_inCell) {
            if (std::strcmp(name, "sheetData") == 0)
                finish();
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (m_depth == 0) {
            endCell(); // </c>
            return;
        }
        --m_depth;
        m_capture = false;
        if (m_inFormula)
            endFormula();
        if (m_depth == 0)
            m_inString = false;
    }

    void text(const char *s, int len) override
    {
        if (m_capture && m_skip == 0)
            appendCellText(m_builder, m_value, s, len);
        else if (m_inFormula && m_formula.size() <= kLongestFormula)
            m_formula.append(s, std::size_t(len));
    }

private:
    // Formulas are not read past this many bytes: they are no longer in any workbook.
    static constexpr std::size_t kLongestFormula = 65536;

    // A cell's <f>: its formula, or the shared one it takes part in (given in full in the
    // first of its cells, by its number in the others).
    void startFormula(const char **attrs)
    {
        m_hasFormula = true;
        m_inFormula = true;
        m_formula.clear();
        const char *type = attribute(attrs, "t");
        const char *index = attribute(attrs, "si");
        m_sharedFormula = -1;
        if (type && std::strcmp(type, "shared") == 0 && index && !parseInteger(index, m_sharedFormula))
            m_sharedFormula = -1;
        m_tableFormula = type && std::strcmp(type, "dataTable") == 0;
    }

    void endFormula()
    {
        m_inFormula = false;
        // The first cell of a shared formula: whether it gives text is kept for the others.
        if (m_sharedFormula >= 0 && !m_formula.empty())
            m_sharedGivesText[m_sharedFormula] = formulaGivesText();
    }

    // Whether the cell's formula gives text, so that a number as its result is none.
    bool formulaGivesText() const
    {
        if (m_tableFormula || m_formula.size() > kLongestFormula)
            return false;
        if (m_formula.empty()) {
            const auto shared = m_sharedGivesText.find(m_sharedFormula);
            return shared != m_sharedGivesText.end() && shared->second;
        }
        return detail::formulaTextGivesText(m_formula);
    }

    void goToRow(int r)
    {
        if (!m_builder.beginRow(r))
            fail(QStringLiteral("行的次序不对"));
        if (r != m_row)
            m_nextColumn = 0;
        m_row = r;
    }

    void startRow(const char **attrs)
    {
        const char *r = attribute(attrs, "r");
        int number = m_row + 2;
        if (r && *r && (!parseInteger(r, number) || number < 1 || number > 1048576))
            fail(QStringLiteral("行号 %1 无效").arg(QString::fromUtf8(r)));
        goToRow(number - 1);
    }

    void startCell(const char **attrs)
    {
        const char *ref = nullptr;
        const char *type = nullptr;
        const char *style = nullptr;
        for (const char **a = attrs; *a; a += 2) {
            const char *n = localName(a[0]);
            if (n[0] == 'r' && n[1] == 0)
                ref = a[1];
            else if (n[0] == 't' && n[1] == 0)
                type = a[1];
            else if (n[0] == 's' && n[1] == 0)
                style = a[1];
        }
        m_column = m_nextColumn;
        if (ref && *ref) {
            int refRow = 0;
            if (!parseCellReference(ref, refRow, m_column))
                fail(QStringLiteral("单元格地址 %1 无效").arg(QString::fromUtf8(ref)));
            if (refRow != m_row)
                goToRow(refRow);
        } else if (m_row < 0) {
            goToRow(0);
        }
        if (m_column >= 16384)
            fail(QStringLiteral("列数超过 16384"));

        m_type = Type::Number;
        if (type && type[0] == 's' && !type[1]) {
            m_type = Type::Shared;
        } else if (type) {
            const std::string_view t(type);
            if (t == "inlineStr")
                m_type = Type::Inline;
            else if (t == "str")
                m_type = Type::Str;
            else if (t == "e")
                m_type = Type::Error;
            else if (t == "b")
                m_type = Type::Bool;
            else if (t == "d")
                m_type = Type::Date;
        }
        m_style = 0;
        if (style && !parseInteger(style, m_style))
            m_style = 0;
        m_value.clear();
        m_inCell = true;
        m_inString = false;
        m_inlineText = false;
        m_hasFormula = false;
        m_inFormula = false;
        m_formula.clear();
        m_sharedFormula = -1;
        m_tableFormula = false;
        m_hasValue = false;
        m_capture = false;
        m_depth = 0;
        m_skip = 0;
    }

    void setText(const std::string &utf8, bool decode)
    {
        if (decode && utf8.find("_x") != std::string::npos)
            m_builder.setCell(m_column, m_builder.storeText(detail::decodeEscapes(QString::fromUtf8(utf8))));
        else
            m_builder.setCell(m_column, utf8);
    }

    void endCell()
    {
        m_inCell = false;
        m_nextColumn = m_column + 1;
        if (m_inlineText) {
            setText(m_value, true);
            return;
        }
        // A formula never calculated has no value, or an empty one; only a text result
        // may be empty.
        if (m_hasFormula && m_value.empty() && (!m_hasValue || m_type != Type::Str)) {
            m_builder.setCell(m_column, m_builder.error({}));
            return;
        }
        switch (m_type) {
        case Type::Shared: {
            std::size_t index = 0;
            SheetTableBuilder::Cell shared;
            if (m_value.empty())
                m_builder.setCell(m_column, SheetTableBuilder::Cell{});
            else if (!parseInteger(std::string_view(m_value), index) || !m_sharedStrings.cell(index, shared))
                fail(QStringLiteral("共享字符串 %1 不存在").arg(QString::fromUtf8(m_value)));
            else
                m_builder.setCell(m_column, shared);
            return;
        }
        case Type::Inline:
            setText(m_value, false);
            return;
        case Type::Str:
            setText(m_value, true);
            return;
        case Type::Error: {
            const std::string_view text = trimmedAscii(m_value);
            m_builder.setCell(m_column, m_builder.error(text.empty() ? kUnknownErrorText : text));
            return;
        }
        case Type::Bool:
            if (m_value.empty())
                m_builder.setCell(m_column, SheetTableBuilder::Cell{});
            else
                m_builder.setCell(m_column, logical(trimmedAscii(m_value) == "1"));
            return;
        case Type::Date:
            m_builder.setCell(m_column, m_builder.storeText(isoDateText(QString::fromUtf8(m_value))));
            return;
        case Type::Number:
            break;
        }
        if (m_hasFormula && formulaGivesText()) {
            m_builder.setCell(m_column, m_builder.error({})); // a number is no result of it
            return;
        }
        if (m_value.empty()) {
            m_builder.setCell(m_column, SheetTableBuilder::Cell{}); // a formatted empty cell
            return;
        }
        static const detail::NumberFormat general;
        const detail::NumberFormat &format = m_style >= 0 && std::size_t(m_style) < m_styleFormats.size()
                                                 ? m_styleFormats[std::size_t(m_style)]
                                                 : general;
        const detail::FormatShows shows = format.shows;
        if (shows == detail::FormatShows::Number) {
            if (SheetTableBuilder::Cell cell; m_builder.shortPlainNumber(m_value, cell)) {
                m_builder.setCell(m_column, cell);
                return;
            }
            if (isOwnNumberText(m_value)) {
                m_builder.setCell(m_column, m_builder.plainNumber(m_value));
                return;
            }
        }
        double number = 0;
        if (!parseDouble(m_value, number)) {
            m_builder.setCell(m_column, m_value);
            return;
        }
        m_builder.setCell(m_column, shows != detail::FormatShows::Number ? m_builder.dateSerial(number, m_date1904, format)
                                                                         : m_builder.number(number));
    }

    // TRUE and FALSE, each stored once.
    SheetTableBuilder::Cell logical(bool value)
    {
        SheetTableBuilder::Cell &cell = m_logical[value];
        if (cell.word == 0)
            cell = m_builder.store(value ? "TRUE" : "FALSE");
        return cell;
    }

    SheetTableBuilder &m_builder;
    SharedStrings &m_sharedStrings;
    const std::vector<detail::NumberFormat> &m_styleFormats;
    const bool m_date1904;

    int m_row = -1;
    int m_nextColumn = 0;
    // The cell being read.
    bool m_inCell = false;
    int m_column = 0;
    Type m_type = Type::Number;
    int m_style = 0;
    std::string m_value;
    bool m_inString = false;  // inside <is>
    bool m_inlineText = false;
    bool m_hasFormula = false; // an <f> came
    bool m_inFormula = false;  // inside <f>
    std::string m_formula;
    int m_sharedFormula = -1;  // the number of the shared formula the cell takes part in
    bool m_tableFormula = false; // a data table's
    std::unordered_map<int, bool> m_sharedGivesText;
    bool m_hasValue = false;   // a <v> came
    bool m_capture = false;   // inside <v>, or <t> of <is>
    int m_depth = 0;          // elements open inside <c>
    int m_skip = 0;           // elements open inside one that is skipped
    SheetTableBuilder::Cell m_logical[2];
};

// The relationships of one part (a _rels/*.rels part) by their Id, each target as a part
// name; those that lead outside the zip are left out.
class RelationshipsParse : public ExpatPart {
public:
    explicit RelationshipsParse(const QString &sourceFolder) : m_sourceFolder(sourceFolder) {}

    QHash<QString, Relationship> relationships;

protected:
    void start(const char *name, const char **attrs) override
    {
        if (std::strcmp(name, "Relationship") != 0)
            return;
        if (++m_count > kMostRelationships)
            return refuse(QStringLiteral("关系超过 %1 个，文件已损坏").arg(kMostRelationships));
        if (const char *mode = attribute(attrs, "TargetMode"); mode && std::strcmp(mode, "External") == 0)
            return;
        relationships.insert(attributeText(attribute(attrs, "Id")),
                             {attributeText(attribute(attrs, "Type")),
                              partName(m_sourceFolder, attributeText(attribute(attrs, "Target")))});
    }
    void end(const char *) override {}
    void text(const char *, int) override {}

private:
    QString m_sourceFolder;
    int m_count = 0;
};

// The workbook part: its date system and its worksheets, in its order, found through its
// relationships (chart sheets and the like, which hold no cells, left out).
class WorkbookParse : public ExpatPart {
public:
    explicit WorkbookParse(const QHash<QString, Relationship> &relationships) : m_relationships(relationships) {}

    bool date1904 = false;
    QStringList sheetNames;
    QStringList sheetParts;

protected:
    void start(const char *name, const char **attrs) override
    {
        if (std::strcmp(name, "workbookPr") == 0) {
            date1904 = isTrue(attribute(attrs, "date1904"));
        } else if (std::strcmp(name, "sheet") == 0) {
            if (++m_sheets > kMostSheets)
                return refuse(QStringLiteral("工作簿列出的工作表超过 %1 个，文件已损坏").arg(kMostSheets));
            const auto rel = m_relationships.constFind(attributeText(attribute(attrs, "id")));
            if (rel == m_relationships.constEnd() || !rel->type.endsWith(u"/worksheet"))
                return;
            sheetNames.append(attributeText(attribute(attrs, "name")));
            sheetParts.append(rel->target);
        }
    }
    void end(const char *) override {}
    void text(const char *, int) override {}

private:
    const QHash<QString, Relationship> &m_relationships;
    int m_sheets = 0;
};

// The styles part: the number format of each cell format (<xf> of <cellXfs>), by the
// format's number, built in or given by a <numFmt>.
class StylesParse : public ExpatPart {
public:
    // The number formats of the cell formats, in their order.
    std::vector<detail::NumberFormat> styleFormats() const
    {
        std::vector<detail::NumberFormat> formats;
        formats.reserve(m_xfFormats.size());
        for (int id : m_xfFormats) {
            const auto user = m_userFormats.constFind(id);
            formats.push_back(user != m_userFormats.constEnd() ? user.value() : detail::builtInFormat(id));
        }
        return formats;
    }

protected:
    void start(const char *name, const char **attrs) override
    {
        if (std::strcmp(name, "numFmt") == 0) {
            if (++m_numberFormats > kMostFormats)
                return tooMany();
            m_userFormats.insert(number(attribute(attrs, "numFmtId")),
                                 detail::formatOfCode(attributeText(attribute(attrs, "formatCode"))));
        } else if (std::strcmp(name, "cellXfs") == 0) {
            m_inCellXfs = true;
        } else if (m_inCellXfs && std::strcmp(name, "xf") == 0) {
            if (m_xfFormats.size() >= std::size_t(kMostFormats))
                return tooMany();
            m_xfFormats.push_back(number(attribute(attrs, "numFmtId")));
        }
    }
    void end(const char *name) override
    {
        if (std::strcmp(name, "cellXfs") == 0)
            m_inCellXfs = false;
    }
    void text(const char *, int) override {}

private:
    void tooMany() { refuse(QStringLiteral("单元格格式超过 %1 个，文件已损坏").arg(kMostFormats)); }
    // A format's number; 0 (General) when it has none.
    static int number(const char *text)
    {
        int value = 0;
        return text && parseInteger(text, value) ? value : 0;
    }

    QHash<int, detail::NumberFormat> m_userFormats; // by numFmtId
    std::vector<int> m_xfFormats;
    bool m_inCellXfs = false;
    int m_numberFormats = 0;
};

class XlsxBook {
public:
    explicit XlsxBook(const QString &path) : m_path(path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString reason = detail::zipFailureText(&ze);
            zip_error_fini(&ze);
            failDamaged(path, reason);
        }
        try {
            readStructure();
        } catch (...) {
            zip_discard(m_zip);
            throw;
        }
    }
    ~XlsxBook() { zip_discard(m_zip); }

    QStringList sheetNames() const { return m_sheetNames; }

    SheetTable readSheet(int index, const SheetLimits &limits) const
    {
        SheetTableBuilder builder(limits);
        std::vector<detail::NumberFormat> styleFormats;
        if (!m_stylesPart.isEmpty()) {
            StylesParse styles;
            parsePart(m_stylesPart, false, styles);
            styleFormats = styles.styleFormats();
        }
        // The shared strings are read along with the sheet, as its cells need them.
        SharedStrings sharedStrings(builder);
        if (!m_sharedStringsPart.isEmpty())
            openPart(m_sharedStringsPart, false, sharedStrings);
        readCells(m_sheetParts.at(index), builder, sharedStrings, styleFormats);
        sharedStrings.readRest();
        return builder.finish();
    }

private:
    // Opens a part for `parse`; false when the zip does not hold it and it may be missing.
    bool openPart(const QString &part, bool required, ExpatPart &parse) const
    {
        zip_file_t *file = nullptr;
        {
            const std::lock_guard zip(m_zipLock);
            const zip_int64_t index = zip_name_locate(m_zip, part.toUtf8().constData(), ZIP_FL_NOCASE);
            if (index < 0) {
                if (required)
                    failDamaged(m_path, QStringLiteral("缺少 %1").arg(part));
                return false;
            }
            file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
            if (!file)
                failDamaged(m_path, detail::zipFailureText(zip_get_error(m_zip)));
        }
        parse.open(file, m_zipLock, [this, part](const QString &reason, unsigned long line) {
            failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(line).arg(reason));
        });
        return true;
    }

    // The whole part, through `parse`.
    void parsePart(const QString &part, bool required, ExpatPart &parse) const
    {
        if (openPart(part, required, parse))
            parse.parseToEnd();
    }

    static QString folderOf(const QString &part)
    {
        const qsizetype slash = part.lastIndexOf(u'/');
        return slash < 0 ? QString() : part.left(slash + 1);
    }

    QHash<QString, Relationship> readRelationships(const QString &part, const QString &sourceFolder) const
    {
        RelationshipsParse rels(sourceFolder);
        parsePart(part, false, rels);
        return rels.relationships;
    }

    void readStructure()
    {
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const Relationship &rel : readRelationships(QStringLiteral("_rels/.rels"), QString())) {
            if (rel.type.endsWith(u"/officeDocument"))
                workbookPart = rel.target;
        }
        const QString folder = folderOf(workbookPart);
        const QString relsPart = folder + QStringLiteral("_rels/")
                                 + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
        const QHash<QString, Relationship> rels = readRelationships(relsPart, folder);
        for (const Relationship &rel : rels) {
            if (rel.type.endsWith(u"/sharedStrings"))
                m_sharedStringsPart = rel.target;
            else if (rel.type.endsWith(u"/styles"))
                m_stylesPart = rel.target;
        }

        WorkbookParse workbook(rels);
        parsePart(workbookPart, true, workbook);
        m_date1904 = workbook.date1904;
        m_sheetNames = workbook.sheetNames;
        m_sheetParts = workbook.sheetParts;
    }

    void readCells(const QString &part, SheetTableBuilder &builder, SharedStrings &sharedStrings,
                   const std::vector<detail::NumberFormat> &styleFormats) const
    {
        SheetParse parse(builder, sharedStrings, styleFormats, m_date1904);
        parsePart(part, true, parse);
    }

    QString m_path;
    zip_t *m_zip = nullptr;
    // Held by every use of the zip: the sheet and its shared strings are read at a time.
    mutable std::mutex m_zipLock;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    bool m_date1904 = false;
};

// ---------------------------------------------------------------------------------------
// .xls: BIFF records in a compound file

// The bytes of the file at `path`. A file that cannot be read fails with the reason in Chinese.
QByteArray wholeFile(const QString &path)
{
    QByteArray bytes;
    int error = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
            bytes.reserve(qsizetype(info.st_size));
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            bytes.append(chunk, qsizetype(n));
        }
        ::close(fd);
    }
    if (error != 0)
        failDamaged(path, QStringLiteral("读取文件时出错（%1）").arg(Shell::errorText(error)));
    return bytes;
}

// The workbook is read from the file once, when it is opened: a file saved again while its
// sheets are read cannot give some cells of the old workbook and some of the new one.
class XlsBook {
public:
    explicit XlsBook(const QString &path)
    {
        namingTheFile(path, [&] {
            std::optional<QByteArray> stream;
            {
                const detail::CompoundFile container(wholeFile(path));
                stream = container.stream(u"Workbook");
                if (!stream)
                    stream = container.stream(u"Book"); // Excel 5.0/95
            }
            if (!stream)
                failDamaged(path, QStringLiteral("文件中没有工作簿"));
            m_workbook = std::make_unique<detail::BiffWorkbook>(std::move(*stream));
            m_sheetNames = m_workbook->sheetNames();
        });
    }

    QStringList sheetNames() const { return m_sheetNames; }

    SheetTable readSheet(int index, const SheetLimits &limits) const
    {
        SheetTableBuilder builder(limits);
        int row = -1;
        for (const detail::BiffCell &cell : m_workbook->cells(index, builder)) {
            if (int(cell.row) != row) {
                row = int(cell.row);
                builder.beginRow(row);
            }
            builder.setCell(int(cell.column), cell.cell);
        }
        return builder.finish();
    }

private:
    std::unique_ptr<detail::BiffWorkbook> m_workbook;
    QStringList m_sheetNames;
};

} // namespace

// ---------------------------------------------------------------------------------------

struct SpreadsheetReader::Impl {
    QString path;
    Format format = Format::Xlsx;
    std::unique_ptr<XlsxBook> xlsx;
    std::unique_ptr<XlsBook> xls;
};

SpreadsheetReader::SpreadsheetReader(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw SpreadsheetError(QStringLiteral("无法打开文件：%1").arg(nativePath(path)));
    const QByteArray magic = file.read(8);
    file.close();

    static const QByteArray kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (magic == kCompoundFile) {
        d->format = Format::Xls;
        d->xls = std::make_unique<XlsBook>(path);
    } else if (magic.startsWith("PK\x03\x04") || magic.startsWith("PK\x05\x06")) {
        d->format = Format::Xlsx;
        d->xlsx = std::make_unique<XlsxBook>(path);
    } else {
        throw SpreadsheetError(QStringLiteral("%1 不是 Excel 工作簿（.xls 或 .xlsx）").arg(nativePath(path)));
    }
}

SpreadsheetReader::~SpreadsheetReader() = default;

QString SpreadsheetReader::path() const
{
    return d->path;
}

SpreadsheetReader::Format SpreadsheetReader::format() const
{
    return d->format;
}

QStringList SpreadsheetReader::sheetNames() const
{
    return d->xls ? d->xls->sheetNames() : d->xlsx->sheetNames();
}

SheetTable SpreadsheetReader::readSheet(int index, const SheetLimits &limits) const
{
    const qsizetype sheets = sheetNames().size();
    if (sheets == 0)
        failDamaged(d->path, QStringLiteral("工作簿中没有工作表"));
    if (index < 0 || index >= sheets)
        throw SpreadsheetError(QStringLiteral("Excel 工作簿 %1 中没有第 %2 个工作表")
                                   .arg(nativePath(d->path))
                                   .arg(index + 1));
    // The table's limits say what passed them; the message names the file as well.
    return namingTheFile(d->path, [&] { return d->xls ? d->xls->readSheet(index, limits) : d->xlsx->readSheet(index, limits); });
}

} // namespace spreadsheet
