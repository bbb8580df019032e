// I1: imports a sheet of 100 000 rows × 38 columns (.xlsx, texts as shared strings, numbers
// and dates as numeric cells, as spreadsheet programs save them) into W_A through the
// mapping of every column: the reader process, conversions, code lists, one transaction.
// The baseline is what the work needs at the least: a bare libzip + expat read of the same
// parts binding each cell straight into a prepared insert, in one transaction.

#include "bench_records.h"
#include "bench_bare_xlsx.h"
#include "bench_stats.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "db/connection.h"
#include "db/query.h"
#include "import/import_run.h"

#include <QApplication>
#include <QTextStream>
#include <cstdlib>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Answers every message with Ok at once, so a message raised during the import does not hold up
// the run waiting for a click.
class SilentPresenter : public MessagePresenter {
public:
    MessageAnswer present(MessageKind, const QString &, const QString &) override { return MessageAnswer::Ok; }
};

// The type letter of each generic column (S, I, F, C, D).
const std::array<char, kGenericColumnCount> kTypes = [] {
    std::array<char, kGenericColumnCount> types{};
    for (int i = 0; i < kGenericColumnCount; ++i)
        types[std::size_t(i)] = char(genericColumnName(QLatin1Char('A'), i).at(1).unicode());
    return types;
}();

char typeOf(int column)
{
    return kTypes[std::size_t(column)];
}

void writeWorkbook(const QString &path, int rows)
{
    // Opened without libxlsxwriter's constant_memory option, the book keeps its texts in the
    // shared string table; in that mode they would go into the cells themselves, and the baseline
    // looks texts up by index.
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < kGenericColumnCount; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("列%1").arg(c).toUtf8().constData(), nullptr);
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < kGenericColumnCount; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            switch (typeOf(c)) {
            case 'I':
                worksheet_write_number(sheet, row, col, r + c, nullptr);
                break;
            case 'F':
                worksheet_write_number(sheet, row, col, r * 0.5 + c + 0.25, nullptr);
                break;
            case 'D': // 2024-01-01 and the days after it
                // The days repeat after 365 rows: r = 364 gives 45656, which is 2024-12-30, and r
                // = 365 gives 45292 again.
                worksheet_write_number(sheet, row, col, 45292 + r % 365, date);
                break;
            case 'C':
                // Only seven names occur, numbered 0 to 6, so these columns repeat a few shared
                // strings, while each text of the default branch is unique by its row and column.
                worksheet_write_string(sheet, row, col, QStringLiteral("名称%1").arg((r + c) % 7).toUtf8().constData(),
                                       nullptr);
                break;
            default:
                worksheet_write_string(sheet, row, col, QStringLiteral("文本%1-%2").arg(r).arg(c).toUtf8().constData(),
                                       nullptr);
                break;
            }
        }
    }
    // The file is complete only after this call, which also frees the book with its sheet and
    // format.
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("the benchmark workbook could not be written");
}

// The baseline's reader: each cell bound into the insert as it is parsed, a text from the
// shared strings as UTF-8, a number as a number; a row is inserted at its end.
struct BareImport {
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    // The shared strings one after the other, and where each begins.
    std::string sharedText;
    // String i runs from sharedStart[i] up to sharedStart[i + 1]: "ab" and "c" give 0, 2 and, once
    // baseline() has added the closing offset, 3. Offsets stay valid when sharedText grows and
    // moves; pointers would not.
    std::vector<std::size_t> sharedStart;
    std::string text;
    bool capture = false;
    bool sharedCell = false;
    // Starts at -1 so that the first row element, the headings, becomes row 0, which end() neither
    // binds nor inserts.
    int row = -1;
    int column = 0;
    long inserted = 0;

    // Reads the letters as base 26 digits with A as 1 and stops at the row number: "A1" gives 0,
    // "AL7" gives 1 * 26 + 12 - 1 = 37, the last of 38 columns.
    static int columnOf(const char *ref)
    {
        int c = 0;
        for (; *ref >= 'A' && *ref <= 'Z'; ++ref)
            c = c * 26 + (*ref - 'A' + 1);
        return c - 1;
    }
    static void XMLCALL start(void *self, const char *name, const char **attrs)
    {
        auto *p = static_cast<BareImport *>(self);
        name = BareLocalName(name);
        if (name[0] == 'c' && name[1] == 0) {
            // A cell without a t attribute holds a number, so the flag of the cell before must not
            // carry over.
            p->sharedCell = false;
            for (const char **a = attrs; *a; a += 2) {
                if (a[0][0] == 't' && a[0][1] == 0)
                    p->sharedCell = a[1][0] == 's' && a[1][1] == 0;
                else if (a[0][0] == 'r' && a[0][1] == 0)
                    p->column = columnOf(a[1]);
            }
            p->text.clear();
        } else if (name[0] == 'r' && std::strcmp(name, "row") == 0) {
            ++p->row;
        } else if (name[0] == 's' && std::strcmp(name, "si") == 0) {
            // Cleared per si and not per t, so the pieces of a text formatted in several runs join
            // into one string.
            p->text.clear();
        } else if ((name[0] == 'v' || name[0] == 't') && name[1] == 0) {
            p->capture = true;
        }
    }
    static void XMLCALL end(void *self, const char *name)
    {
        auto *p = static_cast<BareImport *>(self);
        name = BareLocalName(name);
        // Any closing tag ends the capture, which keeps white space between elements out of the
        // text.
        p->capture = false;
        if (name[0] == 'c' && name[1] == 0) {
            if (p->row > 0 && p->column < kGenericColumnCount)
                p->bind();
        } else if (name[0] == 's' && std::strcmp(name, "si") == 0) {
            p->sharedStart.push_back(p->sharedText.size());
            p->sharedText += p->text;
        } else if (name[0] == 'r' && std::strcmp(name, "row") == 0 && p->row > 0) {
            if (sqlite3_step(p->insert) != SQLITE_DONE)
                qFatal("baseline insert refused: %s", sqlite3_errmsg(p->db));
            // A reset leaves the bindings in place. The generated sheet has a cell for every
            // column in each data row, so each parameter is bound anew before the next step.
            sqlite3_reset(p->insert);
            ++p->inserted;
        }
    }
    // Expat may deliver one text in several calls, so the pieces are appended.
    static void XMLCALL chars(void *self, const char *s, int len)
    {
        auto *p = static_cast<BareImport *>(self);
        if (p->capture)
            p->text.append(s, std::size_t(len));
    }

    // SQLITE_STATIC lets SQLite read a text straight from sharedText without copying it. This
    // needs the shared strings parsed completely before the first cell is bound, because a growing
    // buffer could move under the bound pointer.
    void bind()
    {
        const int place = column + 1;
        if (sharedCell) {
            const std::size_t index = std::strtoul(text.c_str(), nullptr, 10);
            if (typeOf(column) == 'C') // no code list to look a name up in: its index
                sqlite3_bind_int64(insert, place, sqlite3_int64(index));
            else
                sqlite3_bind_text(insert, place, sharedText.data() + sharedStart[index],
                                  int(sharedStart[index + 1] - sharedStart[index]), SQLITE_STATIC);
        } else if (typeOf(column) == 'I') {
            sqlite3_bind_int64(insert, place, std::strtoll(text.c_str(), nullptr, 10));
        } else {
            sqlite3_bind_double(insert, place, std::strtod(text.c_str(), nullptr)); // dates: the serial as it is
        }
    }

    void parse(zip_t *zip, const char *part)
    {
        ParsePartBare(zip, part, this, &BareImport::start, &BareImport::end, &BareImport::chars);
    }
};

double baseline(db::Connection &c, const QString &path, int rows)
{
    QElapsedTimer t;
    t.start();
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < kGenericColumnCount; ++i) {
        columns << genericColumnName(QLatin1Char('A'), i);
        marks << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("insert into W_A (%1) values (%2)").arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    BareImport bare;
    bare.db = c.handle();
    sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &bare.insert, nullptr);
    c.beginTrans();
    zip_t *zip = zip_open(path.toUtf8().constData(), ZIP_RDONLY, nullptr);
    // The shared strings come first, since the cells of the sheet hold only indexes into them.
    // This part has no row elements, so the row counter is still at -1 when the sheet begins.
    bare.parse(zip, "xl/sharedStrings.xml");
    // The closing offset: without it the last string would have no end for bind() to compute its
    // length from.
    bare.sharedStart.push_back(bare.sharedText.size());
    bare.parse(zip, "xl/worksheets/sheet1.xml");
    zip_discard(zip);
    c.commitTrans();
    sqlite3_finalize(bare.insert);
    const double ms = t.nsecsElapsed() / 1e6;
    // Every row must go in: fewer rows would flatter the baseline.
    if (bare.inserted != rows)
        qFatal("the baseline inserted %ld rows of %d", bare.inserted, rows);
    // Outside the timing. The table has to be empty again, because measured() compares the count
    // of the whole table with rows.
    c.execute(QStringLiteral("delete from W_A"));
    return ms;
}

double measured(db::Connection &c, const QString &path, int rows)
{
    QElapsedTimer t;
    t.start();
    db::Query work(&c), append(&c);
    ImportSheet sheet;
    sheet.load(path, ImportSheet::LongestText(work, QStringLiteral("W_A")));
    const double loaded = t.nsecsElapsed() / 1e6;
    ImportMapping mapping = MakeImportMapping(QLatin1Char('A'));
    // Pairs heading i with generic column i, the order in which writeWorkbook() wrote them.
    for (int i = 0; i < kGenericColumnCount; ++i)
        mapping[std::size_t(i)].SheetColumn = sheet.columns.value(i);
    ImportRun run(Category::W, QLatin1Char('A'), work, append);
    run.filePath = path;
    run.execute(sheet, mapping);
    const double ms = t.nsecsElapsed() / 1e6;
    // Everything after the load counts as the import run here, the building of the mapping
    // included.
    if (qEnvironmentVariableIsSet("BENCH_IMPORT_DETAIL"))
        QTextStream(stderr) << "  reader process " << loaded << " ms, import run " << ms - loaded << " ms\n";
    if (c.scalar(QStringLiteral("select count(*) from W_A")).toInt() != rows || !run.droppedCells().isEmpty())
        qFatal("the import did not take every row and cell");
    c.execute(QStringLiteral("delete from W_A"));
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessSet();
    // Qt sees only the program name, so the row count stays an argument of the benchmark.
    // QApplication keeps a reference to this variable, which therefore has to outlive it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int rows = benchArgument(argc, argv, 1, 100000);

    BenchDatabase bench(0);
    bench.handOver();
    Tfrm_base_dm dm(bench.dir.path());
    dm.DataModuleCreate();
    SilentPresenter presenter;
    SetMessagePresenter(&presenter);
    // The path is relative to the benchmark's own directory, so the reader has to lie in the
    // sibling directory app.
    ImportSheet::SetReaderProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../app/tolm-sheetreader"));

    const QString path = QDir(bench.dir.path()).filePath(QStringLiteral("import.xlsx"));
    writeWorkbook(path, rows);

    QTextStream out(stdout);
    out << "I1: " << rows << " rows x 38 columns from .xlsx into W_A (load " << machineLoad() << ")\n";
    out.flush();
    const Interleaved r = interleave(benchRuns(5), [&] { return baseline(dm.conPublic, path, rows); },
                                     [&] { return measured(dm.conPublic, path, rows); });
    out << "  bare libzip + expat read binding into a prepared insert, one transaction: " << fixed(r.baselineMs(), 1)
        << " ms\n"
        << "  import (reader process, mapping, conversions, code lists, appends): " << fixed(r.measuredMs(), 1) << " ms\n"
        << "  I1 ratio (import / baseline): median " << fixed(r.ratio()) << ", worst " << fixed(r.worstRatio())
        << " (must: <= 1.25, goal 1.1)\n"
        << "  load afterwards " << machineLoad() << "\n";
    // The presenter is a local of main(), so it is unregistered before it goes out of scope.
    SetMessagePresenter(nullptr);
    return 0;
}
