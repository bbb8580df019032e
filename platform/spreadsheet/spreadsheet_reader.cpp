#include "spreadsheet_reader.h"

#include "biff_workbook.h"
#include "cell_text.h"
#include "compound_file.h"
#include "damage_reasons.h"
#include "spreadsheet_error.h"
#include "text_formulas.h"
#include "utf8_text.h"
#include "shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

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
// one, before the work or the memory it takes grows past what its bytes are.
// The bytes of one piece of XML markup (a tag with its attributes, a comment): the longest a
// workbook writes is a list of ranges or a format code, far shorter. Texts between tags are
// bounded by the cells they go into.
constexpr qint64 kLongestMarkup = qint64(1) << 20;
// Elements open inside each other.
constexpr int kDeepestNesting = 256;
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

// One entry of the zip as a sequential device, so that the XML is parsed as it is
// inflated and never held whole in memory.
class ZipEntryDevice : public QIODevice {
public:
    explicit ZipEntryDevice(zip_file_t *file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~ZipEntryDevice() override
    {
        close();
        zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }

    // Reads what is left of the entry, so that its checksum is checked (at its end); false
    // when the entry is damaged, failure() saying why.
    bool readToEnd()
    {
        char rest[16384];
        zip_int64_t n;
        while ((n = zip_fread(m_file, rest, sizeof rest)) > 0) {
        }
        if (n < 0)
            m_failure = detail::zipFailureText(zip_file_get_error(m_file));
        return m_failure.isEmpty();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failure = detail::zipFailureText(zip_file_get_error(m_file));
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    QString m_failure;
};

// Qt's XML reader over one small part of the zip, fed with the part piece by piece so that
// the bounds hold: markup that grows past the longest, or elements nested too deep, end the
// reading with refusal() saying why.
class PartXmlReader {
public:
    explicit PartXmlReader(ZipEntryDevice &device) : m_device(device) {}

    QXmlStreamReader &xml() { return m_xml; }
    const QXmlStreamReader &xml() const { return m_xml; }
    bool atEnd() const { return m_xml.atEnd() || !m_refusal.isEmpty(); }
    QString refusal() const { return m_refusal; }

    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_partRead)
                return counted(token);
            // The part goes on: more of it, unless what is held without a token passes the
            // longest markup.
            if (m_sinceToken > kLongestMarkup) {
                m_refusal = markupTooLongReason();
                return QXmlStreamReader::Invalid;
            }
            const qint64 n = m_device.read(m_piece, sizeof m_piece);
            if (n <= 0)
                m_partRead = true; // the premature end is the part's (or the device's failure)
            else
                m_xml.addData(QByteArray(m_piece, n));
            m_sinceToken += std::max<qint64>(n, 0);
        }
    }

private:
    QXmlStreamReader::TokenType counted(QXmlStreamReader::TokenType token)
    {
        m_sinceToken = 0;
        if (token == QXmlStreamReader::StartElement && ++m_depth > kDeepestNesting) {
            m_refusal = nestedTooDeepReason();
            return QXmlStreamReader::Invalid;
        }
        if (token == QXmlStreamReader::EndElement)
            --m_depth;
        return token;
    }

    ZipEntryDevice &m_device;
    QXmlStreamReader m_xml;
    char m_piece[65536];
    qint64 m_sinceToken = 0;
    int m_depth = 0;
    bool m_partRead = false;
    QString m_refusal;
};

struct Relationship {
    QString type;
    QString target; // part name inside the zip
};

// The attribute of that local name, whatever its namespace prefix.
QStringView attribute(const QXmlStreamAttributes &attributes, QStringView localName)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

bool isTrue(QStringView value)
{
    return value == u"1" || value == u"true";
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
// release() gives it back once it has been used.
class InflatingReader {
public:
    explicit InflatingReader(zip_file_t *file) : m_file(file)
    {
        for (auto &piece : m_pieces)
            piece = std::make_unique<char[]>(kPieceBytes);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            throw SpreadsheetError(QStringLiteral("内存不足，无法读入电子表格"));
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
            const zip_int64_t n = zip_fread(m_file, m_pieces[into].get(), kPieceBytes);
            {
                const std::lock_guard lock(m_mutex);
                if (n < 0)
                    m_failure = detail::zipFailureText(zip_file_get_error(m_file));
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

    zip_file_t *m_file;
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

// A streaming expat parse of one part. Subclasses see elements by their local name (the
// namespace prefix cut off) and the text inside them. A handler that throws stops the
// parse; the exception comes out of parse() once expat has returned. Documents that
// declare entities are refused: no expansion of any kind happens.
class ExpatPart {
public:
    virtual ~ExpatPart() = default;

protected:
    virtual void start(const char *name, const char **attrs) = 0;
    virtual void end(const char *name) = 0;
    virtual void text(const char *s, int len) = 0;

    // Ends the parse early without an error (the rest of the part is not needed).
    void finish()
    {
        m_finished = true;
        XML_StopParser(m_parser, XML_FALSE);
    }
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

public:
    // Parses the whole entry; `fail` is called (and must throw) with the reason of a
    // damaged part.
    template<typename Fail>
    void parse(zip_file_t *file, Fail fail)
    {
        struct Closer {
            XML_Parser p;
            ~Closer() { XML_ParserFree(p); }
        };
        m_parser = XML_ParserCreate("UTF-8");
        if (!m_parser)
            fail(QStringLiteral("内存不足"), 0);
        Closer closer{m_parser};
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatPart::onStart, &ExpatPart::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatPart::onText);
        XML_SetEntityDeclHandler(m_parser, &ExpatPart::onEntityDecl);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);

        // The part is inflated on a thread of its own while expat parses what came before.
        InflatingReader inflated(file);
        for (;;) {
            const std::string_view piece = inflated.next();
            if (inflated.failed())
                fail(inflated.failure(), lineNumber());
            const XML_Status status = XML_Parse(m_parser, piece.data(), int(piece.size()), piece.empty());
            inflated.release();
            m_given += qint64(piece.size());
            if (m_error)
                std::rethrow_exception(m_error);
            if (!m_refusal.isEmpty())
                fail(m_refusal, lineNumber());
            if (m_finished)
                break;
            // Expat holds markup that does not end in the piece given and reads it again from
            // its start with the next piece: markup that grows past any a workbook holds
            // ends the parse before that work grows with the square of its length.
            if (status == XML_STATUS_OK && m_given - m_lastEvent > kLongestMarkup + qint64(piece.size()))
                fail(markupTooLongReason(), lineNumber());
            if (status != XML_STATUS_OK) {
                const XML_Error code = XML_GetErrorCode(m_parser);
                const QString reason = m_entityDeclared
                                           ? QStringLiteral("含有实体声明")
                                           : detail::withLibraryDetail(detail::expatErrorReason(code),
                                                                       QString::fromUtf8(XML_ErrorString(code)));
                fail(reason, lineNumber());
            }
            if (piece.empty())
                return; // the whole part was read, and with its end its checksum
        }
        // A part's checksum is checked only when it is read to its end: the rest that the
        // parse did not need is read all the same.
        while (!inflated.next().empty())
            inflated.release();
        if (inflated.failed())
            fail(inflated.failure(), lineNumber());
    }

private:
    void stopWith(std::exception_ptr error)
    {
        if (!m_error)
            m_error = error;
        XML_StopParser(m_parser, XML_FALSE);
    }
    // Where the parse has got to: each event is noted, so that what expat holds without
    // one is known.
    void noteEvent() { m_lastEvent = qint64(XML_GetCurrentByteIndex(m_parser)); }

    static void XMLCALL onStart(void *self, const XML_Char *name, const XML_Char **attrs)
    {
        auto *p = static_cast<ExpatPart *>(self);
        p->noteEvent();
        if (p->m_error || p->m_finished || !p->m_refusal.isEmpty())
            return;
        if (++p->m_depth > kDeepestNesting) {
            p->m_refusal = nestedTooDeepReason();
            XML_StopParser(p->m_parser, XML_FALSE);
            return;
        }
        try {
            p->start(localName(name), attrs);
        } catch (...) {
            p->stopWith(std::current_exception());
        }
    }
    static void XMLCALL onEnd(void *self, const XML_Char *name)
    {
        auto *p = static_cast<ExpatPart *>(self);
        p->noteEvent();
        --p->m_depth;
        if (p->m_error || p->m_finished || !p->m_refusal.isEmpty())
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
        p->noteEvent();
        if (p->m_error || p->m_finished || !p->m_refusal.isEmpty())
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

    XML_Parser m_parser = nullptr;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_entityDeclared = false;
    QString m_refusal;     // a bound the part passed
    int m_depth = 0;       // elements open
    qint64 m_given = 0;    // bytes given to expat
    qint64 m_lastEvent = 0; // where the last event began
};

template<typename T>
bool parseInteger(std::string_view s, T &value)
{
    s = trimmedAscii(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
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

// "AB12" -> column 27, row 11 (both from 0). False for anything else.
bool parseCellReference(std::string_view ref, int &row, int &column)
{
    std::size_t i = 0;
    int col = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        if (col > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    for (std::size_t k = i; k < ref.size(); ++k) {
        if (ref[k] < '0' || ref[k] > '9' || r > 1048576)
            return false;
        r = r * 10 + (ref[k] - '0');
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
// its <t> elements, rich-text runs joined, phonetic hints left out.
class SharedStringsParse : public ExpatPart {
public:
    SharedStringsParse(SheetTableBuilder &builder, std::vector<SheetTableBuilder::Cell> &strings)
        : m_builder(builder), m_strings(strings)
    {
    }

protected:
    void start(const char *name, const char **attrs) override
    {
        if (m_skip > 0) {
            ++m_skip;
        } else if (std::strcmp(name, "si") == 0) {
            m_inItem = true;
            m_text.clear();
        } else if (!m_inItem) {
            if (std::strcmp(name, "sst") == 0) {
                unsigned count = 0;
                if (const char *c = attribute(attrs, "uniqueCount"); c && parseInteger(c, count))
                    m_strings.reserve(std::min<unsigned>(count, 1u << 24));
            }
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
            if (m_text.find("_x") == std::string::npos)
                m_strings.push_back(m_builder.store(m_text));
            else
                m_strings.push_back(m_builder.storeText(detail::decodeEscapes(QString::fromUtf8(m_text))));
        }
    }
    void text(const char *s, int len) override
    {
        if (m_capture && m_skip == 0)
            appendCellText(m_builder, m_text, s, len);
    }

private:
    SheetTableBuilder &m_builder;
    std::vector<SheetTableBuilder::Cell> &m_strings;
    std::string m_text;
    bool m_inItem = false;
    bool m_capture = false;
    int m_skip = 0;
};

// The cells of a worksheet part, turned into texts row by row.
class SheetParse : public ExpatPart {
public:
    using BadSheet = std::function<void(const QString &why, unsigned long line)>;

    SheetParse(SheetTableBuilder &builder, const std::vector<SheetTableBuilder::Cell> &sharedStrings,
               const std::vector<detail::NumberFormat> &styleFormats, bool date1904, BadSheet badSheet)
        : m_builder(builder), m_sharedStrings(sharedStrings), m_styleFormats(styleFormats), m_date1904(date1904),
          m_badSheet(std::move(badSheet))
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

    void bad(const QString &why) { m_badSheet(why, lineNumber()); }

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
        if (type && std::strcmp(type, "shared") == 0 && index && !parseInteger(std::string_view(index), m_sharedFormula))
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
            bad(QStringLiteral("行的次序不对"));
        if (r != m_row)
            m_nextColumn = 0;
        m_row = r;
    }

    void startRow(const char **attrs)
    {
        const char *r = attribute(attrs, "r");
        int number = m_row + 2;
        if (r && *r && (!parseInteger(std::string_view(r), number) || number < 1 || number > 1048576))
            bad(QStringLiteral("行号 %1 无效").arg(QString::fromUtf8(r)));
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
                bad(QStringLiteral("单元格地址 %1 无效").arg(QString::fromUtf8(ref)));
            if (refRow != m_row)
                goToRow(refRow);
        } else if (m_row < 0) {
            goToRow(0);
        }
        if (m_column >= 16384)
            bad(QStringLiteral("列数超过 16384"));

        m_type = Type::Number;
        if (type) {
            const std::string_view t(type);
            if (t == "s")
                m_type = Type::Shared;
            else if (t == "inlineStr")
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
        if (style && !parseInteger(std::string_view(style), m_style))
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
            if (m_value.empty())
                m_builder.setCell(m_column, SheetTableBuilder::Cell{});
            else if (!parseInteger(std::string_view(m_value), index) || index >= m_sharedStrings.size())
                bad(QStringLiteral("共享字符串 %1 不存在").arg(QString::fromUtf8(m_value)));
            else
                m_builder.setCell(m_column, m_sharedStrings[index]);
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
        if (shows == detail::FormatShows::Number && isOwnNumberText(m_value)) {
            m_builder.setCell(m_column, m_builder.plainNumber(m_value));
            return;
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
    const std::vector<SheetTableBuilder::Cell> &m_sharedStrings;
    const std::vector<detail::NumberFormat> &m_styleFormats;
    const bool m_date1904;
    BadSheet m_badSheet;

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
        std::vector<SheetTableBuilder::Cell> sharedStrings;
        std::vector<detail::NumberFormat> styleFormats;
        if (!m_sharedStringsPart.isEmpty())
            readSharedStrings(builder, sharedStrings);
        if (!m_stylesPart.isEmpty())
            readStyles(styleFormats);
        readCells(m_sheetParts.at(index), builder, sharedStrings, styleFormats);
        return builder.finish();
    }

private:
    // Opens a part; nullptr when the zip does not hold it and it may be missing.
    std::unique_ptr<ZipEntryDevice> openPart(const QString &name, bool required) const
    {
        zip_file_t *file = openEntry(name, required);
        return file ? std::make_unique<ZipEntryDevice>(file) : nullptr;
    }

    // The same as a zip entry, for expat.
    zip_file_t *openEntry(const QString &name, bool required) const
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (required)
                failDamaged(m_path, QStringLiteral("缺少 %1").arg(name));
            return nullptr;
        }
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            failDamaged(m_path, detail::zipFailureText(zip_get_error(m_zip)));
        return file;
    }

    [[noreturn]] void failPart(const QString &part, const PartXmlReader &reader, const QString &reason) const
    {
        failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(reader.xml().lineNumber()).arg(reason));
    }

    [[noreturn]] void failXml(const QString &part, const PartXmlReader &reader, const ZipEntryDevice &device) const
    {
        const QXmlStreamReader &xml = reader.xml();
        if (!reader.refusal().isEmpty())
            failPart(part, reader, reader.refusal());
        failPart(part, reader,
                 device.failure().isEmpty()
                     ? detail::withLibraryDetail(detail::xmlReaderErrorReason(xml.error()), xml.errorString())
                     : device.failure());
    }

    // After the XML of a part was read: its failure, or else the rest of the part read for
    // its checksum.
    void endPart(const QString &part, const PartXmlReader &reader, ZipEntryDevice &device) const
    {
        if (reader.xml().hasError() || !reader.refusal().isEmpty())
            failXml(part, reader, device);
        if (!device.readToEnd())
            failDamaged(m_path, QStringLiteral("%1：%2").arg(part, device.failure()));
    }

    static QString folderOf(const QString &part)
    {
        const qsizetype slash = part.lastIndexOf(u'/');
        return slash < 0 ? QString() : part.left(slash + 1);
    }

    static QString resolve(const QString &folder, const QString &target)
    {
        QString name = target.startsWith(u'/') ? target.mid(1) : folder + target;
        name = QDir::cleanPath(name);
        return name;
    }

    QHash<QString, Relationship> readRelationships(const QString &part, const QString &sourceFolder) const
    {
        QHash<QString, Relationship> rels;
        auto device = openPart(part, false);
        if (!device)
            return rels;
        PartXmlReader reader(*device);
        const QXmlStreamReader &xml = reader.xml();
        int count = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            if (++count > kMostRelationships)
                failPart(part, reader, QStringLiteral("关系超过 %1 个，文件已损坏").arg(kMostRelationships));
            const auto attrs = xml.attributes();
            if (attribute(attrs, u"TargetMode") == u"External")
                continue;
            rels.insert(attribute(attrs, u"Id").toString(),
                        {attribute(attrs, u"Type").toString(),
                         resolve(sourceFolder, attribute(attrs, u"Target").toString())});
        }
        endPart(part, reader, *device);
        return rels;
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

        auto device = openPart(workbookPart, true);
        PartXmlReader reader(*device);
        const QXmlStreamReader &xml = reader.xml();
        int sheets = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                m_date1904 = isTrue(attribute(xml.attributes(), u"date1904"));
            } else if (xml.name() == u"sheet") {
                if (++sheets > kMostSheets)
                    failPart(workbookPart, reader, QStringLiteral("工作簿列出的工作表超过 %1 个，文件已损坏").arg(kMostSheets));
                const auto attrs = xml.attributes();
                const auto rel = rels.constFind(attribute(attrs, u"id").toString());
                if (rel == rels.constEnd() || !rel->type.endsWith(u"/worksheet"))
                    continue; // chart sheets and the like hold no cells
                m_sheetNames.append(attribute(attrs, u"name").toString());
                m_sheetParts.append(rel->target);
            }
        }
        endPart(workbookPart, reader, *device);
    }

    void parsePart(const QString &part, bool required, ExpatPart &parse) const
    {
        zip_file_t *file = openEntry(part, required);
        if (!file)
            return;
        struct Closer {
            zip_file_t *f;
            ~Closer() { zip_fclose(f); }
        } closer{file};
        parse.parse(file, [&](const QString &reason, unsigned long line) {
            failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(line).arg(reason));
        });
    }

    void readSharedStrings(SheetTableBuilder &builder, std::vector<SheetTableBuilder::Cell> &strings) const
    {
        SharedStringsParse parse(builder, strings);
        parsePart(m_sharedStringsPart, false, parse);
    }

    void readStyles(std::vector<detail::NumberFormat> &styleFormats) const
    {
        auto device = openPart(m_stylesPart, false);
        if (!device)
            return;
        QHash<int, detail::NumberFormat> userFormats; // by numFmtId
        std::vector<int> xfFormats;
        bool inCellXfs = false;
        int numberFormats = 0;
        PartXmlReader reader(*device);
        const QXmlStreamReader &xml = reader.xml();
        const auto tooMany = [&] {
            failPart(m_stylesPart, reader, QStringLiteral("单元格格式超过 %1 个，文件已损坏").arg(kMostFormats));
        };
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            } else if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt") {
                    if (++numberFormats > kMostFormats)
                        tooMany();
                    const auto attrs = xml.attributes();
                    userFormats.insert(attribute(attrs, u"numFmtId").toInt(),
                                       detail::formatOfCode(attribute(attrs, u"formatCode")));
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    if (xfFormats.size() >= std::size_t(kMostFormats))
                        tooMany();
                    xfFormats.push_back(attribute(xml.attributes(), u"numFmtId").toInt());
                }
            }
        }
        endPart(m_stylesPart, reader, *device);
        styleFormats.reserve(xfFormats.size());
        for (int id : xfFormats) {
            const auto user = userFormats.constFind(id);
            styleFormats.push_back(user != userFormats.constEnd() ? user.value() : detail::builtInFormat(id));
        }
    }

    void readCells(const QString &part, SheetTableBuilder &builder,
                   const std::vector<SheetTableBuilder::Cell> &sharedStrings,
                   const std::vector<detail::NumberFormat> &styleFormats) const
    {
        SheetParse parse(builder, sharedStrings, styleFormats, m_date1904, [&](const QString &why, unsigned long line) {
            failDamaged(m_path, QStringLiteral("%1 第 %2 行：%3").arg(part).arg(line).arg(why));
        });
        parsePart(part, true, parse);
    }

    QString m_path;
    zip_t *m_zip = nullptr;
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
