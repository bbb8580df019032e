/*
 * Opens category windows on a prepared database, triggers their settings commands and checks the
 * dialog that appears, the shared cache in Globals() and the window afterwards. RunModal() takes
 * two functions: one triggers the command and blocks, the other works in the dialog meanwhile.
 * Some changes reach the window as soon as the dialog returns, others wait for actRefresh, and the
 * tests pin down which is which. Records are inserted before the window opens, since it reads its
 * data on opening.
 */
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/win_color.h"
#include "modal_runner.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "settings/sys_code.h"
#include "settings/sys_easy.h"
#include "settings/sys_field.h"
#include "settings/sys_order.h"
#include "settings/sys_query.h"
#include "settings/sys_rowcolor.h"
#include "settings/sys_tree.h"
#include "settings/sys_treecode.h"
#include "test_database.h"
#include "widgets/db_edit.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest>

// The category windows' settings commands: which dialog each opens for which table, and what
// the window does when it returns.
class TestSettingsOpeners : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandsOpenTheirDialog_data();
    void commandsOpenTheirDialog();
    void columnDefinitionsReapplyCaptionsVisibilityAlignment();
    void twoLevelColumnDefinitions();
    void newQueryFieldShowsInThePanel();
    void newSortOrderReordersTheGrid();
    void itemSortOrder();
    void newTreeLevelRebuildsTheTree();
    void rowColoursAfterRefresh();

private:
    std::unique_ptr<CategoryWindow> open(Category c);

    // Both are filled by StartProgram() and handed back to StopProgram(), so a test may use them
    // only between init() and cleanup().
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestSettingsOpeners::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0001");
    // All rights are cleared first and a single one is granted, so the commands are shown to
    // depend on irset and on no other right.
    g.UserRights = UserRights();
    g.UserRights.irset = 1;
}

void TestSettingsOpeners::cleanup()
{
    StopProgram(m_db, m_dm);
}

// Gives the shown window to the caller, who owns it, or null if it did not appear in time. The
// width is set before show(), so the panel is laid out for 1366 pixels whatever screen the tests
// run on.
std::unique_ptr<CategoryWindow> TestSettingsOpeners::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    QCoreApplication::processEvents(); // the tree is read right after the grid's first paint
    return w;
}

void TestSettingsOpeners::commandsOpenTheirDialog_data()
{
    // The category travels as an int and is cast back in the test. The command is the object name
    // of a QAction, the dialog that of the opened window.
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("codeColumn");
    const int W = int(Category::W), N = int(Category::N), Z = int(Category::Z), O = int(Category::O);
    QTest::newRow("W columns") << W << "actSetField" << "Tfrm_sys_field" << "W_A" << false;
    // Commands ending in 2 belong to the items and open the dialog for the B table; the plain ones
    // go to the A table. The classification commands are the exception, with a table of their own
    // such as Z_AS15.
    QTest::newRow("N item columns") << N << "actSetField2" << "Tfrm_sys_field" << "N_B" << false;
    QTest::newRow("W tree") << W << "actSetTree" << "Tfrm_sys_tree" << "W_A" << false;
    QTest::newRow("Z classification") << Z << "actSetTreeCode" << "Tfrm_sys_treecode" << "Z_AS15" << false;
    QTest::newRow("O classification") << O << "actSetTreeCode" << "Tfrm_sys_treecode" << "O_AS15" << false;
    QTest::newRow("N query fields") << N << "actSetQuery" << "Tfrm_sys_query" << "N_A" << false;
    QTest::newRow("W order") << W << "actSetOrder" << "Tfrm_sys_order" << "W_A" << false;
    QTest::newRow("N item order") << N << "actSetOrder2" << "Tfrm_sys_order" << "N_B" << false;
    // The one row with a code column: the same dialog opens without it for N and for the items of
    // O.
    QTest::newRow("W code lists") << W << "actSetCode" << "Tfrm_sys_code" << "W_A" << true;
    QTest::newRow("N code lists") << N << "actSetCode" << "Tfrm_sys_code" << "N_A" << false;
    QTest::newRow("O item code lists") << O << "actSetCode2" << "Tfrm_sys_code" << "O_B" << false;
    QTest::newRow("W quick words") << W << "actSetEasy" << "Tfrm_sys_easy" << "W_A" << false;
    QTest::newRow("N item quick words") << N << "actSetEasy2" << "Tfrm_sys_easy" << "N_B" << false;
    QTest::newRow("W row colours") << W << "actSetRowColor" << "Tfrm_sys_rowcolor" << "W_A" << false;
    QTest::newRow("N row colours") << N << "actSetRowColor" << "Tfrm_sys_rowcolor" << "N_A" << false;
}

void TestSettingsOpeners::commandsOpenTheirDialog()
{
    QFETCH(int, category);
    QFETCH(QString, command);
    QFETCH(QString, dialog);
    QFETCH(QString, table);
    QFETCH(bool, codeColumn);
    auto w = open(Category(category));
    QVERIFY(w);
    // findChild() looks the action up by its object name, so renaming an action breaks this at run
    // time and not when compiling.
    auto *action = w->findChild<QAction *>(command);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    QString opened, code;
    bool withCodes = false;
    int gridColour = -1;
    // trigger() returns only after the dialog has closed, so what is needed from it is copied into
    // locals and compared afterwards.
    const bool seen = RunModal<SettingsGridDialog>([action] { action->trigger(); }, [&](SettingsGridDialog &d) {
        opened = d.objectName();
        code = d.TableCode;
        gridColour = toWinColor(d.dbgrid1->color());
        // Only the code list dialog has this switch. For the others withCodes stays false, which
        // is what their table rows expect.
        if (auto *codes = qobject_cast<Tfrm_sys_code *>(&d))
            withCodes = codes->WithCodeColumn;
    });
    QVERIFY(seen);
    QCOMPARE(opened, dialog);
    QCOMPARE(code, table);
    QCOMPARE(withCodes, codeColumn);
    QCOMPARE(gridColour, w->edtColorbg2->color());
    w->close();
}

void TestSettingsOpeners::columnDefinitionsReapplyCaptionsVisibilityAlignment()
{
    // Alignment is kept in S_FIELD but not edited in the dialog.
    m_db->connection().execute("update S_FIELD set IALIGN=2 where STABLE='W_A' and SFIELD='AS50'");
    auto w = open(Category::W);
    QVERIFY(w);
    DbGrid *grid = w->dbgrid1;
    // Hidden at the start, so that its being visible later can only come from the dialog.
    QVERIFY(!grid->columnByFieldName("AS08")->isVisible());
    const bool seen = RunModal<Tfrm_sys_field>([&] { w->actSetField->trigger(); }, [](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", "AS50"));
        // In this dialog tlbAdd makes the located row editable and appends none: the values set
        // next end up on AS50.
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("文件题名"));
        QVERIFY(d.Qry1->locate("SFIELD", "AS08")); // posts the rename
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("IDISPLAY").setValue(1);
        // The change to AS08 is still unposted here; leaving the dialog has to save it, as the
        // visible column shows later.
        d.tbExit->trigger();
    });
    QVERIFY(seen);
    // One index serves both the cached captions and the panel's labels, so the rename can be
    // followed to the cache, the grid and the query panel.
    const int title = genericColumnIndex('A', "AS50");
    QCOMPARE(Globals().Cache[std::size_t(Category::W)].Captions[std::size_t(title)], QStringLiteral("文件题名"));
    QCOMPARE(grid->columnByFieldName("AS50")->title(), QStringLiteral("文件题名"));
    QCOMPARE(w->queryPanel->label(title)->text(), QStringLiteral("文件题名"));
    QVERIFY(grid->columnByFieldName("AS08")->isVisible());
    // The 2 written to IALIGN before the window opened comes out as right alignment. The mask
    // removes the vertical flags, which would spoil the comparison.
    QCOMPARE(grid->columnByFieldName("AS50")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    w->close();

    // A window opened afterwards shows the new name too.
    auto again = open(Category::W);
    QCOMPARE(again->dbgrid1->columnByFieldName("AS50")->title(), QStringLiteral("文件题名"));
    again->close();
}

void TestSettingsOpeners::twoLevelColumnDefinitions()
{
    std::unique_ptr<CategoryWindow> window = open(Category::N);
    // The cast gives null for a window that is not of the two-level kind. The pointer only
    // borrows; the unique_ptr above stays the owner.
    auto *w = qobject_cast<TwoLevelWindow *>(window.get());
    QVERIFY(w);
    const int first = genericColumnIndex('B', "BS01");
    // Item columns: the cache changes at once, the item grid at "刷新".
    const QString before = w->dbgrid2->columnByFieldName("BS01")->title();
    QVERIFY(RunModal<Tfrm_sys_field>([&] { w->actSetField2->trigger(); }, [](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", "BS01"));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("文件编号"));
        d.tbExit->trigger();
    }));
    // Item captions have a list of their own, CaptionsB, indexed by the place within the B
    // columns.
    QCOMPARE(Globals().Cache[std::size_t(Category::N)].CaptionsB[std::size_t(first)], QStringLiteral("文件编号"));
    QCOMPARE(w->dbgrid2->columnByFieldName("BS01")->title(), before);
    w->actRefresh->trigger();
    QCOMPARE(w->dbgrid2->columnByFieldName("BS01")->title(), QStringLiteral("文件编号"));

    // Volume columns: both grids' captions at once, visibility at "刷新".
    QVERIFY(RunModal<Tfrm_sys_field>([&] { w->actSetField->trigger(); }, [](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", "AS02"));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("立档单位"));
        d.Qry1->fieldByName("IDISPLAY").setValue(0);
        d.tbExit->trigger();
    }));
    QCOMPARE(w->dbgrid1->columnByFieldName("AS02")->title(), QStringLiteral("立档单位"));
    QVERIFY(w->dbgrid1->columnByFieldName("AS02")->isVisible());
    w->actRefresh->trigger();
    QVERIFY(!w->dbgrid1->columnByFieldName("AS02")->isVisible());
    w->close();
}

void TestSettingsOpeners::newQueryFieldShowsInThePanel()
{
    auto w = open(Category::W);
    QVERIFY(w);
    const int place = genericColumnIndex('A', "AS07");
    QVERIFY(!w->queryPanel->edit(place)->isVisible());
    QVERIFY(w->queryPanel->dbedbinname->isVisible());
    QVERIFY(RunModal<Tfrm_sys_query>([&] { w->actSetQuery->trigger(); }, [](Tfrm_sys_query &d) {
        // Entry 8 is the one given up: its box dbedbinname has to disappear when AS07 takes the
        // place.
        QVERIFY(d.Qry1->locate("INO", 8));
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("SFIELD").setValue(QStringLiteral("AS07"));
        d.tlbSave->trigger();
    }));
    QVERIFY(w->queryPanel->edit(place)->isVisible());
    QVERIFY(!w->queryPanel->dbedbinname->isVisible());
    w->close();
}

void TestSettingsOpeners::newSortOrderReordersTheGrid()
{
    // Inserted out of order and with the same letter in both columns, so "a" in front shows
    // sorting by AS14 and not the order of insertion.
    for (const char *title : {"b", "c", "a"})
        m_db->insert("W_A", {{"AS50", title}, {"AS14", title}});
    auto w = open(Category::W);
    QVERIFY(w);
    QVERIFY(w->Qry1->isActive());
    QCOMPARE(w->Qry1->fieldByName("AS50").asString(), QStringLiteral("a")); // by AS14
    QVERIFY(RunModal<Tfrm_sys_order>([&] { w->actSetOrder->trigger(); }, [](Tfrm_sys_order &d) {
        QVERIFY(d.Qry1->locate("INO", 1));
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("SFIELD").setValue(QStringLiteral("AS50"));
        d.Qry1->fieldByName("STYPE").setValue(QStringLiteral("DESC"));
        QVERIFY(d.Qry1->locate("INO", 2)); // posts level 1
        // Level 2 goes, or a second column would follow in the clause.
        d.tlbDel->trigger();
        d.tlbSave->trigger();
    }));
    // The clause starts with a blank, so it can be appended to a select as it is.
    QCOMPARE(Globals().Cache[std::size_t(Category::W)].OrderBy, QStringLiteral(" order by AS50 DESC"));
    // Walks the window's own query, which must have been run again with the new order.
    QStringList titles;
    for (w->Qry1->first(); !w->Qry1->eof(); w->Qry1->next())
        titles << w->Qry1->fieldByName("AS50").asString();
    QCOMPARE(titles, (QStringList{"c", "b", "a"}));
    w->close();
}

void TestSettingsOpeners::itemSortOrder()
{
    // insert() returns the new record's key; the items point to their volume with it through AIID.
    const qint64 volume = m_db->insert("N_A", {{"AS14", "1"}});
    for (const char *n : {"2", "3", "1"})
        m_db->insert("N_B", {{"AIID", volume}, {"BS01", n}});
    std::unique_ptr<CategoryWindow> window = open(Category::N);
    auto *w = qobject_cast<TwoLevelWindow *>(window.get());
    QVERIFY(w && w->Qry1->isActive() && w->Qry2->isActive());
    QVERIFY(RunModal<Tfrm_sys_order>([&] { w->actSetOrder2->trigger(); }, [](Tfrm_sys_order &d) {
        d.Qry1->first();
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("SFIELD").setValue(QStringLiteral("BS01"));
        d.Qry1->fieldByName("STYPE").setValue(QStringLiteral("DESC"));
        // Each level is found by its INO, so the numbers must not move up while earlier ones are
        // deleted. With 2 to 5 gone, the clause is left with the one column of level 1.
        for (int level = 2; level <= 5; ++level) {
            QVERIFY(d.Qry1->locate("INO", level));
            d.tlbDel->trigger();
        }
        d.tlbSave->trigger();
    }));
    QCOMPARE(Globals().Cache[std::size_t(Category::N)].OrderByB, QStringLiteral(" order by BS01 DESC"));
    QStringList items;
    for (w->Qry2->first(); !w->Qry2->eof(); w->Qry2->next())
        items << w->Qry2->fieldByName("BS01").asString();
    QCOMPARE(items, (QStringList{"3", "2", "1"}));
    w->close();
}

void TestSettingsOpeners::newTreeLevelRebuildsTheTree()
{
    // Two departments in one year: grouped by year the tree has one top node, grouped by AS02 it
    // has two. The change of level is thus visible in the count.
    m_db->insert("W_A", {{"AS02", "办公室"}, {"AI01", 2024}});
    m_db->insert("W_A", {{"AS02", "财务科"}, {"AI01", 2024}});
    auto w = open(Category::W);
    QVERIFY(w);
    QCOMPARE(w->tv1->topLevelItemCount(), 1); // the year
    QVERIFY(RunModal<Tfrm_sys_tree>([&] { w->actSetTree->trigger(); }, [](Tfrm_sys_tree &d) {
        QVERIFY(d.Qry1->locate("INO", 1));
        // No tlbEdit follows: after tlbDel the row of level 1 takes the new field directly.
        d.tlbDel->trigger();
        d.Qry1->fieldByName("SFIELD").setValue(QStringLiteral("AS02"));
        d.tlbSave->trigger();
    }));
    // Levels count from 1 in the table and from 0 in the cache. The field's type has to change
    // along with its name.
    QCOMPARE(Globals().Cache[std::size_t(Category::W)].TreeLevels[0].Field, QStringLiteral("AS02"));
    QCOMPARE(Globals().Cache[std::size_t(Category::W)].TreeLevels[0].FieldType, QStringLiteral("S"));
    QStringList nodes;
    for (int i = 0; i < w->tv1->topLevelItemCount(); ++i)
        nodes << w->tv1->topLevelItem(i)->text(0);
    QCOMPARE(nodes, (QStringList{"办公室", "财务科"}));
    w->close();
}

void TestSettingsOpeners::rowColoursAfterRefresh()
{
    m_db->insert("W_A", {{"AS50", "正常的"}, {"AC10", 1}});
    auto w = open(Category::W);
    QVERIFY(w);
    // Status 1 starts without a colour and status 2 with one. The test turns both around, so
    // neither result can be a leftover.
    QVERIFY(!w->StatusColor(1).isValid());
    QVERIFY(w->StatusColor(2).isValid());
    QVERIFY(RunModal<Tfrm_sys_rowcolor>([&] { w->actSetRowColor->trigger(); }, [](Tfrm_sys_rowcolor &d) {
        QVERIFY(d.Qry1->locate("AC10", 1));
        // The colour dialog opens on top of the settings dialog and blocks the call below, so its
        // answer is queued first.
        OnNextModal([](QWidget *dialog) {
            if (auto *colors = qobject_cast<QColorDialog *>(dialog)) {
                colors->setCurrentColor(QColor(255, 0, 0));
                colors->accept();
            }
        });
        d.dbgrid1Columns2EditButtonClick();
        // A colour value beyond 24 bits is no colour.
        QVERIFY(d.Qry1->locate("AC10", 2));
        d.tlbEdit->trigger();
        // 16777216 is 0x1000000, one more than the largest 24-bit colour 0xFFFFFF.
        d.Qry1->fieldByName("AC10CODE").setValue(QStringLiteral("16777216"));
        d.tlbSave->trigger();
    }));
    QVERIFY(!w->StatusColor(1).isValid()); // the opener reloads nothing
    w->actRefresh->trigger();
    QCOMPARE(w->StatusColor(1), QColor(255, 0, 0));
    QVERIFY(!w->StatusColor(2).isValid());
    // The record's row is painted in its status colour.
    QVERIFY(w->Qry1->locate("AS50", QStringLiteral("正常的")));
    // Locating the record first makes currentRow() its row. visualRect() counts in viewport
    // coordinates, which is why the picture is taken of the viewport and not of the whole grid.
    const QRect cell = w->dbgrid1->visualRect(w->dbgrid1->model()->index(w->Qry1->currentRow(), 2));
    const QImage shot = w->dbgrid1->viewport()->grab().toImage();
    // One pixel in from the left edge at half height, to meet the background and not the text.
    QCOMPARE(QColor(shot.pixel(cell.left() + 1, cell.center().y())), QColor(255, 0, 0));
    w->close();
}

// Brings its own main(), so these tests cannot be linked into one program with another test that
// does the same.
QTEST_MAIN(TestSettingsOpeners)
#include "tst_settings_openers.moc"
