/*
 * Runs the modal entry forms inside the test process and checks both what they show and what they
 * leave in the database. QtTest calls init before and cleanup after every test and every data row,
 * so no test sees the rows or globals of another. A typical test first writes column definitions
 * (S_FIELD), remembered values (S_NEWVALUE) and globals, then opens a form through showAdd or
 * drive. The action it passes runs while the form is modal; the SQL checks after that call run
 * once the form has closed. Messages that the forms would show in boxes are read back from
 * m_boxes.
 */
#include "core/base_dm.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/entry_services.h"
#include "db/dates.h"
#include "entry/edit_form.h"
#include "entry/entry_form.h"
#include "entry/item_add_form.h"
#include "entry/record_add_form.h"
#include "modal_runner.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "settings/sys_code.h"
#include "settings/sys_easy.h"
#include "settings/sys_field.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/db_memo.h"
#include "window_driver.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

// The entry forms driven through their entry points on a database made from the schema: the
// layout from the column definitions, defaults, quick-entry words, the archive number, the
// required check, continuous entry, editing and paging, the item forms and their transaction.
class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, with init and cleanup around each run.
    void layoutPlacesTheDisplayedColumns_data();
    void layoutPlacesTheDisplayedColumns();
    void layoutRunsAgainAfterADefinitionChange();
    void formIsCentredAtItsLaidOutSize_data();
    void formIsCentredAtItsLaidOutSize();
    void captionsAndEditorKinds();
    void enterFollowsTheDisplayOrder();

    void defaultRule_data();
    void defaultRule();
    void defaultsFillTheNewRow();
    void hiddenIncrementGoesUpWithEverySave();
    void classificationDefaults();
    void classOutsideTheUsersClassesIsNeverTaken_data();
    void classOutsideTheUsersClassesIsNeverTaken();

    void quickWords();
    void quickWordsOnCtrlS();
    void archiveNumber_data();
    void archiveNumber();
    void archiveNumberWhenAI02IsLeft();

    void requiredCheck();
    void classOfARestrictedUserIsRequired();
    void addSaveContinueAndClose();
    void closingAtOnceWritesNothing();
    void failedPostStoresNothing();
    void numberEditorsTakeOnlyNumbers();

    void editSavesInPlace();
    void editPagesAndStopsAtBothEnds();
    void editRefusesAMoveWithAnEmptyRequiredColumn();
    void editCloseDiscards();
    void closeButtonDiscardsARefusedValue_data();
    void closeButtonDiscardsARefusedValue();
    void editOfARowChangedMeanwhileFails();

    void itemAddSavesItemsOfTheVolume();
    void itemAddRollsBackAFailedSave();
    void itemEditReplacesQuickWordsAndSaves();
    void longTextWrapsButInTheVolumeAddForm_data();
    void longTextWrapsButInTheVolumeAddForm();

    void settingsButtonsNeedTheRight();
    void codeListButtonReloadsTheCombo();
    void settingsButtonsOpenTheirDialogs();
    void fieldButtonLaysTheFormOutAgain();
    void quickWordButtonOpensItsColumn();

private:
    using Action = std::function<void(EntryForm *)>;
    // Runs the opener (an entry point) with a driver that hands the form to the action and
    // closes it afterwards.
    void drive(const std::function<void()> &opener, const Action &action);
    // Returns what ShowAddForm returned. The tests pin that down: true after a saved row, and also
    // when just the column definitions were opened; false when the form was closed at once.
    bool showAdd(Category c, const Action &action);
    std::unique_ptr<db::Query> openRecords(Category c);
    void display(const QString &table, const QStringList &fields);
    // Reads a single value through the test database's own connection, while the record queries
    // handed to the forms use m_dm->conPublic.
    QVariant value(const QString &sql, const QVariantMap &params = {}) { return m_db->scalar(sql, params); }
    void exec(const QString &sql, const QVariantMap &params = {}) { m_db->connection().execute(sql, params); }
    // Updates the row that init made for user 0000. A table or column without such a row is left
    // unchanged, with no error.
    void setRemembered(const QString &table, const QString &field, const QVariant &v);
    void loadCombos(Category c);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
    // Index n holds the combo of code list n+1. The forms get raw pointers to these, so the vector
    // must stay untouched while a form is open.
    std::vector<std::unique_ptr<DbComboBox>> m_combos; // the window's code-list combos
    std::unique_ptr<DbComboBox> m_classCombo;
};

// The program is started first because everything after it needs the open database. The user set
// here, 0000, is the one whose S_NEWVALUE rows are made below and whom setRemembered updates, so
// the three must agree.
void TestEntry::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights = UserRights();
    // With this right the settings buttons open their dialogs; settingsButtonsNeedTheRight takes
    // it away again to see the refusal.
    g.UserRights.irset = 1;
    g.DbMode = QStringLiteral("0");
    // The login gives the user one remembered value per column of every table.
    exec("insert into S_NEWVALUE(SUSERID,STABLE,SFIELD) select '0000', STABLE, SFIELD from S_FIELD");
    m_boxes = std::make_unique<ScriptedPresenter>();
}

// Undoes init in reverse: the combos and the message presenter go while the program is still up,
// and StopProgram comes last.
void TestEntry::cleanup()
{
    m_combos.clear();
    m_classCombo.reset();
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

// The opener does not return until its modal form closes, so the driver has to be in place before
// the opener is called. The driver then gets the window from within the modal loop, runs the
// action on it and ends the loop, after which the opener returns and its result can be read.
void TestEntry::drive(const std::function<void()> &opener, const Action &action)
{
    bool acted = false;
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *w) {
        // Set before the cast, so the check at the end tells whether a modal window came up at
        // all. Without it a form that never opened would let the test pass with its action unrun.
        acted = true;
        auto *form = qobject_cast<EntryForm *>(w);
        if (form)
            action(form);
        // Many actions close the form themselves, by its button, Ctrl+Q or close(), and then
        // nothing is left to do. Otherwise the form is closed here. That also covers a failed
        // check in an action: QCOMPARE and QVERIFY return from the lambda alone, so this line
        // still runs and the opener does not hang.
        if (w->isVisible())
            static_cast<QDialog *>(w)->done(QDialog::Rejected);
    });
    opener();
    // A failure here is recorded and leaves drive, but the calling test carries on to its own
    // checks.
    QVERIFY(acted);
}

// Fills the combos that the main window would hand to a form. It reads the code tables as they are
// now, so a test must insert its codes before calling showAdd or this method.
void TestEntry::loadCombos(Category c)
{
    m_combos.clear();
    const QString p = categoryPrefix(c);
    db::Query q(&m_dm->conPublic);
    for (int n = 1; n <= 10; ++n) {
        auto combo = std::make_unique<DbComboBox>();
        // The first arg fills %1 with the number padded to two digits and the second fills %2 with
        // the prefix: for n=3 and W this gives "select AC03, AC03NAME from W_AC03 order by
        // AC03ORDER".
        FillCombo(q, QStringLiteral("select AC%1, AC%1NAME from %2_AC%1 order by AC%1ORDER").arg(n, 2, 10, QLatin1Char('0')).arg(p),
                  combo.get(), true);
        m_combos.push_back(std::move(combo));
    }
    m_classCombo = std::make_unique<DbComboBox>();
    m_classCombo->setMapList(true);
    // Only a category in classification mode gets its class tree. For the others the combo exists
    // but stays empty, so the form still receives a valid pointer. The entry "00" is left out of
    // the choices.
    if (Globals().ClassMode[std::size_t(c)])
        FillComboTreeCode(q, QStringLiteral("select as15, as15name from %1_as15 where as15<>'00' order by as15").arg(p),
                          m_classCombo.get(), true);
}

// Opens the add form of a category the way the program does, with fresh code lists and an open
// record query. The query and the pointer array are locals here, which is enough because drive
// returns after the form has closed.
bool TestEntry::showAdd(Category c, const Action &action)
{
    loadCombos(c);
    std::unique_ptr<db::Query> records = openRecords(c);
    CodeListCombos combos{};
    for (int n = 0; n < 10; ++n)
        combos[std::size_t(n)] = m_combos[std::size_t(n)].get();
    bool result = false;
    drive([&] { result = ShowAddForm(c, 0xECD5BC, 0xFAF2EB, records.get(), combos, m_classCombo.get()); }, action);
    return result;
}

// The select has no order by. The tests that page through rows by recNo count on them arriving in
// the order they were inserted.
std::unique_ptr<db::Query> TestEntry::openRecords(Category c)
{
    auto q = std::make_unique<db::Query>(&m_dm->conPublic);
    q->setSql(QStringLiteral("select * from %1_A a where 1=1").arg(categoryPrefix(c)));
    q->open();
    return q;
}

// Exactly these columns are displayed, in this order.
void TestEntry::display(const QString &table, const QStringList &fields)
{
    // Clears the whole table first, so a column not in the list is neither shown nor required.
    // Since INOTNULL is cleared too, a test that wants a required column must set it after this
    // call, not before.
    exec("update S_FIELD set IDISPLAY=0, INOTNULL=0 where STABLE=:t", {{"t", table}});
    // INO counts from 1 in list order: {"AD01", "AI01"} gives AD01 the number 1 and AI01 the
    // number 2. Hidden columns keep their old INO, which may equal one given here.
    for (int i = 0; i < fields.size(); ++i)
        exec("update S_FIELD set IDISPLAY=1, INO=:ino where STABLE=:t and SFIELD=:f",
             {{"ino", i + 1}, {"t", table}, {"f", fields[i]}});
}

void TestEntry::setRemembered(const QString &table, const QString &field, const QVariant &v)
{
    exec("update S_NEWVALUE set snewvalue=:v where SUSERID='0000' and STABLE=:t and SFIELD=:f",
         {{"v", v}, {"t", table}, {"f", field}});
}

// ---------------------------------------------------------------------------------------
// Layout

void TestEntry::layoutPlacesTheDisplayedColumns_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("displayed");
    // "field@slot" for every column placed
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("lastRow");

    // With no column shown, lastRow is 0 and the form keeps just its fixed 110 pixels of height
    // for the buttons.
    QTest::newRow("none") << "W" << QStringList() << QStringList() << 0;
    QTest::newRow("three") << "W" << QStringList{"AS01", "AS02", "AS03"} << QStringList{"AS01@0", "AS02@1", "AS03@2"}
                           << 2;
    // AS50 at slot 0 also covers slots 2 and 4. AS01 goes to 1, AS02 to 3, AS03 to 5, and AS04 is
    // the first to return to the left half, at slot 6, which is row 4.
    QTest::newRow("long text left") << "W" << QStringList{"AS50", "AS01", "AS02", "AS03", "AS04"}
                                    << QStringList{"AS50@0", "AS01@1", "AS02@3", "AS03@5", "AS04@6"} << 4;
    // The mirror case: AS50 at slot 1 covers 3 and 5, so AS02, AS03 and AS04 follow each other
    // down the left half at 2, 4 and 6.
    QTest::newRow("long text right") << "W" << QStringList{"AS01", "AS50", "AS02", "AS03", "AS04"}
                                     << QStringList{"AS01@0", "AS50@1", "AS02@2", "AS03@4", "AS04@6"} << 4;
    // lastRow stays 1 although the long text reaches down two more rows: the rows a trailing long
    // text covers do not add to the form's height.
    QTest::newRow("long text last") << "W" << QStringList{"AS01", "AS50"} << QStringList{"AS01@0", "AS50@1"} << 1;
    QTest::newRow("all kinds") << "X" << QStringList{"AI01", "AF01", "AC01", "AD01", "AS15"}
                               << QStringList{"AI01@0", "AF01@1", "AC01@2", "AD01@3", "AS15@4"} << 3;
    // In Z the class is chosen from the combo dbcbAS15, which has to take the very slot that the
    // AS15 edit would have had.
    QTest::newRow("class mode") << "Z" << QStringList{"AS01", "AS15"} << QStringList{"AS01@0", "AS15@1"} << 1;
    // The prefix N stands for the item form here: the test then uses the table N_B instead of N_A
    // and opens the form for a volume.
    QTest::newRow("items") << "N" << QStringList{"BS50", "BS01"} << QStringList{"BS50@0", "BS01@1"} << 1;
}

// Computes each place from the slot alone and compares it with the real widgets. The row height is
// taken from the form, so the check does not depend on the font of the machine.
void TestEntry::layoutPlacesTheDisplayedColumns()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, displayed);
    QFETCH(QStringList, expected);
    QFETCH(int, lastRow);
    const Category c = Category(categoryIndex(prefix.at(0)));
    const bool items = prefix == QLatin1String("N");
    display(prefix + (items ? "_B" : "_A"), displayed);
    exec("update S_FIELD set IEASY=0");
    // Gives a quick-word button to AS01 and AS15 in every table, so that the check below can tell
    // text columns with a button from those without one.
    exec("update S_FIELD set IEASY=1 where SFIELD in ('AS01','AS15')");

    auto check = [&](EntryForm *form) {
        // One row is an editor's height plus a gap of 2 pixels. The first column's editor serves
        // as the measure whether it is displayed or not.
        const int h = form->columns[0].editor->height() + 2;
        QCOMPARE(form->width(), 1018);
        QCOMPARE(form->height(), lastRow * h + 110);
        QCOMPARE(form->btnSave->y(), lastRow * h + 30);
        QCOMPARE(form->btnSet->y(), lastRow * h + 30);
        for (const QString &e : expected) {
            // "AS02@3" is split into the field AS02 and slot 3: an odd slot, so x0 is 515, and 3/2
            // + 1 makes it row 2. Its editor must then stand at x 595 and y h + 10.
            const QString field = e.section('@', 0, 0);
            const int slot = e.section('@', 1).toInt();
            const int x0 = slot % 2 ? 515 : 12;
            const int row = slot / 2 + 1;
            const EntryForm::ColumnControls *col = form->column(field);
            QWidget *editor = form->editorFor(field);
            QVERIFY2(editor->isVisible(), qPrintable(field));
            QCOMPARE(editor->geometry().topLeft(), QPoint(x0 + 80, (row - 1) * h + 10));
            QCOMPARE(editor->width(), 372);
            QCOMPARE(col->label->geometry().topLeft(), QPoint(x0, (row - 1) * h + 13));
            QVERIFY(col->label->isVisible());
            QCOMPARE(col->marker->isVisible(), false);
            // One editor plus two full rows, so the memo ends level with the bottom of an ordinary
            // editor in the third row.
            if (field.endsWith("S50"))
                QCOMPARE(editor->height(), form->columns[0].editor->height() + 2 * h);
            // A code column has its button without any IEASY flag. The button starts at x0 + 452,
            // right where the editor ends: 80 for the label and 372 for the editor.
            if (col->type == 'C') {
                QVERIFY(col->button->isVisible());
                QCOMPARE(col->button->geometry().topLeft(), QPoint(x0 + 452, (row - 1) * h + 10));
            }
            // A text column shows the button only if its IEASY is set. AS15 is the exception in Z,
            // where the combo replaces the edit and the button goes with it. BS01 in the item form
            // has none, because the flag above was set by the names AS01 and AS15.
            if (col->button && col->type == 'S')
                QCOMPARE(col->button->isVisible(), field == "AS01" || (field == "AS15" && c != Category::Z));
        }
        // Nothing else is shown.
        int shown = 0;
        // Counting the visible editors finds a column that was left on the form without being
        // expected, which the loop over the expected fields cannot notice. In Z the hidden AS15
        // edit adds nothing and its combo adds one.
        for (const EntryForm::ColumnControls &col : form->columns)
            shown += col.editor->isVisible();
        // The item forms have no class combo, so the pointer is null there.
        if (form->dbcbAS15)
            shown += form->dbcbAS15->isVisible();
        QCOMPARE(shown, expected.size());
        if (c == Category::Z) {
            QVERIFY(form->dbcbAS15->isVisible());
            QVERIFY(!form->column("AS15")->edit->isVisible());
            QVERIFY(!form->column("AS15")->button->isVisible());
        } else if (form->dbcbAS15) {
            QVERIFY(!form->dbcbAS15->isVisible());
        }
    };
    if (items) {
        // An item belongs to a volume, so a row of N_A comes first and its key is passed to the
        // form as text.
        const qint64 volume = m_db->insert("N_A", {{"AS01", "v"}});
        drive([&] { ShowItemAddForm(c, 0xECD5BC, 0xFAF2EB, QString::number(volume)); }, check);
    } else {
        showAdd(c, check);
    }
}

// Changes the definitions under an open form and lets it lay itself out anew. Columns that dropped
// out must vanish with their label parts, marker and button, and the others must move to the
// places of the new order.
void TestEntry::layoutRunsAgainAfterADefinitionChange()
{
    display("W_A", {"AS01", "AS02", "AC01", "AD01"});
    // Must follow display, which has just cleared INOTNULL for the whole table.
    exec("update S_FIELD set INOTNULL=1 where STABLE='W_A' and SFIELD='AS02'");
    showAdd(Category::W, [&](EntryForm *form) {
        QVERIFY(form->column("AS02")->marker->isVisible());
        // AS02 is second, so it stands in the right half at 515. The marker of a required column
        // is 484 further on, past the editor and the place of the button.
        QCOMPARE(form->column("AS02")->marker->x(), 515 + 484);
        display("W_A", {"AD01", "AI01"});
        // The open form takes up the changed S_FIELD rows in this call, which also sets the flag
        // read by columnsChanged.
        form->afterFieldDefinitions();
        QVERIFY(form->columnsChanged());
        QVERIFY(!form->column("AS01")->edit->isVisible());
        QVERIFY(!form->column("AS02")->marker->isVisible());
        QVERIFY(!form->column("AC01")->button->isVisible());
        // AD01 was fourth and is now first, so its picker moves to the left half; AI01, hidden
        // before, comes in at its right.
        QCOMPARE(form->column("AD01")->date->x(), 12 + 80);
        QCOMPARE(form->column("AI01")->edit->x(), 515 + 80);
    });
}

void TestEntry::formIsCentredAtItsLaidOutSize_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("displayed");
    QTest::newRow("three columns of a record") << "W_A" << 3;
    // Shows every generic column there is, to get a form that may well be higher than the screen.
    QTest::newRow("all columns of a volume") << "N_A" << kGenericColumnCount;
}

void TestEntry::formIsCentredAtItsLaidOutSize()
{
    // The form grows to its columns after it was placed: it is centred at its final size,
    // and a form higher than the screen starts at the screen's top, its frame on the screen.
    QFETCH(QString, table);
    QFETCH(int, displayed);
    QStringList fields;
    for (int i = 0; i < displayed; ++i)
        fields << genericColumnName(QLatin1Char('A'), i);
    display(table, fields);
    showAdd(Category(categoryIndex(table.at(0))), [&](EntryForm *form) {
        const QRect area = form->screen()->availableGeometry();
        // In Qt pos() includes the window frame while width() and height() do not, so 29 pixels
        // are added to the height for the frame.
        const QRect frame(form->pos(), QSize(form->width(), form->height() + 29));
        // Makes sure that the form has really grown before its place is judged. With 3 columns the
        // bound is 110 + 25 * 0 = 110, so a form that kept its empty height would fail here.
        QVERIFY(form->height() > 110 + 25 * (displayed / 2 - 1));
        const QString place = QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        // Which branch runs depends on the screen of the machine. The tolerance of one pixel is
        // for the rounding of QRect::center when one size is even and the other odd.
        if (frame.width() <= area.width())
            QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1, qPrintable(place));
        else
            QCOMPARE(frame.left(), area.left());
        if (frame.height() <= area.height())
            QVERIFY2(frame.top() >= area.top() && frame.bottom() <= area.bottom()
                         && qAbs(frame.center().y() - area.center().y()) <= 1,
                     qPrintable(place));
        else
            QCOMPARE(frame.top(), area.top());
    });
}

// Captions come from the global cache and are set before the forms open. Index 0 of Captions
// belongs to AS01 and index 34 of CaptionsB to BD01.
void TestEntry::captionsAndEditorKinds()
{
    Globals().Cache[std::size_t(Category::W)].Captions[0] = QStringLiteral("文号");
    Globals().Cache[std::size_t(Category::N)].CaptionsB[34] = QStringLiteral("形成日期");
    showAdd(Category::W, [](EntryForm *form) {
        QCOMPARE(form->windowTitle(), QStringLiteral("增加"));
        QCOMPARE(form->objectName(), QStringLiteral("Tfrm_W_A_add"));
        QCOMPARE(form->column("AS01")->label->text(), QStringLiteral("文号"));
        // The object name is made of a prefix for the kind of editor and the column: dbed for
        // edits and memos, dbcb for combos, dbdts for dates. Other tests find the buttons by such
        // names, so a changed name breaks them too.
        QVERIFY(qobject_cast<DbEdit *>(form->findChild<QWidget *>("dbedAS01")));
        QVERIFY(qobject_cast<DbMemo *>(form->findChild<QWidget *>("dbedAS50")));
        QVERIFY(qobject_cast<DbComboBox *>(form->findChild<QWidget *>("dbcbAC03")));
        QVERIFY(qobject_cast<DbDateTimePicker *>(form->findChild<QWidget *>("dbdtsAD01")));
        QCOMPARE(form->findChild<QPushButton *>("btnAC03")->text(), QStringLiteral("…"));
        QCOMPARE(form->findChild<QPushButton *>("btnAS02")->text(), QStringLiteral("E"));
        // The record form has a close box in its title bar; the item form below must not have one.
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    });
    const qint64 volume = m_db->insert("N_A", {{"AS01", "v"}});
    drive([&] { ShowItemAddForm(Category::N, 0xECD5BC, 0xFAF2EB, QString::number(volume)); },
          [](EntryForm *form) {
              QCOMPARE(form->objectName(), QStringLiteral("Tfrm_N_B_add"));
              QCOMPARE(form->column("BD01")->label->text(), QStringLiteral("形成日期"));
              QVERIFY(!form->dbcbAS15);
              QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
          });
}

// Enter must walk through the editors as INO orders them and then on to the buttons. It must skip
// the small buttons beside the editors, which is why AS02 gets a quick-word button and a code
// column is included.
void TestEntry::enterFollowsTheDisplayOrder()
{
    display("W_A", {"AD01", "AS02", "AC01", "AI01"});
    exec("update S_FIELD set IEASY=1 where STABLE='W_A' and SFIELD='AS02'");
    showAdd(Category::W, [&](EntryForm *form) {
        // Focus checks mean something only in the active window, and the window system may
        // activate it a little later. QTRY_VERIFY waits for that while events are processed.
        QTRY_VERIFY(form->isActiveWindow());
        QCOMPARE(form->focusWidget(), form->editorFor("AD01"));
        const QList<QWidget *> expected = {form->editorFor("AS02"), form->editorFor("AC01"), form->editorFor("AI01"),
                                           form->btnSet, form->btnSave};
        for (QWidget *next : expected) {
            // The key goes to the widget that really has the focus. That may be a child inside a
            // composite editor, so the next line accepts the expected widget or a descendant of
            // it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget() == next || next->isAncestorOf(QApplication::focusWidget()), true);
        }
        // Enter on a button moves on too, and saves nothing.
        QTest::keyClick(form->btnSave, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), form->btnClose);
        QCOMPARE(form->ds1->dataSet()->state(), db::DataSetState::Insert);
        QVERIFY(form->isVisible());
        // Escape does not close the form: only its close paths do.
        QTest::keyClick(form->editorFor("AS02"), Qt::Key_Escape);
        QVERIFY(form->isVisible());
    });
    // Nothing may be stored, although Enter was pressed on the save button.
    QCOMPARE(value("select count(*) from W_A").toInt(), 0);
}

// ---------------------------------------------------------------------------------------
// Defaults

void TestEntry::defaultRule_data()
{
    QTest::addColumn<QString>("newType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("repeat text") << "1" << "S" << "abc" << "abc";
    QTest::newRow("empty rule") << "3" << "S" << "abc" << "";
    // The value is counted as a number, so leading zeros are lost: "007" becomes "8", not "008".
    QTest::newRow("increment 007") << "2" << "S" << "007" << "8";
    QTest::newRow("increment 099") << "2" << "S" << "099" << "100";
    // A text that is not wholly a number cannot be counted up and gives an empty default instead
    // of repeating.
    QTest::newRow("increment A12") << "2" << "S" << "A12" << "";
    QTest::newRow("increment integer") << "2" << "I" << "41" << "42";
    QTest::newRow("increment number repeats") << "2" << "F" << "3.5" << "3.5";
    QTest::newRow("increment code repeats") << "2" << "C" << "4" << "4";
    QTest::newRow("increment date repeats") << "2" << "D" << "45306" << "45306";
    QTest::newRow("other rule repeats") << "7" << "S" << "x" << "x";
    QTest::newRow("nothing remembered") << "1" << "S" << "" << "";
}

void TestEntry::defaultRule()
{
    QFETCH(QString, newType);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The rule is a static function of three texts, so it is tested without a form or any row in
    // the database.
    QCOMPARE(EntryForm::DefaultFromRule(newType, type, value), expected);
}

// Sets one rule and one remembered value per column and reads the results from the pending row.
// The remembered values are all text, so each also has to be turned into the type of its column.
void TestEntry::defaultsFillTheNewRow()
{
    exec("update S_FIELD set INEWTYPE=1 where STABLE='W_A' and SFIELD in ('AS02','AC03','AD01','AF01')");
    exec("update S_FIELD set INEWTYPE=2 where STABLE='W_A' and SFIELD in ('AI02','AS03')");
    exec("update S_FIELD set INEWTYPE=3 where STABLE='W_A' and SFIELD='AS01'");
    setRemembered("W_A", "AS01", "gone");
    setRemembered("W_A", "AS02", "张三");
    setRemembered("W_A", "AS03", "007");
    setRemembered("W_A", "AI02", "41");
    setRemembered("W_A", "AF01", "2.5");
    setRemembered("W_A", "AD01", "45306");
    // A code column remembers the key of the code, not its name, so the code row has to exist
    // before its key can be stored as the default.
    const qint64 code = m_db->insert("W_AC03", {{"AC03NAME", "永久"}, {"AC03ORDER", 1}, {"AC03CODE", "Y"}});
    setRemembered("W_A", "AC03", QString::number(code));
    showAdd(Category::W, [&](EntryForm *form) {
        db::Query *rows = form->ds1->dataSet();
        QCOMPARE(rows->state(), db::DataSetState::Insert);
        QVERIFY(rows->fieldByName("AS01").isNull());
        QCOMPARE(rows->fieldByName("AS02").asString(), QStringLiteral("张三"));
        QCOMPARE(rows->fieldByName("AS03").asString(), QStringLiteral("8"));
        QCOMPARE(rows->fieldByName("AI02").asInteger(), 42);
        QCOMPARE(rows->fieldByName("AF01").asFloat(), 2.5);
        // A remembered date is a day number with day 0 at 1899-12-30, and 45306 days later is
        // 2024-01-15. The row itself holds the date as ISO text.
        QCOMPARE(rows->fieldByName("AD01").asString(), QStringLiteral("2024-01-15"));
        QCOMPARE(rows->fieldByName("AC03").asLargeInt(), code);
        QCOMPARE(form->column("AC03")->combo->currentText(), QStringLiteral("永久"));
        QCOMPARE(rows->fieldByName("AISE").asInteger(), 0);
        // The first displayed editor has the focus.
        QCOMPARE(form->focusWidget(), form->editorFor("AS07"));
    });
}

// A default must work for columns the user never sees. AI04 starts from a remembered 5: the first
// save stores 6 and remembers it, the next row takes 7, and the second save stores and remembers
// 7.
void TestEntry::hiddenIncrementGoesUpWithEverySave()
{
    exec("update S_FIELD set INEWTYPE=2, IDISPLAY=0 where STABLE='W_A' and SFIELD='AI04'");
    exec("update S_FIELD set INOTNULL=0 where STABLE='W_A'");
    exec("update S_FIELD set INEWTYPE=1 where STABLE='W_A' and SFIELD='AD02'");
    setRemembered("W_A", "AI04", "5");
    setRemembered("W_A", "AD02", "45306");
    showAdd(Category::W, [&](EntryForm *form) {
        // Valid because showAdd opens RecordAddForm; drive itself has checked only that the window
        // is an EntryForm.
        auto *add = static_cast<RecordAddForm *>(form);
        // An invalid QDate empties the picker, so that the column is saved as null and nothing is
        // remembered for it.
        add->column("AD01")->date->setDate(QDate());
        add->btnSaveClick();
        add->btnSaveClick();
    });
    QCOMPARE(value("select group_concat(AI04) from (select AI04 from W_A order by AIID)").toString(), QStringLiteral("6,7"));
    QCOMPARE(value("select snewvalue from S_NEWVALUE where STABLE='W_A' and SFIELD='AI04'").toString(), QStringLiteral("7"));
    // A hidden date repeats as its day number; an empty date stays empty.
    QCOMPARE(value("select snewvalue from S_NEWVALUE where STABLE='W_A' and SFIELD='AD02'").toString(), QStringLiteral("45306"));
    QVERIFY(value("select snewvalue from S_NEWVALUE where STABLE='W_A' and SFIELD='AD01'").isNull());
    QCOMPARE(value("select count(*) from W_A where AD01 is null").toInt(), 2);
}

void TestEntry::classificationDefaults()
{
    // Z is in classification mode: the node clicked last in Z starts the first row, the saved
    // row's classification the next ones; "00" is never applied.
    m_db->insert("Z_AS15", {{"AS15", "01"}, {"AS15NAME", "行政"}, {"AS15CODE", "XZ"}});
    m_db->insert("Z_AS15", {{"AS15", "02"}, {"AS15NAME", "业务"}, {"AS15CODE", "YW"}});
    // Without a table name this lifts the required check everywhere, because the test goes on to
    // save in Z and in W.
    exec("update S_FIELD set INOTNULL=0");
    AppGlobals &g = Globals();
    // The node counts only for a form of the category stored with it, so the three globals have to
    // be set together.
    g.CurAS15 = "01";
    g.CurAS15Code = "XZ";
    g.CurAS15Category = int(Category::Z);
    showAdd(Category::Z, [&](EntryForm *form) {
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        QCOMPARE(rows->fieldByName("AS15").asString(), QStringLiteral("01"));
        QCOMPARE(form->dbcbAS15->currentText(), QStringLiteral("行政"));
        form->dbcbAS15->setValue("02");
        add->btnSaveClick();
        // The second row follows the class just saved, 02, although the node clicked last is still
        // 01.
        QCOMPARE(rows->fieldByName("AS15").asString(), QStringLiteral("02"));
        QVERIFY(rows->fieldByName("AS14").isNull()); // single level: no prefix
    });
    QCOMPARE(value("select snewvalue from S_NEWVALUE where STABLE='Z_A' and SFIELD='AS15'").toString(), QStringLiteral("02"));

    // O (two levels, classification mode): every new volume's archive number starts with the
    // node's short code.
    m_db->insert("O_AS15", {{"AS15", "01"}, {"AS15NAME", "工程"}, {"AS15CODE", "K1"}});
    // Only the category changes. CurAS15 stays "01" and CurAS15Code stays "XZ" from the first
    // part, which is why the prefix expected below is "XZ." and not the K1 in the table: the code
    // is taken from the global.
    g.CurAS15Category = int(Category::O);
    showAdd(Category::O, [&](EntryForm *form) {
        QCOMPARE(form->ds1->dataSet()->fieldByName("AS14").asString(), QStringLiteral("XZ."));
        QCOMPARE(form->ds1->dataSet()->fieldByName("AS15").asString(), QStringLiteral("01"));
    });
    // W is not in classification mode: nothing is taken from the node, and the typed AS15 is
    // what the user's default keeps.
    showAdd(Category::W, [&](EntryForm *form) {
        // The node now belongs to O, and W has no classification mode, so both columns start
        // empty.
        QVERIFY(form->ds1->dataSet()->fieldByName("AS15").isNull());
        QVERIFY(form->ds1->dataSet()->fieldByName("AS14").isNull());
        form->ds1->dataSet()->fieldByName("AS15").setValue("K-7");
        static_cast<RecordAddForm *>(form)->btnSaveClick();
    });
    QCOMPARE(value("select snewvalue from S_NEWVALUE where STABLE='W_A' and SFIELD='AS15'").toString(), QStringLiteral("K-7"));
}

// The class for a new row comes from the node clicked last or from the remembered value, and in
// both cases it must be among the user's classes. An empty expected class means that the candidate
// was dropped.
void TestEntry::classOutsideTheUsersClassesIsNeverTaken_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("allowed");   // the user's classes
    QTest::addColumn<QString>("clicked");   // the class node clicked last, and its short code
    QTest::addColumn<QString>("shortCode");
    QTest::addColumn<QString>("lastSaved"); // the user's remembered class
    QTest::addColumn<QString>("as15");      // the new row's class and archive number
    QTest::addColumn<QString>("as14");

    QTest::newRow("Z, clicked class not the user's") << Category::Z << "'13'" << "11" << "ZH" << "" << "" << "";
    // Being allowed 1301 does not include its parent 13: the clicked code itself has to be among
    // the allowed ones.
    QTest::newRow("Z, clicked parent of the user's class") << Category::Z << "'1301'" << "13" << "XZ" << "" << "" << "";
    QTest::newRow("Z, clicked class the user's") << Category::Z << "'13'" << "13" << "XZ" << "" << "13" << "";
    // An empty list of allowed classes means no restriction.
    QTest::newRow("Z, every class the user's") << Category::Z << "" << "11" << "ZH" << "" << "11" << "";
    QTest::newRow("Z, last saved class no longer the user's") << Category::Z << "'13'" << "" << "" << "12" << "" << "";
    QTest::newRow("Z, last saved class the user's") << Category::Z << "'13'" << "" << "" << "13" << "13" << "";
    QTest::newRow("Y, last saved class no longer the user's") << Category::Y << "'13'" << "" << "" << "12" << "" << "";
    // When the class is dropped its short code must go too, or the row would carry an archive
    // number of a class the user has no right to.
    QTest::newRow("O, clicked class not the user's: no archive-number prefix")
        << Category::O << "'13'" << "12" << "B" << "" << "" << "";
    QTest::newRow("O, clicked class the user's") << Category::O << "'13'" << "13" << "C" << "" << "13" << "C.";
}

void TestEntry::classOutsideTheUsersClassesIsNeverTaken()
{
    QFETCH(Category, category);
    QFETCH(QString, allowed);
    QFETCH(QString, clicked);
    QFETCH(QString, shortCode);
    QFETCH(QString, lastSaved);
    QFETCH(QString, as15);
    QFETCH(QString, as14);
    exec("update S_FIELD set INOTNULL=0");
    AppGlobals &g = Globals();
    g.AllowedClassCodes[std::size_t(category)] = allowed;
    g.CurAS15 = clicked;
    g.CurAS15Code = shortCode;
    // With no node clicked the category is set to -1, which matches none, so the remembered class
    // is the one that is tried.
    g.CurAS15Category = clicked.isEmpty() ? -1 : int(category);
    if (!lastSaved.isEmpty())
        setRemembered(QString(categoryPrefix(category)) + "_A", "AS15", lastSaved);
    showAdd(category, [&](EntryForm *form) {
        db::Query *row = form->ds1->dataSet();
        QCOMPARE(row->fieldByName("AS15").asString(), as15);
        QCOMPARE(row->fieldByName("AS14").asString(), as14);
    });
}

// ---------------------------------------------------------------------------------------
// Quick words and the archive number

void TestEntry::quickWords()
{
    // A quick word belongs to one table and one column: this one is for AS02 of W_A, so the same
    // letters typed in AS01 further down must stay.
    m_db->insert("S_EASY", {{"STABLE", "W_A"}, {"SFIELD", "AS02"}, {"SEASY", "bgs"}, {"SVALUE", "办公室"}});
    m_db->insert("S_EASY", {{"STABLE", "N_A"}, {"SFIELD", "AS01"}, {"SEASY", "xx"}, {"SVALUE", "其它表"}});
    showAdd(Category::W, [&](EntryForm *form) {
        db::Query *rows = form->ds1->dataSet();
        DbEdit *as02 = form->column("AS02")->edit;
        DbEdit *as01 = form->column("AS01")->edit;
        QTRY_VERIFY(form->isActiveWindow());
        // Letter case and blanks around the word do not matter.
        as02->setFocus();
        QTest::keyClicks(as02, " BGS ");
        as01->setFocus();
        QCOMPARE(rows->fieldByName("AS02").asString(), QStringLiteral("办公室"));
        QCOMPARE(as02->text(), QStringLiteral("办公室"));
        // The word of another column or table code stays as typed.
        QTest::keyClicks(as01, "bgs");
        as02->setFocus();
        QCOMPARE(rows->fieldByName("AS01").asString(), QStringLiteral("bgs"));
        as01->setFocus();
        QTest::keyClicks(as01, "x");
        form->column("AS03")->edit->setFocus();
        QCOMPARE(rows->fieldByName("AS01").asString(), QStringLiteral("bgsx"));
        // A message box taking the focus runs no exit handler.
        as02->setFocus();
        as02->clear();
        QTest::keyClicks(as02, "bgs");
        // The event is sent by hand with the reason Qt gives when the whole window loses
        // activation, while the box keeps the focus within the form. The word must stay as typed,
        // or a message box coming up would change the row.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(as02, &out);
        QCOMPARE(as02->text(), QStringLiteral("bgs"));
    });
}

// Ctrl+S saves while the memo still has the focus. No focus change has replaced the word, so
// saving itself has to do it before the row is written.
void TestEntry::quickWordsOnCtrlS()
{
    exec("update S_FIELD set INOTNULL=0");
    m_db->insert("S_EASY", {{"STABLE", "W_A"}, {"SFIELD", "AS50"}, {"SEASY", "tz"}, {"SVALUE", "关于年度工作的通知"}});
    showAdd(Category::W, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        DbMemo *as50 = form->column("AS50")->memo;
        as50->setFocus();
        QTest::keyClicks(as50, "tz");
        QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
    });
    QCOMPARE(value("select AS50 from W_A").toString(), QStringLiteral("关于年度工作的通知"));
}

// The number is put together as AS07, "WS" with a middle dot and AI01, the short codes of AC03 and
// AC02, and AI02 filled up to four digits, joined by hyphens. The rows show which parts may be
// missing.
void TestEntry::archiveNumber_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("as07");
    QTest::addColumn<QString>("ai01");
    QTest::addColumn<bool>("withCodes");
    QTest::addColumn<QString>("ai02");
    QTest::addColumn<QString>("expected");
    const QString dot = QStringLiteral("\u00B7");
    // Traced with all parts: "0032-", then "WS·2023", then "-D30" and "-BGS" from the two codes,
    // then 7 as "-0007".
    QTest::newRow("all parts") << "W" << "0032" << "2023" << true << "7" << "0032-WS" + dot + "2023-D30-BGS-0007";
    QTest::newRow("year and number") << "W" << "" << "2023" << false << "12" << "WS" + dot + "2023-0012";
    // A missing year leaves the dot standing before the hyphen, while a missing AS07 or code in
    // the row above vanishes together with its hyphen.
    QTest::newRow("no year") << "W" << "" << "" << false << "3" << "WS" + dot + "-0003";
    // Without a number the text ends in a hyphen and is not filled up with zeros.
    QTest::newRow("no number") << "W" << "0032" << "2023" << true << "" << "0032-WS" + dot + "2023-D30-BGS-";
    // Four digits are the least width, not a limit: 12345 stays whole.
    QTest::newRow("long number") << "W" << "" << "2023" << false << "12345" << "WS" + dot + "2023-12345";
    QTest::newRow("same in X") << "X" << "A" << "2020" << false << "1" << "A-WS" + dot + "2020-0001";
    QTest::newRow("same in N") << "N" << "" << "2020" << true << "1" << "WS" + dot + "2020-D30-BGS-0001";
}

// Sets the parts on the pending row and calls the exit handler of AI02 directly, so this test
// needs neither focus nor an active window. archiveNumberWhenAI02IsLeft covers the way by
// keyboard.
void TestEntry::archiveNumber()
{
    QFETCH(QString, prefix);
    QFETCH(QString, as07);
    QFETCH(QString, ai01);
    QFETCH(bool, withCodes);
    QFETCH(QString, ai02);
    QFETCH(QString, expected);
    const Category c = Category(categoryIndex(prefix.at(0)));
    // The name and the short code differ on purpose: the expected text contains D30 and BGS, so
    // the number has to use the code and not the name shown in the combo.
    const qint64 c3 = m_db->insert(prefix + "_AC03", {{"AC03NAME", "永久"}, {"AC03ORDER", 1}, {"AC03CODE", "D30"}});
    const qint64 c2 = m_db->insert(prefix + "_AC02", {{"AC02NAME", "办公室"}, {"AC02ORDER", 1}, {"AC02CODE", "BGS"}});
    display(prefix + "_A", {"AS07", "AI01", "AC03", "AC02", "AI02", "AS14"});
    exec("update S_FIELD set IDISPLAY=1 where STABLE='W_A' and SFIELD='AS14'");
    showAdd(c, [&](EntryForm *form) {
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        rows->fieldByName("AS07").setValue(as07);
        rows->fieldByName("AI01").setValue(ai01);
        // Proves that the handler replaces whatever AS14 held, even a value typed by the user.
        rows->fieldByName("AS14").setValue("typed before");
        if (withCodes) {
            form->column("AC03")->combo->setValue(QString::number(c3));
            form->column("AC02")->combo->setValue(QString::number(c2));
        }
        form->column("AI02")->edit->setText(ai02);
        add->dbedAI02Exit();
        QCOMPARE(rows->fieldByName("AS14").asString(), expected);
    });
}

void TestEntry::archiveNumberWhenAI02IsLeft()
{
    display("W_A", {"AI01", "AI02", "AS14"});
    showAdd(Category::W, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        DbEdit *ai01 = form->column("AI01")->edit;
        DbEdit *ai02 = form->column("AI02")->edit;
        ai01->setFocus();
        QTest::keyClicks(ai01, "2024");
        QTest::keyClick(ai01, Qt::Key_Return); // Enter moves on, to AI02
        QCOMPARE(form->focusWidget(), ai02);
        QTest::keyClicks(ai02, "5");
        // Leaving AI02 by Enter runs the exit handler. With AI01 2024, AI02 5 and neither AS07 nor
        // codes, the result is "WS·2024-0005".
        QTest::keyClick(ai02, Qt::Key_Return);
        QCOMPARE(form->ds1->dataSet()->fieldByName("AS14").asString(), QStringLiteral("WS\u00B72024-0005"));
        QCOMPARE(form->ds1->dataSet()->fieldByName("AI02").asInteger(), 5);
    });
}

// ---------------------------------------------------------------------------------------
// Saving

void TestEntry::requiredCheck()
{
    display("W_A", {"AS50", "AI03", "AC01", "AD01"});
    // Set after display, which clears the flag. AS04 is required as well but not shown, and the
    // last save must pass although it is empty.
    exec("update S_FIELD set INOTNULL=1 where STABLE='W_A' and SFIELD in ('AS50','AI03','AC01','AD01','AS04')");
    const qint64 code = m_db->insert("W_AC01", {{"AC01NAME", "秘密"}, {"AC01ORDER", 1}});
    showAdd(Category::W, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        add->btnSaveClick();
        QCOMPARE(m_boxes->last().kind, MessageKind::Warning);
        QCOMPARE(m_boxes->last().text, QStringLiteral("题名不能为空!"));
        QCOMPARE(form->focusWidget(), form->editorFor("AS50"));
        rows->fieldByName("AS50").setValue("标题");
        rows->fieldByName("AI03").setValue(0); // zero is a value
        add->btnSaveClick();
        // AI03 was passed over because its 0 counts as filled, so the next complaint is about the
        // code column AC01.
        QCOMPARE(m_boxes->last().text, QStringLiteral("密级不能为空!"));
        QCOMPARE(form->focusWidget(), form->editorFor("AC01"));
        form->column("AC01")->combo->setValue(QString::number(code));
        add->btnSaveClick();
        QCOMPARE(m_boxes->last().text, QStringLiteral("日期不能为空!"));
        QCOMPARE(form->focusWidget(), form->editorFor("AD01"));
        QCOMPARE(value("select count(*) from W_A").toInt(), 0);
        // The refused saves leave the row pending, so the user can fill the gap and save again.
        QCOMPARE(rows->state(), db::DataSetState::Insert);
        form->column("AD01")->date->setDate(QDate(2024, 3, 1));
        // A successful save reports on the form's info strip and not in a box, so an unchanged
        // count shows that nothing was refused.
        const int boxes = m_boxes->count();
        add->btnSaveClick(); // AS04 is required but not displayed
        QCOMPARE(m_boxes->count(), boxes);
    });
    QCOMPARE(value("select count(*) from W_A where AI03=0").toInt(), 1);
}

// A user restricted to some classes: the class is required in its display place, shown or not.
void TestEntry::classOfARestrictedUserIsRequired()
{
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'13'");
    display("Z_A", {"AS01", "AS15", "AS02"});
    exec("update S_FIELD set INOTNULL=1 where STABLE='Z_A' and SFIELD in ('AS01','AS02')");
    showAdd(Category::Z, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        // display has cleared INOTNULL for AS15, so this marker comes from the restriction alone.
        QVERIFY(form->column("AS15")->marker->isVisible());
        rows->fieldByName("AS01").setValue("文号");
        add->btnSaveClick();
        QCOMPARE(m_boxes->last().kind, MessageKind::Warning);
        QCOMPARE(m_boxes->last().text, QStringLiteral("分类号不能为空!"));
        QCOMPARE(form->focusWidget(), form->dbcbAS15);
        // A class the box does not offer is as empty as the box shows it.
        rows->fieldByName("AS15").setValue("12");
        add->btnSaveClick();
        QCOMPARE(m_boxes->last().text, QStringLiteral("分类号不能为空!"));
        form->dbcbAS15->setValue("13");
        add->btnSaveClick();
        // Once the class is accepted the complaint passes to AS02, which comes after AS15 in the
        // display order. This shows that the class is checked in its place and not before or after
        // the others.
        QCOMPARE(m_boxes->last().text, QStringLiteral("责任者不能为空!"));
    });
    QCOMPARE(value("select count(*) from Z_A").toInt(), 0);

    // Not displayed, the class still has to be the user's: the class clicked last gives it.
    display("Z_A", {"AS01"});
    showAdd(Category::Z, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        form->ds1->dataSet()->fieldByName("AS01").setValue("一");
        static_cast<RecordAddForm *>(form)->btnSaveClick();
        QCOMPARE(m_boxes->last().text, QStringLiteral("分类号不能为空!"));
    });
    QCOMPARE(value("select count(*) from Z_A").toInt(), 0);
    AppGlobals &g = Globals();
    // A node the user is allowed now supplies the class for the hidden column, and the same save
    // goes through.
    g.CurAS15 = QStringLiteral("13");
    g.CurAS15Category = int(Category::Z);
    showAdd(Category::Z, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        form->ds1->dataSet()->fieldByName("AS01").setValue("二");
        static_cast<RecordAddForm *>(form)->btnSaveClick();
        QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
    });
    QCOMPARE(value("select AS15 from Z_A").toString(), QStringLiteral("13"));

    // A user of every class saves without one, and the box is not marked.
    g.AllowedClassCodes[std::size_t(Category::Z)].clear();
    g.CurAS15.clear();
    // The save before left 13 as the remembered class. Without clearing it here and CurAS15 above,
    // the new row would start with a class and the save without one would not be tested.
    setRemembered("Z_A", "AS15", QVariant());
    display("Z_A", {"AS01", "AS15"});
    showAdd(Category::Z, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        QVERIFY(!form->column("AS15")->marker->isVisible());
        form->ds1->dataSet()->fieldByName("AS01").setValue("三");
        static_cast<RecordAddForm *>(form)->btnSaveClick();
        QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
    });
    QCOMPARE(value("select count(*) from Z_A where AS15 is null").toInt(), 1);
}

// Saves two rows in a single opening of the form and leaves a third one unsaved. Each save must
// start a new row at once, with defaults that already include the values just saved.
void TestEntry::addSaveContinueAndClose()
{
    exec("update S_FIELD set INOTNULL=0");
    exec("update S_FIELD set INEWTYPE=1 where STABLE='W_A' and SFIELD='AS02'");
    std::unique_ptr<db::Query> records;
    bool result = showAdd(Category::W, [&](EntryForm *form) {
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        rows->fieldByName("AS50").setValue("第一件");
        rows->fieldByName("AS02").setValue("王五");
        add->btnSaveClick();
        QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
        QVERIFY(form->pnlinfo->isVisible());
        QVERIFY(form->tmr1->isActive());
        QCOMPARE(form->tmr1->interval(), 1000);
        QCOMPARE(rows->state(), db::DataSetState::Insert);
        QCOMPARE(rows->fieldByName("AS02").asString(), QStringLiteral("王五")); // the default of the next row
        QVERIFY(rows->fieldByName("AS50").isNull());
        rows->fieldByName("AS50").setValue("第二件");
        add->btnSaveClick();
        rows->fieldByName("AS50").setValue("未保存");
        // An interval of 0 lets the running timer fire on the next pass of the event loop, so the
        // test does not wait out the full second.
        form->tmr1->setInterval(0); // the timer hides the strip
        QTRY_VERIFY(!form->pnlinfo->isVisible());
        QVERIFY(!form->tmr1->isActive());
        add->btnCloseClick();
        // Closing drops the pending third row and returns the query to browsing, with the two
        // saved rows in it. The form may still be used here because the opener has not returned
        // yet.
        QCOMPARE(rows->state(), db::DataSetState::Browse);
        QCOMPARE(rows->recordCount(), 2); // the grid shows what was saved
    });
    QVERIFY(result);
    QCOMPARE(value("select group_concat(AS50, '|') from (select AS50 from W_A order by AIID)").toString(),
             QStringLiteral("第一件|第二件"));
    QCOMPARE(value("select count(*) from W_A where AS02='王五' and AISE=0").toInt(), 2);
}

// A new row is pending as soon as the form opens. Closing without a save must store neither that
// row nor a remembered value, and must return false to the caller.
void TestEntry::closingAtOnceWritesNothing()
{
    const bool result = showAdd(Category::N, [](EntryForm *form) { form->actExitExecute(); });
    QVERIFY(!result);
    QCOMPARE(value("select count(*) from N_A").toInt(), 0);
    QCOMPARE(value("select count(*) from S_NEWVALUE where snewvalue is not null").toInt(), 0);
    // The close box does the same.
    QVERIFY(!showAdd(Category::W, [](EntryForm *form) { form->close(); }));
    QCOMPARE(value("select count(*) from W_A").toInt(), 0);
}

void TestEntry::failedPostStoresNothing()
{
    exec("update S_FIELD set INOTNULL=0");
    // The trigger lets the insert fail in the database itself, after the form's own checks have
    // passed.
    exec("create trigger refuse before insert on W_A begin select raise(abort, '不允许写入'); end");
    showAdd(Category::W, [&](EntryForm *form) {
        auto *add = static_cast<RecordAddForm *>(form);
        db::Query *rows = form->ds1->dataSet();
        rows->fieldByName("AS50").setValue("标题");
        add->btnSaveClick();
        QCOMPARE(m_boxes->last().kind, MessageKind::Error);
        QVERIFY(m_boxes->last().text.contains(QStringLiteral("不允许写入")));
        // The row must stay pending with what was typed, so a failed save costs the user nothing.
        // Below, no default may be remembered from it either.
        QCOMPARE(rows->state(), db::DataSetState::Insert);
        QCOMPARE(rows->fieldByName("AS50").asString(), QStringLiteral("标题"));
        QVERIFY(!add->result());
    });
    QCOMPARE(value("select count(*) from W_A").toInt(), 0);
    QCOMPARE(value("select count(*) from S_NEWVALUE where snewvalue is not null").toInt(), 0);
}

void TestEntry::numberEditorsTakeOnlyNumbers()
{
    showAdd(Category::W, [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        DbEdit *ai01 = form->column("AI01")->edit;
        ai01->setFocus();
        // Letters are dropped, and so is a minus that does not come first, which leaves 2024.
        QTest::keyClicks(ai01, "2a0x2-4");
        QCOMPARE(ai01->text(), QStringLiteral("2024"));
        DbEdit *af01 = form->column("AF01")->edit;
        // AF01 is shown by hand because a hidden widget cannot take the focus and the keys.
        af01->show();
        af01->setFocus();
        QTest::keyClicks(af01, "-3.5.1");
        // The leading minus and the first point are accepted; the second point is dropped, so
        // "-3.5.1" ends as -3.51.
        QCOMPARE(af01->text(), QStringLiteral("-3.51"));
        DbEdit *as01 = form->column("AS01")->edit;
        as01->setFocus();
        QTest::keyClicks(as01, QString(60, QLatin1Char('x')));
        // 60 characters are typed and 50 stay: the editor itself keeps a text from growing beyond
        // its limit.
        QCOMPARE(as01->text().size(), 50);
        QCOMPARE(form->column("AS50")->memo->maxLength(), 250);
    });
}

// ---------------------------------------------------------------------------------------
// Edit form

namespace {
// An unchecked cast, valid only for a form opened by ShowEditForm.
EditForm *asEdit(EntryForm *form)
{
    return static_cast<EditForm *>(form);
}
} // namespace

// The edit form works on the caller's query itself, so the test can compare the row in the
// database and the row in the query after the form has closed.
void TestEntry::editSavesInPlace()
{
    exec("update S_FIELD set INOTNULL=0");
    m_db->insert("Y_A", {{"AS50", "一"}});
    m_db->insert("Y_A", {{"AS50", "二"}});
    loadCombos(Category::Y);
    std::unique_ptr<db::Query> records = openRecords(Category::Y);
    // Moves to the second row before opening: the form must start on the current row and leave the
    // query there.
    records->next();
    CodeListCombos combos{};
    const bool result = [&] {
        // Starts as true so that the false expected below must have come from ShowEditForm. Unlike
        // the add form, the edit form does not report a saved row to its caller.
        bool r = true;
        drive([&] { r = ShowEditForm(Category::Y, 0xECD5BC, 0xFAF2EB, records.get(), combos, m_classCombo.get()); },
              [&](EntryForm *form) {
                  QCOMPARE(form->objectName(), QStringLiteral("Tfrm_Y_A_edit"));
                  QCOMPARE(form->windowTitle(), QStringLiteral("修改"));
                  QCOMPARE(form->column("AS50")->memo->toPlainText(), QStringLiteral("二"));
                  QVERIFY(asEdit(form)->btnPrior->isVisible());
                  QCOMPARE(asEdit(form)->btnPrior->y(), form->btnSave->y());
                  // Saving without a change is answered as a success, so the user always gets the
                  // same reply to the button.
                  asEdit(form)->btnSaveClick(); // no change: still a success
                  QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存数据成功"));
                  QCOMPARE(form->tmr1->interval(), 600);
                  form->ds1->dataSet()->edit();
                  form->ds1->dataSet()->fieldByName("AS50").setValue("二改");
                  asEdit(form)->btnSaveClick();
                  QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存数据成功"));
                  // Each save has to finish its transaction; one left open would hold up the next
                  // write on this connection.
                  QVERIFY(!m_dm->conPublic.inTransaction());
              });
        return r;
    }();
    QVERIFY(!result);
    QCOMPARE(value("select AS50 from Y_A where AIID=2").toString(), QStringLiteral("二改"));
    QCOMPARE(records->recNo(), 2);
    QCOMPARE(records->fieldByName("AS50").asString(), QStringLiteral("二改"));
}

// Moving to another row posts the current one first. The keys are sent to the memo because PageUp
// and PageDown must page the records even when a text box has the focus.
void TestEntry::editPagesAndStopsAtBothEnds()
{
    exec("update S_FIELD set INOTNULL=0");
    for (const char *t : {"一", "二", "三"})
        m_db->insert("W_A", {{"AS50", QString::fromUtf8(t)}});
    std::unique_ptr<db::Query> records = openRecords(Category::W);
    CodeListCombos combos{};
    drive([&] { ShowEditForm(Category::W, 0xECD5BC, 0xFAF2EB, records.get(), combos, nullptr); },
          [&](EntryForm *form) {
              QTRY_VERIFY(form->isActiveWindow());
              DbMemo *memo = form->column("AS50")->memo;
              memo->setFocus();
              QTest::keyClick(memo, Qt::Key_PageUp); // first row: stays
              QCOMPARE(records->recNo(), 1);
              // The cursor stands at the start of the text, so "A" comes before it and the stored
              // value becomes "A一".
              QTest::keyClicks(memo, "A");
              QTest::keyClick(memo, Qt::Key_PageDown);
              QCOMPARE(records->recNo(), 2);
              QCOMPARE(memo->toPlainText(), QStringLiteral("二"));
              asEdit(form)->btnNextClick();
              QCOMPARE(records->recNo(), 3);
              memo->setFocus();
              QTest::keyClicks(memo, "B");
              // There is no further row, but the move still posts the change: the query is
              // browsing again on row 3 and "B三" is stored.
              QTest::keyClick(memo, Qt::Key_PageDown); // last row: posts and stays
              QCOMPARE(records->recNo(), 3);
              QCOMPARE(records->state(), db::DataSetState::Browse);
          });
    QCOMPARE(value("select group_concat(AS50, '|') from (select AS50 from W_A order by AIID)").toString(),
             QStringLiteral("A一|二|B三"));
}

// The required flags of the schema are kept here, and they include AS50. Neither a move nor a save
// may write the emptied column, and the query must stay on its row in edit state.
void TestEntry::editRefusesAMoveWithAnEmptyRequiredColumn()
{
    m_db->insert("W_A", {{"AS50", "一"}});
    m_db->insert("W_A", {{"AS50", "二"}});
    std::unique_ptr<db::Query> records = openRecords(Category::W);
    CodeListCombos combos{};
    drive([&] { ShowEditForm(Category::W, 0xECD5BC, 0xFAF2EB, records.get(), combos, nullptr); },
          [&](EntryForm *form) {
              records->edit();
              records->fieldByName("AS50").clear();
              asEdit(form)->btnNextClick();
              QCOMPARE(m_boxes->last().text, QStringLiteral("题名不能为空!"));
              QCOMPARE(records->recNo(), 1);
              QCOMPARE(records->state(), db::DataSetState::Edit);
              asEdit(form)->btnSaveClick();
              QCOMPARE(value("select AS50 from W_A where AIID=1").toString(), QStringLiteral("一"));
          });
}

void TestEntry::editCloseDiscards()
{
    m_db->insert("O_A", {{"AS50", "原值"}});
    std::unique_ptr<db::Query> records = openRecords(Category::O);
    CodeListCombos combos{};
    // The same query serves three openings, closed by the button, by Ctrl+Q and by the close box.
    // Each must leave it browsing with the old value, or the next round would start from a changed
    // row.
    for (int way = 0; way < 3; ++way) {
        drive([&] { ShowEditForm(Category::O, 0xECD5BC, 0xFAF2EB, records.get(), combos, nullptr); },
              [&](EntryForm *form) {
                  QTRY_VERIFY(form->isActiveWindow());
                  DbMemo *memo = form->column("AS50")->memo;
                  memo->setFocus();
                  QTest::keyClicks(memo, "x");
                  if (way == 0)
                      form->btnCloseClick();
                  else if (way == 1)
                      QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_Q));
                  else
                      form->close();
              });
        QCOMPARE(records->state(), db::DataSetState::Browse);
        QCOMPARE(records->fieldByName("AS50").asString(), QStringLiteral("原值"));
    }
    QCOMPARE(value("select AS50 from O_A").toString(), QStringLiteral("原值"));
}

// Values that can be typed but not stored: a month 13, a 30 February, and 3000000000, which is
// more than the 2147483647 a 32-bit integer can hold.
void TestEntry::closeButtonDiscardsARefusedValue_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("add, no date") << false << "AD01" << "2024.13.1";
    QTest::newRow("edit, no date") << true << "AD01" << "2024.2.30";
    QTest::newRow("edit, beyond the integer range") << true << "AI03" << "3000000000";
}

void TestEntry::closeButtonDiscardsARefusedValue()
{
    // A click on "关闭" while a box holds what its column refuses closes the form without a
    // word and writes nothing, as Ctrl+Q does.
    QFETCH(bool, edit);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    display("W_A", {"AS50", "AD01", "AI03"});
    m_db->insert("W_A", {{"AS50", "原值"}, {"AI03", 5}});
    // Holds the count with the prepared row in it, so the same comparison works for adding and for
    // editing.
    const int before = value("select count(*) from W_A").toInt();
    auto act = [&](EntryForm *form) {
        QTRY_VERIFY(form->isActiveWindow());
        QWidget *box = form->editorFor(field);
        box->setFocus();
        // Ctrl+A selects what the box holds, so the typed text replaces it instead of being added
        // to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        const int boxes = m_boxes->count();
        // A real mouse click, because it can take the focus from the box before the button's
        // handler runs, and that is when a refused value would raise a message. Calling
        // btnCloseClick directly would pass this by.
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        QCOMPARE(m_boxes->count(), boxes);
        QVERIFY(!form->isVisible());
    };
    if (edit) {
        std::unique_ptr<db::Query> records = openRecords(Category::W);
        CodeListCombos combos{};
        drive([&] { ShowEditForm(Category::W, 0xECD5BC, 0xFAF2EB, records.get(), combos, nullptr); }, act);
    } else {
        showAdd(Category::W, act);
    }
    QCOMPARE(value("select count(*) from W_A").toInt(), before);
    QCOMPARE(value("select AI03 from W_A").toInt(), 5);
}

void TestEntry::editOfARowChangedMeanwhileFails()
{
    exec("update S_FIELD set INOTNULL=0");
    m_db->insert("W_A", {{"AS50", "原值"}, {"AS01", "a"}});
    std::unique_ptr<db::Query> records = openRecords(Category::W);
    CodeListCombos combos{};
    drive([&] { ShowEditForm(Category::W, 0xECD5BC, 0xFAF2EB, records.get(), combos, nullptr); },
          [&](EntryForm *form) {
              // The change goes straight to the table, so the open query still holds the old
              // value. The save must notice that the row is no longer as it was read and must not
              // write over it.
              exec("update W_A set AS50='别人改的'"); // another program
              records->edit();
              records->fieldByName("AS50").setValue("我改的");
              asEdit(form)->btnSaveClick();
              QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存数据失败"));
              QCOMPARE(m_boxes->last().kind, MessageKind::Error);
              // The edit stays open with the user's text, while the transaction is ended, so
              // nothing is half written.
              QCOMPARE(records->state(), db::DataSetState::Edit);
              QVERIFY(!m_dm->conPublic.inTransaction());
          });
    QCOMPARE(value("select AS50 from W_A").toString(), QStringLiteral("别人改的"));
}

// ---------------------------------------------------------------------------------------
// Item forms

void TestEntry::itemAddSavesItemsOfTheVolume()
{
    exec("update S_FIELD set INOTNULL=0");
    exec("update S_FIELD set INEWTYPE=2 where STABLE='N_B' and SFIELD='BS01'");
    exec("update S_FIELD set INEWTYPE=1 where STABLE='N_B' and SFIELD='BC01'");
    exec("delete from N_BC01");
    // The second code by order is inserted first, so that the order of insertion and the order by
    // BC01ORDER differ and the combo can prove which one it follows.
    m_db->insert("N_BC01", {{"BC01NAME", "乙"}, {"BC01ORDER", 2}});
    const qint64 first = m_db->insert("N_BC01", {{"BC01NAME", "甲"}, {"BC01ORDER", 1}});
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷"}});
    m_db->insert("S_EASY", {{"STABLE", "N_B"}, {"SFIELD", "BS02"}, {"SEASY", "zs"}, {"SVALUE", "张三"}});
    bool result = true;
    drive([&] { result = ShowItemAddForm(Category::N, 0xECD5BC, 0xFAF2EB, QString::number(volume)); },
          [&](EntryForm *form) {
              QTRY_VERIFY(form->isActiveWindow());
              auto *add = static_cast<ItemAddForm *>(form);
              // Each combo item is the name, a tab and the key. The other key is first - 1 because
              // the two rows were inserted one after the other.
              QCOMPARE(form->column("BC01")->combo->items(),
                       QStringList({QStringLiteral("甲\t%1").arg(first), QStringLiteral("乙\t%1").arg(first - 1)}));
              form->column("BC01")->combo->setValue(QString::number(first));
              add->Qry1->fieldByName("BS01").setValue("099");
              DbEdit *bs02 = form->column("BS02")->edit;
              bs02->setFocus();
              QTest::keyClicks(bs02, "zs");
              // The quick word is still unreplaced in the focused box, so this checks the
              // replacement on saving for the item form as well.
              QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_S));
              QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
              // The first item keeps "099" as typed, and the next one starts with 099 + 1 = 100.
              // BC01 follows rule 1 and is repeated.
              QCOMPARE(add->Qry1->fieldByName("BS01").asString(), QStringLiteral("100"));
              QCOMPARE(add->Qry1->fieldByName("BC01").asLargeInt(), first);
              add->btnSaveClick();
              add->Qry1->fieldByName("BS03").setValue("dropped");
              QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_Q));
          });
    QVERIFY(!result); // saved items do not count
    QCOMPARE(value("select count(*) from N_B where AIID=:v", {{"v", volume}}).toInt(), 2);
    QCOMPARE(value("select group_concat(BS01) from (select BS01 from N_B order by BIID)").toString(), QStringLiteral("099,100"));
    QCOMPARE(value("select BS02 from N_B order by BIID limit 1").toString(), QStringLiteral("张三"));
    QCOMPARE(value("select count(*) from N_B where BS03 is not null").toInt(), 0);
}

// Saving an item writes the item and the remembered defaults in one transaction. The trigger lets
// the second part fail, so the item that was already inserted has to be taken back.
void TestEntry::itemAddRollsBackAFailedSave()
{
    exec("update S_FIELD set INOTNULL=0");
    const qint64 volume = m_db->insert("O_A", {{"AS01", "卷"}});
    exec("create trigger refuse before update on S_NEWVALUE when new.STABLE='O_B' "
         "begin select raise(abort, '默认值写入失败'); end");
    drive([&] { ShowItemAddForm(Category::O, 0xECD5BC, 0xFAF2EB, QString::number(volume)); },
          [&](EntryForm *form) {
              auto *add = static_cast<ItemAddForm *>(form);
              add->Qry1->fieldByName("BS01").setValue("文件一");
              add->btnSaveClick();
              QCOMPARE(m_boxes->last().kind, MessageKind::Error);
              QVERIFY(m_boxes->last().text.contains(QStringLiteral("默认值写入失败")));
              // Not saved: the item is still the form's new row, with what was typed.
              QCOMPARE(add->Qry1->state(), db::DataSetState::Insert);
              QCOMPARE(add->Qry1->fieldByName("BS01").asString(), QStringLiteral("文件一"));
              // The key must be empty again. A key left over from the undone insert would make the
              // pending row look like a stored one.
              QVERIFY(add->Qry1->fieldByName("BIID").isNull());
              QVERIFY(!m_dm->conPublic.inTransaction());
              exec("drop trigger refuse");
              add->btnSaveClick(); // saving again works
              QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存成功,继续录入..."));
          });
    // Exactly one row: the failed save left none behind, and the repeated one added a single item.
    QCOMPARE(value("select count(*) from O_B").toInt(), 1);
    QCOMPARE(value("select BS01 from O_B").toString(), QStringLiteral("文件一"));
}

void TestEntry::itemEditReplacesQuickWordsAndSaves()
{
    exec("update S_FIELD set INOTNULL=0");
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷"}});
    m_db->insert("N_B", {{"AIID", volume}, {"BS02", "原"}});
    m_db->insert("S_EASY", {{"STABLE", "N_B"}, {"SFIELD", "BS02"}, {"SEASY", "ls"}, {"SVALUE", "李四"}});
    // The query belongs to the test and is edited through the form, so it has to outlive the call
    // that opens the form.
    db::Query items(&m_dm->conPublic);
    items.setSql("select * from   N_B a where 1=1 and a.AIID=:v");
    items.setParam("v", volume);
    items.open();
    drive([&] { ShowItemEditForm(Category::N, 0xECD5BC, 0xFAF2EB, &items); },
          [&](EntryForm *form) {
              QTRY_VERIFY(form->isActiveWindow());
              QCOMPARE(form->objectName(), QStringLiteral("Tfrm_N_B_edit"));
              QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
              QVERIFY(!form->dbcbAS15);
              DbEdit *bs02 = form->column("BS02")->edit;
              bs02->setFocus();
              // The old text is selected so that the typed word replaces it; otherwise the box
              // would hold more than the word and nothing would be found.
              bs02->selectAll();
              QTest::keyClicks(bs02, "LS");
              QTest::keySequence(form, QKeySequence(Qt::CTRL | Qt::Key_S));
              QCOMPARE(form->pnlinfo->text(), QStringLiteral("保存数据成功"));
              // Unlike the other forms' strips, this one stands on the button face.
              QCOMPARE(form->pnlinfo->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
              QVERIFY(form->pnlinfo->palette().color(QPalette::Window) != form->palette().color(QPalette::Window));
          });
    QCOMPARE(value("select BS02 from N_B").toString(), QStringLiteral("李四"));
}

// The names decide which form is built below, so they must keep this shape: the letter at index 7
// is A for records and volumes and B for items, and the ending tells add from edit.
void TestEntry::longTextWrapsButInTheVolumeAddForm_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("record add") << Category::W << "Tfrm_W_A_add" << true;
    QTest::newRow("volume add") << Category::N << "Tfrm_N_A_add" << false;
    QTest::newRow("record edit") << Category::Z << "Tfrm_Z_A_edit" << true;
    QTest::newRow("volume edit") << Category::O << "Tfrm_O_A_edit" << true;
    QTest::newRow("item add") << Category::N << "Tfrm_N_B_add" << true;
    QTest::newRow("item edit") << Category::O << "Tfrm_O_B_edit" << true;
}

// Builds the forms directly and never shows them, because the wrapping is fixed at construction.
// The volume number given to ItemAddForm needs no row behind it.
void TestEntry::longTextWrapsButInTheVolumeAddForm()
{
    QFETCH(Category, category);
    QFETCH(QString, form);
    QFETCH(bool, wraps);
    const QChar level = form.at(7);
    std::unique_ptr<EntryForm> f;
    if (form.endsWith(QLatin1String("_edit")))
        f = std::make_unique<EditForm>(category, level);
    else if (level == QLatin1Char('A'))
        f = std::make_unique<RecordAddForm>(category);
    else
        f = std::make_unique<ItemAddForm>(category, QStringLiteral("1"));
    // Confirms that the branches above built the form the row names, before its memo is judged.
    QCOMPARE(f->objectName(), form);
    const DbMemo *memo = f->column(QString(level) + QStringLiteral("S50"))->memo;
    QCOMPARE(memo->lineWrapMode() == QPlainTextEdit::WidgetWidth, wraps);
}

// ---------------------------------------------------------------------------------------
// Settings buttons

void TestEntry::settingsButtonsNeedTheRight()
{
    Globals().UserRights.irset = 0;
    showAdd(Category::W, [&](EntryForm *form) {
        const QString refusal = QStringLiteral("您现登录的帐号无<设置>权限,请找管理员在用户设置在增加<设置>权限");
        // One button of each kind: the column definitions, the quick words and a code list. The
        // boxes are cleared before each click, so the count of 1 holds for that button alone.
        for (const char *name : {"btnSet", "btnAS02", "btnAC01"}) {
            m_boxes->clear();
            form->findChild<QPushButton *>(name)->click();
            QCOMPARE(m_boxes->count(), 1);
            QCOMPARE(m_boxes->last().kind, MessageKind::Info);
            QCOMPARE(m_boxes->last().text, refusal);
        }
        QVERIFY(!form->columnsChanged());
    });
}

// Adds a code in the dialog while another one is chosen on the form. The combo must be filled anew
// on return without losing the choice or changing the field.
void TestEntry::codeListButtonReloadsTheCombo()
{
    exec("delete from W_AC01");
    const qint64 kept = m_db->insert("W_AC01", {{"AC01NAME", "秘密"}, {"AC01ORDER", 2}});
    showAdd(Category::W, [&](EntryForm *form) {
        DbComboBox *combo = form->column("AC01")->combo;
        combo->setValue(QString::number(kept));
        // A new entry is added in the code-list dialog of the column, short codes shown.
        const bool opened = RunModal<Tfrm_sys_code>(
            [form] { form->findChild<QPushButton *>("btnAC01")->click(); }, [](Tfrm_sys_code &d) {
                QCOMPARE(d.TableCode, QStringLiteral("W_A"));
                QCOMPARE(d.dbcb1->value(), QStringLiteral("AC01"));
                QVERIFY(d.WithCodeColumn);
                d.tlbAdd->trigger();
                d.Qry1->fieldByName("AC01NAME").setValue(QStringLiteral("公开"));
                d.Qry1->fieldByName("AC01ORDER").setValue(1);
                d.tlbSave->trigger();
            });
        QVERIFY(opened);
        QCOMPARE(combo->count(), 2);
        // The new code has order 1 and the kept one order 2, so it must come first although it was
        // added later. The choice has therefore moved from index 0 to 1 and must be found by its
        // key.
        QCOMPARE(combo->itemText(0), QStringLiteral("公开"));
        QCOMPARE(combo->currentText(), QStringLiteral("秘密"));
        QCOMPARE(form->ds1->dataSet()->fieldByName("AC01").asLargeInt(), kept);
    });
}

// Opens two dialogs over the form, each with a driver of its own that is created just before the
// click and rejects the dialog. The form is modal itself, so the dialog has to become the active
// modal window above it.
void TestEntry::settingsButtonsOpenTheirDialogs()
{
    display("W_A", {"AS01", "AS02"});
    const bool result = showAdd(Category::W, [&](EntryForm *form) {
        form->ds1->dataSet()->fieldByName("AS01").setValue("typed");
        QStringList opened;
        WindowDriver quickWords(WindowDriver::activeModal(), [&](QWidget *w) {
            opened << w->objectName();
            static_cast<QDialog *>(w)->reject();
        });
        form->findChild<QPushButton *>("btnAS02")->click();
        QCOMPARE(opened.size(), 1);
        // Quick words do not touch the layout, so the flag stays false here and turns true only
        // after the column definitions.
        QVERIFY(!form->columnsChanged());
        // The column definitions: closed without a change, the form lays itself out again.
        display("W_A", {"AS02", "AS01", "AI01"});
        WindowDriver definitions(WindowDriver::activeModal(), [&](QWidget *w) {
            opened << w->objectName();
            static_cast<QDialog *>(w)->reject();
        });
        form->btnSet->click();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0] != opened[1]);
        QVERIFY(form->columnsChanged());
        QCOMPARE(form->editorFor("AS02")->x(), 12 + 80);
        QVERIFY(form->editorFor("AI01")->isVisible());
        // The pending row keeps its values.
        QCOMPARE(form->ds1->dataSet()->fieldByName("AS01").asString(), QStringLiteral("typed"));
    });
    QVERIFY(result); // no row saved, but the definitions were opened
    QCOMPARE(value("select count(*) from W_A").toInt(), 0);
}

// Makes the changes in the real definitions dialog instead of by SQL: a new caption for AS50, and
// AS08 switched on.
void TestEntry::fieldButtonLaysTheFormOutAgain()
{
    showAdd(Category::W, [&](EntryForm *form) {
        QVERIFY(form->column("AS50")->label);
        QVERIFY(!form->column("AS08")->editor || !form->column("AS08")->editor->isVisible());
        const bool opened = RunModal<Tfrm_sys_field>(
            [form] { form->btnSet->click(); }, [](Tfrm_sys_field &d) {
                QCOMPARE(d.TableCode, QStringLiteral("W_A"));
                QVERIFY(d.Qry1->locate("SFIELD", "AS50"));
                // tlbAdd is triggered on the located row before a field is set. No save is
                // triggered in this dialog: going on to another row and then leaving by tbExit has
                // to be enough for both changes to arrive.
                d.tlbAdd->trigger();
                d.Qry1->fieldByName("SFIELDNAME1").setValue(QStringLiteral("文件题名"));
                QVERIFY(d.Qry1->locate("SFIELD", "AS08"));
                d.tlbAdd->trigger();
                d.Qry1->fieldByName("IDISPLAY").setValue(1);
                d.tbExit->trigger();
            });
        QVERIFY(opened);
        QCOMPARE(form->column("AS50")->label->text(), QStringLiteral("文件题名"));
        QVERIFY(form->column("AS08")->editor && form->column("AS08")->editor->isVisible());
        QVERIFY(form->columnsChanged());
    });
}

void TestEntry::quickWordButtonOpensItsColumn()
{
    exec("insert into S_EASY(STABLE,SFIELD,SEASY,SVALUE) values('W_A','AS02','bgs','办公室')");
    showAdd(Category::W, [&](EntryForm *form) {
        QString chosen;
        // Starts at -1 so that a dialog that was never read differs from one without words. Both
        // values are copied out because the dialog is checked after it has closed.
        int words = -1;
        const bool opened = RunModal<Tfrm_sys_easy>(
            [form] { form->findChild<QPushButton *>("btnAS02")->click(); }, [&](Tfrm_sys_easy &d) {
                chosen = d.chosenField();
                words = d.Qry1->recordCount();
            });
        QVERIFY(opened);
        QCOMPARE(chosen, QStringLiteral("AS02"));
        QCOMPARE(words, 1);
    });
}

// Supplies main with a QApplication and runs the slots. The moc file has to be included at the end
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
