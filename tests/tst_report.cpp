#include "db/guarded_files.h"
#include "db/query.h"
#include "report/barcode.h"
#include "report/expression.h"
#include "report/grid_printer.h"
#include "report/report_layout.h"
#include "report/report_painter.h"
#include "report/report_preview.h"
#include "report/template_io.h"
#include "full_disk.h"
#include "longest_values.h"
#include "names_under.h"
#include "pdf_text.h"
#include "print_to_file_answer.h"
#include "test_database.h"
#include "widgets/dbgrid.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>

#include <map>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace report;

namespace {

// The page limit the hostile templates are laid out under: small, so that a case past it stays
// quick (the program's own limit is 20 000 pages).
constexpr int kPageLimit = 50;

// Sample records of a W window and volumes and items of an N window, with names for codes
// as the windows' grids give them.
const QStringList kTitles = {
    QStringLiteral("关于印发《档案管理工作规范》的通知"),
    QStringLiteral("关于召开2024年度档案工作会议的通知"),
    QStringLiteral("市人民政府办公室关于进一步加强机关档案工作、提高档案信息化水平、推进电子文件单套制归档试点工作的实施意见"),
    QStringLiteral("年度工作总结"),
};

QVariant codeName(const QString &name, const RowContext &rows)
{
    static const QHash<QString, QHash<int, QString>> names = {
        {QStringLiteral("AC01"), {{1, QStringLiteral("公开")}, {2, QStringLiteral("内部")}, {3, QStringLiteral("秘密")}}},
        {QStringLiteral("AC02"), {{1, QStringLiteral("办公室")}, {2, QStringLiteral("财务科")}}},
        {QStringLiteral("AC03"), {{1, QStringLiteral("永久")}, {2, QStringLiteral("定期30年")}}},
        {QStringLiteral("BC01"), {{1, QStringLiteral("公开")}, {2, QStringLiteral("内部")}}},
    };
    const QString column = name.left(4);
    const QString alias = column.startsWith(u'B') ? QStringLiteral("TB") : rows.table(QStringLiteral("T")) ? QStringLiteral("T") : QStringLiteral("TA");
    return names.value(column).value(rows.value(alias, column).toInt());
}

ReportData::VariableCallback sampleVariables()
{
    return [](const QString &name, const RowContext &rows) -> std::optional<QVariant> {
        static const QRegularExpression re(QStringLiteral("^[AB]C(0[1-9]|10)NAME$"));
        if (!re.match(name).hasMatch())
            return std::nullopt;
        return codeName(name, rows);
    };
}

QString templateFile(const QString &name)
{
    return QFINDTESTDATA(QStringLiteral("../templates/") + name);
}

Template parse(const QString &xml)
{
    return parseTemplate(xml.toUtf8(), QStringLiteral("/tmp/测试.fr3"));
}

// A band of one text cell per placeholder, for small layouts.
QString simpleTemplate(const QString &bands, const QString &page = QStringLiteral("<page width=\"210\" height=\"297\"/>"))
{
    return QStringLiteral("<report format=\"tolm-report\" version=\"1\">%1<font family=\"宋体\" size=\"10.5\"/>%2</report>")
        .arg(page, bands);
}

std::shared_ptr<MemoryTable> table(const QStringList &fields, const QList<QVariantList> &rows)
{
    auto t = std::make_shared<MemoryTable>(fields);
    for (const QVariantList &r : rows)
        t->addRow(std::vector<QVariant>(r.begin(), r.end()));
    return t;
}

int pageOf(const ReportDocument &doc, const QString &text)
{
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const QString &t : doc.pageTexts(p))
            if (t.contains(text))
                return p;
    return -1;
}

// Rows of a ruled table on a page: boxed cells at the left margin, below y.
int ruledRows(const ReportDocument &doc, int page, double left, double below)
{
    int n = 0;
    for (const DisplayItem &i : doc.pages[std::size_t(page)].items.inFull())
        if (i.kind == DisplayItem::Kind::Rect && qAbs(i.rect.left() - left) < 0.01 && i.rect.top() > below)
            ++n;
    return n;
}

// Where the lowest ruled row at the left margin of a page ends.
double ruledBottom(const ReportDocument &doc, int page, double left)
{
    double bottom = 0;
    for (const DisplayItem &i : doc.pages[std::size_t(page)].items.inFull())
        if (i.kind == DisplayItem::Kind::Rect && qAbs(i.rect.left() - left) < 0.01)
            bottom = std::max(bottom, i.rect.bottom());
    return bottom;
}

// The text items of a page whose lines, joined, are the text.
std::vector<DisplayItem> textItems(const ReportDocument &doc, int page, const QString &text)
{
    std::vector<DisplayItem> found;
    for (const DisplayItem &i : doc.pages[std::size_t(page)].items.inFull()) {
        if (i.kind != DisplayItem::Kind::Text)
            continue;
        QString joined;
        for (const TextLine &l : i.lines)
            joined += l.text;
        if (joined == text)
            found.push_back(i);
    }
    return found;
}

// A grid's report: a heading, column titles over the rows, page numbers; rows of two ruled
// cells ([T.AS50], [T.AS14]) of at least `rowHeight` that grow with their texts and go on over
// the next pages when taller than a page.
Template splitRowsTemplate(double rowHeight = 8)
{
    Template t;
    auto cell = [](double x, double width, double height, const QString &text) {
        Element e;
        e.rect = QRectF(x, 0, width, height);
        e.text = text;
        e.frame = Frame{true, true, true, true, 0.2};
        e.stretch = true;
        e.grow = true;
        return e;
    };
    Band pageHeader;
    pageHeader.type = BandType::PageHeader;
    pageHeader.height = 12;
    pageHeader.elements.push_back(cell(0, 100, 8, QStringLiteral("借阅记录")));
    Band header;
    header.type = BandType::Header;
    header.height = 8;
    header.elements = {cell(0, 60, 8, QStringLiteral("题名")), cell(60, 30, 8, QStringLiteral("档号"))};
    Band rowBand;
    rowBand.type = BandType::Data;
    rowBand.alias = QStringLiteral("T");
    rowBand.height = rowHeight;
    rowBand.splitRows = true;
    rowBand.elements = {cell(0, 60, rowHeight, QStringLiteral("[T.AS50]")), cell(60, 30, rowHeight, QStringLiteral("[T.AS14]"))};
    rowBand.children.push_back(header);
    Band pageFooter;
    pageFooter.type = BandType::PageFooter;
    pageFooter.height = 10;
    Element number;
    number.rect = QRectF(0, 1, 60, 8);
    number.text = QStringLiteral("第 [PAGE] 页");
    pageFooter.elements.push_back(number);
    t.bands = {pageHeader, rowBand, pageFooter};
    return t;
}

// What zbar reads from a picture holding one bar code (its data as UTF-8), or why not.
QString decodeSymbol(const QImage &image, QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("symbol.png"));
    if (!image.save(file))
        return QStringLiteral("(picture not saved)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("--nodbus"), file});
    if (!zbar.waitForStarted(10000))
        return QStringLiteral("(zbarimg did not start: install zbar-tools with scripts/install-deps)");
    zbar.waitForFinished(30000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// A report of 20 000 pages, one per row, each saying its number: the page limit's length. Its
// pages are A4, or as high as asked (millimetres).
const ReportDocument &twentyThousandPages(int pageHeight = 297)
{
    static std::map<int, ReportDocument> made;
    if (auto it = made.find(pageHeight); it != made.end())
        return it->second;
    auto rows = std::make_shared<MemoryTable>(QStringList{"AI02"});
    for (int i = 1; i <= 20000; ++i)
        rows->addRow({i});
    ReportData data;
    data.addTable(QStringLiteral("T"), rows);
    const Template tpl = parse(simpleTemplate(
        QStringLiteral("<data alias=\"T\" height=\"20\" newPagePerRow=\"true\">"
                       "<text x=\"0\" y=\"0\" width=\"100\" height=\"20\" size=\"30\">第 [T.AI02] 页</text></data>"),
        QStringLiteral("<page width=\"210\" height=\"%1\"/>").arg(pageHeight)));
    return made[pageHeight] = layoutReport(tpl, data);
}

// Numbered rows ("第1行" …), each number at the right edge of a page of the orientation.
Template numberedRows(QPageLayout::Orientation orientation)
{
    const bool landscape = orientation == QPageLayout::Landscape;
    const int width = landscape ? 297 : 210;
    return parse(simpleTemplate(QStringLiteral("<data alias=\"T\" height=\"8\"><text x=\"0\" y=\"0\" width=\"%1\" "
                                               "height=\"8\" align=\"right\">第[T.N]行</text></data>")
                                    .arg(width - 20),
                                QStringLiteral("<page width=\"%1\" height=\"%2\"/>").arg(width).arg(landscape ? 210 : 297)));
}

ReportData numberedRowData(int rows)
{
    auto t = std::make_shared<MemoryTable>(QStringList{"N"});
    for (int i = 1; i <= rows; ++i)
        t->addRow({i});
    ReportData data;
    data.addTable(QStringLiteral("T"), t);
    return data;
}

// The number of the first numbered row on a page.
int firstRowOn(const ReportDocument &doc, int page)
{
    static const QRegularExpression row(QStringLiteral("^第(\\d+)行$"));
    for (const QString &text : doc.pageTexts(page))
        if (const QRegularExpressionMatch m = row.match(text); m.hasMatch())
            return m.captured(1).toInt();
    return -1;
}

// Clicks the tool button of the preview's tool bar that carries the text.
void clickTool(ReportPreview &preview, const QString &text)
{
    auto *bar = preview.findChild<QToolBar *>();
    for (QAction *a : bar->actions()) {
        if (a->text() == text) {
            QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(text));
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void readsTemplates_data();
    void readsTemplates();
    void rejectsWhatIsNoTemplate_data();
    void rejectsWhatIsNoTemplate();
    void writesWhatItReads();
    void parsesPlaceholders();

    void catalogueFillsItsPages();
    void catalogueStartsAPageWhereItsHeadingChanges_data();
    void catalogueStartsAPageWhereItsHeadingChanges();
    void oneFormPerRecord();
    void detailRowsUnderEachMaster();
    void volumeListStartsEachVolumeOnANewPage();
    void previewTurnsEveryPage_data();
    void previewTurnsEveryPage();
    void longPreviewReachesItsLastPage_data();
    void longPreviewReachesItsLastPage();
    void toolButtonsKeepTheirPlacesWhileLaidOut_data();
    void toolButtonsKeepTheirPlacesWhileLaidOut();
    void printThatFailsIsSaid_data();
    void printThatFailsIsSaid();
    void printToADeviceLeavesTheDevice();
    void previewTurnsThePageOnAboutTheSameRow();
    void orientationChosenInThePrintDialog_data();
    void orientationChosenInThePrintDialog();
    void pageNumbersRestartForEachRow();
    void pageCountsPerRunOfNumbers_data();
    void pageCountsPerRunOfNumbers();
    void footerSumsAndCounts();
    void longTitleGrowsItsRowOntoTheNextPage();
    void bandTallerThanAPageIsCutAndSaid();
    void rowTallerThanAPageGoesOnOverTheNextPages();
    void rowTallerThanThePageUnderItsTitlesStartsThere();
    void namesFromCallbackThenTemplate();
    void faultyExpressionsAreListedOnceAndMarked();
    void barcodes_data();
    void barcodes();
    void barcodeHoldsTheTextAsGiven_data();
    void barcodeHoldsTheTextAsGiven();
    void labelSheetPlacesThreeAcross();
    void labelTextsFitAndCodesDecode_data();
    void labelTextsFitAndCodesDecode();
    void barcodeLabelHoldsTheWholeTitle_data();
    void barcodeLabelHoldsTheWholeTitle();
    void columnsHoldTheirValuesOnOneLine_data();
    void columnsHoldTheirValuesOnOneLine();
    void longCodesBreakAtTheirSeparators_data();
    void longCodesBreakAtTheirSeparators();
    void picturesBesideTheTemplate();
    void rendersToImageAndPdf();
    void unfinishedPrintToAFileLeavesWhatWasThere_data();
    void unfinishedPrintToAFileLeavesWhatWasThere();
    void printToAFileTheArchiveKeepsIsRefused();
    void pagesPaintAsTheirItems_data();
    void pagesPaintAsTheirItems();
    void repeatedTextsStayWithTheirRows();
    void dataSetIsNotMoved();
    void gridPrinterPrintsWhatTheGridShows();
    void gridPrintoutFitsThePaper_data();
    void gridPrintoutFitsThePaper();

    void hostileTemplates_data();
    void hostileTemplates();
    void layoutReportsProgressAndCanBeCancelled();

    void defaultTemplatesOverSampleRows_data();
    void defaultTemplatesOverSampleRows();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Query> m_records;
    std::unique_ptr<db::Query> m_volumes;
    QTemporaryDir m_out;

    void addRecords(int count);
    ReportData recordData() const;
    ReportData volumeData() const;
    QStringList printCatalogueFromPreview(const QString &output, rlim_t room = 0);
};

void TestReport::cleanup()
{
    m_records.reset();
    m_volumes.reset();
    m_db.reset();
}

void TestReport::addRecords(int count)
{
    m_db = std::make_unique<TestDatabase>(); // only the tests over records need a database
    for (int i = 0; i < count; ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("W001-2024-YJ-BGS-%1").arg(i + 1, 4, 10, QChar(u'0'))},
                             {"AS07", "W001"}, {"AI01", 2024}, {"AI02", i + 1}, {"AI03", 2 + i % 5},
                             {"AS01", QStringLiteral("办发〔2024〕%1号").arg(i + 1)}, {"AS02", QStringLiteral("市档案局")},
                             {"AS50", kTitles[i % kTitles.size()]}, {"AD01", 45292.0 + i}, {"AC01", 1 + i % 3},
                             {"AC02", 1}, {"AC03", 1}, {"AS13", i % 7 == 0 ? QStringLiteral("复印件") : QString()}});
    m_records = std::make_unique<db::Query>(&m_db->connection());
    m_records->setSql(QStringLiteral("select * from W_A a where 1=1 order by AIID"));
    m_records->open();
}

ReportData TestReport::recordData() const
{
    ReportData data;
    data.addTable(QStringLiteral("T"), std::make_shared<QueryTable>(m_records.get()));
    data.setVariableCallback(sampleVariables());
    return data;
}

ReportData TestReport::volumeData() const
{
    // Two volumes: the first with three items, the second with none; a third with twenty.
    auto volumes = table({"AIID", "AS14", "AS50", "AS02", "AS07", "AI01", "AI02", "AI03", "AI04", "AC01", "AC03", "AD01", "AD02"},
                         {{1, "N001-2024-YJ-0001", QStringLiteral("城市轨道交通一号线工程竣工验收文件(土建施工、设备安装、系统联调及试运行阶段)"), QStringLiteral("市建设局"), "N001", 2024, 1, 3, 58, 2, 1, QDate(2024, 1, 5), QDate(2024, 6, 30)},
                          {2, "N001-2024-YJ-0002", QStringLiteral("空卷"), QStringLiteral("市建设局"), "N001", 2024, 2, 0, 0, 1, 1, QDate(2024, 2, 1), QVariant()},
                          {3, "N001-2024-YJ-0003", QStringLiteral("设计变更文件"), QStringLiteral("设计院"), "N001", 2024, 3, 20, 140, 1, 2, QDate(2024, 3, 1), QDate(2024, 9, 1)}});
    ReportData data;
    data.addTable(QStringLiteral("TA"), volumes);
    data.addDetail(QStringLiteral("TB"), QStringLiteral("TA"), [](int volume) {
        QList<QVariantList> rows;
        const int count = volume == 0 ? 3 : volume == 1 ? 0 : 30;
        for (int i = 0; i < count; ++i)
            rows.append({i + 1, QStringLiteral("JS-%1-%2").arg(volume + 1).arg(i + 1), QStringLiteral("设计院"),
                         QStringLiteral("卷%1的第%2件文件").arg(volume + 1).arg(i + 1), QDate(2024, 1 + volume, 1 + i),
                         QString::number(1 + i * 3), 3, 1 + i % 2, QString()});
        return table({"BI01", "BS01", "BS02", "BS50", "BD01", "BS03", "BI02", "BC01", "BS13"}, rows);
    });
    data.setVariableCallback(sampleVariables());
    return data;
}

void TestReport::readsTemplates_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"W_PRINT/W_PRINT1.fr3", "W_PRINT/W_PRINT2.fr3", "W_PRINT/W_PRINT3.fr3", "W_PRINT/W_PRINT4.fr3", "W_PRINT/W_PRINT5.fr3", "N_PRINT/N_PRINT1.fr3",
                          "N_PRINT/N_PRINT2.fr3", "N_PRINT/N_PRINT3.fr3", "N_PRINT/N_PRINT4.fr3", "N_PRINT/N_PRINT5.fr3"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestReport::readsTemplates()
{
    QFETCH(QString, file);
    const Template t = loadTemplate(templateFile(file));
    QVERIFY(!t.name.isEmpty());
    QVERIFY(!t.bands.empty());
    QCOMPARE(t.sourcePath, templateFile(file));
}

void TestReport::rejectsWhatIsNoTemplate_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray("  \n") << QStringLiteral("空");
    QTest::newRow("binary") << QByteArray("\x00\x01\x02PK\x03\x04", 8) << QStringLiteral("不是本程序的打印模板格式");
    QTest::newRow("other XML")
        << QByteArray("<?xml version=\"1.0\"?><html><body><p>page</p></body></html>")
        << QStringLiteral("<html>");
    QTest::newRow("report without our format")
        << QByteArray("<report><page/></report>") << QStringLiteral("不是本程序的打印模板格式");
    QTest::newRow("broken XML")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><data alias=\"T\"><text>x</data></report>")
        << QStringLiteral("XML 格式错误");
    QTest::newRow("unknown element")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><data alias=\"T\"><script>run()</script></data></report>")
        << QStringLiteral("未知的元素 <script>");
    QTest::newRow("unknown band")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><header height=\"5\"/></report>")
        << QStringLiteral("未知的元素 <header>");
    QTest::newRow("bad number")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><title height=\"abc\"/></report>")
        << QStringLiteral("属性 height 的值 \"abc\"");
    QTest::newRow("data without alias")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><data height=\"5\"/></report>")
        << QStringLiteral("别名");
    QTest::newRow("unknown bar code")
        << QByteArray("<report format=\"tolm-report\" version=\"1\"><title><barcode type=\"ean\">1</barcode></title></report>")
        << QStringLiteral("条码类型");
    QTest::newRow("newer version")
        << QByteArray("<report format=\"tolm-report\" version=\"7\"/>") << QStringLiteral("版本 7");
}

void TestReport::rejectsWhatIsNoTemplate()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = m_out.filePath(QStringLiteral("W_PRINT1.fr3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    try {
        loadTemplate(path);
        QFAIL("no error");
    } catch (const TemplateError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // A file that is not there cannot be read either.
    QVERIFY_THROWS_EXCEPTION(TemplateError, loadTemplate(m_out.filePath(QStringLiteral("missing.fr3"))));
}

void TestReport::writesWhatItReads()
{
    for (const char *f : {"W_PRINT/W_PRINT3.fr3", "N_PRINT/N_PRINT1.fr3", "N_PRINT/N_PRINT5.fr3"}) {
        const Template t = loadTemplate(templateFile(QString::fromLatin1(f)));
        const QByteArray once = writeTemplate(t);
        const QByteArray twice = writeTemplate(parseTemplate(once));
        QCOMPARE(twice, once);
        // Laid out the same from the written copy.
        ReportData data = volumeData();
        const ReportDocument a = layoutReport(t, data), b = layoutReport(parseTemplate(once), data);
        QCOMPARE(b.pageCount(), a.pageCount());
        QCOMPARE(b.pageTexts(0), a.pageTexts(0));
    }
    Template t = parse(simpleTemplate(QStringLiteral("<title height=\"20\"><image x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></title>")));
    t.bands[0].elements[0].image = QImage(4, 4, QImage::Format_RGB32);
    t.bands[0].elements[0].image.fill(Qt::red);
    const QString path = m_out.filePath(QStringLiteral("saved.fr3"));
    saveTemplate(t, path);
    const Template back = loadTemplate(path);
    QCOMPARE(back.bands[0].elements[0].image.pixelColor(1, 1), QColor(Qt::red));
}

void TestReport::parsesPlaceholders()
{
    const ParsedText p = parseText(QStringLiteral("第 [PAGE] 页 [[注] [T.AD01|yyyyMMdd][SUM(TB.BI02)][COUNT(TB)][AC01NAME][T.][未闭合"));
    QList<Segment::Kind> kinds;
    for (const Segment &s : p.segments)
        kinds << s.kind;
    using K = Segment::Kind;
    QCOMPARE(kinds, (QList<K>{K::Literal, K::Page, K::Literal, K::Field, K::Sum, K::Count, K::Name, K::Bad, K::Literal}));
    QCOMPARE(p.segments[2].text, QStringLiteral(" 页 [注] "));
    QCOMPARE(p.segments[3].format, QStringLiteral("yyyyMMdd"));
    QCOMPARE(p.segments[4].alias, QStringLiteral("TB"));
    QCOMPARE(p.segments[4].field, QStringLiteral("BI02"));
    QCOMPARE(p.segments.back().text, QStringLiteral("[未闭合"));
}

void TestReport::catalogueFillsItsPages()
{
    addRecords(40);
    const Template t = loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3")));
    const ReportDocument doc = layoutReport(t, recordData());
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() >= 3);
    const QStringList first = doc.pageTexts(0);
    QVERIFY(first.contains(QStringLiteral("归档文件目录")));
    QVERIFY(first.contains(QStringLiteral("全宗号: W001")));
    QVERIFY(first.contains(QStringLiteral("保管期限: 永久")));
    QVERIFY(first.contains(QStringLiteral("20240101"))); // AD01 as eight digits
    QVERIFY(first.contains(kTitles[0]));
    QVERIFY(first.contains(QStringLiteral("第 1 页 共 %1 页").arg(doc.pageCount())));
    // The column titles on every page, the last record on the last page.
    const QStringList last = doc.pageTexts(doc.pageCount() - 1);
    QVERIFY(last.contains(QStringLiteral("题名")));
    QVERIFY(last.contains(QStringLiteral("办发〔2024〕40号")));
    QCOMPARE(pageOf(doc, QStringLiteral("办发〔2024〕40号")), doc.pageCount() - 1);
    // Records in order, none twice.
    int previous = -1;
    for (int i = 1; i <= 40; ++i) {
        const int p = pageOf(doc, QStringLiteral("办发〔2024〕%1号").arg(i));
        QVERIFY(p >= previous);
        previous = p;
    }
    // The last page is ruled down to its foot like a full one (whose rows a long title may
    // have made fewer and taller).
    const double left = t.page.left;
    QVERIFY(ruledRows(doc, 0, left, 30) >= 12);
    QVERIFY(ruledRows(doc, doc.pageCount() - 1, left, 30) >= 12);
    const double foot = t.page.height - t.page.bottom - 9; // above the page footer
    const double rowHeight = 9;
    for (int p : {0, doc.pageCount() - 1}) {
        const double bottom = ruledBottom(doc, p, left);
        QVERIFY2(bottom <= foot + 0.01 && bottom > foot - rowHeight, qPrintable(QString::number(p)));
    }
}

void TestReport::catalogueStartsAPageWhereItsHeadingChanges_data()
{
    // Runs of records in the window's order: how many, their 保管期限 (1 永久, 2 定期30年),
    // 年度 and 机构(问题) (1 办公室, 2 财务科), and which title they have (by default the
    // titles in turn).
    QTest::addColumn<QVariantList>("runs");
    QTest::addColumn<int>("pages");
    auto run = [](int count, int retention, int year, int office, int title = -1) {
        return QVariantList{count, retention, year, office, title};
    };
    QTest::newRow("one heading throughout") << QVariantList{run(6, 1, 2024, 1)} << 1;
    QTest::newRow("保管期限 changes and comes back")
        << QVariantList{run(3, 1, 2024, 1), run(2, 2, 2024, 1), run(4, 1, 2024, 1)} << 2;
    QTest::newRow("年度 and 机构 change")
        << QVariantList{run(2, 1, 2023, 1), run(2, 1, 2024, 1), run(2, 1, 2024, 2)} << 3;
    QTest::newRow("a period over more than a page") << QVariantList{run(24, 1, 2024, 1), run(1, 2, 2024, 1)} << 3;
    // As a window sorted by a title click shows them.
    QVariantList alternating;
    for (int i = 0; i < 60; ++i)
        alternating << QVariant(run(1, 1 + i % 2, 2024, 1, 1));
    QTest::newRow("保管期限 alternating row by row") << alternating << 4;
}

// A catalogue page's heading is true of every row on it: the records print grouped by their
// 全宗号, 年度, 保管期限 and 机构(问题) (the groups in the order of their first records, the
// records of a group in the window's order), each group begins a page, the page before is
// ruled to its foot, and the pages count on as one list.
void TestReport::catalogueStartsAPageWhereItsHeadingChanges()
{
    QFETCH(QVariantList, runs);
    QFETCH(int, pages);
    m_db = std::make_unique<TestDatabase>();
    struct Heading {
        QString retention, year, office;
        bool operator==(const Heading &) const = default;
    };
    QList<Heading> rows; // by record number
    for (const QVariant &r : runs) {
        const QVariantList run = r.toList();
        for (int i = 0; i < run[0].toInt(); ++i) {
            const int n = rows.size() + 1;
            m_db->insert("W_A", {{"AS07", "W001"}, {"AI01", run[2]}, {"AI02", n}, {"AC03", run[1]}, {"AC02", run[3]},
                                 {"AS01", QStringLiteral("办发〔2024〕%1号").arg(n)},
                                 {"AS50", kTitles[run[4].toInt() < 0 ? n % kTitles.size() : run[4].toInt()]},
                                 {"AD01", 45292.0 + n}, {"AI03", 3}});
            rows.append({run[1].toInt() == 1 ? QStringLiteral("永久") : QStringLiteral("定期30年"), run[2].toString(),
                         run[3].toInt() == 1 ? QStringLiteral("办公室") : QStringLiteral("财务科")});
        }
    }
    // The record numbers in print order: grouped by heading, each group in record order.
    QList<int> printed;
    for (qsizetype first = 0; first < rows.size(); ++first) {
        const auto seen = std::find(rows.cbegin(), rows.cbegin() + first, rows[first]);
        if (seen != rows.cbegin() + first)
            continue;
        for (qsizetype i = first; i < rows.size(); ++i)
            if (rows[i] == rows[first])
                printed << int(i + 1);
    }
    m_records = std::make_unique<db::Query>(&m_db->connection());
    m_records->setSql(QStringLiteral("select * from W_A a where 1=1 order by AIID"));
    m_records->open();
    const Template t = loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3")));
    const ReportDocument doc = layoutReport(t, recordData());
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QCOMPARE(doc.pageCount(), pages);

    const QRegularExpression number(QStringLiteral("^办发〔2024〕(\\d+)号$"));
    int next = 0; // every record once, in print order
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QStringList texts = doc.pageTexts(p);
        QVERIFY(texts.contains(QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages)));
        int onPage = 0;
        for (const QString &text : texts) {
            const QRegularExpressionMatch m = number.match(text);
            if (!m.hasMatch())
                continue;
            const int n = m.captured(1).toInt();
            QVERIFY(next < printed.size());
            QCOMPARE(n, printed[next++]);
            const Heading &h = rows[n - 1];
            const QString where = QStringLiteral("page %1, record %2").arg(p + 1).arg(n);
            QVERIFY2(texts.contains(QStringLiteral("全宗号: W001")), qPrintable(where));
            QVERIFY2(texts.contains(QStringLiteral("年度: ") + h.year), qPrintable(where));
            QVERIFY2(texts.contains(QStringLiteral("保管期限: ") + h.retention), qPrintable(where));
            QVERIFY2(texts.contains(QStringLiteral("机构(问题): ") + h.office), qPrintable(where));
            ++onPage;
        }
        QVERIFY(onPage > 0);
        // Ruled down to the foot, whether the list or only its group ends here.
        const double foot = t.page.height - t.page.bottom - 9;
        const double bottom = ruledBottom(doc, p, t.page.left);
        QVERIFY2(bottom <= foot + 0.01 && bottom > foot - 9, qPrintable(QString::number(p)));
    }
    QCOMPARE(next, rows.size());
}

void TestReport::oneFormPerRecord()
{
    addRecords(3);
    for (const char *f : {"W_PRINT/W_PRINT1.fr3", "W_PRINT/W_PRINT2.fr3"}) {
        const ReportDocument doc = layoutReport(loadTemplate(templateFile(QString::fromLatin1(f))), recordData());
        QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
        QCOMPARE(doc.pageCount(), 3);
        for (int p = 0; p < 3; ++p) {
            const QStringList texts = doc.pageTexts(p);
            QVERIFY(texts.contains(QStringLiteral("办发〔2024〕%1号").arg(p + 1)));
            QVERIFY(!texts.contains(QStringLiteral("办发〔2024〕%1号").arg((p + 1) % 3 + 1)));
        }
        QVERIFY(doc.pageTexts(0).contains(QStringLiteral("2024年1月1日")));
    }
}

void TestReport::detailRowsUnderEachMaster()
{
    const Template t = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"TA\" height=\"6\"><text x=\"0\" y=\"0\" width=\"100\" height=\"6\">卷 [TA.AS14]</text>"
        "  <data alias=\"TB\" height=\"5\"><text x=\"10\" y=\"0\" width=\"100\" height=\"5\">[LINE]. [TB.BS50] [BC01NAME]</text>"
        "    <footer height=\"5\"><text x=\"10\" y=\"0\" width=\"100\" height=\"5\">共 [COUNT(TB)] 件</text></footer>"
        "  </data>"
        "</data>")));
    const ReportDocument doc = layoutReport(t, volumeData());
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    const QStringList texts = doc.pageTexts(0);
    QCOMPARE(texts.mid(0, 6), (QStringList{QStringLiteral("卷 N001-2024-YJ-0001"), QStringLiteral("1. 卷1的第1件文件 公开"),
                                           QStringLiteral("2. 卷1的第2件文件 内部"), QStringLiteral("3. 卷1的第3件文件 公开"),
                                           QStringLiteral("共 3 件"), QStringLiteral("卷 N001-2024-YJ-0002")}));
    QCOMPARE(texts.at(6), QStringLiteral("共 0 件")); // a volume without items still prints
    QCOMPARE(texts.at(7), QStringLiteral("卷 N001-2024-YJ-0003"));
    QCOMPARE(texts.at(8), QStringLiteral("1. 卷3的第1件文件 公开"));
}

void TestReport::volumeListStartsEachVolumeOnANewPage()
{
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("N_PRINT/N_PRINT1.fr3"))), volumeData());
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    // Volume 1 and 2 one page each, volume 3's thirty items over two pages.
    QCOMPARE(doc.pageCount(), 4);
    QVERIFY(doc.pageTexts(0).contains(QStringLiteral("档号: N001-2024-YJ-0001")));
    QVERIFY(doc.pageTexts(0).contains(QStringLiteral("卷1的第3件文件")));
    QVERIFY(doc.pageTexts(1).contains(QStringLiteral("档号: N001-2024-YJ-0002")));
    QVERIFY(doc.pageTexts(1).contains(QStringLiteral("文件题名")));
    QVERIFY(doc.pageTexts(2).contains(QStringLiteral("卷3的第1件文件")));
    // The heading and the volume's number again on the page its items continue on.
    QVERIFY(doc.pageTexts(3).contains(QStringLiteral("卷内目录")));
    QVERIFY(doc.pageTexts(3).contains(QStringLiteral("档号: N001-2024-YJ-0003")));
    QVERIFY(doc.pageTexts(3).contains(QStringLiteral("卷3的第30件文件")));
    // Every volume's page is ruled to its foot: as many lines on the empty volume's page.
    QVERIFY(ruledRows(doc, 0, 20, 40) > 20);
    QCOMPARE(ruledRows(doc, 1, 20, 40), ruledRows(doc, 0, 20, 40));
    // One list per volume, each numbered from its own first page.
    QVERIFY(doc.pageTexts(0).contains(QStringLiteral("第 1 页")));
    QVERIFY(doc.pageTexts(1).contains(QStringLiteral("第 1 页")));
    QVERIFY(doc.pageTexts(2).contains(QStringLiteral("第 1 页")));
    QVERIFY(doc.pageTexts(3).contains(QStringLiteral("第 2 页")));
}

void TestReport::previewTurnsEveryPage_data()
{
    QTest::addColumn<QString>("zoom");
    QTest::newRow("actual size") << "实际大小";
    QTest::newRow("whole page") << "整页";
}

void TestReport::previewTurnsEveryPage()
{
    // 下一页 goes on to the last page, 上一页 back to the first, and the page box shows the
    // page gone to, at any zoom.
    QFETCH(QString, zoom);
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("N_PRINT/N_PRINT1.fr3"))), volumeData());
    const int pages = doc.pageCount();
    QVERIFY(pages >= 4);
    ReportPreview preview(doc, QStringLiteral("卷内目录"));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *bar = preview.findChild<QToolBar *>();
    auto click = [&](const QString &text) {
        for (QAction *a : bar->actions()) {
            if (a->text() == text) {
                QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable(text));
    };
    auto *pageBox = preview.findChild<QSpinBox *>();
    click(zoom);
    click(QStringLiteral("首页"));
    QCOMPARE(preview.currentPage(), 0);
    for (int page = 1; page < pages; ++page) {
        click(QStringLiteral("下一页"));
        QCOMPARE(preview.currentPage(), page);
        QCOMPARE(pageBox->value(), page + 1);
    }
    QVERIFY(!preview.actNext->isEnabled());
    for (int page = pages - 2; page >= 0; --page) {
        click(QStringLiteral("上一页"));
        QCOMPARE(preview.currentPage(), page);
        QCOMPARE(pageBox->value(), page + 1);
    }
    click(QStringLiteral("末页"));
    QCOMPARE(pageBox->value(), pages);
    pageBox->setValue(2);
    QCOMPARE(preview.currentPage(), 1);
}

void TestReport::longPreviewReachesItsLastPage_data()
{
    QTest::addColumn<int>("pageHeight"); // millimetres
    QTest::addColumn<double>("zoom");
    QTest::newRow("10 %") << 297 << 0.1;
    QTest::newRow("100 %") << 297 << 1.0;
    QTest::newRow("195 %") << 297 << 1.95;
    QTest::newRow("800 %") << 297 << 8.0;
    QTest::newRow("4 m high pages at 800 %, past the scroll bar's range in pixels") << 4000 << 8.0;
}

// A report at the page limit: 末页, the page box and the scroll bar reach its last pages and
// show them, at every zoom; 首页 comes back.
void TestReport::longPreviewReachesItsLastPage()
{
    QFETCH(int, pageHeight);
    QFETCH(double, zoom);
    const ReportDocument &doc = twentyThousandPages(pageHeight);
    QCOMPARE(doc.pageCount(), 20000);
    ReportPreview preview(doc, QStringLiteral("归档文件目录"));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QSet<int> painted;
    connect(&preview, &ReportPreview::pagePainted, &preview, [&](int page) { painted << page; });
    auto shown = [&](int page) {
        painted.clear();
        preview.grab();
        return painted.contains(page);
    };
    preview.setZoom(zoom);
    auto *pageBox = preview.findChild<QSpinBox *>();

    clickTool(preview, QStringLiteral("末页"));
    QCOMPARE(preview.currentPage(), 19999);
    QCOMPARE(pageBox->value(), 20000);
    QVERIFY(shown(19999));

    pageBox->setValue(19000);
    QCOMPARE(preview.currentPage(), 18999);
    QVERIFY(shown(18999));

    clickTool(preview, QStringLiteral("首页"));
    QCOMPARE(preview.currentPage(), 0);
    QVERIFY(shown(0));

    // The scroll bar pulled to its end shows the last page, and the page box follows it.
    auto *scrollBar = preview.findChild<QAbstractScrollArea *>()->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    QVERIFY(shown(19999));
    QVERIFY(preview.currentPage() > 19990);
    QCOMPARE(pageBox->value(), preview.currentPage() + 1);
    // And one step back up goes back from there, not to a page far above.
    scrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QVERIFY(preview.currentPage() > 19980);
}

void TestReport::toolButtonsKeepTheirPlacesWhileLaidOut_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("wide screen") << 1366;
    QTest::newRow("narrow window, the last buttons behind »") << 800;
}

// While the layout adds pages, and when it ends, the buttons from 打印 to 整页 stay where
// they were: a click meant for 下一页 never lands on another button.
void TestReport::toolButtonsKeepTheirPlacesWhileLaidOut()
{
    QFETCH(int, width);
    ReportDocument doc = twentyThousandPages();
    doc.end = LayoutEnd::Running;
    ReportPreview preview(doc, QStringLiteral("归档文件目录"));
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(width, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto *bar = preview.findChild<QToolBar *>();
    // Where the tool bar's buttons and boxes are, from 打印 to 整页 (an empty place for one
    // that does not fit and waits behind the tool bar's » button).
    auto places = [&] {
        QCoreApplication::sendPostedEvents(); // the tool bar lays itself out
        QList<QRect> at;
        for (QAction *a : bar->actions()) {
            const QWidget *w = bar->widgetForAction(a);
            at << (w->isVisible() ? w->geometry() : QRect());
            if (a == preview.actFitPage)
                break;
        }
        return at;
    };
    auto samePlaces = [](const QList<QRect> &now, const QList<QRect> &before) {
        if (now.size() != before.size())
            return false;
        for (int i = 0; i < now.size(); ++i)
            if (!now[i].isNull() && !before[i].isNull() && now[i] != before[i])
                return false;
        return true;
    };
    preview.pagesLaidOut(1);
    const QList<QRect> first = places();
    QVERIFY(!first.value(bar->actions().indexOf(preview.actLast)).isNull());
    for (int pages : {9, 10, 99, 100, 999, 1000, 9999, 10000, 19999}) {
        preview.pagesLaidOut(pages);
        QVERIFY2(samePlaces(places(), first), qPrintable(QString::number(pages)));
    }
    doc.end = LayoutEnd::Complete;
    preview.layoutEnded();
    QVERIFY(!preview.actCancel->isVisible());
    QVERIFY(samePlaces(places(), first));
}

// Lays out a catalogue of 40 records, shows it in the preview and clicks 打印 with `output` as
// the printer's file, on a disk that takes `room` bytes (0: enough); returns what was said.
QStringList TestReport::printCatalogueFromPreview(const QString &output, rlim_t room)
{
    addRecords(40);
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3"))), recordData());
    QStringList messages;
    PreviewHooks hooks;
    hooks.showError = [&](const QString &message) { messages << message; };
    hooks.choosePrinter = [&](QPrinter &printer) {
        printer.setOutputFileName(output);
        return true;
    };
    ReportPreview preview(doc, QStringLiteral("归档文件目录"), nullptr, hooks);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview))
        return {QStringLiteral("the preview did not show")};
    const FullDisk disk{room};
    if (room > 0 && !disk.set())
        return {QStringLiteral("the file-size limit could not be set")};
    clickTool(preview, QStringLiteral("打印"));
    return messages;
}

void TestReport::printThatFailsIsSaid_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("room"); // bytes the disk takes; 0: enough
    QTest::addColumn<QString>("said");
    QTest::newRow("to a folder that is not there") << "没有的文件夹/目录.pdf" << 0 << "不能打印到文件";
    QTest::newRow("to a disk that fills up on the way") << "目录.pdf" << 8192 << "文件没有写完";
    QTest::newRow("to a file that can be written") << "目录.pdf" << 0 << "";
}

// 打印 in the preview: a print that cannot start or cannot be written whole says so, naming
// where it went, and leaves no file; one that prints says nothing.
void TestReport::printThatFailsIsSaid()
{
    QFETCH(QString, file);
    QFETCH(int, room);
    QFETCH(QString, said);
    const QString path = m_out.filePath(file);
    const QStringList messages = printCatalogueFromPreview(path, rlim_t(room));
    if (said.isEmpty()) {
        QCOMPARE(messages, QStringList());
        QVERIFY(QFileInfo(path).size() > 0);
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(said), qPrintable(messages[0]));
        QVERIFY(messages[0].contains(QDir::toNativeSeparators(path)));
        QVERIFY(!QFileInfo::exists(path));
    }
}

// A device named as the output file (a null device, as /dev/null) takes the print and stays:
// nothing of it can be read back, and it is not the program's to remove.
void TestReport::printToADeviceLeavesTheDevice()
{
    const QString device = m_out.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("no right to make a device node here");
    QCOMPARE(printCatalogueFromPreview(device), QStringList());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(device).constData(), &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

// A report that can be built for either page offers 纵向 and 横向 in its preview: either lays
// it out again at once, with about the same row in view; the one it is laid out for already
// does nothing. A report that cannot offers neither.
void TestReport::previewTurnsThePageOnAboutTheSameRow()
{
    const ReportData data = numberedRowData(300);
    QList<QPageLayout::Orientation> built;
    int ended = 0;
    PreviewHooks hooks;
    hooks.turnPage = [&](QPageLayout::Orientation orientation) {
        built << orientation;
        return numberedRows(orientation);
    };
    hooks.ended = [&](const ReportDocument &) { ++ended; };
    ReportPreview preview(QStringLiteral("行"), nullptr, hooks);
    QVERIFY(preview.layOut(numberedRows(QPageLayout::Portrait), data));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QVERIFY(preview.canTurnPage());
    QVERIFY(preview.actPortrait->isVisible() && preview.actLandscape->isVisible());
    QVERIFY(preview.actPortrait->isChecked() && !preview.actLandscape->isChecked());

    // The row at the top of the view is on the page in view after the turn.
    auto turnAt = [&](int page, const QString &button, bool landscape) {
        preview.goToPage(page);
        const int row = firstRowOn(preview.document(), page);
        clickTool(preview, button);
        const ReportDocument &doc = preview.document();
        QCOMPARE(doc.page.landscape(), landscape);
        QCOMPARE(preview.shownPages(), doc.pageCount());
        QCOMPARE(preview.actLandscape->isChecked(), landscape);
        QCOMPARE(preview.actPortrait->isChecked(), !landscape);
        const int now = preview.currentPage();
        const int next = now + 1 < doc.pageCount() ? firstRowOn(doc, now + 1) : 301;
        QVERIFY2(firstRowOn(doc, now) <= row && row < next,
                 qPrintable(QStringLiteral("row %1 was at the top; page %2 holds rows %3 to %4")
                                .arg(row).arg(now + 1).arg(firstRowOn(doc, now)).arg(next - 1)));
    };
    turnAt(5, QStringLiteral("横向"), true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(built, QList<QPageLayout::Orientation>{QPageLayout::Landscape});
    QCOMPARE(ended, 2);
    clickTool(preview, QStringLiteral("横向"));
    QCOMPARE(built.size(), 1);
    QVERIFY(preview.actLandscape->isChecked());
    turnAt(9, QStringLiteral("纵向"), false);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(built, (QList<QPageLayout::Orientation>{QPageLayout::Landscape, QPageLayout::Portrait}));

    const ReportDocument doc = layoutReport(numberedRows(QPageLayout::Portrait), data);
    ReportPreview plain(doc, QStringLiteral("行"), nullptr, hooks);
    QVERIFY(!plain.canTurnPage());
    QVERIFY(!plain.actPortrait->isVisible() && !plain.actLandscape->isVisible());
}

void TestReport::orientationChosenInThePrintDialog_data()
{
    QTest::addColumn<bool>("turns"); // the report can be built for the other page
    // "print dialog": 横向 under 属性 where offered; "dialog that turns the page": a print
    // dialog that hands back the printer turned, whatever it offered.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("landscape"); // what prints
    QTest::addColumn<QString>("said");
    QTest::newRow("a report that turns, 横向 in the print dialog") << true << "print dialog" << true << "";
    QTest::newRow("a report that turns, turned by the dialog") << true << "dialog that turns the page" << true << "";
    QTest::newRow("a template's report, 横向 not offered") << false << "print dialog" << false << "";
    QTest::newRow("a template's report, turned by the dialog all the same")
        << false << "dialog that turns the page" << false << "打印模板的纸张方向是纵向，不能改为横向打印；仍按纵向打印。";
}

// A portrait report printed after the print dialog turned the page: one that can be built for
// a landscape page is laid out again for it and prints so; a template's report keeps its own
// page, which the dialog does not offer to turn, and a turn all the same is said and not taken.
// Either way the PDF's pages hold the layout made for them.
void TestReport::orientationChosenInThePrintDialog()
{
    QFETCH(bool, turns);
    QFETCH(QString, dialog);
    QFETCH(bool, landscape);
    QFETCH(QString, said);
    const ReportData data = numberedRowData(60);
    const QString path = m_out.filePath(QStringLiteral("行.pdf"));
    QFile::remove(path);
    QStringList messages;
    PreviewHooks hooks;
    hooks.showError = [&](const QString &message) { messages << message; };
    hooks.showWarning = hooks.showError;
    if (turns)
        hooks.turnPage = numberedRows;
    if (dialog != u"print dialog")
        hooks.choosePrinter = [&](QPrinter &printer) {
            printer.setOutputFileName(path);
            printer.setPageOrientation(QPageLayout::Landscape);
            return true;
        };
    ReportPreview preview(QStringLiteral("行"), nullptr, hooks);
    QVERIFY(preview.layOut(numberedRows(QPageLayout::Portrait), data));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    if (dialog == u"print dialog") {
        const PrintToFileAnswer answer(path, QPageLayout::Landscape);
        clickTool(preview, QStringLiteral("打印"));
        QVERIFY(answer.accepted());
        QCOMPARE(answer.orientationOffered(), turns);
    } else {
        clickTool(preview, QStringLiteral("打印"));
    }
    QCOMPARE(messages, said.isEmpty() ? QStringList() : QStringList{said});
    QCOMPARE(preview.document().page.landscape(), landscape);
    const QList<PdfPage> pages = PdfPages(path);
    QCOMPARE(pages.size(), preview.document().pageCount());
    for (const PdfPage &page : pages) {
        QCOMPARE(page.size.width() > page.size.height(), landscape);
        // The numbers at the right margin of the paper they print on (10 mm, and the text's 1 mm
        // inset), give or take 2 mm.
        constexpr double kPointsPerMm = 72 / 25.4;
        QVERIFY2(std::abs(page.text.right() - (page.size.width() - 11 * kPointsPerMm)) < 2 * kPointsPerMm,
                 qPrintable(QStringLiteral("text to %1 pt on a page %2 pt wide").arg(page.text.right()).arg(page.size.width())));
    }
}

void TestReport::pageNumbersRestartForEachRow()
{
    const QString bands = QStringLiteral(
        "<data alias=\"TA\" height=\"0\" newPagePerRow=\"true\"%1>"
        "  <data alias=\"TB\" height=\"20\"><text x=\"0\" y=\"0\" width=\"100\" height=\"20\">[TB.BS50]</text></data>"
        "</data>"
        "<pageFooter height=\"8\"><text x=\"0\" y=\"0\" width=\"100\" height=\"8\">[TA.AS14] 第 [PAGE] 页 共 [TOTALPAGES] 页</text></pageFooter>");
    // Volume 1: 3 items, one page; volume 2: none, one page; volume 3: 30 items of 20 mm, three pages.
    const ReportDocument restarted = layoutReport(parse(simpleTemplate(bands.arg(QStringLiteral(" restartPageNumbers=\"true\"")))), volumeData());
    QCOMPARE(restarted.pageCount(), 5);
    QStringList footers;
    for (int p = 0; p < restarted.pageCount(); ++p)
        footers << restarted.pageTexts(p).last();
    QCOMPARE(footers, (QStringList{QStringLiteral("N001-2024-YJ-0001 第 1 页 共 1 页"), QStringLiteral("N001-2024-YJ-0002 第 1 页 共 1 页"),
                                   QStringLiteral("N001-2024-YJ-0003 第 1 页 共 3 页"), QStringLiteral("N001-2024-YJ-0003 第 2 页 共 3 页"),
                                   QStringLiteral("N001-2024-YJ-0003 第 3 页 共 3 页")}));
    // Without the attribute the pages count through the report.
    const ReportDocument running = layoutReport(parse(simpleTemplate(bands.arg(QString()))), volumeData());
    QCOMPARE(running.pageTexts(3).last(), QStringLiteral("N001-2024-YJ-0003 第 4 页 共 5 页"));
    // The attribute is kept when the template is written.
    QVERIFY(writeTemplate(parse(simpleTemplate(bands.arg(QStringLiteral(" restartPageNumbers=\"true\""))))).contains("restartPageNumbers=\"true\""));
}

void TestReport::pageCountsPerRunOfNumbers_data()
{
    QTest::addColumn<QList<int>>("items"); // per volume, 20 mm each: 13 fit a page
    QTest::addColumn<bool>("restart");
    QTest::addColumn<int>("maxPages");     // 0: the layout's own limit
    QTest::addColumn<QStringList>("totals"); // the page count printed on each page
    const QString three = QStringLiteral("3"), one = QStringLiteral("1");
    QTest::newRow("runs of 3, 1 and 3 pages") << QList<int>{30, 0, 30} << true << 0
                                              << QStringList{three, three, three, one, three, three, three};
    QTest::newRow("runs of a page each") << QList<int>{1, 2, 3} << true << 0 << QStringList{one, one, one};
    QTest::newRow("one run through the report") << QList<int>{30, 0, 30} << false << 0 << QStringList(7, QStringLiteral("7"));
    QTest::newRow("the page limit cuts the second run")
        << QList<int>{30, 30} << true << 5 << QStringList{three, three, three, QStringLiteral("2"), QStringLiteral("2")};
}

// Each run of page numbers prints its own count, known as soon as the run has ended; the run
// still growing shows "…" until the layout is done.
void TestReport::pageCountsPerRunOfNumbers()
{
    QFETCH(QList<int>, items);
    QFETCH(bool, restart);
    QFETCH(int, maxPages);
    QFETCH(QStringList, totals);
    QList<QVariantList> volumes;
    for (int v = 0; v < items.size(); ++v)
        volumes.append({v, QStringLiteral("N001-2024-YJ-%1").arg(v + 1)});
    ReportData data;
    data.addTable(QStringLiteral("TA"), table({"AIID", "AS14"}, volumes));
    data.addDetail(QStringLiteral("TB"), QStringLiteral("TA"), [items](int volume) {
        QList<QVariantList> rows;
        for (int i = 0; i < items[volume]; ++i)
            rows.append({QStringLiteral("卷%1的第%2件").arg(volume + 1).arg(i + 1)});
        return table({"BS50"}, rows);
    });
    const Template tpl = parse(simpleTemplate(
        QStringLiteral("<data alias=\"TA\" height=\"0\" newPagePerRow=\"true\"%1>"
                       "  <data alias=\"TB\" height=\"20\"><text x=\"0\" y=\"0\" width=\"100\" height=\"20\">[TB.BS50]</text></data>"
                       "</data>"
                       "<pageFooter height=\"8\"><text x=\"0\" y=\"0\" width=\"100\" height=\"8\">第 [PAGE] 页 共 [TOTALPAGES] 页</text></pageFooter>")
            .arg(restart ? QStringLiteral(" restartPageNumbers=\"true\"") : QString())));

    // What each page says at every progress call, while the layout runs.
    ReportDocument doc;
    QList<QStringList> seen;
    LayoutOptions options;
    if (maxPages > 0)
        options.maxPages = maxPages;
    options.progress = [&](int) {
        QStringList now;
        for (int p = 0; p < doc.pageCount(); ++p)
            now << doc.totalPagesText(p);
        seen << now;
        return true;
    };
    layoutReport(tpl, data, doc, options);

    QStringList printed;
    for (int p = 0; p < doc.pageCount(); ++p) {
        printed << doc.totalPagesText(p);
        QCOMPARE(doc.pageTexts(p).last(), QStringLiteral("第 %1 页 共 %2 页").arg(doc.pages[std::size_t(p)].number).arg(totals[p]));
    }
    QCOMPARE(printed, totals);
    QVERIFY(!seen.isEmpty());
    for (const QStringList &now : seen) {
        // The pages of the runs that have ended show their counts; the last run's show "…".
        int runStart = int(now.size()) - 1;
        while (runStart > 0 && doc.pages[std::size_t(runStart)].number > 1)
            --runStart;
        QStringList expected = totals.mid(0, runStart);
        while (expected.size() < now.size())
            expected << QStringLiteral("…");
        QCOMPARE(now, expected);
    }
}

void TestReport::footerSumsAndCounts()
{
    addRecords(5); // pages 2, 3, 4, 5, 6
    const Template t = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"6\"><text x=\"0\" y=\"0\" width=\"50\" height=\"6\">[T.AI03]</text>"
        "  <footer height=\"6\"><text x=\"0\" y=\"0\" width=\"90\" height=\"6\">合计 [COUNT(T)] 件 [SUM(T.AI03)] 页 [SUM(T.AI03)|0.00]</text></footer>"
        "</data>"
        "<summary height=\"6\"><text x=\"0\" y=\"0\" width=\"90\" height=\"6\">打印 [DATE|yyyy]</text></summary>")));
    const ReportDocument doc = layoutReport(t, recordData());
    const QStringList texts = doc.pageTexts(0);
    QCOMPARE(texts.at(5), QStringLiteral("合计 5 件 20 页 20.00"));
    QCOMPARE(texts.at(6), QStringLiteral("打印 %1").arg(QDate::currentDate().year()));
}

void TestReport::longTitleGrowsItsRowOntoTheNextPage()
{
    // 25 rows of 10 mm fill most of a page of 277 mm; the 26th has a title of many lines.
    auto rows = table({"AS50"}, {});
    for (int i = 0; i < 25; ++i)
        rows->addRow({QStringLiteral("短题名%1").arg(i + 1)});
    const QString longTitle = QString(QStringLiteral("很长的题名")).repeated(60);
    rows->addRow({longTitle});
    rows->addRow({QStringLiteral("最后一条")});
    ReportData data;
    data.addTable(QStringLiteral("T"), rows);
    const Template t = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"10\">"
        "<text x=\"0\" y=\"0\" width=\"60\" height=\"10\" frame=\"all\" grow=\"true\">[T.AS50]</text>"
        "<text x=\"60\" y=\"0\" width=\"20\" height=\"10\" frame=\"all\" stretch=\"true\">[LINE]</text></data>")));
    const ReportDocument doc = layoutReport(t, data);
    QCOMPARE(doc.pageCount(), 2);
    QCOMPARE(pageOf(doc, QStringLiteral("短题名25")), 0);
    QCOMPARE(pageOf(doc, QStringLiteral("很长的题名很长的题名")), 1);
    QCOMPARE(pageOf(doc, QStringLiteral("最后一条")), 1);
    // The row grew: its text has many lines, the number cell beside it stretched with it.
    const std::vector<DisplayItem> items = doc.pages[1].items.inFull();
    const DisplayItem *title = nullptr;
    for (const DisplayItem &i : items)
        if (i.kind == DisplayItem::Kind::Text && !i.lines.empty() && i.lines[0].text.startsWith(QStringLiteral("很长")))
            title = &i;
    QVERIFY(title);
    QVERIFY(title->lines.size() > 5);
    QCOMPARE(title->lines.size() > 5 ? QStringList([&] {
                 QStringList l;
                 for (const TextLine &tl : title->lines)
                     l << tl.text;
                 return l;
             }()).join(QString()) : QString(), longTitle);
    QVERIFY(title->rect.height() > 30);
    QVERIFY(!title->clip);
    bool stretched = false;
    for (const DisplayItem &i : items)
        if (i.kind == DisplayItem::Kind::Rect && qAbs(i.rect.left() - 70) < 0.01
            && qAbs(i.rect.height() - title->rect.height()) < 0.01)
            stretched = true;
    QVERIFY(stretched);
}

void TestReport::bandTallerThanAPageIsCutAndSaid()
{
    auto rows = table({"AS50"}, {{QStringLiteral("第一条")}, {QString(QStringLiteral("极长的内容")).repeated(900)}, {QStringLiteral("第三条")}});
    ReportData data;
    data.addTable(QStringLiteral("T"), rows);
    const Template t = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"10\">"
        "<text x=\"0\" y=\"0\" width=\"60\" height=\"10\" frame=\"all\" grow=\"true\">[T.AS50]</text></data>"
        "<pageFooter height=\"10\"><text x=\"0\" y=\"0\" width=\"60\" height=\"10\">第 [PAGE] 页</text></pageFooter>")));
    const ReportDocument doc = layoutReport(t, data);
    QCOMPARE(doc.pageCount(), 3);
    QCOMPARE(pageOf(doc, QStringLiteral("第三条")), 2);
    const double limit = t.page.height - t.page.bottom - 10;
    // Nothing of the row reaches into the page footer.
    for (const DisplayItem &i : doc.pages[1].items.inFull())
        if (i.rect.top() < limit)
            QVERIFY(i.rect.bottom() <= limit + 1e-6);
    QVERIFY(doc.pageTexts(1).contains(QStringLiteral("第 2 页")));
    QCOMPARE(int(doc.issues.size()), 1);
    QVERIFY(doc.issues[0].message.contains(QStringLiteral("高于一页")));
}

// A grid's row taller than a page: what fits goes on the page, the rest on the next pages
// under the repeated column titles, each text going on with the line where it broke; short
// values stand at the top of the row, beside the beginnings of the long texts. Nothing is cut
// or said; a row that fits a page is not split but goes to the next page whole.
void TestReport::rowTallerThanAPageGoesOnOverTheNextPages()
{
    const QString longText = QString(QStringLiteral("极长的内容")).repeated(700);
    auto rows = table({"AS50", "AS14"}, {{QStringLiteral("第一条"), QStringLiteral("W-1")},
                                         {longText, QStringLiteral("W-2")},
                                         {QString(QStringLiteral("较长的内容")).repeated(130), QStringLiteral("W-3")}});
    ReportData data;
    data.addTable(QStringLiteral("T"), rows);
    const Template t = splitRowsTemplate();
    const double footer = t.bands[2].height;
    const ReportDocument doc = layoutReport(t, data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() >= 4);
    const double bottom = t.page.height - t.page.bottom - footer;
    QString printed; // the long text's lines, page after page
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QStringList texts = doc.pageTexts(p);
        QVERIFY2(texts.mid(0, 3) == (QStringList{QStringLiteral("借阅记录"), QStringLiteral("题名"), QStringLiteral("档号")}),
                 qPrintable(texts.mid(0, 3).join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("第 %1 页").arg(p + 1)));
        for (const DisplayItem &i : doc.pages[std::size_t(p)].items.inFull()) {
            QVERIFY2(!i.clip, qPrintable(QStringLiteral("page %1: %2 %3").arg(p + 1).arg(i.lines.empty() ? QString() : i.lines[0].text).arg(i.rect.height())));
            if (i.kind == DisplayItem::Kind::Text && i.deferred.isEmpty() && i.rect.top() < bottom) {
                QVERIFY2(i.rect.bottom() <= bottom + 1e-6, qPrintable(QString::number(i.rect.bottom())));
                for (const TextLine &l : i.lines)
                    QVERIFY(l.pos.y() < bottom);
                if (!i.lines.empty() && i.lines[0].text.startsWith(QStringLiteral("极")))
                    for (const TextLine &l : i.lines)
                        printed += l.text;
            }
        }
    }
    QCOMPARE(printed, longText);
    // The long row begins on the first page, below the first; its archive number stands at its
    // top, on that page, beside the long text's first line.
    QCOMPARE(pageOf(doc, QStringLiteral("第一条")), 0);
    QCOMPARE(pageOf(doc, QStringLiteral("W-2")), 0);
    const DisplayItem number2 = textItems(doc, 0, QStringLiteral("W-2")).at(0);
    double firstLine = 0;
    for (const DisplayItem &i : doc.pages[0].items.inFull())
        if (i.kind == DisplayItem::Kind::Text && !i.lines.empty() && i.lines[0].text.startsWith(QStringLiteral("极")))
            firstLine = i.lines[0].pos.y();
    QCOMPARE(number2.lines.at(0).pos.y(), firstLine);
    // The row after it, taller than what the long row leaves of its last page but not than a
    // page, follows whole on a page of its own.
    const QString third = QString(QStringLiteral("较长的内容")).repeated(130);
    const int last = pageOf(doc, QStringLiteral("W-3"));
    QCOMPARE(last, doc.pageCount() - 1);
    QCOMPARE(int(textItems(doc, last, third).size()), 1);
    QCOMPARE(pageOf(doc, QStringLiteral("极长的内容")), 0);
    QVERIFY(!doc.pageTexts(last).join(QString()).contains(QStringLiteral("极长")));
}

// A row a little taller than the room the column titles leave, though not than a page
// without them, starts under the titles on the first page and goes on over the next: the
// first page does not hold the titles alone.
void TestReport::rowTallerThanThePageUnderItsTitlesStartsThere()
{
    const Template probe = splitRowsTemplate();
    const double underTitles = probe.page.height - probe.page.top - probe.page.bottom - probe.bands[0].height
                               - probe.bands[1].children[0].height - probe.bands[2].height;
    ReportData data;
    data.addTable(QStringLiteral("T"), table({"AS50", "AS14"}, {{QStringLiteral("第一条"), QStringLiteral("W-1")}}));
    const ReportDocument doc = layoutReport(splitRowsTemplate(underTitles + 4), data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QCOMPARE(doc.pageCount(), 2);
    QCOMPARE(doc.pageTexts(0).mid(0, 5), (QStringList{QStringLiteral("借阅记录"), QStringLiteral("题名"), QStringLiteral("档号"),
                                                   QStringLiteral("第一条"), QStringLiteral("W-1")}));
    QCOMPARE(ruledBottom(doc, 0, probe.page.left), probe.page.height - probe.page.bottom - probe.bands[2].height);
}

void TestReport::namesFromCallbackThenTemplate()
{
    addRecords(2);
    const Template t = parse(simpleTemplate(QStringLiteral(
        "<variable name=\"全宗名称\" value=\"市档案馆\"/><variable name=\"AC01NAME\" value=\"模板的值\"/>"
        "<data alias=\"T\" height=\"6\"><text x=\"0\" y=\"0\" width=\"150\" height=\"6\">[全宗名称]/[AC01NAME]/[ac01name]</text></data>")));
    ReportData data = recordData();
    data.setVariableCallback([](const QString &name, const RowContext &rows) -> std::optional<QVariant> {
        if (name == QStringLiteral("AC01NAME")) // exact letter case only
            return QStringLiteral("密级%1").arg(rows.value(QStringLiteral("T"), QStringLiteral("AC01")).toInt());
        return std::nullopt;
    });
    const ReportDocument doc = layoutReport(t, data);
    QCOMPARE(doc.pageTexts(0).mid(0, 2), (QStringList{QStringLiteral("市档案馆/密级1/[ac01name]"), QStringLiteral("市档案馆/密级2/[ac01name]")}));
    QCOMPARE(int(doc.issues.size()), 1);
    QVERIFY(doc.issues[0].message.contains(QStringLiteral("[ac01name]")));
}

void TestReport::faultyExpressionsAreListedOnceAndMarked()
{
    addRecords(30);
    Template t = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"6\">"
        "<text name=\"题名格\" x=\"0\" y=\"0\" width=\"80\" height=\"6\">[T.AS50X]</text>"
        "<text x=\"80\" y=\"0\" width=\"30\" height=\"6\">[Q.AS01]</text>"
        "<text x=\"110\" y=\"0\" width=\"60\" height=\"6\">[T.AS01]</text></data>"
        "<data alias=\"NOPE\" height=\"6\"/>")));
    t.sourcePath = QStringLiteral("/程序/W_PRINT/W_PRINT3.fr3");
    const ReportDocument doc = layoutReport(t, recordData());
    QCOMPARE(int(doc.issues.size()), 3);
    QCOMPARE(doc.issues[0].band, QStringLiteral("数据区 T"));
    QCOMPARE(doc.issues[0].element, QStringLiteral("题名格"));
    QVERIFY(doc.issues[0].message.contains(QStringLiteral("AS50X")));
    QCOMPARE(doc.issues[1].element, QStringLiteral("第2个元素(文本)"));
    QVERIFY(doc.issues[1].message.contains(QStringLiteral("没有数据别名 Q")));
    QCOMPARE(doc.issues[2].band, QStringLiteral("数据区 NOPE"));
    const QString message = doc.issueMessage();
    QVERIFY(message.contains(QDir::toNativeSeparators(t.sourcePath)));
    QCOMPARE(message.count(u'\n'), 3);
    // Faulty places show their placeholder in red; the good field still prints.
    const auto items = doc.pages[0].items.inFull();
    QCOMPARE(items[0].lines[0].text, QStringLiteral("[T.AS50X]"));
    QVERIFY(items[0].faulty);
    QCOMPARE(items[0].color, QColor(Qt::red));
    QCOMPARE(items[2].lines[0].text, QStringLiteral("办发〔2024〕1号"));
    QVERIFY(!items[2].faulty);
}

void TestReport::barcodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodes");
    QTest::newRow("code 128") << int(BarcodeKind::Code128) << QStringLiteral("N001-2024-YJ-0001") << true;
    QTest::newRow("qr with Chinese") << int(BarcodeKind::QrCode) << QStringLiteral("N001-2024-YJ-0001\n2024\n城市轨道交通一号线工程竣工验收文件") << true;
    QTest::newRow("code 128 cannot hold Chinese") << int(BarcodeKind::Code128) << QStringLiteral("档号一") << false;
}

void TestReport::barcodes()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, encodes);
    const QSizeF box(56, 19);
    const BarcodeModules m = makeBarcode(BarcodeKind(kind), text, box);
    QCOMPARE(m.error.isEmpty(), encodes);
    if (!encodes) {
        QVERIFY(m.bars.empty());
        return;
    }
    QVERIFY(m.bars.size() > 20);
    QRectF bounds;
    for (const QRectF &r : m.bars)
        bounds |= r;
    QVERIFY(QRectF(QPointF(0, 0), box).adjusted(-0.01, -0.01, 0.01, 0.01).contains(bounds));
    if (BarcodeKind(kind) == BarcodeKind::QrCode) {
        QVERIFY(qAbs(bounds.width() - bounds.height()) < 0.01); // square
        QVERIFY(qAbs(bounds.height() - box.height()) < 0.5);
    } else {
        QVERIFY(bounds.width() > box.width() - 0.5); // stretched over the box
    }
}

void TestReport::barcodeHoldsTheTextAsGiven_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("period"); // the symbol holds the archive number's "·" as "."
    QTest::newRow("Code 128 of a template of one's own") << "code128" << "" << false;
    QTest::newRow("Code 128 that writes the middle dot as a period") << "code128" << " middleDotAsPeriod=\"true\"" << true;
    QTest::newRow("QR code: the attribute is for Code 128 only") << "qr" << " middleDotAsPeriod=\"true\"" << false;
}

// A bar code holds its text as it is unless its element asks for "·" as "."; the line under
// it always shows the value as stored.
void TestReport::barcodeHoldsTheTextAsGiven()
{
    QFETCH(QString, type);
    QFETCH(QString, attributes);
    QFETCH(bool, period);
    const Template tpl = parse(simpleTemplate(
        QStringLiteral("<data alias=\"TA\" height=\"30\"><barcode x=\"0\" y=\"0\" width=\"56\" height=\"25\" type=\"%1\"%2>"
                       "[TA.AS14]</barcode></data>")
            .arg(type, attributes)));
    // The modules of the symbol printed for a value, and the texts printed with it.
    auto print = [&](const QString &value, std::vector<QRectF> &bars, QStringList &texts) {
        ReportData data;
        data.addTable(QStringLiteral("TA"), table({"AS14"}, {{value}}));
        const ReportDocument doc = layoutReport(tpl, data);
        QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
        for (const DisplayItem &i : doc.pages[0].items.inFull())
            if (i.kind == DisplayItem::Kind::Bars)
                bars = i.bars;
        QVERIFY(!bars.empty());
        texts = doc.pageTexts(0);
    };
    const QString number = QStringLiteral("0032-WS·2024-Y-KY-0003");
    std::vector<QRectF> dot, ascii;
    QStringList texts, asciiTexts;
    print(number, dot, texts);
    print(QString(number).replace(QStringLiteral("·"), QStringLiteral(".")), ascii, asciiTexts);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(dot == ascii, period);
    if (type == u"code128")
        QCOMPARE(texts, QStringList{number});
    // The choice is kept with the template, and written only where it is made.
    QCOMPARE(writeTemplate(tpl).contains("middleDotAsPeriod=\"true\""), !attributes.isEmpty());
}

void TestReport::labelSheetPlacesThreeAcross()
{
    auto volumes = table({"AS14", "AS50", "AI01"}, {});
    for (int i = 0; i < 25; ++i)
        volumes->addRow({QStringLiteral("N001-2024-YJ-%1").arg(i + 1, 4, 10, QChar(u'0')), QStringLiteral("案卷%1").arg(i + 1), 2024});
    ReportData data;
    data.addTable(QStringLiteral("TA"), volumes);
    for (const char *f : {"N_PRINT/N_PRINT4.fr3", "N_PRINT/N_PRINT5.fr3"}) {
        const ReportDocument doc = layoutReport(loadTemplate(templateFile(QString::fromLatin1(f))), data);
        QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
        QCOMPARE(doc.pageCount(), 2); // 24 labels a sheet
        std::vector<QRectF> codes;
        for (const DisplayItem &i : doc.pages[0].items.inFull())
            if (i.kind == DisplayItem::Kind::Bars) {
                QVERIFY(!i.bars.empty());
                codes.push_back(i.rect);
            }
        QCOMPARE(int(codes.size()), 24);
        QVERIFY(codes[1].left() > codes[0].right()); // side by side
        QCOMPARE(codes[1].top(), codes[0].top());
        QVERIFY(codes[3].top() > codes[0].bottom()); // the fourth starts the next row
        QCOMPARE(codes[3].left(), codes[0].left());
        QVERIFY(doc.pageTexts(1).join(u' ').contains(QStringLiteral("N001-2024-YJ-0025")));
    }
}

void TestReport::labelTextsFitAndCodesDecode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("symbol"); // what a reader decodes
    const QString title = QStringLiteral("城市轨道交通一号线工程竣工验收文件");
    // Archive numbers of the default composition at their longest (全宗号, "WS·", year,
    // the longest codes of 保管期限 and of the category's second code list, a four-digit number).
    for (const char *n : {"0032-WS·2024-Y-KY-0003", "0032-WS·2024-D30-KY-9999", "W001-WS·2019-D10-GPS-0012"}) {
        const QString number = QString::fromUtf8(n);
        QTest::addRow("code 128 %s", n) << "N_PRINT/N_PRINT4.fr3" << number << QString(number).replace(QStringLiteral("·"), QStringLiteral("."));
        QTest::addRow("qr %s", n) << "N_PRINT/N_PRINT5.fr3" << number << number + QStringLiteral("\n2024\n") + title;
    }
}

// A label holds its archive number whole, as stored, and its code reads back.
void TestReport::labelTextsFitAndCodesDecode()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    QFETCH(QString, symbol);
    auto volumes = table({"AS14", "AS50", "AI01"}, {{number, QStringLiteral("城市轨道交通一号线工程竣工验收文件"), 2024}});
    ReportData data;
    data.addTable(QStringLiteral("TA"), volumes);
    const Template tpl = loadTemplate(templateFile(file));
    const ReportDocument doc = layoutReport(tpl, data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));

    // The number's text, on one line or broken over two, fits its box.
    const auto texts = textItems(doc, 0, number);
    QCOMPARE(int(texts.size()), 1);
    QVERIFY2(!texts[0].clip, qPrintable(number));
    const std::vector<DisplayItem> items = doc.pages[0].items.inFull();
    const DisplayItem *bars = nullptr;
    for (const DisplayItem &i : items)
        if (i.kind == DisplayItem::Kind::Bars)
            bars = &i;
    QVERIFY(bars);
    if (file == u"N_PRINT/N_PRINT4.fr3") {
        QCOMPARE(int(texts[0].lines.size()), 1); // the line under the bars
        QVERIFY(texts[0].rect.top() >= bars->rect.bottom() - 0.01);
        // The template says what the code holds.
        QVERIFY(tpl.name.contains(QStringLiteral("“·”记作“.”")));
    }

    // Printed at 300 dpi, the code alone (with its quiet zone) reads back.
    const double dpi = 300, px = dpi / 25.4;
    const QImage page = renderPage(doc, 0, dpi);
    const QRectF zone = bars->rect.adjusted(-2.5, -1, 2.5, 1);
    const QImage code = page.copy(QRectF(zone.topLeft() * px, zone.size() * px).toRect());
    QCOMPARE(decodeSymbol(code, m_out), symbol);
}

void TestReport::barcodeLabelHoldsTheWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    // Volumes of one series differ only at the end of their titles.
    QTest::newRow("20 characters") << QStringLiteral("城市轨道交通一号线工程竣工验收文件第13卷");
    QTest::newRow("about 40 characters") << QStringLiteral("城市轨道交通一号线工程土建施工、设备安装及系统联调阶段竣工验收文件汇编第13卷");
}

// Under the bar code the volume's title shows whole, on up to two lines inside the label.
void TestReport::barcodeLabelHoldsTheWholeTitle()
{
    QFETCH(QString, title);
    ReportData data;
    data.addTable(QStringLiteral("TA"), table({"AS14", "AS50", "AI01"}, {{"0032-WS·2024-D30-KY-9999", title, 2024}}));
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("N_PRINT/N_PRINT4.fr3"))), data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    const auto texts = textItems(doc, 0, title);
    QCOMPARE(int(texts.size()), 1);
    const DisplayItem &text = texts[0];
    QVERIFY(!text.clip);
    QVERIFY(text.lines.size() <= 2);
    const std::vector<DisplayItem> items = doc.pages[0].items.inFull();
    const DisplayItem *label = nullptr;
    const DisplayItem *bars = nullptr;
    for (const DisplayItem &i : items) {
        if (i.kind == DisplayItem::Kind::Rect && !label)
            label = &i;
        if (i.kind == DisplayItem::Kind::Bars)
            bars = &i;
    }
    QVERIFY(label && bars);
    QVERIFY(label->rect.contains(text.rect));
    QVERIFY(label->rect.contains(bars->rect));
    const auto number = textItems(doc, 0, QStringLiteral("0032-WS·2024-D30-KY-9999"));
    QCOMPARE(int(number.size()), 1);
    QVERIFY(text.rect.top() >= number[0].rect.bottom() - 0.01); // under the bars and their number
}

void TestReport::columnsHoldTheirValuesOnOneLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    for (const char *n : {"0032-WS·2024-D30-BGS-0003", "W001-WS·2019-D10-BGS-9999"})
        QTest::addRow("2015 catalogue: archive number %s", n) << "W_PRINT/W_PRINT4.fr3" << "AS14" << QString::fromUtf8(n);
    // Document numbers as issuing offices write them: issuer, year in 〔〕, serial number.
    for (const char *file : {"W_PRINT/W_PRINT3.fr3", "W_PRINT/W_PRINT4.fr3"})
        for (const char *n : {"市财发〔2024〕14号", "市财发〔2023〕100号"})
            QTest::addRow("%s: document number %s", file, n) << file << "AS01" << QString::fromUtf8(n);
    QTest::newRow("卷内目录一: page range") << "N_PRINT/N_PRINT1.fr3" << "BS03" << "85-120";
    QTest::newRow("卷内目录一: long page range") << "N_PRINT/N_PRINT1.fr3" << "BS03" << "1085-1120";
}

void TestReport::columnsHoldTheirValuesOnOneLine()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, value);
    ReportData data;
    if (file.startsWith(u'W')) {
        const QStringList fields = {"AS07", "AI01", "AI02", "AS14", "AS01", "AS02", "AS50", "AD01", "AI03", "AS13", "AC01"};
        std::vector<QVariant> row = {"W001", 2024, 1, "W001-WS·2024-Y-BGS-0001", QStringLiteral("市财发〔2019〕12号"),
                                     QStringLiteral("市档案局"), kTitles[0], QDate(2024, 1, 1), 3, QString(), 1};
        row[std::size_t(fields.indexOf(field))] = value;
        auto records = std::make_shared<MemoryTable>(fields);
        records->addRow(row);
        data.addTable(QStringLiteral("T"), records);
    } else {
        data.addTable(QStringLiteral("TA"), table({"AS14"}, {{"N001-2024-YJ-0001"}}));
        data.addDetail(QStringLiteral("TB"), QStringLiteral("TA"), [value](int) {
            return table({"BI01", "BS01", "BS02", "BS50", "BD01", "BS03", "BS13"},
                         {{1, "JS-1", QStringLiteral("设计院"), kTitles[0], QDate(2024, 1, 1), value, QString()}});
        });
    }
    data.setVariableCallback(sampleVariables());
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(file)), data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    const auto cells = textItems(doc, 0, value);
    QCOMPARE(int(cells.size()), 1);
    QCOMPARE(int(cells[0].lines.size()), 1);
    QVERIFY(!cells[0].clip);
}

void TestReport::longCodesBreakAtTheirSeparators_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width"); // of the text box, in millimetres
    QTest::newRow("archive number of 24 characters") << QStringLiteral("J001-KJ·2023-D30-DQ-0002") << 12.0;
    QTest::newRow("archive number of 48 characters")
        << QStringLiteral("J0012-WS·2023-D30-BGS-0113-015-JG-03-0113-001-02") << 12.0;
    QTest::newRow("classification number of 23 characters") << QStringLiteral("110101-110102-110103-01") << 14.0;
    QTest::newRow("archive number in a remark")
        << QStringLiteral("见J0012-WS·2023-D30-BGS-0113-015-JG-03-0113-001-02号卷") << 14.0;
}

// A code longer than 16 characters in a box too narrow for it (and wide enough for each piece
// between its separators) breaks after its separators,
// also where the Unicode line breaking holds a mark to the digits after it ("BGS-0113"),
// never inside a run of letters or digits, and every line fits the box.
void TestReport::longCodesBreakAtTheirSeparators()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    const QFont font = makeFont(FontSpec());
    const QFontMetricsF metrics(font);
    const TextLines set = setTextLines(text, font, metrics, width, true);
    QVERIFY(set.lines.size() > 1);
    QCOMPARE(set.lines.join(QString()), text);
    auto inRun = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    for (qsizetype i = 0; i < set.lines.size(); ++i) {
        QVERIFY2(set.widths[std::size_t(i)] <= width, qPrintable(set.lines.join(u'/')));
        if (i > 0)
            QVERIFY2(!inRun(set.lines[i - 1].back()) || !inRun(set.lines[i].front()), qPrintable(set.lines.join(u'/')));
    }
}

void TestReport::picturesBesideTheTemplate()
{
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    QVERIFY(logo.save(m_out.filePath(QStringLiteral("徽标.png"))));
    const QString path = m_out.filePath(QStringLiteral("封面.fr3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(simpleTemplate(QStringLiteral("<title height=\"40\">"
                                          "<rect x=\"0\" y=\"0\" width=\"110\" height=\"40\" lineWidth=\"0.5\" fill=\"#eeeeee\"/>"
                                          "<image x=\"10\" y=\"5\" width=\"40\" height=\"30\" file=\"徽标.png\"/>"
                                          "<image x=\"60\" y=\"5\" width=\"40\" height=\"30\" file=\"没有.png\"/>"
                                          "</title>")).toUtf8());
    f.close();
    const ReportDocument doc = layoutReport(loadTemplate(path), ReportData());
    QCOMPARE(doc.pageCount(), 1);
    QList<DisplayItem::Kind> kinds;
    for (const DisplayItem &i : doc.pages[0].items.inFull())
        kinds << i.kind;
    // The missing picture leaves its place empty.
    QCOMPARE(kinds, (QList<DisplayItem::Kind>{DisplayItem::Kind::Rect, DisplayItem::Kind::Image}));
    QCOMPARE(doc.pages[0].items.inFull()[1].rect, QRectF(20, 15, 40, 30)); // within the page's 10 mm margins
    const QImage page = renderPage(doc, 0, 100);
    QCOMPARE(page.pixelColor(int(40 / 25.4 * 100), int(30 / 25.4 * 100)), QColor(Qt::blue));
}

void TestReport::rendersToImageAndPdf()
{
    addRecords(40); // three pages
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3"))), recordData());
    const QImage image = renderPage(doc, 0, 50);
    QCOMPARE(image.size(), QSize(585, 414)); // A4 landscape at 50 dpi
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    QVERIFY(dark > 2000);
    const QString pdf = m_out.filePath(QStringLiteral("目录.pdf"));
    QVERIFY(writePdf(doc, pdf));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    auto pdfPages = [](const QByteArray &bytes) {
        return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ")
                   + bytes.count("/Type /Page/"));
    };
    QCOMPARE(pdfPages(bytes), doc.pageCount());
    // A printer prints the page range chosen in its dialog.
    QVERIFY(doc.pageCount() >= 3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_out.filePath(QStringLiteral("第2至3页.pdf")));
    applyPageSetup(printer, doc.page);
    printer.setFromTo(2, 3);
    QList<QPair<int, int>> told;
    QVERIFY(printDocument(doc, printer, [&](int printed, int total) {
        told.append({printed, total});
        return true;
    }));
    QFile printed(printer.outputFileName());
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QCOMPARE(pdfPages(printed.readAll()), 2);
    QCOMPARE(told, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    // A print stopped after its first page prints no more and says so.
    printer.setFromTo(0, 0);
    printer.setOutputFileName(m_out.filePath(QStringLiteral("停止.pdf")));
    told.clear();
    QVERIFY(!printDocument(doc, printer, [&](int printed, int total) {
        told.append({printed, total});
        return false;
    }));
    QCOMPARE(told, (QList<QPair<int, int>>{{1, doc.pageCount()}}));
}

void TestReport::unfinishedPrintToAFileLeavesWhatWasThere_data()
{
    QTest::addColumn<QString>("before"); // at the chosen name: nothing, an earlier file, links to a file or to none
    QTest::addColumn<QString>("writer"); // the printer, writePdf, or the preview's 打印 through the print dialog
    QTest::addColumn<int>("stopAfter");  // pages; -1: the last; 0: never
    QTest::addColumn<int>("room");       // bytes the disk takes; 0: enough
    QTest::addColumn<bool>("whole");     // the print is whole and takes the name
    QTest::addColumn<QString>("told");   // what the clerk reads after a failure: %1 the chosen name, %2 the file it leads to
    const QString nothing = QStringLiteral("nothing"), earlier = QStringLiteral("an earlier file"),
                  link = QStringLiteral("a link to a file not there"), linkToEarlier = QStringLiteral("a link to an earlier file"),
                  chain = QStringLiteral("a link to a link to a file not there"),
                  linkAside = QStringLiteral("a link in a folder reached through a link"),
                  linkNowhere = QStringLiteral("a link into a folder not there");
    const QString printer = QStringLiteral("printer"), writePdf = QStringLiteral("writePdf"),
                  dialog = QStringLiteral("print dialog");
    const QString removed = QStringLiteral("文件没有写完，未完成的文件已删除\n%1\n请检查磁盘空间后重新打印。");
    const QString unchanged = QStringLiteral("文件没有写入，原有的文件未改动\n%1\n请检查磁盘空间后重新打印。");
    const QString throughLink = QStringLiteral("%1\n（链接指向 %2）");
    auto linked = [&](const QString &text) { return QString(text).replace(QStringLiteral("%1"), throughLink); };
    const QString notStarted = QStringLiteral("不能打印到文件\n%1\n请检查文件夹存在并可写入，然后重新打印。");
    QTest::newRow("stopped after the first page") << nothing << printer << 1 << 0 << false << QString();
    QTest::newRow("stopped at the last page") << nothing << printer << -1 << 0 << false << QString();
    QTest::newRow("printed whole") << nothing << printer << 0 << 0 << true << QString();
    QTest::newRow("on a disk that fills up") << nothing << printer << 0 << 8192 << false << removed;
    QTest::newRow("over an earlier file, printed whole") << earlier << printer << 0 << 0 << true << QString();
    QTest::newRow("over an earlier file, stopped") << earlier << printer << 1 << 0 << false << QString();
    QTest::newRow("over an earlier file, on a disk that fills up") << earlier << printer << 0 << 8192 << false << unchanged;
    QTest::newRow("through a link, printed whole") << link << printer << 0 << 0 << true << QString();
    QTest::newRow("through a link, stopped") << link << printer << 1 << 0 << false << QString();
    QTest::newRow("through a link, on a disk that fills up") << link << printer << 0 << 8192 << false << linked(removed);
    QTest::newRow("through a link to an earlier file, printed whole") << linkToEarlier << printer << 0 << 0 << true << QString();
    QTest::newRow("through a link to an earlier file, stopped") << linkToEarlier << printer << -1 << 0 << false << QString();
    QTest::newRow("through a link to an earlier file, on a disk that fills up")
        << linkToEarlier << printer << 0 << 8192 << false << linked(unchanged);
    QTest::newRow("through two links, printed whole") << chain << printer << 0 << 0 << true << QString();
    QTest::newRow("through a link in a linked folder, printed whole") << linkAside << printer << 0 << 0 << true << QString();
    QTest::newRow("through a link into a folder not there") << linkNowhere << printer << 0 << 0 << false << linked(notStarted);
    QTest::newRow("written through a link to an earlier file") << linkToEarlier << writePdf << 0 << 0 << true << QString();
    QTest::newRow("written through a link on a disk that fills up") << linkToEarlier << writePdf << 0 << 8192 << false << QString();
    // As the clerk prints: the print dialog's own look at the file comes first.
    QTest::newRow("print dialog, printed whole") << nothing << dialog << 0 << 0 << true << QString();
    QTest::newRow("print dialog, on a disk that fills up") << nothing << dialog << 0 << 8192 << false << removed;
    QTest::newRow("print dialog, over an earlier file, on a disk that fills up") << earlier << dialog << 0 << 8192 << false << unchanged;
    QTest::newRow("print dialog, through a link, printed whole") << link << dialog << 0 << 0 << true << QString();
    QTest::newRow("print dialog, through two links, printed whole") << chain << dialog << 0 << 0 << true << QString();
    QTest::newRow("print dialog, through a link to an earlier file, printed whole")
        << linkToEarlier << dialog << 0 << 0 << true << QString();
    QTest::newRow("print dialog, through a link into a folder not there")
        << linkNowhere << dialog << 0 << 0 << false
        << QPrintDialog::tr("File %1 is not writable.\nPlease choose a different file name.").arg(QStringLiteral("%2"));
}

// A print to a file (the chosen name, or the file its links lead to, each link's text read from
// the link's own folder) takes the name only when whole: one that is stopped (取消 in
// "正在打印...") or cut short by a full disk leaves what was there before, an earlier file as
// it was and a link as a link, and no file of its own, and says what became of the earlier
// file. A whole print holds every page, reads as printed, and has the mode of the file it
// replaces, or a new file's usual mode.
void TestReport::unfinishedPrintToAFileLeavesWhatWasThere()
{
    QFETCH(QString, before);
    QFETCH(QString, writer);
    QFETCH(int, stopAfter);
    QFETCH(int, room);
    QFETCH(bool, whole);
    QFETCH(QString, told);
    addRecords(40);
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3"))), recordData());
    QVERIFY(doc.pageCount() >= 3);
    if (stopAfter < 0)
        stopAfter = doc.pageCount();

    // The links made before the print, each with its text, and the file the chosen name leads to.
    struct Setup {
        QString chosen;
        QString target;
        QList<std::pair<QString, QString>> links;
    };
    const Setup setup = [&]() -> Setup {
        if (before == u"a link to a link to a file not there")
            return {QStringLiteral("链接.pdf"), QStringLiteral("存档/目录.pdf"),
                    {{QStringLiteral("链接.pdf"), QStringLiteral("存档/转交.pdf")}, {QStringLiteral("存档/转交.pdf"), QStringLiteral("目录.pdf")}}};
        if (before == u"a link in a folder reached through a link")
            return {QStringLiteral("捷径/链接.pdf"), QStringLiteral("存档/目录.pdf"),
                    {{QStringLiteral("捷径"), QStringLiteral("存档/本年")}, {QStringLiteral("存档/本年/链接.pdf"), QStringLiteral("../目录.pdf")}}};
        if (before == u"a link into a folder not there")
            return {QStringLiteral("链接.pdf"), QStringLiteral("存档/没有的文件夹/目录.pdf"),
                    {{QStringLiteral("链接.pdf"), QStringLiteral("存档/没有的文件夹/目录.pdf")}}};
        if (before.startsWith(QStringLiteral("a link")))
            return {QStringLiteral("链接.pdf"), QStringLiteral("存档/目录.pdf"), {{QStringLiteral("链接.pdf"), QStringLiteral("存档/目录.pdf")}}};
        return {QStringLiteral("目录.pdf"), QStringLiteral("目录.pdf"), {}};
    }();
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("存档/本年")));
    const QString chosen = folder.filePath(setup.chosen);
    const QString target = folder.filePath(setup.target);
    for (const auto &[name, text] : setup.links)
        QVERIFY(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(folder.filePath(name)).constData()) == 0);
    const QByteArray earlier = "%PDF-1.4\n% 上次打印的目录\n%%EOF\n";
    const bool hadEarlier = before.contains(QStringLiteral("earlier"));
    if (hadEarlier) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
        file.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    }
    const QStringList namesBefore = NamesUnder(folder.path());

    bool printed = false;
    QString said;
    {
        const FullDisk disk{rlim_t(room)};
        QVERIFY(room == 0 || disk.set());
        if (writer == u"writePdf") {
            printed = writePdf(doc, chosen);
        } else if (writer == u"print dialog") {
            QStringList messages;
            PreviewHooks hooks;
            hooks.showError = [&](const QString &message) { messages << message; };
            ReportPreview preview(doc, QStringLiteral("归档文件目录"), nullptr, hooks);
            preview.show();
            QVERIFY(QTest::qWaitForWindowExposed(&preview));
            const PrintToFileAnswer answer(chosen);
            clickTool(preview, QStringLiteral("打印"));
            QVERIFY(answer.answered());
            printed = answer.accepted() && messages.isEmpty();
            // The preview's word on the print, or the dialog's on a file it refused.
            said = answer.accepted() ? messages.join(u'\n') : answer.told().value(answer.told().size() - 1);
        } else {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(chosen);
            applyPageSetup(printer, doc.page);
            printed = printDocument(doc, printer, [&](int pages, int) { return pages != stopAfter; });
            QCOMPARE(printer.outputFileName(), chosen);
            // As the preview tells a failure that was not a stop: a full disk cuts short a
            // print that began; otherwise it could not begin.
            if (!printed && stopAfter == 0)
                said = printFailureText(printer, room > 0);
        }
    }
    QCOMPARE(printed, whole);
    QCOMPARE(said, QString(told).replace(QStringLiteral("%1"), QDir::toNativeSeparators(chosen))
                       .replace(QStringLiteral("%2"), QDir::toNativeSeparators(target)));

    // The chosen name stays what it was: links stay the same links.
    QFile file(target);
    if (!whole) {
        // Nothing of the print is left, beside the name or beside the file the links lead to.
        QCOMPARE(NamesUnder(folder.path()), namesBefore);
        if (hadEarlier) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        }
        return;
    }
    QStringList namesAfter = namesBefore;
    if (!hadEarlier)
        namesAfter << setup.target;
    namesAfter.sort();
    QCOMPARE(NamesUnder(folder.path()), namesAfter);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ")
                 + bytes.count("/Type /Page/")),
             doc.pageCount());
    const QStringList missing = LinesNotInPdfText(doc, PdfText(target));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'|')));
    // The mode of the file replaced, or the one a new file of the user's gets.
    const QString fresh = folder.filePath(QStringLiteral("新文件"));
    QFile probe(fresh);
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.close();
    struct stat written {}, usual {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &usual), 0);
    QCOMPARE(written.st_mode & 07777, hadEarlier ? 0640u : usual.st_mode & 07777);
}

// A print to a file, or a PDF written, whose name leads where the archive keeps its files (a
// link to a stored attachment, or a path through a link and "..") writes nothing there, even
// with no dialog asked before, and the clerk is told as the save dialogs tell it.
void TestReport::printToAFileTheArchiveKeepsIsRefused()
{
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT3.fr3"))), recordData());
    QTemporaryDir folder;
    const QDir base(folder.path());
    QVERIFY(base.mkpath(QStringLiteral("程序/W_UPFILE")) && base.mkpath(QStringLiteral("程序/W_PRINT")));
    const QString stored = base.filePath(QStringLiteral("程序/W_UPFILE/7"));
    QFile file(stored);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n% 档案的附件\n%%EOF\n");
    file.close();
    QVERIFY(QFile::link(stored, base.filePath(QStringLiteral("附件.pdf"))));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("程序/W_PRINT")), base.filePath(QStringLiteral("模板"))));
    const int owner = 0;
    db::GuardedFiles::guardFolders(&owner, {base.filePath(QStringLiteral("程序/W_UPFILE"))});
    const auto release = qScopeGuard([&owner] { db::GuardedFiles::release(&owner); });
    const QStringList namesBefore = NamesUnder(folder.path());

    for (const QString &chosen : {base.filePath(QStringLiteral("附件.pdf")), base.filePath(QStringLiteral("模板/../W_UPFILE/8.pdf"))}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(chosen);
        applyPageSetup(printer, doc.page);
        QVERIFY(!printDocument(doc, printer));
        const QString said = printFailureText(printer, false);
        QVERIFY2(said.startsWith(QStringLiteral("不能保存到档案的附件：")), qPrintable(said));
        QVERIFY(!writePdf(doc, chosen));
    }
    QCOMPARE(NamesUnder(folder.path()), namesBefore);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-1.4\n% 档案的附件\n%%EOF\n"));
}

void TestReport::pagesPaintAsTheirItems_data()
{
    QTest::addColumn<QString>("file"); // a delivered template, or none for the bands below
    QTest::addColumn<QString>("bands");
    QTest::newRow("归档文件目录") << "W_PRINT/W_PRINT3.fr3" << QString(); // headings on every page, rows that grow, page counts
    QTest::newRow("卷内目录一") << "N_PRINT/N_PRINT1.fr3" << QString();   // ruled lines to the foot, numbers restarting
    QTest::newRow("一维码") << "N_PRINT/N_PRINT4.fr3" << QString();       // bar codes three across
    QTest::newRow("二维码") << "N_PRINT/N_PRINT5.fr3" << QString();
    // The heading's items stand where the rows' do and differ from them in one thing each:
    // line width, frame and fill, a page count's alignment, a text's colour, picture, bar code.
    const auto picture = [](QRgb colour) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(png.toBase64());
    };
    const QString band = QStringLiteral(
        "<line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\" width=\"%1\"/>"
        "<rect x=\"0\" y=\"1\" width=\"40\" height=\"10\" lineWidth=\"%2\" %3/>"
        "<text x=\"40\" y=\"1\" width=\"40\" height=\"10\" align=\"%4\">共[TOTALPAGES]页</text>"
        "<text x=\"150\" y=\"1\" width=\"20\" height=\"10\" color=\"%5\">%6</text>"
        "<image x=\"80\" y=\"1\" width=\"10\" height=\"10\">%7</image>"
        "<barcode x=\"90\" y=\"1\" width=\"60\" height=\"10\" type=\"code128\">%8</barcode>");
    QTest::newRow("items alike but for one thing")
        << QString()
        << QStringLiteral("<pageHeader height=\"12\">%1</pageHeader><data alias=\"T\" height=\"12\">%2</data>")
               .arg(band.arg("1", "0.8", "fill=\"#cccccc\"", "right", "#ff0000", QStringLiteral("甲"),
                             picture(qRgb(255, 0, 0)), "B2"),
                    band.arg("0.2", "0.2", QString(), "left", "#000000", "[T.AS02]", picture(qRgb(0, 0, 255)),
                             "[T.AS14]"));
}

// A page keeps the items its bands share once and places them per band: painted, every page
// is the same picture as the items the layout made for it, each painted from a document of
// its own, so that nothing it shows can come from another item.
void TestReport::pagesPaintAsTheirItems()
{
    QFETCH(QString, file);
    QFETCH(QString, bands);
    const bool volumes = file.startsWith(u'N');
    ReportData data;
    if (!bands.isEmpty()) {
        data.addTable(QStringLiteral("T"), table({"AS02", "AS14"}, {{QStringLiteral("甲"), "A1"}, {QStringLiteral("甲"), "A1"}}));
    } else if (volumes) {
        data = volumeData();
    } else {
        addRecords(40);
        data = recordData();
    }
    struct Placed {
        std::vector<DisplayItem> items;
        QPointF origin;
    };
    std::vector<std::vector<Placed>> made; // per page, the bands as the layout made them
    ReportDocument doc;
    LayoutOptions options;
    options.bandPlaced = [&](const std::vector<DisplayItem> &items, QPointF origin) {
        made.resize(std::size_t(doc.pageCount()));
        made.back().push_back({items, origin});
    };
    layoutReport(bands.isEmpty() ? loadTemplate(templateFile(file)) : parse(simpleTemplate(bands)), data, doc, options);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() > 0);
    QCOMPARE(int(made.size()), doc.pageCount());

    constexpr double dpi = 100;
    const double pxPerMm = dpi / 25.4;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const PageDisplay &page = doc.pages[std::size_t(p)];
        const QImage compact = renderPage(doc, p, dpi);
        QImage alone(compact.size(), compact.format());
        alone.setDotsPerMeterX(compact.dotsPerMeterX());
        alone.setDotsPerMeterY(compact.dotsPerMeterY());
        alone.fill(Qt::white);
        QPainter painter(&alone);
        std::size_t items = 0;
        for (const Placed &band : made[std::size_t(p)]) {
            for (const DisplayItem &item : band.items) {
                ReportDocument single;
                single.page = doc.page;
                single.fonts = doc.fonts;
                single.addPage(page.number);
                single.pages.back().total = page.total;
                single.pages.back().items.addBand({item}, band.origin);
                paintPage(painter, single, 0, pxPerMm);
                ++items;
            }
        }
        painter.end();
        QCOMPARE(page.items.size(), items);
        QVERIFY2(compact == alone, qPrintable(QString::number(p)));
    }
}

// A column repeating its value, changing it for one of the same length, a shorter one or
// none: every row shows its own, on every page.
void TestReport::repeatedTextsStayWithTheirRows()
{
    const QStringList values = {QStringLiteral("办公室"), QStringLiteral("办公室"), QStringLiteral("财务科"),
                                QStringLiteral("办公"),   QStringLiteral("办公室"), QString(),
                                QStringLiteral("办公室")};
    QList<QVariantList> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({values[i % values.size()]});
    ReportData data;
    data.addTable(QStringLiteral("T"), table({"AS02"}, rows));
    const Template t = parse(simpleTemplate(
        QStringLiteral("<pageHeader height=\"10\"><text x=\"0\" y=\"0\" width=\"60\" height=\"10\">名单</text>"
                       "<text x=\"60\" y=\"0\" width=\"60\" height=\"10\">第 [PAGE] 页</text></pageHeader>"
                       "<data alias=\"T\" height=\"10\"><text x=\"0\" y=\"0\" width=\"60\" height=\"10\" frame=\"all\">[T.AS02]</text>"
                       "<text x=\"60\" y=\"0\" width=\"20\" height=\"10\" frame=\"all\">[LINE]</text></data>"),
        QStringLiteral("<page width=\"210\" height=\"100\"/>")));
    const ReportDocument doc = layoutReport(t, data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() >= 4);
    QStringList printed, expected;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QStringList texts = doc.pageTexts(p);
        QCOMPARE(texts.mid(0, 2), (QStringList{QStringLiteral("名单"), QStringLiteral("第 %1 页").arg(p + 1)}));
        printed += texts.mid(2);
    }
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!values[i % values.size()].isEmpty())
            expected << values[i % values.size()];
        expected << QString::number(i + 1);
    }
    QCOMPARE(printed, expected);
}

void TestReport::dataSetIsNotMoved()
{
    addRecords(10);
    m_records->setRecNo(4);
    int scrolls = 0;
    connect(m_records.get(), &db::Query::afterScroll, this, [&] { ++scrolls; });
    layoutReport(loadTemplate(templateFile(QStringLiteral("W_PRINT/W_PRINT1.fr3"))), recordData());
    QCOMPARE(m_records->recNo(), 4);
    QCOMPARE(scrolls, 0);
}

void TestReport::gridPrinterPrintsWhatTheGridShows()
{
    addRecords(60);
    DbGrid grid;
    grid.setDataSet(m_records.get());
    grid.addColumn("AS14", QStringLiteral("档号"))->setWidth(160);
    grid.addColumn("AS02", QStringLiteral("责任者"))->setVisible(false);
    grid.addColumn("AC01", QStringLiteral("密级"))->setPickEntries({"1", "2", "3"}, {QStringLiteral("公开"), QStringLiteral("内部"), QStringLiteral("秘密")});
    grid.addColumn("AS50", QStringLiteral("题名"))->setWidth(300);
    grid.addColumn("AI03", QStringLiteral("页数"))->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    grid.applyTitleSort(0); // 档号 descending: the printout follows the grid's order

    const GridReport r = buildGridReport(grid, QStringLiteral("文书档案"));
    const ReportDocument doc = layoutReport(r.tpl, r.data);
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() >= 2);
    const QStringList first = doc.pageTexts(0);
    QCOMPARE(first.mid(0, 5), (QStringList{QStringLiteral("文书档案"), QStringLiteral("档号"), QStringLiteral("密级"),
                                           QStringLiteral("题名"), QStringLiteral("页数")}));
    QCOMPARE(first.at(5), QStringLiteral("W001-2024-YJ-BGS-0060"));
    QCOMPARE(first.at(6), QStringLiteral("秘密"));
    QVERIFY(!first.join(u' ').contains(QStringLiteral("市档案局"))); // hidden column
    QVERIFY(first.contains(QStringLiteral("第 1 页 共 %1 页").arg(doc.pageCount())));
    const QStringList last = doc.pageTexts(doc.pageCount() - 1);
    QVERIFY(last.contains(QStringLiteral("档号"))); // titles repeat
    QVERIFY(last.contains(grid.footerText(4)));
    QCOMPARE(grid.footerText(4), QStringLiteral("240"));
}

void TestReport::gridPrintoutFitsThePaper_data()
{
    QTest::addColumn<int>("codeColumns");
    QTest::addColumn<int>("remarkRow");    // the row whose 备注 is long, of 200
    QTest::addColumn<int>("remarkLength"); // in CJK characters; the other rows' are short
    QTest::addColumn<bool>("codesWhole"); // whether the page holds the codes on one line
    // A type that prints the long remark whole exists, though not the largest in which the
    // rows print as long as the plainly scaled columns (which cut the remark too).
    QTest::newRow("a remark taller than a page in plain widths") << 8 << 0 << 250 << true;
    // The long remark is in none of the evenly spaced rows a printout's length is judged by.
    QTest::newRow("a long remark between the judged rows") << 8 << 1 << 250 << true;
    QTest::newRow("a long remark at the end") << 8 << 199 << 250 << true;
    // Even 2 mm type does not hold the codes on one line in a portrait page: every column
    // still gets a character's width.
    QTest::newRow("more codes than a portrait page holds") << 15 << -1 << 0 << false;
}

// Grid printouts scaled to a portrait page's width (as the combined query prints) over a
// grid of code columns and a remark: nothing is cut, past the printable width or under 2 mm,
// every column holds a character, and the codes stay whole where the page can hold them.
void TestReport::gridPrintoutFitsThePaper()
{
    QFETCH(int, codeColumns);
    QFETCH(int, remarkRow);
    QFETCH(int, remarkLength);
    QFETCH(bool, codesWhole);
    const QString cjk = QStringLiteral("档案管理系统文件资料整理归档保管利用");
    auto field = [](int column) { return QStringLiteral("AS%1").arg(column, 2, 10, QChar(u'0')); };
    m_db = std::make_unique<TestDatabase>();
    QString longRemark;
    while (longRemark.size() < remarkLength)
        longRemark += cjk.at(longRemark.size() % cjk.size());
    QStringList codes;
    for (int i = 0; i < 200; ++i) {
        QVariantMap m;
        for (int c = 1; c <= codeColumns; ++c) {
            m.insert(field(c), QStringLiteral("W%1-2024-%2").arg(c % 10).arg(i, 4, 10, QChar(u'0')));
            codes << m.value(field(c)).toString();
        }
        m.insert(QStringLiteral("AS50"), i == remarkRow ? longRemark : QStringLiteral("复印件,原件存档案馆"));
        m_db->insert(QStringLiteral("W_A"), m);
    }
    m_records = std::make_unique<db::Query>(&m_db->connection());
    m_records->setSql(QStringLiteral("select * from W_A a where 1=1 order by AIID"));
    m_records->open();
    DbGrid grid;
    grid.setDataSet(m_records.get());
    for (int c = 1; c <= codeColumns; ++c)
        grid.addColumn(field(c).toLatin1(), QStringLiteral("编号%1").arg(c))->setWidth(100);
    grid.addColumn("AS50", QStringLiteral("备注"))->setWidth(60);
    GridPrintOptions options;
    options.heading = QStringLiteral("文件信息");
    options.fitToPageWidth = true;

    const GridReport r = buildGridReport(grid, options);
    QCOMPARE(r.tpl.page.width, 210.0);
    const ReportDocument doc = layoutReport(r.tpl, r.data);
    QVERIFY(doc.pageCount() > 0);
    const QString fault = GridPrintoutFault(doc, codesWhole ? codes : QStringList());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    if (remarkRow >= 0) { // the long remark is there to its end
        int shown = 0;
        for (int p = 0; p < doc.pageCount(); ++p)
            shown += int(textItems(doc, p, longRemark).size());
        QCOMPARE(shown, 1);
    }
}

void TestReport::hostileTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("picture"); // what the template's picture file is made as
    QTest::addColumn<int>("rows");        // rows of data "T"
    QTest::addColumn<int>("maxItems");    // 0: the layout's own budget
    QTest::addColumn<QString>("refused"); // what the loader says, when it refuses
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("said");    // what the layout says
    QTest::addColumn<int>("printed");     // rows printed; -1: not counted

    const QByteArray head = "<report format=\"tolm-report\" version=\"1\"><page width=\"210\" height=\"297\"/>";
    const QByteArray tail = "</report>";
    auto nested = [&](int levels) {
        return head + QByteArray("<data alias=\"T\" height=\"1\">").repeated(levels) + QByteArray("</data>").repeated(levels) + tail;
    };
    const QByteArray cell = "<text x=\"0\" y=\"0\" width=\"60\" height=\"5\">[T.AS14]</text>";
    const QByteArray picture = "<title height=\"40\"><image x=\"0\" y=\"0\" width=\"40\" height=\"30\" file=\"%1\"/></title>";
    const int complete = int(LayoutEnd::Complete);

    QTest::newRow("100 000 nested bands (3.4 MB)") << nested(100000) << "" << 0 << 0 << "数据区嵌套超过 16 层" << 0 << 0 << "" << -1;
    QTest::newRow("17 nested bands") << nested(17) << "" << 0 << 0 << "数据区嵌套超过 16 层" << 0 << 0 << "" << -1;
    QTest::newRow("16 nested bands over 60 rows")
        << nested(16) << "" << 60 << 0 << "" << complete << 1 << "数据别名 T 不是 T 的明细" << 0;
    QTest::newRow("four nested bands over 60 rows (530 bytes)")
        << head + "<data alias=\"T\" height=\"5\">" + cell + "<data alias=\"T\" height=\"5\">" + cell
               + "<data alias=\"T\" height=\"5\">" + cell + "<data alias=\"T\" height=\"5\">" + cell
               + "</data></data></data></data>" + tail
        << "" << 60 << 0 << "" << complete << 2 << "数据别名 T 不是 T 的明细" << 60;
    QTest::newRow("a page per row past the page limit")
        << head + "<data alias=\"T\" height=\"5\" newPagePerRow=\"true\">" + cell + "</data>" + tail << "" << kPageLimit + 1
        << 0 << "" << int(LayoutEnd::PageLimit) << kPageLimit << "超过 50 页" << kPageLimit;
    QTest::newRow("display items past the budget")
        << head + "<data alias=\"T\" height=\"5\">" + cell.repeated(300) + "</data>" + tail << "" << 60 << 5000 << ""
        << int(LayoutEnd::ItemLimit) << 1 << "超过 5000 个图文元素" << -1;
    auto placeholder = [&](const QByteArray &inner) {
        return head + "<data alias=\"T\" height=\"5\"><text x=\"0\" y=\"0\" width=\"60\" height=\"5\">题名: [" + inner
               + "]</text>" + cell + "</data>" + tail;
    };
    QTest::newRow("a name of 100 000 characters")
        << placeholder(QByteArray(100000, 'A')) << "" << 60 << 0 << "占位符 [AAAAAAAAAAAAAAAAAAA…] 太长" << 0 << 0 << "" << -1;
    QTest::newRow("a field of 100 000 characters")
        << placeholder("T." + QByteArray(100000, 'A')) << "" << 60 << 0 << "太长(超过 64 个字符)" << 0 << 0 << "" << -1;
    QTest::newRow("a format of 100 000 characters")
        << placeholder("T.AS14|" + QByteArray(100000, 'y')) << "" << 60 << 0 << "太长" << 0 << 0 << "" << -1;
    QTest::newRow("a name of 64 characters, printed and said")
        << placeholder(QByteArray(64, 'A')) << "" << 60 << 0 << "" << complete << 2 << "未知的变量" << 60;
    QTest::newRow("picture that is a FIFO") << head + QByteArray(picture).replace("%1", "pipe.png") + tail << "fifo" << 0 << 0 << ""
                                           << complete << 1 << "" << -1;
    QTest::newRow("picture larger than 64 MB") << head + QByteArray(picture).replace("%1", "big.png") + tail << "big" << 0 << 0
                                              << "" << complete << 1 << "" << -1;
    QTest::newRow("picture that is a device") << head + QByteArray(picture).replace("%1", "/dev/zero") + tail << "" << 0 << 0 << ""
                                             << complete << 1 << "" << -1;
}

// Templates made to hang, crash or exhaust the program are refused when read, or laid out
// within the layout's limits (here a page limit of kPageLimit, so that the case past it stays
// small). The layout's progress calls bound each case's work: a case that needs far more of
// them than its pages fails rather than running on.
void TestReport::hostileTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, picture);
    QFETCH(int, rows);
    QFETCH(int, maxItems);
    QFETCH(QString, refused);
    QFETCH(int, end);
    QFETCH(int, pages);
    QFETCH(QString, said);
    QFETCH(int, printed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("W_PRINT3.fr3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    if (picture == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    if (picture == u"big") {
        QFile big(dir.filePath(QStringLiteral("big.png")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(65 * 1024 * 1024)); // sparse: nothing written
    }

    Template tpl;
    try {
        tpl = loadTemplate(path);
        QVERIFY2(refused.isEmpty(), "not refused");
    } catch (const TemplateError &e) {
        QVERIFY2(!refused.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(refused), qPrintable(e.message()));
        return;
    }

    auto t = std::make_shared<MemoryTable>(QStringList{"AS14"});
    for (int i = 0; i < rows; ++i)
        t->addRow({QStringLiteral("W001-2024-%1").arg(i)});
    ReportData data;
    data.addTable(QStringLiteral("T"), t);
    LayoutOptions options;
    options.maxPages = kPageLimit;
    if (maxItems > 0)
        options.maxItems = maxItems;
    int calls = 0;
    options.progress = [&](int) { return ++calls < 2 * options.maxPages; };
    const ReportDocument doc = layoutReport(tpl, data, options);
    QCOMPARE(int(doc.end), end);
    QCOMPARE(doc.pageCount(), pages);
    qsizetype items = 0;
    for (const PageDisplay &p : doc.pages)
        items += qsizetype(p.items.size());
    QVERIFY(doc.pageCount() <= options.maxPages);
    QVERIFY(items <= options.maxItems);
    QStringList messages;
    for (const LayoutIssue &i : doc.issues)
        messages << i.message;
    messages << doc.stopMessage;
    QVERIFY2(said.isEmpty() ? doc.issues.empty() && doc.stopMessage.isEmpty() : messages.join(u'\n').contains(said),
             qPrintable(messages.join(u'\n')));
    if (end != int(LayoutEnd::Complete))
        QVERIFY(doc.stopMessage.contains(QDir::toNativeSeparators(path)));
    if (!picture.isEmpty() || xml.contains("/dev/zero")) {
        // The picture that cannot be read leaves its place empty.
        for (const DisplayItem &i : doc.pages[0].items.inFull())
            QVERIFY(i.kind != DisplayItem::Kind::Image);
    }
    if (printed >= 0) {
        int n = 0;
        for (int p = 0; p < doc.pageCount(); ++p)
            for (const QString &text : doc.pageTexts(p))
                n += text.startsWith(QStringLiteral("W001-2024-"));
        QCOMPARE(n, printed);
    }
}

void TestReport::layoutReportsProgressAndCanBeCancelled()
{
    auto rows = table({"AS14"}, {});
    for (int i = 0; i < 3000; ++i)
        rows->addRow({QStringLiteral("W001-2024-%1").arg(i)});
    ReportData data;
    data.addTable(QStringLiteral("T"), rows);

    // Cancelled after the third page: the pages so far stay, nothing more is laid out.
    const Template list = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"10\"><text x=\"0\" y=\"0\" width=\"60\" height=\"10\">[T.AS14]</text></data>")));
    QList<int> finished;
    LayoutOptions options;
    options.progress = [&](int pages) {
        finished << pages;
        return pages < 3;
    };
    ReportDocument doc = layoutReport(list, data, options);
    QCOMPARE(doc.end, LayoutEnd::Cancelled);
    QCOMPARE(finished, (QList<int>{1, 2, 3}));
    QVERIFY(doc.pageCount() <= 4);
    QVERIFY(doc.stopMessage.isEmpty());

    // Rows that all land on one page still report now and then, so that a cancel is heard.
    const Template flat = parse(simpleTemplate(QStringLiteral(
        "<data alias=\"T\" height=\"0\"><text x=\"0\" y=\"0\" width=\"60\" height=\"10\">[T.AS14]</text></data>")));
    finished.clear();
    options.progress = [&](int pages) {
        finished << pages;
        return finished.size() < 5;
    };
    doc = layoutReport(flat, data, options);
    QCOMPARE(doc.end, LayoutEnd::Cancelled);
    QCOMPARE(finished, (QList<int>{0, 0, 0, 0, 0}));

    // Left alone it finishes.
    options.progress = {};
    doc = layoutReport(list, data, options);
    QCOMPARE(doc.end, LayoutEnd::Complete);
    QCOMPARE(pageOf(doc, QStringLiteral("W001-2024-2999")), doc.pageCount() - 1);
}

void TestReport::defaultTemplatesOverSampleRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("onFirstPage");
    QTest::newRow("收文处理单") << "W_PRINT/W_PRINT1.fr3" << QStringList{QStringLiteral("收文处理单"), QStringLiteral("拟办意见"), QStringLiteral("市档案局"), QStringLiteral("公开")};
    QTest::newRow("发文处理单") << "W_PRINT/W_PRINT2.fr3" << QStringList{QStringLiteral("发文处理单"), QStringLiteral("签发"), QStringLiteral("办公室")};
    QTest::newRow("归档文件目录") << "W_PRINT/W_PRINT3.fr3" << QStringList{QStringLiteral("件号"), QStringLiteral("W001-2024-YJ-BGS-0001").mid(0, 0) + QStringLiteral("1")};
    QTest::newRow("归档文件目录(2015版)") << "W_PRINT/W_PRINT4.fr3" << QStringList{QStringLiteral("序号"), QStringLiteral("W001-2024-YJ-BGS-0001"), QStringLiteral("内部")};
    QTest::newRow("归档文件目录封面") << "W_PRINT/W_PRINT5.fr3" << QStringList{QStringLiteral("归档文件目录"), QStringLiteral("2024"), QStringLiteral("永久"), QStringLiteral("办公室")};
    QTest::newRow("卷内目录一") << "N_PRINT/N_PRINT1.fr3" << QStringList{QStringLiteral("卷内目录"), QStringLiteral("JS-1-1"), QStringLiteral("20240101")};
    QTest::newRow("卷内目录二") << "N_PRINT/N_PRINT2.fr3" << QStringList{QStringLiteral("密级"), QStringLiteral("公开"), QStringLiteral("3")};
    QTest::newRow("案卷封面") << "N_PRINT/N_PRINT3.fr3" << QStringList{QStringLiteral("案卷封面"), QStringLiteral("N001-2024-YJ-0001"), QStringLiteral("市建设局"), QStringLiteral("2024年1月5日 至 2024年6月30日"), QStringLiteral("58")};
    QTest::newRow("一维码") << "N_PRINT/N_PRINT4.fr3" << QStringList{QStringLiteral("N001-2024-YJ-0001"), QStringLiteral("城市轨道交通一号线工程竣工验收文件(土建施工、设备安装、系统联调及试运行阶段)")}; // the title whole
    QTest::newRow("二维码") << "N_PRINT/N_PRINT5.fr3" << QStringList{QStringLiteral("N001-2024-YJ-0002"), QStringLiteral("2024年")};
}

// Every delivered template over sample rows, without a fault. With TOLM_REPORT_DUMP set to a
// folder, the pages are also written there as PDF and PNG to be looked at.
void TestReport::defaultTemplatesOverSampleRows()
{
    QFETCH(QString, file);
    QFETCH(QStringList, onFirstPage);
    const bool volumes = file.startsWith(u'N');
    if (!volumes)
        addRecords(23);
    const ReportDocument doc = layoutReport(loadTemplate(templateFile(file)), volumes ? volumeData() : recordData());
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    const QStringList texts = doc.pageTexts(0);
    for (const QString &t : onFirstPage)
        QVERIFY2(texts.contains(t), qPrintable(t + QStringLiteral(" / ") + texts.join(u'|')));
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const DisplayItem &i : doc.pages[std::size_t(p)].items.inFull())
            QVERIFY2(!i.clip || i.kind != DisplayItem::Kind::Text || !i.lines.empty(), "clipped text");
    const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP");
    if (!dump.isEmpty()) {
        QDir().mkpath(dump);
        const QString base = QDir(dump).filePath(QFileInfo(file).completeBaseName());
        QVERIFY(writePdf(doc, base + QStringLiteral(".pdf")));
        renderPage(doc, 0, 100).save(base + QStringLiteral(".png"));
    }
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
