// R1: the .xlsx reader as an import runs it (ImportSheet::load: the reader process, the
// table it hands over mapped and checked, the column names) on 100 000 rows × 38 cells
// (shared strings, whole and fractional numbers), against a bare libzip + expat loop that
// reads the same sheet and shared-strings parts into the cell texts. The reader in this
// process is given beside it against the same baseline. The tables' cell texts are compared
// with the baseline's cell by cell before timing.
// R2: the reader on an .xls of 20 001 rows × 25 cells, a row of headings and dates, against
// the same workbook as .xlsx (must: within twice its time); beside it the same for an .xls of
// 65 535 rows of texts, numbers and dates. The cells of both are compared before timing.
// R2t: the same sheet of dates with a time of day in every cell, against the sheet of whole
// days, from .xls and from .xlsx (must: within twice its time).

#include "bench_bare_xlsx.h"
#include "bench_stats.h"
#include "import/import_run.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QApplication>
#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstring>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Width of the R1 sheet. The writer, the baseline and the comparison share it: cell (r, c) is
// entry r * kColumns + c of the baseline's flat list, so a change here carries through all three.
constexpr int kColumns = 38;

// Writes a heading row and then `rows` data rows, so the sheet has rows + 1 rows. The column
// number modulo 5 picks the kind of cell, and no cell is left out: the baseline stores texts
// without positions, and a gap would shift those after it.
void writeWorkbook(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("列%1").arg(c).toUtf8().constData(), nullptr);
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < kColumns; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            switch (c % 5) {
            case 0:
                // A different whole number in each cell: row 2, column 5 holds 2 * 38 + 5 = 81.
                // The product is taken in double, so a large row count cannot overflow an int.
                worksheet_write_number(sheet, row, col, double(r) * kColumns + c, nullptr);
                break;
            case 1:
                // A quarter is exact in binary, so the number has a short decimal text that both
                // sides can give alike.
                worksheet_write_number(sheet, row, col, r + c + 0.25, nullptr);
                break;
            case 2:
                // Seven texts repeated over the sheet, so many cells point at the same shared
                // string: row 10, column 2 gives 12 % 7 = 5.
                worksheet_write_string(sheet, row, col, QStringLiteral("名称%1").arg((r + c) % 7).toUtf8().constData(), nullptr);
                break;
            case 3:
                // A plain number of eight digits without a date format: r = 30 gives 20240000 +
                // 700 + 1 + 2 = 20240703. Month and day stay within 1 to 12 and 1 to 28.
                worksheet_write_number(sheet, row, col, 20240000 + (1 + r % 12) * 100 + 1 + r % 28, nullptr);
                break;
            default:
                // Row and column are both in the text, so no two of these cells share a string.
                // Seven of the 38 columns fall here, which gives 700 000 distinct strings at 100
                // 000 rows and makes the shared-strings part large.
                worksheet_write_string(sheet, row, col, QStringLiteral("文本%1-%2").arg(r).arg(c).toUtf8().constData(), nullptr);
                break;
            }
        }
    }
    // Closing is what assembles and writes the file and frees the book, so a failure to write
    // shows up here and not in the calls above.
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("the benchmark workbook could not be written");
}

// The baseline: every cell's text in the sheet's order, shared strings looked up.
struct BareParse {
    // Texts of the shared-strings part in file order; a cell of type "s" holds an index into this
    // list.
    std::vector<std::string> shared;
    std::vector<std::string> cells;
    // Text of the cell or shared string being read. It is emptied when one opens and used when it
    // closes.
    std::string text;
    // True from the start of a v or t element to the next end tag, so that whitespace and other
    // character data between elements stay out of the text.
    bool capture = false;
    bool sharedCell = false;

    // Handler for start tags; `self` is the BareParse handed over in parse(). One set of handlers
    // serves both parts, told apart by element names: c and v for the sheet, si and t for the
    // shared strings.
    static void XMLCALL start(void *self, const char *name, const char **attrs)
    {
        auto *p = static_cast<BareParse *>(self);
        name = BareLocalName(name);
        if (std::strcmp(name, "c") == 0) {
            p->sharedCell = false;
            // Expat passes attributes as name, value, name, value and a closing null, hence the
            // step of two.
            for (const char **a = attrs; *a; a += 2)
                if (std::strcmp(a[0], "t") == 0 && std::strcmp(a[1], "s") == 0)
                    p->sharedCell = true;
            p->text.clear();
        } else if (std::strcmp(name, "si") == 0) {
            // Emptied for each si and not for each t: a string with several formatted runs has a t
            // for each run, and their texts have to join into one.
            p->text.clear();
        } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            p->capture = true;
        }
    }
    // Handler for end tags. A cell is added when its c closes: with type "s" and the text "2" it
    // becomes shared[2], otherwise its text is taken as written. A cell without a value and
    // without that type adds an empty text.
    static void XMLCALL end(void *self, const char *name)
    {
        auto *p = static_cast<BareParse *>(self);
        name = BareLocalName(name);
        p->capture = false;
        if (std::strcmp(name, "c") == 0)
            p->cells.push_back(p->sharedCell ? p->shared[std::stoul(p->text)] : p->text);
        else if (std::strcmp(name, "si") == 0)
            p->shared.push_back(p->text);
    }
    // Expat may deliver one text in several pieces, and `s` has no closing null, so each piece is
    // appended by its length.
    static void XMLCALL chars(void *self, const char *s, int len)
    {
        auto *p = static_cast<BareParse *>(self);
        if (p->capture)
            p->text.append(s, std::size_t(len));
    }

    void parse(zip_t *zip, const char *part)
    {
        ParsePartBare(zip, part, this, &BareParse::start, &BareParse::end, &BareParse::chars);
    }
};

// Runs both parts through one BareParse, which carries the shared strings from the first to the
// second.
std::vector<std::string> readBare(const QString &path)
{
    zip_t *zip = zip_open(path.toUtf8().constData(), ZIP_RDONLY, nullptr);
    BareParse p;
    // Room for 100 000 rows and the headings, so the list does not grow step by step during the
    // timed run. It is a hint; other row counts work too.
    p.cells.reserve(std::size_t(kColumns) * 100001);
    // The shared strings have to come first, because the sheet's cells look their texts up as soon
    // as they close.
    p.parse(zip, "xl/sharedStrings.xml");
    p.parse(zip, "xl/worksheets/sheet1.xml");
    // The archive was opened for reading, so it is dropped without writing anything back.
    zip_discard(zip);
    // `cells` is a member and not a local variable, so a plain return would copy the whole list;
    // the move avoids that.
    return std::move(p.cells);
}

// ---------------------------------------------------------------------------------------
// A BIFF8 workbook in a compound file, put together by hand (nothing on this system
// writes .xls): shared strings, whole numbers as RK, fractions, dates.

constexpr int kXlsColumns = 6;

// Builds binary data by chained calls. BIFF and compound files store their numbers with the low
// byte first, whatever the machine does.
struct Bytes {
    QByteArray data;
    // The argument's type sets how many bytes are written, which is why callers cast nearly every
    // number: quint16(0x0600) adds the bytes 00 06, while a plain int would add four. A double
    // goes in as its eight bytes.
    template<typename T>
    Bytes &put(T v)
    {
        T le = qToLittleEndian(v);
        data.append(reinterpret_cast<const char *>(&le), sizeof le);
        return *this;
    }
    Bytes &append(const QByteArray &b)
    {
        data.append(b);
        return *this;
    }
};

// A BIFF record: type, length of the body, body. The length has 16 bits, and BIFF8 wants bodies
// over 8224 bytes continued in further records, which this does not do. Callers stay far below
// that: a row of 25 dates in one record takes 156 bytes.
QByteArray record(quint16 type, const QByteArray &body)
{
    Bytes b;
    b.put(type).put(quint16(body.size())).append(body);
    return b.data;
}

// Length in UTF-16 units, a flag byte saying that two bytes follow for each unit, then the units.
// The sheet's name has a length of one byte, the shared strings one of two bytes.
QByteArray unicodeString(const QString &text, bool byteLength = false)
{
    Bytes b;
    if (byteLength)
        b.put(quint8(text.size()));
    else
        b.put(quint16(text.size()));
    b.put(quint8(1));
    for (QChar ch : text)
        b.put(quint16(ch.unicode()));
    return b.data;
}

// Opens a run of records. xlsGlobals passes the kind for the workbook's globals, sheetHead the one
// for a worksheet.
QByteArray bof(quint16 kind)
{
    Bytes b;
    b.put(quint16(0x0600)).put(kind).put(quint16(0x0DBB)).put(quint16(0x07CC)).put(quint32(0)).put(quint32(6));
    return record(0x0809, b.data);
}

// A cell format that differs from the others in its number format alone. Cells name it by its
// position among the xf records, so the order in xlsGlobals is what the indexes 0, 1 and 2 in the
// cell records rely on.
QByteArray xf(quint16 format)
{
    Bytes b;
    b.put(quint16(0)).put(format).put(quint16(1)).put(quint16(0x20)).put(quint16(0)).put(quint16(0));
    b.put(quint32(0)).put(quint32(0)).put(quint16(0x20C0));
    return record(0x00E0, b.data);
}

// The globals of a workbook of one sheet whose records follow them: a date format (cell
// format 1), a date and time format (cell format 2), the shared strings.
QByteArray xlsGlobals(quint32 sheetOffset, const QStringList &strings, quint32 uses)
{
    Bytes font;
    font.put(quint16(200)).put(quint16(0)).put(quint16(0x7FFF)).put(quint16(400)).put(quint16(0));
    font.put(quint8(0)).put(quint8(0)).put(quint8(0)).put(quint8(0)).put(quint8(5)).put(quint8(0)).append("Arial");
    Bytes sst;
    // First how often cells refer to the strings, then how many distinct strings follow.
    sst.put(uses).put(quint32(strings.size()));
    for (const QString &s : strings)
        sst.append(unicodeString(s));
    Bytes sheetEntry;
    sheetEntry.put(sheetOffset).put(quint8(0)).put(quint8(0)).append(unicodeString(QStringLiteral("Sheet1"), true));
    return bof(0x0005) + record(0x0042, Bytes().put(quint16(1200)).data) + record(0x0022, Bytes().put(quint16(0)).data)
           + record(0x0031, font.data) + xf(0) + xf(14) + xf(22) + record(0x0085, sheetEntry.data)
           + record(0x00FC, sst.data) + record(0x000A, {});
}

// The globals hold the sheet's offset, which depends on their own length. The offset takes four
// bytes whatever its value, so a first pass with 0 gives the right length and the second pass puts
// it in.
QByteArray xlsWorkbook(const QByteArray &sheet, const QStringList &strings, quint32 uses)
{
    const QByteArray head = xlsGlobals(0, strings, uses);
    return xlsGlobals(quint32(head.size()), strings, uses) + sheet;
}

// Start of the sheet and its used range, given as first row, one past the last row, first column
// and one past the last column. The caller adds the cells and the closing 0x000A record.
QByteArray sheetHead(int rows, int columns)
{
    Bytes d;
    d.put(quint32(0)).put(quint32(rows)).put(quint16(0)).put(quint16(columns)).put(quint16(0));
    return bof(0x0010) + record(0x0200, d.data);
}

// The day serial of the benchmark's date in row r (from 1), column c.
int dateSerial(int r, int c)
{
    // For example, r = 1, c = 0 gives 36526 + 7 = 36533, which is 2000-01-08; main checks that
    // very cell.
    return 36526 + (r * 7 + c * 131) % 9000; // between 2000 and 2024
}

// The benchmark's date and time in row r, column c: its day and a time of day to the second.
double dateTimeSerial(int r, int c)
{
    // The time stays below one day and so cannot change the date: r = 1, c = 0 gives 3607 seconds,
    // 01:00:07.
    return dateSerial(r, c) + double((r * 3607 + c * 7919) % 86400) / 86400.0;
}

// A row of headings, then rows of dates as LibreOffice saves them: whole days in one record
// of several numbers a row (MULRK); with a time of day, a record for each (NUMBER), which is
// how numbers that a record of several cannot hold are saved.
QByteArray xlsDates(int rows, int columns, QStringList &strings, bool withTimes = false)
{
    // The heading cells below use the column number as string index, so `strings` has to arrive
    // empty.
    for (int c = 0; c < columns; ++c)
        strings << QStringLiteral("日期%1").arg(c + 1);
    QByteArray sheet = sheetHead(rows, columns);
    for (int c = 0; c < columns; ++c) {
        Bytes b;
        b.put(quint16(0)).put(quint16(c)).put(quint16(0)).put(quint32(c));
        sheet += record(0x00FD, b.data);
    }
    for (int r = 1; r < rows; ++r) {
        if (withTimes) {
            for (int c = 0; c < columns; ++c) {
                Bytes b;
                // Row, column, cell format 2 and the value as a double of eight bytes.
                b.put(quint16(r)).put(quint16(c)).put(quint16(2)).put(dateTimeSerial(r, c));
                sheet += record(0x0203, b.data);
            }
            continue;
        }
        Bytes b;
        b.put(quint16(r)).put(quint16(0));
        // A pair of cell format and RK number for each column. The low two bits of an RK are
        // flags: 2 marks a whole number, and a clear lowest bit means it is not to be divided by
        // 100. Serial 36533 becomes 36533 * 4 + 2 = 146134.
        for (int c = 0; c < columns; ++c)
            b.put(quint16(1)).put(qint32((dateSerial(r, c) << 2) | 2));
        // The record ends with its last column, counted from 0; with the first column at its
        // start, that tells a reader how many pairs lie between.
        b.put(quint16(columns - 1));
        sheet += record(0x00BD, b.data);
    }
    sheet += record(0x000A, {});
    return xlsWorkbook(sheet, strings, quint32(columns));
}

// Writes the same cells as xlsDates, from the same serial functions. `withTimes` has to match the
// call that made the .xls, or checkSameTables stops the run.
void writeXlsxDates(const QString &path, int rows, int columns, bool withTimes = false)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    // The same built-in number formats as the xf records in xlsGlobals, so that cells of both
    // files count as the same kind.
    format_set_num_format_index(date, withTimes ? 22 : 14);
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("日期%1").arg(c + 1).toUtf8().constData(), nullptr);
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), withTimes ? dateTimeSerial(r, c) : dateSerial(r, c),
                                   date);
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("the benchmark workbook could not be written");
}

// Shared strings, whole numbers as RK, fractions, dates, one record a cell.
QByteArray xlsMixed(int rows, QStringList &strings)
{
    // The caller gets these names back and passes them to writeXlsxMixed, so both files draw on
    // one list.
    for (int i = 0; i < 50; ++i)
        strings << QStringLiteral("名称%1").arg(i);
    QByteArray sheet = sheetHead(rows, kXlsColumns);
    for (int r = 0; r < rows; ++r) {
        // Row, column and cell format open each of these cell records; the caller appends the
        // value to the returned copy.
        auto head = [&](int c, quint16 xfIndex) {
            Bytes b;
            b.put(quint16(r)).put(quint16(c)).put(xfIndex);
            return b;
        };
        sheet += record(0x00FD, head(0, 0).put(quint32(r % 50)).data);            // LABELSST
        sheet += record(0x027E, head(1, 0).put(qint32((r << 2) | 2)).data);       // RK integer
        sheet += record(0x0203, head(2, 0).put(r + 0.25).data);                   // NUMBER
        sheet += record(0x0203, head(3, 1).put(45306.0 + r % 365).data);         // a date
        // Shifted by seven from the first column, so the two texts of a row differ: r = 45 takes
        // name 2 beside name 45.
        sheet += record(0x00FD, head(4, 0).put(quint32((r + 7) % 50)).data);
        // With the two flag bits the largest value is about 81 million, well within 32 bits.
        sheet += record(0x027E, head(5, 0).put(qint32(((20240000 + r) << 2) | 2)).data);
    }
    sheet += record(0x000A, {});
    // Two of the six columns hold texts, hence two references a row.
    return xlsWorkbook(sheet, strings, quint32(rows * 2));
}

// Has to write cell for cell what xlsMixed writes; a change to a formula in one needs the same
// change in the other. There is no heading row, so r = 0 is already data.
void writeXlsxMixed(const QString &path, int rows, const QStringList &strings)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format_index(date, 14);
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r);
        worksheet_write_string(sheet, row, 0, strings.at(r % 50).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 1, r, nullptr);
        worksheet_write_number(sheet, row, 2, r + 0.25, nullptr);
        worksheet_write_number(sheet, row, 3, 45306.0 + r % 365, date);
        worksheet_write_string(sheet, row, 4, strings.at((r + 7) % 50).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 5, 20240000 + r, nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("the benchmark workbook could not be written");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too. The file is closed when `f` goes out of scope, so the
    // readers can open it once this returns.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("the benchmark .xls could not be written");
}

// Both files give the same table, or the comparison means nothing.
void checkSameTables(const QString &xls, const QString &xlsx, int rows, int columns)
{
    const spreadsheet::SheetTable a = spreadsheet::SpreadsheetReader(xls).readSheet(0);
    const spreadsheet::SheetTable b = spreadsheet::SpreadsheetReader(xlsx).readSheet(0);
    // Both tables are held against the expected size and not just against each other, so two
    // readings cut short alike do not pass.
    if (a.rowCount() != rows || a.columnCount() != columns || b.rowCount() != rows || b.columnCount() != columns)
        qFatal("the .xls and the .xlsx differ in size");
    // One room for each table, as both texts are in use at once in the comparison.
    spreadsheet::CellText roomA, roomB;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (a.text(r, c, roomA) != b.text(r, c, roomB) || a.value(r, c).kind != b.value(r, c).kind)
                qFatal("cell %d,%d differs: %s / %s", r, c, qPrintable(a.cell(r, c)), qPrintable(b.cell(r, c)));
}

// The stream as the one "Workbook" of a compound file: FAT sectors first, then the sectors
// that list the FAT sectors beyond the header's 109 (a stream of more than about 7 MB),
// then the directory, then the stream.
QByteArray compoundFile(const QByteArray &stream)
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kFatList = 0xFFFFFFFC;
    const quint32 streamSectors = quint32((stream.size() + 511) / 512);
    // A list sector holds 127 sector numbers and a link to the next: 109 FAT sectors need none,
    // 110 need one, 237 need two.
    const auto listSectorsFor = [](quint32 fat) { return fat > 109 ? (fat - 109 + 126) / 127 : 0; };
    quint32 fatSectors = 1;
    // The FAT has an entry for each sector, its own included, so its size is found by trying. With
    // 200 stream sectors, one FAT sector (128 entries) is too few for 202, and two (256) hold the
    // 203 then needed.
    while (fatSectors * 128 < fatSectors + listSectorsFor(fatSectors) + 1 + streamSectors)
        ++fatSectors;
    const quint32 listSectors = listSectorsFor(fatSectors);
    // Sectors are numbered from 0 after the 512-byte header: FAT, list, directory, stream. The
    // numbers below and the order of the parts in the return statement both depend on this.
    const quint32 directory = fatSectors + listSectors;
    Bytes header;
    header.append(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)).append(QByteArray(16, '\0'));
    header.put(quint16(0x3E)).put(quint16(3)).put(quint16(0xFFFE)).put(quint16(9)).put(quint16(6)).append(QByteArray(6, '\0'));
    // The 4096 is the length below which the format keeps a stream in a separate area of small
    // sectors. None is written here, so the stream has to be at least that long.
    header.put(quint32(0)).put(fatSectors).put(directory).put(quint32(0)).put(quint32(4096));
    header.put(kEnd).put(quint32(0)).put(listSectors ? fatSectors : kEnd).put(listSectors);
    // The FAT starts at sector 0, so its i-th sector is sector i. These 109 numbers also bring the
    // header to exactly 512 bytes.
    for (quint32 i = 0; i < 109; ++i)
        header.put(i < fatSectors ? i : kFree);

    Bytes list;
    for (quint32 k = 0; k < listSectors; ++k) {
        for (quint32 i = 0; i < 127; ++i) {
            // The list goes on where the header's 109 entries stop.
            const quint32 fat = 109 + k * 127 + i;
            list.put(fat < fatSectors ? fat : kFree);
        }
        list.put(k + 1 < listSectors ? fatSectors + k + 1 : kEnd);
    }

    // One entry for each sector, in the order of the layout. With two FAT sectors and no list, the
    // directory is sector 2 and the stream starts at 3, so the entry of its first sector points to
    // 4.
    Bytes fat;
    for (quint32 i = 0; i < fatSectors; ++i)
        fat.put(kFat);
    for (quint32 i = 0; i < listSectors; ++i)
        fat.put(kFatList);
    fat.put(kEnd); // the directory
    const quint32 first = directory + 1;
    for (quint32 i = 0; i < streamSectors; ++i)
        fat.put(i + 1 < streamSectors ? first + i + 1 : kEnd);
    while (fat.data.size() < qsizetype(fatSectors) * 512)
        fat.put(kFree);

    // One directory entry of 128 bytes, so four fill the directory's single sector. The name's
    // length is in bytes and counts the closing null: "Workbook" gives 18, an empty name 0.
    auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        Bytes e;
        QByteArray encoded;
        if (!name.isEmpty())
            encoded = QByteArray(reinterpret_cast<const char *>(name.utf16()), (name.size() + 1) * 2);
        e.append(encoded.leftJustified(64, '\0', true));
        e.put(quint16(encoded.size())).put(type).put(quint8(1)).put(kFree).put(kFree).put(child);
        e.append(QByteArray(36, '\0')).put(start).put(size).put(quint32(0));
        return e.data;
    };
    // The root points to entry 1, the stream. Its exact size is stored there, so the padding of
    // the last sector is not part of it. Two blank entries fill up the sector.
    QByteArray entries = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0)
                         + entry(QStringLiteral("Workbook"), 2, kFree, first, quint32(stream.size()))
                         + entry({}, 0, kFree, 0, 0) + entry({}, 0, kFree, 0, 0);
    QByteArray body = stream;
    body.append(QByteArray(qsizetype(streamSectors) * 512 - stream.size(), '\0'));
    return header.data + fat.data + list.data + entries + body;
}

} // namespace

// The longest text column of the record tables (AS50), which the import's limits follow.
constexpr int kLongestText = 250;

int main(int argc, char *argv[])
{
    // Has to come before the QApplication, which chooses its platform plugin when it is
    // constructed.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    // Sets the size of R1 alone; the .xls parts have fixed sizes.
    const int rows = benchArgument(argc, argv, 1, 100000);
    // Found relative to this program, so the benchmark has to stay in its place in the build tree.
    // applicationDirPath() needs the application object to exist.
    ImportSheet::SetReaderProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/tolm-sheetreader"));
    // Holds the workbooks and is removed with them when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    writeWorkbook(path, rows);

    // The same texts from both readers as from the baseline, or the comparison means nothing.
    {
        // The block ends before the timing, so the millions of texts held for the comparison are
        // freed by then.
        const std::vector<std::string> bare = readBare(path);
        const auto checkSame = [&](const spreadsheet::SheetTable &table) {
            if (table.rowCount() != rows + 1 || table.columnCount() != kColumns
                || bare.size() != std::size_t(table.rowCount()) * kColumns)
                qFatal("the readers disagree on the sheet's size");
            spreadsheet::CellText room;
            for (int r = 0; r < table.rowCount(); ++r)
                for (int c = 0; c < kColumns; ++c)
                    if (table.text(r, c, room) != bare[std::size_t(r) * kColumns + std::size_t(c)])
                        qFatal("cell %d,%d differs: %s / %s", r, c, qPrintable(table.cell(r, c)),
                               bare[std::size_t(r) * kColumns + std::size_t(c)].c_str());
        };
        checkSame(spreadsheet::SpreadsheetReader(path).readSheet(0));
        ImportSheet sheet;
        if (sheet.load(path, kLongestText) != ImportSheet::Outcome::Read)
            qFatal("the reader process did not read the sheet");
        checkSame(sheet.table);
    }

    QTextStream out(stdout);
    out << "R1: " << rows << " rows x " << kColumns << " cells from .xlsx (load " << machineLoad() << ")\n";
    out.flush();
    // The first function is the baseline, the second the one measured. Each run loads into a new
    // ImportSheet, so no table is carried over.
    const Interleaved p = interleave(benchRuns(5), [&] { return millisecondsOf([&] { readBare(path); }); },
                                     [&] { return millisecondsOf([&] { ImportSheet().load(path, kLongestText); }); });
    const Interleaved x = interleave(
        benchRuns(5), [&] { return millisecondsOf([&] { readBare(path); }); },
        [&] { return millisecondsOf([&] { spreadsheet::SpreadsheetReader(path).readSheet(0); }); });
    out << "  libzip + expat into the cell texts: " << fixed(p.baselineMs(), 1) << " ms\n"
        << "  the reader as an import runs it (process, table mapped and checked): " << fixed(p.measuredMs(), 1)
        << " ms\n"
        << "  R1 ratio (import's reader / libzip + expat): median " << fixed(p.ratio()) << ", worst "
        << fixed(p.worstRatio()) << " (must: <= 1.2)\n"
        << "  libzip + expat into the cell texts: " << fixed(x.baselineMs(), 1) << " ms\n"
        << "  the reader in this process: " << fixed(x.measuredMs(), 1) << " ms\n"
        << "  in-process ratio (reader / libzip + expat): median " << fixed(x.ratio()) << ", worst "
        << fixed(x.worstRatio()) << "\n"
        << "  load afterwards " << machineLoad() << "\n";

    // Reads in this process, for .xls and .xlsx alike. The time includes opening the file and
    // freeing the table.
    const auto readXls = [](const QString &file) {
        return millisecondsOf([&] { spreadsheet::SpreadsheetReader(file).readSheet(0); });
    };
    const int dateRows = 20001, dateColumns = 25;
    const QString datesXls = dir.filePath(QStringLiteral("dates.xls"));
    const QString datesXlsx = dir.filePath(QStringLiteral("dates.xlsx"));
    {
        QStringList strings;
        writeFile(datesXls, compoundFile(xlsDates(dateRows, dateColumns, strings)));
        writeXlsxDates(datesXlsx, dateRows, dateColumns);
        checkSameTables(datesXls, datesXlsx, dateRows, dateColumns);
        // checkSameTables shows that the two files agree; this holds one cell to a written-out
        // date, which a mistake common to both would miss.
        if (spreadsheet::SpreadsheetReader(datesXls).readSheet(0).cell(1, 0) != u"2000-01-08")
            qFatal("the .xls is not read as written");
    }
    const Interleaved d = interleave(benchRuns(5), [&] { return readXls(datesXlsx); }, [&] { return readXls(datesXls); });
    out << "R2: " << dateRows << " rows x " << dateColumns << " cells of dates from .xls\n"
        << "  the same workbook as .xlsx: " << fixed(d.baselineMs(), 1) << " ms\n"
        << "  the .xls: " << fixed(d.measuredMs(), 1) << " ms\n"
        << "  R2 ratio (.xls / .xlsx): median " << fixed(d.ratio()) << ", worst " << fixed(d.worstRatio())
        << " (must: <= 2)\n";

    const QString timesXls = dir.filePath(QStringLiteral("date-times.xls"));
    const QString timesXlsx = dir.filePath(QStringLiteral("date-times.xlsx"));
    {
        QStringList strings;
        writeFile(timesXls, compoundFile(xlsDates(dateRows, dateColumns, strings, true)));
        writeXlsxDates(timesXlsx, dateRows, dateColumns, true);
        checkSameTables(timesXls, timesXlsx, dateRows, dateColumns);
        if (spreadsheet::SpreadsheetReader(timesXls).readSheet(0).cell(1, 0) != u"2000-01-08 01:00:07")
            qFatal("the .xls of dates and times is not read as written");
    }
    // The whole-day files from R2 serve as baselines here, each against the same format with
    // times.
    const Interleaved tx = interleave(benchRuns(5), [&] { return readXls(datesXls); }, [&] { return readXls(timesXls); });
    const Interleaved ty = interleave(benchRuns(5), [&] { return readXls(datesXlsx); }, [&] { return readXls(timesXlsx); });
    out << "R2t: " << dateRows << " rows x " << dateColumns << " cells of dates with a time of day\n"
        << "  .xls, the sheet of whole days: " << fixed(tx.baselineMs(), 1) << " ms\n"
        << "  .xls, the sheet of dates and times: " << fixed(tx.measuredMs(), 1) << " ms\n"
        << "  .xls ratio (dates and times / whole days): median " << fixed(tx.ratio()) << ", worst "
        << fixed(tx.worstRatio()) << " (must: <= 2)\n"
        << "  .xlsx, the sheet of whole days: " << fixed(ty.baselineMs(), 1) << " ms\n"
        << "  .xlsx, the sheet of dates and times: " << fixed(ty.measuredMs(), 1) << " ms\n"
        << "  .xlsx ratio (dates and times / whole days): median " << fixed(ty.ratio()) << ", worst "
        << fixed(ty.worstRatio()) << " (must: <= 2)\n";

    // Row numbers in the cell records have 16 bits, which sets the limit for an .xls sheet at 65
    // 536 rows.
    const int xlsRows = 65535;
    const QString xlsPath = dir.filePath(QStringLiteral("cells.xls"));
    const QString mixedXlsx = dir.filePath(QStringLiteral("cells-as-xlsx.xlsx"));
    {
        QStringList strings;
        writeFile(xlsPath, compoundFile(xlsMixed(xlsRows, strings)));
        writeXlsxMixed(mixedXlsx, xlsRows, strings);
        checkSameTables(xlsPath, mixedXlsx, xlsRows, kXlsColumns);
        const spreadsheet::SheetTable table = spreadsheet::SpreadsheetReader(xlsPath).readSheet(0);
        // Fixed values from the formulas: the last row is 65534, which takes name 34, and row 2
        // has the serial 45306 + 2 = 45308, which is 2024-01-17.
        if (table.cell(xlsRows - 1, 0) != strings.at((xlsRows - 1) % 50) || table.cell(2, 3) != u"2024-01-17"
            || table.cell(2, 2) != u"2.25" || table.cell(2, 5) != u"20240002")
            qFatal("the .xls is not read as written");
    }
    const Interleaved y = interleave(benchRuns(5), [&] { return readXls(mixedXlsx); }, [&] { return readXls(xlsPath); });
    out << "R2b: " << xlsRows << " rows x " << kXlsColumns << " cells (texts, numbers, dates) from .xls\n"
        << "  the same workbook as .xlsx: " << fixed(y.baselineMs(), 1) << " ms\n"
        << "  the .xls: " << fixed(y.measuredMs(), 1) << " ms\n"
        << "  ratio (.xls / .xlsx): median " << fixed(y.ratio()) << ", worst " << fixed(y.worstRatio()) << "\n";
    // The ratios do not affect the exit code; the bounds are printed for the reader to judge.
    return 0;
}
