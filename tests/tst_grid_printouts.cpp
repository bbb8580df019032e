#include "core/report_services.h"
#include "db/dates.h"
#include "lending/borrow_ledger.h"
#include "longest_values.h"
#include "pdf_text.h"
#include "print_to_file_answer.h"
#include "program_fixture.h"
#include "query/AB_query.h"
#include "report/grid_printer.h"
#include "report/report_document.h"
#include "report/report_painter.h"
#include "report/report_preview.h"
#include "scoped_report_presenter.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "user_input.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// A copy of a printout's PDF, named by the test row, in the folder TOLM_REPORT_DUMP names.
void keepForLooking(const QString &pdf)
{
    if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); !dump.isEmpty()) {
        const QString copy = QDir(dump).filePath(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        QDir().mkpath(dump);
        QFile::remove(copy);
        QFile::copy(pdf, copy);
    }
}

// The button of one of the preview's commands.
QToolButton *toolButtonOf(const report::ReportPreview &preview, QAction *action)
{
    for (QToolBar *bar : preview.findChildren<QToolBar *>())
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            return button;
    return nullptr;
}

} // namespace

// The grid printouts of the loan ledgers and the combined query, as the windows print them,
// over values of every length.
class TestGridPrintouts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyValueOfEveryRowPrints_data();
    void everyValueOfEveryRowPrints();
    void shortValuesPrintWhole_data();
    void shortValuesPrintWhole();
    void codesAmongTextsPrintWhole_data();
    void codesAmongTextsPrintWhole();
    void turnedPagePrintsItsOwnLayout_data();
    void turnedPagePrintsItsOwnLayout();

private:
    // Makes `rows` loans of one record (item) for a ledger, or `rows` items of one volume for
    // the combined query, of `values`, and prints them from the window as a clerk does: the
    // printout in m_printed, the printed grid in m_grid; `whole` gets the values that print
    // whole.
    void printRows(const QString &printout, Category category, const QString &values, int rows, QStringList &whole);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<Tfrm_borrow_ledger> m_ledger;
    std::unique_ptr<Tfrm_AB_query> m_query;
    DbGrid *m_grid = nullptr;
    report::ReportDocument m_printed;
};

void TestGridPrintouts::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights = UserRights();
    g.UserRights.irprint = 1;
    g.UserRights.irborrow = 1;
}

void TestGridPrintouts::cleanup()
{
    m_grid = nullptr;
    m_ledger.reset();
    m_query.reset();
    m_printed = {};
    StopProgram(m_db, m_dm);
}

void TestGridPrintouts::everyValueOfEveryRowPrints_data()
{
    QTest::addColumn<QString>("printout");
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("pages"); // at most
    // The ledger's 31 loans of one record (item): "打印表格数据" as the first grid printout of
    // the run (portrait), and "打印" (landscape). The combined query's 6 items of one volume.
    // At full length a portrait page holds a loan's texts only in columns a character or two
    // wide: a loan takes about a page, and in the ledger of 会计 with its 25 columns, whose
    // dates and codes leave its texts a character a line, about three. Usual values on a
    // portrait page keep their short values, codes and titles' starts whole in the smallest
    // type, their archive numbers and titles on a few lines.
    const char *portrait = "ledger, print table (portrait)";
    const char *itemPortrait = "item ledger, print table (portrait)";
    const char *landscape = "ledger, print (landscape)";
    const char *itemLandscape = "item ledger, print (landscape)";
    const QList<std::tuple<const char *, Category, QList<int>>> printouts = {
        // usual values, full length, a 100-character address, a sparse row
        {portrait, Category::W, {2, 31, 3, 2}},
        {portrait, Category::Z, {2, 31, 3, 2}},
        {portrait, Category::X, {3, 98, 3, 1}},
        {portrait, Category::Y, {2, 11, 2, 2}},
        {itemPortrait, Category::N, {1, 11, 2, 2}},
        {itemPortrait, Category::O, {2, 11, 2, 2}},
        {landscape, Category::W, {2, 8, 2, 2}},
        {landscape, Category::Z, {2, 8, 2, 2}},
        {landscape, Category::X, {2, 8, 2, 2}},
        {landscape, Category::Y, {2, 8, 2, 2}},
        {itemLandscape, Category::N, {2, 7, 2, 2}},
        {itemLandscape, Category::O, {2, 7, 2, 2}},
        {"combined query", Category::N, {1, 3, 1, 1}},
        {"combined query", Category::O, {1, 3, 1, 1}},
    };
    const QStringList values = {QStringLiteral("usual values"), QStringLiteral("full length"),
                                QStringLiteral("100-character address"), QStringLiteral("sparse row")};
    for (const auto &[printout, category, pages] : printouts)
        for (int i = 0; i < values.size(); ++i)
            QTest::addRow("%s %c, %s", printout, categoryPrefix(category).toLatin1(), qPrintable(values[i]))
                << QString::fromUtf8(printout) << category << values[i] << pages[i];
}

// The grid printouts of the loan ledger and the combined query keep every value of every
// row on the paper, however long a row: read down each column, page after page, the cells
// give every text whole and in order (a row taller than a page goes on on the next page
// under the column titles), dates, numbers and archive numbers on one line, nothing outside
// the printable area, no type under 2 mm, nothing said about the content; the saved PDF reads
// back every line; and the printout takes no more pages than it needs.
void TestGridPrintouts::everyValueOfEveryRowPrints()
{
    QFETCH(QString, printout);
    QFETCH(Category, category);
    QFETCH(QString, values);
    QFETCH(int, pages);
    ScriptedPresenter boxes;
    QStringList whole;
    printRows(printout, category, values, printout.contains(QStringLiteral("ledger")) ? 31 : 6, whole);
    if (QTest::currentTestFailed())
        return;
    DbGrid *grid = m_grid;
    const report::ReportDocument &doc = m_printed;
    const QString pdf = QDir(m_db->folder()).filePath(QStringLiteral("表格.pdf"));
    QVERIFY(report::writePdf(doc, pdf));
    keepForLooking(pdf);
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    const QString fault = GridPrintoutFault(doc, whole);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString missing = CellTextNotPrinted(doc, *grid);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY2(doc.pageCount() <= pages, qPrintable(QStringLiteral("%1 pages").arg(doc.pageCount())));

    const QString text = PdfText(pdf);
    const QStringList unread = LinesNotInPdfText(doc, text);
    QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("not in the PDF's text: %1").arg(unread.join(u'|'))));
    for (const QString &value : std::as_const(whole))
        QVERIFY2(text.contains(value), qPrintable(value));
}

void TestGridPrintouts::shortValuesPrintWhole_data()
{
    QTest::addColumn<QString>("printout");
    QTest::addColumn<Category>("category");
    QTest::addColumn<int>("rows");
    // Usual values, or usual values of loans not yet returned (their 实际归还日期 empty).
    QTest::addColumn<QString>("values");
    // The values of up to this many characters print whole.
    QTest::addColumn<int>("wholeUpTo");
    // Whether every column title has its first two characters on its first line.
    QTest::addColumn<bool>("titleStarts");
    // Landscape printouts keep every value of up to six characters whole, and every title's
    // start. A portrait page holds the columns of the ledgers in the smallest type with their
    // dates, numbers and codes whole, and values of one or two characters (公开, 归还); values
    // of four and three characters and, in the ledger of 会计 with its 25 columns, some
    // titles' starts give way.
    const char *usual = "usual values";
    const char *onLoan = "usual values on loan";
    const char *portrait = "ledger, print table (portrait)";
    const char *itemPortrait = "item ledger, print table (portrait)";
    const char *landscape = "ledger, print (landscape)";
    const char *itemLandscape = "item ledger, print (landscape)";
    const char *query = "combined query";
    const QList<std::tuple<const char *, Category, int, const char *, int, bool>> printouts = {
        {portrait, Category::W, 4, usual, 2, true},
        {portrait, Category::Z, 4, usual, 2, true},
        {portrait, Category::X, 4, usual, 2, false},
        {portrait, Category::Y, 4, usual, 2, true},
        {itemPortrait, Category::N, 4, usual, 6, true},
        {itemPortrait, Category::O, 4, usual, 6, true},
        {landscape, Category::W, 4, usual, 6, true},
        {landscape, Category::W, 4, onLoan, 6, true},
        {landscape, Category::Z, 4, usual, 6, true},
        {landscape, Category::X, 4, usual, 6, true},
        {landscape, Category::Y, 4, usual, 6, true},
        {itemLandscape, Category::N, 4, usual, 6, true},
        {itemLandscape, Category::N, 4, onLoan, 6, true},
        {itemLandscape, Category::O, 4, usual, 6, true},
        {query, Category::N, 3, usual, 6, true},
        {query, Category::O, 3, usual, 6, true},
        {query, Category::N, 7, usual, 6, true},
        {query, Category::O, 7, usual, 6, true},
    };
    for (const auto &[printout, category, rows, values, wholeUpTo, titleStarts] : printouts)
        QTest::addRow("%s %c, %d rows, %s", printout, categoryPrefix(category).toLatin1(), rows, values)
            << QString::fromUtf8(printout) << category << rows << QString::fromUtf8(values) << wholeUpTo << titleStarts;
}

// A few rows of usual values print on one page with their dates, numbers and codes of up to 16
// characters whole on one line ("市档发〔2023〕3号", "库房2-1排"; a code among others that
// are texts too), their short values (a name, a state, a code's name) whole and the titles'
// starts on their first lines as far as the page has room, as the widths give it; no value is
// broken inside a number, and no title is one character a line beside a column with room to
// spare. Every value is still on the paper, and the saved PDF reads back each short text that
// prints on one line.
void TestGridPrintouts::shortValuesPrintWhole()
{
    QFETCH(QString, printout);
    QFETCH(Category, category);
    QFETCH(int, rows);
    QFETCH(QString, values);
    QFETCH(int, wholeUpTo);
    QFETCH(bool, titleStarts);
    ScriptedPresenter boxes;
    QStringList whole;
    printRows(printout, category, values, rows, whole);
    if (QTest::currentTestFailed())
        return;
    const report::ReportDocument &doc = m_printed;
    const QString pdf = QDir(m_db->folder()).filePath(QStringLiteral("表格.pdf"));
    QVERIFY(report::writePdf(doc, pdf));
    keepForLooking(pdf);
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    QCOMPARE(doc.pageCount(), 1);
    const QStringList broken = BrokenShortTexts(doc, wholeUpTo, titleStarts ? 1 : 0);
    const QString brokenList = QStringLiteral("%1 broken: %2").arg(broken.size()).arg(broken.join(QStringLiteral("; ")));
    QVERIFY2(broken.isEmpty(), qPrintable(brokenList));
    QVERIFY2(CutValue(doc).isEmpty(), qPrintable(CutValue(doc)));
    const QString narrow = NarrowTitleBesideRoom(doc);
    QVERIFY2(narrow.isEmpty(), qPrintable(narrow));
    const QString fault = GridPrintoutFault(doc, whole);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString missing = CellTextNotPrinted(doc, *m_grid);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    const QString text = PdfText(pdf);
    QStringList shortTexts; // printed on one line
    for (const report::DisplayItem &item : doc.pages[0].items.inFull())
        if (item.kind == report::DisplayItem::Kind::Text && item.lines.size() == 1 && item.lines.front().text.size() <= 6
            && !item.lines.front().text.contains(u' '))
            shortTexts << item.lines.front().text;
    for (const QString &value : std::as_const(shortTexts))
        QVERIFY2(text.contains(value), qPrintable(QStringLiteral("\"%1\" not whole in the PDF's text").arg(value)));
}

void TestGridPrintouts::codesAmongTextsPrintWhole_data()
{
    QTest::addColumn<QString>("printout");
    QTest::addColumn<int>("rows");
    QTest::newRow("portrait, 1 of 5 loans") << QStringLiteral("ledger, print table (portrait)") << 5;
    QTest::newRow("portrait, 1 of 200 loans") << QStringLiteral("ledger, print table (portrait)") << 200;
    QTest::newRow("landscape, 1 of 200 loans") << QStringLiteral("ledger, print (landscape)") << 200;
}

// The last of many loans is of a record whose box, fonds, classification and archive numbers
// are 50-character texts: the others' short codes ("0001", "J001", "WS-01") in those columns
// still print whole on one line, and so do the values of one or two characters; the long
// texts wrap.
void TestGridPrintouts::codesAmongTextsPrintWhole()
{
    QFETCH(QString, printout);
    QFETCH(int, rows);
    ScriptedPresenter boxes;
    QStringList whole;
    printRows(printout, Category::W, QStringLiteral("one 50-character code"), rows, whole);
    if (QTest::currentTestFailed())
        return;
    const report::ReportDocument &doc = m_printed;
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    const QStringList codes = {QStringLiteral("0001"), QStringLiteral("J001"), QStringLiteral("WS-01")};
    for (const QString &code : codes)
        QVERIFY(whole.contains(code));
    const QString fault = GridPrintoutFault(doc, codes);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QStringList broken = BrokenShortTexts(doc, 2, 0);
    QVERIFY2(broken.isEmpty(),
             qPrintable(QStringLiteral("%1 broken: %2").arg(broken.size()).arg(broken.mid(0, 5).join(u';'))));
    const QString missing = CellTextNotPrinted(doc, *m_grid);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void TestGridPrintouts::turnedPagePrintsItsOwnLayout_data()
{
    QTest::addColumn<QString>("printout");
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("turnedIn"); // "preview" or "print dialog"
    QTest::addColumn<bool>("landscape");   // the orientation chosen
    const QList<std::tuple<const char *, Category, bool>> printouts = {
        {"ledger, print table (portrait)", Category::W, true},
        {"item ledger, print table (portrait)", Category::N, true},
        {"ledger, print (landscape)", Category::W, false},
    };
    for (const auto &[printout, category, landscape] : printouts)
        for (const char *where : {"preview", "print dialog"})
            QTest::addRow("%s %c, %s in the %s", printout, categoryPrefix(category).toLatin1(),
                          landscape ? "横向" : "纵向", where)
                << QString::fromUtf8(printout) << category << QString::fromUtf8(where) << landscape;
}

// The clerk turns the page of a grid printout, in its preview or in the print dialog's 属性:
// it is laid out again for that page before it prints, so the PDF's pages have the orientation
// chosen and the grid reaches across them, every value on the paper; the next grid printout
// keeps the orientation.
void TestGridPrintouts::turnedPagePrintsItsOwnLayout()
{
    QFETCH(QString, printout);
    QFETCH(Category, category);
    QFETCH(QString, turnedIn);
    QFETCH(bool, landscape);
    ScriptedPresenter boxes;
    QStringList whole;
    printRows(printout, category, QStringLiteral("usual values"), 4, whole); // as the clerk first prints it
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_printed.page.landscape(), !landscape);

    const QString pdf = QDir(m_db->folder()).filePath(QStringLiteral("表格.pdf"));
    const QPageLayout::Orientation chosen = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    const bool inPreview = turnedIn == u"preview";
    bool turned = false, offered = false, accepted = false;
    QStringList told;
    report::ReportDocument printed;
    WindowDriver driver(
        []() -> QWidget * {
            auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
            return preview && !preview->layoutRunning() ? preview : nullptr;
        },
        [&](QWidget *window) {
            auto *preview = static_cast<report::ReportPreview *>(window);
            if (inPreview) {
                QToolButton *turn = toolButtonOf(*preview, landscape ? preview->actLandscape : preview->actPortrait);
                if (turn && turn->isVisible()) {
                    QTest::mouseClick(turn, Qt::LeftButton);
                    turned = preview->document().page.landscape() == landscape;
                }
            }
            if (QToolButton *print = toolButtonOf(*preview, preview->actPrint)) {
                const PrintToFileAnswer answer(pdf, inPreview ? std::nullopt : std::optional(chosen));
                QTest::mouseClick(print, Qt::LeftButton);
                accepted = answer.accepted();
                offered = answer.orientationOffered();
                told = answer.told();
            }
            printed = preview->document();
            preview->close();
        });
    if (printout.contains(QStringLiteral("print table")))
        m_ledger->actPrintTable->trigger();
    else
        ClickToolButton(m_ledger->tlbPrint);
    QVERIFY(driver.acted());
    QVERIFY2(inPreview ? turned : offered, "the page was not turned");
    QVERIFY2(accepted, qPrintable(told.join(u'\n')));
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    keepForLooking(pdf);

    QCOMPARE(printed.page.landscape(), landscape);
    const QString fault = GridPrintoutFault(printed, whole);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString missing = CellTextNotPrinted(printed, *m_grid);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The paper as chosen, the grid laid out across it: on the paper, and reaching past three
    // quarters of its width (past a portrait sheet's width on a landscape one).
    const QList<PdfPage> pages = PdfPages(pdf);
    QCOMPARE(pages.size(), printed.pageCount());
    for (const PdfPage &page : pages) {
        QCOMPARE(page.size.width() > page.size.height(), landscape);
        QVERIFY2(page.text.right() > 0.75 * page.size.width() && page.text.right() <= page.size.width(),
                 qPrintable(QStringLiteral("text from %1 to %2 pt on a page %3 pt wide")
                                .arg(page.text.left()).arg(page.text.right()).arg(page.size.width())));
    }
    const QString text = PdfText(pdf);
    const QStringList unread = LinesNotInPdfText(printed, text);
    QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("not in the PDF's text: %1").arg(unread.join(u'|'))));
    for (const QString &value : std::as_const(whole))
        QVERIFY2(text.contains(value), qPrintable(value));

    // The next grid printout keeps the orientation chosen.
    int count = 0;
    report::ReportDocument next;
    const ScopedReportPresenter presenter([&](const report::ReportDocument &doc, QWidget *, const QString &) {
        ++count;
        next = doc;
    });
    m_ledger->actPrintTable->trigger();
    QCOMPARE(count, 1);
    QCOMPARE(next.page.landscape(), landscape);
}

void TestGridPrintouts::printRows(const QString &printout, Category category, const QString &values, int rows,
                                  QStringList &whole)
{
    int count = 0;
    const ScopedReportPresenter presenter([&](const report::ReportDocument &doc, QWidget *, const QString &) {
        ++count;
        m_printed = doc;
    });
    const QString prefix(categoryPrefix(category));
    const bool full = values == u"full length";
    const bool sparse = values == u"sparse row";
    const bool address = values == u"100-character address";
    const bool onLoan = values == u"usual values on loan"; // not yet returned
    const bool longCode = values == u"one 50-character code";
    const ValueSet set = full ? ValueSet::FullLength : sparse ? ValueSet::ArchiveNumberOnly : ValueSet::Usual;
    QVariantMap volume = ValuesOf(*m_db, category, u'A', set);
    QVariantMap item = ValuesOf(*m_db, category, u'B', set);
    volume.insert(QStringLiteral("AISE"), 0);
    qint64 otherRecord = 0; // of the last loan
    if (longCode) {
        // Box, fonds and classification numbers as short as they come, and a record whose code
        // columns hold 50-character texts.
        const QStringList codes = {QStringLiteral("盒号"), QStringLiteral("全宗号"), QStringLiteral("分类号"),
                                   QStringLiteral("档号")};
        volume = WithCaptioned(*m_db, category, u'A', volume,
                               {{codes[0], QStringLiteral("0001")}, {codes[1], QStringLiteral("J001")},
                                {codes[2], QStringLiteral("WS-01")}});
        QVariantMap odd = volume;
        for (const QString &caption : codes)
            odd = WithCaptioned(*m_db, category, u'A', odd, {{caption, FullLengthText(50)}});
        otherRecord = m_db->insert(prefix + QStringLiteral("_A"), odd);
    }
    const qint64 record = m_db->insert(prefix + QStringLiteral("_A"), volume);
    item.insert(QStringLiteral("AIID"), record);
    const QDate lent(2026, 9, 24);
    const bool ledger = printout.contains(QStringLiteral("ledger"));
    // The item ledger shows the items' columns only.
    whole = ledger && isTwoLevel(category) ? QStringList() : WholeValues(*m_db, category, u'A', volume);
    if (isTwoLevel(category))
        whole += WholeValues(*m_db, category, u'B', item);
    if (ledger) {
        const qint64 lentRow = isTwoLevel(category) ? m_db->insert(prefix + QStringLiteral("_B"), item) : record;
        const QString borrower = full ? FullLengthText(50) : QStringLiteral("张三");
        const QString aim = full ? FullLengthText(50) : sparse ? QString() : QStringLiteral("工作查考");
        for (int i = 0; i < rows; ++i) {
            const QString remark = full || ((address || sparse) && i == 7) ? WebAddress(100)
                                   : sparse                                ? QString()
                                                                           : QStringLiteral("复印");
            m_db->insert(prefix + (isTwoLevel(category) ? QStringLiteral("_Bborrow") : QStringLiteral("_aborrow")),
                         {{"AIID", longCode && i == rows - 1 ? otherRecord : lentRow}, {"SUSER", borrower},
                          {"SAIM", aim}, {"ISTATE", onLoan ? 1 : 2},
                          {"DSDATE", db::toDaySerial(lent)}, {"DEDATE", db::toDaySerial(lent.addDays(30))},
                          {"DSJEDATE", onLoan ? QVariant() : QVariant(db::toDaySerial(lent.addDays(14)))},
                          {"SREMARK", remark}});
        }
        whole << QStringLiteral("2026-09-24") << QStringLiteral("2026-10-24");
        if (!onLoan)
            whole << QStringLiteral("2026-10-08");
    } else {
        for (int i = 0; i < rows; ++i) {
            QVariantMap v = item;
            if ((address || sparse) && i == 3)
                v.insert(QStringLiteral("BS50"), WebAddress(100));
            m_db->insert(prefix + QStringLiteral("_B"), v);
        }
    }

    if (ledger) {
        m_ledger = std::make_unique<Tfrm_borrow_ledger>(category);
        m_ledger->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ledger.get()));
        QTest::mouseClick(m_ledger->btnDoQuery, Qt::LeftButton);
        QCOMPARE(m_ledger->Qry1->recordCount(), rows);
        m_grid = m_ledger->dbgrid1;
        if (printout.contains(QStringLiteral("print table"))) {
            // As the first grid printout after start-up: portrait.
            report::GridPrintOptions portrait;
            portrait.orientation = report::GridPrintOptions::Orientation::Portrait;
            PrintGrid(*m_grid, portrait, m_ledger.get());
            m_ledger->actPrintTable->trigger(); // the grid popup's 打印 ▸ 打印表格数据
            QCOMPARE(count, 2);
            QVERIFY(!m_printed.page.landscape());
        } else {
            ClickToolButton(m_ledger->tlbPrint);
            QCOMPARE(count, 1);
            QVERIFY(m_printed.page.landscape());
        }
    } else {
        m_query = std::make_unique<Tfrm_AB_query>(category);
        m_query->setPanelScreenWidth(1366);
        m_query->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_query.get()));
        QTest::mouseClick(m_query->btnDoQuery, Qt::LeftButton);
        QCOMPARE(m_query->Qry1->recordCount(), rows);
        m_grid = m_query->dbgrid1;
        ClickToolButton(m_query->tlbPrint);
        QCOMPARE(count, 1);
        QVERIFY(m_printed.page.landscape());
    }
}

QTEST_MAIN(TestGridPrintouts)
#include "tst_grid_printouts.moc"
