/*
 * Drives category windows against a test database, from rows and metadata through the widgets to
 * the stored layout file. A test puts its data in place, creates a window with open(), adjusts it
 * if needed, shows it, acts on its widgets, and compares the grids, the query results, WhereSql or
 * the ini text. That order matters: the opening reads the field metadata, the Globals() caches and
 * the stored layout, and runs the first query unless the query action is unticked. Persistence is
 * tested by closing one window and opening another. Globals() is shared by all windows in the
 * process, so a choice made in one can reach the next.
 */
#include "catalogue/category_window.h"
#include "catalogue/single_level_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/catalogue_services.h"
#include "core/sys_main.h"
#include "core/win_color.h"
#include "db/database_key.h"
#include "db/dates.h"
#include "modal_runner.h"
#include "scripted_presenter.h"
#include "settings/sys_uiset.h"
#include "program_fixture.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/dbgrid.h"
#include "window_driver.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QClipboard>
#include <QtTest>

// The category windows of both shapes: their parts and layout from the metadata, the stored
// layout, the query at show, tree clicks, clearing and refreshing, the item grid, and opening a
// window from the main window.
class TestCategoryWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and, where there is a data table, before each
    // row, so a row does not build on the records of the one before it.
    void init();
    void cleanup();

    // Qt Test pairs a slot with its "_data" namesake by name: the table is filled first, then the
    // test runs once per row. Renaming one without the other breaks the pair.
    void construction_data();
    void construction();
    void queryPanelInTheWindow();
    void captionsVisibilityAlignment();
    void pickListsAndStatusColours();
    void controlColours();
    void queryAtShow_data();
    void queryAtShow();
    void footerStepAfterQuery_data();
    void footerStepAfterQuery();
    void storedLayout();
    void storedLayoutTwoLevel();
    void systemFontStaysWithTheFormCarrier_data();
    void systemFontStaysWithTheFormCarrier();
    void treeClickRunsTheQuery();
    void treeIsReadAfterTheFirstPaint();
    void classificationStaysWithItsCategory();
    void clearConditions();
    void attachmentNameBoxTakesWhatTheColumnHolds();
    void numberMessageRunsNoQuery();
    void failedStatementLeavesNoConditions();
    void treeAndAttachmentPanelsShowAndHide();
    void refreshReopensTheSameStatement();
    void itemGridFollowsTheVolume();
    void tickClearedOnlyInN();
    void openedFromTheMainWindow();

private:
    // Hands back a window that is not shown yet, so a test can still change actions, colours or
    // panel values that the opening takes into account.
    std::unique_ptr<CategoryWindow> open(Category c);
    void show(CategoryWindow &w);
    QString iniText() const;
    static QStringList titles(DbGrid *grid);

    // Declared before m_dm, so if both still hold an object when the fixture is destroyed, the
    // data module goes first and the database after it.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestCategoryWindow::init()
{
    // Comes before the user and the rights are set, so nothing the start puts into Globals() can
    // override them.
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    // Starts from a fresh set of rights and then grants two, because a test may have replaced the
    // whole structure, as openedFromTheMainWindow() does.
    g.UserRights = UserRights();
    g.UserRights.irset = 1;
    g.UserRights.irexport = 1;
}

// Runs after a failed test as well, so the program is stopped even when a check left the test
// early.
void TestCategoryWindow::cleanup()
{
    // An empty opener drops whatever a test registered for the main window, so the next test does
    // not inherit it.
    SetCategoryWindowOpener({});
    StopProgram(m_db, m_dm);
}

// The caller owns the window. It is destroyed at the end of the caller's scope, which the tests on
// stored layout use to finish one window before opening the next.
std::unique_ptr<CategoryWindow> TestCategoryWindow::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    // A fixed width makes the query panel's layout independent of the real screen; the expected x
    // of 1233 for the query button holds for 1366.
    w->setPanelScreenWidth(1366);
    return w;
}

// Waits until the window is exposed and then handles pending events, so that both the grid and the
// tree are filled on return. A failed QVERIFY here leaves this helper and marks the test as
// failed, but the calling test goes on with its next line.
void TestCategoryWindow::show(CategoryWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents(); // the tree is read right after the grid's first paint
}

// A file that cannot be opened reads as empty text, so a key looked for in it simply counts as
// absent.
QString TestCategoryWindow::iniText() const
{
    QFile file(Globals().UiIniPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Lists the titles in the grid's current column order, hidden columns included;
// captionsVisibilityAlignment() relies on this when it compares them with the full caption list.
QStringList TestCategoryWindow::titles(DbGrid *grid)
{
    QStringList list;
    for (DbGridColumn *c : grid->columns())
        list << c->title();
    return list;
}

// --- construction and layout ----------------------------------------------------------

void TestCategoryWindow::construction_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("className");
    // The statement is compared to the character, line ends included. Its "where 1=1" lets
    // conditions be appended that start with " and", such as " and AI01 = :w1".
    QTest::addColumn<QString>("baseSql");
    QTest::addColumn<int>("treeWidth");
    // One number serves both shapes: the height of the strip below the grid in a single-level
    // window, and the width of the box beside the item grid in a two-level one.
    QTest::addColumn<int>("attachmentSize");
    QTest::newRow("W") << Category::W << "Tfrm_W_A_main" << "select *\r\nfrom W_A a where 1=1\r\n" << 155 << 94;
    QTest::newRow("Z") << Category::Z << "Tfrm_Z_A_main" << "select *\r\nfrom Z_A a where 1=1\r\n" << 155 << 94;
    QTest::newRow("N") << Category::N << "Tfrm_N_A_main" << "select *\r\nfrom N_A a where 1=1\r\n" << 200 << 122;
    QTest::newRow("O") << Category::O << "Tfrm_O_A_main" << "select *\r\nfrom O_A a where 1=1\r\n" << 200 << 122;
}

// Checks first what both shapes share, then branches on isTwoLevel(). The sizes are the design
// values, as no layout has been stored for the window yet.
void TestCategoryWindow::construction()
{
    QFETCH(Category, category);
    QFETCH(QString, className);
    QFETCH(QString, baseSql);
    QFETCH(int, treeWidth);
    QFETCH(int, attachmentSize);

    auto w = open(category);
    show(*w);
    // The object name is also the name of the window's section in the ini file, as in
    // [Tfrm_W_A_main], so changing it would cut a window off from its stored layout.
    QCOMPARE(w->objectName(), className);
    QCOMPARE(w->BaseSql, baseSql);
    QCOMPARE(w->windowTitle(), Globals().SysTitle);
    QCOMPARE(w->mnuEdit->text(), Globals().ModuleName[std::size_t(category)]);
    QCOMPARE(w->treeWidth(), treeWidth);
    QCOMPARE(w->pnlTree->width(), treeWidth);
    QCOMPARE(w->attachmentSize(), attachmentSize);
    QCOMPARE(w->spl111->width(), 3);
    QCOMPARE(w->tv1->toolTip(), QStringLiteral("点击树型层次节点进行相应查询"));
    // isHidden() asks whether the widget itself was hidden, whatever the state of its parents.
    QVERIFY(w->dbcbColor->isHidden());
    QVERIFY(w->Panel1->isHidden());
    QCOMPARE(w->Label1->text(), QStringLiteral("正在上传附件,请稍等......"));

    // 38 columns in caption order, none for the key or the tick.
    QCOMPARE(w->dbgrid1->columnCount(), kGenericColumnCount);
    // Index i means the same column in the grid, in genericColumnName() and in the caption list;
    // later tests use this, for example index 15 for AS50.
    for (int i = 0; i < kGenericColumnCount; ++i)
        QCOMPARE(w->dbgrid1->column(i)->fieldName(), genericColumnName('A', i));
    QVERIFY(w->dbgrid1->isReadOnly());
    QVERIFY(w->dbgrid1->testOption(DbGrid::RowSelect));
    QCOMPARE(w->dbgrid1->defaultRowHeight(), 25);
    QCOMPARE(w->dbgrid1->titleHeight(), 25);
    auto *af01 = w->dbgrid1->columnByFieldName("AF01");
    // AI01 is where the shapes differ: the two-level window sums it in the footer and wraps its
    // text, the single-level one has no footer value for it.
    auto *ai01 = w->dbgrid1->columnByFieldName("AI01");
    QCOMPARE(af01->footerValueType(), DbGridColumn::FooterValueType::Sum);

    // Shape-specific parts. The cast proves which class CreateCategoryWindow() chose, and later
    // tests build on it when they use static_cast for N.
    if (!isTwoLevel(category)) {
        QVERIFY(qobject_cast<SingleLevelWindow *>(w.get()));
        QVERIFY(w->testAttribute(Qt::WA_WState_Created));
        QVERIFY(w->dbgrid1->testOption(DbGrid::EnterAsTab));
        QCOMPARE(ai01->footerValueType(), DbGridColumn::FooterValueType::None);
        QVERIFY(w->pnlfj->geometry().top() > w->dbgrid1->geometry().bottom()); // the strip below the grid
        QCOMPARE(w->spl1->height(), 3);
        QVERIFY(w->pmTree);
    } else {
        auto *t = qobject_cast<TwoLevelWindow *>(w.get());
        QVERIFY(t);
        // The three blanks after "from" belong to the compared statement. For N the argument gives
        // "select * from   N_B a where 1=1", followed by the line end.
        const QString items = QStringLiteral("select * from   %1_B a where 1=1\r\n").arg(categoryPrefix(category));
        QCOMPARE(t->ItemBaseSql, items);
        QCOMPARE(t->dbgrid2->columnCount(), kGenericColumnCount);
        for (int i = 0; i < kGenericColumnCount; ++i)
            QCOMPARE(t->dbgrid2->column(i)->fieldName(), genericColumnName('B', i));
        QCOMPARE(ai01->footerValueType(), DbGridColumn::FooterValueType::Sum);
        QVERIFY(ai01->wordWrap());
        QVERIFY(!w->dbgrid1->columnByFieldName("AS50")->wordWrap());
        QCOMPARE(t->dbgrid2->columnByFieldName("BF04")->footerValueType(), DbGridColumn::FooterValueType::Sum);
        QCOMPARE(t->dbgrid2->columnByFieldName("BC01")->footerValueType(), DbGridColumn::FooterValueType::None);
        QVERIFY(t->dbgrid2->isReadOnly());
        QCOMPARE(w->volumeGridHeight(), 435);
        QCOMPARE(w->dbgrid1->height(), 435);
        QCOMPARE(t->spl2->height(), 3);
        QVERIFY(t->pnlfile->geometry().top() > w->dbgrid1->geometry().bottom());
        QVERIFY(w->pnlfj->geometry().left() > t->dbgrid2->geometry().right()); // the box right of the items
        // These members are null in the two-level shape, so code shared by both shapes has to test
        // them before use.
        QVERIFY(!w->pmTree);
        QVERIFY(!w->queryPanel->dbedbinname);
    }
    w->close();
}

// Looks the editors up by object name, "dbed" or "lbl" plus the column name, so the test also
// holds those names fixed.
void TestCategoryWindow::queryPanelInTheWindow()
{
    auto w = open(Category::W);
    show(*w);
    // W: AS50, AS02, AS01, AS14 | AI01, AC03, AD01, binname, in the band of a 1366 screen.
    auto *title = w->pnlQuery->findChild<DbEdit *>("dbedAS50");
    auto *label = w->pnlQuery->findChild<QLabel *>("lblAS50");
    QVERIFY(title->isVisible() && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("题名"));
    QCOMPARE(title->pos(), QPoint(3 + 68, 4));
    QCOMPARE(w->btnDoQuery->x(), 1233);
    QCOMPARE(w->btnClearQuery->text(), QStringLiteral("清除条件"));
    QVERIFY(w->queryPanel->dbedbinname->isVisible());
    QCOMPARE(w->pnlQuery->findChild<QLabel *>("lblbinname")->text(), QStringLiteral("附件名称"));
    // The editor of a column outside the panel's selection still exists and is merely not visible,
    // which is why the lookup can be dereferenced.
    QVERIFY(!w->pnlQuery->findChild<QWidget *>("dbedAS03")->isVisible());
    // The panel's integer field takes digits only.
    auto *year = w->pnlQuery->findChild<DbEdit *>("dbedAI01");
    year->setFocus();
    // Key events pass through the field's input filter, which drops "x" and "a" and leaves 2024.
    // setValue() gets round that filter; numberMessageRunsNoQuery() uses this to bring in a bad
    // number.
    QTest::keyClicks(year, "20x2a4");
    QCOMPARE(year->text(), QStringLiteral("2024"));
    w->close();
}

void TestCategoryWindow::captionsVisibilityAlignment()
{
    auto &con = m_dm->conPublic;
    // The metadata is altered before the window is created, since its columns are set up from
    // S_FIELD. Display codes 0 and 2 both hide a column, and 1 shows it.
    con.execute("update S_FIELD set IDISPLAY=0 where STABLE='W_A' and SFIELD='AS01'");
    con.execute("update S_FIELD set IDISPLAY=2 where STABLE='W_A' and SFIELD='AS02'");
    // Alignment code 2 gives right and 0 gives left; the checks below also meet 1, which gives
    // centre.
    con.execute("update S_FIELD set IDISPLAY=1, IALIGN=2, ITITLEALIGN=0 where STABLE='W_A' and SFIELD='AS04'");
    con.execute("update S_FIELD set IDISPLAY=1, IALIGN=7 where STABLE='W_A' and SFIELD='AS05'"); // no such code
    con.execute("update S_FIELD set IDISPLAY=0, IALIGN=2 where STABLE='W_A' and SFIELD='AS06'"); // not shown
    // The new name differs in case alone and is matched case-sensitively. AS07 therefore acts as
    // if it had no row: it stays visible in spite of IDISPLAY=0 and keeps its left alignment in
    // spite of IALIGN=2.
    con.execute("update S_FIELD set SFIELD='as07', IDISPLAY=0, IALIGN=2 where STABLE='W_A' and SFIELD='AS07'");
    Globals().cache(Category::W).Captions[0] = QString(); // an empty caption gives an empty label

    auto w = open(Category::W);
    show(*w);
    // The expected titles come from the cache after the change above, so they contain the empty
    // first caption. The comparison covers hidden columns too.
    QStringList expected;
    for (const QString &c : Globals().cache(Category::W).Captions)
        expected << c;
    QCOMPARE(titles(w->dbgrid1), expected);
    QCOMPARE(w->queryPanel->label(1)->text(), QStringLiteral("责任者"));
    QCOMPARE(w->queryPanel->label(0)->text(), QString());

    auto *g = w->dbgrid1;
    QVERIFY(!g->columnByFieldName("AS01")->isVisible());
    QVERIFY(!g->columnByFieldName("AS02")->isVisible());
    QVERIFY(g->columnByFieldName("AS04")->isVisible());
    QVERIFY(g->columnByFieldName("AS07")->isVisible()); // "as07" names no column
    // AS08 was not touched above: the initial metadata already hides it, which makes it the
    // counterpart to AS14 in the second half of the test.
    QVERIFY(!g->columnByFieldName("AS08")->isVisible());
    QCOMPARE(g->columnByFieldName("AS04")->alignment(), Qt::AlignRight);
    QCOMPARE(g->columnByFieldName("AS04")->titleAlignment(), Qt::AlignLeft);
    QCOMPARE(g->columnByFieldName("AS05")->alignment(), Qt::AlignLeft);       // kept
    QCOMPARE(g->columnByFieldName("AS06")->alignment(), Qt::AlignLeft);       // kept: not shown
    QCOMPARE(g->columnByFieldName("AS07")->alignment(), Qt::AlignLeft);       // kept: lower case
    QCOMPARE(g->columnByFieldName("AI01")->alignment(), Qt::AlignHCenter);    // from S_FIELD (1)
    QCOMPARE(g->columnByFieldName("AS14")->titleAlignment(), Qt::AlignHCenter);

    // The column chooser's choice stands while the window is open; the next opening follows
    // S_FIELD again.
    g->columnByFieldName("AS14")->setVisible(false);
    // Together with the line above this turns both columns round from what S_FIELD says, so a
    // stored visibility would show up in either direction after reopening.
    g->columnByFieldName("AS08")->setVisible(true);
    w->close();
    // Destroys the first window before the second is created, so the second one starts from stored
    // state alone.
    w.reset();
    auto again = open(Category::W);
    show(*again);
    QVERIFY(again->dbgrid1->columnByFieldName("AS14")->isVisible());
    QVERIFY(!again->dbgrid1->columnByFieldName("AS08")->isVisible());
    again->close();
}

void TestCategoryWindow::pickListsAndStatusColours()
{
    m_db->insert("W_A", {{"AS50", "借出的"}, {"AC10", 2}, {"AC03", 1}});
    // Code 99 has no entry in the pick list, and this row shows that such a cell is displayed as
    // empty text and not as the bare code.
    m_db->insert("W_A", {{"AS50", "正常的"}, {"AC10", 1}, {"AC03", 99}});
    // Adds a third status whose colour is a word. The status list takes it as "red" with key 3,
    // but StatusColor(3) gives no valid colour because the text does not convert to a number.
    m_dm->conPublic.execute("insert into W_AC10(AC10NAME, AC10ORDER, AC10CODE) values('损坏', 3, 'red')");

    auto w = open(Category::W);
    show(*w);
    auto *ac03 = w->dbgrid1->columnByFieldName("AC03");
    // Texts and keys are parallel lists: key 1 at index 0 belongs to the text at index 0, which is
    // how the stored code 1 comes to be displayed as 永久.
    QCOMPARE(ac03->pickList(), (QStringList{"永久", "长期", "短期", "30年", "10年"}));
    QCOMPARE(ac03->keyList(), (QStringList{"1", "2", "3", "4", "5"}));
    QVERIFY(w->dbgrid1->columnByFieldName("AS15")->keyList().isEmpty()); // W is not in class mode
    // An entry is the colour, a tab and the status key. Status 1 has nothing before its tab and so
    // has no colour; status 2 carries 12632319, which is 0xC0C0FF.
    QCOMPARE(w->dbcbColor->items(), (QStringList{"\t1", "12632319\t2", "red\t3"}));
    QCOMPARE(w->StatusColor(2), fromWinColor(12632319));
    QVERIFY(!w->StatusColor(1).isValid());
    QVERIFY(!w->StatusColor(3).isValid()); // a colour that is no number
    QVERIFY(!w->StatusColor(QVariant()).isValid());

    QVERIFY(w->Qry1->isActive());
    QCOMPARE(w->Qry1->recordCount(), 2);
    // Both records lack a value for AS14, so the test does not assume their order. It finds one
    // row by its title, and with two rows the other one is 1 - lent.
    int lent = -1;
    for (int row = 0; row < 2; ++row)
        if (w->Qry1->valueAt(row, w->Qry1->fieldIndex("AS50")).toString() == QStringLiteral("借出的"))
            lent = row;
    QCOMPARE(w->dbgrid1->displayText(lent, ac03->index()), QStringLiteral("永久"));
    QCOMPARE(w->dbgrid1->displayText(1 - lent, ac03->index()), QString()); // a code without an entry
    w->close();

    // Class mode: the classification combo and the AS15 column; item code lists in N.
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'11','13'");
    auto z = open(Category::Z);
    show(*z);
    QCOMPARE(z->queryPanel->dbcbAS15->items(), (QStringList{"综合类\t11", "行政类\t13"}));
    QCOMPARE(z->dbgrid1->columnByFieldName("AS15")->pickList(), (QStringList{"综合类", "行政类"}));
    z->close();
    auto n = open(Category::N);
    show(*n);
    auto *t = static_cast<TwoLevelWindow *>(n.get());
    QCOMPARE(t->dbgrid2->columnByFieldName("BC01")->pickList(), (QStringList{"公开", "内部", "秘密", "机密", "绝密"}));
    QVERIFY(n->queryPanel->dbcbAS15->items().isEmpty());
    n->close();
}

void TestCategoryWindow::controlColours()
{
    auto w = open(Category::N);
    // A stored grid colour does not survive the opening in the two-level window.
    w->dbgrid1->setColor(Qt::red);
    // Set before the window is shown, because the opening spreads the carrier's colour over the
    // grids, the tree, the attachment list, the splitter and the editors. That also replaces the
    // red given to the grid above.
    w->edtColorbg2->setColor(0x00DDEEFF);
    show(*w);
    const QColor c = fromWinColor(0x00DDEEFF);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    QCOMPARE(w->dbgrid1->color(), c);
    QCOMPARE(t->dbgrid2->color(), c);
    QCOMPARE(w->tv1->palette().color(QPalette::Base), c);
    QCOMPARE(w->lv1->palette().color(QPalette::Base), c);
    QCOMPARE(t->spl2->palette().color(QPalette::Window), c);
    for (QWidget *editor : w->queryPanel->editors())
        QCOMPARE(editor->palette().color(QPalette::Base), c);
    // Two carriers share the work: edtColorbg1 holds the colour of the form itself, edtColorbg2
    // that of the controls on it.
    QCOMPARE(w->palette().color(QPalette::Window), fromWinColor(w->edtColorbg1->color()));
    w->close();
}

void TestCategoryWindow::queryAtShow_data()
{
    // One single-level and one two-level category, each with the query action ticked and unticked.
    QTest::addColumn<Category>("category");
    QTest::addColumn<bool>("doQuery");
    QTest::newRow("W, on") << Category::W << true;
    QTest::newRow("W, off") << Category::W << false;
    QTest::newRow("O, on") << Category::O << true;
    QTest::newRow("O, off") << Category::O << false;
}

void TestCategoryWindow::queryAtShow()
{
    QFETCH(Category, category);
    QFETCH(bool, doQuery);
    const QString table = QString(categoryPrefix(category)) + "_A";
    // "B" is inserted before "A", so finding "A" first proves that the rows were sorted and not
    // merely returned in insertion order.
    m_db->insert(table, {{"AS14", "B"}});
    m_db->insert(table, {{"AS14", "A"}});
    auto w = open(category);
    // Has to come before show(), which is when the window decides whether to query.
    w->actSetDoQuery->setChecked(doQuery);
    show(*w);
    QCOMPARE(w->Qry1->isActive(), doQuery);
    if (doQuery) {
        QCOMPARE(w->Qry1->recordCount(), 2);
        QCOMPARE(w->Qry1->fieldByName("AS14").asString(), QStringLiteral("A")); // the category's order
        QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有2条"));
        // The first query runs without conditions, so it finds both records.
        QVERIFY(w->WhereSql.isEmpty());
    }
    w->close();
}

void TestCategoryWindow::footerStepAfterQuery_data()
{
    QTest::addColumn<Category>("category");
    // The step is expected in one combination alone: a single-level window whose grid has a footer
    // row. W without a footer and N with one both go without it.
    QTest::addColumn<int>("footerRows");
    QTest::addColumn<bool>("step");
    QTest::newRow("W with a footer") << Category::W << 1 << true;
    QTest::newRow("W without") << Category::W << 0 << false;
    QTest::newRow("N") << Category::N << 1 << false;
}

void TestCategoryWindow::footerStepAfterQuery()
{
    QFETCH(Category, category);
    QFETCH(int, footerRows);
    QFETCH(bool, step);
    auto w = open(category);
    // Keeps the opening from querying, so that what is checked afterwards is the effect of the one
    // query triggered below.
    w->actSetDoQuery->setChecked(false);
    show(*w);
    w->actSetDoQuery->setChecked(false);
    w->dbgrid1->setFooterRowCount(footerRows);
    // Switched off beforehand; if the sums are active after the query, the query turned them on.
    w->dbgrid1->setSumListActive(false);
    w->actDoQuery->trigger();
    // The sums of the rows found, and the grid lines across the blank area below them.
    QCOMPARE(w->dbgrid1->sumListActive(), step);
    QCOMPARE(w->dbgrid1->blankAreaLines(), step);
    w->close();
}

void TestCategoryWindow::storedLayout()
{
    {
        // The scope ends with the window closed and destroyed, so the ini text read afterwards is
        // complete.
        auto w = open(Category::W);
        show(*w);
        QVERIFY(w->Qry1->isActive());
        // trigger() toggles the tick. It is on by default, so this switches it off, and the
        // reopened window must then show no rows.
        w->actSetDoQuery->trigger();
        w->mniBinIcoS->trigger();
        w->setTreeWidth(230);
        w->setAttachmentSize(140);
        w->dbgrid1->columnByFieldName("AS50")->setWidth(333);
        // Index 15 is the design position of AS50. Moving it to 0 after changing its width lets
        // one column prove that both order and width are restored.
        w->dbgrid1->moveColumn(15, 0); // AS50 first
        w->edtColorbg2->setColor(0x00112233);
        w->close();
    }
    const QString ini = iniText();
    QVERIFY(ini.contains("[Tfrm_W_A_main]"));
    // Plain values are compared in full. For the grid layout and the colour the key alone is
    // looked for here; their content is proved by reopening.
    for (const char *key : {"actSetDoQuery.checked=false", "mniBinIcoS.checked=true", "treeWidth=230",
                            "attachmentHeight=140", "dbgrid1.layoutState=", "edtColorbg2.color="})
        QVERIFY2(ini.contains(QLatin1String(key)), key);

    auto w = open(Category::W);
    show(*w);
    QVERIFY(!w->actSetDoQuery->isChecked());
    QVERIFY(!w->Qry1->isActive()); // no query at the opening
    QVERIFY(w->mniBinIcoS->isChecked());
    QVERIFY(!w->mniBinIcoB->isChecked());
    // The icon size follows from the restored menu choice: 16 pixels for mniBinIcoS, 32 for
    // mniBinIcoB.
    QCOMPARE(w->lv1->iconSize(), QSize(16, 16));
    QCOMPARE(w->treeWidth(), 230);
    QCOMPARE(w->pnlTree->width(), 230);
    QCOMPARE(w->pnlfj->height(), 140);
    QCOMPARE(w->dbgrid1->column(0)->fieldName(), QStringLiteral("AS50"));
    QCOMPARE(w->dbgrid1->column(0)->width(), 333);
    QCOMPARE(w->dbgrid1->column(0)->title(), QStringLiteral("题名")); // the layout keeps what creation set
    QCOMPARE(w->dbgrid1->columnByFieldName("AC03")->pickList().size(), 5);
    QCOMPARE(w->edtColorbg2->color(), 0x00112233);
    QCOMPARE(w->tv1->palette().color(QPalette::Base), fromWinColor(0x00112233));
    w->close();

    // Another category keeps its own section.
    auto z = open(Category::Z);
    show(*z);
    // Z still has the design values although W's changes are in the same file, so a section is
    // read by its own window name.
    QVERIFY(z->actSetDoQuery->isChecked());
    QCOMPARE(z->treeWidth(), 155);
    z->close();

    // Without the file the design look comes back.
    QFile::remove(Globals().UiIniPath);
    auto fresh = open(Category::W);
    show(*fresh);
    QVERIFY(fresh->actSetDoQuery->isChecked());
    QVERIFY(fresh->mniBinIcoB->isChecked());
    QCOMPARE(fresh->lv1->iconSize(), QSize(32, 32));
    QCOMPARE(fresh->dbgrid1->column(0)->fieldName(), QStringLiteral("AS01"));
    fresh->close();
}

void TestCategoryWindow::storedLayoutTwoLevel()
{
    {
        // Same course as storedLayout(), for the sizes and the second grid that belong to the
        // two-level shape.
        auto w = open(Category::N);
        show(*w);
        w->setVolumeGridHeight(300);
        w->setAttachmentSize(180);
        // Toggles the attachment box from shown to hidden. Its size of 180 must be stored and
        // restored all the same.
        w->actBinSetDisplay->trigger();
        static_cast<TwoLevelWindow *>(w.get())->dbgrid2->columnByFieldName("BS50")->setWidth(321);
        w->close();
    }
    const QString ini = iniText();
    QVERIFY(ini.contains("[Tfrm_N_A_main]"));
    QVERIFY(ini.contains("volumeGridHeight=300"));
    QVERIFY(ini.contains("attachmentWidth=180"));
    QVERIFY(ini.contains("dbgrid2.layoutState="));
    // attachmentSize() is stored under a key that names its direction: a width here, a height in
    // the single-level windows.
    QVERIFY(!ini.contains("attachmentHeight"));

    auto w = open(Category::N);
    show(*w);
    QCOMPARE(w->dbgrid1->height(), 300);
    QCOMPARE(w->attachmentSize(), 180);
    QVERIFY(!w->actBinSetDisplay->isChecked());
    QVERIFY(!w->pnlfj->isVisible());
    // The splitter goes with the panel; left behind, it would offer a handle with nothing to
    // resize.
    QVERIFY(!w->spl1->isVisible());
    QCOMPARE(static_cast<TwoLevelWindow *>(w.get())->dbgrid2->columnByFieldName("BS50")->width(), 321);
    w->close();
}

void TestCategoryWindow::systemFontStaysWithTheFormCarrier_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<bool>("stored");
    QTest::newRow("W keeps it with its layout") << Category::W << true;
    QTest::newRow("N does not") << Category::N << false;
}

// Confirming the interface settings gives the form colour's carrier the chosen system font;
// the single-level windows keep that font with their layout.
void TestCategoryWindow::systemFontStaysWithTheFormCarrier()
{
    QFETCH(Category, category);
    QFETCH(bool, stored);
    // QFont::family() returns the requested name, so these comparisons do not depend on the font
    // being installed.
    const QString chosen = QStringLiteral("Noto Serif CJK SC");
    {
        auto w = open(category);
        show(*w);
        // Read before the dialog opens, as the reference for the box that must not change.
        const QString windowFont = w->font().family();
        // Triggering the action blocks in the modal dialog, so the second function acts on it from
        // inside: it picks the font and confirms with btn1. The result tells whether the dialog
        // appeared at all.
        const bool seen = RunModal<Tfrm_sys_uiset>([&] { w->actSetUI->trigger(); },
                                                   [&](Tfrm_sys_uiset &d) {
                                                       d.setSystemFont(QFont(chosen, 12));
                                                       d.btn1->click();
                                                   });
        QVERIFY(seen);
        QCOMPARE(Globals().SysFontName, chosen);
        QCOMPARE(w->edtColorbg1->font().family(), chosen);
        QCOMPARE(w->edtColorbg1->font().pointSize(), 12);
        QCOMPARE(w->edtColorbg2->font().family(), windowFont); // only the form colour's box
        w->close();
    }
    QCOMPARE(iniText().contains(QStringLiteral("edtColorbg1.font=")), stored);

    // Opened again under another system font: the stored font comes back, or the window's own.
    Globals().SysFontName = QStringLiteral("宋体");
    // A system font different from the chosen one tells the two outcomes apart: 12 points means
    // the stored font came back, 10 means the window used the current system font.
    Globals().SysFontSize = 10;
    auto w = open(category);
    show(*w);
    QCOMPARE(w->edtColorbg1->font().family(), stored ? chosen : QStringLiteral("宋体"));
    QCOMPARE(w->edtColorbg1->font().pointSize(), stored ? 12 : 10);
    w->close();
}

// --- queries --------------------------------------------------------------------------

void TestCategoryWindow::treeClickRunsTheQuery()
{
    // Three records give two years, one of them with two retention codes. AS14 fixes the order of
    // the rows.
    const qint64 a = m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}, {"AS14", "1"}});
    const qint64 b = m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 2}, {"AS14", "2"}});
    m_db->insert("W_A", {{"AI01", 2023}, {"AC03", 1}, {"AS14", "3"}});
    auto w = open(Category::W);
    show(*w);
    QCOMPARE(w->tv1->topLevelItemCount(), 2);
    // Years are in ascending order, so 2023 is item 0 and 2024 is item 1.
    QTreeWidgetItem *y2024 = w->tv1->topLevelItem(1);
    QCOMPARE(y2024->text(0), QStringLiteral("2024"));

    // Children are read on expansion, so this has to come before childCount() and child(0).
    w->tv1->expandItem(y2024); // reads the next level
    QCOMPARE(y2024->childCount(), 2);
    QTreeWidgetItem *permanent = y2024->child(0);
    // Taken after the expansion, which gives the child its place. The rectangle is in viewport
    // coordinates, so the click goes to the viewport and not to the tree widget.
    const QRect r = w->tv1->visualItemRect(permanent);
    QTest::mouseClick(w->tv1->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(w->tv1->currentItem(), permanent);
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->Qry1->fieldByName("AIID").asLargeInt(), a);
    // Each level on the path to the clicked node adds one condition with its own parameter: the
    // year as w1, the retention code as w2. The values stay out of the statement text.
    QCOMPARE(w->WhereSql.text, QStringLiteral(" and AI01 = :w1 and AC03 = :w2"));
    QCOMPARE(w->stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有1条"));

    // Clicking the parent drops the second level's condition, so both records of 2024 are found
    // and the retention combo is emptied again.
    QTest::mouseClick(w->tv1->viewport(), Qt::LeftButton, {}, w->tv1->visualItemRect(y2024).center());
    QCOMPARE(w->Qry1->recordCount(), 2);
    QCOMPARE(w->queryPanel->combo(genericColumnIndex('A', "AC03"))->value(), QString());
    Q_UNUSED(b);
    w->close();
}

// The level tree reads the whole table: the grid's rows are painted first, the tree comes
// right after, and a tree command before that reads it first.
void TestCategoryWindow::treeIsReadAfterTheFirstPaint()
{
    m_db->insert("W_A", {{"AI01", 2024}, {"AC03", 1}});
    m_db->insert("W_A", {{"AI01", 2023}, {"AC03", 1}});
    {
        auto w = open(Category::W);
        // Calls the window's own show() and not the helper, which would handle events and so let
        // the tree be read before it can be seen empty.
        w->show(); // the rows are read, nothing is painted yet
        QCOMPARE(w->Qry1->recordCount(), 2);
        QCOMPARE(w->tv1->topLevelItemCount(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Exposure alone does not guarantee that the tree has been read; handling the pending
        // events gives that step its turn.
        QCoreApplication::processEvents();
        QCOMPARE(w->tv1->topLevelItemCount(), 2);
        QCOMPARE(w->tv1->topLevelItem(0)->text(0), QStringLiteral("2023"));
        w->close();
    }
    auto w = open(Category::W);
    w->show();
    // Called before any events are handled, so the click handler itself has to read the tree. With
    // no node chosen it leaves the two rows as they are.
    w->tv1Click(); // nothing chosen yet: the tree is read, the rows stay
    QCOMPARE(w->tv1->topLevelItemCount(), 2);
    QCOMPARE(w->Qry1->recordCount(), 2);
    w->close();
}

void TestCategoryWindow::classificationStaysWithItsCategory()
{
    m_db->insert("Z_A", {{"AS15", "11"}});
    m_db->insert("Z_A", {{"AS15", "12"}});
    // Y also holds a record of class 12. If the choice made in Z carried over, the Y window would
    // find one record and not two.
    m_db->insert("Y_A", {{"AS15", "12"}});
    m_db->insert("Y_A", {{"AS15", "13"}});
    {
        auto z = open(Category::Z);
        show(*z);
        QTreeWidgetItem *party = z->tv1->topLevelItem(2);
        QCOMPARE(party->text(0), QStringLiteral("党群类"));
        QTest::mouseClick(z->tv1->viewport(), Qt::LeftButton, {}, z->tv1->visualItemRect(party).center());
        QCOMPARE(z->Qry1->recordCount(), 1);
        // The clicked classification is kept in Globals() and so outlives the window, as the value
        // and as a separate code.
        QCOMPARE(Globals().CurAS15, QStringLiteral("12"));
        QCOMPARE(Globals().CurAS15Code, QStringLiteral("DQ"));
        z->close();
    }
    {
        // The Y window shows all its records: the classification was clicked in Z.
        auto y = open(Category::Y);
        show(*y);
        QCOMPARE(y->Qry1->recordCount(), 2);
        QVERIFY(!y->tv1->currentItem());
        QCOMPARE(y->queryPanel->dbcbAS15->value(), QString());
        y->close();
    }
    // Back in Z the clicked classification still narrows, and shows where it was clicked.
    auto z = open(Category::Z);
    show(*z);
    // One of Z's two records again: the opening query uses the remembered class, and the tree and
    // the combo show it, so the user can see why the rows are limited.
    QCOMPARE(z->Qry1->recordCount(), 1);
    QVERIFY(z->tv1->currentItem());
    QCOMPARE(z->tv1->currentItem()->text(0), QStringLiteral("党群类"));
    QCOMPARE(z->queryPanel->dbcbAS15->value(), QStringLiteral("12"));
    z->close();
}

void TestCategoryWindow::clearConditions()
{
    m_db->insert("Z_A", {{"AS15", "11"}, {"AS50", "x"}});
    auto w = open(Category::Z);
    show(*w);
    QTreeWidgetItem *general = w->tv1->topLevelItem(1);
    // This click runs a query and sets the remembered classification. The values entered below are
    // merely typed in, so clearing has to deal with both kinds.
    QTest::mouseClick(w->tv1->viewport(), Qt::LeftButton, {}, w->tv1->visualItemRect(general).center());
    auto *title = w->queryPanel->edit(genericColumnIndex('A', "AS50"));
    title->setValue("x");
    w->queryPanel->dateFrom(genericColumnIndex('A', "AD01"))->setDate(QDate(2024, 1, 1));
    w->queryPanel->dbedbinname->setValue("a.doc");

    w->btnClearQuery->click();
    QCOMPARE(title->text(), QString());
    QVERIFY(!w->queryPanel->dateFrom(genericColumnIndex('A', "AD01"))->date().isValid());
    QCOMPARE(w->queryPanel->dbedbinname->text(), QString());
    QVERIFY(!w->tv1->currentItem());
    QVERIFY(w->tv1->selectedItems().isEmpty());
    QCOMPARE(Globals().CurAS15, QString());
    QCOMPARE(Globals().CurAS15Code, QString());
    QCOMPARE(w->queryPanel->dbcbAS15->currentText(), QString());
    QCOMPARE(w->Qry1->recordCount(), 1); // no query ran
    // The conditions of the last query stay although the panel is empty, because they still
    // describe the rows on display. Clearing changes what the next query will ask, not the current
    // result.
    QCOMPARE(w->WhereSql.text, QStringLiteral(" and AS15 like :w1"));
    w->close();
}

void TestCategoryWindow::attachmentNameBoxTakesWhatTheColumnHolds()
{
    // A name as long as the column holds is found; a pasted text longer than that is cut.
    const qint64 a = m_db->insert("W_A", {{"AS50", "x"}});
    m_db->insert("W_A", {{"AS50", "y"}});
    // The attachment belongs to the first record through IFID. Its name has 255 characters, the
    // full length the box must be able to search for.
    m_db->insert("W_BIN", {{"IFID", a}, {"SFILENAME", QString(255, 'n')}, {"sfileext", ""}});
    // Stands in for message boxes and counts them, so a test can check that none, or exactly one,
    // came up.
    ScriptedPresenter boxes;
    auto w = open(Category::W);
    show(*w);
    DbEdit *box = w->queryPanel->dbedbinname;
    QVERIFY(box->isVisible());
    // 61440 characters. Pasting them with the key shortcut goes through the box's own length
    // limit, which cuts the text to 255 and makes it equal to the stored name.
    QGuiApplication::clipboard()->setText(QString(60 * 1024, 'n'));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QString(255, 'n'));
    QTest::mouseClick(w->btnDoQuery, Qt::LeftButton);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->Qry1->fieldByName("AIID").asInteger(), a);
    w->close();
}

void TestCategoryWindow::numberMessageRunsNoQuery()
{
    m_db->insert("W_A", {{"AI01", 2024}});
    m_db->insert("W_A", {{"AI01", 2023}});
    ScriptedPresenter boxes;
    auto w = open(Category::W);
    show(*w);
    // A valid query first, so there is a known result and a known set of conditions that the
    // failed attempt could damage.
    w->queryPanel->edit(genericColumnIndex('A', "AI01"))->setValue("2024");
    w->BuildCatalogueQuery();
    QCOMPARE(w->Qry1->recordCount(), 1);
    // A copy, so the later comparison is with the old conditions and not with the same object.
    const SqlConditions before = w->WhereSql;

    w->queryPanel->edit(genericColumnIndex('A', "AI01"))->setValue("20 24");
    // The exception leaves BuildCatalogueQuery() after the message has been shown. One message and
    // unchanged rows, text and parameters show that the values are checked before anything is
    // replaced.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, w->BuildCatalogueQuery());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("\"年度\"的值\"20 24\"不是有效的整数！"));
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->WhereSql.text, before.text);
    QCOMPARE(w->WhereSql.params, before.params);
    w->close();
}

void TestCategoryWindow::failedStatementLeavesNoConditions()
{
    const qint64 volume = m_db->insert("N_A", {{"AS50", "x"}});
    m_db->insert("N_B", {{"AIID", volume}, {"BS50", "i"}});
    ScriptedPresenter boxes;
    auto w = open(Category::N);
    show(*w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    // The item grid must have a row beforehand, otherwise its being empty after the failure would
    // prove nothing.
    QCOMPARE(t->Qry2->recordCount(), 1);

    // Makes the database reject the next statement. It is changed after show(), as the opening
    // query has to succeed.
    Globals().cache(Category::N).OrderBy = QStringLiteral(" order by NOSUCH");
    w->queryPanel->edit(genericColumnIndex('A', "AS50"))->setValue("x");
    w->BuildCatalogueQuery();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(!w->Qry1->isActive());
    // A condition that matches nothing: whatever is built from WhereSql after the failure finds no
    // records, where an empty condition would find all of them.
    QCOMPARE(w->WhereSql.text, QStringLiteral(" and 1<>1"));
    // The item query is reopened with no rows, so no items of a volume that is no longer listed
    // remain on display.
    QVERIFY(t->Qry2->isActive());
    QCOMPARE(t->Qry2->recordCount(), 0);
    w->close();
}

void TestCategoryWindow::treeAndAttachmentPanelsShowAndHide()
{
    auto w = open(Category::W);
    show(*w);
    QVERIFY(w->pnlTree->isVisible() && w->spl111->isVisible());
    w->actSetDisplayTree->trigger();
    QVERIFY(!w->pnlTree->isVisible() && !w->spl111->isVisible());
    // The width is remembered apart from the visible panel, so showing the tree again can restore
    // it.
    QCOMPARE(w->treeWidth(), 155); // kept while hidden
    w->actSetDisplayTree->trigger();
    QVERIFY(w->pnlTree->isVisible());
    w->actBinSetDisplay->trigger();
    QVERIFY(!w->pnlfj->isVisible() && !w->spl1->isVisible());
    // One action sits in both menus, so its tick and its effect are the same from either place.
    QVERIFY(w->pmSet->actions().contains(w->actSetDisplayTree));
    QVERIFY(w->pmTree->actions().contains(w->actSetDisplayTree));
    w->close();
}

void TestCategoryWindow::refreshReopensTheSameStatement()
{
    m_db->insert("W_A", {{"AS50", "甲"}, {"AS14", "1"}});
    const qint64 b = m_db->insert("W_A", {{"AS50", "乙"}, {"AS14", "2"}});
    auto w = open(Category::W);
    show(*w);
    // Puts the cursor on the second of two rows. After the refresh the record is third, because
    // the one inserted next sorts first by AS14, so the place must be found again by key and not
    // by row number.
    w->Qry1->locate("AIID", b);
    m_db->insert("W_A", {{"AS50", "丙"}, {"AS14", "0"}});
    // Had the refresh used the panel's values, it would have found this one record and not all
    // three.
    w->queryPanel->edit(genericColumnIndex('A', "AS50"))->setValue("甲"); // typed, not run
    // Captions and code tables change while the window is open; the refresh must carry both into
    // the grid, the labels and the combos.
    Globals().cache(Category::W).Captions[15] = QStringLiteral("正题名");
    m_dm->conPublic.execute("insert into W_AC03(AC03NAME, AC03ORDER) values('新期限', 9)");

    QVERIFY(w->tlbCust10->isVisible());
    QCOMPARE(w->tlbCust10->text(), QStringLiteral("刷新"));
    w->tlbCust10->click();
    QCOMPARE(w->Qry1->recordCount(), 3); // the same statement, not the panel's
    QCOMPARE(w->Qry1->fieldByName("AIID").asLargeInt(), b);
    QCOMPARE(w->dbgrid1->columnByFieldName("AS50")->title(), QStringLiteral("正题名"));
    QCOMPARE(w->queryPanel->label(15)->text(), QStringLiteral("正题名"));
    // The new entry gets key 6, following the five that were there, and not the 9 from AC03ORDER.
    QVERIFY(w->queryPanel->combo(genericColumnIndex('A', "AC03"))->items().contains(QStringLiteral("新期限\t6")));
    w->close();

    // Nothing open: nothing runs.
    QFile::remove(Globals().UiIniPath);
    auto off = open(Category::W);
    // With no query at the opening there is no statement to reopen, and a refresh must not start
    // one of its own.
    off->actSetDoQuery->setChecked(false);
    show(*off);
    off->actRefresh->trigger();
    QVERIFY(!off->Qry1->isActive());
    off->close();
}

void TestCategoryWindow::itemGridFollowsTheVolume()
{
    const qint64 v1 = m_db->insert("N_A", {{"AS14", "V1"}});
    const qint64 v2 = m_db->insert("N_A", {{"AS14", "V2"}});
    m_db->insert("N_B", {{"AIID", v1}, {"BS50", "一卷第二件"}, {"BI01", 2}});
    // Has the lower BI01 but is inserted second, so its coming first in the item grid proves the
    // item order.
    m_db->insert("N_B", {{"AIID", v1}, {"BS50", "一卷第一件"}, {"BI01", 1}});
    m_db->insert("N_B", {{"AIID", v2}, {"BS50", "二卷"}, {"BI01", 1}});
    auto w = open(Category::N);
    show(*w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    QCOMPARE(w->Qry1->fieldByName("AIID").asLargeInt(), v1);
    QCOMPARE(t->Qry2->recordCount(), 2);
    QCOMPARE(t->Qry2->fieldByName("BS50").asString(), QStringLiteral("一卷第一件")); // the item order
    QCOMPARE(t->dbgrid2->columnByFieldName("BS50")->title(), QStringLiteral("题名"));
    // Moving the volume cursor is enough to reread the items; no further call is made here.
    w->Qry1->next();
    QCOMPARE(t->Qry2->recordCount(), 1);
    QCOMPARE(t->Qry2->fieldByName("BS50").asString(), QStringLiteral("二卷"));

    w->queryPanel->edit(genericColumnIndex('A', "AS14"))->setValue("none");
    // With no volume found there is no current AIID to follow, and the item grid has to become
    // empty as well.
    w->BuildCatalogueQuery();
    QCOMPARE(w->Qry1->recordCount(), 0);
    QCOMPARE(t->Qry2->recordCount(), 0);
    w->close();
}

void TestCategoryWindow::tickClearedOnlyInN()
{
    m_db->insert("N_A", {{"AS14", "A"}, {"AISE", 1}});
    m_db->insert("O_A", {{"AS14", "A"}, {"AISE", 1}});
    auto n = open(Category::N);
    // Entered before the window is shown, so the opening query leaves the ticked record out. Its
    // tick is cleared nevertheless: the reset covers the table, not the rows found.
    n->queryPanel->edit(genericColumnIndex('A', "AS14"))->setValue("other");
    show(*n);
    QCOMPARE(m_db->scalar("select AISE from N_A").toInt(), 0); // also outside the result
    n->close();
    auto o = open(Category::O);
    show(*o);
    // The same start in O leaves the tick alone, so the reset depends on the category and not on
    // the two-level shape.
    QCOMPARE(m_db->scalar("select AISE from O_A").toInt(), 1);
    o->close();
}

// --- rights and the main window -------------------------------------------------------

void TestCategoryWindow::openedFromTheMainWindow()
{
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0002");
    g.CurUserName = QStringLiteral("档案员");
    // Replaces the rights given by init(), including the export right, so that the hidden export
    // action can be checked.
    g.UserRights = UserRights();
    g.UserRights.irw = 1;
    g.UserRights.irn = 1;
    m_db->insert("N_A", {{"AS50", "科技卷"}});
    // Has to come before the click on the main window's button, which opens a category window
    // through what is registered here. cleanup() takes the opener away again.
    RegisterCategoryWindows();

    Tfrm_sys_main main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.tlbSYS2->isVisible()); // N
    QString title, module, count;
    // Both start at the opposite of the expected value, so the checks fail if the driver's
    // function did not run.
    bool exportShown = true, modal = false;
    QWidget *parent = nullptr;
    // The window, as soon as it shows with its rows.
    auto shown = []() -> QWidget * {
        auto *w = qobject_cast<TwoLevelWindow *>(QApplication::activeModalWidget());
        return w && w->isVisible() ? w : nullptr;
    };
    // Set up before the click, since the click does not return while the modal window is open. The
    // function copies values out for later checks: a failed check inside it would leave just the
    // function and could keep the window open.
    WindowDriver driver(shown, [&](QWidget *w) {
        auto *window = static_cast<TwoLevelWindow *>(w);
        title = window->windowTitle();
        module = window->mnuEdit->text();
        count = window->stbMain->panelText(0);
        exportShown = window->actExport->isVisible();
        modal = window->isModal();
        parent = window->parentWidget();
        window->close(); // the close box: "关闭" would ask to end this test program
    });
    main.tlbSYS2->click();
    // Reached once the modal window has closed. Checking this first separates a window that did
    // not appear from one with wrong contents.
    QVERIFY(driver.acted());
    QCOMPARE(title, g.SysTitle);
    QCOMPARE(module, QStringLiteral("科技档案管理"));
    QCOMPARE(count, QStringLiteral("符合查询条件的记录共有1条"));
    QVERIFY(!exportShown); // the clerk may not export
    QVERIFY(modal);
    // Compares addresses only; the category window may already be gone at this point.
    QCOMPARE(parent, &main);
    QVERIFY(iniText().contains("[Tfrm_N_A_main]"));
}

// Supplies main() with a QApplication, which widgets need. The generated file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestCategoryWindow)
#include "tst_category_window.moc"
