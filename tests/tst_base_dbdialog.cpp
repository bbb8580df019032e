/*
 * Drives the grid-editor dialogs through their toolbar actions and checks two things apart: the
 * state of Qry1 and the rows that reach the database. init and cleanup hand the database and the
 * data module to StartProgram and StopProgram around each test. Most tests take their dialog from
 * codeDialog, which sets the statement before the show because the show opens the query. Checks
 * through m_db see what was saved, while checks through Qry1 see the dialog's own rows. A test
 * that expects or forbids a message box creates its ScriptedPresenter before the commands run.
 */
#include "core/D_sysname.h"
#include "core/base_dbdialog.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/win_color.h"
#include "db/database_key.h"
#include "scripted_presenter.h"
#include "program_fixture.h"
#include "test_database.h"
#include "widgets/dbgrid.h"

#include <QAction>
#include <QLineEdit>
#include <QToolBar>
#include <QtTest>

// The grid-editor dialog base on a real code table, and the system-name dialog built on it.
class TestBaseDbDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveAndUndoFollowTheState();
    void addEditSaveUndo();
    void deleteAsksFirst();
    void cellEditStartsTheEditAndSaveTakesIt();
    void commandsWithoutTheirConditionDoNothing();
    void gridTitlesKeepTheirFont_data();
    void gridTitlesKeepTheirFont();
    void toolbarTakesTheFormColour();
    void sysNameRowsFollowAccess();
    void sysNameSavesTheTitle();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<Tfrm_base_dbdialog> codeDialog();
};

void TestBaseDbDialog::init()
{
    StartProgram(m_db, m_dm);
}

void TestBaseDbDialog::cleanup()
{
    StopProgram(m_db, m_dm);
}

std::unique_ptr<Tfrm_base_dbdialog> TestBaseDbDialog::codeDialog()
{
    auto d = std::make_unique<Tfrm_base_dbdialog>();
    d->Qry1->setSql("select * from W_AC03 order by AC03ORDER");
    d->show(); // opens the query
    return d;
}

void TestBaseDbDialog::saveAndUndoFollowTheState()
{
    auto d = codeDialog();
    QVERIFY(d->Qry1->isActive());
    QVERIFY(!d->tlbSave->isEnabled() && !d->tlbUndo->isEnabled());
    d->tlbEdit->trigger();
    QVERIFY(d->tlbSave->isEnabled() && d->tlbUndo->isEnabled());
    d->tlbUndo->trigger();
    QVERIFY(!d->tlbSave->isEnabled() && !d->tlbUndo->isEnabled());
}

void TestBaseDbDialog::addEditSaveUndo()
{
    auto d = codeDialog();
    const int before = m_db->scalar("select count(*) from W_AC03").toInt();
    d->tlbAdd->trigger();
    QCOMPARE(d->Qry1->state(), db::DataSetState::Insert);
    d->Qry1->fieldByName("AC03NAME").setValue(QStringLiteral("百年"));
    d->tlbSave->trigger();
    QCOMPARE(m_db->scalar("select count(*) from W_AC03").toInt(), before + 1);
    d->tlbAdd->trigger();
    d->tlbUndo->trigger(); // the new row goes again
    // Counted in the dataset, not the table: the undone row must leave nothing behind, so only the
    // row saved before it is added to the count.
    QCOMPARE(d->Qry1->recordCount(), before + 1);
    // Any row would do, since the check below counts rows by the new name; it relies on no code
    // having that name beforehand.
    d->Qry1->first();
    d->tlbEdit->trigger();
    d->Qry1->fieldByName("AC03NAME").setValue(QStringLiteral("永久保存"));
    d->tlbSave->trigger();
    QCOMPARE(m_db->scalar("select count(*) from W_AC03 where AC03NAME='永久保存'").toInt(), 1);
}

void TestBaseDbDialog::cellEditStartsTheEditAndSaveTakesIt()
{
    auto d = codeDialog();
    // The cell editor is looked up below through the focus widget, so the window has to be on
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    DbGrid *grid = d->dbgrid1;
    const int column = grid->columnByFieldName("AC03NAME")->index();
    const QModelIndex cell = grid->model()->index(0, column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QCOMPARE(d->Qry1->state(), db::DataSetState::Edit); // save and undo apply at once
    QVERIFY(d->tlbSave->isEnabled());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // The text goes into the editor alone and not into the field. The count below can reach 1 only
    // if saving first commits the open cell and then posts the row.
    editor->setText(QStringLiteral("typed in the cell"));
    d->tlbSave->trigger(); // the toolbar takes what the open cell holds
    QCOMPARE(m_db->scalar("select count(*) from W_AC03 where AC03NAME='typed in the cell'").toInt(), 1);

    // Second round: undo has to close the editor and drop its text, so the field reads what the
    // first round saved.
    grid->edit(cell);
    qobject_cast<QLineEdit *>(QApplication::focusWidget())->setText(QStringLiteral("dropped"));
    d->tlbUndo->trigger();
    QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QCOMPARE(d->Qry1->fieldByName("AC03NAME").asString(), QStringLiteral("typed in the cell"));
}

void TestBaseDbDialog::deleteAsksFirst()
{
    ScriptedPresenter boxes;
    auto d = codeDialog();
    const int before = d->Qry1->recordCount();
    // One Cancel is queued for the first delete. The second finds the queue empty and is answered
    // with OK, as the smaller count shows.
    boxes.queueAnswer(MessageAnswer::Cancel);
    d->tlbDel->trigger();
    QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(d->Qry1->recordCount(), before);
    d->tlbDel->trigger(); // OK
    QCOMPARE(d->Qry1->recordCount(), before - 1);
    QCOMPARE(m_db->scalar("select count(*) from W_AC03").toInt(), before - 1);
}

void TestBaseDbDialog::commandsWithoutTheirConditionDoNothing()
{
    ScriptedPresenter boxes;
    m_db->connection().execute("delete from W_AC05");
    // Built by hand instead of by codeDialog, because the first commands must meet a query that is
    // still closed.
    auto d = std::make_unique<Tfrm_base_dbdialog>();
    d->Qry1->setSql("select * from W_AC05");
    d->tlbAdd->trigger(); // closed: nothing
    d->tlbSave->trigger();
    d->show();
    d->tlbDel->trigger(); // no rows: asks nothing
    d->tlbSave->trigger(); // nothing pending
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(d->Qry1->state(), db::DataSetState::Browse);
}

void TestBaseDbDialog::gridTitlesKeepTheirFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("design system font") << QStringLiteral("宋体") << 10;
    QTest::newRow("large installed font") << QStringLiteral("Noto Serif CJK SC") << 18;
}

// The window and the cells follow the system font; the grid's titles and footer stay in
// "微软雅黑" 15 px, in the base and in the dialogs built on it.
void TestBaseDbDialog::gridTitlesKeepTheirFont()
{
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    // Both settings change before the dialogs are constructed. The dialogs are never shown here,
    // so the fonts must be right from construction on.
    Globals().SysFontName = family;
    Globals().SysFontSize = pointSize;
    Tfrm_base_dbdialog base;
    Tfrm_D_sysname sysName;
    // The cast gives both list entries the same pointer type, without which the braced list has no
    // common type to deduce.
    for (Tfrm_base_dbdialog *d : {&base, static_cast<Tfrm_base_dbdialog *>(&sysName)}) {
        QCOMPARE(d->font().family(), family);
        QCOMPARE(d->dbgrid1->font().family(), family);
        QCOMPARE(d->dbgrid1->font().pointSize(), pointSize);
        for (const QFont &f : {d->dbgrid1->titleFont(), d->dbgrid1->footerFont()}) {
            QCOMPARE(f.family(), QStringLiteral("微软雅黑"));
            QCOMPARE(f.pixelSize(), 15);
        }
    }
}

// The opener's form colour fills the whole toolbar strip, not only the window behind it.
void TestBaseDbDialog::toolbarTakesTheFormColour()
{
    auto d = codeDialog();
    d->applyColors(0x00A9DCCB, 0x00EDFAF5);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    const QImage strip = d->tbmain->grab().toImage();
    // Windows colour numbers keep red in the lowest byte: 0x00A9DCCB is red CB, green DC and blue
    // A9.
    const QColor form = fromWinColor(0x00A9DCCB);
    QCOMPARE(QColor(strip.pixel(strip.width() - 4, 4)), form); // beyond the last button
    QCOMPARE(QColor(strip.pixel(strip.width() - 4, strip.height() - 4)), form);
}

void TestBaseDbDialog::sysNameRowsFollowAccess()
{
    Globals().UserRights.irw = 1;
    Globals().UserRights.irn = 1;
    // The two rights set to 1 add one row each to the D_SYS row, which makes the three records
    // below; a right of 2 adds none.
    Globals().UserRights.irz = 2; // only 1 gives a row
    QCOMPARE(Tfrm_D_sysname::rowsStatement(),
             QStringLiteral("select svalue, sname from S_SET where sname='D_SYS' or sname='W_MOD' or sname='N_MOD'"));
    Tfrm_D_sysname d;
    d.show();
    QCOMPARE(d.Qry1->recordCount(), 3);
    QVERIFY(!d.tlbAdd->isVisible() && !d.tlbDel->isEnabled());
    // The statement selects two fields, but the grid shows one.
    QCOMPARE(d.dbgrid1->visibleColumns().size(), 1);
}

void TestBaseDbDialog::sysNameSavesTheTitle()
{
    Tfrm_D_sysname d;
    d.show();
    // The edit works on the current record, so the title's row has to be found first.
    QVERIFY(d.Qry1->locate("sname", "D_SYS"));
    d.tlbEdit->trigger();
    d.Qry1->fieldByName("svalue").setValue(QStringLiteral("市档案馆综合档案系统"));
    d.tlbSave->trigger();
    QCOMPARE(m_db->scalar("select SVALUE from S_SET where SNAME='D_SYS'").toString(),
             QStringLiteral("市档案馆综合档案系统"));
}

QTEST_MAIN(TestBaseDbDialog)
#include "tst_base_dbdialog.moc"
