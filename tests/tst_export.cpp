#include "core/base_export.h"
#include "core/base_func.h"
#include "db/query.h"
#include "scripted_presenter.h"
#include "spreadsheet/spreadsheet_error.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/spreadsheet_reader.h"
#include "test_database.h"
#include "widgets/dbgrid.h"

#include <QtTest>

using spreadsheet::SpreadsheetLauncher;

// The grid export on a real data set: what the written workbook holds, and how the export
// reaches the spreadsheet programs (answered by a stand-in for the system).
class TestExport : public QObject {
    Q_OBJECT
private slots:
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

private:
    struct FakeSystem {
        QStringList executables;
        std::optional<QString> defaultApplication = QString();
        bool openResult = true;
        bool startResult = true;
        QList<QUrl> opened;
        QList<QPair<QString, QStringList>> started;

        SpreadsheetLauncher::System system()
        {
            SpreadsheetLauncher::System s;
            s.findExecutable = [this](const QString &name) {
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

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<db::Query> m_query;
    std::unique_ptr<DbGrid> m_grid;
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
    qunsetenv("XDG_CONFIG_HOME");
    QDir(ExportFolder()).removeRecursively();
    m_db = std::make_unique<TestDatabase>();
    m_db->insert("W_A", {{"AS14", "WS-001"}, {"AS01", "第一行\r\n第二行"}, {"AS02", "办公室"}, {"AC01", 1},
                         {"AD01", 45292.0}});
    m_db->insert("W_A", {{"AS14", "WS-002"}, {"AS01", "会议纪要"}, {"AS02", "财务科"}, {"AC01", 2}});
    m_db->insert("W_A", {{"AS14", "WS-003"}, {"AS02", "人事科"}, {"AC01", 9}, {"AD01", 45300.0}});
}

void TestExport::cleanup()
{
    SpreadsheetLauncher::resetSystem();
    m_grid.reset();
    m_query.reset();
    m_db.reset();
}

void TestExport::makeGrid(const QString &condition)
{
    m_query = std::make_unique<db::Query>(&m_db->connection());
    m_query->setSql(QStringLiteral("select * from W_A a where 1=1") + condition + QStringLiteral(" order by AIID"));
    m_query->open();
    m_grid = std::make_unique<DbGrid>();
    m_grid->setDataSet(m_query.get());
    m_grid->addColumn("AS14", QStringLiteral("档号"));
    m_grid->addColumn("AS02", QStringLiteral("机构"))->setVisible(false);
    m_grid->addColumn("AS01", QString());
    m_grid->addColumn("AC01", QStringLiteral("保管期限"))->setPickEntries({"1", "2"}, {"永久", "长期"});
    m_grid->addColumn("AD01", QStringLiteral("日期"));
    m_grid->moveColumn(3, 1); // 保管期限 right after 档号
}

QList<QStringList> TestExport::readBack(const QString &path)
{
    spreadsheet::SpreadsheetReader reader(path);
    const spreadsheet::SheetTable table = reader.readSheet(0);
    QList<QStringList> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows << table.rowTexts(r);
    return rows;
}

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
    std::reverse(expected.begin() + 1, expected.end());
    QCOMPARE(readBack(path), expected);
    QCOMPARE(m_query->fieldByName("AS14").asString(), QStringLiteral("WS-003"));
}

void TestExport::emptyOrClosedDataSetGivesTheTitleRow_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("no rows") << false;
    QTest::newRow("closed") << true;
}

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
    QCOMPARE(QDir(ExportFolder()).entryList(QDir::Files).size(), 2);
    QCOMPARE(readBack(path), expectedTable());
}

void TestExport::messageWhenNoProgramOpensIt_data()
{
    QTest::addColumn<bool>("wps");
    QTest::addColumn<bool>("installed"); // there, but it does not start
    QTest::addColumn<QString>("message");
    const QString ms = QStringLiteral("EXCEL打开失败，请安装完整版的MS Office!");
    const QString wps = QStringLiteral("EXCEL打开失败，请安装完整版的WPS!");
    QTest::newRow("no program for spreadsheets") << false << false << ms;
    QTest::newRow("the program does not open it") << false << true << ms;
    QTest::newRow("no WPS") << true << false << wps;
    QTest::newRow("WPS does not start") << true << true << wps;
}

void TestExport::messageWhenNoProgramOpensIt()
{
    QFETCH(bool, wps);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    FakeSystem fake;
    if (installed) {
        fake.defaultApplication = QStringLiteral("calc.desktop");
        fake.executables = {QStringLiteral("/opt/kingsoft/wps-office/office6/et")};
        fake.openResult = false;
        fake.startResult = false;
    }
    SpreadsheetLauncher::setSystem(fake.system());
    ScriptedPresenter boxes;
    makeGrid();
    m_query->setRecNo(3);
    wps ? ExportGridToWPS(m_grid.get()) : ExportGridToMSExcel(m_grid.get());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QCOMPARE(boxes.last().caption, QStringLiteral("提示"));
    // The Part's message, and where the workbook is, which is there and stays.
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
    m_query->edit();
    m_query->fieldByName("AS01").setValue(QStringLiteral("改过的"));
    m_query->fieldByName("AF01").setValue(-0.5);

    QList<QStringList> expected;
    QStringList titles;
    for (const DbGridColumn *c : m_grid->visibleColumns())
        titles << c->titleOrFieldName();
    expected << titles;
    for (int r = 0; r < m_query->recordCount(); ++r) {
        QStringList cells;
        for (const DbGridColumn *c : m_grid->visibleColumns())
            cells << c->displayText(r).remove(QLatin1Char('\r'));
        expected << cells;
    }
    QCOMPARE(expected.at(1).at(5), QStringLiteral("甲"));
    QCOMPARE(expected.at(5).at(5), QStringLiteral("甲"));
    QCOMPARE(expected.at(6).at(4), QStringLiteral("改过的"));

    const QString path = m_out.filePath(QStringLiteral("cells.xlsx"));
    ExportGridToMSExcel(m_grid.get(), path);
    const QList<QStringList> written = readBack(path);
    QCOMPARE(written.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(written.at(r), expected.at(r));
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
