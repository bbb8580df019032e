// R1: the .xlsx reader on 100 000 rows × 38 cells (shared strings, whole and fractional
// numbers) against a bare libzip + expat loop that reads the same sheet and shared-strings
// parts into the same cell texts. Both results are compared cell by cell before timing.

#include "bench_stats.h"
#include "spreadsheet/spreadsheet_reader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstring>
#include <expat.h>
#include <string>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

constexpr int kColumns = 38;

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
                worksheet_write_number(sheet, row, col, double(r) * kColumns + c, nullptr);
                break;
            case 1:
                worksheet_write_number(sheet, row, col, r + c + 0.25, nullptr);
                break;
            case 2:
                worksheet_write_string(sheet, row, col, QStringLiteral("名称%1").arg((r + c) % 7).toUtf8().constData(), nullptr);
                break;
            case 3:
                worksheet_write_number(sheet, row, col, 20240000 + (1 + r % 12) * 100 + 1 + r % 28, nullptr);
                break;
            default:
                worksheet_write_string(sheet, row, col, QStringLiteral("文本%1-%2").arg(r).arg(c).toUtf8().constData(), nullptr);
                break;
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("the benchmark workbook could not be written");
}

// The baseline: every cell's text in the sheet's order, shared strings looked up.
struct BareParse {
    std::vector<QString> shared;
    std::vector<QString> cells;
    std::string text;
    bool capture = false;
    bool sharedCell = false;

    static const char *local(const char *name)
    {
        const char *colon = std::strrchr(name, ':');
        return colon ? colon + 1 : name;
    }
    static void XMLCALL start(void *self, const char *name, const char **attrs)
    {
        auto *p = static_cast<BareParse *>(self);
        name = local(name);
        if (std::strcmp(name, "c") == 0) {
            p->sharedCell = false;
            for (const char **a = attrs; *a; a += 2)
                if (std::strcmp(a[0], "t") == 0 && std::strcmp(a[1], "s") == 0)
                    p->sharedCell = true;
            p->text.clear();
        } else if (std::strcmp(name, "si") == 0) {
            p->text.clear();
        } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            p->capture = true;
        }
    }
    static void XMLCALL end(void *self, const char *name)
    {
        auto *p = static_cast<BareParse *>(self);
        name = local(name);
        p->capture = false;
        if (std::strcmp(name, "c") == 0)
            p->cells.push_back(p->sharedCell ? p->shared[std::stoul(p->text)] : QString::fromUtf8(p->text));
        else if (std::strcmp(name, "si") == 0)
            p->shared.push_back(QString::fromUtf8(p->text));
    }
    static void XMLCALL chars(void *self, const char *s, int len)
    {
        auto *p = static_cast<BareParse *>(self);
        if (p->capture)
            p->text.append(s, std::size_t(len));
    }

    void parse(zip_t *zip, const char *part)
    {
        zip_file_t *file = zip_fopen(zip, part, 0);
        if (!file)
            qFatal("no %s", part);
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &BareParse::start, &BareParse::end);
        XML_SetCharacterDataHandler(parser, &BareParse::chars);
        for (;;) {
            void *buffer = XML_GetBuffer(parser, 256 * 1024);
            const zip_int64_t n = zip_fread(file, buffer, 256 * 1024);
            if (n < 0 || XML_ParseBuffer(parser, int(n), n == 0) != XML_STATUS_OK)
                qFatal("%s could not be parsed", part);
            if (n == 0)
                break;
        }
        XML_ParserFree(parser);
        zip_fclose(file);
    }
};

std::vector<QString> readBare(const QString &path)
{
    zip_t *zip = zip_open(path.toUtf8().constData(), ZIP_RDONLY, nullptr);
    BareParse p;
    p.cells.reserve(std::size_t(kColumns) * 100001);
    p.parse(zip, "xl/sharedStrings.xml");
    p.parse(zip, "xl/worksheets/sheet1.xml");
    zip_discard(zip);
    return std::move(p.cells);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    writeWorkbook(path, rows);

    // The same texts, or the comparison means nothing.
    {
        const std::vector<QString> bare = readBare(path);
        const spreadsheet::SheetTable table = spreadsheet::SpreadsheetReader(path).readSheet(0);
        if (table.rowCount() != rows + 1 || table.columnCount() != kColumns
            || bare.size() != std::size_t(table.rowCount()) * kColumns)
            qFatal("the two readers disagree on the sheet's size");
        for (int r = 0; r < table.rowCount(); ++r)
            for (int c = 0; c < kColumns; ++c)
                if (table.cellView(r, c) != bare[std::size_t(r) * kColumns + std::size_t(c)])
                    qFatal("cell %d,%d differs: %s / %s", r, c, qPrintable(table.cell(r, c)),
                           qPrintable(bare[std::size_t(r) * kColumns + std::size_t(c)]));
    }

    const Interleaved x = interleave(
        benchRuns(5), [&] { return millisecondsOf([&] { readBare(path); }); },
        [&] { return millisecondsOf([&] { spreadsheet::SpreadsheetReader(path).readSheet(0); }); });
    QTextStream out(stdout);
    out << "R1: " << rows << " rows x " << kColumns << " cells from .xlsx\n"
        << "  libzip + expat into the cell texts: " << fixed(x.baselineMs(), 1) << " ms\n"
        << "  the reader: " << fixed(x.measuredMs(), 1) << " ms\n"
        << "  R1 ratio (reader / libzip + expat): " << fixed(x.ratio()) << "\n";
    return 0;
}
