/*
 * Runs DbGrid against a real database and checks what it shows, how it moves and what it writes
 * back. Records go into table W_A through TestDatabase, a Query reads them, and a grid gets that
 * Query through setDataSet. The checks then read the grid's own accessors and its model, or
 * compare painted pixels, often with a second way of painting the same thing. Tests share the
 * database and queries held by the class, which cleanup drops between tests. Where pixels, scroll
 * bars or mouse clicks matter, the grid must be shown and exposed first, since geometry is settled
 * only then.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/query.h"
#include "test_database.h"
#include "widgets/dbgrid.h"
#include "widgets/dbgrid_p.h"
#include "widgets/fitted_text.h"
#include "widgets/painted_cells.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// What `draw` paints in black in `font` on a white picture of `size`, at `dpi` when given.
QImage paintedText(const QFont &font, QSize size, const std::function<void(QPainter &)> &draw, int dpi = 0)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // QImage keeps its resolution in dots per metre, so 96 dpi becomes 96 / 0.0254 = 3779.5,
    // rounded to 3780. It has to be set before the painter starts, because a font sized in points
    // is turned into pixels by the resolution of the device painted on.
    if (dpi > 0) {
        out.setDotsPerMeterX(qRound(dpi / 0.0254));
        out.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(painter);
    return out;
}

} // namespace

using db::Query;
using Marker = DbGridColumn::SortMarker;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row. Functions in
// the plain private section are helpers and are not run as tests.
class TestDbGrid : public QObject {
    Q_OBJECT
private slots:
    // Qt Test knows this name: the slot runs after each test function, and after each single row
    // of a data-driven one.
    void cleanup();

    void keyAndPickDisplay_data();
    void keyAndPickDisplay();
    void ownAutomaticAndMissingColumns();
    void footerSums();
    void footerTakesRowsOffTheViewport();
    void linesAcrossTheBlankArea();
    void gridLinesAsTheViewDrawsThem_data();
    void gridLinesAsTheViewDrawsThem();
    void cellTextAsThePainterDrawsIt_data();
    void cellTextAsThePainterDrawsIt();
    void cellTextCacheFollowsFontAndResolution();
    void wrappedTitleFitsItsHeight();
    void keptCellsToldApartByWhatTheyShow();
    void keptCellsShowWhatDrawingShows();
    void cellsPaintedInPartAreNotKept();
    void sortMarkerCycle();
    void titleSortNeedsRows();
    void dataSetFollowsGrid();
    void gridFollowsDataSet();
    void followingTheRowMovesNoColumn_data();
    void followingTheRowMovesNoColumn();
    void hiddenAndMovedColumns();
    void editingExistingRows();
    void dropDownButtonAtAllTimes();
    void readOnlyRefusesInput();
    void assignLookFrom();
    void layoutStateRoundTrip();
    void columnStateKeepsOnlyItsParts_data();
    void columnStateKeepsOnlyItsParts();
    void foreignLayoutIgnored_data();
    void foreignLayoutIgnored();
    void largeDataSetOpensWithoutPerRowWork();
    void screenshot();

private:
    std::unique_ptr<TestDatabase> m_db; // made when a test first needs it
    std::unique_ptr<TestDatabase> m_shared; // records nobody changes, for the data-driven reads
    // Declared after both databases so that it is destroyed before them: members go in reverse
    // order, and the queries work on a connection that belongs to a TestDatabase.
    std::vector<std::unique_ptr<Query>> m_queries;

    TestDatabase &db();
    static void addRecords(TestDatabase &database);
    void addRecords() { addRecords(db()); }
    Query *open(const QString &sql = QStringLiteral("select * from W_A order by AIID"));
    static void clickTitle(DbGrid &grid, int position);
    // The two helpers speak of columns differently: clickTitle takes a position as shown from the
    // left, while logicalOf gives back the header's logical index, which does not change when
    // columns are moved.
    static int logicalOf(const DbGrid &grid, const QString &field);
};

// The queries go first because each was made on the connection inside m_db. Grids are locals of
// the tests and are gone by now, so no grid still points at a query. m_shared is left alone on
// purpose, so that its records last over the rows of a data-driven test.
void TestDbGrid::cleanup()
{
    m_queries.clear();
    m_db.reset();
}

// Creates the database on the first call in a test and returns the same one until cleanup drops
// it. Each test thus begins with an empty W_A, and a test that needs no records never pays for a
// database.
TestDatabase &TestDbGrid::db()
{
    if (!m_db)
        m_db = std::make_unique<TestDatabase>();
    return *m_db;
}

// Four records: codes 1, 2, an unknown 9 and none; sums AF01 7.75 and AI01 42.
void TestDbGrid::addRecords(TestDatabase &database)
{
    // The gaps matter: the third record has no AF01 and the fourth no AC01, which gives the tests
    // a null to show and a null to sum. The capital C among small letters tells whether sorting
    // regards letter case. Tests refer to these records by number, so a change of order or value
    // here shifts expected results in many places.
    database.insert("W_A", {{"AS01", "b"}, {"AC01", 1}, {"AF01", 1.5}, {"AI01", 10}});
    database.insert("W_A", {{"AS01", "a"}, {"AC01", 2}, {"AF01", 2.25}, {"AI01", 20}});
    database.insert("W_A", {{"AS01", "C"}, {"AC01", 9}, {"AI01", 5}});
    database.insert("W_A", {{"AS01", "d"}, {"AF01", 4}, {"AI01", 7}});
}

// Runs the statement on the test's database and hands out a plain pointer. Ownership stays in
// m_queries, so the pointer is valid until cleanup and must not be deleted by the caller. The grid
// may be declared before or after the call, as the query outlives it either way.
Query *TestDbGrid::open(const QString &sql)
{
    auto q = std::make_unique<Query>(&db().connection());
    q->setSql(sql);
    q->open();
    m_queries.push_back(std::move(q));
    return m_queries.back().get();
}

// Clicks the title shown at `position`. The header is asked for the logical index there, then for
// that section's place in its viewport, which takes scrolling into account. Aiming at the middle
// of the section keeps clear of its edges, where a press would start a width drag instead of a
// click.
void TestDbGrid::clickTitle(DbGrid &grid, int position)
{
    QHeaderView *titles = grid.horizontalHeader();
    const int logical = titles->logicalIndex(position);
    const QPoint at(titles->sectionViewportPosition(logical) + titles->sectionSize(logical) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
}

// DbGrid::column counts columns as they are shown, while QHeaderView::resizeSection wants the
// logical index. The loop translates each logical index to its shown position and compares the
// field name there. The comparison regards letter case, and a field without a column gives -1.
int TestDbGrid::logicalOf(const DbGrid &grid, const QString &field)
{
    for (int logical = 0; logical < grid.columnCount(); ++logical)
        if (grid.column(grid.horizontalHeader()->visualIndex(logical))->fieldName() == field)
            return logical;
    return -1;
}

void TestDbGrid::keyAndPickDisplay_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("shown");

    // The two lists belong together by index: key "1" stands for the first name, "2" for the
    // second. The row numbers below point into addRecords, counted from 0, so row 2 holds the code
    // 9 and row 3 holds none.
    const QStringList keys{"1", "2"};
    const QStringList picks{"文书", "会计"};
    QTest::newRow("code shown as its name") << "AC01" << 0 << keys << picks << "文书";
    QTest::newRow("second code") << "AC01" << 1 << keys << picks << "会计";
    QTest::newRow("code not in the key list") << "AC01" << 2 << keys << picks << "";
    QTest::newRow("no code") << "AC01" << 3 << keys << picks << "";
    // Row 1 stores 2, which is found as the second key, but the pick list has one entry only. The
    // cell is then empty; it does not fall back to the stored 2.
    QTest::newRow("key without a pick entry") << "AC01" << 1 << keys << QStringList{"文书"} << "";
    // With both lists empty no translation takes place, so the same 9 that was blank two cases
    // above is shown as it is stored.
    QTest::newRow("no lists: the stored value") << "AC01" << 2 << QStringList() << QStringList() << "9";
    QTest::newRow("keys ignore letter case") << "AS01" << 1 << QStringList{"A"} << QStringList{"甲"} << "甲";
    QTest::newRow("first of equal keys") << "AS01" << 0 << QStringList{"b", "B"} << QStringList{"x", "y"} << "x";
    QTest::newRow("number column") << "AF01" << 1 << QStringList() << QStringList() << "2.25";
}

// Asks for the same text in three ways, through the grid, the column and the model, since callers
// may use any of them and they must agree.
void TestDbGrid::keyAndPickDisplay()
{
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, picks);
    QFETCH(QString, shown);

    // The database is made for the first row of data and reused by the rest. db() would not do
    // here, because cleanup drops it after each row and the records would be inserted again every
    // time.
    if (!m_shared) {
        m_shared = std::make_unique<TestDatabase>();
        addRecords(*m_shared);
    }
    Query q(&m_shared->connection());
    q.setSql("select * from W_A order by AIID");
    q.open();
    DbGrid grid;
    DbGridColumn *c = grid.addColumn(field);
    c->setPickEntries(keys, picks);
    grid.setDataSet(&q);
    QCOMPARE(grid.displayText(row, 0), shown);
    QCOMPARE(c->displayText(row), shown);
    QCOMPARE(grid.model()->data(grid.model()->index(row, 0)).toString(), shown);
}

void TestDbGrid::ownAutomaticAndMissingColumns()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.setDataSet(q);
    // Without columns of its own: one per field, titled by the field name.
    QCOMPARE(grid.columnCount(), q->fieldCount());
    // Field 0 of the select is left aside; AS01 is the second field of W_A and so the second
    // automatic column.
    QCOMPARE(grid.column(1)->fieldName(), QStringLiteral("AS01"));
    QCOMPARE(grid.column(1)->title(), QStringLiteral("AS01"));
    QCOMPARE(grid.displayText(1, 1), QStringLiteral("a"));
    // Looks the column up in small letters, which works because columnByFieldName ignores letter
    // case unless told otherwise. AF01 holds numbers, and an automatic column for a number field
    // is aligned to the right.
    QCOMPARE(grid.column(grid.columnByFieldName("af01")->index())->alignment(), Qt::AlignRight);

    // Own columns replace them; a column whose field the data set lacks stays empty.
    grid.addColumn("AS01", "题名", 120);
    DbGridColumn *missing = grid.addColumn("NOSUCH");
    // Asking for a sum over a field that does not exist puts the footer to the test as well: it
    // must stay empty, not show 0 as it does for a real field without rows.
    missing->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(grid.column(0)->title(), QStringLiteral("题名"));
    QCOMPARE(grid.column(0)->titleOrFieldName(), QStringLiteral("题名"));
    QCOMPARE(missing->fieldIndex(), -1);
    QCOMPARE(grid.displayText(0, 1), QString());
    QCOMPARE(grid.footerText(1), QString());
    QCOMPARE(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NOSUCH"));
    grid.resize(400, 200);
    // Grabbing forces a full paint, so the drawing code has to cope with the column that has no
    // field, not just the accessors above.
    QVERIFY(!grid.grab().isNull());
    // The data set closing and reopening keeps the columns.
    q->close();
    QCOMPARE(grid.displayText(0, 0), QString());
    q->open();
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(grid.column(0)->width(), 120);
    QCOMPARE(grid.displayText(0, 0), QStringLiteral("b"));

    // Automatic columns stay while their data set is closed, and change with its fields.
    grid.clearColumns();
    QCOMPARE(grid.columnCount(), q->fieldCount());
    // A width given to an automatic column has to survive closing and reopening with the same
    // fields, which shows that the columns are kept and not made anew on each open.
    grid.column(1)->setWidth(150);
    q->close();
    // W_A has 40 fields, and the automatic columns were made from a select of all of them. The
    // query is closed at this point, so the number is written out.
    QCOMPARE(grid.columnCount(), 40);
    q->open();
    QCOMPARE(grid.column(1)->width(), 150);
    // The new statement gives other fields in another order, so the automatic columns are
    // replaced: two are left, and AS01 stays second only because it is selected second.
    q->setSql("select AS02, AS01 from W_A");
    q->open();
    QCOMPARE(grid.columnCount(), 2);
    QCOMPARE(grid.column(1)->fieldName(), QStringLiteral("AS01"));
    QCOMPARE(grid.displayText(0, 1), QStringLiteral("b"));
}

void TestDbGrid::footerSums()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01");
    // The footer type only says what a column would show. A sum appears when three things come
    // together: this type, a footer row and an active sum list, which the test switches on one
    // after the other.
    grid.addColumn("AF01")->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.addColumn("AI01")->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.setDataSet(q);
    grid.setFooterRowCount(1);

    // A footer row without an active sum list shows nothing.
    QCOMPARE(grid.footerText(1), QString());
    grid.setSumListActive(true);
    QCOMPARE(grid.footerText(0), QString());
    // 1.5 + 2.25 + 4 = 7.75; the third record has no AF01 and adds nothing. Column 0 was given no
    // footer type and stays empty.
    QCOMPARE(grid.footerText(1), QStringLiteral("7.75"));
    QCOMPARE(grid.footerText(2), QStringLiteral("42"));
    QCOMPARE(*grid.footerValue(2), 42.0);

    // An edit counts as it is typed and after it is posted.
    q->first();
    q->edit();
    // The first record's AF01 goes from 1.5 to 10, so the sum becomes 10 + 2.25 + 4 = 16.25 while
    // the record is still being edited. Posting must neither count the change twice nor lose it.
    q->fieldByName("AF01").setValue(10);
    QCOMPARE(grid.footerText(1), QStringLiteral("16.25"));
    q->post();
    QCOMPARE(grid.footerText(1), QStringLiteral("16.25"));

    // A deleted row leaves the sums.
    q->setRecNo(2);
    q->deleteRecord();
    QCOMPARE(grid.footerText(1), QStringLiteral("14"));
    QCOMPARE(grid.footerText(2), QStringLiteral("22"));

    // Sums follow the rows shown: a new query, an empty result, a closed data set.
    q->setSql("select * from W_A where AI01 > 6");
    q->open();
    QCOMPARE(grid.footerText(2), QStringLiteral("17"));
    q->setSql("select * from W_A where 1=0");
    q->open();
    // An open data set without rows sums to "0", while a closed one shows no sum at all.
    QCOMPARE(grid.footerText(1), QStringLiteral("0"));
    q->close();
    QCOMPARE(grid.footerText(1), QString());

    // Rows are fetched again first, so that the empty footer can only come from switching the sum
    // list off and not from the closed query.
    q->setSql("select * from W_A");
    q->open();
    grid.setSumListActive(false);
    QCOMPARE(grid.footerText(1), QString());
}

void TestDbGrid::footerTakesRowsOffTheViewport()
{
    addRecords();
    DbGrid grid;
    grid.addColumn("AS01");
    grid.setDataSet(open());
    // Each footer row is as high as a default row, so the 25 set here is the step expected below.
    // The grid must be on screen before heights are compared, because the viewport gets its final
    // size with the window's layout.
    grid.setDefaultRowHeight(25);
    grid.resize(300, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int without = grid.viewport()->height();
    grid.setFooterRowCount(1);
    QCOMPARE(without - grid.viewport()->height(), 25);
    grid.setFooterRowCount(2);
    QCOMPARE(without - grid.viewport()->height(), 50);
    grid.setFooterRowCount(0);
    QCOMPARE(grid.viewport()->height(), without);
}

void TestDbGrid::linesAcrossTheBlankArea()
{
    addRecords();
    DbGrid grid;
    grid.addColumn("AS01", QString(), 80);
    grid.addColumn("AF01", QString(), 80);
    grid.setDataSet(open("select AS01, AF01 from W_A"));
    grid.resize(400, 300); // wider than its two columns, taller than its four rows
    // All the backgrounds are made white, so that a pixel of another colour in the blank area can
    // only be a line.
    grid.setColor(Qt::white);
    grid.setOddRowColor(Qt::white);
    grid.setEvenRowColor(Qt::white);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The first pixel row below the last record. Grid lines lie on the last pixel of a row or
    // column, hence the - 1 in the next two values: if the records end at 100 and rows are 25
    // high, the second blank row's line is at 100 + 50 - 1 = 149. The first column, 80 wide and
    // starting at 0, has its line at 79.
    const int lastRowEnd = grid.rowViewportPosition(3) + grid.rowHeight(3);
    const int rowLine = lastRowEnd + grid.defaultRowHeight() * 2 - 1; // the second blank row's line
    const int columnLine = grid.columnViewportPosition(0) + grid.columnWidth(0) - 1;
    const int columnsEnd = grid.columnViewportPosition(1) + grid.columnWidth(1);
    const QPoint onColumnLine(columnLine, grid.viewport()->height() - 10);
    const QPoint onRowLine(columnLine / 2, rowLine);
    const QPoint rowLineBeyondColumns(columnsEnd + 20, rowLine);
    // Makes sure the window is tall enough for a second blank row, and that the point on the
    // column line, 10 pixels above the bottom, lies below the row line and not on it.
    QVERIFY(rowLine < grid.viewport()->height() - 10);
    // Grabs the viewport anew on each call, so a setting changed between two calls is seen without
    // asking for a repaint.
    auto pixel = [&](QPoint at) { return grid.viewport()->grab().toImage().pixelColor(at); };
    const QColor white(Qt::white);
    QCOMPARE(pixel(onColumnLine), white);
    QCOMPARE(pixel(onRowLine), white);

    grid.setBlankAreaLines(true);
    QVERIFY(pixel(onColumnLine) != white);
    QVERIFY(pixel(onRowLine) != white);
    // Like the lines of the rows above, they end with the last column.
    QCOMPARE(pixel(rowLineBeyondColumns), white);
    QCOMPARE(pixel(QPoint(columnsEnd + 20, lastRowEnd - 1)), white);
}

void TestDbGrid::gridLinesAsTheViewDrawsThem_data()
{
    QTest::addColumn<bool>("recordNumbers");
    QTest::addColumn<bool>("hideSome");
    QTest::addColumn<int>("scroll");
    QTest::newRow("plain") << false << false << 0;
    // The number scrolls sideways in full and downwards by a tenth: 40 gives 40 and 4, and the 65
    // of the next row gives 65 and 6.
    QTest::newRow("record numbers, scrolled") << true << false << 40;
    QTest::newRow("hidden column and row, scrolled") << true << true << 65;
}

void TestDbGrid::gridLinesAsTheViewDrawsThem()
{
    // The grid draws its solid lines itself; with the view's own solid lines instead, every
    // pixel is the same, in a whole paint and in one of a few rectangles.
    QFETCH(bool, recordNumbers);
    QFETCH(bool, hideSome);
    QFETCH(int, scroll);
    db::Connection &conn = db().connection();
    // Sixty rows, more than the window can show, so that there is something to scroll down to. The
    // recursive select counts from 1 to 60 in a single statement.
    conn.execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 60) "
                 "insert into W_A(AS01, AI01, AF01) select '档案' || i, i, i / 4.0 from n");
    Query *q = open("select AS01, AI01, AF01, AS02 from W_A order by AIID");
    DbGrid own, view;
    // Both grids hang on the same query and get identical settings in the same order, so they
    // start from the same picture.
    for (DbGrid *grid : {&own, &view}) {
        grid->addColumn("AS01", QString(), 90);
        grid->addColumn("AI01", QString(), 50);
        grid->addColumn("AF01", QString(), 70);
        grid->addColumn("AS02", QString(), 60);
        grid->setOption(DbGrid::ShowRecNo, recordNumbers);
        grid->setDataSet(q);
        if (hideSome) {
            grid->column(1)->setVisible(false);
            grid->setRowHidden(3, true);
        }
        grid->resize(250, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        // Scroll bars have a range only after the grid is laid out on screen; set earlier, the
        // value would be cut to 0. The four columns take 270 pixels in a grid 250 wide, and a
        // value beyond what can be scrolled is cut to the maximum in both grids alike.
        grid->horizontalScrollBar()->setValue(scroll);
        grid->verticalScrollBar()->setValue(scroll / 10);
    }
    // The one difference between the grids is made last, after both are shown, filled and
    // scrolled, so any pixel that differs comes from how the lines are drawn.
    view.setGridStyle(Qt::SolidLine);
    const QImage ownImage = own.viewport()->grab().toImage();
    QCOMPARE(ownImage, view.viewport()->grab().toImage());
    // The lines are there: a column's right edge has the line colour down the rows.
    const int edge = own.columnViewportPosition(0) + own.columnWidth(0) - 1;
    // Guards against comparing two pictures that agree because neither has lines. The first
    // column, 90 wide, has its line at 89 when not scrolled; the pixel two to the left lies inside
    // the cell. Sideways scrolling may push the edge out of the picture, and then there is nothing
    // to look at.
    if (edge >= 0 && edge < ownImage.width())
        QVERIFY(ownImage.pixelColor(edge, 5) != ownImage.pixelColor(edge - 2, 5));

    // Two separate rectangles whose edges cut through cells, as happens when Qt repaints only the
    // damaged parts of a window.
    QRegion some(QRect(10, 30, 120, 47));
    some += QRect(140, 100, 60, 90);
    const auto part = [&some](DbGrid &grid) {
        QImage image(grid.viewport()->size(), QImage::Format_ARGB32);
        // Magenta does not occur in the grids, so a pixel that one of them leaves unpainted, or
        // paints outside the region, shows up in the comparison.
        image.fill(Qt::magenta);
        grid.viewport()->render(&image, QPoint(), some);
        return image;
    };
    QCOMPARE(part(own), part(view));
}

void TestDbGrid::cellTextAsThePainterDrawsIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    // Each text is tried in each family. Between them the texts bring what makes laying out a line
    // hard: Latin and Chinese mixed, full-width forms and brackets, spaces at either end, letter
    // pairs that may be kerned or joined, a tab and a line break. A family without a glyph makes
    // Qt take it from another font, which also has to match.
    for (const char *family : {"宋体", "Noto Sans CJK SC", "DejaVu Sans"})
        for (const char *text : {"J001-WS·2019-Y-BGS-0001", "市财发〔2019〕12号", "关于年度工作总结报告通知会议纪要计划安排",
                                 "12345", "2019-01-01", "办公室", "x", "abc   ", "  abc", "WAV fifl office", "关于 abc 年度",
                                 "第一行\r\n第二行", "a\tb", "J001-WS·2019-Y-BGS-0001附注", "〔ＡＢＣ〕１２"})
            QTest::addRow("%s %s", family, text) << QString::fromUtf8(text)
                                              << QString::fromUtf8(family);
}

void TestDbGrid::cellTextAsThePainterDrawsIt()
{
    // A single line drawn by the grid looks exactly as QPainter::drawText draws it, cut with
    // "…" by QFontMetrics::elidedText when it is too wide: at every alignment, in cells wider
    // and narrower, taller and lower than the text, with and without the paint's cache.
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFont font(family);
    font.setPixelSize(13);
    const QFontMetrics fm(font);
    // The expected text is made one line by hand: the carriage return is dropped and the line feed
    // becomes a space, so "a\r\nb" turns into "a b". DrawFittedText is given the text untouched
    // and has to do the same itself.
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    const auto image = [&font](const std::function<void(QPainter &)> &draw) {
        return paintedText(font, QSize(240, 40), draw);
    };
    // What the painter draws: the text, or the font's elision of it when it is too wide.
    const auto expected = [&](const QRect &rect, int flags) {
        return image([&](QPainter &p) {
            p.drawText(rect, flags, fm.horizontalAdvance(oneLine) > rect.width()
                                        ? fm.elidedText(oneLine, Qt::ElideRight, rect.width())
                                        : oneLine);
        });
    };
    // One cache serves all the rectangles and widths below. What it keeps for a text must
    // therefore not depend on where, how wide or with which alignment the text was drawn before.
    FittedTextCache cache;
    for (const int align : {int(Qt::AlignLeft), int(Qt::AlignRight), int(Qt::AlignHCenter)})
        for (const QSize size : {QSize(220, 24), QSize(60, 24), QSize(220, 9), QSize(37, 17), QSize(8, 30)})
            for (const int shift : {0, 1}) {
                const int flags = align | Qt::AlignVCenter | Qt::TextSingleLine;
                // The second shift moves the rectangle one pixel right and three down, to (4, 5),
                // so that a position remembered from the first one would be noticed. The largest
                // rectangles still fit the 240 by 40 picture.
                const QRect rect(QPoint(3 + shift, 2 + 3 * shift), size);
                const QImage painters = expected(rect, flags);
                QCOMPARE(image([&](QPainter &p) { DrawFittedText(&p, rect, flags, text, font); }), painters);
                // Drawn twice in a row, so that the second pass meets a cache that already knows
                // the text.
                for (int twice = 0; twice < 2; ++twice)
                    QCOMPARE(image([&](QPainter &p) { DrawFittedText(&p, rect, flags, text, font, &cache); }), painters);
            }
    // Cut at every width: the same characters before the "…".
    for (int width = 1; width <= 230; ++width) {
        const QRect rect(2, 4, width, 24);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        QVERIFY2(image([&](QPainter &p) { DrawFittedText(&p, rect, flags, text, font, &cache); }) == expected(rect, flags),
                 qPrintable(QStringLiteral("width %1").arg(width)));
    }
}

void TestDbGrid::cellTextCacheFollowsFontAndResolution()
{
    // A text laid out for one font, or one resolution, is laid out again for another: the
    // cache draws what a fresh layout draws.
    FittedTextCache cache;
    const QString text = QStringLiteral("办公室 J001");
    const QRect rect(2, 2, 200, 40);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Values repeat on purpose: the second 96 and the second 13 come back to a font and resolution
    // used before, after others went through the cache in between. Old entries must be right when
    // met again, and must not be taken for the wrong size.
    for (const int dpi : {96, 96, 144})
        for (const int pixels : {13, 20, 13}) {
            QFont font(QStringLiteral("DejaVu Sans"));
            // Set in points, in spite of the variable's name, and that is what makes the
            // resolution count: 13 points are about 17 pixels at 96 dpi and 26 at 144. A font set
            // in pixels would look the same at both.
            font.setPointSize(pixels);
            const auto image = [&](const std::function<void(QPainter &)> &draw) {
                return paintedText(font, QSize(220, 50), draw, dpi);
            };
            // Takes the font back from the painter and not the local `font`: QPainter ties the
            // font it is given to the device it paints on, so p.font() measures at the picture's
            // resolution.
            QCOMPARE(image([&](QPainter &p) { DrawFittedText(&p, rect, flags, text, p.font(), &cache); }),
                     image([&](QPainter &p) { DrawFittedText(&p, rect, flags, text, p.font()); }));
        }
}

void TestDbGrid::wrappedTitleFitsItsHeight()
{
    // A category name stacked one character a line in a narrow column whose title row was
    // made for it: every character shows, none is cut at the top or the bottom, although the
    // Chinese face's own lines are taller than the title font's.
    DbGrid grid;
    QFont title(QStringLiteral("宋体"));
    title.setPixelSize(15);
    grid.setTitleFont(title);
    grid.setFixedColor(Qt::white);
    grid.addColumn("AS01", QStringLiteral("工程项目档案管理"), 24)->setTitleAlignment(Qt::AlignHCenter);
    grid.setTitleHeight(160);
    grid.setDataSet(open());
    grid.resize(200, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QImage header = grid.horizontalHeader()->grab().toImage();
    // Both ends start beyond the opposite edge, so the first dark pixel sets them. If no ink is
    // found they stay at the height and -1, and the check on their distance below fails.
    int top = header.height(), bottom = -1;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 3; x < grid.columnWidth(0) - 3; ++x)
            if (qGray(header.pixel(x, y)) < 96) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // At least two clear pixel rows above and below the ink: a character cut off would reach the
    // very edge of the title.
    QVERIFY2(top >= 2 && bottom <= header.height() - 3, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
    // Eight characters' height of ink, not seven and a "…".
    QVERIFY2(bottom - top > 7 * 15, qPrintable(QString::number(bottom - top)));
}

// What the widget shows rendered into a picture of its size, at first all `under`; only
// `region` of it painted when one is given.
QImage rendered(QWidget &widget, const QColor &under = Qt::white, const QRegion &region = QRegion())
{
    QPixmap out(widget.size());
    out.fill(under);
    // QWidget::render takes an empty region to mean the whole widget, which is why the default
    // argument paints everything.
    widget.render(&out, QPoint(), region);
    return out.toImage();
}

void TestDbGrid::keptCellsToldApartByWhatTheyShow()
{
    // A cell painted again elsewhere is copied from its picture, not drawn; a cell that differs
    // from it in anything its pixels show is drawn, and what the pictures make is what drawing
    // makes. Painted with transparency or scaled, cells are always drawn.
    using Cell = PaintedCellCache::Cell;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    // A Cell describes looks without a place: textRect counts from the cell's own corner and is
    // moved to where the cell is painted. That is what lets one picture serve several positions.
    // `variant` is not given here and counts as unset in the drawing below.
    const Cell first{QStringLiteral("市财发〔2019〕12号"),
                     QSize(110, 24),
                     QRect(3, 0, 104, 24),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QColor(Qt::white).rgba64(),
                     QColor(Qt::black).rgba64()};
    int draws = 0;
    const auto draw = [&](QPainter &p, const QPoint &at, const Cell &c) {
        // Counts real drawing. PaintedCellCache::paint gets this as a callback, so a cell copied
        // from its picture leaves the count as it was.
        ++draws;
        p.fillRect(QRect(at, c.size), QColor::fromRgba64(c.background));
        // The variant stands for something visible that the other fields do not tell. The red
        // corner makes a mix-up of two variants show in the pixels and not only in the count.
        if (c.variant)
            p.fillRect(QRect(at, QSize(4, 4)), Qt::red);
        p.setPen(QColor::fromRgba64(c.foreground));
        p.setFont(font);
        DrawFittedText(&p, c.textRect.translated(at), c.flags, c.text, font);
    };
    // The two cells side by side, and the first again below them: through a cache, then drawn.
    const auto paintedTwice = [&](const Cell &second, const std::function<void(QPainter &)> &setUp) {
        // Returns whether the two pictures are equal, and how many cells were drawn on the way
        // through the cache. Both matter: equal pictures alone would also come from a cache that
        // never keeps anything.
        QImage viaCache(250, 60, QImage::Format_RGB32), drawn(viaCache.size(), viaCache.format());
        viaCache.fill(Qt::lightGray);
        drawn.fill(Qt::lightGray);
        const std::vector<std::pair<QPoint, Cell>> cells{{{2, 2}, first}, {{120, 2}, second}, {{2, 30}, first}};
        // Made anew on each call, so pictures from an earlier pair cannot lower the count of this
        // one.
        PaintedCellCache cache;
        cache.setBudget(1 << 20);
        QPainter p(&viaCache);
        setUp(p);
        draws = 0;
        // `at` and `cell` are captured by copies with names of their own, because C++17 does not
        // let a lambda capture a structured binding directly.
        for (const auto &[at, cell] : cells)
            cache.paint(&p, QRect(at, cell.size), cell, font, [&, at = at, cell = cell] { draw(p, at, cell); });
        // Read before the second picture is made, since that one is drawn without the cache and
        // raises the same counter by three.
        const int drawnThrough = draws;
        p.end();
        QPainter q(&drawn);
        setUp(q);
        for (const auto &[at, cell] : cells)
            draw(q, at, cell);
        return std::pair{viaCache == drawn, drawnThrough};
    };
    const auto plain = [](QPainter &) {};
    // Three equal cells: the first is drawn, the other two are copied from its picture.
    QCOMPARE(paintedTwice(first, plain), std::pair(true, 1));
    // Each entry changes a single field of the first cell. A new field that affects the pixels
    // needs an entry here, or nothing would notice the cache leaving it out when it compares
    // cells.
    const std::vector<std::pair<const char *, std::function<void(Cell &)>>> differences{
        {"text", [](Cell &c) { c.text = QStringLiteral("市财发〔2019〕13号"); }},
        {"size", [](Cell &c) { c.size = QSize(110, 26); }},
        {"text's room", [](Cell &c) { c.textRect = QRect(3, 0, 60, 24); }},
        {"alignment", [](Cell &c) { c.flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine; }},
        {"background", [](Cell &c) { c.background = QColor(Qt::yellow).rgba64(); }},
        {"text colour", [](Cell &c) { c.foreground = QColor(Qt::blue).rgba64(); }},
        {"variant", [](Cell &c) { c.variant = 1; }},
    };
    for (const auto &[what, differ] : differences) {
        Cell second = first;
        differ(second);
        // Two draws for three cells: the differing one is drawn, and the third is still copied
        // from the first, so the second picture has not pushed the first out.
        QVERIFY2(paintedTwice(second, plain) == std::pair(true, 2), what);
    }
    // Under opacity or scale a kept picture would not match what drawing gives, so all three cells
    // are drawn although they are equal.
    for (const auto &[what, setUp] : std::vector<std::pair<const char *, std::function<void(QPainter &)>>>{
             {"transparent", [](QPainter &p) { p.setOpacity(0.5); }},
             {"scaled", [](QPainter &p) { p.scale(2, 2); }}})
        QVERIFY2(paintedTwice(first, setUp) == std::pair(true, 3), what);
}

void TestDbGrid::keptCellsShowWhatDrawingShows()
{
    // The grid paints a cell from a picture kept of it when it painted it alike before. On the
    // screen and in a picture of the grid, whatever changed since (the rows' order, the current
    // row, a value, a row's colour, the selected row's colour, a column's width, the font,
    // a sort marker), the grid shows what it shows when it draws every cell afresh.
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01", QStringLiteral("文号"), 70);
    grid.addColumn("AF01", QStringLiteral("金额"), 60)->setAlignment(Qt::AlignRight);
    grid.addColumn("AI01", QStringLiteral("年度"), 26)->setAlignment(Qt::AlignHCenter); // cut with "…"
    grid.addColumn("AS02", QStringLiteral("单位"), 50)->setEditButton(true);
    QColor status(Qt::cyan);
    // The hook reads `status` by reference, so a later change of the variable recolours row 2
    // without the grid being told. An invalid QColor leaves a row in its usual colour.
    grid.setRowColorHook([&status](int row) { return row == 2 ? status : QColor(); });
    grid.setSelectedRowColor(QColor(0xdc, 0xea, 0xf5));
    grid.setDataSet(q);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The grid on the screen, and rendered into pictures of two kinds.
    const std::vector<std::function<QImage()>> views{
        [&grid] {
            // repaint() paints at once, where update() would wait for the event loop and the
            // screen would be read before the change is on it. Title row and cells are separate
            // viewports and both have to be painted.
            grid.viewport()->repaint();
            grid.horizontalHeader()->viewport()->repaint();
            return grid.screen()->grabWindow(grid.winId()).toImage();
        },
        [&grid] { return rendered(grid); },
        [&grid] {
            // A 16-bit picture has fewer colours than the screen. A cell kept while painting one
            // kind of target must not spoil another kind.
            QImage coarse(grid.size(), QImage::Format_RGB16);
            coarse.fill(Qt::white);
            grid.render(&coarse);
            return coarse;
        },
    };
    // Each view as the pictures kept of the grid before make it, then each drawn afresh; the
    // views are painted once more at the end, so that pictures of all of them are kept for the
    // next change.
    const auto showsWhatDrawingShows = [&] {
        // All views are taken first, while the kept pictures are still there; these are the
        // results under test.
        std::vector<QImage> shown;
        for (const auto &view : views)
            shown.push_back(view());
        for (std::size_t i = 0; i < views.size(); ++i) {
            // Needed before each view and not just once, as painting one view fills the cache
            // again for the next.
            grid.forgetPaintedCells();
            if (views[i]() != shown[i])
                return false;
        }
        for (const auto &view : views)
            view();
        return true;
    };
    QVERIFY2(showsWhatDrawingShows(), "painted");
    // The call before ended by painting all the views, so this one starts with kept pictures and
    // compares copies with drawing even though nothing has changed.
    QVERIFY2(showsWhatDrawingShows(), "painted again");
    // The changes build on each other: none is undone, so each is checked on top of those before
    // it, and the order of the list is part of the test.
    const std::vector<std::pair<const char *, std::function<void()>>> changes{
        {"sorted", [&] { q->sortBy({{"AS01", true}}); }},
        {"another current row", [&] { q->setRecNo(3); }},
        {"a value", [&] { q->edit(); q->fieldByName("AS01").setValue(QStringLiteral("改")); q->post(); }},
        {"a row's colour", [&] { status = Qt::yellow; }},
        {"the selected row's colour", [&] { grid.setSelectedRowColor(Qt::green); }},
        {"a column's width", [&] { grid.column(2)->setWidth(14); }},
        {"the row height", [&] { grid.setDefaultRowHeight(30); }},
        {"a column's alignment", [&] { grid.column(0)->setAlignment(Qt::AlignRight); }},
        {"the text colour",
         [&] {
             QPalette p = grid.palette();
             p.setColor(QPalette::Text, Qt::darkRed);
             grid.setPalette(p);
         }},
        {"the font", [&] { QFont f = grid.font(); f.setPixelSize(17); grid.setFont(f); }},
        {"a sort marker", [&] { clickTitle(grid, 1); }},
        {"the other sort marker", [&] { clickTitle(grid, 1); }},
        {"the title font", [&] { QFont f = grid.titleFont(); f.setPixelSize(16); grid.setTitleFont(f); }},
    };
    // A click on a title only sends a signal; the sorting comes from this connection. It has to
    // stand before the loop, or the two clicks among the changes would leave the markers as they
    // are.
    connect(&grid, &DbGrid::titleBtnClick, &grid, [&grid](int column) { grid.applyTitleSort(column); });
    for (const auto &[what, change] : changes) {
        change();
        QVERIFY2(showsWhatDrawingShows(), what);
    }
}

void TestDbGrid::cellsPaintedInPartAreNotKept()
{
    // A paint of part of the grid draws the cells on its edge in part: they are not kept, so
    // that a later paint does not show their other part as it was before.
    addRecords();
    DbGrid grid;
    grid.addColumn("AS01", QString(), 70);
    grid.addColumn("AI01", QString(), 70);
    grid.setDataSet(open());
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    rendered(grid);
    // A new width makes the cells of this column differ from the pictures kept so far, so the
    // partial paint that follows cannot simply copy them whole.
    grid.column(0)->setWidth(90); // cells not painted before
    // visualRect counts from the viewport's corner, while the whole grid is rendered below, title
    // row included; hence the shift by the viewport's position.
    const QRect cell = grid.visualRect(grid.model()->index(1, 0)).translated(grid.viewport()->pos());
    // Stops in the middle of the cell, so one quarter of it is painted and the rest stays magenta.
    // Had that been kept as the cell's picture, the full paint after it would bring the magenta
    // back.
    rendered(grid, Qt::magenta, QRect(0, 0, cell.center().x(), cell.center().y()));
    const QImage picture = rendered(grid);
    grid.forgetPaintedCells();
    QCOMPARE(picture, rendered(grid));
}

void TestDbGrid::sortMarkerCycle()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01");
    grid.addColumn("AF01");
    grid.setDataSet(q);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Watches the signal's argument too: it is the position of the clicked column.
    QSignalSpy clicks(&grid, &DbGrid::titleBtnClick);
    connect(&grid, &DbGrid::titleBtnClick, &grid, [&grid](int column) { grid.applyTitleSort(column); });

    const auto firstRow = [q] { return q->displayTextAt(0, q->fieldIndex("AS01")); };
    DbGridColumn *as01 = grid.column(0);
    QCOMPARE(as01->sortMarker(), Marker::None);
    clickTitle(grid, 0);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 0);
    // The cycle of a column is none, descending, ascending, none again; the first click sorts
    // downwards.
    QCOMPARE(as01->sortMarker(), Marker::Descending);
    QCOMPARE(firstRow(), QStringLiteral("d"));
    clickTitle(grid, 0);
    QCOMPARE(as01->sortMarker(), Marker::Ascending);
    // "a" comes first although the records also hold "C": capitals would be first if letter case
    // counted in the order.
    QCOMPARE(firstRow(), QStringLiteral("a"));
    clickTitle(grid, 0);
    QCOMPARE(as01->sortMarker(), Marker::None);
    QCOMPARE(firstRow(), QStringLiteral("b")); // the fetched order again
    QVERIFY(q->sortKeys().isEmpty());

    // Another column's click sorts by it alone; the first column keeps its marker.
    clickTitle(grid, 0);
    clickTitle(grid, 1);
    QCOMPARE(as01->sortMarker(), Marker::Descending);
    QCOMPARE(grid.column(1)->sortMarker(), Marker::Descending);
    QCOMPARE(q->sortKeys().size(), 1);
    // The sort holds one key only, even though both columns now carry a marker. AF01 descending
    // puts the record with 4 on top, which is "d".
    QCOMPARE(q->sortKeys().at(0).field, QStringLiteral("AF01"));
    QCOMPARE(firstRow(), QStringLiteral("d"));

    // The grid stays on the record it was on while the rows are reordered.
    q->locate("AS01", "b");
    clickTitle(grid, 1);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("b"));
    QCOMPARE(grid.currentIndex().row(), q->currentRow());

    // A new statement fetches unsorted rows: no marker stays.
    q->setSql("select * from W_A");
    q->open();
    QCOMPARE(as01->sortMarker(), Marker::None);
    QCOMPARE(grid.column(1)->sortMarker(), Marker::None);
}

void TestDbGrid::titleSortNeedsRows()
{
    DbGrid grid;
    grid.addColumn("AS01");
    // Each step takes away another condition a sort needs: a data set, rows in it, an open state,
    // and a column at the given position. Each refusal returns false, and no marker may be left
    // behind that claims an order the rows do not have.
    QVERIFY(!grid.applyTitleSort(0)); // no data set
    Query *q = open("select * from W_A");
    grid.setDataSet(q);
    QVERIFY(!grid.applyTitleSort(0)); // no rows
    QCOMPARE(grid.column(0)->sortMarker(), Marker::None);
    q->close();
    QVERIFY(!grid.applyTitleSort(0));
    QVERIFY(!grid.applyTitleSort(5));
    QCOMPARE(grid.column(0)->sortMarker(), Marker::None);
}

void TestDbGrid::dataSetFollowsGrid()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01");
    grid.addColumn("AF01");
    // Selecting whole rows does not do away with the current cell, which still has a column; the
    // Enter step at the end relies on it.
    grid.setOption(DbGrid::RowSelect);
    grid.setDataSet(q);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // One afterScroll for each move is expected. A second one would mean that the query's answer
    // to the grid's move came back and moved the query again.
    QSignalSpy scrolls(q, &Query::afterScroll);

    // The grid counts rows from 0 and the query counts records from 1, so row 2 is record 3.
    grid.setCurrentIndex(grid.model()->index(2, 1));
    QCOMPARE(q->recNo(), 3);
    QCOMPARE(scrolls.count(), 1);

    const QRect cell = grid.visualRect(grid.model()->index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(q->recNo(), 2);
    QCOMPARE(scrolls.count(), 2);

    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(q->recNo(), 3);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(q->recNo(), 4);
    QCOMPARE(scrolls.count(), 4);
    // Keyboard moves take the selection along, and with RowSelect it covers the entire row.
    QVERIFY(grid.selectionModel()->isRowSelected(3, QModelIndex()));

    // Enter moves on like Tab when asked to: last cell of a row, then the next row.
    q->first();
    // Starts in the last of the two columns, so that Enter has to wrap to the first cell of the
    // next row. Reaching that row moves the query to record 2 as well.
    grid.setCurrentIndex(grid.model()->index(0, 1));
    grid.setOption(DbGrid::EnterAsTab);
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(q->recNo(), 2);
    QCOMPARE(grid.currentIndex().column(), 0);
}

void TestDbGrid::gridFollowsDataSet()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01");
    grid.setDataSet(q);
    QCOMPARE(grid.currentIndex().row(), 0);
    QSignalSpy scrolls(q, &Query::afterScroll);

    q->setRecNo(4);
    // Record 4 is row 3. The grid needs no call of its own, it hears of the move from the query.
    QCOMPARE(grid.currentIndex().row(), 3);
    q->prior();
    QCOMPARE(grid.currentIndex().row(), 2);
    QCOMPARE(scrolls.count(), 2); // the grid moving along does not move the data set again

    q->sortBy({{"AS01", false}});
    // The query was on record 3, "C", and stays on it through the sort; only its row number may
    // change.
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("C"));
    QCOMPARE(grid.currentIndex().row(), q->currentRow());

    q->append();
    // The four records fill rows 0 to 3, so the row being added stands at 4. Cancelling takes it
    // away again and the grid goes back to the row the query returns to.
    QCOMPARE(grid.currentIndex().row(), 4);
    q->cancel();
    QCOMPARE(grid.currentIndex().row(), q->currentRow());

    // Deleting the last row is the hard case, as the grid's current row no longer exists and both
    // sides must settle on a remaining one.
    q->last();
    q->deleteRecord();
    QCOMPARE(grid.model()->rowCount(), 3);
    QCOMPARE(grid.currentIndex().row(), q->currentRow());

    // Three rows are left and the grid stands on the last, row 2. With controls disabled it keeps
    // that row while the query goes to the first, and enabling them brings the grid up to date in
    // one step.
    q->disableControls();
    q->first();
    QCOMPARE(grid.currentIndex().row(), 2); // told nothing while controls are off
    q->enableControls();
    QCOMPARE(grid.currentIndex().row(), 0);

    q->close();
    QVERIFY(!grid.currentIndex().isValid());
    q->open();
    QCOMPARE(grid.currentIndex().row(), 0);

    // A data set that goes away leaves an empty grid behind.
    auto gone = std::make_unique<Query>(&db().connection());
    gone->setSql("select * from W_A");
    gone->open();
    grid.setDataSet(gone.get());
    QCOMPARE(grid.model()->rowCount(), 3);
    gone.reset();
    QCOMPARE(grid.dataSet(), nullptr);
    QCOMPARE(grid.model()->rowCount(), 0);
    QCOMPARE(grid.displayText(0, 0), QString());
    QVERIFY(!grid.grab().isNull());
}

void TestDbGrid::followingTheRowMovesNoColumn_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scrollsSideways");
    // Five columns of 120 make 600 pixels in a grid 400 wide, so it scrolls sideways while a
    // single column still fits.
    QTest::newRow("columns that fit the grid") << 120 << false;
    // QTableView reaches a row only by a column, and this one cannot be shown whole: it is
    // scrolled to and the columns are put back where they were.
    QTest::newRow("columns wider than the grid") << 900 << true;
}

void TestDbGrid::followingTheRowMovesNoColumn()
{
    // The grid scrolled sideways follows the data set's moves and sorts up and down only, not
    // even moving its columns there and back (each move shifts the whole grid and title row).
    QFETCH(int, width);
    QFETCH(bool, scrollsSideways);
    for (int i = 0; i < 60; ++i)
        db().insert("W_A", {{"AS01", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))}});
    Query *q = open();
    DbGrid grid;
    for (const char *field : {"AS01", "AS02", "AS03", "AF01", "AI01"})
        grid.addColumn(field, QString(), width);
    grid.setDataSet(q);
    grid.resize(400, 250);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QScrollBar *sideways = grid.horizontalScrollBar();
    sideways->setValue(sideways->maximum() / 2 + 7); // the current column partly out of view
    const int x = sideways->value();
    // Set up after the bar is in place, so that it records only movements caused by the query. A
    // column moved away and back leaves the value equal and is seen only here.
    QSignalSpy moved(sideways, &QScrollBar::valueChanged);
    const auto currentInView = [&grid] {
        // Looks at the height alone. The current column is partly out of view sideways, and it is
        // meant to stay so.
        const QRect cell = grid.visualRect(grid.currentIndex());
        return cell.top() >= 0 && cell.bottom() < grid.viewport()->height();
    };
    // Far jumps down, up and down again, each to a row outside the part shown, so the grid has to
    // scroll each time.
    for (const int recNo : {55, 3, 40}) {
        q->setRecNo(recNo);
        QCOMPARE(grid.currentIndex().row(), recNo - 1);
        QVERIFY(currentInView());
    }
    // The second value `true` sorts downwards. Record 40 is row 39 and holds "39", and in the
    // reversed order that is row 59 - 39 = 20.
    q->sortBy({{"AS01", true}}); // record 40 becomes row 20
    QCOMPARE(grid.currentIndex().row(), 20);
    QVERIFY(currentInView());
    QCOMPARE(sideways->value(), x);
    // Narrow columns must not move at all. With wide ones the bar has to have moved, and the line
    // before makes sure it came back to where it was.
    QCOMPARE(moved.isEmpty(), !scrollsSideways);
}

void TestDbGrid::hiddenAndMovedColumns()
{
    addRecords();
    DbGrid grid;
    grid.addColumn("AS01", QString(), 80);
    DbGridColumn *af01 = grid.addColumn("AF01", QString(), 90);
    grid.addColumn("AI01", QString(), 70);
    grid.setDataSet(open());

    af01->setVisible(false);
    QVERIFY(grid.isColumnHidden(1));
    QCOMPARE(grid.visibleColumns().size(), 2);
    QCOMPARE(grid.visibleColumns().at(1)->fieldName(), QStringLiteral("AI01"));
    // A hidden section has width 0 in the header, but the column remembers its own 90, and that is
    // what it gets back when shown again.
    QCOMPARE(af01->width(), 90);
    af01->setVisible(true);
    QCOMPARE(grid.columnWidth(1), 90);

    // Moves the last column to the front, which makes the order AI01, AS01, AF01. From here on the
    // numbers given to column() and displayText() mean the new positions, and af01 stays a valid
    // pointer with its index following.
    grid.moveColumn(2, 0);
    QCOMPARE(grid.column(0)->fieldName(), QStringLiteral("AI01"));
    QCOMPARE(grid.columnByFieldName("ai01")->index(), 0);
    QCOMPARE(grid.columnByFieldName("ai01", Qt::CaseSensitive), nullptr);
    QCOMPARE(af01->index(), 2);
    QCOMPARE(grid.displayText(1, 0), QStringLiteral("20"));
    QCOMPARE(grid.displayText(1, 1), QStringLiteral("a"));

    // A width dragged by the user is the column's width.
    grid.horizontalHeader()->resizeSection(logicalOf(grid, "AS01"), 140);
    QCOMPARE(grid.columnByFieldName("AS01")->width(), 140);
}

void TestDbGrid::editingExistingRows()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AIID");
    grid.addColumn("AS01");
    DbGridColumn *code = grid.addColumn("AC01");
    // Three keys this time, none of them the 9 stored in the third record.
    code->setPickEntries({"1", "2", "3"}, {"一", "二", "三"});
    DbGridColumn *tick = grid.addColumn("AISE");
    tick->setCheckBox(true);
    grid.addColumn("AS02")->setReadOnly(true);
    grid.setOption(DbGrid::RowSelect);
    // A grid refuses input until told otherwise, so without this line the flags below would never
    // contain ItemIsEditable.
    grid.setReadOnly(false);
    grid.setDataSet(q);
    grid.resize(500, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAbstractItemModel *model = grid.model();

    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable)); // the key
    QVERIFY(!(model->flags(model->index(0, 4)) & Qt::ItemIsEditable)); // a read-only column
    QVERIFY(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);

    // Typing into a cell edits that row; moving to another row posts it.
    QVERIFY(model->setData(model->index(1, 1), QStringLiteral("改过")));
    // setData on row 1 takes the query along to record 2 and opens the record for editing before
    // the value goes in; nothing is in the table yet.
    QCOMPARE(q->recNo(), 2);
    QCOMPARE(q->state(), db::DataSetState::Edit);
    // Leaving the row is what posts it. The state returns to Browse and the count in the database
    // confirms that the value was written.
    grid.setCurrentIndex(model->index(2, 1));
    QCOMPARE(q->state(), db::DataSetState::Browse);
    QCOMPARE(db().scalar("select count(*) from W_A where AS01='改过'").toInt(), 1);

    // A pick list stores the key of the chosen name.
    QStyleOptionViewItem option;
    const QModelIndex codeCell = model->index(2, 2);
    // The delegate is called directly, so the test owns this editor and can drive it step by step;
    // the view does not know of it and will not close it.
    std::unique_ptr<QWidget> editor(grid.itemDelegate()->createEditor(grid.viewport(), option, codeCell));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    grid.itemDelegate()->setEditorData(combo, codeCell);
    QCOMPARE(combo->currentIndex(), -1); // the stored 9 is none of them
    // The third name belongs to the key "3", and that is what reaches the field. The cell still
    // shows the name, translated back from the key.
    combo->setCurrentIndex(2);
    grid.itemDelegate()->setModelData(combo, model, codeCell);
    QCOMPARE(q->fieldByName("AC01").asInteger(), 3);
    QCOMPARE(grid.displayText(2, 2), QStringLiteral("三"));

    // A click on a tick box stores 1, another 0.
    const QRect box = grid.visualRect(model->index(2, 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(q->fieldByName("AISE").asInteger(), 1);
    // The pick from the list and the tick were made in the same edit of record 3, so a single post
    // writes both, as the two lookups by AS01='C' show.
    q->post();
    QCOMPARE(db().scalar("select AC01 from W_A where AS01='C'").toInt(), 3);
    QCOMPARE(db().scalar("select AISE from W_A where AS01='C'").toInt(), 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(q->fieldByName("AISE").asInteger(), 0);
    q->cancel();

    // A row that cannot be posted keeps the data set, and the grid with it, where it is.
    QVERIFY(model->setData(model->index(0, 1), QStringLiteral("mine")));
    db().connection().execute("update W_A set AS01='theirs' where AS01='b'");
    QVERIFY_THROWS_EXCEPTION(db::DbError, grid.setCurrentIndex(model->index(3, 1)));
    QCOMPARE(q->state(), db::DataSetState::Edit);
    QCOMPARE(q->recNo(), 1);
    QCOMPARE(grid.currentIndex().row(), 0);
    q->cancel();

    // A text cell's editor takes no control character in, pasted or otherwise.
    const QModelIndex textCell = model->index(2, 1);
    std::unique_ptr<QWidget> textEditor(grid.itemDelegate()->createEditor(grid.viewport(), option, textCell));
    auto *line = qobject_cast<QLineEdit *>(textEditor.get());
    QVERIFY(line);
    // Puts a null character and a delete character between and after two ordinary ones; only the
    // ordinary ones may arrive in the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("甲") + QChar(0) + QStringLiteral("乙") + QChar(0x7F));
    line->paste();
    grid.itemDelegate()->setModelData(line, model, textCell);
    QCOMPARE(q->fieldByName("AS01").asString(), QStringLiteral("甲乙"));
    q->cancel();

    // No rows are added or removed by the grid itself.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(q->recordCount(), 4);
}

void TestDbGrid::dropDownButtonAtAllTimes()
{
    addRecords();
    DbGrid grid;
    grid.addColumn("AS01", QString(), 150);
    DbGridColumn *code = grid.addColumn("AC01", QString(), 150);
    code->setPickEntries({"1", "2"}, {"一", "二"});
    grid.setReadOnly(false);
    grid.setDataSet(open());
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    // The delegate itself tells where it puts the button in a cell, so both the picture cut out
    // below and the click follow it if the place changes.
    const QRect button = DbGridDelegate::editButtonRect(cell);
    auto buttonImage = [&] { return grid.viewport()->grab().toImage().copy(button); };
    // Taken before the option is switched on and compared with the same spot after it, so any
    // difference is the button.
    const QImage plain = buttonImage();
    code->setAlwaysShowDropDown(true);
    QVERIFY(buttonImage() != plain); // drawn without editing

    // A click on it edits the cell with the list open, once the click is handled.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, button.center());
    // The editor is not there yet when mouseClick returns. The first round of events creates it
    // and the second lets its list open, so the check for the combo box stands between the two.
    QCoreApplication::processEvents();
    auto *combo = grid.viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    QCoreApplication::processEvents(); // the list opens from the event loop
    QVERIFY(combo->view()->isVisible());
    combo->hidePopup();
    // The grid knows the editor as its own: cancelling the row closes it.
    QVERIFY(grid.dataSet()->isEditing());
    grid.dataSet()->cancel();
    QVERIFY(!combo->isVisible());
}

void TestDbGrid::readOnlyRefusesInput()
{
    addRecords();
    Query *q = open();
    DbGrid grid;
    grid.addColumn("AS01");
    grid.setDataSet(q);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Nothing was set: read-only is how a new grid starts. The refusal has to hold on each path,
    // in the model's flags, in setData called directly and for typed keys.
    QVERIFY(grid.isReadOnly());
    QAbstractItemModel *model = grid.model();
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("x")));
    QTest::keyClicks(&grid, "xyz");
    QCOMPARE(q->state(), db::DataSetState::Browse);
    QCOMPARE(grid.displayText(0, 0), QStringLiteral("b"));
}

void TestDbGrid::assignLookFrom()
{
    // The values set here are meant to differ from what a new grid has, so that each comparison
    // below fails if its setting is not copied. A new look setting needs a line here and one among
    // the comparisons.
    DbGrid source;
    source.setColor(QColor("#ebf2fa"));
    source.setFixedColor(QColor("#bcd5ec"));
    source.setOddRowColor(QColor("#fafaff"));
    source.setEvenRowColor(QColor("#edfaf5"));
    source.setFooterColor(QColor("#dcdcdc"));
    source.setSelectedRowColor(QColor("#dceaf5"));
    source.setTitleFont(QFont("Noto Sans CJK SC", 13, QFont::Bold));
    source.setFont(QFont("Noto Sans CJK SC", 11));
    source.setFooterFont(QFont("Noto Serif CJK SC", 12));
    source.setFlat(true);
    source.setTitleHeight(33);
    source.setFooterRowCount(1);
    source.setSumListActive(true);
    source.setOptions(DbGrid::RowSelect | DbGrid::ShowRecNo);
    source.setDefaultRowHeight(31);

    DbGrid grid;
    grid.setDefaultRowHeight(25);
    grid.assignLookFrom(source);
    QCOMPARE(grid.color(), source.color());
    QCOMPARE(grid.fixedColor(), source.fixedColor());
    QCOMPARE(grid.oddRowColor(), source.oddRowColor());
    QCOMPARE(grid.evenRowColor(), source.evenRowColor());
    QCOMPARE(grid.footerColor(), source.footerColor());
    QCOMPARE(grid.titleFont(), source.titleFont());
    QCOMPARE(grid.font(), source.font());
    QCOMPARE(grid.footerFont(), source.footerFont());
    QVERIFY(grid.isFlat());
    QCOMPARE(grid.titleHeight(), 33);
    QCOMPARE(grid.footerRowCount(), 1);
    QVERIFY(grid.sumListActive());
    QCOMPARE(grid.options(), source.options());
    // The record numbers are shown in the vertical header, so copying the options must also make
    // it visible and not merely store the flag.
    QVERIFY(!grid.verticalHeader()->isHidden());
    // The row height and the selected-row colour stay the window's own.
    QCOMPARE(grid.defaultRowHeight(), 25);
    QVERIFY(!grid.selectedRowColor().isValid());
}

void TestDbGrid::layoutStateRoundTrip()
{
    DbGrid grid;
    grid.addColumn("AS01", QString(), 80);
    grid.addColumn("AF01", QString(), 90);
    grid.addColumn("AI01", QString(), 70);
    // Hides one column, widens another and moves the third to the front, so that visibility, width
    // and order each have something to restore: AI01, AS01 at 150, then the hidden AF01.
    grid.columnByFieldName("AF01")->setVisible(false);
    grid.columnByFieldName("AS01")->setWidth(150);
    grid.moveColumn(2, 0);
    grid.setColor(QColor("#ebf2fa"));
    grid.setFixedColor(QColor("#bcd5ec"));
    grid.setOddRowColor(QColor("#fafaff"));
    grid.setEvenRowColor(QColor("#edfaf5"));
    grid.setFooterColor(QColor("#dcdcdc"));
    grid.setTitleFont(QFont("Noto Sans CJK SC", 13, QFont::Bold));
    grid.setFont(QFont("Noto Sans CJK SC", 11));
    grid.setFooterFont(QFont("Noto Serif CJK SC", 12));
    grid.setFlat(true);
    grid.setTitleHeight(33);
    grid.setDefaultRowHeight(27);
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    grid.setOptions(DbGrid::RowSelect | DbGrid::ShowRecNo | DbGrid::EnterAsTab);
    // Read through the property system and not through layoutState(), so that the property is
    // tested along with the text.
    const QString state = grid.property("layoutState").toString();

    // The same columns in design order, plus one the stored layout does not know.
    DbGrid restored;
    restored.addColumn("AS01", QString(), 80);
    restored.addColumn("AF01", QString(), 90);
    // Added in the middle, yet expected last after restoring: columns the text knows come first in
    // their stored order, and an unknown one follows with its own width untouched.
    restored.addColumn("NEW1", QString(), 60);
    restored.addColumn("AI01", QString(), 70);
    QVERIFY(restored.setProperty("layoutState", state));
    QStringList order;
    for (DbGridColumn *c : restored.columns())
        order << c->fieldName();
    QCOMPARE(order, (QStringList{"AI01", "AS01", "AF01", "NEW1"}));
    QCOMPARE(restored.columnByFieldName("AS01")->width(), 150);
    QVERIFY(!restored.columnByFieldName("AF01")->isVisible());
    // The view counts by logical index here, and AF01 was added second, so it is 1 although it now
    // stands at position 2. Position 1 is AS01, which is visible.
    QVERIFY(restored.isColumnHidden(1));
    QCOMPARE(restored.columnByFieldName("NEW1")->width(), 60);
    QCOMPARE(restored.color(), grid.color());
    QCOMPARE(restored.fixedColor(), grid.fixedColor());
    QCOMPARE(restored.oddRowColor(), grid.oddRowColor());
    QCOMPARE(restored.evenRowColor(), grid.evenRowColor());
    QCOMPARE(restored.footerColor(), grid.footerColor());
    QCOMPARE(restored.titleFont(), grid.titleFont());
    QCOMPARE(restored.font().family(), grid.font().family());
    QCOMPARE(restored.font().pointSize(), 11);
    QCOMPARE(restored.footerFont(), grid.footerFont());
    QVERIFY(restored.isFlat());
    QCOMPARE(restored.titleHeight(), 33);
    QCOMPARE(restored.defaultRowHeight(), 27);
    QCOMPARE(restored.footerRowCount(), 1);
    QVERIFY(restored.sumListActive());
    QCOMPARE(restored.options(), grid.options());

    // The same columns give the same text back.
    DbGrid again;
    again.addColumn("AS01");
    again.addColumn("AF01");
    again.addColumn("AI01");
    QVERIFY(again.restoreLayoutState(state));
    // A restored grid must write exactly the text it was given, although its columns were added
    // without any widths. Anything that is stored but not restored, or the other way round, shows
    // up as a difference.
    QCOMPARE(again.layoutState(), state);
}

void TestDbGrid::columnStateKeepsOnlyItsParts_data()
{
    QTest::addColumn<int>("parts");
    QTest::newRow("visibility and row height") << int(DbGrid::ColumnVisibility | DbGrid::RowHeight);
    QTest::newRow("row height") << int(DbGrid::RowHeight);
    QTest::newRow("visibility") << int(DbGrid::ColumnVisibility);
    // With no parts chosen the text still carries the order and widths of the columns, as these
    // are not optional.
    QTest::newRow("order and widths alone") << 0;
}

void TestDbGrid::columnStateKeepsOnlyItsParts()
{
    QFETCH(int, parts);
    const DbGrid::ColumnStateParts kept(parts);
    const auto threeColumns = [](DbGrid &grid) {
        grid.addColumn("AS01", QString(), 80);
        grid.addColumn("AF01", QString(), 90);
        grid.addColumn("AI01", QString(), 70);
    };
    DbGrid grid;
    threeColumns(grid);
    // Set before the state is read, since the parts decide what goes into the text. The same is
    // done on the receiving grid, where they decide what is taken out of it.
    grid.setColumnStateParts(kept);
    grid.columnByFieldName("AF01")->setVisible(false);
    grid.columnByFieldName("AS01")->setWidth(150);
    grid.moveColumn(2, 0);
    grid.setDefaultRowHeight(27);
    // Two settings of the look are changed so that they would be there to store; neither may
    // appear in the column state.
    grid.setOddRowColor(QColor("#fafaff"));
    grid.setSumListActive(true);
    const QString state = grid.property("columnState").toString();
    QCOMPARE(state.contains(QLatin1String("visible")), kept.testFlag(DbGrid::ColumnVisibility));
    QCOMPARE(state.contains(QLatin1String("rowHeight")), kept.testFlag(DbGrid::RowHeight));
    for (const char *lookKey : {"oddRowColor", "sumListActive", "font", "options"})
        QVERIFY2(!state.contains(QLatin1String(lookKey)), lookKey);

    // Its own text, and the whole layout text an earlier version stored, give the same result.
    for (const QString &text : {state, grid.layoutState()}) {
        DbGrid restored;
        threeColumns(restored);
        restored.setColumnStateParts(kept);
        // The row height and colour of the receiving grid differ from those in the text, 20
        // against 27 and another shade, so it is clear which side a value came from.
        restored.setDefaultRowHeight(20);
        restored.setOddRowColor(QColor("#e0ffe0"));
        QVERIFY(restored.setProperty("columnState", text));
        QStringList order;
        for (DbGridColumn *c : restored.columns())
            order << c->fieldName();
        QCOMPARE(order, (QStringList{"AI01", "AS01", "AF01"}));
        QCOMPARE(restored.columnByFieldName("AS01")->width(), 150);
        // AF01 was hidden in the source. It is hidden here only if visibility is among the parts,
        // and otherwise keeps the state of a newly added column.
        QCOMPARE(restored.columnByFieldName("AF01")->isVisible(), !kept.testFlag(DbGrid::ColumnVisibility));
        QCOMPARE(restored.defaultRowHeight(), kept.testFlag(DbGrid::RowHeight) ? 27 : 20);
        QCOMPARE(restored.oddRowColor(), QColor("#e0ffe0"));
        QVERIFY(!restored.sumListActive());
    }
}

void TestDbGrid::foreignLayoutIgnored_data()
{
    QTest::addColumn<QString>("text");
    // Both pieces would visibly change the grid if applied: a red background, rows 40 high, and
    // AS01 at 200 and hidden. The cases below combine them with one fault each, so a text that is
    // partly good must still be refused as a whole.
    const QString look = R"("look":{"color":"#ff0000","rowHeight":40})";
    const QString columns = R"("columns":[{"field":"AS01","width":200,"visible":false}])";
    const QString head = R"({"format":"DbGrid","version":1,)";
    QTest::newRow("empty") << QString();
    QTest::newRow("not json") << QStringLiteral("1a2b3c4d5e6f");
    QTest::newRow("hex of another storage") << QStringLiteral("'545046300A0B54445247726964'");
    QTest::newRow("array") << QStringLiteral("[1,2,3]");
    QTest::newRow("other format") << R"({"format":"Other","version":1,)" + columns + "," + look + "}";
    QTest::newRow("other version") << R"({"format":"DbGrid","version":7,)" + columns + "," + look + "}";
    QTest::newRow("no columns") << head + look + "}";
    QTest::newRow("width not a number") << head + R"("columns":[{"field":"AS01","width":"wide","visible":true}],)" + look + "}";
    QTest::newRow("negative width") << head + R"("columns":[{"field":"AS01","width":-5,"visible":true}],)" + look + "}";
    // From here on the columns are valid and the fault lies in the look. Reading the text step by
    // step and applying as it goes would already have hidden AS01 when the fault is met.
    QTest::newRow("bad colour") << head + columns + R"(,"look":{"color":"#zzzzzz"}})";
    QTest::newRow("bad font") << head + columns + R"(,"look":{"font":17}})";
    QTest::newRow("unknown option") << head + columns + R"(,"look":{"options":["RowSelect","Sparkle"]}})";
    QTest::newRow("unknown setting") << head + columns + R"(,"look":{"colour":"#ff0000"}})";
    QTest::newRow("row height out of range") << head + columns + R"(,"look":{"rowHeight":0}})";
    // Sixty characters end inside the description of the first column, so the text is no longer
    // complete JSON.
    QTest::newRow("truncated") << (head + columns + "," + look + "}").left(60);
}

void TestDbGrid::foreignLayoutIgnored()
{
    QFETCH(QString, text);
    DbGrid grid;
    grid.addColumn("AS01", QString(), 80);
    grid.addColumn("AF01", QString(), 90);
    // The grid's own layout text serves as the measure: if it is the same afterwards, nothing that
    // the layout covers was touched.
    const QString before = grid.layoutState();
    QVERIFY(!grid.restoreLayoutState(text));
    // Tried through the property as well. What setProperty returns tells about the property and
    // not whether the text was accepted, so the comparison after it is the check.
    grid.setProperty("layoutState", text);
    QCOMPARE(grid.layoutState(), before);
    QCOMPARE(grid.column(0)->width(), 80);
    QVERIFY(grid.column(0)->isVisible());
}

void TestDbGrid::largeDataSetOpensWithoutPerRowWork()
{
    // Large enough that work done for each row on opening or painting would be noticed, while the
    // checks count rows and do not measure time.
    constexpr int kRows = 100000;
    // One statement in one transaction makes the rows.
    db::Connection &conn = db().connection();
    conn.beginTrans();
    conn.execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < :rows) "
                 "insert into W_A(AS01, AC01, AF01) select '档案' || i, i % 3, i from n",
                 {{"rows", kRows}});
    conn.commitTrans();

    Query *q = open("select AIID, AS01, AC01, AF01 from W_A order by AIID");
    QCOMPARE(q->recordCount(), kRows);

    DbGrid grid;
    grid.addColumn("AS01");
    grid.addColumn("AC01")->setPickEntries({"0", "1", "2"}, {"零", "一", "二"});
    grid.addColumn("AF01")->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.setOption(DbGrid::RowSelect);
    grid.setOption(DbGrid::ShowRecNo);
    grid.setDefaultRowHeight(25);
    grid.setFooterRowCount(1);
    // The grid asks the colour hook about the rows it paints, so collecting the numbers here tells
    // which rows were drawn.
    QSet<int> rowsDrawn;
    grid.setRowColorHook([&rowsDrawn](int row) {
        rowsDrawn.insert(row);
        return QColor();
    });
    grid.resize(600, 400);
    grid.setDataSet(q);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.grab();

    // Only the rows on screen are read and drawn.
    const int onScreen = grid.viewport()->height() / 25 + 1;
    QCOMPARE(grid.model()->rowCount(), kRows);
    QVERIFY(!rowsDrawn.isEmpty());
    QVERIFY2(rowsDrawn.size() <= onScreen, qPrintable(QString::number(rowsDrawn.size())));
    for (int row : std::as_const(rowsDrawn))
        QVERIFY(row < onScreen);
    // Row 99999 holds i = 100000, and 100000 % 3 = 1, the key of "一". It is read without having
    // been painted, so the text of a row does not depend on its being on screen.
    QCOMPARE(grid.displayText(kRows - 1, 1), QStringLiteral("一"));

    // Moving the data set to its end scrolls the grid there, drawing only the last rows.
    rowsDrawn.clear();
    q->last();
    QCOMPARE(grid.currentIndex().row(), kRows - 1);
    grid.grab();
    QVERIFY(rowsDrawn.contains(kRows - 1));
    QVERIFY(rowsDrawn.size() <= onScreen);
    for (int row : std::as_const(rowsDrawn))
        QVERIFY(row >= kRows - onScreen);
    const QRect last = grid.visualRect(grid.model()->index(kRows - 1, 0));
    // The last row must be shown whole, not just touched by the lower edge.
    QVERIFY(grid.viewport()->rect().contains(last));

    // The footer sums every row.
    grid.setSumListActive(true);
    QCOMPARE(grid.footerText(2), QString::number(double(kRows) * (kRows + 1) / 2, 'g', 15));
}

void TestDbGrid::screenshot()
{
    db().insert("W_A", {{"AS14", "WS-2024-001"}, {"AS01", "办发〔2000〕275号关于年度档案整理工作的通知"}, {"AC01", 1}, {"AF01", 12.5}, {"AI01", 3}});
    db().insert("W_A", {{"AS14", "WS-2024-002"}, {"AS01", "会议纪要"}, {"AC01", 2}, {"AF01", 8}, {"AI01", 12}});
    db().insert("W_A", {{"AS14", "WS-2024-003"}, {"AS01", "财务报表"}, {"AC01", 3}, {"AF01", 20.25}, {"AI01", 40}});
    db().insert("W_A", {{"AS14", "WS-2024-004"}, {"AS01", "人事任免文件"}, {"AC01", 2}, {"AF01", 5}, {"AI01", 7}});
    Query *q = open();

    DbGrid grid;
    const QFont cjk(QStringLiteral("Noto Sans CJK SC"), 10);
    grid.setFont(cjk);
    grid.setTitleFont(cjk);
    grid.setFooterFont(cjk);
    grid.addColumn("AS14", QStringLiteral("档号"), 110);
    grid.addColumn("AS01", QStringLiteral("题名"), 200);
    DbGridColumn *kind = grid.addColumn("AC01", QStringLiteral("保管期限"), 80);
    kind->setPickEntries({"1", "2", "3"}, {"永久", "长期", "短期"});
    kind->setAlignment(Qt::AlignCenter);
    kind->setTitleAlignment(Qt::AlignCenter);
    grid.addColumn("AI01", QStringLiteral("页数"), 60)->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.addColumn("AF01", QStringLiteral("金额(人民币元)"), 60)->setFooterValueType(DbGridColumn::FooterValueType::Sum);
    grid.setColor(QColor("#ebf2fa"));
    grid.setFixedColor(QColor("#bcd5ec"));
    grid.setOddRowColor(QColor("#ebf2fa"));
    grid.setEvenRowColor(QColor("#ffffff"));
    grid.setFooterColor(QColor("#ebf2fa"));
    grid.setSelectedRowColor(QColor("#dceaf5"));
    grid.setFlat(true);
    grid.setOptions(DbGrid::RowSelect | DbGrid::HighlightFocus | DbGrid::ShowRecNo | DbGrid::ColumnResize);
    grid.setDefaultRowHeight(25);
    grid.setTitleHeight(25);
    grid.setFooterRowCount(1);
    grid.setSumListActive(true);
    // Tints the records whose code is 3. The hook is asked by row as shown, and valueAt uses the
    // same numbering, so the colour stays with its record when the rows are sorted.
    grid.setRowColorHook([q](int row) {
        return q->valueAt(row, q->fieldIndex("AC01")).toInt() == 3 ? QColor("#ffe6e6") : QColor();
    });
    grid.setDataSet(q);
    grid.resize(620, 220);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.applyTitleSort(0);
    q->setRecNo(2);
    QCOMPARE(grid.column(0)->sortMarker(), Marker::Descending);
    // Descending by AS14 brings "WS-2024-004" to the top; its code 2 is shown as "长期". The sums, 3
    // + 12 + 40 + 7 = 62 and 12.5 + 8 + 20.25 + 5 = 45.75, do not depend on the order.
    QCOMPARE(grid.displayText(0, 2), QStringLiteral("长期"));
    QCOMPARE(grid.footerText(3), QStringLiteral("62"));
    QCOMPARE(grid.footerText(4), QStringLiteral("45.75"));
    // A cell or title too narrow for its text is cut with "…" and tells the whole text.
    const QModelIndex longCell = grid.model()->index(3, 1);
    QCOMPARE(grid.model()->data(longCell, Qt::ToolTipRole).toString(),
             QStringLiteral("办发〔2000〕275号关于年度档案整理工作的通知"));
    QCOMPARE(grid.model()->headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("金额(人民币元)"));
    // A fixed name in the temporary directory, so each run replaces the picture of the one before.
    // The test fails if it cannot be written.
    const QString path = QDir::temp().filePath(QStringLiteral("dbgrid_demo.png"));
    QVERIFY(grid.grab().save(path));
}

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// meta-object code for the class, required here because a class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
