/*
 * Checks the reading and writing of spreadsheets from single helpers up to whole workbooks and the
 * separate reader program. Workbooks are written by the program's own writer, by libxlsxwriter, by
 * hand as zipped XML or taken from test data files. They go through SpreadsheetReader into a
 * SheetTable, whose texts, kinds and numbers are compared. Damaged input is made by changing sound
 * bytes at known places and has to end in a SpreadsheetError that gives its reason. Several tests
 * also write the table out as a block and read it back, as the reader program hands it over, and
 * expect nothing to change. The launcher is tried against a fake system.
 */
#include "spreadsheet/biff_workbook.h"
#include "spreadsheet/cell_text.h"
#include "spreadsheet/column_letters.h"
#include "spreadsheet/compound_file.h"
#include "spreadsheet/row_write_pipeline.h"
#include "spreadsheet/sheet_table.h"
#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/spreadsheet_reader.h"
#include "spreadsheet/text_formulas.h"
#include "spreadsheet/xlsx_table_writer.h"
#include "local_time_zone.h"
#include "repeated_zip.h"
#include "workbook_files.h"
#include "xlsx_cells.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <xlsxwriter.h>
#include <zip.h>

using spreadsheet::SheetLimits;
using spreadsheet::SheetTable;
using spreadsheet::SheetTableBuilder;
using spreadsheet::SpreadsheetError;
using spreadsheet::SpreadsheetLauncher;
using spreadsheet::SpreadsheetReader;
using spreadsheet::XlsxTableWriter;

// QtTest runs the private slots in the order given here, and a slot ending in _data supplies the
// rows for the slot of the same name without the ending. Helpers that are no tests have to stay
// out of the slots section, or they would be run as tests.
class TestSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void columnLetters_data();
    void columnLetters();
    void rangeText();

    void writeThenReadBack();
    void writerColoursHeaderCells();
    void writerCutsOverlongText();
    void writerErrors();
    void writerLeavesNoFileWhenNotClosed();
    void pipelineWritesRowsInOrder();
    void pipelinePassesTheWritersFailureOn();

    void readsHandMadeWorkbook();
    void readsDatesOfThe1904System();
    void isoDateCellsAsWritten_data();
    void isoDateCellsAsWritten();
    void datesAndTimesAsCalcShowsThem_data();
    void datesAndTimesAsCalcShowsThem();
    void cellsWithoutReferencesAndOutOfOrder();
    void formattedEmptyCellsWidenTheTable();
    void readsGeneratedWorkbook_data();
    void readsGeneratedWorkbook();
    void readsXls();
    void readsXlsValuesFromItsRecords();
    void sparseAndOversizedSheets();
    void readerKeepsToTheFilesProportion_data();
    void readerKeepsToTheFilesProportion();
    void everySharedStringCounts_data();
    void everySharedStringCounts();
    void unreadableFiles_data();
    void unreadableFiles();
    void xlsIsReadOnceWhenOpened_data();
    void xlsIsReadOnceWhenOpened();
    void readsXlsOfLessUsualShapes_data();
    void readsXlsOfLessUsualShapes();
    void readsExcel95TextsInTheirCodePage_data();
    void readsExcel95TextsInTheirCodePage();
    void damagedSheets_data();
    void damagedSheets();
    void partsFailingTheirChecksumAreRefused_data();
    void partsFailingTheirChecksumAreRefused();
    void damagedCompoundFilesAreRefused_data();
    void damagedCompoundFilesAreRefused();
    void damagedXlsRecordsAreRefused_data();
    void damagedXlsRecordsAreRefused();
    void damagedXlsTakesNoMoreMemoryThanItsBytes_data();
    void damagedXlsTakesNoMoreMemoryThanItsBytes();
    void changedXlsBytesAreReadOrRefused_data();
    void changedXlsBytesAreReadOrRefused();
    void missingSheetIndex();
    void columnNames();
    void tableBlockRoundTrip();
    void numbersAndDatesStayWhatTheyAre_data();
    void numbersAndDatesStayWhatTheyAre();
    void numberCellsAsTheyAreWritten_data();
    void numberCellsAsTheyAreWritten();
    void limitsCutTextsAndBoundTheTable();
    void limitsCountEachRowUpToTheCountedColumns_data();
    void limitsCountEachRowUpToTheCountedColumns();
    void damagedTableBlockIsRefused_data();
    void damagedTableBlockIsRefused();
    void tableBlockOfAnotherVersionIsNamed_data();
    void tableBlockOfAnotherVersionIsNamed();
    void readerProgramLoadsNoDesktopLibrary();

    void numberText_data();
    void numberText();
    void datesAndTimesAsTheirFormatsShowThem_data();
    void datesAndTimesAsTheirFormatsShowThem();
    void dateFormats_data();
    void dateFormats();
    void builtInFormats_data();
    void builtInFormats();
    void textFormulas_data();
    void textFormulas();

    void launcherDefaultProgram();
    void launcherWps();

private:
    // One folder serves the whole run, and several tests and rows use the same file names in it.
    // Whatever writes a file here therefore has to replace an older one, and a test that leaves a
    // folder under such a name has to remove it.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void writeChangedCopy(const QString &source, const QList<std::pair<QByteArray, QByteArray>> &changes,
                          const QString &path);
};

// Writes to `path` the test data file `source` with the first bytes of each change, found
// there once, replaced by its second.
void TestSpreadsheet::writeChangedCopy(const QString &source, const QList<std::pair<QByteArray, QByteArray>> &changes,
                                       const QString &path)
{
    // A failed QVERIFY in here returns from this helper and not from the test that called it. That
    // is why callers ask QTest::currentTestFailed() right after the call before they use the file.
    QFile in(QFINDTESTDATA(source));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    for (const auto &[from, to] : changes) {
        // Finding the bytes exactly once makes sure that the intended place is changed. Should the
        // fixture be written anew and hold them twice or not at all, the test stops here instead
        // of changing something else.
        QCOMPARE(bytes.count(from), 1);
        // The changes apply one after the other to the same bytes, so a later pair is looked for
        // in what the earlier ones left. The callers give replacements as long as the original,
        // which keeps every offset and length in the workbook true.
        bytes.replace(from, to);
    }
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

namespace {

// Puts `content` in place of one part of an existing zip.
void replacePart(const QString &path, const char *name, const QByteArray &content)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    QVERIFY(zip);
    // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive is
    // closed and not before, so content has to live until zip_close below; as a parameter it does.
    zip_source_t *source = zip_source_buffer(zip, content.constData(), zip_uint64_t(content.size()), 0);
    QVERIFY(source);
    QVERIFY(zip_file_add(zip, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0);
    QCOMPARE(zip_close(zip), 0);
}

// The list names no part types at all, yet workbooks built with it are expected to be read. The
// parts are to be found through the relationships, beginning with _rels/.rels.
const QByteArray kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
const QByteArray kRootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// A reader's message says why in Chinese: Latin words only for the names of things, and the
// libraries' own words only on the details line.
void checkNoEnglishForTheClerk(const QString &message, const QString &path)
{
    // Part names and cell addresses.
    static const QRegularExpression parts(QStringLiteral("(_rels|xl)/[A-Za-z0-9_./]+|[A-Z]{1,3}[0-9]+"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    static const QStringList names = {"Excel", "XML", "xls", "xlsx", "zip"};
    for (QString line : message.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("详细信息: ")))
            continue;
        // The path and the names of parts and cells are Latin by nature, so they are taken out
        // before words are looked for. From a line saying that cell XFE1 is invalid, XFE1
        // disappears and only the Chinese remains; a word such as error would stay and fail the
        // check.
        line.remove(QDir::toNativeSeparators(path)).remove(parts);
        for (auto match = word.globalMatch(line); match.hasNext();) {
            const QString found = match.next().captured();
            QVERIFY2(names.contains(found), qPrintable(message));
        }
    }
}

QByteArray sheetXml(const QByteArray &sheetData)
{
    // The sheet data goes in as it is, without escaping or checking. That lets the callers pass
    // XML that is wrong on purpose as well as sound rows.
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
           + sheetData + "</sheetData></worksheet>";
}

// A workbook in the shape a spreadsheet program saves: shared strings, styles with date
// formats, a chart sheet between two worksheets.
void writeHandMadeWorkbook(const QString &path, const QByteArray &firstSheetData, bool date1904 = false)
{
    // The chart sheet stands between the two worksheets on purpose. The reader counts worksheets
    // alone, so its index 1 is Sheet3, which is the third entry here.
    const QByteArray workbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr)" + QByteArray(date1904 ? " date1904=\"1\"" : "") + R"(/><sheets>
<sheet name="数据" sheetId="1" r:id="rId1"/><sheet name="图表" sheetId="2" r:id="rId2"/><sheet name="Sheet3" sheetId="3" r:id="rId3"/>
</sheets></workbook>)";
    // The targets are written in both permitted ways: relative to the folder of the workbook part,
    // as in worksheets/sheet1.xml, and from the root of the archive, as in
    // /xl/worksheets/sheet3.xml. Both have to lead to their part.
    const QByteArray workbookRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet3.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";
    // Cells refer to these by position from 0. String 1 is made of two runs that join to 富文本 and a
    // blank, and its phonetic text must not be added. String 2 holds an escaped carriage return
    // before its line break, so it reads as \r\n. String 3 is there but empty.
    const QByteArray sharedStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4">
<si><t>名称</t></si>
<si><r><rPr><b/></rPr><t>富</t></r><r><t xml:space="preserve">文本 </t></r><rPh sb="0" eb="1"><t>フ</t></rPh></si>
<si><t>行一_x000D_
行二</t></si>
<si><t/></si>
</sst>)";
    // The s attribute of a cell counts the entries of cellXfs from 0: 1 is format 14, 2 the
    // Chinese date, 3 the money format, 4 is 22 and 5 is 20. The entry under cellStyleXfs is a
    // trap: a reader that counted it too would find format 0 for s="1" and show dates as numbers.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="176" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="177" formatCode="#,##0.00&quot;元&quot;"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="176"/><xf numFmtId="177"/><xf numFmtId="22"/><xf numFmtId="20"/></cellXfs>
</styleSheet>)";
    WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                    {"_rels/.rels", kRootRels},
                    {"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", workbookRels},
                    {"xl/sharedStrings.xml", sharedStrings},
                    {"xl/styles.xml", styles},
                    {"xl/worksheets/sheet1.xml", sheetXml(firstSheetData)},
                    {"xl/chartsheets/sheet1.xml", "<chartsheet/>"},
                    {"xl/worksheets/sheet3.xml", sheetXml(R"(<row r="1"><c r="B1" t="s"><v>0</v></c></row>)")}});
}

// Answers the launcher's questions in the system's place and records what it was asked to do.
struct FakeSystem {
    QStringList executables;                 // what findExecutable finds
    // Three answers are possible: a name is the program found, an empty string means that there is
    // none, and nullopt means that the desktop could not be asked.
    std::optional<QString> defaultApplication = QString();
    bool openResult = true;
    QList<QUrl> opened;
    QList<QPair<QString, QStringList>> started;

    // The functions keep a pointer to this object, not copies of its fields. A test can therefore
    // change an answer after the system was installed, and the object has to live for as long as
    // the launcher may call them.
    SpreadsheetLauncher::System system()
    {
        SpreadsheetLauncher::System s;
        s.findExecutable = [this](const QString &name) {
            for (const QString &e : executables) {
                // An entry matches as a whole or by its last part: wps finds /usr/bin/wps, while
                // et does not find a path ending in budget, because the slash is compared too. The
                // first match in the list is given.
                if (e == name || e.endsWith(u'/' + name))
                    return e;
            }
            return QString();
        };
        s.defaultApplication = [this](const QString &) { return defaultApplication; };
        s.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return openResult;
        };
        s.startDetached = [this](const QString &program, const QStringList &arguments) {
            started.append({program, arguments});
            return true;
        };
        return s;
    }
};

} // namespace

void TestSpreadsheet::cleanup()
{
    // QtTest calls this after every test and every data row, also when a check failed halfway. The
    // launcher tests install functions that point to a local FakeSystem, and these must not be
    // left in place.
    SpreadsheetLauncher::resetSystem();
}

void TestSpreadsheet::columnLetters_data()
{
    // Letters count without a zero digit, so the rows sit where the length changes: 26 single
    // letters, then 26 * 26 pairs up to 702, then AAA at 703. 16384 is X, F and D, that is 24 *
    // 676 + 6 * 26 + 4. Numbers below 1 have no letters.
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("letters");
    QTest::newRow("1") << 1 << "A";
    QTest::newRow("26") << 26 << "Z";
    QTest::newRow("27") << 27 << "AA";
    QTest::newRow("38") << 38 << "AL";
    QTest::newRow("52") << 52 << "AZ";
    QTest::newRow("53") << 53 << "BA";
    QTest::newRow("702") << 702 << "ZZ";
    QTest::newRow("703") << 703 << "AAA";
    QTest::newRow("728") << 728 << "AAZ";
    QTest::newRow("16384") << 16384 << "XFD";
    QTest::newRow("0") << 0 << "";
    QTest::newRow("negative") << -3 << "";
}

void TestSpreadsheet::columnLetters()
{
    QFETCH(int, n);
    QFETCH(QString, letters);
    QCOMPARE(spreadsheet::columnLetters(n), letters);
}

void TestSpreadsheet::rangeText()
{
    // The first argument is the number of rows and the second the number of columns: 38 columns
    // end at AL, and 121 rows give AL121. With either of them 0 there is no range, so the text is
    // empty.
    QCOMPARE(spreadsheet::rangeText(121, 38), QStringLiteral("A1:AL121"));
    QCOMPARE(spreadsheet::rangeText(1, 3), QStringLiteral("A1:C1")); // title row alone
    QCOMPARE(spreadsheet::rangeText(5, 0), QString());
    QCOMPARE(spreadsheet::rangeText(0, 5), QString());
}

void TestSpreadsheet::writeThenReadBack()
{
    constexpr int kColumns = 35;
    QList<QStringList> rows;
    QStringList titles;
    for (int c = 0; c < kColumns; ++c)
        titles << QStringLiteral("题名%1").arg(c + 1);
    rows << titles;
    for (int r = 0; r < 40; ++r) {
        QStringList cells;
        // Empty cells run through the table on a slant, so each row and each column has some. A
        // reader that closed gaps would move the texts after them, and the text with its r and c
        // would show it.
        for (int c = 0; c < kColumns; ++c)
            cells << ((r + c) % 7 == 0 ? QString() : QStringLiteral("档案%1-%2").arg(r).arg(c));
        rows << cells;
    }
    // From here on single texts are replaced by ones that suffer easily on the way through XML:
    // line breaks of both kinds, blanks at the ends, digits, a text like a formula, markup and
    // characters beyond 16 bits. The literal _x000D_ has to be escaped by the writer, or it would
    // come back as a carriage return.
    rows[1][0] = QStringLiteral("第一行\r\n第二行");
    rows[1][1] = QStringLiteral("只有换行\n");
    rows[1][2] = QStringLiteral("  前后空格  ");
    rows[1][3] = QStringLiteral("00123");       // a text of digits stays text
    rows[1][4] = QStringLiteral("=SUM(A1:A2)"); // and a formula-like text too
    rows[1][5] = QStringLiteral("_x000D_ 原样");
    rows[1][6] = QStringLiteral("制表\t符 & <标签> \"引号\" '撇号'");
    rows[1][7] = QStringLiteral("𠀀 emoji 😀");
    rows[2] = QStringList(kColumns, QString());        // an empty row inside the table
    rows[3] = QStringList{QStringLiteral("只有第一列")}; // a short row

    const QString path = file(QStringLiteral("export.xlsx"));
    XlsxTableWriter writer(path);
    for (const QStringList &row : rows)
        writer.writeRow(row);
    // The count takes in the title row, the empty row and the short one: 41 for the title and 40
    // rows of data.
    QCOMPARE(writer.rowCount(), rows.size());
    writer.close();

    SpreadsheetReader reader(path);
    QCOMPARE(reader.format(), SpreadsheetReader::Format::Xlsx);
    QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Sheet1")});
    const SheetTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), rows.size());
    QCOMPARE(table.columnCount(), kColumns);
    QCOMPARE(table.columnNames(), titles);
    for (int r = 0; r < rows.size(); ++r) {
        QStringList expected = rows[r];
        // A row that was written short reads back as wide as the table, so the expected row is
        // filled up with empty texts before comparing.
        while (expected.size() < kColumns)
            expected << QString();
        QCOMPARE(table.rowTexts(r), expected);
    }
    QCOMPARE(table.cell(1, 0), QStringLiteral("第一行\r\n第二行"));
    // Asking for a cell past the last row or column is allowed and gives an empty text.
    QCOMPARE(table.cell(99, 0), QString());
    QCOMPARE(table.cell(1, kColumns), QString());
}

void TestSpreadsheet::writerColoursHeaderCells()
{
    const QString path = file(QStringLiteral("template.xlsx"));
    XlsxTableWriter writer(path);
    // The colours go with the titles by position. The invalid QColor() stands for no colour, which
    // is not the same input as black although both end in the default style.
    writer.writeRow({QStringLiteral("题名"), QStringLiteral("年度"), QStringLiteral("备注")},
                    {QColor(255, 0, 0), QColor(0, 0, 0), QColor()});
    writer.close();

    const QByteArray sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
    const QByteArray styles = ZipEntry(path, "xl/styles.xml");
    // The red header has a style of its own; black is the default font's colour, so the
    // black header and the header without a colour both keep the default style.
    QVERIFY2(sheet.contains(R"(<c r="A1" s="1")"), sheet.constData());
    QVERIFY2(sheet.contains(R"(<c r="B1" t=)"), sheet.constData());
    QVERIFY2(sheet.contains(R"(<c r="C1" t=)"), sheet.constData());
    QVERIFY2(styles.contains(R"(<color rgb="FFFF0000"/>)"), styles.constData());
    QVERIFY(!sheet.contains("<cols>")); // no column widths
    // The coloured header must still read as plain text: the style that carries the colour does
    // not make the cell anything else.
    QCOMPARE(SpreadsheetReader(path).readSheet(0).rowTexts(0),
             (QStringList{QStringLiteral("题名"), QStringLiteral("年度"), QStringLiteral("备注")}));
}

void TestSpreadsheet::writerCutsOverlongText()
{
    const QString path = file(QStringLiteral("long.xlsx"));
    // With a limit of n, the text has n - 1 characters and then a character made of two UTF-16
    // units, at n and n + 1. Cutting at n would keep the first half of the pair, which is no
    // character, so the cut has to fall one place earlier.
    QString longText(XlsxTableWriter::kMaxCellChars - 1, u'长');
    longText += QStringLiteral("😀 tail"); // the pair straddles the limit and is left out
    XlsxTableWriter writer(path);
    writer.writeRow({longText, QStringLiteral("next")});
    writer.close();

    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.cell(0, 0), QString(XlsxTableWriter::kMaxCellChars - 1, u'长'));
    // The cell after the cut one arrives whole, so the cut does not spill over into the rest of
    // the row.
    QCOMPARE(table.cell(0, 1), QStringLiteral("next"));
}

void TestSpreadsheet::writerErrors()
{
    const QString noFolder = file(QStringLiteral("missing/folder/out.xlsx"));
    try {
        // The constructor itself reports a file that cannot be made, so a caller learns of it
        // before giving any rows. The message has to name the path in the form the system shows.
        XlsxTableWriter writer(noFolder);
        QFAIL("a file in a missing folder was accepted");
    } catch (const SpreadsheetError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(noFolder)), qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, XlsxTableWriter(m_dir.path()));

    // The order of calls matters from here. A row that is too wide is refused and leaves the
    // writer usable, a row of exactly the greatest width is taken, and once close() has run a
    // further row is refused.
    XlsxTableWriter writer(file(QStringLiteral("wide.xlsx")));
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, writer.writeRow(QStringList(XlsxTableWriter::kMaxColumns + 1, "x")));
    writer.writeRow(QStringList(XlsxTableWriter::kMaxColumns, QString())); // the widest row is fine
    writer.close();
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, writer.writeRow({QStringLiteral("late")}));
}

void TestSpreadsheet::writerLeavesNoFileWhenNotClosed()
{
    const QString path = file(QStringLiteral("abandoned.xlsx"));
    {
        XlsxTableWriter writer(path);
        writer.writeRow({QStringLiteral("a")});
    }
    // The writer was destroyed without close(). An export given up halfway, for instance by an
    // exception, must not leave a file that looks finished.
    QVERIFY(!QFile::exists(path));
}

void TestSpreadsheet::pipelineWritesRowsInOrder()
{
    // Several batches' worth, a last batch not full, rows of differing lengths and empty cells.
    const QString path = file(QStringLiteral("pipeline.xlsx"));
    XlsxTableWriter writer(path);
    writer.writeRow({QStringLiteral("行"), QStringLiteral("文字")});
    {
        spreadsheet::RowWritePipeline pipeline(writer, 2);
        // For r = 15 the second cell is two x and 名, as 15 % 13 is 2; for r = 13 it is 名 alone,
        // and for r = 14 it is empty, as 14 is a multiple of 7. The changing lengths show a cell
        // that kept something of another row.
        for (int r = 0; r < 2500; ++r) {
            std::vector<spreadsheet::TableCell> &cells = pipeline.nextRow();
            cells[0].text = std::to_string(r);
            cells[1].text = r % 7 == 0 ? std::string() : std::string(std::size_t(r % 13), 'x') + "名";
            pipeline.commitRow();
        }
        // The pipeline writes through the writer on a thread of its own, so finish() has to come
        // before close(): it waits for the rows still under way and hands on a failure.
        pipeline.finish();
    }
    writer.close();
    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    // 2501 is the title row, written directly before the pipeline began, and the 2500 rows that
    // went through it.
    QCOMPARE(table.rowCount(), 2501);
    for (int r = 0; r < 2500; ++r) {
        QCOMPARE(table.cell(r + 1, 0), QString::number(r));
        QCOMPARE(table.cell(r + 1, 1), r % 7 == 0 ? QString() : QString(r % 13, QLatin1Char('x')) + QStringLiteral("名"));
    }
}

void TestSpreadsheet::pipelinePassesTheWritersFailureOn()
{
    // A row wider than a worksheet: the writer refuses it on the pipeline's thread, and the
    // caller hears of it when it finishes.
    XlsxTableWriter writer(file(QStringLiteral("wide.xlsx")));
    spreadsheet::RowWritePipeline pipeline(writer, XlsxTableWriter::kMaxColumns + 1);
    // One cell with a text is enough. The row is refused for its width of one column more than a
    // worksheet has, not for what it holds.
    pipeline.nextRow().front().text.push_back('a');
    pipeline.commitRow();
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, pipeline.finish());
}

void TestSpreadsheet::readsHandMadeWorkbook()
{
    const QString path = file(QStringLiteral("made.xlsx"));
    // The second row has one cell for each case, A2 to V2, and makes the table 22 columns wide.
    // The third row is left out and the fourth begins at C, so both a skipped row and skipped
    // cells have to keep their places.
    writeHandMadeWorkbook(path, R"(
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>
<row r="2">
 <c r="A2"><v>20240115</v></c><c r="B2"><v>12.5</v></c><c r="C2" s="3"><v>1234.5</v></c><c r="D2"><v>0.30000000000000004</v></c>
 <c r="E2" s="1"><v>45306</v></c><c r="F2" s="2"><v>45306</v></c><c r="G2" s="4"><v>45306.5</v></c><c r="H2" s="5"><v>0.75</v></c>
 <c r="I2" t="b"><v>1</v></c><c r="J2" t="b"><v>0</v></c><c r="K2" t="e"><v>#N/A</v></c>
 <c r="L2" t="str"><f>A1&amp;"x"</f><v>名称x</v></c><c r="M2"><f>1+1</f><v>2</v></c>
 <c r="N2" t="inlineStr"><is><t>内联</t></is></c><c r="O2" t="d"><v>2024-01-15T08:30:00</v></c>
 <c r="P2" s="1"><v>59</v></c><c r="Q2"><v>-7</v></c><c r="R2" s="1"><v>-1</v></c>
 <c r="S2"><f>1+1</f></c><c r="T2" t="str"><f>""</f><v></v></c><c r="U2"><f>1+1</f><v/></c>
 <c r="V2" t="e"/>
</row>
<row r="4"><c r="C4" t="s"><v>0</v></c></row>
)");
    SpreadsheetReader reader(path);
    QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("数据"), QStringLiteral("Sheet3")}));
    const SheetTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.columnCount(), 22);
    // The first row has four cells in a table of 22 columns, so just its beginning is compared.
    // The blank after 富文本 is part of the text and must not be trimmed.
    QCOMPARE(table.rowTexts(0).mid(0, 4),
             (QStringList{QStringLiteral("名称"), QStringLiteral("富文本 "), QStringLiteral("行一\r\n行二"), QString()}));
    // The texts stand in the order of the columns A to V. 0.30000000000000004 shows as 0.3, the
    // money format adds no 元 to 1234.5, and 45306 is 2024-01-15 under both date formats. The same
    // 45306.5 under a format with hours is noon of that day.
    const QStringList expected{
        "20240115", "12.5", "1234.5", "0.3",
        "2024-01-15", "2024-01-15", "2024-01-15 12:00:00", "18:00", // a time as built-in "h:mm" shows it
        "TRUE", "FALSE", "#N/A",
        QStringLiteral("名称x"), "2",
        QStringLiteral("内联"), "2024-01-15 08:30:00",
        "1900-02-28", "-7", "1899-12-29", "", "", "", QStringLiteral("（错误值）")};
    QCOMPARE(table.rowTexts(1), expected);
    // Numbers and dates are kept as such, a time alone, logical and ISO date cells as texts,
    // an error as an error, and so a formula without a result; an empty text result is empty;
    // an error cell without its text is an error of no known kind.
    using spreadsheet::CellKind;
    // The pairs are column and kind. The columns 18, 19 and 20 all show an empty text, so the kind
    // alone tells the formula without a result from the one whose result is an empty text.
    const std::pair<int, CellKind> kinds[] = {
        {0, CellKind::Integer}, {1, CellKind::Number}, {2, CellKind::Number}, {3, CellKind::Number},
        {4, CellKind::Date},    {5, CellKind::Date},   {6, CellKind::DateTime}, {7, CellKind::Text},
        {8, CellKind::Text},    {12, CellKind::Integer}, {14, CellKind::Text}, {15, CellKind::Date},
        {16, CellKind::Integer}, {17, CellKind::Date}, {10, CellKind::Error}, {18, CellKind::Error},
        {19, CellKind::Empty}, {20, CellKind::Error}, {21, CellKind::Error}};
    for (const auto &[column, kind] : kinds)
        QCOMPARE(table.value(1, column).kind, kind);
    // The number kept is the one shown, 0.3, and not the longer one in the file. Text and number
    // of a cell therefore agree.
    QCOMPARE(table.value(1, 3).number, 0.3);
    QCOMPARE(table.value(1, 6).number, 45306.5);
    // The table counts days from 1899-12-30, whereas a workbook starts with 1 for 1900-01-01 and
    // has a day 60 that did not exist. Serial 59 therefore becomes 60, and from 61, which is
    // 1900-03-01, both counts are the same.
    QCOMPARE(table.value(1, 15).number, 60.0); // 1900-02-28, before the day that never was
    QCOMPARE(table.rowTexts(2), QStringList(22, QString())); // a row the sheet skips
    QCOMPARE(table.cell(3, 2), QStringLiteral("名称"));

    // Index 1 is Sheet3, because the chart sheet before it does not count. Its first cell is at
    // B1, so column 0 is there and empty.
    const SheetTable third = reader.readSheet(1);
    QCOMPARE(third.rowCount(), 1);
    QCOMPARE(third.rowTexts(0), (QStringList{QString(), QStringLiteral("名称")}));
}

void TestSpreadsheet::readsDatesOfThe1904System()
{
    const QString path = file(QStringLiteral("mac.xlsx"));
    // The 1904 system counts from a later day: 43844 there is the day that 45306 is elsewhere,
    // 1462 more. The second cell has the same number without a date format and has to stay 43844,
    // since the date system concerns dates alone.
    writeHandMadeWorkbook(path, R"(<row r="1"><c r="A1" s="1"><v>43844</v></c><c r="B1"><v>43844</v></c></row>)", true);
    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.rowTexts(0), (QStringList{QStringLiteral("2024-01-15"), QStringLiteral("43844")}));
}

void TestSpreadsheet::cellsWithoutReferencesAndOutOfOrder()
{
    const QString path = file(QStringLiteral("loose.xlsx"));
    // A row or cell without a reference follows the one before it. In the second row C2 comes
    // first, then A2, and the last cell has no reference, so it goes to B, next to A2 and not to
    // the end of the row.
    writeHandMadeWorkbook(path, R"(
<row><c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>b</t></is></c></row>
<row><c r="C2" t="inlineStr"><is><t>c</t></is></c><c r="A2" t="inlineStr"><is><t>a2</t></is></c><c t="inlineStr"><is><t>b2</t></is></c></row>
)");
    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.rowTexts(0), (QStringList{"a", "b", ""}));
    QCOMPARE(table.rowTexts(1), (QStringList{"a2", "b2", "c"}));

    // A cell given again once cells came out of order replaces the one given before, in a
    // row held whole and in one held as (column, cell) pairs.
    SheetTableBuilder builder;
    // Row 0 reaches to column 4 and is held whole; row 1 reaches to column 9000 and is held as
    // pairs. Both get the same calls: the far cell 9, then 2 and 3, then the far cell again with
    // 1, and column 3 again with an empty cell. The last value given has to win in each form.
    for (const int row : {0, 1}) {
        const int far = row == 0 ? 4 : 9000;
        builder.beginRow(row);
        for (const auto &[column, value] : {std::pair{far, 9}, {2, 2}, {3, 3}, {far, 1}, {3, 0}})
            builder.setCell(column, value ? builder.number(value) : SheetTableBuilder::Cell{});
    }
    const SheetTable given = builder.finish();
    // The table is 9001 columns wide because of the second row, so the first row is filled up with
    // 9001 - 5 empty texts.
    QCOMPARE(given.rowTexts(0), (QStringList{"", "", "2", "", "1"}) + QStringList(9001 - 5));
    for (const int row : {0, 1}) {
        const int far = row == 0 ? 4 : 9000;
        QCOMPARE(given.cell(row, far), QStringLiteral("1"));
        QCOMPARE(given.cell(row, 3), QString());
        QCOMPARE(given.cell(row, 2), QStringLiteral("2"));
    }
}

void TestSpreadsheet::formattedEmptyCellsWidenTheTable()
{
    // Blank but formatted cells belong to the sheet's used range, as blank rows after the
    // data do; the table keeps them so that callers see what the sheet holds.
    const QString path = file(QStringLiteral("blank.xlsx"));
    // D5 holds a style and no value, yet it makes the table five rows long and four columns wide.
    // Row 9 has a height but no cell at all, and does not count.
    writeHandMadeWorkbook(path, R"(
<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>v</t></is></c></row>
<row r="5"><c r="D5" s="1"/></row>
<row r="9" customHeight="1" ht="30"/>
)");
    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.rowCount(), 5);
    QCOMPARE(table.columnCount(), 4);
    QCOMPARE(table.rowTexts(4), QStringList(4, QString()));
    // Columns without a title are named F and their number, counted from 1, so the three columns
    // that D5 added become F2 to F4.
    QCOMPARE(table.columnNames(), (QStringList{"h", "F2", "F3", "F4"}));
}

void TestSpreadsheet::readsGeneratedWorkbook_data()
{
    QTest::addColumn<bool>("inlineStrings");
    QTest::addColumn<bool>("date1904");
    QTest::newRow("shared strings") << false << false;
    QTest::newRow("inline strings") << true << false;
    QTest::newRow("1904 date system") << false << true;
}

void TestSpreadsheet::readsGeneratedWorkbook()
{
    // A workbook as another program writes it: libxlsxwriter keeps texts as shared strings,
    // or inline in its constant-memory mode.
    QFETCH(bool, inlineStrings);
    QFETCH(bool, date1904);
    const QString path = file(QStringLiteral("generated.xlsx"));
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes a row out as soon as a later one begins and
    // cannot go back to it. The cells below are therefore written from the top row down.
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    auto numFmt = [&](const char *code) {
        lxw_format *f = workbook_add_format(book);
        format_set_num_format(f, code);
        return f;
    };
    auto builtIn = [&](uint8_t index) {
        lxw_format *f = workbook_add_format(book);
        format_set_num_format_index(f, index);
        return f;
    };
    lxw_format *money = numFmt("#,##0.00");
    lxw_format *date = builtIn(14);         // m/d/yyyy
    lxw_format *cjkDate = builtIn(31);      // yyyy年m月d日 in East Asian versions
    lxw_format *customDate = numFmt("yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *time = numFmt("hh:mm:ss");
    lxw_format *dateTime = numFmt("yyyy-mm-dd hh:mm");
    // Both numbers stand for the same day, so the expected texts further down hold for all the
    // rows of this test. A reader that ignored the date system would be 1462 days off.
    const double day = date1904 ? 43844 : 45306; // 2024-01-15 in either date system

    // The second title is missing and 名称 appears three times, which makes the reader form names:
    // F2 for the gap, then 名称1 and 名称2 for the repeats.
    const char *header[] = {"名称", nullptr, "名称", "金额", "日期", "中文日期", "自定义日期", "时间", "日期时间", "编号", "名称"};
    for (lxw_col_t c = 0; c < 11; ++c)
        if (header[c])
            worksheet_write_string(sheet, 0, c, header[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "文书一", nullptr);
    worksheet_write_string(sheet, 1, 2, "文书一", nullptr);
    worksheet_write_number(sheet, 1, 3, 1234.5, money);
    worksheet_write_number(sheet, 1, 4, day, date);
    worksheet_write_number(sheet, 1, 5, day, cjkDate);
    worksheet_write_number(sheet, 1, 6, day, customDate);
    worksheet_write_number(sheet, 1, 7, 0.75, time);
    worksheet_write_number(sheet, 1, 8, day + 0.5, dateTime);
    worksheet_write_number(sheet, 1, 9, 20240115, nullptr);
    worksheet_write_string(sheet, 1, 10, "第一行\n第二行_x", nullptr);
    // Row 3 is left blank.
    worksheet_write_number(sheet, 3, 3, -0.25, nullptr);
    worksheet_write_number(sheet, 3, 9, 1e20, nullptr);
    worksheet_write_number(sheet, 3, 10, 0.1 + 0.2, nullptr);
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    // The switch for the 1904 system is put into the finished file by rewriting its workbook part.
    // The check for workbookPr comes first because a replacement that finds nothing would change
    // nothing and say nothing.
    if (date1904) {
        QByteArray workbook = ZipEntry(path, "xl/workbook.xml");
        QVERIFY(workbook.contains("<workbookPr"));
        replacePart(path, "xl/workbook.xml", workbook.replace("<workbookPr", "<workbookPr date1904=\"1\""));
    }
    // Makes sure that the option did what the row is named for. Otherwise both rows could test the
    // same way of storing texts.
    QCOMPARE(ZipEntry(path, "xl/worksheets/sheet1.xml").contains("t=\"inlineStr\""), inlineStrings);

    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.columnCount(), 11);
    QCOMPARE(table.columnNames(),
             (QStringList{QStringLiteral("名称"), "F2", QStringLiteral("名称1"), QStringLiteral("金额"), QStringLiteral("日期"),
                          QStringLiteral("中文日期"), QStringLiteral("自定义日期"), QStringLiteral("时间"),
                          QStringLiteral("日期时间"), QStringLiteral("编号"), QStringLiteral("名称2")}));
    QCOMPARE(table.rowTexts(1),
             (QStringList{QStringLiteral("文书一"), "", QStringLiteral("文书一"), "1234.5", "2024-01-15", "2024-01-15",
                          "2024-01-15", "18:00:00", "2024-01-15 12:00:00", "20240115",
                          QStringLiteral("第一行\n第二行_x")}));
    QCOMPARE(table.rowTexts(2), QStringList(11, QString())); // the blank row keeps its place
    QCOMPARE(table.rowTexts(3), (QStringList{"", "", "", "-0.25", "", "", "", "", "", "100000000000000000000", "0.3"}));
}

void TestSpreadsheet::readsXls()
{
    // data/small.xls is written by data/make_small_xls.py.
    const QString path = QFINDTESTDATA("data/small.xls");
    // QFINDTESTDATA gives an empty path when the file is not found; checking it here tells a
    // missing fixture from a reader that fails.
    QVERIFY(!path.isEmpty());
    SpreadsheetReader reader(path);
    QCOMPARE(reader.format(), SpreadsheetReader::Format::Xls);
    QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("导入"), QStringLiteral("Sheet2"), QStringLiteral("公式")}));

    const SheetTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), 4); // the sheet's range ends with a blank row
    QCOMPARE(table.columnCount(), 6);
    QCOMPARE(table.columnNames(), (QStringList{QStringLiteral("名称"), QStringLiteral("日期"), QStringLiteral("数量"),
                                               QStringLiteral("金额"), QStringLiteral("F5"), QStringLiteral("备注")}));
    QCOMPARE(table.rowTexts(1), (QStringList{QStringLiteral("文书一"), "2024-01-15", "20240115", "12.5", "",
                                             QStringLiteral("第一行\r\n第二行")}));
    QCOMPARE(table.rowTexts(2), (QStringList{QStringLiteral("文书一"), "2024-01-15 12:00:00", "3", "-0.25",
                                             "2024-01-15 18:00:00", "it's \"quoted\""}));
    QCOMPARE(table.rowTexts(3), QStringList(6, QString()));

    QCOMPARE(reader.readSheet(1).rowTexts(0), QStringList{"b"});
}

void TestSpreadsheet::readsXlsValuesFromItsRecords()
{
    // The third sheet of data/small.xls: formulas with each kind of stored result (a text
    // result in a STRING record, after a shared formula, or going on in a CONTINUE record
    // with two bytes a character; one without its STRING record), logical and error cells,
    // numbers in one record for several cells, a date before 1900, a time of day under a
    // date format.
    SpreadsheetReader reader(QFINDTESTDATA("data/small.xls"));
    const SheetTable table = reader.readSheet(2);
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.rowTexts(0), (QStringList{"6", "2024-01-15 12:00:00", QStringLiteral("公式题名"), "ab",
                                             QStringLiteral("xxxxxxxxxx长文字"), ""}));
    QCOMPARE(table.rowTexts(1), (QStringList{"TRUE", "FALSE", "#DIV/0!", "", "TRUE", "#N/A"}));
    QCOMPARE(table.rowTexts(2),
             (QStringList{"2024-01-15", "1895-06-01", "1899-12-30 18:00:00", "100000000000000000", "3.25", "7"}));
    // Error codes that name no error, in an error cell and as a formula's result: errors of
    // no known kind, which a formula without its result is not.
    QCOMPARE(table.rowTexts(3), (QStringList{QStringLiteral("（错误值）"), QStringLiteral("（错误值）"), "", "", "", ""}));
    using spreadsheet::CellKind;
    // Each entry is row, column and expected kind. Column 3 of the second row and column 5 of the
    // first both show nothing, but one is an empty cell and the other a formula whose result is
    // missing. 100000000000000000 is a whole number and still of kind Number, as it is too large
    // for a cell word.
    const std::tuple<int, int, CellKind> kinds[] = {
        {0, 0, CellKind::Integer}, {0, 1, CellKind::DateTime}, {0, 5, CellKind::Error}, {1, 2, CellKind::Error},
        {1, 3, CellKind::Empty},   {1, 5, CellKind::Error},    {2, 0, CellKind::Date},  {2, 1, CellKind::Date},
        {2, 3, CellKind::Number},  {2, 4, CellKind::Number},   {3, 0, CellKind::Error}, {3, 1, CellKind::Error}};
    for (const auto &[row, column, kind] : kinds)
        QCOMPARE(table.value(row, column).kind, kind);

    // The same workbook in the 1904 date system.
    const QString mac = file(QStringLiteral("mac.xls"));
    // One flag byte goes from 0 to 1 and nothing else in the file changes.
    writeChangedCopy(QStringLiteral("data/small.xls"),
                     {{QByteArray("\x22\x00\x02\x00\x00\x00", 6), QByteArray("\x22\x00\x02\x00\x01\x00", 6)}}, mac);
    QVERIFY(!QTest::currentTestFailed());
    // The same day number read in the other system falls 1462 days later, so 2024-01-15 becomes
    // 2028-01-16.
    QCOMPARE(SpreadsheetReader(mac).readSheet(2).cell(2, 0), QStringLiteral("2028-01-16"));

    // An Excel 5.0/95 workbook, its texts in the GBK code page.
    SpreadsheetReader old(QFINDTESTDATA("data/small95.xls"));
    QCOMPARE(old.sheetNames(), QStringList{QStringLiteral("导入")});
    const SheetTable oldTable = old.readSheet(0);
    QCOMPARE(oldTable.rowTexts(1), (QStringList{QStringLiteral("文书一"), "2024-01-15", QStringLiteral("公式题名"), "6"}));

    // A code page whose converter holds a letter back until it knows no accent follows
    // (Vietnamese): the text's last letter is still read.
    const QString cp1258 = file(QStringLiteral("cp1258.xls"));
    // The code page goes from 936 to 1258, and the text is replaced by one of the same eight bytes
    // in length, since the count stored before it is not changed.
    writeChangedCopy(QStringLiteral("data/small95.xls"),
                     {{QByteArray("\x42\x00\x02\x00\xa8\x03", 6), QByteArray("\x42\x00\x02\x00\xea\x04", 6)}, // code page
                      {QByteArray("\xb9\xab\xca\xbd\xcc\xe2\xc3\xfb", 8), QByteArray("Tieng Ha")}}, // 公式题名 in GBK
                     cp1258);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(SpreadsheetReader(cp1258).readSheet(0).cell(1, 2), QStringLiteral("Tieng Ha"));
}

void TestSpreadsheet::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // what the message says about the file, when checked

    QByteArray xlsx;
    {
        // The sound workbook is built in a block of its own so that the writer and the file are
        // done with before its bytes are damaged. Two hundred rows make a sheet part long enough
        // to be damaged well after its start.
        const QString path = file(QStringLiteral("good.xlsx"));
        XlsxTableWriter writer(path);
        for (int r = 0; r < 200; ++r)
            writer.writeRow({QStringLiteral("行%1").arg(r), QString::number(r)});
        writer.close();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        xlsx = f.readAll();
    }
    QFile xlsFile(QFINDTESTDATA("data/small.xls"));
    QVERIFY(xlsFile.open(QIODevice::ReadOnly));
    const QByteArray xls = xlsFile.readAll();

    QTest::newRow("empty file") << "empty.xls" << QByteArray() << QString();
    QTest::newRow("text") << "text.xls" << QByteArray("名称,日期\n文书,2024-01-15\n") << QString();
    QTest::newRow("html saved as xls") << "page.xls" << QByteArray("<html><table><tr><td>1</td></tr></table></html>")
                                       << QString();
    // A zip keeps its list of entries at the end, so half the file has no list, and it is refused
    // as no zip at all rather than for one of its parts.
    QTest::newRow("truncated xlsx") << "cut.xlsx" << xlsx.left(xlsx.size() / 2)
                                    << QStringLiteral("：文件不是有效的.xlsx文件(不是zip压缩格式)\n");
    // The 400 bytes are replaced by as many others, so the list of entries at the end still points
    // to the right places. The archive opens, and the damage is met when the first part the reader
    // needs is parsed.
    QTest::newRow("xlsx with damaged bytes") << "bad.xlsx" << QByteArray(xlsx).replace(300, 400, QByteArray(400, 'z'))
                                             << QStringLiteral("：_rels/.rels 第 1 行：文件已损坏\n");
    {
        // The workbook part whose tags do not pair.
        const QString path = file(QStringLiteral("tags.xlsx"));
        writeHandMadeWorkbook(path, R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
        replacePart(path, "xl/workbook.xml", R"(<?xml version="1.0"?><workbook><sheets></workbook>)");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::newRow("xlsx whose workbook part is no XML")
            << "tags.xlsx" << f.readAll() << QStringLiteral("：xl/workbook.xml 第 1 行：XML的开始标记与结束标记不配对\n");
    }
    {
        // The worksheet's compressed data damaged past its start: found out while it is
        // inflated, on the way to the parse.
        const QByteArray name = "xl/worksheets/sheet1.xml";
        // The first place where the name occurs is the entry's own header, ahead of its data; the
        // list at the end of the archive repeats it later. The name begins 30 bytes into that
        // header, hence the check for at least 30.
        const qsizetype at = xlsx.indexOf(name);
        QVERIFY(at >= 30);
        // The two bytes before the name give the length of the extra field that follows it, low
        // byte first. The compressed data begins after the name and that field; the damage goes
        // 100 bytes further in, so that inflating starts well and fails later.
        const qsizetype extra = quint8(xlsx.at(at - 2)) | quint8(xlsx.at(at - 1)) << 8;
        QTest::newRow("xlsx whose worksheet does not inflate")
            << "inflate.xlsx" << QByteArray(xlsx).replace(at + name.size() + extra + 100, 32, QByteArray(32, '\x55'))
            << QStringLiteral("：xl/worksheets/sheet1.xml 第 1 行：压缩数据已损坏\n");
    }
    // The first 1100 bytes end inside the directory, so the workbook stream cannot even be looked
    // up.
    QTest::newRow("truncated xls") << "cut.xls" << xls.left(1100) << QString();
    // Four entries of the allocation table at four bytes each are overwritten, those of the first
    // four sectors.
    QTest::newRow("xls with damaged fat") << "badfat.xls" << QByteArray(xls).replace(512, 16, QByteArray(16, '\x07'))
                                          << QString();
    // Two bytes are one UTF-16 character, the first letter of the stream's name in the directory.
    // The container stays sound, but holds no stream of the name that is asked for.
    QTest::newRow("compound file without workbook")
        << "nowb.xls" << QByteArray(xls).replace(1024 + 128, 2, QByteArray("X\0", 2)) // "Xorkbook"
        << QString();
    // The third sheet's first text result counts 100 characters where it has 4.
    const QByteArray textResult("\x07\x02\x0b\x00\x04\x00\x01", 7);
    QTest::newRow("xls with a text result cut short")
        << "cut-text.xls" << QByteArray(xls).replace(textResult, QByteArray("\x07\x02\x0b\x00\x64\x00\x01", 7))
        << QString();
}

void TestSpreadsheet::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = file(name);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    try {
        // Some damage shows when the file is opened and some when a certain sheet is read, as the
        // cut text result in the third one. All the sheets are therefore read within the same try.
        SpreadsheetReader reader(path);
        for (int i = 0; i < reader.sheetNames().size(); ++i)
            reader.readSheet(i);
        QFAIL("an unreadable file was read");
    } catch (const SpreadsheetError &e) {
        // Three things are asked of the message whatever the damage: the path in the system's
        // form, the reason of the row, and no foreign words left for the user to puzzle over.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        checkNoEnglishForTheClerk(e.message(), path);
    }
}

void TestSpreadsheet::xlsIsReadOnceWhenOpened_data()
{
    // What becomes of an .xls file between its opening and the reading of its sheets: the
    // workbook read when it was opened is read whole, never some of it from a later file.
    QTest::addColumn<int>("change"); // 0 removed, 1 a folder put in its place, 2 saved again
    QTest::newRow("removed") << 0;
    QTest::newRow("a folder in its place") << 1;
    QTest::newRow("saved again with other cells") << 2;
}

void TestSpreadsheet::xlsIsReadOnceWhenOpened()
{
    QFETCH(int, change);
    const QString path = file(QStringLiteral("once.xls"));
    // QFile::copy does not overwrite, and the rows use the same path one after the other, so the
    // copy of the row before has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(QFINDTESTDATA("data/small.xls"), path));
    SpreadsheetReader reader(path);
    QVERIFY(QFile::remove(path));
    if (change == 1)
        QVERIFY(QDir().mkdir(path));
    // The changed file is read by a new reader first and gives 文书二. This shows that a reader going
    // back to the file would notice the change, so the old reader's 文书一 below really comes from
    // what it took in when it was opened.
    if (change == 2) {
        // The same workbook with its first text of a data row changed.
        writeChangedCopy(QStringLiteral("data/small.xls"),
                         {{QByteArray("\x87\x65\x66\x4e\x00\x4e", 6), QByteArray("\x87\x65\x66\x4e\x8c\x4e", 6)}},
                         path);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(SpreadsheetReader(path).readSheet(0).cell(1, 0), QStringLiteral("文书二"));
    }
    const SheetTable table = reader.readSheet(0);
    QCOMPARE(table.cell(1, 0), QStringLiteral("文书一"));
    QCOMPARE(table.rowTexts(2), (QStringList{QStringLiteral("文书一"), "2024-01-15 12:00:00", "3", "-0.25",
                                             "2024-01-15 18:00:00", "it's \"quoted\""}));
    QCOMPARE(reader.readSheet(2).cell(0, 2), QStringLiteral("公式题名"));
    // The folder has to be taken away again here: QFile::remove at the start of the next row
    // removes files and would leave a folder in place, so the copy to this path would fail.
    if (change == 1)
        QVERIFY(QDir().rmdir(path));
}

void TestSpreadsheet::readsXlsOfLessUsualShapes_data()
{
    // data/odd.xls, written by data/make_small_xls.py: a chart sheet first, shared strings
    // split over CONTINUE records in every way they may be (the characters going on with a
    // flags byte of their own that changes their width, formatting runs and phonetic text
    // going on without one, a string beginning a record), texts of each cell record, and
    // sheets whose DIMENSIONS record is missing, says 0 x 0 or is smaller than their cells.
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QList<QStringList>>("rows");
    // Rows without any text still have to be nine columns wide, since the test compares whole rows
    // and takes the expected number of columns from the first one.
    const QStringList none(9, QString());
    QTest::newRow("without a range")
        << 0
        << QList<QStringList>{{QStringLiteral("甲乙丙丁"), QStringLiteral("abcdef中文"), QStringLiteral("富文本"),
                               QStringLiteral("漢字"), QStringLiteral("标题"), QStringLiteral("长abc"), "xy", "", ""},
                              {QStringLiteral("标签"), QStringLiteral("富格式"), "3.5", "", "", "", "", "", ""},
                              none,
                              none}; // formatted blank cells widen the table
    QTest::newRow("a range of 0 x 0") << 1 << QList<QStringList>{{QStringLiteral("零"), ""}, {"", ""}, {"", "7"}};
    QTest::newRow("a range smaller than the cells, given twice")
        << 2
        << QList<QStringList>{{QStringLiteral("标题"), "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""},
                              {"", "", QStringLiteral("远处")}};
}

void TestSpreadsheet::readsXlsOfLessUsualShapes()
{
    QFETCH(int, sheet);
    QFETCH(QList<QStringList>, rows);
    SpreadsheetReader reader(QFINDTESTDATA("data/odd.xls"));
    // The names are in the workbook's order without the chart sheet that comes first, so the sheet
    // numbers of the rows count from 无范围 as 0.
    QCOMPARE(reader.sheetNames(),
             (QStringList{QStringLiteral("无范围"), QStringLiteral("零范围"), QStringLiteral("小范围")}));
    const SheetTable table = reader.readSheet(sheet);
    QCOMPARE(table.rowCount(), rows.size());
    QCOMPARE(table.columnCount(), rows.first().size());
    for (int r = 0; r < rows.size(); ++r)
        QCOMPARE(table.rowTexts(r), rows.at(r));
}

void TestSpreadsheet::readsExcel95TextsInTheirCodePage_data()
{
    // data/small95.xls with its code page changed, and the text result of its formula,
    // "公式题名" in 8 bytes of GBK, changed into 8 bytes of that code page.
    QTest::addColumn<quint16>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QByteArray gbk("\xb9\xab\xca\xbd\xcc\xe2\xc3\xfb", 8);
    // A workbook that names no code page, or one no converter knows, is taken for GBK, the
    // code page of the Chinese Windows it was most likely written on; so is 1200 (UTF-16),
    // which a BIFF5 text of bytes cannot be in.
    QTest::newRow("none (0)") << quint16(0) << gbk << QStringLiteral("公式题名");
    QTest::newRow("UTF-16 (1200)") << quint16(1200) << gbk << QStringLiteral("公式题名");
    QTest::newRow("one no converter knows (720)") << quint16(720) << gbk << QStringLiteral("公式题名");
    QTest::newRow("Hebrew (1255)") << quint16(1255) << QByteArray("\xf9\xec\xe5\xed abc") << QStringLiteral("שלום abc");
    QTest::newRow("Macintosh Roman (10000)") << quint16(10000) << QByteArray("na\x95ve ok") << QStringLiteral("naïve ok");
    QTest::newRow("Macintosh Roman (32768)") << quint16(32768) << QByteArray("na\x95ve ok") << QStringLiteral("naïve ok");
    QTest::newRow("UTF-8 (65001)") << quint16(65001) << QStringLiteral("公式ab").toUtf8() << QStringLiteral("公式ab");
    // Byte 0x81 has no character in this code page. It becomes one replacement character, and the
    // rest of the text after it is still read.
    QTest::newRow("Western, a byte it lacks (1252)") << quint16(1252) << QByteArray("caf\xe9 \x81 x")
                                                     << QStringLiteral("café \uFFFD x");
}

void TestSpreadsheet::readsExcel95TextsInTheirCodePage()
{
    QFETCH(quint16, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The text replaces eight bytes of the fixture while the count stored with it stays the same,
    // so a row with another length would damage the record instead of testing the code page.
    QCOMPARE(bytes.size(), 8);
    const QString path = file(QStringLiteral("cp%1.xls").arg(codePage));
    // The file stores its numbers low byte first. Converting before the bytes are taken keeps the
    // test right on a machine of the other order.
    const quint16 le = qToLittleEndian(codePage);
    writeChangedCopy(QStringLiteral("data/small95.xls"),
                     {{QByteArray("\x42\x00\x02\x00\xa8\x03", 6),
                       QByteArray("\x42\x00\x02\x00", 4) + QByteArray(reinterpret_cast<const char *>(&le), 2)},
                      {QByteArray("\xb9\xab\xca\xbd\xcc\xe2\xc3\xfb", 8), bytes}},
                     path);
    QVERIFY(!QTest::currentTestFailed());
    SpreadsheetReader reader(path);
    QCOMPARE(reader.sheetNames().size(), 1);
    const SheetTable table = reader.readSheet(0);
    QCOMPARE(table.cell(1, 2), text);
    // The date is no text, so it must come out the same under each code page.
    QCOMPARE(table.cell(1, 1), QStringLiteral("2024-01-15"));
}

namespace {

// Gives no bytes when the fixture is missing. Callers have to check for that, or for an offset
// that was not found, before they compute places in the result.
QByteArray fixtureBytes(const char *name)
{
    QFile f(QFINDTESTDATA(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes with a little-endian number written at `at`.
template<typename T>
QByteArray withNumber(QByteArray bytes, qsizetype at, T value)
{
    // The bytes are a copy, so the caller's fixture stays sound for the next row. As many bytes
    // are replaced as the type of the value has: quint32(2) writes 02 00 00 00, quint16(2) writes
    // 02 00. The type given at the call thus decides how much is changed, and the size of the data
    // stays the same.
    const T le = qToLittleEndian(value);
    bytes.replace(at, sizeof le, QByteArray(reinterpret_cast<const char *>(&le), sizeof le));
    return bytes;
}

} // namespace

void TestSpreadsheet::partsFailingTheirChecksumAreRefused_data()
{
    // A part damaged after the workbook was written, so that it still reads as XML and only
    // its checksum tells: one byte changed where it is stored as it is, one bit flipped where
    // it is compressed.
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("from"); // stored: the text changed, to `to`
    QTest::addColumn<QByteArray>("to");
    const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString strings = QStringLiteral("xl/sharedStrings.xml");
    QTest::newRow("stored sheet") << sheet << true << QByteArray("<t>001</t>") << QByteArray("<t>071</t>");
    // This change lies after the last cell, in the page margins. The cells alone would look right,
    // so the reader has to go on to the end of the part, where the checksum can be compared.
    QTest::newRow("stored sheet past its cells") << sheet << true << QByteArray("left=\"0.7\"")
                                                 << QByteArray("left=\"0.8\"");
    QTest::newRow("compressed sheet") << sheet << false << QByteArray() << QByteArray();
    QTest::newRow("stored shared strings") << strings << true << QByteArray("<t>题名</t>") << QByteArray("<t>题各</t>");
    QTest::newRow("compressed shared strings") << strings << false << QByteArray() << QByteArray();
    QTest::newRow("stored workbook part") << QStringLiteral("xl/workbook.xml") << true << QByteArray("name=\"Sheet1\"")
                                          << QByteArray("name=\"Sheet2\"");
}

void TestSpreadsheet::partsFailingTheirChecksumAreRefused()
{
    QFETCH(QString, part);
    QFETCH(bool, stored);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QString path = file(QStringLiteral("sound.xlsx"));
    WriteSheetWorkbook(path, {}, {"题名", "档号"});
    // The sheet part is written by hand so that it has the exact texts which the rows change,
    // among them an inline 001 and the margins after the cells.
    replacePart(path, "xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>文书</t></is></c><c r="B2" t="inlineStr"><is><t>001</t></is></c></row>
</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)");
    SetZipEntriesStored(path, {part}, stored);
    QVERIFY(!QTest::currentTestFailed());
    // The workbook is read before it is damaged. That rules out a test that passes because the
    // workbook was never readable.
    const SheetTable sound = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(sound.rowTexts(0), QStringList({"题名", "档号"}));
    QCOMPARE(sound.rowTexts(1), QStringList({"文书", "001"}));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A stored part can be changed at a text that is known. In a compressed one a flipped bit
    // alters what it unpacks to in a way not known beforehand, so there the helper picks the
    // place. Either gives no bytes when it finds none, which the next line checks.
    const QByteArray damaged = stored ? WithStoredTextChanged(f.readAll(), from, to) : WithInflatingBitFlipped(f.readAll(), part);
    QVERIFY(!damaged.isEmpty());
    const QString damagedPath = file(QStringLiteral("damaged.xlsx"));
    QFile out(damagedPath);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(damaged), damaged.size());
    out.close();
    try {
        SpreadsheetReader(damagedPath).readSheet(0);
        QFAIL("a damaged part was read");
    } catch (const SpreadsheetError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(damagedPath)), qPrintable(e.message()));
        // The name of the part has to be followed by a blank, as before a line number, or by the
        // Chinese colon, as before a reason. Either form is right, because damage may be found
        // during the parse or at the end of the part.
        QVERIFY2(e.message().contains(part + QStringLiteral(" ")) || e.message().contains(part + QStringLiteral("：")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("压缩数据已损坏(校验不符)")), qPrintable(e.message()));
        checkNoEnglishForTheClerk(e.message(), damagedPath);
    }
}

void TestSpreadsheet::damagedCompoundFilesAreRefused_data()
{
    // data/small.xls: the header, sector 0 the FAT (its entries from byte 512), sector 1 the
    // directory (its entries from byte 1024: the root, "Workbook", two empty ones), the
    // workbook from sector 2 on. data/formulas.xls (saved by LibreOffice) keeps its small
    // workbook in the mini stream, whose table is sector 2 (from byte 1536).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray small = fixtureBytes("data/small.xls");
    const QByteArray mini = fixtureBytes("data/formulas.xls");
    QVERIFY(!small.isEmpty() && !mini.isEmpty());
    // The workbook starts at sector 2 and goes on to 3. Writing 2 into the entry of sector 3, at
    // byte 512 + 4 * 3 = 524, makes the chain go 2, 3, 2 and so on without an end.
    QTest::newRow("a chain that goes round") << withNumber(small, 512 + 4 * 3, quint32(2)) << "扇区链断开或有循环";
    QTest::newRow("a chain that leaves the file") << withNumber(small, 512 + 4 * 2, quint32(0x100000)) << "扇区链断开或有循环";
    // The second directory entry starts at 1024 + 128, and its length field is 120 bytes into it.
    // 0xF00000 is over 15 million bytes, in a file of a few thousand.
    QTest::newRow("a stream longer than the file") << withNumber(small, 1024 + 128 + 120, quint32(0xF00000)) << "流的长度超出文件";
    QTest::newRow("more table sectors than the file") << withNumber(small, 44, quint32(0x10000)) << "分配表无效";
    QTest::newRow("a directory that goes round") << withNumber(small, 512 + 4 * 1, quint32(1)) << "扇区链断开或有循环";
    // Two changes work together: the root names entry 2 as its child, and entry 2 names itself as
    // its left neighbour. A search that follows the tree without remembering where it was would
    // not come back.
    QTest::newRow("a directory tree that goes round")
        << withNumber(withNumber(small, 1024 + 76, quint32(2)), 1024 + 256 + 68, quint32(2)) << "目录无效";
    // The number is a power of two, so 10 would mean sectors of 1024 bytes.
    QTest::newRow("an unknown sector size") << withNumber(small, 30, quint16(10)) << "文件头无效";
    // 2048 bytes are the header and three sectors: the table, the directory and the first sector
    // of the workbook. The lookup works, and it is the length of the stream that no longer fits.
    QTest::newRow("cut short") << small.left(2048) << "流的长度超出文件";
    QTest::newRow("cut inside the last sector") << small.chopped(100) << "文件被截断";
    // The second entry of the mini stream's table points back to the first, so the chain goes 0,
    // 1, 0 there as well. Small streams take another path through the reader than large ones and
    // need the same care.
    QTest::newRow("a mini stream chain that goes round") << withNumber(mini, 1536 + 4, quint32(0)) << "扇区链断开或有循环";
    QTest::newRow("a mini stream chain past its end") << withNumber(mini, 1536, quint32(0x100000)) << "扇区链断开或有循环";
}

void TestSpreadsheet::damagedCompoundFilesAreRefused()
{
    // The container is read by the program itself: a damaged one gives its reason, whatever
    // its numbers say, and is never read outside its bytes or gone round forever.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    try {
        // The object is made and the stream read in one expression inside the try, because a bad
        // header fails in the constructor while a bad chain fails when the stream is followed.
        spreadsheet::detail::CompoundFile(bytes).stream(u"Workbook");
        QFAIL("a damaged compound file was read");
    } catch (const SpreadsheetError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // Undamaged, both give their workbooks, from sectors and from the mini stream.
    for (const char *name : {"data/small.xls", "data/formulas.xls"}) {
        // The lower-case name is intended: stream names are matched without regard to case, so
        // workbook has to find Workbook.
        const std::optional<QByteArray> workbook = spreadsheet::detail::CompoundFile(fixtureBytes(name)).stream(u"workbook");
        QVERIFY(workbook && workbook->startsWith(QByteArray("\x09\x08", 2)));
    }
}

void TestSpreadsheet::damagedXlsRecordsAreRefused_data()
{
    // The workbook stream of data/small.xls with one thing damaged.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("reason");
    const QByteArray stream = *spreadsheet::detail::CompoundFile(fixtureBytes("data/small.xls")).stream(u"Workbook");
    // The search finds the four bytes that head the first sheet's entry, and 4 more lead to its
    // body, which begins with the place of the sheet in the stream. A search that fails gives -1
    // and so 3, which the check for more than 4 below catches.
    const qsizetype firstSheet = stream.indexOf(QByteArray("\x85\x00\x0c\x00", 4)) + 4;
    const qsizetype textResult = stream.indexOf(QByteArray("\x07\x02\x0b\x00\x04\x00\x01", 7));
    const qsizetype lastEnd = stream.lastIndexOf(QByteArray("\x0a\x00\x00\x00", 4));
    QVERIFY(firstSheet > 4 && textResult > 0 && lastEnd > 0);
    QTest::newRow("a record past the stream's end") << stream.left(100) << "记录超出了工作簿流";
    QTest::newRow("a sheet placed past the stream's end") << withNumber(stream, firstSheet, quint32(0xFFFFFF))
                                                          << "工作表的位置超出了工作簿流";
    // Place 1 is within the bytes of the stream, so a check of the range alone would accept it. It
    // is refused because no sheet begins there.
    QTest::newRow("a sheet placed inside a record") << withNumber(stream, firstSheet, quint32(1)) << "工作表的开头无效";
    QTest::newRow("a text result cut short") << withNumber(stream, textResult + 4, quint16(100)) << "文字不完整";
    QTest::newRow("a sheet without its end") << stream.left(lastEnd) << "工作表不完整";
    QTest::newRow("a workbook of an unknown version") << withNumber(stream, 4, quint16(0x0400)) << "不支持版本";
    // A record without a body is put in after the first 20 bytes, which are the stream's first
    // record with its head. The places of the sheets behind it are now wrong as well, but the
    // encryption has to be noticed before any sheet is looked for.
    QTest::newRow("an encrypted workbook")
        << stream.left(20) + QByteArray("\x2f\x00\x00\x00", 4) + stream.mid(20) << "工作簿已加密";
    // The shared strings: the counts of uses and of strings, then the first string's count of
    // characters and flags.
    const qsizetype counts = stream.indexOf(QByteArray("\x07\x00\x00\x00\x06\x00\x00\x00", 8));
    const qsizetype firstSharedCell = stream.indexOf(QByteArray("\xfd\x00\x0a\x00\x00\x00\x00\x00\x00\x00", 10));
    const qsizetype label = stream.indexOf(QByteArray("\x01\x00\x05\x00\x00\x00\x08\x00\x01", 9));
    QVERIFY(counts > 0 && firstSharedCell > 0 && label > 0);
    // The eight bytes found are the two counts, so the first string's own count is at 8 and its
    // flags are at 10. A count of 0x7000 characters is far more than the table has left.
    QTest::newRow("a shared string longer than its table") << withNumber(stream, counts + 8, quint16(0x7000))
                                                           << "共享字符串表的第 1 个字符串不完整";
    QTest::newRow("a shared string with phonetic text past the table's end")
        << withNumber(stream, counts + 10, quint8(0x05)) << "共享字符串表的第 1 个字符串不完整";
    // A cell record has a head of four bytes and then six for row, column and format, so the
    // string's number stands at 10. The table has six strings, and 99 is none of them.
    QTest::newRow("a cell of a shared string the table lacks") << withNumber(stream, firstSharedCell + 10, quint32(99))
                                                               << "共享字符串 99 不存在";
    QTest::newRow("a text cell cut short") << withNumber(stream, label + 6, quint16(100)) << "文字不完整";
    // After the four bytes of the place come two of options and then one byte with the length of
    // the name; 0xFF makes the name longer than its record.
    QTest::newRow("a sheet name cut short") << withNumber(stream, firstSheet + 6, quint8(0xFF)) << "文字不完整";
}

void TestSpreadsheet::damagedXlsRecordsAreRefused()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, reason);
    try {
        SheetTableBuilder builder;
        // The stream goes straight to the record reader, without a container around it. Names and
        // cells of all sheets are asked for inside the try, because a damaged record is noticed
        // when the reader gets to it.
        const spreadsheet::detail::BiffWorkbook workbook(stream);
        workbook.sheetNames();
        for (int i = 0; i < workbook.sheetCount(); ++i)
            workbook.cells(i, builder);
        QFAIL("a damaged workbook stream was read");
    } catch (const SpreadsheetError &e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

namespace {

// Bounds the process's address space to what it takes now and `extra` bytes more while it
// lives, so that an allocation beyond fails instead of being made.
class AddressSpaceLimit {
public:
    // The present size comes from the VmSize line, which counts in kilobytes. With 200000 there
    // and 768 MiB extra the limit is 204800000 + 805306368 = 1010106368 bytes. Where the line is
    // missing the size stays 0 and no limit is set, which isSet() tells the caller.
    explicit AddressSpaceLimit(quint64 extra)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        QFile status(QStringLiteral("/proc/self/status"));
        quint64 kilobytes = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    kilobytes = line.mid(7).trimmed().split(' ').first().toULongLong();
            }
        }
        // Just the soft limit is lowered and the hard one kept as it was. A process without
        // special rights may raise its soft limit up to the hard one again, which the destructor
        // relies on.
        const rlimit limit{rlim_t(kilobytes * 1024 + extra), m_saved.rlim_max};
        m_set = kilobytes > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    // Restoring happens on every way out of the test, also after a failed check, so later tests do
    // not run short of memory.
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

void TestSpreadsheet::damagedXlsTakesNoMoreMemoryThanItsBytes_data()
{
    // data/small.xls (5.5 KB) with a length or count that points far past its bytes. However
    // the reader takes it, it never asks for more memory than such a file can need.
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray small = fixtureBytes("data/small.xls");
    // The second cell of a shared string (the first is the sheet's first record).
    const QByteArray sharedCellHead("\xfd\x00\x0a\x00", 4);
    // The inner search finds the first such cell, and the outer one starts a byte after it. A
    // first search that failed would give -1 and so start at 0, and the outer one would fail as
    // well, which the check below sees.
    const qsizetype sharedCell = small.indexOf(sharedCellHead, small.indexOf(sharedCellHead) + 1);
    const qsizetype counts = small.indexOf(QByteArray("\x07\x00\x00\x00\x06\x00\x00\x00", 8));
    const qsizetype number = small.indexOf(QByteArray("\x03\x02\x0e\x00", 4));
    QVERIFY(sharedCell > 0 && counts > 0 && number > 0);
    // The right length is 10. One more or one less makes the reader take the next record's head
    // from a place one byte off, where type and length are made of unrelated bytes.
    QTest::newRow("a shared-string cell one byte longer than it is") << withNumber(small, sharedCell + 2, quint16(11));
    QTest::newRow("a shared-string cell one byte shorter than it is") << withNumber(small, sharedCell + 2, quint16(9));
    QTest::newRow("4 294 967 295 shared strings") << withNumber(small, counts + 4, quint32(0xFFFFFFFF));
    QTest::newRow("a shared string of 65 535 characters with 4 GB of phonetic text")
        << withNumber(withNumber(small, counts + 8, quint16(0xFFFF)), counts + 10, quint8(0x0D));
    QTest::newRow("a number cell of 65 535 bytes") << withNumber(small, number + 2, quint16(0xFFFF));
}

void TestSpreadsheet::damagedXlsTakesNoMoreMemoryThanItsBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // With the sanitizer's large reserved ranges a limit on the address space would say nothing
    // about the reader.
    QSKIP("the address sanitizer reserves address space of its own");
#endif
    QFETCH(QByteArray, bytes);
    const QString path = file(QStringLiteral("memory.xls"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Room for the table's blocks, which reserve address space to grow in, and little more.
    const AddressSpaceLimit limit(quint64(768) << 20);
    QVERIFY(limit.isSet());
    // Two outcomes are fine: the file is read, or it is refused for a reason of its own. A reader
    // that tried the allocation and turned the failure into a message would still be caught, by
    // looking for the words about memory in it.
    try {
        SpreadsheetReader reader(path);
        for (int i = 0; i < reader.sheetNames().size(); ++i)
            reader.readSheet(i);
    } catch (const SpreadsheetError &e) {
        // Refused for what is wrong with it, not for want of memory.
        QVERIFY2(!e.message().contains(QStringLiteral("内存不足")), qPrintable(e.message()));
    } catch (const std::bad_alloc &) {
        QFAIL("the reader asked for more memory than the file can need");
    }
}

void TestSpreadsheet::changedXlsBytesAreReadOrRefused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("seed");
    QTest::newRow("Excel 97-2003") << QStringLiteral("data/small.xls") << 1;
    QTest::newRow("Excel 5.0/95") << QStringLiteral("data/small95.xls") << 2;
    QTest::newRow("split shared strings, odd ranges") << QStringLiteral("data/odd.xls") << 3;
    QTest::newRow("saved by LibreOffice, in the mini stream") << QStringLiteral("data/formulas.xls") << 4;
}

void TestSpreadsheet::changedXlsBytesAreReadOrRefused()
{
    // Each workbook with a few bytes changed at random, many times over: whatever the
    // changed bytes say, the file is either read or refused with a reason in Chinese that
    // names it, never read outside its bytes (the sanitizer build checks that too).
    QFETCH(QString, fixture);
    QFETCH(int, seed);
    const QByteArray original = fixtureBytes(qPrintable(fixture));
    QVERIFY(original.size() > 1024);
    const QString path = file(QStringLiteral("changed.xls"));
    // The seed of the row fixes the whole sequence of changes, so a round that fails can be run
    // again with the same bytes.
    QRandomGenerator random{quint32(seed)};
    int refused = 0;
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes = original;
        // The upper bound is not included, so each round has one to three changes, which may also
        // fall on the same place.
        for (int changes = random.bounded(1, 4); changes > 0; --changes) {
            // Past the container's header: a byte, or a number of two bytes, small or any.
            const qsizetype at = random.bounded(512, int(bytes.size()) - 1);
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = char(random.bounded(256));
                break;
            case 1:
                // Lengths and counts that are off by a little are the ones most easily overlooked.
                // A byte of 14 becomes a number from 12 to 16 with a high byte of 0, while a 0
                // that is lowered wraps round to 65535 or 65534.
                bytes = withNumber(bytes, at, quint16(quint8(bytes[at]) + random.bounded(-2, 3)));
                break;
            default:
                bytes = withNumber(bytes, at, quint16(random.bounded(65536)));
                break;
            }
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        try {
            SpreadsheetReader reader(path);
            for (int i = 0; i < reader.sheetNames().size(); ++i)
                reader.readSheet(i);
        } catch (const SpreadsheetError &e) {
            ++refused;
            QVERIFY2(e.message().startsWith(QStringLiteral("无法读取 Excel 工作簿 %1：").arg(QDir::toNativeSeparators(path))),
                     qPrintable(e.message()));
        }
    }
    // Both outcomes must have occurred among the 500 rounds. No refusal would mean that the
    // changes hit nothing of importance, and nothing but refusals that the records behind the
    // first checks were hardly reached.
    QVERIFY2(refused > 0 && refused < 500, qPrintable(QString::number(refused)));
}

void TestSpreadsheet::damagedSheets_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("reason");

    const QByteArray head = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    // The entity b stands for ten times a, each of ten characters, so five characters in the cell
    // would grow to a hundred. More levels multiply in the same way, which is why any declaration
    // is refused, and not just a large result.
    QTest::newRow("entity declarations")
        << head + R"(<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row></sheetData></worksheet>)"
        << QStringLiteral("实体");
    QTest::newRow("external entity")
        << head + R"(<!DOCTYPE worksheet [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&x;</t></is></c></row></sheetData></worksheet>)"
        << QStringLiteral("实体");
    QTest::newRow("cut off inside a cell") << head + R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1)"
                                           << QStringLiteral("XML内容不完整,在中途结束");
    QTest::newRow("not well formed") << sheetXml(R"(<row r="1"><c r="A1"><v>1</c></v></row>)")
                                     << QStringLiteral("XML的开始标记与结束标记不配对");
    QTest::newRow("rows out of order")
        << sheetXml(R"(<row r="3"><c r="A3"><v>1</v></c></row><row r="2"><c r="A2"><v>1</v></c></row>)")
        << QStringLiteral("行的次序不对");
    // A sheet has 1048576 rows, so this is the first number that is too high. In the same way XFE
    // in the next row is the column right after the last, XFD.
    QTest::newRow("row past the last row")
        << sheetXml(R"(<row r="1048577"><c><v>1</v></c></row>)") << QStringLiteral("行号 1048577 无效");
    QTest::newRow("column past XFD")
        << sheetXml(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)") << QStringLiteral("单元格地址 XFE1 无效");
    // The hand-made workbook has four shared strings, numbered 0 to 3, so 4 is the first that is
    // missing.
    QTest::newRow("missing shared string")
        << sheetXml(R"(<row r="1"><c r="A1" t="s"><v>4</v></c></row>)") << QStringLiteral("共享字符串 4 不存在");
    // The generator has a fixed seed and gives the same 65536 bytes in each run, so the expected
    // message does not change from one to the next.
    QByteArray random(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(18);
    for (char &ch : random)
        ch = char(generator.bounded(256));
    QTest::newRow("random bytes") << random << QStringLiteral("XML内容中有无效的字符或标记");
}

void TestSpreadsheet::damagedSheets()
{
    // A worksheet part that is damaged, hostile or past the limits of a sheet is refused
    // with a message naming the file and the part, whatever the rest of the workbook holds.
    QFETCH(QByteArray, sheet);
    QFETCH(QString, reason);
    const QString path = file(QStringLiteral("damaged.xlsx"));
    writeHandMadeWorkbook(path, R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    replacePart(path, "xl/worksheets/sheet1.xml", sheet);
    // Opening has to succeed, as the parts read for it are sound. The damage is met when the sheet
    // is read, and the same reader is used again after the failure for the other sheet.
    SpreadsheetReader reader(path);
    try {
        reader.readSheet(0);
        QFAIL("a damaged sheet was read");
    } catch (const SpreadsheetError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("xl/worksheets/sheet1.xml")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        checkNoEnglishForTheClerk(e.message(), path);
    }
    // The workbook's other worksheet is still read.
    QCOMPARE(reader.readSheet(1).cell(0, 1), QStringLiteral("名称"));
}

void TestSpreadsheet::sparseAndOversizedSheets()
{
    // Thousands of rows with one cell far to the right, and formatted blanks out there too:
    // the table keeps only what is present.
    QByteArray rows;
    // Two cells in each of 5000 rows, the second in the last column. Held whole, these rows would
    // have 5000 * 16384 = 81920000 cells, which the limit of 4 MiB on the memory further down
    // rules out.
    for (int r = 1; r <= 5000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                + "\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"XFD" + QByteArray::number(r)
                + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
    // Two formatted cells without a value, in a row of their own. They add the row number 5001 to
    // the table, but no text.
    rows += R"(<row r="5001"><c r="XFA5001" s="1"/><c r="XFB5001" s="1"/></row>)";
    const QString sparse = file(QStringLiteral("sparse.xlsx"));
    writeHandMadeWorkbook(sparse, rows);
    const SheetTable table = SpreadsheetReader(sparse).readSheet(0);
    QCOMPARE(table.columnCount(), 16384);
    QCOMPARE(table.rowCount(), 5001);
    QCOMPARE(table.cell(4999, 16383), QStringLiteral("5000"));
    QCOMPARE(table.cell(4999, 0), QStringLiteral("a"));
    QCOMPARE(table.cell(4999, 100), QString());
    QCOMPARE(table.rowTexts(4999).size(), 16384);
    QVERIFY2(table.memoryBytes() < 4 * 1024 * 1024, qPrintable(QString::number(table.memoryBytes())));

    // A cell text longer than a spreadsheet program allows is refused, naming the file; so is
    // one that a few compressed kilobytes unpack into (refused as it streams in).
    for (const int length : {40000, 16 << 20}) {
        const QString huge = file(QStringLiteral("huge.xlsx"));
        writeHandMadeWorkbook(huge, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + QByteArray(length, 'x')
                                        + "</t></is></c></row>");
        try {
            SpreadsheetReader(huge).readSheet(0);
            QFAIL("an overlong cell was read");
        } catch (const SpreadsheetError &e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(huge)), qPrintable(e.message()));
            QVERIFY(e.message().contains(QString::number(SheetTable::kMaxCellChars)));
        }
    }
}

namespace {

// A workbook of one worksheet in RepeatedPart form, with the parts `replaced` put in place.
QList<QPair<QString, RepeatedPart>> repeatedWorkbook(const QList<QPair<QString, RepeatedPart>> &replaced)
{
    const QByteArray main = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The parts together make a sound workbook with 名称 and 1 in its only row. A test replaces one
    // of them, so whatever then goes wrong comes from the part it replaced.
    QList<QPair<QString, RepeatedPart>> parts{
        {"[Content_Types].xml", {{kContentTypes}}},
        {"_rels/.rels", {{kRootRels}}},
        {"xl/workbook.xml",
         {{R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>)"}}},
        {"xl/_rels/workbook.xml.rels",
         {{R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type=")" + main + R"(worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type=")" + main + R"(styles" Target="styles.xml"/>
<Relationship Id="rId3" Type=")" + main + R"(sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)"}}},
        {"xl/styles.xml",
         {{R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="1"><xf numFmtId="0"/></cellXfs></styleSheet>)"}}},
        {"xl/sharedStrings.xml",
         {{R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>名称</t></si></sst>)"}}},
        {"xl/worksheets/sheet1.xml", {{sheetXml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1</v></c></row>)")}}}};
    for (auto &part : parts) {
        // Parts are matched by name, and a name that is not in the list changes nothing. New parts
        // cannot be added in this way.
        for (const auto &[name, content] : replaced) {
            if (part.first == name)
                part.second = content;
        }
    }
    return parts;
}

// The beginnings and ends are kept apart from what stands between them, because the middle is
// given as one piece and a count and is repeated as the zip is written, instead of being built in
// memory.
const QByteArray kSheetHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
const QByteArray kSheetTail = "</sheetData></worksheet>";
const QByteArray kStringsHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";

// ` a0="1" a1="1" …`: `count` attributes, each of a name of its own.
QByteArray manyAttributes(int count)
{
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    return attributes;
}

// Cells of a table that was read: (column, text) pairs of its only row.
using RowCells = QList<QPair<int, QString>>;

} // namespace

void TestSpreadsheet::readerKeepsToTheFilesProportion_data()
{
    // Workbooks of a few megabytes at most whose parts unpack into hundreds of megabytes of
    // XML that no spreadsheet program writes. The reader program, run as the import runs it
    // but with three seconds of processor time and a bound on its memory, reads each or
    // refuses it as damaged with the reason, naming the part.
    QTest::addColumn<QString>("part");
    QTest::addColumn<RepeatedPart>("content");
    QTest::addColumn<QString>("reason"); // empty: read
    QTest::addColumn<bool>("where");     // the reason tells the part and its line
    QTest::addColumn<QStringList>("limits"); // the reader's options of the table's limits
    QTest::addColumn<int>("columns");        // of the table read
    QTest::addColumn<RowCells>("cells");     // some of its cells

    const QByteArray stylesHead = R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    const QByteArray workbookHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    const QByteArray relsHead = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    const QByteArray worksheetRel = R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
    // A count of these with a piece of one byte is that many MiB: 512 * mebi times one letter is
    // 512 MiB. The comment row repeats a piece of eight bytes 64 * mebi times, which comes to the
    // same.
    const quint64 mebi = 1 << 20;
    // What an import gives the reader for a table of text columns of 255 characters.
    const QStringList importLimits{"--cut-chars", "256",        "--floor-bytes",     QString::number(32 * mebi),
                                   "--cell-bytes", "780", "--counted-columns", "38"};
    const QString tooLong = QStringLiteral("XML中有超过 1048576 字节的标记");
    const QString tooDeep = QStringLiteral("XML的元素嵌套超过 256 层");

    // Each cell given out of column order, the last one again and again: read, the cell
    // given last holding.
    QByteArray rightToLeft = kSheetHead + R"(<row r="1">)";
    for (int column = 16383; column >= 0; --column)
        rightToLeft += "<c r=\"" + spreadsheet::columnLetters(column + 1).toLatin1() + "1\"><v>" + QByteArray::number(column) + "</v></c>";
    // After the first 16384 cells A1 comes a million times more with 7. Searching the row or
    // moving its cells for each one would take far more than the three seconds; the row has to be
    // put in order once.
    QTest::newRow("a row of 16 384 cells right to left, then one cell a million times again")
        << "xl/worksheets/sheet1.xml"
        << RepeatedPart{{rightToLeft}, {R"(<c r="A1"><v>7</v></c>)", 1'000'000}, {"</row>" + kSheetTail}} << QString() << false
        << QStringList() << 16384 << RowCells{{0, "7"}, {1, "1"}, {16383, "16383"}};

    QTest::newRow("an attribute of 512 MiB in the sheet")
        << "xl/worksheets/sheet1.xml"
        << RepeatedPart{{kSheetHead + R"(<row r="1"><c r="A1" x=")"}, {"a", 512 * mebi}, {R"("><v>1</v></c></row>)" + kSheetTail}}
        << tooLong << true << QStringList() << 0 << RowCells();
    QTest::newRow("a comment of 512 MiB in the sheet")
        << "xl/worksheets/sheet1.xml"
        << RepeatedPart{{kSheetHead + "<!--"}, {"comment ", 64 * mebi}, {"-->" + kSheetTail}} << tooLong << true
        << QStringList() << 0 << RowCells();
    // The limit of 256 levels is met near the start of the five million, so the closing tags are
    // there for form and are not reached by a reader that stops in time.
    QTest::newRow("5 000 000 nested elements in the sheet")
        << "xl/worksheets/sheet1.xml" << RepeatedPart{{kSheetHead}, {"<a>", 5'000'000}, {"</a>", 5'000'000}, {kSheetTail}}
        << tooDeep << true << QStringList() << 0 << RowCells();
    // The reason is the length of one text and not the size of the part, so the row asks for no
    // part or line in the message.
    QTest::newRow("a shared string of 2 GiB")
        << "xl/sharedStrings.xml"
        << RepeatedPart{{R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)"},
                        {"x", 2048 * mebi}, {"</t></si></sst>"}}
        << QStringLiteral("超过 32767 个字符") << false << QStringList() << 0 << RowCells();
    QTest::newRow("a number format of 512 MiB")
        << "xl/styles.xml"
        << RepeatedPart{{stylesHead + R"(<numFmts count="1"><numFmt numFmtId="164" formatCode=")"}, {"0", 512 * mebi},
                        {R"("/></numFmts></styleSheet>)"}}
        << tooLong << true << QStringList() << 0 << RowCells();
    QTest::newRow("100 000 000 cell formats")
        << "xl/styles.xml" << RepeatedPart{{stylesHead + "<cellXfs>"}, {"<xf/>", 100'000'000}, {"</cellXfs></styleSheet>"}}
        << QStringLiteral("单元格格式超过 65536 个") << true << QStringList() << 0 << RowCells();
    QTest::newRow("10 000 000 number formats")
        << "xl/styles.xml"
        << RepeatedPart{{stylesHead + "<numFmts>"}, {R"(<numFmt numFmtId="164" formatCode="0.0"/>)", 10'000'000},
                        {"</numFmts></styleSheet>"}}
        << QStringLiteral("单元格格式超过 65536 个") << true << QStringList() << 0 << RowCells();
    QTest::newRow("5 000 000 nested elements in the styles")
        << "xl/styles.xml" << RepeatedPart{{stylesHead}, {"<a>", 5'000'000}, {"</a>", 5'000'000}, {"</styleSheet>"}}
        << tooDeep << true << QStringList() << 0 << RowCells();
    QTest::newRow("10 000 000 sheets")
        << "xl/workbook.xml"
        << RepeatedPart{{workbookHead}, {R"(<sheet name="数据" sheetId="1" r:id="rId1"/>)", 10'000'000}, {"</sheets></workbook>"}}
        << QStringLiteral("工作簿列出的工作表超过 10000 个") << true << QStringList() << 0 << RowCells();
    QTest::newRow("10 000 000 relationships")
        << "xl/_rels/workbook.xml.rels"
        << RepeatedPart{{relsHead}, {worksheetRel, 10'000'000}, {"</Relationships>"}}
        << QStringLiteral("关系超过 40000 个") << true << QStringList() << 0 << RowCells();
    QTest::newRow("a relationship of 512 MiB")
        << "xl/_rels/workbook.xml.rels"
        << RepeatedPart{{relsHead + R"(<Relationship Id="rId1" Type=")"}, {"t", 512 * mebi}, {R"("/></Relationships>)"}}
        << tooLong << true << QStringList() << 0 << RowCells();
    QTest::newRow("5 000 000 nested elements in the workbook")
        << "xl/workbook.xml" << RepeatedPart{{workbookHead}, {"<a>", 5'000'000}, {"</a>", 5'000'000}, {"</sheets></workbook>"}}
        << tooDeep << true << QStringList() << 0 << RowCells();
    QTest::newRow("a workbook that lists no worksheet")
        << "xl/workbook.xml" << RepeatedPart{{workbookHead + "</sheets></workbook>"}} << QStringLiteral("工作簿中没有工作表") << false
        << QStringList() << 0 << RowCells();

    // An element with more attributes than any workbook writes, in each part: each new
    // attribute is compared with those before it.
    const QString tooManyAttributes = QStringLiteral("XML的元素有超过 256 个属性");
    const QByteArray attributes = manyAttributes(60'000);
    QTest::newRow("60 000 attributes in the root relationships")
        << "_rels/.rels"
        << RepeatedPart{{QByteArray(kRootRels).replace("<Relationship Id", "<Relationship" + attributes + " Id")}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    // Taking the last character off the head removes its closing bracket, so the attributes land
    // in the root element itself before the bracket is put back.
    QTest::newRow("60 000 attributes in the workbook's relationships")
        << "xl/_rels/workbook.xml.rels" << RepeatedPart{{relsHead.chopped(1) + attributes + ">" + worksheetRel + "</Relationships>"}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    QTest::newRow("60 000 attributes in the workbook")
        << "xl/workbook.xml"
        << RepeatedPart{{workbookHead + R"(<sheet name="数据" sheetId="1" r:id="rId1")" + attributes + "/></sheets></workbook>"}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    QTest::newRow("60 000 attributes in the styles")
        << "xl/styles.xml" << RepeatedPart{{stylesHead + "<cellXfs><xf" + attributes + "/></cellXfs></styleSheet>"}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    QTest::newRow("cell formats of 300 attributes, 100 000 times")
        << "xl/styles.xml"
        << RepeatedPart{{stylesHead + "<cellXfs>"}, {"<xf" + manyAttributes(300) + "/>", 100'000}, {"</cellXfs></styleSheet>"}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    QTest::newRow("60 000 attributes in the shared strings")
        << "xl/sharedStrings.xml" << RepeatedPart{{kStringsHead + "<si" + attributes + "><t>名称</t></si></sst>"}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    QTest::newRow("rows of a cell of 300 attributes, 100 000 times")
        << "xl/worksheets/sheet1.xml"
        << RepeatedPart{{kSheetHead}, {"<row><c" + manyAttributes(300) + "/></row>", 100'000}, {kSheetTail}}
        << tooManyAttributes << true << QStringList() << 0 << RowCells();
    // Attributes declared with defaults, given to every element they name.
    QTest::newRow("30 000 attributes declared for the cells")
        << "xl/worksheets/sheet1.xml"
        << RepeatedPart{{R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE worksheet [<!ATTLIST c)"
                         + manyAttributes(30'000).replace("=\"1\"", R"( CDATA "1")") + ">]>"
                         + kSheetHead.mid(kSheetHead.indexOf("<worksheet"))},
                        {"<row><c/></row>", 1'000'000}, {kSheetTail}}
        << QStringLiteral("XML中声明的属性超过 256 个") << true << QStringList() << 0 << RowCells();

    // Shared strings that no cell uses, as a workbook keeps those of its other sheets: read
    // as far as the cells need them, they cost their text at most, and are no reason to
    // refuse the sheet when its table is small.
    const RowCells firstCells{{0, QStringLiteral("名称")}, {1, "1"}};
    // The sheet needs string 0 alone. The many behind it are legal, so the workbook has to be
    // read, and in the same time as the others.
    QTest::newRow("50 000 000 empty shared strings")
        << "xl/sharedStrings.xml" << RepeatedPart{{kStringsHead + "<si><t>名称</t></si>"}, {"<si><t/></si>", 50'000'000}, {"</sst>"}}
        << QString() << false << QStringList() << 2 << firstCells;
    QTest::newRow("500 000 shared strings of 700 characters, under an import's limits")
        << "xl/sharedStrings.xml"
        << RepeatedPart{{kStringsHead + "<si><t>名称</t></si>"}, {"<si><t>" + QByteArray(700, 'x') + "</t></si>", 500'000}, {"</sst>"}}
        << QString() << false << importLimits << 2 << firstCells;
}

void TestSpreadsheet::readerKeepsToTheFilesProportion()
{
    QFETCH(QString, part);
    QFETCH(RepeatedPart, content);
    QFETCH(QString, reason);
    QFETCH(bool, where);
    QFETCH(QStringList, limits);
    QFETCH(int, columns);
    QFETCH(RowCells, cells);
    const QString path = file(QStringLiteral("proportion.xlsx"));
    // The archive has to stay small, because that is the point of the test: under 16 MiB on disk
    // against hundreds of megabytes unpacked.
    WriteRepeatedZip(path, repeatedWorkbook({{part, content}}));
    QVERIFY(QFileInfo(path).size() < 16 * 1024 * 1024);

    const QString output = file(QStringLiteral("proportion.out"));
    QProcess reader;
    // The output goes to a file and not through a pipe, since the table is read back through a
    // file handle, as the program does with what the reader hands over. The error output is
    // dropped; a refusal is expected on the standard output.
    reader.setStandardOutputFile(output, QIODevice::Truncate);
    reader.setStandardErrorFile(QProcess::nullDevice());
    // Limits that only a reader whose work grows past the file's proportion meets: three
    // seconds of processor time, 768 MiB of address space (of which the table's blocks
    // reserve 320 MiB to grow in).
    reader.setChildProcessModifier([] {
        // This runs in the child between its creation and the start of the reader, so the limits
        // do not touch the test itself. The soft limit of three seconds ends a process with a
        // signal, and the hard one at four ends one that ignored it.
        const rlimit cpu{3, 4};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit memory{rlim_t(768) << 20, rlim_t(768) << 20};
        setrlimit(RLIMIT_AS, &memory);
    });
    reader.start(QStringLiteral(SHEET_READER_PATH),
                 limits + QStringList{QStringLiteral("--cpu-seconds"), QStringLiteral("3"), path});
    QVERIFY(reader.waitForFinished(-1));
    // A reader that ran into the processor limit is ended by a signal, which is no normal exit.
    // The exit code has a meaning only after this check.
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QFile out(output);
    QVERIFY(out.open(QIODevice::ReadOnly));
    if (reason.isEmpty()) {
        QCOMPARE(reader.exitCode(), 0);
        // With exit code 0 the output is a table block. With 2 it is a message in UTF-8, so the
        // two cases must not be read in the same way.
        const SheetTable table = SheetTable::fromFile(out.handle());
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.columnCount(), columns);
        for (const auto &[column, text] : cells)
            QCOMPARE(table.cell(0, column), text);
        return;
    }
    const QString message = QString::fromUtf8(out.readAll());
    QCOMPARE(reader.exitCode(), 2);
    // The message starts with the path and then the reason, the same form a refusal takes when the
    // workbook is read within this process.
    QVERIFY2(message.startsWith(QStringLiteral("无法读取 Excel 工作簿 %1：").arg(QDir::toNativeSeparators(path))),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    if (where)
        QVERIFY2(message.contains(part + QStringLiteral(" 第 ")), qPrintable(message));
}

void TestSpreadsheet::everySharedStringCounts_data()
{
    QTest::addColumn<quint32>("used"); // the string the sheet's cell takes
    QTest::addColumn<bool>("read");
    // Strings count from 0, so with room for n of them the last one has the number n - 1, and n is
    // the first beyond.
    QTest::newRow("the last one a table may hold") << SheetTable::kMaxCells - 1 << true;
    QTest::newRow("the one past them") << SheetTable::kMaxCells << false;
}

void TestSpreadsheet::everySharedStringCounts()
{
    // The shared strings are counted as they come, empty ones too, towards the texts a
    // table holds at most: the part is read up to them, and a cell that needs a string past
    // them is refused, naming the part.
    QFETCH(quint32, used);
    QFETCH(bool, read);
    const QString path = file(QStringLiteral("counted.xlsx"));
    // One string more than allowed is listed, so that number kMaxCells does exist in the part. The
    // first row still reads although the part is too long, because the reader may stop at the
    // string it needs. The suffix ull keeps the sum from wrapping in 32 bits.
    const RepeatedPart strings{{kStringsHead}, {"<si/>", SheetTable::kMaxCells + 1ull}, {"</sst>"}};
    const QByteArray row = R"(<row r="1"><c r="A1" t="s"><v>)" + QByteArray::number(used) + R"(</v></c><c r="B1"><v>1</v></c></row>)";
    WriteRepeatedZip(path, repeatedWorkbook({{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", {{sheetXml(row)}}}}));
    // One try serves both rows: read tells which way the row has to end, and it is checked on
    // either path, so the wrong outcome fails whichever it is.
    try {
        const SheetTable table = SpreadsheetReader(path).readSheet(0);
        QVERIFY(read);
        QCOMPARE(table.rowTexts(0), (QStringList{QString(), "1"}));
    } catch (const SpreadsheetError &e) {
        QVERIFY2(!read, qPrintable(e.message()));
        const QString reason = QStringLiteral("xl/sharedStrings.xml 第 1 行：共享字符串超过 %1 个").arg(SheetTable::kMaxCells);
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        checkNoEnglishForTheClerk(e.message(), path);
    }
}

void TestSpreadsheet::missingSheetIndex()
{
    // A sound zip that is no workbook, a file that does not exist and a folder are each refused by
    // the constructor, before any sheet could be asked for.
    const QString zipWithoutWorkbook = file(QStringLiteral("plain.zip"));
    WriteZip(zipWithoutWorkbook, {{"readme.txt", "not a workbook"}});
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, SpreadsheetReader{zipWithoutWorkbook});

    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, SpreadsheetReader{file(QStringLiteral("nothing-here.xls"))});
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, SpreadsheetReader{m_dir.path()});

    const QString path = file(QStringLiteral("one.xlsx"));
    XlsxTableWriter writer(path);
    // A writer closed without a row still makes a valid workbook. Its one sheet has index 0 and no
    // rows, and the numbers on both sides of it are refused.
    writer.close(); // a workbook with one empty sheet
    SpreadsheetReader reader(path);
    QCOMPARE(reader.readSheet(0).rowCount(), 0);
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, reader.readSheet(1));
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, reader.readSheet(-1));
}

void TestSpreadsheet::columnNames()
{
    const QString path = file(QStringLiteral("names.xlsx"));
    XlsxTableWriter writer(path);
    // Two rules meet here. A column without a title is named by its number, F2, so the real title
    // F2 after it has to give way and becomes F21. Titles differing only in case count as equal,
    // hence ABC1.
    writer.writeRow({QStringLiteral("名称"), QString(), QStringLiteral("名称"), QStringLiteral("F2"),
                     QStringLiteral("abc"), QStringLiteral("ABC")});
    writer.close();
    QCOMPARE(SpreadsheetReader(path).readSheet(0).columnNames(),
             (QStringList{QStringLiteral("名称"), "F2", QStringLiteral("名称1"), "F21", "abc", "ABC1"}));
}

namespace {
// A small table with what the block must carry: a shared text, a skipped row, an empty cell
// that only widens the table, cells given out of order, long texts, a row held as pairs,
// whole and other numbers, a date and a date with a time.
SheetTable blockFixture()
{
    spreadsheet::SheetTableBuilder builder;
    builder.beginRow(0);
    builder.setCell(0, "名称");
    builder.setCell(3, std::string_view());
    // The text is stored once and the result used for two cells, so both refer to the same place
    // in the block. That keeps the number of texts at 12: 名称, 共享 and the ten long ones.
    const auto shared = builder.store("共享");
    builder.beginRow(2);
    // Column 2 is given before column 1 to make the builder put the row in order, and column 0 is
    // left out, which leaves an empty cell at its start.
    builder.setCell(2, shared);
    builder.setCell(1, shared);
    builder.beginRow(3);
    for (int i = 0; i < 10; ++i)
        builder.setCell(i, std::string(30000, char('a' + i)));
    builder.beginRow(4);
    // A single cell far to the right makes this row one that is held as pairs, which takes two
    // words instead of ten.
    builder.setCell(9, builder.number(2.5));
    builder.beginRow(5);
    builder.setCell(0, builder.number(42));
    builder.setCell(1, builder.date(45306));
    builder.setCell(2, builder.date(45306.5));
    return builder.finish();
}

// Where the parts of a block lie, from its header.
struct BlockParts {
    // Reading the block's own header keeps the tests free of fixed places. For the fixture, with 6
    // rows, 19 words, 12 texts and 2 numbers, the words begin at 32 + 7 * 4 = 60 and the text
    // starts at 60 + 19 * 4 = 136.
    qsizetype rowStart = 32, words, stringStart, numbers, text;
    explicit BlockParts(const QByteArray &block)
    {
        // The header is 32 bytes: a tag of eight and six numbers of four bytes each, copied out
        // because the bytes need not be aligned for direct access.
        quint32 h[6];
        std::memcpy(h, block.constData() + 8, sizeof h);
        // There is one row start more than there are rows, the last one being the end of the last
        // row. The starts of the texts have one extra in the same way.
        words = rowStart + (qsizetype(h[0]) + 1) * 4;
        stringStart = words + qsizetype(h[2]) * 4;
        // The numbers are eight bytes wide and begin at a multiple of eight. In the fixture the
        // text starts end at 136 + 13 * 4 = 188, which is rounded up to 192, and after two numbers
        // the text bytes begin at 208.
        numbers = (stringStart + (qsizetype(h[3]) + 1) * 4 + 7) & ~qsizetype(7);
        text = numbers + qsizetype(h[4]) * 8;
    }
};

QByteArray blockOf(const SheetTable &table, const QString &path)
{
    // The table writes to a file handle, as in the reader program, so the bytes take the way
    // through a real file. No bytes at all mean that the file could not be opened.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    table.writeTo(out.handle());
    out.close();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

SheetTable tableOf(const QByteArray &block, const QString &path, const SheetLimits &limits = {})
{
    // Overwrites whatever the path held, so the same name can serve for writing a block and for
    // taking it in. The table returned is used after the file is closed again.
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(block);
    out.close();
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    return SheetTable::fromFile(in.handle(), limits);
}
} // namespace

void TestSpreadsheet::isoDateCellsAsWritten_data()
{
    QTest::addColumn<QByteArray>("zone"); // this computer's
    QTest::addColumn<QString>("value");   // of a cell of type "d"
    QTest::addColumn<QString>("text");
    const QByteArray newYork("America/New_York");
    // 02:30 does not exist on that day in New York, because the clocks went from 02:00 to 03:00. A
    // reader that went through local time would move it by an hour. The next row has the opposite
    // case, an hour that occurs twice.
    QTest::newRow("a time the clocks skipped") << newYork << "2024-03-10T02:30:00" << "2024-03-10 02:30:00";
    QTest::newRow("a time the clocks passed twice") << newYork << "2024-11-03T01:30:00" << "2024-11-03 01:30:00";
    QTest::newRow("in UTC") << QByteArray("Pacific/Kiritimati") << "2024-01-15T23:30:00Z" << "2024-01-15 23:30:00";
    // The offset is dropped and not applied: the clock time stays as written, 23:30, although the
    // computer is set to a zone many hours away. The half second is dropped too.
    QTest::newRow("with its offset") << QByteArray("Etc/GMT+12") << "2024-01-15T23:30:00.5+08:00" << "2024-01-15 23:30:00";
    QTest::newRow("with a negative offset") << newYork << "2024-01-15T08:30-05:00" << "2024-01-15 08:30:00";
    QTest::newRow("midnight") << newYork << "2024-01-15T00:00:00" << "2024-01-15";
    QTest::newRow("a date alone") << newYork << "2024-01-15" << "2024-01-15";
    // There is no 30 February, and no hour 25 in the row below. Such a value is not mended or
    // refused but kept as the text it is.
    QTest::newRow("no date") << newYork << "2024-02-30T08:00:00" << "2024-02-30T08:00:00";
    QTest::newRow("no time") << newYork << "2024-01-15T25:00:00" << "2024-01-15T25:00:00";
}

void TestSpreadsheet::isoDateCellsAsWritten()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, value);
    QFETCH(QString, text);
    // The zone is changed for as long as this object lives. A system without the data of that zone
    // fails here and not with a puzzling time further down.
    const LocalTimeZone local(zone);
    QVERIFY(local.known());
    const QString path = file(QStringLiteral("iso.xlsx"));
    writeHandMadeWorkbook(path, QStringLiteral(R"(<row r="1"><c r="A1" t="d"><v>%1</v></c></row>)").arg(value).toUtf8());
    QCOMPARE(SpreadsheetReader(path).readSheet(0).cell(0, 0), text);
}

void TestSpreadsheet::datesAndTimesAsCalcShowsThem_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("xls") << QStringLiteral("data/times.xls");
    QTest::newRow("xlsx") << QStringLiteral("data/times.xlsx");
}

void TestSpreadsheet::datesAndTimesAsCalcShowsThem()
{
    // One workbook saved by LibreOffice Calc both ways (data/make_formula_workbooks.sh),
    // which Calc shows as
    //   午夜前,2024-03-01,,,2024-03-01
    //   时长,36:00:00,36:00:00,,36:00:00
    //   时刻,12:00:00,,,12:00:00
    //   分秒百分,01:30.25,,,01:30.25
    //   分秒,12:34,,,12:34.50
    //   分秒十分,59:59.9,,,00:59:59.99
    //   时长上下午,24:00 PM,,,24:00 PM
    //   时刻百分,12:34:56.78,,,12:34:56.78
    // A moment 0.3 seconds before midnight under YYYY-MM-DD keeps its day, and its time to
    // the second within it; 1.5 under [HH]:MM:SS is an elapsed time, a text as shown; under
    // HH:MM:SS it is shown as the time and stays a date (1900-01-01 in the file's count).
    // Times with places of a second, or minutes and seconds alone, and AM/PM after elapsed
    // hours are texts as shown; a date and time under HH:MM:SS.00 is shown as its time to the
    // hundredth and stays a date, to the second. They stay so in the block the reader
    // process hands over.
    QFETCH(QString, fixture);
    const QString path = QFINDTESTDATA(fixture);
    QVERIFY(!path.isEmpty());
    const SheetTable read = SpreadsheetReader(path).readSheet(0);
    const QString block = file(QStringLiteral("dates.bin"));
    const SheetTable copy = tableOf(blockOf(read, block), block);
    // The same checks run on the table as it was read and on its copy that went through a block,
    // so a loss in the block shows up as well.
    for (const SheetTable *table : {&read, &copy}) {
        QCOMPARE(table->rowCount(), 9);
        QCOMPARE(table->rowTexts(1),
                 (QStringList{QStringLiteral("午夜前"), "2024-03-01 23:59:59", "", "", "2024-03-01 23:59:59"}));
        QCOMPARE(table->rowTexts(2), (QStringList{QStringLiteral("时长"), "36:00:00", "36:00:00", "", "36:00:00"}));
        QCOMPARE(table->rowTexts(3), (QStringList{QStringLiteral("时刻"), "12:00:00", "", "", "12:00:00"}));
        QCOMPARE(table->rowTexts(4), (QStringList{QStringLiteral("分秒百分"), "01:30.25", "", "", "01:30.25"}));
        QCOMPARE(table->rowTexts(5), (QStringList{QStringLiteral("分秒"), "12:34", "", "", "12:34.50"}));
        QCOMPARE(table->rowTexts(6), (QStringList{QStringLiteral("分秒十分"), "59:59.9", "", "", "00:59:59.99"}));
        QCOMPARE(table->rowTexts(7), (QStringList{QStringLiteral("时长上下午"), "24:00 PM", "", "", "24:00 PM"}));
        QCOMPARE(table->rowTexts(8), (QStringList{QStringLiteral("时刻百分"), "12:34:56.78", "", "", "12:34:56.78"}));
        using spreadsheet::CellKind;
        QCOMPARE(table->value(1, 4).kind, CellKind::DateTime);
        // The file's moment lies 0.3 seconds before midnight. The number kept is cut to the second
        // 86399 of its day and agrees with the text 23:59:59.
        QCOMPARE(table->value(1, 4).number, 45352.0 + 86399.0 / 86400);
        QCOMPARE(table->value(2, 4).kind, CellKind::Text);
        QCOMPARE(table->value(3, 4).kind, CellKind::DateShownAsTime);
        // The file holds 1.5. Days 1 to 59 of a workbook are one less than in the table's count,
        // so the date kept is 2.5.
        QCOMPARE(table->value(3, 4).number, 2.5);
        for (int row = 4; row <= 7; ++row)
            QCOMPARE(table->value(row, 4).kind, CellKind::Text);
        QCOMPARE(table->value(8, 4).kind, CellKind::DateShownAsTime);
        // The text keeps the hundredths, 12:34:56.78, while the date kept is rounded to the whole
        // second, so it has 57 where the text has 56.
        QCOMPARE(table->value(8, 4).number, 45352.0 + (12 * 3600 + 34 * 60 + 57) / 86400.0);
    }
}

void TestSpreadsheet::tableBlockRoundTrip()
{
    const SheetTable table = blockFixture();
    const QString path = file(QStringLiteral("table.bin"));
    const QByteArray block = blockOf(table, path);
    // The block is the table's memory as it is, so the two sizes are equal. An addition to the one
    // without the other would be noticed here.
    QCOMPARE(qsizetype(table.memoryBytes()), block.size());
    const SheetTable copy = tableOf(block, path);
    QCOMPARE(copy.rowCount(), 6);
    QCOMPARE(copy.columnCount(), 10);
    // The loop goes one past the last row on purpose: a row that is not there gives the same texts
    // in both tables.
    for (int r = 0; r < 7; ++r)
        QCOMPARE(copy.rowTexts(r), table.rowTexts(r));
    QCOMPARE(copy.cell(2, 1), QStringLiteral("共享"));
    QCOMPARE(copy.cell(3, 9), QString(30000, QChar(u'j')));
    QCOMPARE(copy.columnNames(), table.columnNames());
    QCOMPARE(copy.columnNames().mid(0, 4), (QStringList{QStringLiteral("名称"), "F2", "F3", "F4"}));
    QCOMPARE(copy.cell(1, 0), QString());
    // There are six rows, but the second was skipped and holds no cell, which leaves five.
    QCOMPARE(copy.rowsWithCells(), std::size_t(5));
    // Numbers and dates stay what they are, and show as their texts.
    QCOMPARE(copy.rowTexts(4).last(), QStringLiteral("2.5"));
    QCOMPARE(copy.rowTexts(5).mid(0, 3), (QStringList{"42", "2024-01-15", "2024-01-15 12:00:00"}));
    using spreadsheet::CellKind;
    QCOMPARE(copy.value(4, 9).kind, CellKind::Number);
    QCOMPARE(copy.value(4, 9).number, 2.5);
    QCOMPARE(copy.value(4, 8).kind, CellKind::Empty);
    QCOMPARE(copy.value(5, 0).kind, CellKind::Integer);
    QCOMPARE(copy.value(5, 0).number, 42.0);
    QCOMPARE(copy.value(5, 1).kind, CellKind::Date);
    QCOMPARE(copy.value(5, 1).number, 45306.0);
    QCOMPARE(copy.value(5, 2).kind, CellKind::DateTime);
    QCOMPARE(copy.value(5, 2).number, 45306.5);

    // Errors keep their kind and their text; a formula without a result has none.
    SheetTableBuilder builder;
    // Two errors, one with its text and one without. The second shows as nothing, so without its
    // kind it could not be told from an empty cell once the block is read.
    builder.beginRow(0);
    builder.setCell(0, builder.error("#N/A"));
    builder.setCell(1, builder.error({}));
    const SheetTable errors = tableOf(blockOf(builder.finish(), path), path);
    QCOMPARE(errors.columnCount(), 2);
    QCOMPARE(errors.value(0, 0).kind, CellKind::Error);
    QCOMPARE(errors.cell(0, 0), QStringLiteral("#N/A"));
    QCOMPARE(errors.value(0, 1).kind, CellKind::Error);
    QCOMPARE(errors.cell(0, 1), QString());

    // An empty sheet goes through as well.
    QCOMPARE(tableOf(blockOf(SheetTable(), path), path).rowCount(), 0);
}

void TestSpreadsheet::numbersAndDatesStayWhatTheyAre_data()
{
    // A number or date cell's value, and the text it shows, kept as text-mode reading gives it.
    QTest::addColumn<double>("number"); // what the builder is given
    QTest::addColumn<QString>("plain"); // or, when not empty, the plain number text it is given
    QTest::addColumn<bool>("date");
    QTest::addColumn<int>("kind");      // CellKind
    QTest::addColumn<double>("value");  // what the table keeps
    QTest::addColumn<QString>("text");
    using spreadsheet::CellKind;
    const int integer = int(CellKind::Integer), number = int(CellKind::Number);
    QTest::newRow("whole") << 20240115.0 << "" << false << integer << 20240115.0 << "20240115";
    QTest::newRow("negative whole") << -7.0 << "" << false << integer << -7.0 << "-7";
    // A cell word keeps three bits for the kind and has 29 left for a value. Four thousand million
    // needs more, so it goes to the separate numbers and is of kind Number, although it is whole.
    QTest::newRow("whole beyond a cell word") << 4e9 << "" << false << number << 4e9 << "4000000000";
    QTest::newRow("fraction") << 12.5 << "" << false << number << 12.5 << "12.5";
    // The sum is not exactly 0.3 in binary. The table keeps the number that its text stands for,
    // so reading the text again would give the same value.
    QTest::newRow("binary noise, kept as shown") << 0.1 + 0.2 << "" << false << number << 0.3 << "0.3";
    QTest::newRow("huge") << 1e20 << "" << false << number << 1e20 << "100000000000000000000";
    QTest::newRow("plain whole") << 0.0 << "20240115" << false << integer << 20240115.0 << "20240115";
    // Nine digits still fit the word, as 123456789 is below 2 to the power of 28, which also
    // leaves room for the sign.
    QTest::newRow("plain whole of nine digits") << 0.0 << "-123456789" << false << integer << -123456789.0 << "-123456789";
    QTest::newRow("plain fraction") << 0.0 << "-1234.25" << false << number << -1234.25 << "-1234.25";
    QTest::newRow("plain fraction below 1") << 0.0 << "0.0625" << false << number << 0.0625 << "0.0625";
    QTest::newRow("plain fraction of eight digits") << 0.0 << "123456.78" << false << number << 123456.78 << "123456.78";
    QTest::newRow("plain fraction of fifteen digits") << 0.0 << "0.123456789012345" << false << number
                                                      << 0.123456789012345 << "0.123456789012345";
    QTest::newRow("date") << 45306.0 << "" << true << int(CellKind::Date) << 45306.0 << "2024-01-15";
    QTest::newRow("date and time") << 45306.75 << "" << true << int(CellKind::DateTime) << 45306.75
                                   << "2024-01-15 18:00:00";
    // Dates before 1899-12-30 have negative numbers. With a time of day the fraction still counts
    // forward: -1672.5 is half a day after -1673, on the same day at noon.
    QTest::newRow("date before 1900") << -1673.0 << "" << true << int(CellKind::Date) << -1673.0 << "1895-06-01";
    QTest::newRow("date and time before 1900") << -1672.5 << "" << true << int(CellKind::DateTime) << -1672.5
                                               << "1895-06-01 12:00:00";
    // The lowest date allowed. One less is refused in a block, as the test of damaged blocks
    // shows.
    QTest::newRow("the first day") << -693595.0 << "" << true << int(CellKind::Date) << -693595.0 << "0001-01-01";
}

void TestSpreadsheet::numbersAndDatesStayWhatTheyAre()
{
    QFETCH(double, number);
    QFETCH(QString, plain);
    QFETCH(bool, date);
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(QString, text);
    SheetTableBuilder builder;
    builder.beginRow(0);
    // A row gives either a plain text or a number, and a text, when present, decides. The 0.0 in
    // those rows is a filler and is not read.
    if (!plain.isEmpty())
        builder.setCell(0, builder.plainNumber(plain.toStdString()));
    else
        builder.setCell(0, date ? builder.date(number) : builder.number(number));
    const SheetTable table = builder.finish();
    const QString path = file(QStringLiteral("number.bin"));
    const SheetTable copy = tableOf(blockOf(table, path), path);
    for (const SheetTable *t : {&table, &copy}) {
        QCOMPARE(int(t->value(0, 0).kind), kind);
        QCOMPARE(t->value(0, 0).number, value);
        QCOMPARE(t->cell(0, 0), text);
    }
}

void TestSpreadsheet::numberCellsAsTheyAreWritten_data()
{
    // A number cell's text as a sheet holds it. A short one written the way a number's text
    // is written is taken as it stands, in one look at its characters; any other form is
    // read as the number it stands for. Either way the cell holds that number and shows it
    // as a number shows.
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("taken"); // by the look at its characters
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << "0" << true << "0" << 0.0;
    QTest::newRow("whole") << "7" << true << "7" << 7.0;
    QTest::newRow("negative whole") << "-7" << true << "-7" << -7.0;
    QTest::newRow("eight digits") << "20240115" << true << "20240115" << 20240115.0;
    QTest::newRow("eight digits, negative") << "-12345678" << true << "-12345678" << -12345678.0;
    // The quick look covers eight characters beside a sign. Nine digits are one too many, so the
    // slower way reads them, with the same result.
    QTest::newRow("nine digits") << "123456789" << false << "123456789" << 123456789.0;
    QTest::newRow("fraction") << "12.5" << true << "12.5" << 12.5;
    // The point counts as one of the eight characters and the sign does not: seven digits and a
    // point just fit.
    QTest::newRow("seven digits and a point, negative") << "-1234.567" << true << "-1234.567" << -1234.567;
    QTest::newRow("fraction below 1") << "0.25" << true << "0.25" << 0.25;
    QTest::newRow("the smallest without an exponent") << "0.0001" << true << "0.0001" << 0.0001;
    // These eight characters would fit, but a number below 0.0001 is left to the full reading. The
    // same goes for forms that differ from the shown text, such as a zero at the end, leading
    // zeros, a negative zero, an exponent or a missing first digit.
    QTest::newRow("smaller") << "0.000012" << false << "0.000012" << 0.000012;
    QTest::newRow("a fraction ending in zero") << "1.50" << false << "1.5" << 1.5;
    QTest::newRow("leading zeros") << "007" << false << "7" << 7.0;
    QTest::newRow("negative zero") << "-0" << false << "0" << 0.0;
    QTest::newRow("blanks around") << " 12 " << false << "12" << 12.0;
    QTest::newRow("an exponent") << "1e3" << false << "1000" << 1000.0;
    QTest::newRow("no digit before the point") << ".5" << false << "0.5" << 0.5;
}

void TestSpreadsheet::numberCellsAsTheyAreWritten()
{
    QFETCH(QString, written);
    QFETCH(bool, taken);
    QFETCH(QString, text);
    QFETCH(double, value);
    SheetTableBuilder builder;
    SheetTableBuilder::Cell cell;
    // The quick look is tried alone first, so the row also fixes which way a number takes. Whether
    // it declines is no error: the caller then reads the number in full.
    QCOMPARE(builder.shortPlainNumber(written.toStdString(), cell), taken);

    const QString path = file(QStringLiteral("number-cell.xlsx"));
    writeHandMadeWorkbook(path, R"(<row r="1"><c r="A1"><v>)" + written.toUtf8() + "</v></c></row>");
    const SheetTable table = SpreadsheetReader(path).readSheet(0);
    QCOMPARE(table.cell(0, 0), text);
    QCOMPARE(table.value(0, 0).number, value);
    // A value without a fraction is expected to be an Integer, however it was written: 1e3 is one,
    // just as 1000 is.
    QCOMPARE(table.value(0, 0).kind,
             value == std::trunc(value) ? spreadsheet::CellKind::Integer : spreadsheet::CellKind::Number);
}

void TestSpreadsheet::limitsCutTextsAndBoundTheTable()
{
    SheetLimits limits;
    // The limit counts characters and not bytes: 长 takes three bytes in UTF-8, so three of them
    // are nine bytes and still allowed, while a cut after three bytes would leave one.
    limits.cutChars = 3;
    limits.floorBytes = 1024 * 1024;
    limits.cellBytes = 100;
    SheetTableBuilder builder(limits);
    builder.beginRow(0);
    builder.setCell(0, "长长长长长");   // cut after whole characters, not bytes
    builder.setCell(1, "abcd");
    builder.setCell(2, "ab");
    builder.setCell(3, "a长b长");
    SheetTable table = builder.finish();
    QCOMPARE(table.rowTexts(0), (QStringList{QStringLiteral("长长长"), "abc", "ab", QStringLiteral("a长b")}));

    // What passes the limits passes them again on arrival; a block of longer texts does not.
    const QString path = file(QStringLiteral("limits.bin"));
    QCOMPARE(tableOf(blockOf(table, path), path, limits).rowTexts(0), table.rowTexts(0));
    SheetTableBuilder whole;
    whole.beginRow(0);
    // Three characters take at most twelve bytes in UTF-8, so a text of 13 bytes is certainly
    // longer than the limit. The block was built without limits and is judged when it is taken in
    // with them.
    whole.setCell(0, std::string(13, 'x'));
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, tableOf(blockOf(whole.finish(), path), path, limits));
}

void TestSpreadsheet::limitsCountEachRowUpToTheCountedColumns_data()
{
    // Rows of one-character cells against a floor of 1 MB and 8 bytes a cell, a row counting
    // at most 256 columns. A one-character cell takes 9 bytes: its word, its text's place and
    // the character.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("38 columns") << 200 << 38 << true;
    QTest::newRow("250 columns") << 200 << 250 << true;
    // 500000 cells of 9 bytes are 4500000 bytes, far above the floor alone. The floor of 1048576
    // and 8 bytes for each cell come to 5048576, so the table is allowed for its number of cells.
    QTest::newRow("250 columns, more rows") << 2000 << 250 << true;
    // 200000 cells of 9 bytes are 1800000. Counting 256 columns a row, the allowance is 1048576 +
    // 200 * 256 * 8 = 1458176, which is too little. Counting all 1000 columns it would be 2648576,
    // and the table would fit.
    QTest::newRow("1 000 columns counted as 256") << 200 << 1000 << false;
}

void TestSpreadsheet::limitsCountEachRowUpToTheCountedColumns()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, allowed);
    SheetLimits limits;
    limits.floorBytes = 1024 * 1024;
    limits.cellBytes = 8;
    limits.countedColumns = 256;
    // The limits are a parameter because the refused case builds the same table twice, once under
    // the limits of the row and once under wider ones.
    const auto build = [&](const SheetLimits &within) {
        SheetTableBuilder builder(within);
        for (int r = 0; r < rows; ++r) {
            builder.beginRow(r);
            for (int c = 0; c < columns; ++c)
                builder.setCell(c, "x");
        }
        return builder.finish();
    };
    const QString path = file(QStringLiteral("wide.bin"));
    if (!allowed) {
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, build(limits));
        // Counted as wide as it is, the same table fits; the block of it, taken in within
        // the narrower limits, does not.
        limits.countedColumns = 0;
        const SheetTable table = build(limits);
        QCOMPARE(table.rowCount(), rows);
        limits.countedColumns = 256;
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, tableOf(blockOf(table, path), path, limits));
        return;
    }
    const SheetTable table = build(limits);
    QCOMPARE(table.rowCount(), rows);
    // What passed on one side passes on the other.
    QCOMPARE(tableOf(blockOf(table, path), path, limits).columnCount(), columns);
}

void TestSpreadsheet::damagedTableBlockIsRefused_data()
{
    // One part of the fixture's block changed. The fixture's words: row 0 [名称], row 2
    // [-, 共享, 共享], row 3 ten texts, row 4 the pair (9, 2.5), row 5 [42, date, date and time].
    QTest::addColumn<int>("part");   // 0 the block, 1 row starts, 2 words, 3 text starts, 4 numbers, 5 text bytes
    QTest::addColumn<int>("index");  // in that part: word, number or byte
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("size");   // bytes written
    // In part 0 the index counts words of four bytes from the start of the block, apart from this
    // row, which writes one byte. Index 2 is byte 8, the number of rows, and index 4 is byte 16,
    // the number of words.
    QTest::newRow("the tag") << 0 << 0 << quint64('X') << 1;
    QTest::newRow("too many rows") << 0 << 2 << quint64(2000000) << 4;
    QTest::newRow("more words than the block holds") << 0 << 4 << quint64(20) << 4;
    // The row starts of the fixture begin 0, 1, 1, 4: one word for row 0, none for the skipped row
    // and three for row 2. They have to begin with 0 and may stay the same, but must not go back.
    QTest::newRow("a first row start that is not 0") << 1 << 0 << quint64(1) << 4;
    QTest::newRow("row starts going back") << 1 << 3 << quint64(0) << 4;
    QTest::newRow("an empty row of pairs") << 1 << 1 << quint64(0x80000001) << 4;
    // Row 2 would then reach from word 1 to word 14, which is 13 cells in a table of 10 columns.
    QTest::newRow("a row wider than the table") << 1 << 3 << quint64(14) << 4;
    // In a word the lowest three bits are the kind and the rest is its value. 8 is kind 0, an
    // empty cell, with a 1 above it, which no builder writes.
    QTest::newRow("an empty cell with bits above its kind") << 2 << 0 << quint64(8) << 4;
    QTest::newRow("a decimal number without places") << 2 << 0 << quint64((5u << 7) | 6) << 4;
    // The twelve texts are numbered 0 to 11, so 12 is the first that is missing. The next two rows
    // do the same for an error's text and for the third of two numbers.
    QTest::newRow("a text that is not there") << 2 << 0 << quint64((12u << 3) | 1) << 4;
    QTest::newRow("an error whose text is not there") << 2 << 0 << quint64((12u << 3) | 7) << 4;
    QTest::newRow("a number that is not there") << 2 << 15 << quint64((2u << 3) | 3) << 4;
    // The last day allowed, 9999-12-31, is 2958465, and this is one more. The row below has one
    // less than the first day, -693595.
    QTest::newRow("a date past 9999") << 2 << 17 << quint64((2958466u << 3) | 4) << 4;
    QTest::newRow("a date before the first day") << 2 << 17 << quint64((quint32(-693596) << 3) | 4) << 4;
    // Words 14 and 15 are the pair of row 4, column and value. The columns go from 0 to 9, so 10
    // lies just outside.
    QTest::newRow("a pair's column beyond the table") << 2 << 14 << quint64(10) << 4;
    QTest::newRow("an empty cell in a pair") << 2 << 15 << quint64(0) << 4;
    // The fixture has 19 words, so a start at 21 points behind them.
    QTest::newRow("a row that reaches past the cells") << 1 << 5 << quint64(21) << 4;
    QTest::newRow("text starts going back") << 3 << 2 << quint64(0) << 4;
    // The second text begins at byte 6, right after the two characters of 名称. Byte 7 is the second
    // of the three bytes that make up 共.
    QTest::newRow("a text that begins inside a character") << 3 << 1 << quint64(7) << 4;
    // The third text begins at byte 12. A cell has at most 32767 characters, which the table takes
    // as three bytes each at most, so an end one byte after that is too far.
    QTest::newRow("a text longer than any cell") << 3 << 3 << quint64(12 + 3 * 32767 + 1) << 4;
    // The bits are those of a value that is no number. The next two rows put 16777216 and -1000000
    // in the place of the date with a time, beyond the last and the first day.
    QTest::newRow("a number that is none") << 4 << 0 << quint64(0x7FF8000000000000ull) << 8;
    QTest::newRow("a date and time past 9999") << 4 << 1 << quint64(0x4170000000000000ull) << 8;
    QTest::newRow("a date and time before the first day") << 4 << 1 << quint64(0xC12E848000000000ull) << 8;
    QTest::newRow("a text that is no UTF-8") << 5 << 0 << quint64(0xFF) << 1;
    // Byte 6 is the first byte of 共. With a letter in its place the two bytes after it belong to
    // no character, which is found only by looking into the text and not at its ends.
    QTest::newRow("a character without its first byte") << 5 << 6 << quint64('a') << 1;
}

void TestSpreadsheet::damagedTableBlockIsRefused()
{
    QFETCH(int, part);
    QFETCH(int, index);
    QFETCH(quint64, value);
    QFETCH(int, size);
    const QString path = file(QStringLiteral("table.bin"));
    QByteArray block = blockOf(blockFixture(), path);
    const BlockParts parts(block);
    const qsizetype starts[] = {0, parts.rowStart, parts.words, parts.stringStart, parts.numbers, parts.text};
    // The unit of the index depends on the part: eight bytes for a number, one for text and for
    // the tag, four for all else. Word 15 of the fixture, for instance, is at 60 + 15 * 4 = 120.
    const qsizetype at = starts[part] + qsizetype(index) * (part == 4 ? 8 : part == 5 || (part == 0 && size == 1) ? 1 : 4);
    // Copies the low bytes of the value, as many as the row says. This relies on a machine that
    // stores the low byte first, as the block is laid out.
    std::memcpy(block.data() + at, &value, std::size_t(size));
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, tableOf(block, path));
    // Nor is a block cut short, or with bytes after its end.
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, tableOf(blockOf(blockFixture(), path).chopped(8), path));
    QVERIFY_THROWS_EXCEPTION(SpreadsheetError, tableOf(blockOf(blockFixture(), path) + QByteArray(8, '\0'), path));
}

void TestSpreadsheet::tableBlockOfAnotherVersionIsNamed_data()
{
    // The block's tag, in place of its own; whether the block is then one of another version
    // of the reader program rather than a damaged one.
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("otherVersion");
    // Two digits after SHTBLK are what makes a tag one of another version. x2 has a letter in that
    // place, and SHTBLC02 differs in the name before the digits, so both count as damage.
    QTest::newRow("an older version") << QByteArray("SHTBLK01") << true;
    QTest::newRow("a newer version") << QByteArray("SHTBLK99") << true;
    QTest::newRow("no version number") << QByteArray("SHTBLKx2") << false;
    QTest::newRow("another tag") << QByteArray("SHTBLC02") << false;
}

void TestSpreadsheet::tableBlockOfAnotherVersionIsNamed()
{
    QFETCH(QByteArray, tag);
    QFETCH(bool, otherVersion);
    const QString path = file(QStringLiteral("table.bin"));
    const QByteArray block = blockOf(blockFixture(), path);
    QVERIFY(block.startsWith("SHTBLK"));
    const QString versions = QStringLiteral("读取EXCEL文件的程序与本程序的版本不同,与此文件无关。"
                                            "请重新启动本程序;仍然如此时,请重新安装本程序。");
    const QString damaged =
        QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:它交给本程序的表格不完整。请重新安装本程序。");
    // The tag alone tells: the rest of the block is sound, cut short or no more than the tag.
    for (const QByteArray &other : {tag + block.mid(8), tag + block.mid(8, 40), tag}) {
        try {
            tableOf(other, path);
            QFAIL("a block with another tag was taken");
        } catch (const SpreadsheetError &e) {
            QCOMPARE(e.message(), otherVersion ? versions : damaged);
        }
    }
}

void TestSpreadsheet::readerProgramLoadsNoDesktopLibrary()
{
    // The reader program starts for every import: it loads QtCore and no library of the
    // desktop's (QtGui and all it brings), which would add to every wait. The dynamic loader
    // lists what a program loads and runs nothing when asked to.
    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(environment);
    loader.start(QStringLiteral(SHEET_READER_PATH), {});
    QVERIFY(loader.waitForFinished(-1));
    const QString libraries = QString::fromLocal8Bit(loader.readAllStandardOutput());
    // This check comes first for a reason: if the loader printed nothing, the next one would pass
    // without having looked at anything.
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
}

void TestSpreadsheet::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Numbers are shown with at most fifteen significant digits and without zeros at the end,
    // written out in full for as long as that stays readable.
    QTest::newRow("whole") << 20240115.0 << "20240115";
    QTest::newRow("negative whole") << -42.0 << "-42";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("long whole") << 123456789012345.0 << "123456789012345";
    QTest::newRow("tiny") << 1e-7 << "0.0000001";
    QTest::newRow("tiny negative") << -2.5e-7 << "-0.00000025";
    QTest::newRow("whole of eighteen digits") << 1e17 << "100000000000000000";
    // The digits from the sixteenth on are rounded away and replaced by zeros: 123456789012345678
    // becomes 123456789012346000.
    QTest::newRow("beyond fifteen digits") << 123456789012345678.0 << "123456789012346000";
    QTest::newRow("negative beyond fifteen digits") << -1.5e20 << "-150000000000000000000";
    // From 1e30 on the text has an exponent; the row below has a value just under it that is still
    // written out in full with 30 digits.
    QTest::newRow("first with an exponent") << 1e30 << "1e+30";
    QTest::newRow("last plain") << 1.23456789012345e29 << "123456789012345000000000000000";
    QTest::newRow("too small for plain") << 1.5e-30 << "1.5e-30";
}

void TestSpreadsheet::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(spreadsheet::detail::numberText(value), text);
}

void TestSpreadsheet::datesAndTimesAsTheirFormatsShowThem_data()
{
    // A workbook's date serial under a number format, given by its code or, with a code that
    // starts with "#", by its built-in number, as the readers hand it over.
    using spreadsheet::CellKind;
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<CellKind>("kind");
    const QString date = QStringLiteral("yyyy-mm-dd");
    const QString time = QStringLiteral("hh:mm:ss");
    const CellKind text = CellKind::Text;
    QTest::newRow("date") << 45306.0 << false << date << "2024-01-15" << CellKind::Date;
    QTest::newRow("date and time") << 45306.5 << false << date << "2024-01-15 12:00:00" << CellKind::DateTime;
    // The moment is about 0.0001 seconds short of the first second, the kind of error a sum of
    // binary fractions leaves. It is taken as the second that was meant.
    QTest::newRow("rounds to the second") << 45306.0 + 1.0 / 86400 - 1e-9 << false << date << "2024-01-15 00:00:01"
                                          << CellKind::DateTime;
    // 0.0000000001 of a day is less than a hundred-thousandth of a second, so this is midnight
    // with a small error and the next day begins. Compare the row that is a millisecond short,
    // which stays on its day.
    QTest::newRow("just before midnight rounds up") << 45306.9999999999 << false << date << "2024-01-16" << CellKind::Date;
    QTest::newRow("time alone") << 0.75 << false << time << "18:00:00" << text;
    QTest::newRow("midnight alone") << 0.0 << false << time << "00:00:00" << text;
    // The same 0.75 is a time of day under a time format and a date with a time under a date
    // format. The format decides, and day 0 is then 1899-12-30.
    QTest::newRow("time under a date format") << 0.75 << false << date << "1899-12-30 18:00:00" << CellKind::DateTime;
    QTest::newRow("zero under a date format") << 0.0 << false << date << "1899-12-30" << CellKind::Date;
    QTest::newRow("date under a time format") << 45306.5 << false << time << "12:00:00" << CellKind::DateShownAsTime;
    QTest::newRow("a day and a half under a time format") << 1.5 << false << time << "12:00:00"
                                                          << CellKind::DateShownAsTime;
    QTest::newRow("time alone never reaches midnight") << 0.99999999 << false << time << "23:59:59" << text;
    // 0.3 seconds before midnight is no error of calculation. Rounding it up would move the record
    // to another day, so the time is cut to 23:59:59.
    QTest::newRow("under a date format the day stays") << 45352.0 + 86399.7 / 86400 << false << date
                                                       << "2024-03-01 23:59:59" << CellKind::DateTime;
    QTest::newRow("under a time format the day stays") << 45352.0 + 86399.7 / 86400 << false << time << "23:59:59"
                                                       << CellKind::DateShownAsTime;
    QTest::newRow("a millisecond short of midnight stays") << 45306.99999999 << false << date << "2024-01-15 23:59:59"
                                                           << CellKind::DateTime;
    QTest::newRow("first day") << 1.0 << false << date << "1900-01-01" << CellKind::Date;
    // The workbook's count has a 29 February 1900 that did not exist. Serial 59 is the day before
    // it and 61 the day after, and both have to give the true dates.
    QTest::newRow("before the missing day") << 59.0 << false << date << "1900-02-28" << CellKind::Date;
    QTest::newRow("after the missing day") << 61.0 << false << date << "1900-03-01" << CellKind::Date;
    QTest::newRow("1904 system") << 43844.0 << true << date << "2024-01-15" << CellKind::Date;
    QTest::newRow("1904 system's zero") << 0.0 << true << date << "1904-01-01" << CellKind::Date;
    QTest::newRow("before the 1904 system") << -1.0 << true << date << "1903-12-31" << CellKind::Date;
    QTest::newRow("before 1900") << -1673.0 << false << date << "1895-06-01" << CellKind::Date;
    QTest::newRow("before 1900 with a time") << -1672.5 << false << date << "1895-06-01 12:00:00" << CellKind::DateTime;
    // Dates from 15 October 1582 on are Gregorian and those before are Julian. The serials follow
    // each other without a gap, while the date shown goes from the 4th to the 15th.
    QTest::newRow("last Gregorian day") << -115858.0 << false << date << "1582-10-15" << CellKind::Date;
    QTest::newRow("Julian day before it") << -115859.0 << false << date << "1582-10-04" << CellKind::Date;
    QTest::newRow("Julian day with a time") << -115858.75 << false << date << "1582-10-04 06:00:00"
                                            << CellKind::DateTime;
    QTest::newRow("year 100 as Julian") << -657434.0 << false << date << "0100-01-03" << CellKind::Date;
    QTest::newRow("first day of all") << -693595.0 << false << date << "0001-01-01" << CellKind::Date;
    QTest::newRow("last day of all") << 2958465.75 << false << date << "9999-12-31 18:00:00" << CellKind::DateTime;
    // A serial that no date can stand for is shown as the number it is and keeps a number's kind.
    // The same holds for a negative time and for serials past the year 9999.
    QTest::newRow("before the first day") << -693596.0 << false << date << "-693596" << CellKind::Integer;
    QTest::newRow("negative time") << -1.0 << false << time << "-1" << CellKind::Integer;
    QTest::newRow("past 9999") << 3000000.0 << false << date << "3000000" << CellKind::Integer;

    // Elapsed times, as LibreOffice Calc shows these numbers under these formats: the
    // smallest part counted and rounded.
    QTest::newRow("elapsed hours") << 1.5 << false << "[HH]:MM:SS" << "36:00:00" << text;
    QTest::newRow("elapsed minutes") << 1.5 << false << "[MM]:SS" << "2160:00" << text;
    QTest::newRow("elapsed seconds") << 1.5 << false << "[SS]" << "129600" << text;
    QTest::newRow("elapsed below a day") << 0.5 << false << "[HH]:MM:SS" << "12:00:00" << text;
    QTest::newRow("elapsed rounding carries") << 0.99999999 << false << "[HH]:MM:SS" << "24:00:00" << text;
    // Rounding to the second brings this up to the full day 45353, and 45353 * 24 is 1088472
    // hours. Elapsed times round where times of day are cut.
    QTest::newRow("elapsed many days") << 45352.0 + 86399.7 / 86400 << false << "[HH]:MM:SS" << "1088472:00:00" << text;
    QTest::newRow("elapsed negative") << -0.5 << false << "[HH]:MM:SS" << "-12:00:00" << text;
    QTest::newRow("elapsed, one digit of hours") << 0.0000014236 << false << "[h]:mm" << "0:00" << text;
    // Less than a tenth of a second is missing from three days, so the minute shown is rounded to
    // 72:00. With hundredths in the format, as in the next row, the missing part is seen and the
    // text is 71:59:59.91.
    QTest::newRow("elapsed to the minute") << 2.999999 << false << "[h]:mm" << "72:00" << text;
    QTest::newRow("elapsed places of a second") << 2.999999 << false << "[hh]:mm:ss.00" << "71:59:59.91" << text;
    QTest::newRow("elapsed quoted and escaped text") << -0.25 << false << "[h]\"小时\"mm\\分" << "-6小时00分" << text;
    QTest::newRow("elapsed built in") << 0.0104456018518519 << false << "#46" << "0:15:03" << text;
    // AM/PM after elapsed hours takes a half day off once.
    QTest::newRow("elapsed AM/PM, a day and a half") << 1.5 << false << "[h]:mm AM/PM" << "24:00 PM" << text;
    // 48 hours less 12 are 36, while taking off as many half days as possible would give 12. Noon
    // itself stays 12:00 PM, and the first half hour of the day shows as 12:30 AM.
    QTest::newRow("elapsed AM/PM, two days") << 2.0 << false << "[h]:mm AM/PM" << "36:00 PM" << text;
    QTest::newRow("elapsed AM/PM, a day and an hour") << 25.0 / 24 << false << "[h]:mm AM/PM" << "13:00 PM" << text;
    QTest::newRow("elapsed AM/PM, noon") << 0.5 << false << "[h]:mm AM/PM" << "12:00 PM" << text;
    QTest::newRow("elapsed AM/PM, rounded to noon") << 0.4999999 << false << "[h]:mm AM/PM" << "12:00 PM" << text;
    QTest::newRow("elapsed AM/PM, half past midnight") << 1.0 / 48 << false << "[h]:mm AM/PM" << "12:30 AM" << text;
    QTest::newRow("elapsed AM/PM, seconds") << 1.5 << false << "[h]:mm:ss AM/PM" << "24:00:00 PM" << text;
    QTest::newRow("elapsed AM/PM without hours") << 0.75 << false << "[mm]:ss AM/PM" << "1080:00 AM" << text;
    QTest::newRow("elapsed AM/PM, negative") << -0.25 << false << "[h]:mm AM/PM" << "-6:00 AM" << text;

    // Times of day with places of a second or minutes and seconds alone, as LibreOffice
    // Calc shows them: the smallest part cut, the places rounded but never up to the next
    // second.
    QTest::newRow("hundredths") << 90.25 / 86400 << false << "MM:SS.00" << "01:30.25" << text;
    // 754.5 seconds are 12 minutes and 34.5 seconds. Minutes and seconds are cut to whole ones
    // first, and the places show what is left.
    QTest::newRow("hundredths of the half second") << 754.5 / 86400 << false << "MM:SS.00" << "12:34.50" << text;
    QTest::newRow("hundredths of fifteen digits") << 0.00104456018518519 << false << "mm:ss.00" << "01:30.25" << text;
    // 59.995 rounded to hundredths would be 60.00, which would need the next minute. The places
    // stop at .99 instead, and the second stays.
    QTest::newRow("hundredths never reach the next second") << 59.995 / 86400 << false << "mm:ss.00" << "00:59.99"
                                                            << text;
    QTest::newRow("tenths round") << 0.49 / 86400 << false << "mm:ss.0" << "00:00.5" << text;
    QTest::newRow("tenths never reach the next minute") << 3599.99 / 86400 << false << "mm:ss.0" << "59:59.9" << text;
    QTest::newRow("thousandths") << 34.6 / 86400 << false << "h:mm:ss.000 AM/PM" << "12:00:34.600 AM" << text;
    QTest::newRow("hours and hundredths") << 3599.99 / 86400 << false << "HH:MM:SS.00" << "00:59:59.99" << text;
    QTest::newRow("minutes and seconds, cut") << 754.5 / 86400 << false << "mm:ss" << "12:34" << text;
    // 0.75 is exactly 18:00, and the hours are not part of the format. They are left out and not
    // added to the minutes.
    QTest::newRow("minutes and seconds past an hour") << 0.75 << false << "mm:ss" << "00:00" << text;
    // 45296.7 seconds are 12:34:56.7. A time of day is cut to its smallest shown part, so the
    // second is 56 and not 57.
    QTest::newRow("seconds cut") << (45296.7) / 86400 << false << time << "12:34:56" << text;
    QTest::newRow("minutes cut") << 59.995 / 86400 << false << "h:mm AM/PM" << "12:00 AM" << text;
    QTest::newRow("seconds and hundredths") << 34.6 / 86400 << false << "ss.00" << "34.60" << text;
    QTest::newRow("date and time shown with hundredths") << 45352.524268287 << false << "hh:mm:ss.00" << "12:34:56.78"
                                                         << CellKind::DateShownAsTime;
    QTest::newRow("date and time shown to the minute") << 45306.75 << false << "h:mm" << "18:00"
                                                       << CellKind::DateShownAsTime;
    // Under a date format this moment is taken as the next midnight, but a time of day with places
    // does not go beyond 59.99.
    QTest::newRow("a millisecond short of midnight, shown as the time") << 45306.9999999999 << false << "mm:ss.00"
                                                                        << "59:59.99" << CellKind::DateShownAsTime;
    QTest::newRow("AM/PM") << 0.75 << false << "h:mm AM/PM" << "6:00 PM" << text;
    QTest::newRow("AM/PM at midnight") << 0.0 << false << "hh:mm AM/PM" << "12:00 AM" << text;
    // The hour is not shown but still decides the half of the day, so 18:00 gives PM.
    QTest::newRow("AM/PM without hours") << 0.75 << false << "mm:ss AM/PM" << "00:00 PM" << text;
    QTest::newRow("A/P") << 0.25 << false << "h:mm A/P" << "6:00 a" << text;
    QTest::newRow("literal text") << 0.75 << false << "h\"时\"mm\"分\"ss\"秒\"" << "18时00分00秒" << text;
    QTest::newRow("first section") << 0.75 << false << "hh:mm:ss;\"neg\"" << "18:00:00" << text;
    // The first 255 characters of a code count: hh and the opening quote take three, which leaves
    // 252 of the 300 letters. The quote is then never closed, and the text still has to be shown.
    QTest::newRow("a code's characters beyond 255") << 0.75 << false << "hh\"" + QString(300, u'x') + "\""
                                                    << "18" + QString(252, u'x') << text;
    // The half of the day as Chinese spreadsheet programs write it.
    QTest::newRow("上午/下午") << 0.75 << false << "上午/下午h\"时\"mm\"分\"" << "下午6时00分" << text;
    QTest::newRow("built-in hours and minutes") << 0.75 << false << "#20" << "18:00" << text;
    QTest::newRow("built-in AM/PM") << 0.75 << false << "#19" << "6:00:00 PM" << text;
    QTest::newRow("built-in minutes and seconds") << 754.5 / 86400 << false << "#45" << "12:34" << text;
    QTest::newRow("built-in tenths") << 3599.99 / 86400 << false << "#47" << "59:59.9" << text;
    QTest::newRow("built-in East Asian") << 0.75 << false << "#33" << "18:00:00" << text;
}

void TestSpreadsheet::datesAndTimesAsTheirFormatsShowThem()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(spreadsheet::CellKind, kind);
    using namespace spreadsheet::detail;
    // A format starting with # is a built-in number, so #46 asks for format 46 and anything else
    // is parsed as a code. A code that really began with # could not be tested here.
    const NumberFormat shown = format.startsWith(u'#') ? builtInFormat(format.mid(1).toInt()) : formatOfCode(format);
    SheetTableBuilder builder;
    builder.beginRow(0);
    // The cell is built the way the readers do it, and both the text and the kind are checked
    // before and after the block.
    builder.setCell(0, builder.dateSerial(serial, date1904, shown));
    const SheetTable table = builder.finish();
    const QString path = file(QStringLiteral("date.bin"));
    const SheetTable copy = tableOf(blockOf(table, path), path);
    for (const SheetTable *t : {&table, &copy}) {
        QCOMPARE(t->cell(0, 0), text);
        QCOMPARE(t->value(0, 0).kind, kind);
    }
}

void TestSpreadsheet::dateFormats_data()
{
    using spreadsheet::detail::FormatShows;
    QTest::addColumn<QString>("code");
    QTest::addColumn<FormatShows>("shows");
    const FormatShows number = FormatShows::Number;
    const FormatShows date = FormatShows::Date;
    const FormatShows time = FormatShows::TimeOfDay;
    // The letter m means a month or a minute depending on its neighbours: it is a minute after an
    // hour or before a second and a month otherwise. Several rows below set the two against each
    // other.
    QTest::newRow("iso") << "yyyy-mm-dd" << date;
    QTest::newRow("chinese") << "yyyy\"年\"m\"月\"d\"日\"" << date;
    QTest::newRow("locale prefix") << "[$-804]yyyy/m/d" << date;
    QTest::newRow("db numbers") << "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"" << date;
    QTest::newRow("date and time") << "yyyy-mm-dd hh:mm" << date;
    QTest::newRow("month and day") << "m/d" << date;
    QTest::newRow("time") << "h:mm:ss" << time;
    QTest::newRow("minutes after the hour") << "hh\"时\"mm\"分\"" << time;
    QTest::newRow("minutes before the second") << "mm:ss" << time;
    QTest::newRow("am pm") << "h:mm AM/PM" << time;
    QTest::newRow("elapsed") << "[h]:mm" << FormatShows::Elapsed;
    QTest::newRow("elapsed minutes") << "[mm]:ss" << FormatShows::Elapsed;
    QTest::newRow("elapsed seconds") << "[SS]" << FormatShows::Elapsed;
    QTest::newRow("month name") << "mmm" << date;
    QTest::newRow("general") << "General" << number;
    QTest::newRow("text") << "@" << number;
    // Letters in quotes are text to be shown, and so is a letter after a backslash. A d or an h in
    // such a place must not make an amount of money into a date.
    QTest::newRow("money with quoted day") << "#,##0.00\"d\"" << number;
    // Brackets hold colours, locales or elapsed parts. The d in Red is no day, while [h] in the
    // rows above is a part of the time, so what is in the brackets has to be looked at.
    QTest::newRow("colour") << "[Red]0.00" << number;
    QTest::newRow("escaped letters") << "0\\h" << number;
    QTest::newRow("scientific") << "0.00E+00" << number;
    QTest::newRow("currency locale") << "[$¥-804]#,##0.00;[Red]-[$¥-804]#,##0.00" << number;
    // Sections are separated by semicolons, and the first is the one for ordinary numbers. The
    // year in the second must not count.
    QTest::newRow("first section decides") << "0;yyyy" << number;
}

void TestSpreadsheet::dateFormats()
{
    QFETCH(QString, code);
    QFETCH(spreadsheet::detail::FormatShows, shows);
    QCOMPARE(spreadsheet::detail::formatCodeShows(code), shows);
}

void TestSpreadsheet::builtInFormats_data()
{
    using spreadsheet::detail::FormatShows;
    QTest::addColumn<int>("id");
    QTest::addColumn<FormatShows>("shows");
    // These numbers have no code in the file, so their meaning has to be known to the program. The
    // numbers beyond the common ones, such as 31, 33, 55 and 58, are those of East Asian versions.
    QTest::newRow("general") << 0 << FormatShows::Number;
    QTest::newRow("percent") << 10 << FormatShows::Number;
    QTest::newRow("date") << 14 << FormatShows::Date;
    QTest::newRow("month and year") << 17 << FormatShows::Date;
    QTest::newRow("time") << 20 << FormatShows::TimeOfDay;
    QTest::newRow("date and time") << 22 << FormatShows::Date;
    QTest::newRow("年月日") << 31 << FormatShows::Date;
    QTest::newRow("时分秒") << 33 << FormatShows::TimeOfDay;
    QTest::newRow("上午/下午 时分") << 55 << FormatShows::TimeOfDay;
    QTest::newRow("minutes and seconds") << 47 << FormatShows::TimeOfDay;
    QTest::newRow("elapsed hours") << 46 << FormatShows::Elapsed;
    QTest::newRow("月日") << 58 << FormatShows::Date;
    QTest::newRow("text") << 49 << FormatShows::Number;
}

void TestSpreadsheet::builtInFormats()
{
    QFETCH(int, id);
    QFETCH(spreadsheet::detail::FormatShows, shows);
    QCOMPARE(spreadsheet::detail::builtInFormatShows(id), shows);
}

void TestSpreadsheet::textFormulas_data()
{
    // Formulas that give text, and some that do not, as LibreOffice Calc saves them in an
    // .xlsx sheet and in an .xls one (its token array in hex, without the formula's record).
    QTest::addColumn<QString>("formula"); // none: only the tokens are tried
    QTest::addColumn<QString>("tokens");  // none: only the formula is tried
    QTest::addColumn<bool>("givesText");

    // Each row gives the same formula in both forms, and both have to lead to the same answer. A
    // result of the wrong kind matters where a formula has no stored value, since a text may be
    // empty there but a number may not be missing.
    QTest::newRow("&") << R"(A1&"-后缀")" << "44000000c01703012d000e54007f08" << true;
    QTest::newRow("CONCATENATE") << R"(CONCATENATE("a",A1))" << "1701006144000000c042025001" << true;
    QTest::newRow("TEXT") << R"(TEXT(A1,"0"))" << "44000000c017010030413000" << true;
    QTest::newRow("LEFT of one argument") << R"(LEFT("abc"))" << "17030061626342017300" << true;
    QTest::newRow("LEFT") << R"(LEFT("abc",2))" << "1703006162631e020042027300" << true;
    QTest::newRow("MID") << R"(MID("abc",1,2))" << "1703006162631e01001e0200411f00" << true;
    QTest::newRow("RIGHT") << R"(RIGHT("abc",2))" << "1703006162631e020042027400" << true;
    QTest::newRow("UPPER") << R"(UPPER("a"))" << "17010061417100" << true;
    QTest::newRow("LOWER") << R"(LOWER("A"))" << "17010041417000" << true;
    QTest::newRow("TRIM") << R"(TRIM(" a "))" << "170300206120417600" << true;
    QTest::newRow("REPT") << R"(REPT("a",2))" << "170100611e0200411e00" << true;
    QTest::newRow("SUBSTITUTE") << R"(SUBSTITUTE("abc","b","x"))" << "170300616263170100621701007842037800" << true;
    QTest::newRow("REPLACE") << R"(REPLACE("abc",1,1,"x"))" << "1703006162631e01001e010017010078417700" << true;
    QTest::newRow("CHAR") << "CHAR(65)" << "1e4100416f00" << true;
    QTest::newRow("DOLLAR") << "DOLLAR(1)" << "1e010042010d00" << true;
    QTest::newRow("FIXED") << "FIXED(1)" << "1e010042010e00" << true;
    QTest::newRow("T") << R"(T("a"))" << "17010061418200" << true;
    QTest::newRow("PROPER") << R"(PROPER("ab cd"))" << "1705006162206364417200" << true;
    QTest::newRow("CLEAN") << R"(CLEAN("a"))" << "1701006141a200" << true;
    QTest::newRow("LEFTB") << R"(LEFTB("abc",1))" << "1703006162631e01004202d000" << true;
    QTest::newRow("RIGHTB") << R"(RIGHTB("abc",1))" << "1703006162631e01004202d100" << true;
    QTest::newRow("MIDB") << R"(MIDB("abc",1,1))" << "1703006162631e01001e010041d200" << true;
    QTest::newRow("REPLACEB") << R"(REPLACEB("abc",1,1,"x"))" << "1703006162631e01001e01001701007841cf00" << true;
    QTest::newRow("ASC") << R"(ASC("a"))" << "1701006141d600" << true;
    QTest::newRow("JIS") << R"(JIS("a"))" << "1701006141d700" << true;
    QTest::newRow("ADDRESS") << "ADDRESS(1,1)" << "1e01001e01004202db00" << true;
    QTest::newRow("ROMAN") << "ROMAN(4)" << "1e040042016201" << true;
    QTest::newRow("a string") << R"("abc")" << "170300616263" << true;
    QTest::newRow("in parentheses") << R"(("a"&"b"))" << "17010061170100620815" << true;
    QTest::newRow("another sheet's cell") << R"(S!A1&"x")" << "5a0000000000c01701007808" << true;
    QTest::newRow("a name") << R"(nm&"x")" << "43010000001701007808" << true;
    // An IF gives text when both of its branches do; the condition, here a comparison, has no say
    // in it. In the token form the jumps between the branches have to be followed to find that
    // out.
    QTest::newRow("IF of two texts") << R"(IF(A1>0,"a","b"))"
        << "44000000c01e00000d190208001701006119080b00170100621908030042030100" << true;
    QTest::newRow("IF in IF") << R"(IF(A1>0,IF(A1>5,"x","y"&A1),LEFT("b")))"
        << "44000000c01e00000d19022b0044000000c01e05000d1902080017010078190811001701007944000000c0081908030022030100"
           "19080f0017010062420173001908030042030100"
        << true;
    QTest::newRow("CHOOSE of texts") << R"(CHOOSE(2,"a","b","c"))"
        << "1e020019040300080010001800200017010061190813001701006219080b00170100631908030042046400" << true;
    // Without a third argument the result is FALSE when the condition fails, so the formula does
    // not give text in every case.
    QTest::newRow("IF without a value when false") << R"(IF(A1>0,"a"))"
        << "44000000c01e00000d19020800170100611908030042020100" << false;
    QTest::newRow("IF of a number or a text") << R"(IF(A1>0,A1,"b"))"
        << "44000000c01e00000d1902090024000000c019080b00170100621908030042030100" << false;
    // One choice that is a number is enough for the answer no, even though the first choice is a
    // text.
    QTest::newRow("CHOOSE of a text or a number") << R"(CHOOSE(2,"a",1))"
        << "1e02001904020006000e0015001701006119080a001e01001908030042036400" << false;
    QTest::newRow("a comparison") << R"(A1="x")" << "44000000c0170100780b" << false;
    QTest::newRow("SUM") << "SUM(A1:A3)" << "250000020000c000c019100000" << false;
    QTest::newRow("SUM on another sheet") << "SUM(S!A1:A3)" << "3b00000000020000c000c019100000" << false;
    QTest::newRow("VLOOKUP") << "VLOOKUP(1,A1:B3,2,0)" << "1e0100250000020000c001c01e02001e000042046600" << false;
    QTest::newRow("intersection") << "SUM(A1:B2 A1)" << "291700250000010000c001c01940000124000000c019400001101519100000"
                                  << false;
    // An add-in's function, by its name in .xls: not told.
    QTest::newRow("a function by its name") << "" << "23020000001e41004202ff00" << false;
    QTest::newRow("a volatile one") << "" << "19010000414a0017040079797979413000" << true;
    QTest::newRow("spaces before the end") << "" << "1701006119400001" << true;
    QTest::newRow("a command") << "" << "1701006142017380" << false;
    // The same tokens as for the string abc above, with the count raised from 3 to 5. The reader
    // has to stop at the end of the tokens and answer no.
    QTest::newRow("a string cut short") << "" << "170500616263" << false;
    QTest::newRow("a token not known") << "" << "1701006118" << false;
    // Only as text.
    QTest::newRow("a newer function") << R"(_xlfn.CONCAT("a",A1))" << "" << true;
    QTest::newRow("lower case") << R"(concatenate("a",A1))" << "" << true;
    QTest::newRow("blanks around") << " A1 & \"x\" " << "" << true;
    QTest::newRow("quoted sheet name") << R"('My Sheet'!A1&"x")" << "" << true;
    QTest::newRow("table column") << R"(表1[[#This Row],[编号]]&"号")" << "" << true;
    // The comma in the quoted text separates no arguments, and the equals sign belongs to the
    // condition inside the brackets. Neither may be taken for a part of the outer formula.
    QTest::newRow("comma and comparison inside") << R"(IF(A1="x","a,b","c"))" << "" << true;
    QTest::newRow("negative") << "-A1" << "" << false;
    // The + comes last and makes a number of the text, so the outermost operation decides and not
    // the function before it.
    QTest::newRow("arithmetic on text") << R"(LEFT(A1,2)+1)" << "" << false;
    // The & binds more strongly than the =, so this compares two texts and gives a logical value.
    QTest::newRow("comparison after &") << R"(A1&"x"="1x")" << "" << false;
    QTest::newRow("a cell") << "A1" << "" << false;
    QTest::newRow("a number") << "1E+5" << "" << false;
    QTest::newRow("an array") << R"({"a","b"})" << "" << false;
    QTest::newRow("not closed") << R"(LEFT("a")" << "" << false;
}

void TestSpreadsheet::textFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, tokens);
    QFETCH(bool, givesText);
    // A row may give one form alone; the form that is empty is passed over, since an empty formula
    // would be a different question.
    if (!formula.isEmpty())
        QCOMPARE(spreadsheet::detail::formulaTextGivesText(formula.toStdString()), givesText);
    if (!tokens.isEmpty())
        QCOMPARE(spreadsheet::detail::BiffTextFormulas::tokensGiveText(QByteArray::fromHex(tokens.toLatin1()).toStdString()),
                 givesText);
}

void TestSpreadsheet::launcherDefaultProgram()
{
    const QString path = file(QStringLiteral("out.xlsx"));
    FakeSystem fake;

    // An empty answer means that the desktop was asked and knows no program, so opening has to be
    // refused without a URL being handed on.
    fake.defaultApplication = QString(); // no program for .xlsx
    SpreadsheetLauncher::setSystem(fake.system());
    QVERIFY(!SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Default));
    QVERIFY(!SpreadsheetLauncher::open(SpreadsheetLauncher::Program::Default, path));
    QVERIFY(fake.opened.isEmpty());

    fake.defaultApplication = QStringLiteral("calc.desktop");
    QVERIFY(SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Default));
    QVERIFY(SpreadsheetLauncher::open(SpreadsheetLauncher::Program::Default, path));
    QCOMPARE(fake.opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // A desktop that cannot be asked: the opening itself decides.
    fake.defaultApplication = std::nullopt;
    fake.openResult = false;
    QVERIFY(SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Default));
    QVERIFY(!SpreadsheetLauncher::open(SpreadsheetLauncher::Program::Default, path));
    // The second URL was handed over although the opening failed, which shows that the attempt was
    // really made. No program was started directly on the way.
    QCOMPARE(fake.opened.size(), 2);
    QVERIFY(fake.started.isEmpty());
}

void TestSpreadsheet::launcherWps()
{
    const QString path = file(QStringLiteral("out.xlsx"));
    FakeSystem fake;
    SpreadsheetLauncher::setSystem(fake.system());
    QVERIFY(!SpreadsheetLauncher::isAvailable(SpreadsheetLauncher::Program::Wps));
    QVERIFY(!SpreadsheetLauncher::open(SpreadsheetLauncher::Program::Wps, path));
    QVERIFY(fake.started.isEmpty());

    // Three finds are tried in growing order of preference: wps alone is taken for want of better,
    // et is preferred to it, and the et in the suite's own folder to both. The fake gives the
    // first match in its list, so the last one has to be asked for by a longer name.
    fake.executables = {QStringLiteral("/usr/bin/wps")};
    QCOMPARE(SpreadsheetLauncher::wpsExecutable(), QStringLiteral("/usr/bin/wps"));
    fake.executables = {QStringLiteral("/usr/bin/wps"), QStringLiteral("/usr/bin/et")};
    QCOMPARE(SpreadsheetLauncher::wpsExecutable(), QStringLiteral("/usr/bin/et"));
    fake.executables << QStringLiteral("/opt/kingsoft/wps-office/office6/et");
    QCOMPARE(SpreadsheetLauncher::wpsExecutable(), QStringLiteral("/opt/kingsoft/wps-office/office6/et"));

    QVERIFY(SpreadsheetLauncher::open(SpreadsheetLauncher::Program::Wps, path));
    QCOMPARE(fake.started.size(), 1);
    QCOMPARE(fake.started.at(0).first, QStringLiteral("/opt/kingsoft/wps-office/office6/et"));
    // The file is passed as one argument with its absolute path, so the program started does not
    // depend on its working folder or on blanks in the name.
    QCOMPARE(fake.started.at(0).second, QStringList{QFileInfo(path).absoluteFilePath()});
    QVERIFY(fake.opened.isEmpty());
}

// Runs the tests with a plain QCoreApplication, so no display is needed. The .moc include below it
// is required because the test class with its Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
