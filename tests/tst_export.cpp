/*
 * Builds small data sets in a test database, shows them in a DbGrid, exports the grid and reads
 * the workbook back to compare its texts, cell types and number formats. A test without a file
 * name hands the launcher a FakeSystem that records what would be opened or started, while a
 * ScriptedPresenter collects message boxes. The tests also check that an export leaves the current
 * record, the data set's controls and the cursor as they were, even when writing or opening fails.
 * The grid points to the query and the query to the database, so they are created in that order
 * and released in reverse. The last test drives the same export through the category window and
 * its menu.
 */
#include "catalogue/category_window.h"
#include "core/base_export.h"
#include "core/base_var.h"
#include "core/base_func.h"
#include "db/query.h"
#include "scripted_presenter.h"
#include "program_fixture.h"
#include "spreadsheet/column_letters.h"
#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/spreadsheet_reader.h"
#include "test_database.h"
#include "xlsx_cells.h"
#include "widgets/dbgrid.h"
#include "window_driver.h"

#include <QMenu>
#include <QToolButton>
#include <QtTest>

using spreadsheet::SpreadsheetLauncher;

// The grid export on a real data set: what the written workbook holds, and how the export
// reaches the spreadsheet programs (answered by a stand-in for the system).
class TestExport : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() before and cleanup() after each test function, and again for each row of
    // its _data table, so no row sees the records or exported files of the one before.
    void init();
    void cleanup();

    void tableAsTheGridShowsIt();
    void emptyOrClosedDataSetGivesTheTitleRow_data();
    void emptyOrClosedDataSetGivesTheTitleRow();
    void opensInTheProgram_data();
    void opensInTheProgram();
    void messageWhenNoProgramOpensIt_data();
    void messageWhenNoProgramOpensIt();
    void failedWriteRestoresTheDataSet();
    void cellTextsAreTheGridsTexts();
    void cellsKeepTheirTypes_data();
    void cellsKeepTheirTypes();
    void categoryWindowExportsTypedCells();

private:
    // The callbacks made by system() capture this, so the object has to stay alive and in place
    // while the launcher may call them. Tests keep it as a local, and cleanup() then removes the
    // callbacks from the launcher. Since they read the members at the time of the call, a result
    // changed after setSystem() still takes effect.
    struct FakeSystem {
        QStringList executables;
        // Three states are used: no value when the desktop cannot be asked, an empty name when it
        // knows no program, and a name such as "calc.desktop" when it has one.
        std::optional<QString> defaultApplication = QString();
        bool openResult = true;
        bool startResult = true;
        QList<QUrl> opened;
        QList<QPair<QString, QStringList>> started;

        SpreadsheetLauncher::System system()
        {
            SpreadsheetLauncher::System s;
            s.findExecutable = [this](const QString &name) {
                // Compares with the slash in front, so that "et" finds
                // "/opt/kingsoft/wps-office/office6/et" but would not match a program whose name
                // merely ends in "et".
                for (const QString &e : executables)
                    if (e.endsWith(u'/' + name))
                        return e;
                return QString();
            };
            s.defaultApplication = [this](const QString &) { return defaultApplication; };
            s.openUrl = [this](const QUrl &url) {
                opened.append(url);
                return openResult;
            };
            s.startDetached = [this](const QString &program, const QStringList &arguments) {
                started.append({program, arguments});
                return startResult;
            };
            return s;
        }
    };

    // Declared in order of dependence: members are destroyed in reverse, so the grid goes before
    // the query and the query before the database, also when cleanup() has not run.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Query> m_query;
    std::unique_ptr<DbGrid> m_grid;
    // Both folders last as long as the test object, so files in m_out remain from one test to the
    // next. Repeated runs of a test overwrite their own file name there.
    QTemporaryDir m_out;
    QTemporaryDir m_home;

    // Three records; the grid shows AS14 "档号", AC01 "保管期限" (names for codes), AS01 with
    // no title, AD01 "日期"; AS02 "机构" is hidden.
    void makeGrid(const QString &condition = QString());
    static QList<QStringList> readBack(const QString &path);
    static QList<QStringList> expectedTable();
};

void TestExport::init()
{
    // Exported workbooks go to the documents folder of this home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Qt looks for the user's folder settings under XDG_CONFIG_HOME when it is set. Left in place,
    // it could lead the documents folder away from the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    // HOME must be changed before this line: ExportFolder() would otherwise name a folder of the
    // person running the tests, and it would be deleted. Starting without the folder lets the
    // tests count the files in it.
    QDir(ExportFolder()).removeRecursively();
    // The three records differ on purpose. The first has every field and a line break written as
    // CR LF, the second has no date, and the third has no title and a code, 9, that is missing
    // from the grid's code list. Dates are stored as day numbers, 45292 being 2024-01-01.
    m_db = std::make_unique<TestDatabase>();
    m_db->insert("W_A", {{"AS14", "WS-001"}, {"AS01", "第一行\r\n第二行"}, {"AS02", "办公室"}, {"AC01", 1},
                         {"AD01", 45292.0}});
    m_db->insert("W_A", {{"AS14", "WS-002"}, {"AS01", "会议纪要"}, {"AS02", "财务科"}, {"AC01", 2}});
    m_db->insert("W_A", {{"AS14", "WS-003"}, {"AS02", "人事科"}, {"AC01", 9}, {"AD01", 45300.0}});
}

void TestExport::cleanup()
{
    // Comes first so that the launcher drops callbacks into a FakeSystem that ended with the test
    // function. A failed QCOMPARE returns early from the test, but cleanup() still runs.
    SpreadsheetLauncher::resetSystem();
    m_grid.reset();
    m_query.reset();
    m_db.reset();
}

// Expects m_query and m_grid to be empty, as cleanup() leaves them, because assigning a new query
// destroys one that an older grid would still point to. The condition is pasted in after "where
// 1=1", so it has to begin with " and".
void TestExport::makeGrid(const QString &condition)
{
    m_query = std::make_unique<db::Query>(&m_db->connection());
    m_query->setSql(QStringLiteral("select * from W_A a where 1=1") + condition + QStringLiteral(" order by AIID"));
    m_query->open();
    m_grid = std::make_unique<DbGrid>();
    m_grid->setDataSet(m_query.get());
    m_grid->addColumn("AS14", QStringLiteral("档号"));
    m_grid->addColumn("AS02", QStringLiteral("机构"))->setVisible(false);
    // The empty title makes the grid, and with it the export, fall back on the field name AS01.
    m_grid->addColumn("AS01", QString());
    m_grid->addColumn("AC01", QStringLiteral("保管期限"))->setPickEntries({"1", "2"}, {"永久", "长期"});
    m_grid->addColumn("AD01", QStringLiteral("日期"));
    // Column positions count hidden columns too. The order AS14, AS02, AS01, AC01, AD01 becomes
    // AS14, AC01, AS02, AS01, AD01, which without the hidden AS02 is the order in expectedTable().
    m_grid->moveColumn(3, 1); // 保管期限 right after 档号
}

// Returns the first sheet as texts, with the title row at index 0 and record n at index n. It
// shows what a reader of the workbook sees but not how a cell is stored; ReadXlsxCells() serves
// for that.
QList<QStringList> TestExport::readBack(const QString &path)
{
    spreadsheet::SpreadsheetReader reader(path);
    const spreadsheet::SheetTable table = reader.readSheet(0);
    QList<QStringList> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows << table.rowTexts(r);
    return rows;
}

// The workbook for makeGrid() without a condition. AS02 is absent because it is hidden, CR LF has
// become a single LF, and code 9 gives an empty text because no name belongs to it.
QList<QStringList> TestExport::expectedTable()
{
    return {{"档号", "保管期限", "AS01", "日期"},
            {"WS-001", "永久", "第一行\n第二行", "2024-01-01"},
            {"WS-002", "长期", "会议纪要", ""},
            {"WS-003", "", "", "2024-01-09"}};
}

void TestExport::tableAsTheGridShowsIt()
{
    makeGrid();
    // Starts on the middle record, so that an export ending on the first or last one without going
    // back would be noticed. Record numbers count from 1 and grid rows from 0, hence row 1 below.
    m_query->setRecNo(2);
    const QString path = m_out.filePath(QStringLiteral("表格.xlsx"));
    ExportGridToMSExcel(m_grid.get(), path);
    QCOMPARE(readBack(path), expectedTable());
    QCOMPARE(m_query->recNo(), 2);
    QCOMPARE(m_grid->currentIndex().row(), 1);
    QVERIFY(!m_query->controlsDisabled());
    QVERIFY(!QApplication::overrideCursor());

    // The rows in the grid's current order.
    m_grid->applyTitleSort(0); // 档号 descending
    m_query->setRecNo(1);
    ExportGridToWPS(m_grid.get(), path);
    QList<QStringList> expected = expectedTable();
    // Leaves the title row in place and turns round the records alone, giving WS-003, WS-002,
    // WS-001.
    std::reverse(expected.begin() + 1, expected.end());
    QCOMPARE(readBack(path), expected);
    // Record 1 is WS-003 after the sort, so this checks that the export came back to the same
    // record in the new order.
    QCOMPARE(m_query->fieldByName("AS14").asString(), QStringLiteral("WS-003"));
}

void TestExport::emptyOrClosedDataSetGivesTheTitleRow_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("no rows") << false;
    QTest::newRow("closed") << true;
}

// Takes the columns from the grid, which keeps them when the query has no records or is closed.
// The sheet must then hold exactly one row.
void TestExport::emptyOrClosedDataSetGivesTheTitleRow()
{
    QFETCH(bool, closed);
    makeGrid(QStringLiteral(" and 1<>1"));
    if (closed)
        m_query->close();
    const QString path = m_out.filePath(QStringLiteral("empty.xlsx"));
    ExportGridToMSExcel(m_grid.get(), path);
    QCOMPARE(readBack(path), QList<QStringList>{expectedTable().first()});
}

void TestExport::opensInTheProgram_data()
{
    QTest::addColumn<bool>("wps");
    QTest::newRow("MS EXCEL") << false;
    QTest::newRow("WPS") << true;
}

void TestExport::opensInTheProgram()
{
    QFETCH(bool, wps);
    FakeSystem fake;
    // Both a default application and a WPS program are present in both cases. Thus each export has
    // to pick its own way: the WPS one starts the program with the file as argument, the EXCEL one
    // opens the file's URL.
    fake.defaultApplication = QStringLiteral("calc.desktop");
    fake.executables = {QStringLiteral("/opt/kingsoft/wps-office/office6/et")};
    SpreadsheetLauncher::setSystem(fake.system());
    ScriptedPresenter boxes;
    makeGrid();
    wps ? ExportGridToWPS(m_grid.get()) : ExportGridToMSExcel(m_grid.get());
    QCOMPARE(boxes.count(), 0);
    QString path;
    if (wps) {
        QCOMPARE(fake.started.size(), 1);
        QCOMPARE(fake.started.first().first, QStringLiteral("/opt/kingsoft/wps-office/office6/et"));
        path = fake.started.first().second.value(0);
        QVERIFY(fake.opened.isEmpty());
    } else {
        QCOMPARE(fake.opened.size(), 1);
        path = fake.opened.first().toLocalFile();
        QVERIFY(fake.started.isEmpty());
    }
    // A folder that outlasts the program, under a name that says what and when.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(ExportFolder()).absolutePath());
    QVERIFY(ExportFolder().startsWith(m_home.path()));
    QVERIFY2(QFileInfo(path).fileName().contains(
                 QRegularExpression(QStringLiteral("^表格导出_\\d{8}_\\d{6}\\.xlsx$"))),
             qPrintable(path));
    // A second export in the same second gets a name of its own.
    wps ? ExportGridToWPS(m_grid.get()) : ExportGridToMSExcel(m_grid.get());
    // The second file must not replace the first. path still names the first one, so the
    // comparison after this also shows that its content was left alone.
    QCOMPARE(QDir(ExportFolder()).entryList(QDir::Files).size(), 2);
    QCOMPARE(readBack(path), expectedTable());
}

void TestExport::messageWhenNoProgramOpensIt_data()
{
    QTest::addColumn<bool>("wps");
    QTest::addColumn<bool>("installed"); // there, but it does not start
    QTest::addColumn<QString>("message");
    const QString wps = QStringLiteral("EXCEL打开失败，请安装完整版的WPS!");
    // No office suite is named: any program for .xlsx files would do.
    QTest::newRow("no program for spreadsheets")
        << false << false << QStringLiteral("EXCEL打开失败：找不到可以打开.xlsx文件的电子表格程序。");
    QTest::newRow("the program does not open it")
        << false << true << QStringLiteral("EXCEL打开失败：电子表格程序未能打开此文件。");
    // A desktop without xdg-mime names no program; the file then opens nowhere.
    QTest::newRow("a desktop that cannot be asked")
        << false << false << QStringLiteral("EXCEL打开失败：找不到可以打开.xlsx文件的电子表格程序。");
    QTest::newRow("no WPS") << true << false << wps;
    QTest::newRow("WPS does not start") << true << true << wps;
}

void TestExport::messageWhenNoProgramOpensIt()
{
    QFETCH(bool, wps);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    FakeSystem fake;
    // Without this block the fake finds no WPS and names no default application. With it both are
    // found, but opening and starting report failure, which calls for a different message in the
    // EXCEL case.
    if (installed) {
        fake.defaultApplication = QStringLiteral("calc.desktop");
        fake.executables = {QStringLiteral("/opt/kingsoft/wps-office/office6/et")};
        fake.openResult = false;
        fake.startResult = false;
    }
    if (QTest::currentDataTag() == QLatin1String("a desktop that cannot be asked")) {
        fake.defaultApplication = std::nullopt;
        fake.openResult = false;
    }
    SpreadsheetLauncher::setSystem(fake.system());
    ScriptedPresenter boxes;
    makeGrid();
    // Uses the last record, to see that the position is also restored when the export ends in a
    // message.
    m_query->setRecNo(3);
    wps ? ExportGridToWPS(m_grid.get()) : ExportGridToMSExcel(m_grid.get());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    // The message that no spreadsheet program opened the workbook, and where it is: it is
    // there and stays.
    QVERIFY(boxes.last().text.startsWith(message + QLatin1Char('\n')));
    const QStringList written = QDir(ExportFolder()).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    const QString exported = QDir(ExportFolder()).filePath(written.first());
    QVERIFY2(boxes.last().text.contains(exported), qPrintable(boxes.last().text));
    QCOMPARE(readBack(exported), expectedTable());
    QCOMPARE(m_query->recNo(), 3);
    QVERIFY(!m_query->controlsDisabled());
    QVERIFY(!QApplication::overrideCursor());

    // Saving under a name needs no program.
    boxes.clear();
    const QString path = m_out.filePath(QStringLiteral("saved.xlsx"));
    wps ? ExportGridToWPS(m_grid.get(), path) : ExportGridToMSExcel(m_grid.get(), path);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(readBack(path), expectedTable());
}

// The folder in the path does not exist and the export must not create it. The error has to reach
// the caller as an exception, so the record, controls and cursor can be restored only while it
// passes through.
void TestExport::failedWriteRestoresTheDataSet()
{
    makeGrid();
    m_query->setRecNo(2);
    const QString path = m_out.filePath(QStringLiteral("missing-folder/x.xlsx"));
    QVERIFY_THROWS_EXCEPTION(spreadsheet::SpreadsheetError, ExportGridToMSExcel(m_grid.get(), path));
    QCOMPARE(m_query->recNo(), 2);
    QVERIFY(!m_query->controlsDisabled());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFileInfo::exists(path));
}

// Every kind of stored value is written as exactly the text the grid shows (CRs removed):
// integers, fractions, dates with and without a time, texts of every plane, escape-like
// texts, code names (codes matched without regard to case), and the row being edited.
void TestExport::cellTextsAreTheGridsTexts()
{
    m_db->connection().execute("delete from W_A", {});
    // Values chosen for their edges. 9007199254740993 is 2^53 + 1, which a double cannot hold, and
    // 36526.999988426 is one second before midnight. "_x0041_" is how a workbook escapes the
    // letter A, so unless its underscore is escaped it reads back as "A". The four-byte UTF-8
    // character takes two QChars.
    const QList<QVariantList> rows = {
        {-42, -3.75, 45292.5, "_x0041_ 文书", "a"},
        {9007199254740993LL, 0.1, 45292.0, QString::fromUtf8("\xF0\xA0\x80\x80档案\r\n附注"), "B"},
        {0, 1e20, 1.0, "", QVariant()},
        {QVariant(), 1.0 / 3, 2958465.75, "ascii only", "x"},
        {123456789, -123456789012.5, QVariant(), QVariant(), "A"},
        {7, 2.5e-7, 36526.999988426, "tab\there", "b"},
    };
    for (const QVariantList &r : rows)
        m_db->insert("W_A", {{"AI01", r[0]}, {"AF01", r[1]}, {"AD01", r[2]}, {"AS01", r[3]}, {"AS03", r[4]}});
    m_query = std::make_unique<db::Query>(&m_db->connection());
    m_query->setSql(QStringLiteral("select * from W_A a order by AIID"));
    m_query->open();
    m_grid = std::make_unique<DbGrid>();
    m_grid->setDataSet(m_query.get());
    for (const char *field : {"AIID", "AI01", "AF01", "AD01", "AS01"})
        m_grid->addColumn(field, QLatin1String(field));
    m_grid->addColumn("AS03", "code")->setPickEntries({"a", "B"}, {"甲", "乙"});
    // The last row is being edited: its buffer is what the grid shows.
    m_query->last();
    // The edit is never posted, so the database still holds "tab\there" and 2.5e-7 for this
    // record. An export that read the stored rows again would write those instead.
    m_query->edit();
    m_query->fieldByName("AS01").setValue(QStringLiteral("改过的"));
    m_query->fieldByName("AF01").setValue(-0.5);

    QList<QStringList> expected;
    QStringList titles;
    for (const DbGridColumn *c : m_grid->visibleColumns())
        titles << c->titleOrFieldName();
    expected << titles;
    // The expectation comes from the grid's own displayText(), with rows counted from 0, so
    // expected[r + 1] belongs to record r.
    for (int r = 0; r < m_query->recordCount(); ++r) {
        QStringList cells;
        for (const DbGridColumn *c : m_grid->visibleColumns())
            cells << c->displayText(r).remove(QLatin1Char('\r'));
        expected << cells;
    }
    // Fixed values guard against an expectation that is wrong in the same way as the export. Codes
    // "a" and "A" must both give the name listed under "a", and the last record must show the
    // unposted text.
    QCOMPARE(expected.at(1).at(5), QStringLiteral("甲"));
    QCOMPARE(expected.at(5).at(5), QStringLiteral("甲"));
    QCOMPARE(expected.at(6).at(4), QStringLiteral("改过的"));
    // The grid shows 1E+20 with an exponent; read back, the number is in plain decimals.
    QCOMPARE(expected.at(3).at(2), QStringLiteral("1e+20"));
    expected[3][2] = QStringLiteral("100000000000000000000");

    const QString path = m_out.filePath(QStringLiteral("cells.xlsx"));
    ExportGridToMSExcel(m_grid.get(), path);
    const QList<QStringList> written = readBack(path);
    // Checked before the loop, which would otherwise index past the end of a workbook with too few
    // rows.
    QCOMPARE(written.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(written.at(r), expected.at(r));
}

// Each kind of column as a spreadsheet should hold it: numbers a clerk can add up and sort,
// dates shown as the program shows them, texts exactly as typed.
void TestExport::cellsKeepTheirTypes_data()
{
    QTest::addColumn<QString>("column"); // a column of W_A, or an expression over it
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("codeList");
    QTest::addColumn<int>("kind"); // XlsxCell::Kind
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown"); // what the workbook shows

    const int number = XlsxCell::Number;
    const int text = XlsxCell::Text;
    const QString general = QStringLiteral("General");
    QTest::newRow("integer") << "AI02" << QVariant(10) << false << number << general << "10";
    QTest::newRow("negative integer") << "AI03" << QVariant(-7) << false << number << general << "-7";
    QTest::newRow("number") << "AF01" << QVariant(2.5) << false << number << general << "2.5";
    QTest::newRow("whole number") << "AF02" << QVariant(3.0) << false << number << general << "3";
    QTest::newRow("date") << "AD01" << QVariant(45292.0) << false << number << "yyyy-mm-dd" << "2024-01-01";
    QTest::newRow("date with a time") << "AD02" << QVariant(45292.5) << false << number << "yyyy-mm-dd hh:mm:ss"
                                      << "2024-01-01 12:00:00";
    // Day 60 is 1900-02-28 when day 2 is 1900-01-01, but spreadsheets give number 60 to a 29
    // February 1900 that never existed. Dates before March 1900 therefore need a cell number one
    // lower, here 59, to show the right day.
    QTest::newRow("date before March 1900") << "AD01" << QVariant(60.0) << false << number << "yyyy-mm-dd"
                                            << "1900-02-28";
    QTest::newRow("first date of 1900") << "AD01" << QVariant(2.0) << false << number << "yyyy-mm-dd"
                                        << "1900-01-01";
    // A spreadsheet's calendar begins with 1900-01-01, so an earlier day has no date number and is
    // written as text.
    QTest::newRow("date before 1900") << "AD01" << QVariant(1.0) << false << text << general << "1899-12-31";
    QTest::newRow("text of digits keeps its zeros") << "AS14" << QVariant("0001") << false << text << general << "0001";
    QTest::newRow("text that looks like a number") << "AS03" << QVariant("12") << false << text << general << "12";
    QTest::newRow("code shown by its name") << "AC01" << QVariant(1) << true << text << general << "永久";
    QTest::newRow("code without a code list") << "AC02" << QVariant(3) << false << number << general << "3";
    // As a double this would become 9007199254740992 and lose its last digit, so it is kept as
    // text.
    QTest::newRow("integer past 15 digits") << "AI01" << QVariant(9007199254740993LL) << false << text << general
                                            << "9007199254740993";
    QTest::newRow("count") << "count(*)" << QVariant() << false << number << general << "1";
    QTest::newRow("sum") << "sum(AF01)" << QVariant(1.25) << false << number << general << "1.25";
    // Kind -1 stands for no cell at all, so a null leaves A2 out of the sheet instead of writing
    // an empty text there.
    QTest::newRow("empty") << "AI04" << QVariant() << false << -1 << general << "";
}

void TestExport::cellsKeepTheirTypes()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(bool, codeList);
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    // Leaves the inserted record as the only one, so that its value lands in A2, count(*) gives 1
    // and the sum equals the stored number.
    m_db->connection().execute("delete from W_A", {});
    // A parenthesis marks an aggregate. It cannot be inserted into, so the value goes to AF01, the
    // field that sum() adds up; for count(*) the null stored there does not matter, as rows are
    // counted.
    const bool expression = column.contains(u'(');
    const QString field = expression ? QStringLiteral("AF01") : column;
    m_db->insert("W_A", {{field, stored}});
    m_query = std::make_unique<db::Query>(&m_db->connection());
    // The alias gives plain columns and expressions the same field name, so one addColumn("X")
    // serves all cases.
    m_query->setSql(QStringLiteral("select %1 as X from W_A").arg(column));
    m_query->open();
    m_grid = std::make_unique<DbGrid>();
    m_grid->setDataSet(m_query.get());
    DbGridColumn *c = m_grid->addColumn("X", QStringLiteral("标题"));
    if (codeList)
        c->setPickEntries({"1", "2"}, {"永久", "长期"});

    const QString path = m_out.filePath(QStringLiteral("typed.xlsx"));
    ExportGridToMSExcel(m_grid.get(), path);
    const QMap<QString, XlsxCell> cells = ReadXlsxCells(path);
    QCOMPARE(cells.value("A1").kind, XlsxCell::Text);
    QCOMPARE(cells.value("A1").value, QStringLiteral("标题"));
    // value() returns an empty text for a missing row or cell, which lets the "empty" case pass
    // here although the sheet may have no second row.
    QCOMPARE(readBack(path).value(1).value(0), shown);
    if (kind < 0) {
        QVERIFY(!cells.contains("A2"));
        return;
    }
    QVERIFY(cells.contains("A2"));
    QCOMPARE(int(cells.value("A2").kind), kind);
    QCOMPARE(cells.value("A2").numberFormat, format);
}

// As a clerk exports the W grid: the button "导出", then "导出到MS EXCEL". 件号 and 页数 can be
// added up and sort as numbers, the archive number keeps its zeros, the date is a date.
void TestExport::categoryWindowExportsTypedCells()
{
    // Drops the database made by init(), because StartProgram() is given m_db to set up together
    // with the data module. Records inserted before this point would not be seen by the window.
    m_db.reset();
    std::unique_ptr<Tfrm_base_dm> dm;
    StartProgram(m_db, dm);
    Globals().CurUserID = QStringLiteral("0000");
    Globals().UserRights.irexport = 1;
    // The order 1, 10, 2, 11 is that of texts without leading zeros, not of numbers. AS14 is the
    // item padded to four digits, so 10 gives "0010".
    for (int item : {1, 10, 2, 11})
        m_db->insert("W_A", {{"AS14", QStringLiteral("%1").arg(item, 4, 10, QLatin1Char('0'))},
                             {"AI02", item},
                             {"AI03", item * 3},
                             {"AD01", 45292.0 + item}});
    FakeSystem fake;
    fake.defaultApplication = QStringLiteral("calc.desktop");
    SpreadsheetLauncher::setSystem(fake.system());
    ScriptedPresenter boxes;
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->Qry1->recordCount(), 4);

    // Set up before the button is clicked, because a menu run with exec() keeps the click from
    // returning until it closes. The entry is found by its text and clicked at its centre, as a
    // user would do it.
    WindowDriver chooseExcel([] { return QApplication::activePopupWidget(); },
                             [](QWidget *popup) {
                                 auto *menu = qobject_cast<QMenu *>(popup);
                                 QVERIFY(menu);
                                 for (QAction *a : menu->actions())
                                     if (a->text() == QStringLiteral("导出到MS EXCEL"))
                                         QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                             });
    QTest::mouseClick(w->tlbExport, Qt::LeftButton);
    QTRY_VERIFY(chooseExcel.acted());
    QTRY_COMPARE(fake.opened.size(), 1);
    QCOMPARE(boxes.count(), 0);

    const QString path = fake.opened.first().toLocalFile();
    const QMap<QString, XlsxCell> cells = ReadXlsxCells(path);
    const QList<DbGridColumn *> shown = w->dbgrid1->visibleColumns();
    // Finds the sheet column from the field's place among the visible columns, so the test does
    // not depend on the window's layout. Sheet columns count from 1, hence i + 1; a field that is
    // not shown gives an empty text, which is checked below.
    auto columnOf = [&](const char *field) {
        for (int i = 0; i < shown.size(); ++i)
            if (shown.at(i)->fieldName() == QLatin1String(field))
                return spreadsheet::columnLetters(i + 1);
        return QString();
    };
    const QString item = columnOf("AI02"), pages = columnOf("AI03"), number = columnOf("AS14"), date = columnOf("AD01");
    QVERIFY(!item.isEmpty() && !pages.isEmpty() && !number.isEmpty() && !date.isEmpty());
    double pageSum = 0;
    // Row 1 holds the titles, so the four records are in rows 2 to 5. Each archive number is
    // compared with the item of its own row, which makes the check independent of the sort order.
    for (int row = 2; row <= 5; ++row) {
        const QString r = QString::number(row);
        QCOMPARE(cells.value(item + r).kind, XlsxCell::Number);
        QCOMPARE(cells.value(pages + r).kind, XlsxCell::Number);
        pageSum += cells.value(pages + r).value.toDouble();
        QCOMPARE(cells.value(number + r).kind, XlsxCell::Text);
        QCOMPARE(cells.value(number + r).value, QString("%1").arg(cells.value(item + r).value.toInt(), 4, 10, QLatin1Char('0')));
        QCOMPARE(cells.value(date + r).kind, XlsxCell::Number);
        QCOMPARE(cells.value(date + r).numberFormat, QStringLiteral("yyyy-mm-dd"));
    }
    // Three times the sum of the items: 3 * (1 + 10 + 2 + 11) = 72.
    QCOMPARE(pageSum, 72.0);
    w->close();
    // The window has to be gone before StopProgram() takes down the database and data module it
    // was built on.
    w.reset();
    StopProgram(m_db, dm);
}

// Provides main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
