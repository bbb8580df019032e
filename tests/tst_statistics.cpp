/*
 * These tests drive the statistics window against a database that StartProgram sets up before each
 * test and StopProgram takes down after it. A test prepares records and the shared Globals first,
 * opens the window, puts captions into the five choosers and triggers the query action. It then
 * reads back the grid as shown text, the status panel and the message boxes caught by a
 * ScriptedPresenter. The statement test asks for the SQL text without running it. The two tests of
 * modal windows read the window from a WindowDriver callback, because the call that opens it does
 * not return until it is closed.
 */
#include "catalogue/category_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/query_services.h"
#include "core/report_services.h"
#include "scoped_report_presenter.h"
#include "core/win_color.h"
#include "program_fixture.h"
#include "longest_values.h"
#include "query/A_sum.h"
#include "report/report_document.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"
#include "user_input.h"
#include "window_driver.h"

#include <QAction>
#include <QtTest>

// The statistics window: the grouped statement from the choosers, its result with code and
// classification names, the classification restriction, and the window as its entry point
// shows it.
class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once per
    // row. init and cleanup run around each row, so a row does not see the records of the row
    // before it.
    void statement_data();
    void statement();
    void groupsWithCodeNamesAndSums();
    void classModeCountsOnlyTheUsersClasses();
    void emptyTableAndFailedStatement();
    void entryPointShowsTheWindow_data();
    void entryPointShowsTheWindow();
    void categoryWindowOpensItsStatistics();
    void printoutFitsThePaper_data();
    void printoutFitsThePaper();

private:
    std::unique_ptr<Tfrm_A_sum> open(Category c);
    static void choose(DbComboBox *box, const QString &text);
    static QStringList titles(const DbGrid *grid);
    static QStringList rows(const DbGrid *grid);
    qint64 code(const QString &table, const QString &column, const QString &name);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestStatistics::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    // Starts from default rights, so nothing set by an earlier test remains. Print and export are
    // then granted because the visibility of their actions follows these two flags.
    g.UserRights = UserRights();
    g.UserRights.irprint = 1;
    g.UserRights.irexport = 1;
    // A shown number column whose caption is no valid SQL name, and one with Latin letters.
    m_db->connection().executeScript(QStringLiteral(
        "update S_FIELD set IDISPLAY=1, SFIELDNAME1='金额 (元)''s' where STABLE='W_A' and SFIELD='AF01';"
        "update S_FIELD set IDISPLAY=1, SFIELDNAME1='Pages' where STABLE='W_A' and SFIELD='AF02';"
        "update S_FIELD set SFIELDNAME1='Year' where STABLE='W_A' and SFIELD='AI04';"
        "update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD='AI04';"));
    // The cached caption must be the same text as in S_FIELD. The doubled quote of the script is
    // SQL's way of writing one, so '金额 (元)''s' there is 金额 (元)'s here.
    auto &captions = g.cache(Category::W).Captions;
    captions[genericColumnIndex(QLatin1Char('A'), QStringLiteral("AF01"))] = QStringLiteral("金额 (元)'s");
}

void TestStatistics::cleanup()
{
    StopProgram(m_db, m_dm);
}

std::unique_ptr<Tfrm_A_sum> TestStatistics::open(Category c)
{
    // The caller owns the window. Globals have to be prepared before this call, as
    // classModeCountsOnlyTheUsersClasses does with the allowed classes.
    std::unique_ptr<Tfrm_A_sum> w(new Tfrm_A_sum(c));
    w->ensureCreated();
    return w;
}

void TestStatistics::choose(DbComboBox *box, const QString &text)
{
    // Sets the text as if typed instead of selecting an entry, so a test can also pass text that
    // names no column, such as "年度x".
    box->setEditText(text);
}

QStringList TestStatistics::titles(const DbGrid *grid)
{
    QStringList list;
    for (DbGridColumn *c : grid->columns())
        list << c->title();
    return list;
}

// Every row as its shown cells joined by "|", sorted (the engine decides the group order).
QStringList TestStatistics::rows(const DbGrid *grid)
{
    QStringList list;
    // Reads the text the grid shows and not the field values, so a code column yields its name: a
    // row comes out as "2023|10年|4|1".
    for (int r = 0; r < grid->dataSet()->recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->displayText(r, c);
        list << cells.join(QLatin1Char('|'));
    }
    // Expected lists have to be in this same order. "2023|10年|4|1" stands before "2023|永久|3.5|2"
    // because the digit 1 sorts before 永.
    list.sort();
    return list;
}

qint64 TestStatistics::code(const QString &table, const QString &column, const QString &name)
{
    // Table and column names cannot be bound as parameters, so they go into the text, while the
    // name is bound. With AC03 and W_AC03 this reads "select AC03 from W_AC03 where AC03NAME=:n".
    // A result that is no number becomes 0.
    return m_db->scalar(QStringLiteral("select %1 from %2 where %1NAME=:n").arg(column, table), {{"n", name}})
        .toLongLong();
}

void TestStatistics::statement_data()
{
    // The first three texts are the groupings and the last two the summed columns. Each list needs
    // all five, since statement() reads one per chooser.
    QTest::addColumn<QStringList>("choice"); // texts of the five choosers
    QTest::addColumn<QString>("sql");

    const QString none = QStringLiteral("空字段");
    // Without a grouping there is nothing to group by, so the expected statement is empty even
    // though a sum is chosen.
    QTest::newRow("only sums: no run") << QStringList{none, none, none, "金额 (元)'s", none} << QString();
    QTest::newRow("second grouping alone, no leading comma")
        << QStringList{none, "年度", none, none, none}
        << "select AI01 ,count(*) as CNT from W_A group by AI01";
    QTest::newRow("the same field twice stays twice")
        << QStringList{"年度", "年度", none, none, none}
        << "select AI01,AI01 ,count(*) as CNT from W_A group by AI01,AI01";
    QTest::newRow("three groupings and two sums, captions never in the statement")
        << QStringList{"年度", "保管期限", "机构(问题)", "金额 (元)'s", "Pages"}
        << "select AI01,AC03,AC02,sum(AF01) as SUM1,sum(AF02) as SUM2 ,count(*) as CNT from W_A "
           "group by AI01,AC03,AC02";
    // "金额" is just the beginning of the caption 金额 (元)'s. A partial match does not count, so that
    // sum is dropped and the one valid grouping remains.
    QTest::newRow("typed text naming no column is unset")
        << QStringList{"年度x", "保管期限", none, "金额", none}
        << "select AC03 ,count(*) as CNT from W_A group by AC03";
    // Captions match without regard to case. The alias number comes from the chooser's place: the
    // fifth chooser gives SUM2 even when the fourth is unset and there is no SUM1.
    QTest::newRow("a Latin caption in another case")
        << QStringList{"YEAR", none, none, none, "pages"}
        << "select AI04,sum(AF02) as SUM2 ,count(*) as CNT from W_A group by AI04";
}

void TestStatistics::statement()
{
    QFETCH(QStringList, choice);
    QFETCH(QString, sql);
    auto w = open(Category::W);
    // The order must match the choice lists of statement_data, groupings first and sums last.
    const QList<DbComboBox *> boxes = {w->dbcbClass1, w->dbcbClass2, w->dbcbClass3, w->dbcbClass4, w->dbcbClass5};
    for (int i = 0; i < boxes.size(); ++i)
        choose(boxes.at(i), choice.at(i));
    QVariantMap params;
    QCOMPARE(w->SummarySql(&params), sql);
    // Nothing is bound for W here. The captions do not reach the statement as parameters either.
    QVERIFY(params.isEmpty());
}

void TestStatistics::groupsWithCodeNamesAndSums()
{
    // W_A holds the code of a retention term, not its name, so the codes are looked up for the
    // records and the names are expected back in the grid.
    const qint64 permanent = code("W_AC03", "AC03", "永久");
    const qint64 tenYears = code("W_AC03", "AC03", "10年");
    struct Rec {
        int year;
        qint64 term;
        double amount;
    };
    // Four records fall into three groups: 2023 permanent has 1.5 + 2.0 = 3.5 from two records,
    // 2023 ten years has 4, and 2024 permanent has 10.25. These amounts are exact in binary, so
    // the sums show without rounding digits.
    for (const Rec &r : {Rec{2023, permanent, 1.5}, Rec{2023, permanent, 2.0}, Rec{2023, tenYears, 4.0},
                         Rec{2024, permanent, 10.25}})
        m_db->insert("W_A", {{"AI01", r.year}, {"AC03", r.term}, {"AF01", r.amount}, {"AISE", 0}});

    auto w = open(Category::W);
    ScriptedPresenter boxes;
    choose(w->dbcbClass1, "年度");
    choose(w->dbcbClass2, "保管期限");
    choose(w->dbcbClass4, "金额 (元)'s");
    w->actDoQuery->trigger();

    QCOMPARE(boxes.count(), 0);
    // A summed column is titled by its caption followed by 求和, and the count column by 计数.
    QCOMPARE(titles(w->dbgrid1), (QStringList{"年度", "保管期限", "金额 (元)'s求和", "计数"}));
    QCOMPARE(rows(w->dbgrid1), (QStringList{"2023|10年|4|1", "2023|永久|3.5|2", "2024|永久|10.25|1"}));
    // The panel counts the groups in the result, 3, and not the 4 records behind them.
    QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有3条"));
    for (DbGridColumn *c : w->dbgrid1->columns())
        QCOMPARE(c->alignment(), Qt::Alignment(Qt::AlignLeft));

    // A title click does not sort, and sums alone change nothing.
    w->dbgrid1TitleBtnClick(0, w->dbgrid1->column(0));
    QCOMPARE(w->dbgrid1->column(0)->sortMarker(), DbGridColumn::SortMarker::None);
    // The fourth chooser still holds its sum, so the statement is now empty. The query action then
    // leaves the earlier result of 3 rows in place instead of clearing it.
    choose(w->dbcbClass1, "空字段");
    choose(w->dbcbClass2, "空字段");
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 3);
}

void TestStatistics::classModeCountsOnlyTheUsersClasses()
{
    for (const char *cls : {"11", "11", "12", "13"})
        m_db->insert("Z_A", {{"AS15", QString::fromLatin1(cls)}, {"AISE", 0}});
    AppGlobals &g = Globals();
    // A precondition: the class restriction is tested for Z on the assumption that the class mode
    // is on there.
    QVERIFY(g.ClassMode[std::size_t(Category::Z)]);

    struct Case {
        QString allowed;
        QStringList rows;
    };
    // The records give two of class 11 and one each of 12 and 13. The first list leaves out 13, an
    // empty list restricts nothing, and a text that is not a plain list of quoted codes yields no
    // rows and no message.
    for (const Case &c : {Case{"'11','12'", {"综合类|2", "党群类|1"}},
                          Case{QString(), {"综合类|2", "党群类|1", "行政类|1"}},
                          Case{"'11'' or 1=1 --'", {}}}) {
        g.AllowedClassCodes[std::size_t(Category::Z)] = c.allowed;
        auto w = open(Category::Z);
        ScriptedPresenter boxes;
        choose(w->dbcbClass1, g.cache(Category::Z).Captions[genericColumnIndex(QLatin1Char('A'), "AS15")]);
        w->actDoQuery->trigger();
        QCOMPARE(boxes.count(), 0);
        QStringList expected = c.rows;
        // rows() returns its lines sorted, so the expected lines are sorted the same way before
        // comparing.
        expected.sort();
        QCOMPARE(rows(w->dbgrid1), expected);
    }
}

void TestStatistics::emptyTableAndFailedStatement()
{
    auto w = open(Category::W);
    ScriptedPresenter boxes;
    choose(w->dbcbClass1, "年度");
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 0);
    QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有0条"));
    w->actPrint->trigger(); // nothing to print: no window, no box
    QCOMPARE(boxes.count(), 0);

    m_db->insert("W_A", {{"AI01", 2020}, {"AISE", 0}});
    // The same window runs its query again and must pick up the new record, so the panel goes from
    // 0 to 1.
    w->actDoQuery->trigger();
    QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有1条"));

    // Renaming the table makes the next run fail inside the database while the window and its
    // choosers stay as they were.
    m_db->connection().executeScript(QStringLiteral("alter table W_A rename to W_A_gone;"));
    w->actDoQuery->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().caption, QStringLiteral("错误"));
    // The error box has to carry the failed statement, recognised here by its group by part.
    QVERIFY(boxes.last().text.contains("group by AI01"));
    // After a failure the old result must not linger: the query is closed and the panel falls from
    // 1 back to 0, while the chosen caption stays for another try.
    QVERIFY(!w->Qry1->isActive());
    QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有0条"));
    QCOMPARE(w->dbcbClass1->currentText(), QStringLiteral("年度"));
}

void TestStatistics::entryPointShowsTheWindow_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("rights");
    QTest::newRow("W, all rights") << int(Category::W) << true;
    QTest::newRow("N, no print or export") << int(Category::N) << false;
}

void TestStatistics::entryPointShowsTheWindow()
{
    QFETCH(int, category);
    QFETCH(bool, rights);
    const Category c = Category(category);
    Globals().UserRights.irprint = rights;
    Globals().UserRights.irexport = rights;

    DbGrid source;
    // Each colour differs from the others, so a colour handed to the wrong property shows up as a
    // failure.
    source.setOddRowColor(QColor(1, 2, 3));
    source.setFixedColor(QColor(4, 5, 6));
    const int form = 0x00102030, control = 0x00405060, selected = 0x00708090;

    QString name, title, chooserText;
    QColor odd, fixed, control1, control5, selectedRow;
    // add and clear start as true and are expected false, so those two checks cannot pass unless
    // the callback has read the window.
    bool ui = false, print = false, exportVisible = false, add = true, clear = true;
    // The driver has to exist before ShowSummaryStatistics, which blocks while the window is open.
    // The values are copied out here because the window is closed by the end of the callback.
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *widget) {
        auto *w = qobject_cast<Tfrm_A_sum *>(widget);
        QVERIFY(w);
        name = w->objectName();
        title = w->mnuEdit->text();
        chooserText = w->dbcbClass1->currentText();
        odd = w->dbgrid1->oddRowColor();
        fixed = w->dbgrid1->fixedColor();
        control1 = w->dbcbClass1->palette().color(QPalette::Base);
        control5 = w->dbcbClass5->palette().color(QPalette::Base);
        selectedRow = w->dbgrid1->selectedRowColor();
        ui = w->actSetUI->isVisible();
        print = w->actPrint->isVisible();
        exportVisible = w->actExportMSExcel->isVisible();
        add = w->actAdd->isVisible();
        clear = w->actClearQuery->isVisible();
        w->close();
    });
    ShowSummaryStatistics(c, &source, form, control, selected);

    QVERIFY(driver.acted());
    QCOMPARE(name, QStringLiteral("Tfrm_%1_A_sum").arg(categoryPrefix(c)));
    QCOMPARE(title, QStringLiteral("分类汇总统计"));
    QCOMPARE(chooserText, QStringLiteral("空字段"));
    QCOMPARE(odd, QColor(1, 2, 3));
    QCOMPARE(fixed, QColor(4, 5, 6));
    QCOMPARE(control1, fromWinColor(control));
    // The control colour is given to the first chooser but must not reach the fifth.
    QVERIFY(control5 != fromWinColor(control));
    QCOMPARE(selectedRow, fromWinColor(selected));
    // The action for setting the layout shows just for the two-level categories.
    QCOMPARE(ui, isTwoLevel(c));
    QCOMPARE(print, rights);
    QCOMPARE(exportVisible, rights);
    QVERIFY(!add);
    QVERIFY(!clear);
}

void TestStatistics::categoryWindowOpensItsStatistics()
{
    std::unique_ptr<CategoryWindow> category(CreateCategoryWindow(Category::N));
    category->ensureCreated();
    // An unusual colour on the category grid, to prove that its statistics window takes over the
    // look of the grid it was opened from.
    category->dbgrid1->setEvenRowColor(QColor(9, 8, 7));
    QString opened;
    QColor even;
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *widget) {
        opened = widget->objectName();
        // Should another window open, even stays an invalid colour and the comparison below fails.
        // The window is closed in either case, so the trigger returns.
        if (auto *w = qobject_cast<Tfrm_A_sum *>(widget))
            even = w->dbgrid1->evenRowColor();
        widget->close();
    });
    category->actSum->trigger();
    QVERIFY(driver.acted());
    QCOMPARE(opened, QStringLiteral("Tfrm_N_A_sum"));
    QCOMPARE(even, QColor(9, 8, 7));
}

void TestStatistics::printoutFitsThePaper_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("values");
    // At most as many pages as the columns plainly scaled to the page's width take (values
    // split where they do not fit).
    QTest::addColumn<int>("pages");
    // Six categories with three kinds of values make 18 rows. The value names are also compared as
    // text in printoutFitsThePaper, so both places must change together.
    for (Category c : {Category::W, Category::Z, Category::X, Category::Y, Category::N, Category::O}) {
        QTest::addRow("%c, longest usual values", categoryPrefix(c).toLatin1()) << c << QStringLiteral("longest usual values") << 3;
        QTest::addRow("%c, one 100-character address", categoryPrefix(c).toLatin1()) << c << QStringLiteral("one 100-character address") << 2;
        QTest::addRow("%c, a sparse record", categoryPrefix(c).toLatin1()) << c << QStringLiteral("a sparse record") << 1;
    }
}

// The statistics of 30 records by title, archive number and year print within the page's
// width, in a type of at least 2 mm, with the years and the archive numbers of up to 16
// characters whole on one line (longer ones broken at their separators only) and the titles
// (a web address too, of 250 characters where the other records have no title) wrapped.
void TestStatistics::printoutFitsThePaper()
{
    QFETCH(Category, category);
    QFETCH(QString, values);
    QFETCH(int, pages);
    const QString table = QString(categoryPrefix(category)) + QStringLiteral("_A");
    const bool sparse = values == u"a sparse record";
    QVariantMap record = values == u"longest usual values" ? LongestValues(*m_db, category, u'A') : UsualValues(*m_db, category, u'A');
    if (sparse) // only the archive number and the year
        record = OnlyColumns(record, {QStringLiteral("AS14"), QStringLiteral("AI01")});
    record.insert(QStringLiteral("AISE"), 0);
    const QString title = record.value(QStringLiteral("AS50")).toString();
    // The numbers added to the titles keep the records apart when grouped. Sparse records get no
    // number, so 29 of them are alike, and the eighth differs by its long web address.
    for (int i = 0; i < 30; ++i) {
        QVariantMap r = record;
        if (i == 7 && values != u"longest usual values")
            r.insert(QStringLiteral("AS50"), WebAddress(sparse ? 250 : 100));
        else if (!sparse)
            r.insert(QStringLiteral("AS50"), title + QString::number(i + 1));
        m_db->insert(table, r);
    }
    auto w = open(category);
    ScriptedPresenter boxes; // a row taller than a page would be said
    const auto &captions = Globals().cache(category).Captions;
    choose(w->dbcbClass1, captions[genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS50"))]);
    choose(w->dbcbClass2, captions[genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS14"))]);
    choose(w->dbcbClass3, captions[genericColumnIndex(QLatin1Char('A'), QStringLiteral("AI01"))]);
    w->actDoQuery->trigger();
    // 30 distinct titles give 30 groups. In the sparse case the 29 equal records make one group
    // and the one with the address another, which is 2.
    QCOMPARE(w->Qry1->recordCount(), sparse ? 2 : 30);
    std::optional<report::ReportDocument> printed;
    // Takes the finished document in place of a presentation to the user. The optional stays empty
    // if printing never gets this far, which the check after the trigger catches.
    const ScopedReportPresenter presenter([&](const report::ReportDocument &doc, QWidget *, const QString &) {
        printed = doc;
    });
    w->actPrint->trigger();
    QVERIFY(printed && printed->pageCount() > 0);
    const QString archiveNumber = record.value(QStringLiteral("AS14")).toString();
    // The year must stand whole on one line in each case. The archive number joins it just when
    // IsShortCode accepts it, and a longer one is checked by its breaks below.
    QStringList whole{record.value(QStringLiteral("AI01")).toString()};
    if (IsShortCode(archiveNumber))
        whole << archiveNumber;
    const QString fault = GridPrintoutFault(*printed, whole);
    for (int p = 0; p < printed->pageCount(); ++p)
        for (const report::DisplayItem &item : printed->pages[std::size_t(p)].items.inFull()) {
            QString text;
            // Joining the lines of an item finds the archive number even where it was wrapped.
            for (const report::TextLine &l : item.lines)
                text += l.text;
            if (text != archiveNumber)
                continue;
            // Each line but the last must end in a separator. Writing l + 1 < size, not l < size -
            // 1, keeps the unsigned count from wrapping round when an item has no lines.
            for (std::size_t l = 0; l + 1 < item.lines.size(); ++l)
                QVERIFY2(QStringLiteral("-·/").contains(item.lines[l].text.back()), qPrintable(item.lines[l].text));
        }
    // Checked before the layout, because a message box names the cause of a bad printout. The text
    // of the last box is read just when there is one.
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(printed->pageCount() <= pages, qPrintable(QString::number(printed->pageCount())));
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
