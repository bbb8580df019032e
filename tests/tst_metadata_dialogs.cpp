/*
 * Exercises the settings dialogs through their Show... entry points, against a database built
 * afresh for each test. RunModal takes two functions: the first opens a dialog, the second drives
 * it while it is up, and the returned flag tells whether the expected dialog appeared. Expected
 * lists are mostly read with plain SQL before the dialog opens, and results are read back from the
 * tables once it has closed. What must be seen in the live dialog is checked, or copied to an
 * outer variable, inside the second function. Message boxes are captured by a ScriptedPresenter,
 * which has to exist before the dialog is opened and needs its answers queued before the action
 * that asks.
 */
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "db/db_error.h"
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
#include "user_input.h"
#include "widgets/db_combo_box.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <functional>

namespace {

// Form and grid colours handed to the entry points, as Windows colour numbers with red in the
// lowest byte: 0x00ECD5BC is red BC, green D5, blue EC.
constexpr int kFormColor = 0x00ECD5BC;
constexpr int kGridColor = 0x00FAF2EB;

// Gives the first field of each result row as text, in the order of the query, so callers that
// compare lists need an "order by". Parameter names are given without the colon, as in {{"t",
// table}} for ":t".
QStringList column(TestDatabase &db, const QString &sql, const QVariantMap &params = {})
{
    QStringList values;
    db::Query q(&db.connection());
    q.setSql(sql);
    q.setParams(params);
    q.open();
    // The end is tested before a row is read, so a result without rows leaves the list empty.
    for (q.first(); !q.eof(); q.next())
        values << q.field(0).asString();
    return values;
}

// Maps a field name to the column number that model indexes and displayText take. A name the grid
// lacks gives -1, which names no column.
int columnPosition(DbGrid *grid, const QString &field)
{
    DbGridColumn *c = grid->columnByFieldName(field);
    return c ? c->index() : -1;
}

// Hidden columns are left out, so comparing with this list checks the titles, their order and
// which columns are shown.
QStringList titles(DbGrid *grid)
{
    QStringList list;
    for (DbGridColumn *c : grid->visibleColumns())
        list << c->title();
    return list;
}

} // namespace

// The metadata dialogs, opened through their entry points on a database made from the schema.
class TestMetadataDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The grid-editor kit.
    void kitLook();
    void pickListShowsNamesAndStoresKeys();
    void checkColumnStoresOneOrZero();
    void textEditorsTakeTheColumnLength();
    void rowChangePostsAndAFailedPostKeepsTheRow();

    void entryPointsNeedTheSettingsRight_data();
    void entryPointsNeedTheSettingsRight();

    // Column definitions.
    void fieldDialogListsTheTable();
    void moves_data();
    void moves();
    void moveFailingHalfwayChangesNothing();
    void saveRenumbersShownColumnsFirst();
    void renameAndCloseRefreshesTheCaptions_data();
    void renameAndCloseRefreshesTheCaptions();
    void closeBoxDropsAPendingEdit();
    void failedSaveKeepsTheDialogOpen();
    void unknownColumnRowsAreNumberedButChangeNoCaption();

    // Tree levels.
    void treeAddsMissingLevelsUnused();
    void treeLevelPickListAndClearing();

    // Classification codes.
    void treeCodeColumnByTable_data();
    void treeCodeColumnByTable();
    void treeCodeSaveRereadsInCodeOrder();
    void duplicateClassificationCodeRefused();
    void unknownClassificationTableOpensNothing();

    // Query fields.
    void queryFieldList_data();
    void queryFieldList();
    void queryNewRowBelongsToTheTable();

    // Sort order.
    void sortFieldList_data();
    void sortFieldList();
    void sortLevelClearAndUndo();

    // Code lists.
    void codeListOfAnInitialColumn();
    void codeListCombosOfferShownCodeColumns();
    void codeListWithoutColumnDoesNothing();
    void codeListNewPositions_data();
    void codeListNewPositions();
    void codeListDeleteAsksFirst();
    void codeColumnHiddenWithoutCodes();
    void codeListSkipsUnknownColumnNames();
    void codeListTypingFillsTheNewRow();

    // Quick-entry words.
    void quickEntryOfAnInitialColumn();
    void quickEntryOffersOnlyEasyShownColumns();

    // Row colours.
    void rowColourList_data();
    void rowColourList();
    void rowColourChosenInTheColourDialog();

private:
    // Members are destroyed in reverse order, so a data module still held at the end goes before
    // the database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

// Qt Test calls this before each test function and again before each data row, so changes one row
// makes to the tables don't reach the next.
void TestMetadataDialogs::init()
{
    StartProgram(m_db, m_dm);
    // The entry points refuse to open with the right at 0, so it is granted here;
    // entryPointsNeedTheSettingsRight takes it away again for its own check.
    Globals().UserRights.irset = 1;
}

// Runs after a failed test as well, so the next init starts from a stopped program.
void TestMetadataDialogs::cleanup()
{
    StopProgram(m_db, m_dm);
}

// ---------------------------------------------------------------------------------------
// Kit

void TestMetadataDialogs::kitLook()
{
    // The two colours differ from each other and from the shared constants, so swapping the form
    // and grid arguments would show. A failed QCOMPARE in the second function only leaves that
    // function and marks the test as failed; the flag separately covers a dialog that never came
    // up.
    bool checked = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(0x00112233, 0x00445566, "W_A"); },
                                             [](Tfrm_sys_field &d) {
                                                 QCOMPARE(d.windowTitle(), QStringLiteral("设置列字段"));
                                                 QCOMPARE(d.dbgrid1->titleFont().pixelSize(), 15);
                                                 QCOMPARE(d.dbgrid1->titleFont().family(), QStringLiteral("微软雅黑"));
                                                 // The title row takes the form colour and the body
                                                 // the grid colour. Odd rows get the same colour as
                                                 // the body, so the grid shows no stripes.
                                                 QCOMPARE(toWinColor(d.dbgrid1->fixedColor()), 0x00112233);
                                                 QCOMPARE(toWinColor(d.dbgrid1->color()), 0x00445566);
                                                 QCOMPARE(toWinColor(d.dbgrid1->oddRowColor()), 0x00445566);
                                                 QCOMPARE(d.formColor(), 0x00112233);
                                                 QCOMPARE(d.size(), QSize(1006, 688));
                                             });
    QVERIFY(checked);
}

// Follows one value through its forms: the row holds a number, the cell shows the matching name,
// and choosing another name writes that entry's number.
void TestMetadataDialogs::pickListShowsNamesAndStoresKeys()
{
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [this](Tfrm_sys_field &d) {
        DbGrid *grid = d.dbgrid1;
        // The cell editor is found below through the focus widget, which needs a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const int pos = columnPosition(grid, "INEWTYPE");
        QVERIFY(d.Qry1->locate("SFIELD", "AS02")); // 重复
        const int row = d.Qry1->currentRow();
        QCOMPARE(grid->displayText(row, pos), QStringLiteral("重复"));
        QVERIFY(grid->column(pos)->alwaysShowDropDown());

        const QModelIndex cell = grid->model()->index(row, pos);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The grid's edit() creates the editor itself and gives it the focus, so asking for the
        // focus widget is how the test gets hold of it.
        auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("重复"));
        combo->setCurrentIndex(2);
        // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit combo->activated(2); // the choice goes into the row at once
        QCOMPARE(d.Qry1->state(), db::DataSetState::Edit);
        // Index 2 is the third entry and its key is 3: the row gets the key and not the index.
        QCOMPARE(d.Qry1->fieldByName("INEWTYPE").asInteger(), 3);
        d.tlbSave->trigger();
        QCOMPARE(m_db->scalar("select INEWTYPE from S_FIELD where STABLE='W_A' and SFIELD='AS02'").toInt(), 3);
        QCOMPARE(grid->displayText(d.Qry1->currentRow(), pos), QStringLiteral("空值"));
    });
    QVERIFY(seen);
}

// Clicks the same cell three times. With a stored 0 the row goes 1, 0, 1, and the saved value is
// 1; with a stored 1 it goes the other way.
void TestMetadataDialogs::checkColumnStoresOneOrZero()
{
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [this](Tfrm_sys_field &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        DbGrid *grid = d.dbgrid1;
        QVERIFY(d.Qry1->locate("SFIELD", "AS02"));
        const int row = d.Qry1->currentRow();
        const QModelIndex cell = grid->model()->index(row, columnPosition(grid, "IEASY"));
        // A cell outside the visible part has its rectangle outside the viewport, where the clicks
        // would miss it, so it is scrolled in before the rectangle is taken.
        grid->scrollTo(cell);
        const QPoint centre = grid->visualRect(cell).center();
        const int before = d.Qry1->fieldByName("IEASY").asInteger();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        // 1 - before swaps 0 and 1, so a check box that stored some other number for "on" would
        // fail here.
        QCOMPARE(d.Qry1->fieldByName("IEASY").asInteger(), 1 - before);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(d.Qry1->fieldByName("IEASY").asInteger(), before);
        // After two clicks the row is back at its stored value. The third makes it differ, so that
        // the save has a change to write.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        d.tlbSave->trigger();
        QCOMPARE(m_db->scalar("select IEASY from S_FIELD where STABLE='W_A' and SFIELD='AS02'").toInt(), 1 - before);
    });
    QVERIFY(seen);
}

// Opens the editor of a text cell and reads its limit, which has to be the length of the column
// AS15, 20 characters.
void TestMetadataDialogs::textEditorsTakeTheColumnLength()
{
    const bool seen = RunModal<Tfrm_sys_treecode>([] { ShowTreeCodes(kFormColor, kGridColor, "Y_AS15"); },
                                                   [](Tfrm_sys_treecode &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        DbGrid *grid = d.dbgrid1;
        const QModelIndex cell = grid->model()->index(0, columnPosition(grid, "AS15"));
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(edit);
        QCOMPARE(edit->maxLength(), 20);
        // Leaves edit mode, so that no unfinished row is pending when the dialog closes.
        d.tlbUndo->trigger();
    });
    QVERIFY(seen);
}

// Covers both outcomes of leaving a changed row through the grid: the post succeeds and the move
// goes on, or the post is refused and the move must not happen.
void TestMetadataDialogs::rowChangePostsAndAFailedPostKeepsTheRow()
{
    ScriptedPresenter boxes;
    const bool seen = RunModal<Tfrm_sys_treecode>([] { ShowTreeCodes(kFormColor, kGridColor, "Z_AS15"); },
                                                   [this, &boxes](Tfrm_sys_treecode &d) {
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        DbGrid *grid = d.dbgrid1;
        const int name = columnPosition(grid, "AS15NAME");
        // A changed name is stored by moving to the next row.
        QVERIFY(d.Qry1->locate("AS15", "11"));
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("AS15NAME").setValue(QStringLiteral("综合"));
        // The move is made on the grid and not on the query, because it is the grid's row change
        // that has to trigger the post.
        grid->setCurrentIndex(grid->model()->index(d.Qry1->currentRow() + 1, name));
        QCOMPARE(d.Qry1->state(), db::DataSetState::Browse);
        QCOMPARE(m_db->scalar("select AS15NAME from Z_AS15 where AS15='11'").toString(), QStringLiteral("综合"));

        // A code that another row has is refused: the row stays current and in edit.
        QVERIFY(d.Qry1->locate("AS15", "12"));
        const int row = d.Qry1->currentRow();
        d.tlbEdit->trigger();
        d.Qry1->fieldByName("AS15").setValue(QStringLiteral("13"));
        bool aborted = false;
        // A refused post leaves setCurrentIndex as a SilentAbort. It is caught here so the checks
        // below can run, and the flag makes the test fail if nothing was thrown.
        try {
            grid->setCurrentIndex(grid->model()->index(row + 1, name));
        } catch (const SilentAbort &) {
            aborted = true;
        }
        QVERIFY(aborted);
        // Grid and query each have a current row. Both must still be on the refused one, or the
        // user would be editing a different row from the one shown as selected.
        QCOMPARE(d.Qry1->currentRow(), row);
        QCOMPARE(grid->currentIndex().row(), row);
        QCOMPARE(d.Qry1->state(), db::DataSetState::Edit);
        QCOMPARE(boxes.last().kind, MessageKind::Warning);
        QCOMPARE(boxes.last().text, QStringLiteral("分类编号“13”已经存在，请换一个编号！"));
        // Undo brings back the stored code 12, which also leaves no edit for the closing dialog to
        // deal with.
        d.tlbUndo->trigger();
        QCOMPARE(d.Qry1->fieldByName("AS15").asString(), QStringLiteral("12"));
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select count(*) from Z_AS15 where AS15='12'").toInt(), 1);
}

// The row value is only an index into the array of openers in the test below, so both lists must
// keep the same order. A new entry point goes into both, and the loop bound of 9 grows with them.
void TestMetadataDialogs::entryPointsNeedTheSettingsRight_data()
{
    QTest::addColumn<int>("which");
    const char *names[] = {"ShowFieldDefinitions", "ShowTreeLevels",   "ShowTreeCodes",
                           "ShowQueryConditions",  "ShowSortOrder",    "ShowCodeTable",
                           "ShowCodeTableNoCodeColumn", "ShowQuickEntry", "ShowRowColors"};
    for (int i = 0; i < 9; ++i)
        QTest::newRow(names[i]) << i;
}

void TestMetadataDialogs::entryPointsNeedTheSettingsRight()
{
    QFETCH(int, which);
    // Wrapping the calls in functions of one type lets a number pick the entry point. The three
    // that take a starting column get an empty one, since only the opening matters here.
    const std::function<void()> open[] = {
        [] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
        [] { ShowTreeLevels(kFormColor, kGridColor, "W_A"); },
        [] { ShowTreeCodes(kFormColor, kGridColor, "Z_AS15"); },
        [] { ShowQueryConditions(kFormColor, kGridColor, "W_A"); },
        [] { ShowSortOrder(kFormColor, kGridColor, "W_A"); },
        [] { ShowCodeTable(kFormColor, kGridColor, "W_A", QString()); },
        [] { ShowCodeTableNoCodeColumn(kFormColor, kGridColor, "N_B", QString()); },
        [] { ShowQuickEntry(kFormColor, kGridColor, "W_A", QString()); },
        [] { ShowRowColors(kFormColor, kGridColor, "W_A"); },
    };
    ScriptedPresenter boxes;
    Globals().UserRights.irset = 0;
    // QDialog is asked for because the entry points open different classes. No dialog may appear,
    // so the driving function is empty.
    const bool opened = RunModal<QDialog>(open[which], [](QDialog &) {});
    QVERIFY(!opened);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QCOMPARE(boxes.last().text, QStringLiteral("您现登录的帐号无<设置>权限,请找管理员在用户设置在增加<设置>权限"));

    // The same call with the right granted has to open its dialog, which shows that the refusal
    // came from the right and not from a call that can't open anything.
    Globals().UserRights.irset = 1;
    QVERIFY(RunModal<QDialog>(open[which], [](QDialog &) {}));
}

// ---------------------------------------------------------------------------------------
// Column definitions

void TestMetadataDialogs::fieldDialogListsTheTable()
{
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "N_B"); },
                                                [](Tfrm_sys_field &d) {
        QCOMPARE(d.TableCode, QStringLiteral("N_B"));
        // Position 1 is the first row and the table has 38 column definitions, the number the move
        // and renumbering tests also count on for W_A.
        QCOMPARE(d.Qry1->recordCount(), 38);
        QCOMPARE(d.Qry1->fieldByName("INO").asInteger(), 1);
        // The toolbar members don't do what they are called in this dialog: tlbAdd starts an edit,
        // tlbEdit moves the column up and tlbDel moves it down. The tests below use them in that
        // sense.
        QCOMPARE(d.tlbAdd->text(), QStringLiteral("修改"));
        QCOMPARE(d.tlbEdit->text(), QStringLiteral("上移"));
        QCOMPARE(d.tlbDel->text(), QStringLiteral("下移"));
        QCOMPARE(titles(d.dbgrid1),
                 (QStringList{"字段自定义名称", "增加修改界面是否显示", "内容不能为空", "增加记录默认值", "是否支持快捷录入",
                              "系统内部名称", "打印模板中名称",
                              "使用说明（上移与下移可以设置字段在增加与修改中显示顺序）"}));
        // SFIELD is what the definition is found by, so it can't be typed over, while the caption
        // SFIELDNAME1 can.
        QVERIFY(d.dbgrid1->columnByFieldName("SFIELD")->isReadOnly());
        QVERIFY(!d.dbgrid1->columnByFieldName("SFIELDNAME1")->isReadOnly());
        d.tlbAdd->trigger(); // "修改"
        QCOMPARE(d.Qry1->state(), db::DataSetState::Edit);
        QVERIFY(d.tlbSave->isEnabled());
        d.tlbUndo->trigger();
    });
    QVERIFY(seen);
}

// Each row gives a starting position, a direction and the resulting position. At either end, 1
// upwards and 38 downwards, the column stays where it is.
void TestMetadataDialogs::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("to");
    QTest::newRow("up from 5") << 5 << true << 4;
    QTest::newRow("down from 5") << 5 << false << 6;
    QTest::newRow("up from the first") << 1 << true << 1;
    QTest::newRow("down from 38") << 38 << false << 38;
    QTest::newRow("down from 37") << 37 << false << 38;
}

// A move swaps two neighbours. Going up from 5, the column at 5 gets 4 and the one at 4 gets 5;
// the remaining columns keep their numbers.
void TestMetadataDialogs::moves()
{
    QFETCH(int, from);
    QFETCH(bool, up);
    QFETCH(int, to);
    const auto fieldAt = [this](int ino) {
        return m_db->scalar("select SFIELD from S_FIELD where STABLE='W_A' and INO=:i", {{"i", ino}}).toString();
    };
    // Both names are read before the dialog opens, as the move changes which column sits at these
    // positions. At the ends from equals to, so both are the same column.
    const QString moved = fieldAt(from);
    const QString other = fieldAt(to);
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [&](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("INO", from));
        (up ? d.tlbEdit : d.tlbDel)->trigger();
        // The moved column stays selected at its new place.
        QCOMPARE(d.Qry1->fieldByName("SFIELD").asString(), moved);
        QCOMPARE(d.Qry1->fieldByName("INO").asInteger(), to);
        // The move renumbers the rows, so the grid's selection has to follow the column to its new
        // row and agree with the query.
        QCOMPARE(d.dbgrid1->currentIndex().row(), d.Qry1->currentRow());
    });
    QVERIFY(seen);
    QCOMPARE(fieldAt(to), moved);
    QCOMPARE(fieldAt(from), other);
    // 38 different numbers for 38 columns: the swap left no position used twice.
    QCOMPARE(m_db->scalar("select count(distinct INO) from S_FIELD where STABLE='W_A'").toInt(), 38);
}

void TestMetadataDialogs::moveFailingHalfwayChangesNothing()
{
    ScriptedPresenter boxes;
    // The second of the two writes of a move fails.
    m_db->connection().execute("create trigger refuse_ino before update of INO on S_FIELD when NEW.INO = 5 "
                               "begin select raise(abort, 'refused'); end");
    const QStringList before = column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' order by INO");
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("INO", 5));
        d.tlbEdit->trigger(); // 4 gets 5 first: refused
        // The error is reported in a box and the dialog stays up.
        QVERIFY(d.isVisible());
    });
    QVERIFY(seen);
    QCOMPARE(column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' order by INO"), before);
    QVERIFY(!boxes.boxes().isEmpty());
    QCOMPARE(boxes.boxes().first().kind, MessageKind::Error);
    // Only the beginning is compared, so the box may add more after the database's own text.
    QVERIFY(boxes.boxes().first().text.startsWith(QStringLiteral("refused")));
}

// Hiding a column moves it behind the shown ones when the row is saved, and the positions are
// numbered again without gaps. With A B C D shown and X Y hidden, hiding C gives A B D C X Y.
void TestMetadataDialogs::saveRenumbersShownColumnsFirst()
{
    const QStringList shown =
        column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' and IDISPLAY=1 order by INO");
    const QStringList hidden =
        column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' and IDISPLAY=0 order by INO");
    const QString third = m_db->scalar("select SFIELD from S_FIELD where STABLE='W_A' and INO=3").toString();
    // The case only makes sense if the column at position 3 is shown to begin with.
    QVERIFY(shown.contains(third));
    QStringList expected = shown;
    expected.removeAll(third);
    // Counted after the column is taken out and before the hidden ones are added, so it is the
    // index just behind the last shown column.
    const int shownCount = int(expected.size());
    expected << hidden;
    expected.insert(shownCount, third); // first of the hidden ones: it had the smallest position
    QString selected;
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [&](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("INO", 3));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("IDISPLAY").setValue(0);
        d.tlbSave->trigger();
        QCOMPARE(d.Qry1->state(), db::DataSetState::Browse);
        // The saved row itself has moved away. The selection stays at the position, so in the
        // example above it is now on D.
        QCOMPARE(d.Qry1->fieldByName("INO").asInteger(), 3); // the row that now holds position 3
        selected = d.Qry1->fieldByName("SFIELD").asString();
    });
    QVERIFY(seen);
    QCOMPARE(column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' order by INO"), expected);
    QStringList numbers;
    // The numbers are built as text because column() returns text. Comparing the whole list shows
    // that the positions run from 1 to 38 with no gap or repeat.
    for (int n = 1; n <= 38; ++n)
        numbers << QString::number(n);
    QCOMPARE(column(*m_db, "select INO from S_FIELD where STABLE='W_A' order by INO"), numbers);
    // Position 3 is index 2 in the list.
    QCOMPARE(selected, expected.at(2));
}

// Covers three categories and both caption sets: a table at the upper level changes Captions, one
// at item level changes CaptionsB.
void TestMetadataDialogs::renameAndCloseRefreshesTheCaptions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("itemLevel");
    QTest::newRow("W records") << "W_A" << "AS50" << int(Category::W) << false;
    QTest::newRow("N volumes") << "N_A" << "AS01" << int(Category::N) << false;
    QTest::newRow("O items") << "O_B" << "BS02" << int(Category::O) << true;
}

void TestMetadataDialogs::renameAndCloseRefreshesTheCaptions()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(int, category);
    QFETCH(bool, itemLevel);
    // A copy and not a reference, because the dialog changes the cache and the old captions are
    // needed for the comparison at the end.
    const CategoryCache before = Globals().Cache[std::size_t(category)];
    // The letter chooses the numbering for the upper or the item level, and the result is the
    // column's slot in the matching caption array.
    const int slot = genericColumnIndex(itemLevel ? QLatin1Char('B') : QLatin1Char('A'), field);
    bool closed = false;
    const bool seen = RunModal<Tfrm_sys_field>([table] { ShowFieldDefinitions(kFormColor, kGridColor, table); },
                                                [&](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", field));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("新名称"));
        d.tbExit->trigger(); // saves, then closes
        // Has to be read while the dialog object still exists, so it goes into an outer variable.
        closed = !d.isVisible();
    });
    QVERIFY(seen);
    QVERIFY(closed);
    const CategoryCache &after = Globals().Cache[std::size_t(category)];
    const auto &changed = itemLevel ? after.CaptionsB : after.Captions;
    // The captions of the other level must be exactly as before, which would catch a refresh that
    // wrote to the wrong set.
    const auto &kept = itemLevel ? after.Captions : after.CaptionsB;
    QCOMPARE(changed[std::size_t(slot)], QStringLiteral("新名称"));
    QVERIFY(kept == (itemLevel ? before.Captions : before.CaptionsB));
    QCOMPARE(m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE=:t and SFIELD=:f", {{"t", table}, {"f", field}})
                 .toString(),
             QStringLiteral("新名称"));
}

// Closing by the window's own box discards what has not been saved, unlike tbExit, which saves
// first. The caption in the table, the one in the cache and the column order must all be
// unchanged.
void TestMetadataDialogs::closeBoxDropsAPendingEdit()
{
    // Slot 0 belongs to AS01, as the comparison with its stored caption below confirms.
    const QString old = Globals().Cache[std::size_t(Category::W)].Captions[0];
    const QString inoBefore = column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' order by INO").join(',');
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", "AS01"));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("不要"));
        // Hiding the column would renumber the positions if it were saved, so the comparison of
        // the order at the end also notices a partial save.
        d.Qry1->fieldByName("IDISPLAY").setValue(0);
        d.close(); // the window's own close box
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE='W_A' and SFIELD='AS01'").toString(), old);
    QCOMPARE(Globals().Cache[std::size_t(Category::W)].Captions[0], old);
    QCOMPARE(column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' order by INO").join(','), inoBefore);
}

// Exit saves before it closes, so a save that fails must stop the closing; otherwise the typed
// caption would be lost along with the dialog.
void TestMetadataDialogs::failedSaveKeepsTheDialogOpen()
{
    ScriptedPresenter boxes;
    bool stillOpen = false;
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [&](Tfrm_sys_field &d) {
        QVERIFY(d.Qry1->locate("SFIELD", "AS01"));
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("新文号"));
        // Another session removes the row meanwhile: the post fails.
        d.Qry1->connection()->execute("delete from S_FIELD where STABLE='W_A' and SFIELD='AS01'");
        d.tbExit->trigger();
        stillOpen = d.isVisible();
        // Still in edit, so the user's text remains in the row and can be copied or undone.
        QCOMPARE(d.Qry1->state(), db::DataSetState::Edit);
    });
    QVERIFY(seen);
    QVERIFY(stillOpen);
    QVERIFY(!boxes.boxes().isEmpty());
    QCOMPARE(boxes.last().kind, MessageKind::Error);
}

// Two definitions that match no column exactly join the 38 real ones: one differs from AS01 only
// in case, the other is not a column name at all. They take part in the numbering, but have no
// caption slot to change.
void TestMetadataDialogs::unknownColumnRowsAreNumberedButChangeNoCaption()
{
    m_db->insert("S_FIELD", {{"STABLE", "W_A"}, {"SFIELD", "as01"}, {"SFIELDNAME1", "小写"}, {"INO", 39}, {"IDISPLAY", 1}});
    m_db->insert("S_FIELD", {{"STABLE", "W_A"}, {"SFIELD", "AS01';drop table W_A;--"}, {"SFIELDNAME1", "恶意"},
                             {"INO", 40}, {"IDISPLAY", 0}});
    const auto captions = Globals().Cache[std::size_t(Category::W)].Captions;
    const bool seen = RunModal<Tfrm_sys_field>([] { ShowFieldDefinitions(kFormColor, kGridColor, "W_A"); },
                                                [](Tfrm_sys_field &d) { d.tbExit->trigger(); });
    QVERIFY(seen);
    QVERIFY(Globals().Cache[std::size_t(Category::W)].Captions == captions);
    // 40 different numbers with a highest of 40: the renumbering counted the two extra rows as
    // well.
    QCOMPARE(m_db->scalar("select count(distinct INO) from S_FIELD where STABLE='W_A'").toInt(), 40);
    QCOMPARE(m_db->scalar("select max(INO) from S_FIELD where STABLE='W_A'").toInt(), 40);
    // The table still exists, so the odd name was handled as a value and not run as part of a
    // statement.
    QCOMPARE(m_db->scalar("select count(*) from sqlite_master where name='W_A'").toInt(), 1);
}

// ---------------------------------------------------------------------------------------
// Tree levels

void TestMetadataDialogs::treeAddsMissingLevelsUnused()
{
    // One level is removed from the middle and one from the end, so filling up has to look at each
    // number and not just count the rows.
    m_db->connection().execute("delete from S_TREE where STABLE='W_A' and INO in (2,5)");
    // The first opening adds the two levels. The second finds all five and must not add them
    // again.
    for (int opening = 0; opening < 2; ++opening) {
        const bool seen = RunModal<Tfrm_sys_tree>([] { ShowTreeLevels(kFormColor, kGridColor, "W_A"); },
                                                   [](Tfrm_sys_tree &d) {
            QCOMPARE(d.Qry1->recordCount(), 5);
            // The number of levels is fixed, so there is nothing to add. The action is disabled as
            // well as hidden.
            QVERIFY(!d.tlbAdd->isVisible() && !d.tlbAdd->isEnabled());
            QVERIFY(!d.tlbEdit->isVisible());
        });
        QVERIFY(seen);
    }
    QCOMPARE(column(*m_db, "select INO from S_TREE where STABLE='W_A' order by INO"),
             (QStringList{"1", "2", "3", "4", "5"}));
    // An added level names no column yet, which reads as an empty text.
    QCOMPARE(m_db->scalar("select SFIELD from S_TREE where STABLE='W_A' and INO=5").toString(), QString());
    QCOMPARE(m_db->scalar("select SFIELD from S_TREE where STABLE='W_A' and INO=2").toString(), QString());
}

// In this dialog tlbDel empties the level's column instead of deleting the row, so it asks no
// question and can be undone until it is saved.
void TestMetadataDialogs::treeLevelPickListAndClearing()
{
    // Codes and captions are read with the same condition and order, so entry n of one list
    // belongs to entry n of the other, just as in the grid's key list and pick list.
    const QStringList shownCodes =
        column(*m_db, "select SFIELD from S_FIELD where STABLE='W_A' and IDISPLAY=1 order by INO");
    const QStringList shownNames =
        column(*m_db, "select SFIELDNAME1 from S_FIELD where STABLE='W_A' and IDISPLAY=1 order by INO");
    const QString level2 = m_db->scalar("select SFIELD from S_TREE where STABLE='W_A' and INO=2").toString();
    // Clearing would prove nothing on a level that was already empty.
    QVERIFY(!level2.isEmpty());
    const bool seen = RunModal<Tfrm_sys_tree>([] { ShowTreeLevels(kFormColor, kGridColor, "W_A"); },
                                               [&](Tfrm_sys_tree &d) {
        DbGridColumn *field = d.dbgrid1->columnByFieldName("SFIELD");
        QCOMPARE(field->keyList(), shownCodes);
        QCOMPARE(field->pickList(), shownNames);
        QVERIFY(d.Qry1->locate("INO", 2));
        d.tlbDel->trigger(); // no question
        QCOMPARE(d.Qry1->fieldByName("SFIELD").asString(), QString());
        d.tlbUndo->trigger();
        QCOMPARE(d.Qry1->fieldByName("SFIELD").asString(), level2);
        // Cleared a second time, since the undo above brought the column back and the save needs a
        // change to store.
        d.tlbDel->trigger();
        d.tlbSave->trigger();
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select SFIELD from S_TREE where STABLE='W_A' and INO=2").toString(), QString());
}

// ---------------------------------------------------------------------------------------
// Classification codes

void TestMetadataDialogs::treeCodeColumnByTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("codeShown");
    QTest::newRow("Z") << "Z_AS15" << false;
    QTest::newRow("Y") << "Y_AS15" << true;
    QTest::newRow("O") << "O_AS15" << true;
}

// Whether AS15CODE is shown depends on the table: hidden for Z, shown for Y and O. The rows
// themselves are listed in full in each case.
void TestMetadataDialogs::treeCodeColumnByTable()
{
    QFETCH(QString, table);
    QFETCH(bool, codeShown);
    // A table name can't be a bound parameter, so it is put into the statement text.
    const int rows = m_db->scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
    const bool seen = RunModal<Tfrm_sys_treecode>([table] { ShowTreeCodes(kFormColor, kGridColor, table); },
                                                   [&](Tfrm_sys_treecode &d) {
        QCOMPARE(d.dbgrid1->columnByFieldName("AS15CODE")->isVisible(), codeShown);
        QCOMPARE(d.Qry1->recordCount(), rows);
        QCOMPARE(d.Qry1->fieldByName("AS15").asString(), QStringLiteral("00"));
    });
    QVERIFY(seen);
}

void TestMetadataDialogs::treeCodeSaveRereadsInCodeOrder()
{
    ScriptedPresenter boxes;
    // Adds deeper codes below 11 and 12, so that the order and the deletion can be checked on a
    // tree with more than one level.
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", "文件"}});
    m_db->insert("Z_AS15", {{"AS15", "1201"}, {"AS15NAME", "党务"}});
    m_db->insert("Z_AS15", {{"AS15", "120101"}, {"AS15NAME", "组织"}});
    QStringList order;
    const bool seen = RunModal<Tfrm_sys_treecode>([] { ShowTreeCodes(kFormColor, kGridColor, "Z_AS15"); },
                                                   [&](Tfrm_sys_treecode &d) {
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("AS15").setValue(QStringLiteral("1102"));
        d.Qry1->fieldByName("AS15NAME").setValue(QStringLiteral("简报"));
        d.tlbSave->trigger();
        // Saving reads the list again, which puts the query on the first row and the new code in
        // its sorted place.
        QCOMPARE(d.Qry1->recNo(), 1);
        for (d.Qry1->first(); !d.Qry1->eof(); d.Qry1->next())
            order << d.Qry1->fieldByName("AS15").asString();
        // Deleting a node asks first and takes that row only.
        QVERIFY(d.Qry1->locate("AS15", "12"));
        // The box is answered while trigger() runs, so the answer must already be waiting.
        boxes.queueAnswer(MessageAnswer::Ok);
        d.tlbDel->trigger();
        QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    });
    QVERIFY(seen);
    // Codes sort as text and not as numbers, which puts each node directly before its children:
    // 1102 comes before 12, and 120101 after 1201 but before 13.
    QCOMPARE(order, (QStringList{"00", "11", "1101", "1102", "12", "1201", "120101", "13", "14"}));
    // Only 12 is gone. Its children 1201 and 120101 stay, as a deletion doesn't reach down the
    // tree.
    QCOMPARE(column(*m_db, "select AS15 from Z_AS15 order by AS15").join(','),
             QStringLiteral("00,11,1101,1102,1201,120101,13,14"));
}

// The same refusal as for a changed code, here for a new row: it stays in insert state with its
// values, so the user can enter another code and save again.
void TestMetadataDialogs::duplicateClassificationCodeRefused()
{
    ScriptedPresenter boxes;
    const bool seen = RunModal<Tfrm_sys_treecode>([] { ShowTreeCodes(kFormColor, kGridColor, "O_AS15"); },
                                                   [&](Tfrm_sys_treecode &d) {
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("AS15").setValue(QStringLiteral("11"));
        d.Qry1->fieldByName("AS15NAME").setValue(QStringLiteral("重复"));
        d.tlbSave->trigger();
        QCOMPARE(d.Qry1->state(), db::DataSetState::Insert);
        QCOMPARE(boxes.last().text, QStringLiteral("分类编号“11”已经存在，请换一个编号！"));
        d.tlbUndo->trigger();
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select count(*) from O_AS15 where AS15='11'").toInt(), 1);
}

// For a name that isn't a known classification table the dialog does come up, but its query is not
// opened and no message is shown. The rows of Z_AS15 must still be there afterwards.
void TestMetadataDialogs::unknownClassificationTableOpensNothing()
{
    ScriptedPresenter boxes;
    const bool seen = RunModal<Tfrm_sys_treecode>(
        [] { ShowTreeCodes(kFormColor, kGridColor, "Z_AS15 where 1=0; delete from Z_AS15"); },
        [](Tfrm_sys_treecode &d) { QVERIFY(!d.Qry1->isActive()); });
    QVERIFY(seen);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(m_db->scalar("select count(*) from Z_AS15").toInt() > 0);
}

// ---------------------------------------------------------------------------------------
// Query fields

void TestMetadataDialogs::queryFieldList_data()
{
    // The second value tells whether the field list ends with an extra entry for the attachment
    // name, as it does for W_A and Y_A.
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("attachmentName");
    QTest::newRow("W_A") << "W_A" << true;
    QTest::newRow("Y_A") << "Y_A" << true;
    QTest::newRow("N_A") << "N_A" << false;
    QTest::newRow("O_B") << "O_B" << false;
}

void TestMetadataDialogs::queryFieldList()
{
    QFETCH(QString, table);
    QFETCH(bool, attachmentName);
    QStringList codes = column(*m_db, "select SFIELD from S_FIELD where STABLE=:t and IDISPLAY=1 order by INO",
                               {{"t", table}});
    QStringList names = column(*m_db, "select SFIELDNAME1 from S_FIELD where STABLE=:t and IDISPLAY=1 order by INO",
                               {{"t", table}});
    // The extra entry is no column of the table, so it can't come from S_FIELD and is added behind
    // the ones read from there.
    if (attachmentName) {
        codes << "binname";
        names << "附件名称";
    }
    const int rows = m_db->scalar("select count(*) from S_QUERY where STABLE=:t", {{"t", table}}).toInt();
    const bool seen = RunModal<Tfrm_sys_query>([table] { ShowQueryConditions(kFormColor, kGridColor, table); },
                                                [&](Tfrm_sys_query &d) {
        DbGridColumn *field = d.dbgrid1->columnByFieldName("SFIELD");
        QCOMPARE(field->keyList(), codes);
        QCOMPARE(field->pickList(), names);
        QCOMPARE(field->dropDownRows(), 10);
        DbGridColumn *place = d.dbgrid1->columnByFieldName("INO");
        QCOMPARE(place->pickList().first(), QStringLiteral("1#位置"));
        QCOMPARE(place->pickList().last(), QStringLiteral("8#位置"));
        QCOMPARE(d.Qry1->recordCount(), rows);
        // A table may have no query fields yet, and then there is no first row to look at.
        if (rows > 0)
            QCOMPARE(d.dbgrid1->displayText(0, place->index()), QStringLiteral("1#位置"));
    });
    QVERIFY(seen);
}

// The test sets only the position and the column. The dialog has to fill in STABLE by itself, or
// the new row would belong to no table.
void TestMetadataDialogs::queryNewRowBelongsToTheTable()
{
    ScriptedPresenter boxes;
    const bool seen = RunModal<Tfrm_sys_query>([] { ShowQueryConditions(kFormColor, kGridColor, "N_B"); },
                                                [&](Tfrm_sys_query &d) {
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("INO").setValue(5);
        d.Qry1->fieldByName("SFIELD").setValue(QStringLiteral("BS03"));
        d.tlbSave->trigger();
        // Delete asks, and Cancel keeps the row.
        boxes.queueAnswer(MessageAnswer::Cancel);
        d.tlbDel->trigger();
        QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select STABLE from S_QUERY where INO=5 and SFIELD='BS03'").toString(), QStringLiteral("N_B"));
}

// ---------------------------------------------------------------------------------------
// Sort order

void TestMetadataDialogs::sortFieldList_data()
{
    // A key ending in AB stands for a list that joins two tables. The last value is the column
    // behind "entry order": BIID for the item table alone, AIID in the other cases.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("entryKey");
    QTest::newRow("W_A") << "W_A" << QStringList{"W_A"} << "AIID";
    QTest::newRow("N_A") << "N_A" << QStringList{"N_A"} << "AIID";
    QTest::newRow("N_B") << "N_B" << QStringList{"N_B"} << "BIID";
    QTest::newRow("N_AB") << "N_AB" << QStringList{"N_A", "N_B"} << "AIID";
    QTest::newRow("O_AB") << "O_AB" << QStringList{"O_A", "O_B"} << "AIID";
}

void TestMetadataDialogs::sortFieldList()
{
    QFETCH(QString, key);
    QFETCH(QStringList, tables);
    QFETCH(QString, entryKey);
    QStringList codes, names;
    // For a joined list the columns of the first table come before those of the second, as in N_A
    // followed by N_B.
    for (const QString &t : tables) {
        codes << column(*m_db, "select SFIELD from S_FIELD where STABLE=:t and IDISPLAY=1 order by INO", {{"t", t}});
        names << column(*m_db, "select SFIELDNAME1 from S_FIELD where STABLE=:t and IDISPLAY=1 order by INO",
                        {{"t", t}});
    }
    // Entry order is offered as a last choice, after the columns of the tables.
    codes << entryKey;
    names << "录入顺序";
    const bool seen = RunModal<Tfrm_sys_order>([key] { ShowSortOrder(kFormColor, kGridColor, key); },
                                                [&](Tfrm_sys_order &d) {
        DbGridColumn *field = d.dbgrid1->columnByFieldName("SFIELD");
        QCOMPARE(field->keyList(), codes);
        QCOMPARE(field->pickList(), names);
        // There are five sort levels and they can only be changed or cleared, so the add and edit
        // actions are hidden.
        QCOMPARE(d.Qry1->recordCount(), 5);
        QVERIFY(!d.tlbAdd->isVisible() && !d.tlbAdd->isEnabled() && !d.tlbEdit->isVisible());
    });
    QVERIFY(seen);
}

void TestMetadataDialogs::sortLevelClearAndUndo()
{
    // Gives level 3 a column and a direction, so that clearing has two fields to empty and undo
    // has two to bring back.
    m_db->connection().execute("update S_ORDER set SFIELD='AD01', STYPE='DESC' where STABLE='W_A' and INO=3");
    const bool seen = RunModal<Tfrm_sys_order>([] { ShowSortOrder(kFormColor, kGridColor, "W_A"); },
                                                [&](Tfrm_sys_order &d) {
        DbGrid *grid = d.dbgrid1;
        QVERIFY(d.Qry1->locate("INO", 3));
        QCOMPARE(grid->displayText(d.Qry1->currentRow(), columnPosition(grid, "STYPE")), QStringLiteral("降序"));
        d.tlbDel->trigger();
        QCOMPARE(d.Qry1->fieldByName("SFIELD").asString(), QString());
        // The direction goes together with the column; a direction alone would mean nothing in a
        // sort order.
        QCOMPARE(d.Qry1->fieldByName("STYPE").asString(), QString());
        d.tlbUndo->trigger();
        QCOMPARE(d.Qry1->fieldByName("SFIELD").asString(), QStringLiteral("AD01"));
        QCOMPARE(d.Qry1->fieldByName("STYPE").asString(), QStringLiteral("DESC"));
        // Moves to level 1 and clears it for good, which leaves an empty level in front of used
        // ones.
        QVERIFY(d.Qry1->locate("INO", 1));
        d.tlbDel->trigger();
        d.tlbSave->trigger();
    });
    QVERIFY(seen);
    db::Query q(&m_dm->conPublic);
    // The empty first level leaves no stray comma: the clause starts with AIID, and AD01 DESC from
    // level 3 follows.
    QCOMPARE(BuildOrderBy(q, "W_A"), QStringLiteral(" order by AIID ,AD01 DESC"));
}

// ---------------------------------------------------------------------------------------
// Code lists

void TestMetadataDialogs::codeListOfAnInitialColumn()
{
    const QString name = m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE='W_A' and SFIELD='AC02'").toString();
    // Ordered by the entries' own position, the order in which the grid has to show them.
    const QStringList entries = column(*m_db, "select AC02NAME from W_AC02 order by AC02ORDER");
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", "AC02"); },
                                               [&](Tfrm_sys_code &d) {
        QCOMPARE(d.dbcb1->value(), QStringLiteral("AC02"));
        QCOMPARE(d.dbcb1->currentText(), name);
        // The list's table is named after the category letter and the column: W_A with AC02 gives
        // W_AC02.
        QCOMPARE(d.codeTable(), QStringLiteral("W_AC02"));
        // Two of the three titles are built from the column's caption, so they follow a renamed
        // column.
        QCOMPARE(titles(d.dbgrid1), (QStringList{name + "下拉项内容", "下拉排序(数字)", name + "代码"}));
        QStringList shown;
        // Reads what the grid displays in its first column and not the query's fields, so a
        // wrongly bound column would be noticed.
        for (int row = 0; row < d.Qry1->recordCount(); ++row)
            shown << d.dbgrid1->displayText(row, 0);
        QCOMPARE(shown, entries);
    });
    QVERIFY(seen);
}

void TestMetadataDialogs::codeListCombosOfferShownCodeColumns()
{
    // Hides the very column that is asked for below, so one opening checks both the offered list
    // and the starting choice.
    m_db->connection().execute("update S_FIELD set IDISPLAY=0 where STABLE='W_A' and SFIELD='AC01'");
    const QStringList expected = column(*m_db,
                                        "select SFIELDNAME1 from S_FIELD where STABLE='W_A' and SFIELDTYPE='C' "
                                        "and IDISPLAY=1 order by SFIELDNAME1");
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", "AC01"); },
                                               [&](Tfrm_sys_code &d) {
        QStringList offered;
        for (int i = 0; i < d.dbcb1->count(); ++i)
            offered << d.dbcb1->itemText(i);
        QCOMPARE(offered, expected);
        // A hidden column asked for from an entry form: no column, empty grid.
        QCOMPARE(d.dbcb1->value(), QString());
        QVERIFY(!d.Qry1->isActive());
    });
    QVERIFY(seen);
}

// Without a chosen column no list is open, so add and delete must be harmless and silent. The
// check on the message count at the end covers both.
void TestMetadataDialogs::codeListWithoutColumnDoesNothing()
{
    ScriptedPresenter boxes;
    const int before = m_db->scalar("select count(*) from W_AC03").toInt();
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", QString()); },
                                               [&](Tfrm_sys_code &d) {
        QVERIFY(!d.Qry1->isActive());
        d.tlbAdd->trigger();
        d.tlbDel->trigger();
        QVERIFY(!d.Qry1->isActive());
        // Choosing the column shows its list.
        d.dbcb1->setValue("AC03");
        QVERIFY(d.Qry1->isActive());
        QCOMPARE(d.Qry1->recordCount(), before);
    });
    QVERIFY(seen);
    QCOMPARE(boxes.count(), 0);
}

void TestMetadataDialogs::codeListNewPositions_data()
{
    // The new position is the highest one plus 1, not the number of entries plus 1: with 1, 2 and
    // 7 it is 8 and not 4. An empty list starts at 1.
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty list") << QList<int>{} << "1";
    QTest::newRow("gaps") << QList<int>{1, 2, 7} << "8";
}

void TestMetadataDialogs::codeListNewPositions()
{
    QFETCH(QList<int>, positions);
    QFETCH(QString, next);
    m_db->connection().execute("delete from W_AC05");
    for (int p : positions)
        m_db->insert("W_AC05", {{"AC05NAME", QStringLiteral("项%1").arg(p)}, {"AC05ORDER", p}});
    // A hidden column isn't accepted as the starting column, so it is made visible first.
    m_db->connection().execute("update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD='AC05'");
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", "AC05"); },
                                               [&](Tfrm_sys_code &d) {
        d.tlbAdd->trigger();
        QCOMPARE(d.Qry1->state(), db::DataSetState::Insert);
        QCOMPARE(d.Qry1->fieldByName("AC05ORDER").asString(), next);
        d.Qry1->fieldByName("AC05NAME").setValue(QStringLiteral("新项"));
        d.tlbSave->trigger();
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select AC05ORDER from W_AC05 where AC05NAME='新项'").toString(), next);
}

// Checks Cancel and Ok on the same entry, then that its number isn't handed out again. If the last
// entry was 5 and is deleted, the next one must get 6 or more.
void TestMetadataDialogs::codeListDeleteAsksFirst()
{
    ScriptedPresenter boxes;
    // The highest number is the telling case: a rule of "highest remaining plus 1" would give it
    // out a second time.
    const qint64 last = m_db->scalar("select max(AC03) from W_AC03").toLongLong();
    const int before = m_db->scalar("select count(*) from W_AC03").toInt();
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", "AC03"); },
                                               [&](Tfrm_sys_code &d) {
        QVERIFY(d.Qry1->locate("AC03", last));
        boxes.queueAnswer(MessageAnswer::Cancel);
        d.tlbDel->trigger();
        QCOMPARE(d.Qry1->recordCount(), before);
        boxes.queueAnswer(MessageAnswer::Ok);
        d.tlbDel->trigger();
        QCOMPARE(d.Qry1->recordCount(), before - 1);
        // A new entry gets a new number: records keep pointing at the deleted one.
        d.tlbAdd->trigger();
        d.Qry1->fieldByName("AC03NAME").setValue(QStringLiteral("新期限"));
        d.tlbSave->trigger();
        // Saving has to bring the number given by the database back into the row, so that it can
        // be read here without opening the list again.
        QVERIFY(d.Qry1->fieldByName("AC03").asLargeInt() > last);
    });
    QVERIFY(seen);
    QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(m_db->scalar("select count(*) from W_AC03 where AC03=:k", {{"k", last}}).toInt(), 0);
    QVERIFY(m_db->scalar("select AC03 from W_AC03 where AC03NAME='新期限'").toLongLong() > last);
}

void TestMetadataDialogs::codeColumnHiddenWithoutCodes()
{
    const bool seen = RunModal<Tfrm_sys_code>(
        [] { ShowCodeTableNoCodeColumn(kFormColor, kGridColor, "N_A", "AC01"); }, [&](Tfrm_sys_code &d) {
            QVERIFY(d.Qry1->isActive());
            QCOMPARE(d.codeTable(), QStringLiteral("N_AC01"));
            // Two columns are left, the text and the position, against three when the list is
            // opened through ShowCodeTable.
            QCOMPARE(d.dbgrid1->visibleColumns().size(), 2);
        });
    QVERIFY(seen);
    const bool items = RunModal<Tfrm_sys_code>(
        [] { ShowCodeTableNoCodeColumn(kFormColor, kGridColor, "N_B", "BC01"); }, [&](Tfrm_sys_code &d) {
            // For an item table the category letter is kept and the column brings its own B: N_B
            // with BC01 gives N_BC01.
            QCOMPARE(d.codeTable(), QStringLiteral("N_BC01"));
            QCOMPARE(d.Qry1->recordCount(), m_db->scalar("select count(*) from N_BC01").toInt());
        });
    QVERIFY(items);
}

// Two definitions are marked as code columns without having a list: one name is no column, the
// other is AS01, a text column. Both appear in the combo box, but choosing them must open nothing
// and show no message.
void TestMetadataDialogs::codeListSkipsUnknownColumnNames()
{
    ScriptedPresenter boxes;
    m_db->insert("S_FIELD", {{"STABLE", "W_A"}, {"SFIELD", "AC01 from W_AC01; delete from W_AC01; --"},
                             {"SFIELDNAME1", "恶意"}, {"SFIELDTYPE", "C"}, {"IDISPLAY", 1}, {"INO", 39}});
    m_db->insert("S_FIELD", {{"STABLE", "W_A"}, {"SFIELD", "AS01"}, {"SFIELDNAME1", "文本当代码"}, {"SFIELDTYPE", "C"},
                             {"IDISPLAY", 1}, {"INO", 40}});
    const int entries = m_db->scalar("select count(*) from W_AC01").toInt();
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", QString()); },
                                              [](Tfrm_sys_code &d) {
        for (const QString &name : {QStringLiteral("恶意"), QStringLiteral("文本当代码")}) {
            QVERIFY(d.dbcb1->findText(name) >= 0);
            d.dbcb1->setCurrentIndex(d.dbcb1->findText(name));
            // The choice itself was taken over, so the closed query below is due to the name and
            // not to an empty selection.
            QVERIFY(!d.dbcb1->value().isEmpty());
            // Calls the change handler directly, so the check doesn't depend on whether
            // setCurrentIndex alone reaches it.
            d.dbcb1Change();
            QVERIFY(!d.Qry1->isActive());
            QCOMPARE(d.codeTable(), QString());
        }
    });
    QVERIFY(seen);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(m_db->scalar("select count(*) from W_AC01").toInt(), entries);
}

// Works with mouse and keyboard only, as a user would: click add, type the name, press Tab, type
// the position, click save. The text must land in the new row without a click into the grid.
void TestMetadataDialogs::codeListTypingFillsTheNewRow()
{
    ScriptedPresenter boxes;
    const QString name = m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE='W_A' and SFIELD='AC02'").toString();
    // Keys go where the focus is, as the keyboard sends them.
    const auto type = [](const QString &text) { TypeText(text); };
    const bool seen = RunModal<Tfrm_sys_code>([] { ShowCodeTable(kFormColor, kGridColor, "W_A", "AC02"); },
                                              [&](Tfrm_sys_code &d) {
        // Focus only counts in the active window, and activation can take a moment, so this waits
        // for it.
        QTRY_VERIFY(d.isActiveWindow());
        d.dbcb1->setFocus(); // the column was just chosen there
        // A real click on the button and not trigger(), because the point is where the focus goes
        // afterwards.
        QTest::mouseClick(d.tbmain->widgetForAction(d.tlbAdd), Qt::LeftButton);
        QCOMPARE(d.Qry1->state(), db::DataSetState::Insert);
        // Adding moves the focus from the combo box to the grid, on the new row and its first
        // column, so typing can start at once.
        QCOMPARE(QApplication::focusWidget(), d.dbgrid1);
        QCOMPARE(d.dbgrid1->currentIndex().row(), d.Qry1->currentRow());
        QCOMPARE(d.dbgrid1->currentIndex().column(), d.dbgrid1->column(0)->index());
        type(QStringLiteral("新设机构"));
        // Tab finishes the name and goes on to the position column, where the next text is typed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The position takes digits only. From "1a.2-" the 1 and the 2 get through, which gives
        // the 12 found in the table at the end.
        type(QStringLiteral("1a.2-"));
        QTest::mouseClick(d.tbmain->widgetForAction(d.tlbSave), Qt::LeftButton);
        QCOMPARE(d.Qry1->state(), db::DataSetState::Browse);
        // A value the order refuses is named by the column's title.
        d.Qry1->edit();
        try {
            // Setting the field directly goes round the editor that drops letters, so the field's
            // own check has to refuse the word.
            d.Qry1->fieldByName("AC02ORDER").setValue(QStringLiteral("十二"));
            QFAIL("the order took a word");
        } catch (const db::DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("'十二' 不是 下拉排序(数字) 的有效数值"));
        }
        try {
            // 51 characters, one more than the column holds, to hit the limit exactly.
            d.Qry1->fieldByName("AC02NAME").setValue(QString(51, QLatin1Char('x')));
            QFAIL("the name took 51 characters");
        } catch (const db::DbError &e) {
            QCOMPARE(e.message(), name + QStringLiteral("下拉项内容 最多 50 个字符"));
        }
        // Drops the edit started for the two refused values, so the closing dialog has nothing
        // pending.
        d.Qry1->cancel();
    });
    QVERIFY(seen);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(m_db->scalar("select AC02ORDER from W_AC02 where AC02NAME='新设机构'").toString(), QStringLiteral("12"));
}

// ---------------------------------------------------------------------------------------
// Quick-entry words

void TestMetadataDialogs::quickEntryOfAnInitialColumn()
{
    // The column has to be marked for quick entry and shown, or it wouldn't be accepted as the
    // starting column.
    m_db->connection().execute("update S_FIELD set IEASY=1, IDISPLAY=1 where STABLE='W_A' and SFIELD='AS05'");
    // Of the three rows only the first fits both table and column. The second differs in the
    // column and the third in the table, so a count of 1 shows that the list is filtered by both.
    m_db->insert("S_EASY", {{"STABLE", "W_A"}, {"SFIELD", "AS05"}, {"SEASY", "bgs"}, {"SVALUE", "办公室"}});
    m_db->insert("S_EASY", {{"STABLE", "W_A"}, {"SFIELD", "AS02"}, {"SEASY", "x"}, {"SVALUE", "其他列"}});
    m_db->insert("S_EASY", {{"STABLE", "Z_A"}, {"SFIELD", "AS05"}, {"SEASY", "y"}, {"SVALUE", "其他表"}});
    const QString name = m_db->scalar("select SFIELDNAME1 from S_FIELD where STABLE='W_A' and SFIELD='AS05'").toString();
    const bool seen = RunModal<Tfrm_sys_easy>([] { ShowQuickEntry(kFormColor, kGridColor, "W_A", "AS05"); },
                                               [&](Tfrm_sys_easy &d) {
        QCOMPARE(d.font().pixelSize(), 15);
        QCOMPARE(d.dbcb1->currentText(), name);
        QCOMPARE(d.Qry1->recordCount(), 1);
        QCOMPARE(d.Qry1->fieldByName("SVALUE").asString(), QStringLiteral("办公室"));
        d.tlbAdd->trigger();
        // Only the short form and its value are set. Table and column have to come from the
        // dialog, which the joined "W_A/AS05" below confirms.
        d.Qry1->fieldByName("SEASY").setValue(QStringLiteral("dq"));
        d.Qry1->fieldByName("SVALUE").setValue(QStringLiteral("党群工作"));
        d.tlbSave->trigger();
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar("select STABLE||'/'||SFIELD from S_EASY where SEASY='dq'").toString(), QStringLiteral("W_A/AS05"));
}

// Each of the two changed columns misses one condition: AS06 is hidden, and AS01 isn't marked for
// quick entry. Both must be left out of the choices.
void TestMetadataDialogs::quickEntryOffersOnlyEasyShownColumns()
{
    m_db->connection().execute("update S_FIELD set IEASY=1, IDISPLAY=0 where STABLE='W_A' and SFIELD='AS06'");
    m_db->connection().execute("update S_FIELD set IEASY=0, IDISPLAY=1 where STABLE='W_A' and SFIELD='AS01'");
    const QStringList expected = column(
        *m_db, "select SFIELD from S_FIELD where STABLE='W_A' and IEASY=1 and IDISPLAY=1 order by SFIELDNAME1");
    const bool seen = RunModal<Tfrm_sys_easy>([] { ShowQuickEntry(kFormColor, kGridColor, "W_A", "AS06"); },
                                               [&](Tfrm_sys_easy &d) {
        QStringList offered;
        // An item line holds the shown text, a tab and the column name, so section 1 is the name
        // behind the tab.
        for (const QString &line : d.dbcb1->items())
            offered << line.section('\t', 1);
        QCOMPARE(offered, expected);
        QVERIFY(!offered.contains("AS06") && !offered.contains("AS01"));
        // AS06 was asked for as the starting column but isn't offered, so the dialog starts with
        // no column and a closed query.
        QCOMPARE(d.chosenField(), QString());
        QVERIFY(!d.Qry1->isActive());
        d.tlbAdd->trigger(); // no column chosen: nothing
        QVERIFY(!d.Qry1->isActive());
    });
    QVERIFY(seen);
}

// ---------------------------------------------------------------------------------------
// Row colours

void TestMetadataDialogs::rowColourList_data()
{
    // The list belongs to the category and not to the single table, so W_A leads to W_AC10 and N_A
    // to N_AC10.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("list");
    QTest::newRow("W") << "W_A" << "W_AC10";
    QTest::newRow("N") << "N_A" << "N_AC10";
}

void TestMetadataDialogs::rowColourList()
{
    QFETCH(QString, table);
    QFETCH(QString, list);
    // Worked out before the dialog opens, because the row added below raises the highest position.
    const QString next = m_db->scalar(QStringLiteral("select max(AC10ORDER)+1 from %1").arg(list)).toString();
    const bool seen = RunModal<Tfrm_sys_rowcolor>([table] { ShowRowColors(kFormColor, kGridColor, table); },
                                                   [&](Tfrm_sys_rowcolor &d) {
        QCOMPARE(d.statusTable(), list);
        QCOMPARE(titles(d.dbgrid1), (QStringList{"下拉项内容", "下拉排序(数字)", "颜色代码"}));
        QVERIFY(d.dbgrid1->columnByFieldName("AC10CODE")->hasEditButton());
        d.tlbAdd->trigger();
        QCOMPARE(d.Qry1->fieldByName("AC10ORDER").asString(), next);
        d.Qry1->fieldByName("AC10NAME").setValue(QStringLiteral("遗失"));
        d.tlbSave->trigger();
    });
    QVERIFY(seen);
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from %1 where AC10NAME='遗失'").arg(list)).toInt(), 1);
}

// Runs the colour dialog twice on the same row, first accepted and then cancelled. The stored
// value at the end must be the one from the first run.
void TestMetadataDialogs::rowColourChosenInTheColourDialog()
{
    // -1 is no colour, so the comparison at the end also fails if the colour dialog never
    // appeared.
    int startColour = -1;
    const bool seen = RunModal<Tfrm_sys_rowcolor>([] { ShowRowColors(kFormColor, kGridColor, "W_A"); },
                                                   [&](Tfrm_sys_rowcolor &d) {
        QVERIFY(d.Qry1->locate("AC10NAME", QStringLiteral("正常")));
        // Has to be set up before the button handler is called: the colour dialog is modal and
        // holds that call until it is closed.
        OnNextModal([&](QWidget *w) {
            auto *colors = qobject_cast<QColorDialog *>(w);
            if (!colors)
                return;
            startColour = toWinColor(colors->currentColor());
            colors->setCurrentColor(QColor(255, 0, 0));
            colors->accept();
        });
        d.dbgrid1Columns2EditButtonClick();
        // The chosen colour is written without a press on save, so the row is already out of edit
        // mode.
        QCOMPARE(d.Qry1->state(), db::DataSetState::Browse); // stored at once
        // Cancel changes nothing.
        OnNextModal([](QWidget *w) {
            if (auto *colors = qobject_cast<QColorDialog *>(w)) {
                colors->setCurrentColor(QColor(0, 0, 255));
                colors->reject();
            }
        });
        d.dbgrid1Columns2EditButtonClick();
    });
    QVERIFY(seen);
    // The colour dialog starts with the row's present colour. In Windows order 0xFFE6E6 is blue
    // FF, green E6 and red E6, a light blue.
    QCOMPARE(startColour, 0xFFE6E6);
    // Pure red is 0x0000FF in Windows order, stored as the decimal text 255. The cancelled blue
    // would have been 0xFF0000, that is 16711680.
    QCOMPARE(m_db->scalar("select AC10CODE from W_AC10 where AC10NAME='正常'").toString(), QStringLiteral("255"));
}

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The moc output is included after it because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestMetadataDialogs)
#include "tst_metadata_dialogs.moc"
