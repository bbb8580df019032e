#include "biff_workbook.h"

#include "cell_text.h"
#include "little_endian.h"
#include "spreadsheet_error.h"
#include "text_formulas.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace spreadsheet::detail {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kContinue = 0x003C;
// What may stand between a formula and the record of its text result.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

[[noreturn]] void damaged(const QString &why)
{
    damagedWorkbook(why);
}

double f64(const char *p)
{
    const std::uint64_t bits = u64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct Record {
    std::uint16_t type = 0;
    std::string_view data;

    // The record's first `bytes` bytes, which a reader of it needs.
    const char *need(std::size_t bytes) const
    {
        if (data.size() < bytes)
            damaged(QStringLiteral("记录 0x%1 不完整").arg(type, 4, 16, QLatin1Char('0')));
        return data.data();
    }
};

// The records of a stream one after the other: a type and a length, then that many bytes.
class Records {
public:
    Records(const QByteArray &stream, std::uint32_t at) : m_stream(stream), m_at(at) {}

    // The next record; false at the end of the stream.
    bool next(Record &record)
    {
        if (m_at >= std::size_t(m_stream.size()))
            return false;
        const std::size_t left = std::size_t(m_stream.size()) - m_at;
        const char *p = m_stream.constData() + m_at;
        if (left < 4 || left - 4 < u16(p + 2))
            damaged(QStringLiteral("记录超出了工作簿流"));
        record.type = u16(p);
        record.data = std::string_view(p + 4, u16(p + 2));
        m_at += 4 + record.data.size();
        return true;
    }
    // The next record when it is of that type.
    bool nextOf(std::uint16_t type, Record &record)
    {
        const std::size_t left = std::size_t(m_stream.size()) - std::min<std::size_t>(m_at, m_stream.size());
        if (left < 4 || u16(m_stream.constData() + m_at) != type)
            return false;
        return next(record);
    }

private:
    const QByteArray &m_stream;
    std::size_t m_at;
};

// A record's data and the CONTINUE records that follow it.
std::vector<std::string_view> withContinues(const Record &record, Records &records)
{
    std::vector<std::string_view> pieces{record.data};
    for (Record more; records.nextOf(kContinue, more);)
        pieces.push_back(more.data);
    return pieces;
}

double rkValue(std::uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = double(std::int32_t(rk) >> 2);
    } else {
        // The high 32 bits of a double; the low ones are zero.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace

std::string_view BiffWorkbook::errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    case 0x2B:
        return "#GETTING_DATA";
    default:
        return kUnknownErrorText;
    }
}

BiffWorkbook::BiffWorkbook(QByteArray stream) : m_stream(std::move(stream))
{
    Records records(m_stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof)
        damaged(QStringLiteral("工作簿的开头无效"));
    const std::uint16_t version = u16(r.need(4));
    if (version != 0x0600 && version != 0x0500)
        damaged(QStringLiteral("不支持版本 0x%1").arg(version, 4, 16, QLatin1Char('0')));
    m_biff8 = version == 0x0600;

    QHash<std::uint16_t, NumberFormat> userFormats; // by number
    std::vector<std::uint16_t> xfFormats;
    std::vector<std::string_view> sst;
    while (records.next(r) && r.type != kEof) {
        switch (r.type) {
        case kFilePass:
            throw SpreadsheetError(QStringLiteral("工作簿已加密（设有密码），无法读取"));
        case kCodePage:
            m_codePage.setCodePage(u16(r.need(2)));
            break;
        case kDateMode:
            m_date1904 = u16(r.need(2)) == 1;
            break;
        case kFormat: {
            const char *p = r.need(2);
            const std::vector<std::string_view> pieces{r.data.substr(2)};
            ContinuedBytes in(pieces);
            QString code;
            if (m_biff8) {
                code = unicodeText(in);
            } else {
                const std::string bytes = byteText(in, true);
                code = QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); // its letters are ASCII
            }
            userFormats.insert(u16(p), formatOfCode(code));
            break;
        }
        case kXf:
            xfFormats.push_back(u16(r.need(4) + 2));
            break;
        case kBoundSheet: {
            // Where the sheet's records begin, whether it is hidden, its kind, then its name.
            const char *p = r.need(6);
            if (p[5] == 0) // a worksheet (or dialog sheet); charts, macro sheets and modules hold no cells
                m_sheets.push_back({u32(p), r.data.substr(6)});
            break;
        }
        case kSst:
            if (sst.empty())
                sst = withContinues(r, records);
            break;
        default:
            break;
        }
    }
    m_xfFormats.reserve(xfFormats.size());
    for (const std::uint16_t format : xfFormats) {
        const auto user = userFormats.constFind(format);
        m_xfFormats.push_back(user != userFormats.constEnd() ? user.value() : builtInFormat(format));
    }
    if (m_biff8 && !sst.empty())
        readSharedStrings(std::move(sst));
}

void BiffWorkbook::readSharedStrings(std::vector<std::string_view> pieces)
{
    // Two counts (of cells that use a string, and of strings), then the strings one after the
    // other, going on from one record into the next.
    m_sstPieces = std::move(pieces);
    ContinuedBytes in(m_sstPieces);
    in.skip(4);
    const std::uint32_t count = in.u32();
    // Every string takes three bytes at least: a count no larger than the table allows.
    std::size_t bytes = 0;
    for (const std::string_view piece : m_sstPieces)
        bytes += piece.size();
    m_sharedStrings.reserve(std::min<std::size_t>(count, bytes / 3));
    try {
        // A table that ends, between two strings, before its count says is read as far as it goes.
        for (std::uint32_t i = 0; i < count && !in.atEnd(); ++i) {
            m_sharedStrings.push_back({std::uint32_t(in.piece()), std::uint32_t(in.at())});
            skipRichText(in);
        }
    } catch (const SpreadsheetError &) {
        damaged(QStringLiteral("共享字符串表的第 %1 个字符串不完整").arg(m_sharedStrings.size()));
    }
}

QStringList BiffWorkbook::sheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets) {
        const std::vector<std::string_view> pieces{sheet.name};
        ContinuedBytes in(pieces);
        names.append(text(in, true));
    }
    return names;
}

QString BiffWorkbook::text(ContinuedBytes &in, bool shortCount) const
{
    return m_biff8 ? unicodeText(in, shortCount) : m_codePage.decode(byteText(in, shortCount));
}

const NumberFormat &BiffWorkbook::numberFormat(std::uint16_t xf) const
{
    static const NumberFormat general;
    return xf < m_xfFormats.size() ? m_xfFormats[xf] : general;
}

std::vector<BiffCell> BiffWorkbook::cells(int index, SheetTableBuilder &builder) const
{
    std::vector<BiffCell> cells;
    const std::uint32_t offset = m_sheets.at(std::size_t(index)).offset;
    if (offset >= std::uint32_t(m_stream.size()))
        damaged(QStringLiteral("工作表的位置超出了工作簿流"));
    Records records(m_stream, offset);
    Record r;
    if (!records.next(r) || r.type != kBof)
        damaged(QStringLiteral("工作表的开头无效"));

    const auto add = [&](const char *p, SheetTableBuilder::Cell cell) {
        cells.push_back({u16(p), u16(p + 2), cell});
    };
    const auto number = [&](double value, std::uint16_t xf) {
        if (!std::isfinite(value))
            return builder.error({});
        const NumberFormat &format = numberFormat(xf);
        return format.shows != FormatShows::Number ? builder.dateSerial(value, m_date1904, format) : builder.number(value);
    };
    // A text of a cell record, or of a formula's STRING record, from `at` on: BIFF8 a Unicode
    // text, BIFF5 bytes in the code page.
    const auto cellText = [&](const Record &record, std::size_t at) {
        std::vector<std::string_view> pieces = withContinues(record, records);
        pieces.front().remove_prefix(std::min(at, pieces.front().size()));
        ContinuedBytes in(pieces);
        return builder.storeText(text(in));
    };
    // The shared strings used so far, each stored once.
    std::vector<SheetTableBuilder::Cell> shared(m_sharedStrings.size());
    // A formula whose text result is in the STRING record after it.
    const char *textFormula = nullptr;
    // Which formulas give text, so that a number stored for one is taken for no result. Only
    // programs that write BIFF8 leave such numbers.
    BiffTextFormulas textFormulas;
    // The cell of the formula read last when it is the first of a shared formula, whose
    // tokens come in the next record.
    constexpr std::size_t kNoCell = std::size_t(-1);
    std::size_t sharedFirst = kNoCell;
    int depth = 1; // a chart inside the sheet is a substream of its own
    while (depth > 0 && records.next(r)) {
        if (r.type == kBof || r.type == kEof) {
            depth += r.type == kBof ? 1 : -1;
            continue;
        }
        if (depth > 1)
            continue;
        if (r.type == kSharedFormula) {
            if (m_biff8 && textFormulas.sharedFormula(r.data) && sharedFirst != kNoCell)
                cells[sharedFirst].cell = builder.error({});
            sharedFirst = kNoCell;
            continue;
        }
        sharedFirst = kNoCell;
        if (textFormula) {
            if (r.type == kArray || r.type == kTable)
                continue;
            if (r.type == kString) {
                add(textFormula, cellText(r, 0));
                textFormula = nullptr;
                continue;
            }
            add(textFormula, builder.error({})); // the result is missing
            textFormula = nullptr;
        }
        switch (r.type) {
        case kLabel:
        case kRString: // the formatting runs after the text are passed over
            add(r.need(6), cellText(r, 6));
            break;
        case kLabelSst: {
            const char *p = r.need(10);
            const std::uint32_t i = u32(p + 6);
            if (i >= shared.size())
                damaged(QStringLiteral("共享字符串 %1 不存在").arg(i));
            if (shared[i].word == 0) {
                ContinuedBytes in(m_sstPieces, m_sharedStrings[i].piece, m_sharedStrings[i].at);
                shared[i] = builder.storeText(unicodeText(in, false, true));
            }
            add(p, shared[i]);
            break;
        }
        case kBlank:
            add(r.need(6), SheetTableBuilder::Cell{}); // a formatted empty cell
            break;
        case kMulBlank: {
            // A row, the first column, a cell format for each column, the last column.
            const char *p = r.need(6);
            const std::size_t count = (r.data.size() - 6) / 2;
            for (std::size_t i = 0; i < count; ++i)
                cells.push_back({u16(p), std::uint32_t(u16(p + 2) + i), SheetTableBuilder::Cell{}});
            break;
        }
        case kNumber: {
            const char *p = r.need(14);
            add(p, number(f64(p + 6), u16(p + 4)));
            break;
        }
        case kRk: {
            const char *p = r.need(10);
            add(p, number(rkValue(u32(p + 6)), u16(p + 4)));
            break;
        }
        case kMulRk: {
            // A row, the first column, then a cell format and a number for each column.
            const char *p = r.need(6);
            const std::size_t count = (r.data.size() - 6) / 6;
            for (std::size_t i = 0; i < count; ++i) {
                const char *cell = p + 4 + 6 * i;
                cells.push_back({u16(p), std::uint32_t(u16(p + 2) + i), number(rkValue(u32(cell + 2)), u16(cell))});
            }
            break;
        }
        case kBoolErr: {
            const char *p = r.need(8);
            if (p[7])
                add(p, builder.error(errorText(std::uint8_t(p[6]))));
            else
                add(p, builder.store(p[6] ? "TRUE" : "FALSE"));
            break;
        }
        case kFormula: {
            const char *p = r.need(14);
            // A result whose top two bytes are all ones is no number: its first byte tells
            // what it is.
            if (u16(p + 12) != 0xFFFF) {
                add(p, number(f64(p + 6), u16(p + 4)));
                // A number as the result of a formula that gives text is none.
                switch (m_biff8 ? textFormulas.ofFormula(r.data) : BiffTextFormulas::Result::NotText) {
                case BiffTextFormulas::Result::Text:
                    cells.back().cell = builder.error({});
                    break;
                case BiffTextFormulas::Result::NotYetKnown:
                    sharedFirst = cells.size() - 1;
                    break;
                case BiffTextFormulas::Result::NotText:
                    break;
                }
                break;
            }
            switch (p[6]) {
            case 0: // a text, in the STRING record that follows
                textFormula = p;
                break;
            case 1:
                add(p, builder.store(p[8] ? "TRUE" : "FALSE"));
                break;
            case 2:
                add(p, builder.error(errorText(std::uint8_t(p[8]))));
                break;
            case 3: // an empty text
                add(p, SheetTableBuilder::Cell{});
                break;
            default:
                add(p, builder.error({}));
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    if (textFormula)
        add(textFormula, builder.error({}));
    if (depth > 0)
        damaged(QStringLiteral("工作表不完整"));

    // In row and column order; of two records for one cell, the later one counts. Workbooks
    // nearly always hold their cells in that order already, which is checked far faster than sorted.
    const auto before = [](const BiffCell &a, const BiffCell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].column == cells[i].column)
            cells[kept - 1] = cells[i];
        else
            cells[kept++] = cells[i];
    }
    cells.resize(kept);
    return cells;
}

} // namespace spreadsheet::detail
