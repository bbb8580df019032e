/*
 * Drives the template designer as a user would, through its editing calls, mouse and key events,
 * property table and menu commands, and judges the outcome by the template in memory, the file on
 * disk and the pages presented. Most tests copy a form to a temporary path, open a designer on it,
 * edit, then compare. The category window tests insert rows first, then reach the designer through
 * the window's own design command. QtTest wraps each test, and each data row, in init and cleanup,
 * which start and stop the program and swap the global presenter and path chooser.
 */
#include "catalogue/category_window.h"
#include "core/report_services.h"
#include "full_disk.h"
#include "modal_runner.h"
#include "program_fixture.h"
#include "report/report_designer.h"
#include "report/report_document.h"
#include "report/template_io.h"
#include "scripted_presenter.h"

#include "db/query.h"

#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

using namespace report;

// The template designer: its editing commands, undo and redo, the grid, saving, and the
// design commands of the category windows that open it.
class TestReportDesigner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editsSurviveSaveAndReload();
    void undoRedoRestoresEveryStep();
    void mouseMovesAndResizesOnTheGrid_data();
    void mouseMovesAndResizesOnTheGrid();
    void bandHeightFollowsItsLowerEdge();
    void arrowsNudge_data();
    void arrowsNudge();
    void propertyTableEditsTheSelection();
    void failedSaveKeepsTheOldTemplate();
    void closingWithChangesAsks_data();
    void closingWithChangesAsks();
    void designCommandConditions_data();
    void designCommandConditions();
    void newTemplateIsSavedWhereItsPrintCommandReads();
    void designedFormPrints();
    void twoLevelOffersItemFields();
    void screenshot();
    void selectedLineIsPaintedAsALine();
    void selectionLeavesTheOtherElementsAsTheyAre_data();
    void selectionLeavesTheOtherElementsAsTheyAre();

private:
    // Handed as a pair to StartProgram in init and to StopProgram in cleanup; openWindow inserts
    // its rows through m_db, so it works only between the two.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    // Lives as long as the test object, so files copied by one test are still there in the next.
    // Names in it must therefore differ.
    QTemporaryDir m_dir;
    // Documents handed to the report presenter by a preview or a print, in order. init empties it,
    // so a test can count from zero.
    std::vector<report::ReportDocument> m_shown;
    // The handlers that were in place before init; cleanup puts them back so that nothing set for
    // one test outlasts it.
    ReportPresenter m_previousPresenter;
    TemplatePathChooser m_previousChooser;

    QString copyOfForm(const QString &name = QStringLiteral("W_PRINT/W_PRINT3.fr3"));
    std::unique_ptr<TemplateDesigner> designer(const QString &path);
    std::unique_ptr<CategoryWindow> openWindow(Category c, int rows);
};

void TestReportDesigner::init()
{
    // The program is started first, then the user and rights are set on its globals. Both rights
    // are granted here; a test that needs one missing takes it away after this.
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights = UserRights();
    g.UserRights.irprint = 1;
    g.UserRights.irset = 1;
    m_shown.clear();
    // The presenter records the document instead of showing it. It captures this object, so it
    // must be replaced again in cleanup.
    m_previousPresenter = SetReportPresenter([this](const ReportDocument &doc, QWidget *, const QString &) {
        m_shown.push_back(doc);
    });
    m_previousChooser = SetTemplatePathChooser({});
}

void TestReportDesigner::cleanup()
{
    // The handlers go back before the program stops, the reverse of the order in init.
    SetReportPresenter(m_previousPresenter);
    SetTemplatePathChooser(m_previousChooser);
    StopProgram(m_db, m_dm);
}

// Copies a form from the source tree to a path of its own, so that a test may edit and save
// without touching the original. Returns an empty path when the copy fails.
QString TestReportDesigner::copyOfForm(const QString &name)
{
    // The random prefix keeps copies of the same form apart. QFile::copy does not overwrite, so a
    // repeated name would fail.
    const QString path = m_dir.filePath(QString::number(QRandomGenerator::global()->generate()) + QFileInfo(name).fileName());
    if (!QFile::copy(QFINDTESTDATA(QStringLiteral("../templates/") + name), path))
        return {};
    // A copy takes over the permissions of its source. Without this, a read-only source tree would
    // make the save tests fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Opens a designer without a category window. The hooks supply what such a window otherwise would:
// two data fields, and questions and errors routed to the program's message functions, where a
// ScriptedPresenter can count and answer them.
std::unique_ptr<TemplateDesigner> TestReportDesigner::designer(const QString &path)
{
    DesignerHooks hooks;
    // The order matters: screenshot expects AS50 in row 0 of the field list and chooses AS01 in
    // row 1.
    hooks.fields = {{"T", "AS50", QStringLiteral("题名")}, {"T", "AS01", QStringLiteral("文号")}};
    hooks.confirm = [](const QString &q) { return Confirm(q); };
    hooks.showError = [](const QString &m) { ShowError(m); };
    return std::make_unique<TemplateDesigner>(loadTemplate(path), path, hooks);
}

// Opens a category window over the given number of rows, numbered from 1, so 3 rows hold 题名1 to
// 题名3. The rows go in before the window is created. Returns null when the window never appears,
// which callers must check before using it.
std::unique_ptr<CategoryWindow> TestReportDesigner::openWindow(Category c, int rows)
{
    const QString table = QString(categoryPrefix(c)) + QStringLiteral("_A");
    for (int i = 1; i <= rows; ++i)
        m_db->insert(table, {{"AS14", QStringLiteral("W-%1").arg(i)}, {"AS50", QStringLiteral("题名%1").arg(i)},
                             {"AS07", "W001"}, {"AC03", 1}});
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void TestReportDesigner::editsSurviveSaveAndReload()
{
    ScriptedPresenter boxes;
    const QString path = copyOfForm();
    auto d = designer(path);
    d->select({1}, 3); // [T.AS50]
    // Takes x from 95 to 99. The rectangle set next is absolute, so the final x is 97, not 101.
    QVERIFY(d->moveSelectionBy(4, 0));
    QVERIFY(d->setSelectionRect(QRectF(97, 0, 90, 9)));
    QVERIFY(d->setItemProperty("fontSize", 12.0));
    QVERIFY(d->setItemProperty("bold", true));
    QVERIFY(d->setItemProperty("text", QStringLiteral("[T.AS50] ([T.AS01])")));
    // Element 6 comes after element 3, so deleting it leaves the index of the edited title
    // unchanged for the checks below.
    d->select({1}, 6);
    QVERIFY(d->deleteSelection());
    // Adding a band also selects it: the two inserts that follow land in the summary, not in the
    // data band.
    QVERIFY(d->addBand(BandType::Summary));
    QVERIFY(d->insertDataField("T", "AS01"));
    QVERIFY(d->insertElement(ElementType::Barcode, QStringLiteral("[T.AS14]"), BarcodeKind::QrCode));
    // An inserted element becomes the selection, so this moves the barcode and not the field
    // inserted before it.
    QVERIFY(d->setItemProperty("x", 50.0));
    d->select({1});
    QVERIFY(d->setItemProperty("newPagePerRow", true));
    QVERIFY(d->isModified());
    QVERIFY(d->save());
    QVERIFY(!d->isModified());
    QCOMPARE(boxes.count(), 0);

    const Template back = loadTemplate(path);
    // Comparing the written form of both templates covers every property that is stored; the
    // checks below then prove that the edits themselves took effect.
    QCOMPARE(writeTemplate(back), writeTemplate(d->currentTemplate()));
    const Element &title = back.bands[1].elements[3];
    QCOMPARE(title.rect, QRectF(97, 0, 90, 9));
    QVERIFY(title.ownFont);
    QCOMPARE(title.font.size, 12.0);
    QVERIFY(title.font.bold);
    QCOMPARE(title.text, QStringLiteral("[T.AS50] ([T.AS01])"));
    QCOMPARE(back.bands[1].elements.size(), std::size_t(6));
    QVERIFY(back.bands[1].newPagePerRow);
    const Band &summary = back.bands[2];
    QCOMPARE(summary.type, BandType::Summary);
    QCOMPARE(summary.elements.size(), std::size_t(2));
    QCOMPARE(summary.elements[0].text, QStringLiteral("[T.AS01]"));
    QCOMPARE(summary.elements[1].barcode, BarcodeKind::QrCode);
    QCOMPARE(summary.elements[1].rect.x(), 50.0);
}

void TestReportDesigner::undoRedoRestoresEveryStep()
{
    const QString path = copyOfForm();
    auto d = designer(path);
    // One snapshot of the written template per state, the untouched one first. After the seven
    // steps there are eight, and state i is what i steps produce.
    QList<QByteArray> states{writeTemplate(d->currentTemplate())};
    // QVERIFY in here returns from the lambda only. A failed step then adds no snapshot, while the
    // test runs on.
    auto step = [&](bool ok) {
        QVERIFY(ok);
        states << writeTemplate(d->currentTemplate());
    };
    d->select({0}, 0);
    step(d->moveSelectionBy(0, 2));
    step(d->setItemProperty("hAlign", 0));
    step(d->setItemProperty("frame", "LB"));
    step(d->addBand(BandType::Title));
    step(d->insertElement(ElementType::Line));
    step(d->insertVariable(QStringLiteral("PAGE")));
    d->select({1}); // the page header, now behind the title
    step(d->deleteSelection());
    // One undo entry per edit: 7 for 8 snapshots. Selecting between the edits must not add any.
    QCOMPARE(d->undoStack()->count(), states.size() - 1);
    // Starts at the state before the last step, index 6, and goes back to 0. The loop after it
    // replays 1 to 7.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        d->undoStack()->undo();
        QCOMPARE(writeTemplate(d->currentTemplate()), states[i]);
    }
    // Undoing everything reaches the loaded state again, which counts as unmodified even though
    // the redo steps are still there.
    QVERIFY(!d->isModified());
    for (int i = 1; i < int(states.size()); ++i) {
        d->undoStack()->redo();
        QCOMPARE(writeTemplate(d->currentTemplate()), states[i]);
    }
    // An edit that changes nothing is no step.
    const int count = d->undoStack()->count();
    d->select({0});
    // Writes the band's height back to itself, so the count must stay at 7.
    d->setItemProperty("height", d->itemProperty("height"));
    QCOMPARE(d->undoStack()->count(), count);
}

void TestReportDesigner::mouseMovesAndResizesOnTheGrid_data()
{
    QTest::addColumn<bool>("snap");
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QPointF>("dragMm");
    QTest::addColumn<QRectF>("expected");
    // The element starts at (95, 0), 97 × 9 mm.
    QTest::newRow("move onto the grid") << true << false << QPointF(3.3, 1.6) << QRectF(98, 2, 97, 9);
    // Without snapping the drag is kept as it is: 95 + 3.3 = 98.3 and 0 + 1.6 = 1.6. With it, the
    // row above rounds these to 98 and 2.
    QTest::newRow("move freely") << false << false << QPointF(3.3, 1.6) << QRectF(98.3, 1.6, 97, 9);
    // Only the lower right corner moves: 97 - 10.4 = 86.6 becomes 87 wide, and 9 + 2.7 = 11.7
    // becomes 12 high.
    QTest::newRow("resize onto the grid") << true << true << QPointF(-10.4, 2.7) << QRectF(95, 0, 87, 12);
    // 95.3 and 0.2 round back to the start, so this drag must leave the rectangle alone and add no
    // undo step.
    QTest::newRow("small drag stays") << true << false << QPointF(0.3, 0.2) << QRectF(95, 0, 97, 9);
}

void TestReportDesigner::mouseMovesAndResizesOnTheGrid()
{
    QFETCH(bool, snap);
    QFETCH(bool, resize);
    QFETCH(QPointF, dragMm);
    QFETCH(QRectF, expected);
    auto d = designer(copyOfForm());
    d->setSnapToGrid(snap);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    DesignerCanvas *canvas = d->canvas();
    const QRectF area = canvas->elementArea({1}, 3);
    // A resize is grabbed one pixel inside the lower right corner, a move near the middle of the
    // element.
    const QPoint from = resize ? area.bottomRight().toPoint() - QPoint(1, 1) : area.center().toPoint() + QPoint(0, 2);
    // The resize starts on an element already selected. The move leaves selecting to the press,
    // which the checks after it confirm.
    if (resize)
        d->select({1}, 3);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QCOMPARE(d->selectedBand(), BandPath{1});
    QCOMPARE(d->selectedElement(), 3);
    const QPoint to = from + (dragMm * canvas->pxPerMm()).toPoint();
    // Goes through a halfway point, so that the step count at the end also shows that intermediate
    // moves are not recorded one by one.
    QTest::mouseMove(canvas, from + (to - from) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    const QRectF r = d->currentTemplate().bands[1].elements[3].rect;
    const double pixel = 1.0 / canvas->pxPerMm() + 0.05; // a free drag lands within a pixel
    QVERIFY2(std::abs(r.x() - expected.x()) < pixel && std::abs(r.y() - expected.y()) < pixel &&
                 std::abs(r.width() - expected.width()) < pixel && std::abs(r.height() - expected.height()) < pixel,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    // The pixel tolerance above cannot tell a snapped value from one slightly off, so whole
    // millimetres are checked separately.
    if (snap) // on the grid exactly
        for (double v : {r.x(), r.y(), r.width(), r.height()})
            QCOMPARE(v, std::round(v));
    // One drag is one step, or none when nothing moved.
    QCOMPARE(d->undoStack()->count(), r == QRectF(95, 0, 97, 9) ? 0 : 1);
}

void TestReportDesigner::bandHeightFollowsItsLowerEdge()
{
    auto d = designer(copyOfForm());
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    DesignerCanvas *canvas = d->canvas();
    const QRectF area = canvas->bandArea({1});
    const QPoint from(int(area.center().x()), int(area.bottom()));
    // A drag of 5.4 mm would give 14.4 mm. Snapping is not set here, so the expected 14 also
    // relies on it being on by default.
    const QPoint to = from + QPoint(0, int(5.4 * canvas->pxPerMm()));
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    QCOMPARE(d->currentTemplate().bands[1].height, 14.0); // 9 mm and 5 on the grid
    QCOMPARE(d->selectedBand(), BandPath{1});
    d->undoStack()->undo();
    QCOMPARE(d->currentTemplate().bands[1].height, 9.0);
}

void TestReportDesigner::arrowsNudge_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QRectF>("expected");
    // The element starts at (95, 0), 97 × 9 mm.
    QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::NoModifier) << QRectF(96, 0, 97, 9);
    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << QRectF(95, 1, 97, 9);
    // Control makes the step 0.1 mm instead of 1 mm; Shift, in the next two rows, changes the size
    // and leaves the position.
    QTest::newRow("fine left") << int(Qt::Key_Left) << int(Qt::ControlModifier) << QRectF(94.9, 0, 97, 9);
    QTest::newRow("wider") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QRectF(95, 0, 98, 9);
    QTest::newRow("lower") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QRectF(95, 0, 97, 8);
}

void TestReportDesigner::arrowsNudge()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QRectF, expected);
    auto d = designer(copyOfForm());
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->select({1}, 3);
    d->canvas()->setFocus();
    QTest::keyClick(d->canvas(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const QRectF r = d->currentTemplate().bands[1].elements[3].rect;
    // 95 - 0.1 need not equal the literal 94.9 in binary, hence the tolerance. The size changes by
    // whole millimetres and is compared directly.
    QVERIFY(std::abs(r.x() - expected.x()) < 1e-9 && std::abs(r.y() - expected.y()) < 1e-9);
    QCOMPARE(r.size(), expected.size());
    d->undoStack()->undo();
    QCOMPARE(d->currentTemplate().bands[1].elements[3].rect, QRectF(95, 0, 97, 9));
}

void TestReportDesigner::propertyTableEditsTheSelection()
{
    auto d = designer(copyOfForm());
    d->select({1}, 3);
    QTableWidget *table = d->propertyTable();
    // Finds a row by the property key stored in its first column, or gives -1. It holds table by
    // reference, so once table points at the second designer's table further down, the same lambda
    // searches that one.
    auto row = [&](const QString &key) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->data(Qt::UserRole).toString() == key)
                return r;
        return -1;
    };
    QCOMPARE(table->item(row("text"), 1)->text(), QStringLiteral("[T.AS50]"));
    table->item(row("width"), 1)->setText(QStringLiteral("80"));
    // Lets work queued by the edit run before a row is looked up again. Rows are searched anew
    // each time rather than remembered.
    QCoreApplication::processEvents();
    table->item(row("grow"), 1)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    table->item(row("width"), 1)->setText(QStringLiteral("abc")); // not a number: ignored
    QCoreApplication::processEvents();
    // Refers into the designer's own template, so it is taken after the edits and not used past
    // the next one.
    const Element &e = d->currentTemplate().bands[1].elements[3];
    QCOMPARE(e.rect.width(), 80.0);
    QVERIFY(!e.grow);
    // Width and grow make one step each; the rejected "abc" makes none.
    QCOMPARE(d->undoStack()->count(), 2);
    // A band shows its own options; the tree follows the selection.
    d->select({1});
    QVERIFY(row("fillPage") >= 0 && row("newPagePerRow") >= 0 && row("alias") >= 0);
    QCOMPARE(table->item(row("fillPage"), 1)->checkState(), Qt::Checked);
    QCOMPARE(d->tree()->currentItem()->text(0), QStringLiteral("数据区 T"));
    // Choosing in the tree selects there; the alignment list edits the element.
    QTreeWidgetItem *title = d->tree()->findItems(QStringLiteral("归档文件目录"), Qt::MatchExactly | Qt::MatchRecursive, 0).last();
    d->tree()->setCurrentItem(title);
    QCOMPARE(d->selectedBand(), BandPath{0});
    QCOMPARE(d->selectedElement(), 0);
    // The alignment is a combo box set into the cell, not a table item, so it is reached through
    // cellWidget.
    auto *align = qobject_cast<QComboBox *>(table->cellWidget(row("hAlign"), 1));
    QVERIFY(align);
    QCOMPARE(align->currentIndex(), 1);
    align->setCurrentIndex(2);
    // Qt emits activated only when a user chooses an entry, not on setCurrentIndex, so the test
    // emits it itself.
    emit align->activated(2);
    QCoreApplication::processEvents();
    // The mask drops the vertical flags, which share the same value and are not part of this edit.
    QCOMPARE(d->currentTemplate().bands[0].elements[0].align & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // A Code 128 shows whether it holds "·" as "." (the label sheet's does), and changes it.
    auto labels = designer(copyOfForm(QStringLiteral("N_PRINT/N_PRINT4.fr3")));
    labels->select({0}, 1);
    table = labels->propertyTable();
    QVERIFY(row("middleDotAsPeriod") >= 0);
    QCOMPARE(table->item(row("middleDotAsPeriod"), 1)->checkState(), Qt::Checked);
    table->item(row("middleDotAsPeriod"), 1)->setCheckState(Qt::Unchecked);
    QCoreApplication::processEvents();
    QCOMPARE(labels->currentTemplate().bands[0].elements[1].type, ElementType::Barcode);
    QVERIFY(!labels->currentTemplate().bands[0].elements[1].middleDotAsPeriod);
}

void TestReportDesigner::failedSaveKeepsTheOldTemplate()
{
    ScriptedPresenter boxes;
    // A disk that fills up while the template is written: the write fails before the old file
    // is touched.
    const QString path = m_dir.filePath(QString(250, u'a') + QStringLiteral(".fr3"));
    QVERIFY(QFile::copy(QFINDTESTDATA("../templates/W_PRINT/W_PRINT3.fr3"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Read inside a lambda so that the file is closed again before the designer works with it.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    auto d = designer(path);
    d->select({1}, 3);
    d->moveSelectionBy(5, 0);
    {
        const FullDisk full(64);
        // The full disk applies to this block only. If it could not be set up, a failing save
        // would prove nothing, so that is checked first.
        QVERIFY(full.set());
        QVERIFY(!d->save());
    }
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.contains(QStringLiteral("无法保存打印模板文件")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The edit is not lost: the designer still counts as changed after the failed save.
    QVERIFY(d->isModified());
}

void TestReportDesigner::closingWithChangesAsks_data()
{
    QTest::addColumn<bool>("answerSave");
    QTest::newRow("save") << true;
    QTest::newRow("discard") << false;
}

void TestReportDesigner::closingWithChangesAsks()
{
    QFETCH(bool, answerSave);
    ScriptedPresenter boxes;
    // The answer is queued before reject asks. Ok saves and Cancel discards, and the window closes
    // in both cases.
    boxes.queueAnswer(answerSave ? MessageAnswer::Ok : MessageAnswer::Cancel);
    const QString path = copyOfForm();
    auto d = designer(path);
    d->show();
    d->select({1}, 3);
    d->moveSelectionBy(5, 0);
    d->reject();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Confirm);
    QVERIFY(!d->isVisible());
    // The move by 5 takes x from 95 to 100. The file has the new value only when the answer was to
    // save.
    QCOMPARE(loadTemplate(path).bands[1].elements[3].rect.x(), answerSave ? 100.0 : 95.0);
    // Unchanged: closes without a question.
    auto again = designer(path);
    again->show();
    again->reject();
    QCOMPARE(boxes.count(), 1);
}

void TestReportDesigner::designCommandConditions_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("query");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("opens");
    QTest::newRow("right, rows") << Category::W << true << true << 2 << true;
    QTest::newRow("no settings right") << Category::W << false << true << 2 << false;
    QTest::newRow("query without rows") << Category::W << true << true << 0 << false;
    QTest::newRow("no query run") << Category::W << true << false << 2 << false;
    QTest::newRow("two level, volumes") << Category::N << true << true << 1 << true;
    QTest::newRow("two level, no right") << Category::N << false << true << 1 << false;
    QTest::newRow("two level, no volumes") << Category::N << true << true << 0 << false;
}

void TestReportDesigner::designCommandConditions()
{
    QFETCH(Category, category);
    QFETCH(bool, right);
    QFETCH(bool, query);
    QFETCH(int, rows);
    QFETCH(bool, opens);
    ScriptedPresenter boxes;
    // Overrides the right granted by init, which runs again before each data row.
    Globals().UserRights.irset = right ? 1 : 0;
    auto w = openWindow(category, rows);
    QVERIFY(w);
    // Closes the query explicitly, so that only the rows with a query set reach the design command
    // with one run.
    w->Qry1->close();
    if (query)
        w->actDoQuery->trigger();
    // RunModal tells whether a designer appeared while the command ran. The callback is empty
    // because only the opening matters here.
    const bool seen = RunModal<TemplateDesigner>([&] { w->actPrintNSet[2]->trigger(); }, [](TemplateDesigner &) {});
    QCOMPARE(seen, opens);
    QCOMPARE(boxes.count(), 0); // said nothing either way
    w->close();
}

void TestReportDesigner::newTemplateIsSavedWhereItsPrintCommandReads()
{
    ScriptedPresenter boxes;
    QString proposed;
    // Accepts whatever path is proposed and remembers it, so the test can compare it with the path
    // the print command uses.
    SetTemplatePathChooser([&](const QString &p) {
        proposed = p;
        return p;
    });
    const QString expected = PrintTemplatePath(Category::W, 6);
    // The file must not exist yet, or the command would have a template to open and not start a
    // new one.
    QVERIFY(!QFile::exists(expected));
    auto w = openWindow(Category::W, 2);
    QVERIFY(w);
    w->actDoQuery->trigger();
    // A failed check in the callback leaves only the callback, so this stays false unless the
    // whole sequence ran and the save succeeded.
    bool saved = false;
    // Actions count from 0 and form numbers from 1: action 5 belongs to form 6, as action 2 does
    // to form 3.
    QVERIFY(RunModal<TemplateDesigner>([&] { w->actPrintNSet[5]->trigger(); }, [&](TemplateDesigner &d) {
        const Template &t = d.currentTemplate();
        QCOMPARE(t.page.width, 210.0);
        QCOMPARE(t.page.height, 297.0);
        QCOMPARE(t.page.left, 10.0);
        QCOMPARE(t.page.bottom, 10.0);
        // The size is in points: 13 pixels at 96 per inch are 9.75 points.
        QCOMPARE(t.font.size * 96 / 72, 13.0);
        QVERIFY(t.bands.empty());
        // This refusal accounts for the single message counted at the end.
        QVERIFY(!d.insertElement(ElementType::Text)); // no band yet: said
        QVERIFY(d.addBand(BandType::Data));
        QCOMPARE(d.currentTemplate().bands[0].alias, QStringLiteral("T"));
        QVERIFY(d.insertDataField("T", "AS50"));
        saved = d.save();
    }));
    QVERIFY(saved);
    QCOMPARE(proposed, expected);
    QCOMPARE(boxes.count(), 1); // the missing band
    QCOMPARE(loadTemplate(expected).bands[0].elements[0].text, QStringLiteral("[T.AS50]"));
    w->close();
}

void TestReportDesigner::designedFormPrints()
{
    // 归档文件目录 in a W window: a column moved, the unit name added, a preview, a save;
    // the print command then prints the changed form.
    ScriptedPresenter boxes;
    // QFile::copy creates no folders, so the target folder has to exist first.
    QDir().mkpath(Globals().AppDir + QStringLiteral("/W_PRINT"));
    const QString path = PrintTemplatePath(Category::W, 3);
    QVERIFY(QFile::copy(QFINDTESTDATA("../templates/W_PRINT/W_PRINT3.fr3"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    auto w = openWindow(Category::W, 3);
    QVERIFY(w);
    w->actDoQuery->trigger();
    QStringList captions;
    QVERIFY(RunModal<TemplateDesigner>([&] { w->actPrintNSet[2]->trigger(); }, [&](TemplateDesigner &d) {
        for (const DesignerField &f : w->designerFields())
            captions << f.caption;
        // Narrows the title column from 97 to 80 mm; the zero move before it leaves the position
        // as it was.
        d.select({1}, 3);
        d.moveSelectionBy(0, 0);
        d.setSelectionRect(QRectF(95, 0, 80, 9));
        // With the page header selected, the new text goes there, and the two properties set after
        // it apply to the new text.
        d.select({0});
        d.insertElement(ElementType::Text, QStringLiteral("单位名称: 市档案馆"));
        d.setItemProperty("y", 6.0);
        d.setItemProperty("width", 80.0);
        // The preview comes before the save, so the first recorded document is made from the
        // unsaved edits. The second comes from the print command after the designer has closed.
        d.preview();
        d.save();
    }));
    QVERIFY(captions.contains(QStringLiteral("题名")));
    QCOMPARE(m_shown.size(), std::size_t(1));
    QVERIFY(m_shown[0].pageTexts(0).contains(QStringLiteral("单位名称: 市档案馆")));
    QVERIFY(m_shown[0].pageTexts(0).contains(QStringLiteral("题名2")));
    w->actPrintN[2]->trigger();
    QCOMPARE(m_shown.size(), std::size_t(2));
    QVERIFY(m_shown[1].pageTexts(0).contains(QStringLiteral("单位名称: 市档案馆")));
    QCOMPARE(loadTemplate(path).bands[1].elements[3].rect.width(), 80.0);
    QCOMPARE(boxes.count(), 0);
    w->close();
}

void TestReportDesigner::twoLevelOffersItemFields()
{
    auto w = openWindow(Category::N, 1);
    QVERIFY(w);
    QStringList aliases;
    // Collects each alias once, in the order of first appearance, so the comparison also fixes
    // that TA comes before TB.
    for (const DesignerField &f : w->designerFields())
        if (!aliases.contains(f.alias))
            aliases << f.alias;
    QCOMPARE(aliases, (QStringList{"TA", "TB"}));
    w->close();
}

void TestReportDesigner::screenshot()
{
    auto d = designer(copyOfForm());
    d->resize(1400, 900);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->select({1}, 3);
    const QImage shot = d->grab().toImage();
    QVERIFY(!shot.isNull());
    shot.save(QDir::tempPath() + QStringLiteral("/report_designer.png"));
    // The data-field list shows the captions with the names the template uses.
    QString listed;
    // Has to be registered before the command is triggered, since the dialog is handled while the
    // command is still running.
    OnNextModal([&](QWidget *dialog) {
        auto *list = dialog->findChild<QListWidget *>();
        listed = list->item(0)->text();
        // Chooses the second field, so the element added at the end of the selected band must read
        // [T.AS01].
        list->setCurrentRow(1);
        dialog->grab().save(QDir::tempPath() + QStringLiteral("/report_designer_fields.png"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    d->actField->trigger();
    QCOMPARE(listed, QStringLiteral("题名    [T.AS50]"));
    QCOMPARE(d->currentTemplate().bands[1].elements.back().text, QStringLiteral("[T.AS01]"));
    // The selected element's canvas area lies inside its band's area.
    QVERIFY(d->canvas()->bandArea({1}).contains(d->canvas()->elementArea({1}, 3)));
}

// The rule under a heading of the cover, selected: the rule still shows as a thin dark line
// with the selection marked around it and at its ends, not covered by a blue bar.
void TestReportDesigner::selectedLineIsPaintedAsALine()
{
    auto d = designer(copyOfForm(QStringLiteral("W_PRINT/W_PRINT5.fr3")));
    d->resize(1400, 900);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->select({0}, 3); // the line under 全宗名称
    QCOMPARE(d->currentTemplate().bands[0].elements[3].type, ElementType::Line);
    const QRectF line = d->canvas()->elementArea({0}, 3);
    QVERIFY(line.height() < 1 && line.width() > 100);
    const QImage canvas = d->canvas()->grab().toImage();
    // Writes a cut-out of the picture for viewing, only when the variable names a folder.
    if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); !dump.isEmpty())
        canvas.copy(line.toAlignedRect().adjusted(-40, -40, 40, 40)).save(dump + QStringLiteral("/designer-line.png"));
    auto isBlue = [](QColor c) { return c.blue() > 150 && c.red() < 120; };
    // Pure blue has a grey value of only 39, well under 110, so blue has to be excluded or the
    // selection colour would pass for the line.
    auto isDark = [](QColor c) { return qGray(c.rgb()) < 110 && !(c.blue() > 150 && c.red() < 120); };
    // Across the line's middle: dark where the line is, no blue band over or beside it.
    const int x = int(line.center().x());
    int dark = 0, blue = 0;
    // Looks at five pixels in one column, from two above the line to two below. Canvas coordinates
    // index the picture directly, which assumes a device pixel ratio of 1.
    for (int y = int(line.top()) - 2; y <= int(line.top()) + 2; ++y) {
        dark += isDark(canvas.pixelColor(x, y));
        blue += isBlue(canvas.pixelColor(x, y));
    }
    QVERIFY(dark >= 1);
    QCOMPARE(blue, 0);
    // The selection shows: marks at both ends.
    bool startMarked = false, endMarked = false;
    // Searches a square of 9 by 9 pixels around each end, so the test does not depend on the exact
    // shape or place of the marks.
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            startMarked |= isBlue(canvas.pixelColor(int(line.left()) + dx, int(line.top()) + dy));
            endMarked |= isBlue(canvas.pixelColor(int(line.right()) + dx, int(line.top()) + dy));
        }
    QVERIFY(startMarked);
    QVERIFY(endMarked);
}

void TestReportDesigner::selectionLeavesTheOtherElementsAsTheyAre_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("归档文件目录, its page heading") << "W_PRINT/W_PRINT3.fr3";
    QTest::newRow("案卷封面") << "N_PRINT/N_PRINT3.fr3";
}

// Whichever element of the first band is selected, every other text of the band without a
// frame shows its text on white, not the selection's colour.
void TestReportDesigner::selectionLeavesTheOtherElementsAsTheyAre()
{
    QFETCH(QString, form);
    auto d = designer(copyOfForm(form));
    d->resize(1400, 900);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Refers into the designer's template. It stays usable through the loops because they only
    // select and never edit.
    const Band &band = d->currentTemplate().bands[0];
    auto isBlue = [](QColor c) { return c.blue() > 150 && c.red() < 120; };
    auto isDark = [&](QColor c) { return qGray(c.rgb()) < 110 && !isBlue(c); };
    int checked = 0;
    // Selects elements of every type in turn, lines and images included; only the texts are then
    // examined.
    for (int selected = 0; selected < int(band.elements.size()); ++selected) {
        d->select({0}, selected);
        const QImage canvas = d->canvas()->grab().toImage();
        // The selection's own marks lie within a few pixels of its area.
        const QRectF marked = d->canvas()->elementArea({0}, selected).adjusted(-6, -6, 6, 6);
        for (int i = 0; i < int(band.elements.size()); ++i) {
            const Element &e = band.elements[std::size_t(i)];
            if (i == selected || e.type != ElementType::Text || e.frame.any() || e.text.isEmpty())
                continue;
            // Drawn in by two pixels so that the outline of the element does not count as its
            // content.
            const QRect area = d->canvas()->elementArea({0}, i).toAlignedRect().adjusted(2, 2, -2, -2);
            int pixels = 0, blue = 0, dark = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (marked.contains(QPointF(x, y)))
                        continue;
                    const QColor c = canvas.pixelColor(x, y);
                    ++pixels;
                    blue += isBlue(c);
                    dark += isDark(c);
                }
            // Nothing is left to judge when the marks of the selection cover the whole text, or
            // when the area is too small.
            if (pixels == 0)
                continue;
            const QString what = QStringLiteral("%1 with %2 selected").arg(e.text, elementDisplayName(band.elements[std::size_t(selected)], selected));
            // Up to a fiftieth may be blue: 20 of 1000 pixels. Below 50 pixels the integer
            // division gives 0 and none may be. The picture is saved before the checks because a
            // failing QVERIFY2 leaves the function.
            if (blue > pixels / 50 || dark == 0) {
                if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); !dump.isEmpty())
                    canvas.save(dump + QStringLiteral("/designer-selection.png"));
            }
            QVERIFY2(blue <= pixels / 50, qPrintable(what));
            QVERIFY2(dark > 0, qPrintable(what));
            ++checked;
        }
    }
    // Without this the test would pass even if every text had been skipped.
    QVERIFY(checked > 0);
}

// Creates the QApplication that widgets need, then runs the slots. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestReportDesigner)
#include "tst_report_designer.moc"
