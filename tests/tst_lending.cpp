/*
 * Tests lending end to end: real dialogs and windows are driven over a database that is set up
 * before each data row, and the outcome is then read back with SQL, from the grids and from
 * captured printouts. Helpers put records, items and loans straight into the tables, while lend
 * and giveBack go through the dialogs and therefore also exercise the status update. Modal dialogs
 * block the call that opens them, so a driver has to be armed before the command is triggered.
 * Today is a replaceable clock, fixed at 2024-05-10, on which the expected dates and reminder
 * limits rest.
 */
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "core/lending_services.h"
#include "core/report_services.h"
#include "scoped_report_presenter.h"
#include "formstate/form_state_storage.h"
#include "report/report_document.h"
#include "report/report_painter.h"
#include "db/dates.h"
#include "db/query.h"
#include "lending/borrow_add.h"
#include "lending/borrow_edit.h"
#include "lending/borrow_info.h"
#include "lending/borrow_ledger.h"
#include "lending/borrow_remind.h"
#include "local_time_zone.h"
#include "longest_values.h"
#include "opener_look.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "settings/sys_coldisplay.h"
#include "test_database.h"
#include "widgets/db_combo_box.h"
#include "widgets/db_date_time_picker.h"
#include "widgets/db_edit.h"
#include "widgets/dbgrid.h"
#include "user_input.h"
#include "window_driver.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// The lending dialogs take ids as text, while the insert helpers return them as numbers, so calls
// that open a dialog pass ids through here.
QString key(qint64 k)
{
    return QString::number(k);
}

// The borrowers of the rows of a data set, in its order.
QStringList borrowers(db::Query &q)
{
    QStringList list;
    // A query that is not open gives an empty list, the same result as an open query without rows.
    // A test that must tell the two apart has to check isActive itself, as historyNewestFirst does
    // for a record without loans.
    if (!q.isActive())
        return list;
    for (int row = 0; row < q.recordCount(); ++row)
        list << q.valueAt(row, q.fieldIndex(QStringLiteral("SUSER"))).toString();
    return list;
}

} // namespace

// Lending: the status rule, the lend and return dialogs, the history, the reminder and the
// ledgers of both shapes, on a real database.
class TestLending : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each data row, not just around each function. The tests
    // depend on that: many count a whole loan table or read its one row without a where clause.
    void init();
    void cleanup();

    void statusRule_data();
    void statusRule();
    void twoOpenLoansKeepTheRecordLent();
    void lendShowsTheStatusInTheOpenersDataSet();
    void lendChecks_data();
    void lendChecks();
    void lendSavesOncePerOpening();
    void closingWithoutSavingLeavesNoLoan();
    void failedLendRollsBackAndKeepsTheEntries();
    void returnChecks();
    void failedReturnRollsBack();
    void historyNewestFirst();
    void historyShowsEveryColumnWhole_data();
    void historyShowsEveryColumnWhole();
    void reminderBounds();
    void reminderColumnsByPosition();
    void lendingDatesUnderFarTimeZones_data();
    void lendingDatesUnderFarTimeZones();
    void ledgerConditions_data();
    void ledgerConditions();
    void ledgerClassification();
    void ledgerBadNumberRunsNoQuery();
    void ledgerReturnRunsTheQueryAgain();
    void ledgerDeleteRunsTheQueryAgain();
    void ledgerCommandsOfTheShapes();
    void ledgerPrinting();
    void ledgerPrintoutFitsColumnsToTheirTexts();
    void ledgerPrintoutKeepsValuesWhole_data();
    void ledgerPrintoutKeepsValuesWhole();
    void ledgerPrintoutFitsThePaper_data();
    void ledgerPrintoutFitsThePaper();
    void ledgerStoredLayout_data();
    void ledgerStoredLayout();
    void storedLayoutLeavesTheLookToTheOpener_data();
    void storedLayoutLeavesTheLookToTheOpener();
    void ledgerPanelLayout_data();
    void ledgerPanelLayout();
    void ledgerPanelWithFewRows();

    void singleLevelWindowCommands();
    void twoLevelWindowCommands();

private:
    qint64 addRecord(Category c, const QVariantMap &values = {});
    qint64 addItem(Category c, qint64 volume, const QVariantMap &values = {});
    // State 1 is an open loan and 2 a returned one. A loan added this way does not change the
    // status of the record or item, so a status seen later comes from a dialog and not from the
    // setup.
    qint64 addLoan(Category c, qint64 lent, const QString &borrower, const QDate &start, const QVariant &due,
                   int state = 1);
    QVariant statusCode(Category c, const QString &name);
    QVariant statusOf(Category c, qint64 lent);
    void setStatusCaption(Category c, const QString &caption);
    // Lends through the dialog; true when the save went through.
    bool lend(Category c, qint64 lent, db::Query *recordQuery, const QString &borrower,
              const QDate &start = QDate(2024, 5, 10), const QDate &due = QDate());
    bool giveBack(Category c, qint64 loan, const QDate &returned = QDate(2024, 5, 20));
    // Returned loans of a record (item), borrowed a day apart back from 2026-12-05, due
    // 2027-01-04, back on 2026-12-28, with the aim and the remark of each.
    void addReturnedLoans(Category c, qint64 lent, int count, const QString &borrower, const QString &aim,
                          const std::function<QString(int)> &remark);
    // The ledger's printout as "打印" shows it after "执行查询" over `loans` loans; written
    // to TOLM_REPORT_DUMP as `name` when that is set.
    std::optional<report::ReportDocument> printedLedger(Category c, int loans, const QString &name);

    // Both members reach the same database: rows inserted through m_db are read by queries on
    // m_dm->conPublic. As m_dm is declared second it is destroyed first, so it does not outlive
    // the database object if cleanup has not released them already.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
};

void TestLending::init()
{
    // The program is started before the globals are set, as the user and the rights below are
    // assigned to the running program's state. The rights start from a default UserRights, so a
    // right left over from an earlier test does not carry over; the lending right is then switched
    // on alone.
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    g.UserRights = UserRights();
    g.UserRights.irborrow = 1;
    // A fixed moment makes default borrow dates and reminder limits predictable. It is 2024-05-10,
    // day serial 45422, and the expected dates across the tests are chosen around it. A test that
    // needs another hour sets the clock again after this, as the time zone test does.
    SetLendingClock([] { return QDateTime(QDate(2024, 5, 10), QTime(10, 0)); });
}

void TestLending::cleanup()
{
    // The clock is global state, so the test's function is taken away here; otherwise it would
    // stay in force after the test that set it.
    SetLendingClock({});
    StopProgram(m_db, m_dm);
}

qint64 TestLending::addRecord(Category c, const QVariantMap &values)
{
    // Without values the record still gets a title, so the insert names at least one column. When
    // a caller passes values, nothing is added: a test that gives just AC10 has a record whose
    // AS01 stays null.
    QVariantMap v = values;
    if (v.isEmpty())
        v.insert(QStringLiteral("AS01"), QStringLiteral("档案"));
    return m_db->insert(QString(categoryPrefix(c)) + QStringLiteral("_A"), v);
}

qint64 TestLending::addItem(Category c, qint64 volume, const QVariantMap &values)
{
    QVariantMap v = values;
    // Written after the caller's values are copied, so the volume given as argument wins over an
    // AIID in the map. AIID is what ties the item to its volume.
    v.insert(QStringLiteral("AIID"), volume);
    return m_db->insert(QString(categoryPrefix(c)) + QStringLiteral("_B"), v);
}

qint64 TestLending::addLoan(Category c, qint64 lent, const QString &borrower, const QDate &start, const QVariant &due,
                            int state)
{
    // LoanShape turns the category into table and column names, so the same code serves loans of
    // records (W_aborrow) and of items (N_Bborrow). In both tables AIID holds the id of what is
    // lent: the record's id for W, the item's id for N.
    const LoanShape shape(c);
    QVariantMap v{{QStringLiteral("AIID"), lent},
                  {QStringLiteral("SUSER"), borrower},
                  {QStringLiteral("ISTATE"), state},
                  {QStringLiteral("DSDATE"), db::toDaySerial(start)}};
    // An invalid variant leaves DEDATE out, so the column is null and the loan has no due date.
    // Pass QVariant() for that, because a variant made from a null QDate still counts as valid. A
    // date becomes a whole day serial; other values are taken as a serial already, which allows a
    // time of day: 2024-05-10 15:30 is about 45422.65.
    if (due.isValid())
        v.insert(QStringLiteral("DEDATE"), due.typeId() == QMetaType::QDate ? db::toDaySerial(due.toDate()) : due.toDouble());
    // A returned loan gets a return date three days after the borrow date, so one borrowed on
    // 2024-03-01 shows 2024-03-04 as returned. historyNewestFirst checks exactly that value.
    if (state == 2)
        v.insert(QStringLiteral("DSJEDATE"), db::toDaySerial(start.addDays(3)));
    return m_db->insert(shape.loanTable(), v);
}

void TestLending::addReturnedLoans(Category c, qint64 lent, int count, const QString &borrower, const QString &aim,
                                   const std::function<QString(int)> &remark)
{
    const LoanShape shape(c);
    for (int i = 0; i < count; ++i) {
        // Going back a day per loan gives each row its own borrow date: with 30 loans they run
        // from 2026-12-05 down to 2026-11-06. Due and return dates are the same in all rows. State
        // 2 makes addLoan write its own return date first, which the update below replaces.
        const qint64 loan = addLoan(c, lent, borrower, QDate(2026, 12, 5).addDays(-i), QDate(2027, 1, 4), 2);
        m_db->connection().execute(QStringLiteral("update %1 set SAIM=:aim, SREMARK=:remark, DSJEDATE=:back where IID=:iid")
                                       .arg(shape.loanTable()),
                                   {{QStringLiteral("aim"), aim},
                                    {QStringLiteral("remark"), remark(i)},
                                    {QStringLiteral("back"), db::toDaySerial(QDate(2026, 12, 28))},
                                    {QStringLiteral("iid"), loan}});
    }
}

std::optional<report::ReportDocument> TestLending::printedLedger(Category c, int loans, const QString &name)
{
    std::optional<report::ReportDocument> printed;
    // The presenter receives the document in place of a preview and keeps a copy in printed. It
    // has to exist before the print button is pressed and stays in force until this function
    // returns.
    const ScopedReportPresenter presenter([&](const report::ReportDocument &doc, QWidget *, const QString &) {
        printed = doc;
    });
    Tfrm_borrow_ledger w(c);
    w.show();
    // The buttons are pressed with mouse events, so the window must be on screen first. If it does
    // not appear, or the query finds another number of rows than expected, nothing is printed and
    // the caller gets an empty optional, which its QVERIFY reports.
    if (!QTest::qWaitForWindowExposed(&w))
        return std::nullopt;
    QTest::mouseClick(w.btnDoQuery, Qt::LeftButton);
    if (w.Qry1->recordCount() == loans)
        ClickToolButton(w.tlbPrint);
    if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); printed && !dump.isEmpty()) {
        QDir().mkpath(dump);
        report::writePdf(*printed, QDir(dump).filePath(name));
    }
    return printed;
}

QVariant TestLending::statusCode(Category c, const QString &name)
{
    const LoanShape shape(c);
    // The list table holds the code in the status column and its text in a column of the same name
    // with NAME added, so for W the query compares AC10NAME and returns AC10. Tests compare codes
    // obtained here with statusOf instead of fixed numbers.
    return m_db->scalar(QStringLiteral("select %1 from %2 where %1NAME=:n").arg(shape.statusColumn(), shape.statusList()),
                        {{QStringLiteral("n"), name}});
}

QVariant TestLending::statusOf(Category c, qint64 lent)
{
    const LoanShape shape(c);
    return m_db->scalar(QStringLiteral("select %1 from %2 where %3=:k").arg(shape.statusColumn(), shape.lentTable(), shape.keyColumn()),
                        {{QStringLiteral("k"), lent}});
}

void TestLending::setStatusCaption(Category c, const QString &caption)
{
    const LoanShape shape(c);
    CategoryCache &cache = Globals().cache(c);
    // Records and items have separate caption lists, so the shape picks the list. The column's
    // position comes from genericColumnIndex and the caption is changed in the cache alone; the
    // dialogs opened afterwards must see it there, so call this before lending.
    auto &captions = shape.items() ? cache.CaptionsB : cache.Captions;
    captions[std::size_t(genericColumnIndex(shape.level(), shape.statusColumn()))] = caption;
}

bool TestLending::lend(Category c, qint64 lent, db::Query *recordQuery, const QString &borrower, const QDate &start,
                       const QDate &due)
{
    // recordQuery is the opener's data set that should show the new status at once, or null when
    // there is none to update. The status in the database is written in both cases.
    Tfrm_borrowadd dialog(c, key(lent), recordQuery);
    dialog.show();
    dialog.dbedUser->setValue(borrower);
    dialog.dbtpStart->setDate(start);
    dialog.dbtpEnd->setDate(due);
    dialog.btnSaveClick();
    // The save button is the sign of success: a finished save disables it, while a refused or
    // failed one leaves it enabled for another try. It has to be read before the dialog is closed.
    // Messages are not looked at here, so tests that care about them keep a ScriptedPresenter of
    // their own.
    const bool saved = !dialog.btnSave->isEnabled();
    dialog.close();
    return saved;
}

bool TestLending::giveBack(Category c, qint64 loan, const QDate &returned)
{
    // Works like lend: the return date is the one entry made, and the disabled save button tells
    // that the return went through. The loan's id is the key here, not the id of the record or
    // item that lend takes.
    Tfrm_borrowedit dialog(c, key(loan), QString());
    dialog.show();
    dialog.dbtpsjEnd->setDate(returned);
    dialog.btnSaveClick();
    const bool saved = !dialog.btnSave->isEnabled();
    dialog.close();
    return saved;
}

// --- status rule --------------------------------------------------------------------------

void TestLending::statusRule_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("lentEntry"); // the status list has an entry "借出"
    QTest::addColumn<bool>("ruleApplies");
    // Each row pairs a caption for the status column with whether the list still has 借出. The
    // caption must match 借阅状态 exactly, so one trailing blank is enough to switch the rule off. The
    // row without the entry keeps the right caption, which separates the two conditions.
    QTest::newRow("W rule on") << Category::W << "借阅状态" << true << true;
    QTest::newRow("Z rule on") << Category::Z << "借阅状态" << true << true;
    QTest::newRow("W trailing blank") << Category::W << "借阅状态 " << true << false;
    QTest::newRow("W other caption") << Category::W << "状态" << true << false;
    QTest::newRow("W no entry 借出") << Category::W << "借阅状态" << false << false;
    QTest::newRow("N item rule on") << Category::N << "借阅状态" << true << true;
    QTest::newRow("O item other caption") << Category::O << "代码10" << true << false;
}

void TestLending::statusRule()
{
    QFETCH(Category, category);
    QFETCH(QString, caption);
    QFETCH(bool, lentEntry);
    QFETCH(bool, ruleApplies);
    ScriptedPresenter boxes;
    const LoanShape shape(category);
    setStatusCaption(category, caption);
    if (!lentEntry)
        m_db->connection().execute(QStringLiteral("delete from %1 where %2NAME='借出'").arg(shape.statusList(), shape.statusColumn()));

    const QVariant before = QStringLiteral("原状态");
    qint64 volume = 0, lent = 0;
    if (shape.items()) {
        // The status starts at 99, so a status that was left alone can be told from one that was
        // written. For item categories the volume gets 99 as well, which lets the last check prove
        // that lending an item does not reach up to its volume.
        volume = addRecord(category, {{QStringLiteral("AC10"), 99}});
        lent = addItem(category, volume, {{QStringLiteral("BC10"), 99}});
    } else {
        lent = addRecord(category, {{QStringLiteral("AC10"), 99}});
    }

    QVERIFY(lend(category, lent, nullptr, QStringLiteral("张三")));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from %1 where AIID=:k and ISTATE=1").arg(shape.loanTable()),
                          {{QStringLiteral("k"), lent}}).toInt(), 1);
    // The loan itself is saved in all rows; the rule decides about the status alone. With the rule
    // on, 99 turns into the code of 借出. With another caption, or without that entry in the list,
    // it stays 99, and no message box appears.
    QCOMPARE(statusOf(category, lent), ruleApplies ? statusCode(category, QStringLiteral("借出")) : QVariant(qint64(99)));

    const qint64 loan = m_db->scalar(QStringLiteral("select max(IID) from %1").arg(shape.loanTable())).toLongLong();
    QVERIFY(giveBack(category, loan));
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from %1 where IID=:i").arg(shape.loanTable()),
                          {{QStringLiteral("i"), loan}}).toInt(), 2);
    // Returning depends on the caption but not on the entry 借出, which is why ruleApplies is not
    // used here. In the row without that entry, lending leaves 99 in place, yet the return still
    // writes the code of 正常.
    QCOMPARE(statusOf(category, lent),
             caption == QStringLiteral("借阅状态") ? statusCode(category, QStringLiteral("正常")) : QVariant(qint64(99)));
    if (shape.items()) // the volume is never touched
        QCOMPARE(m_db->scalar(QStringLiteral("select AC10 from %1_A where AIID=:k").arg(shape.prefix()),
                              {{QStringLiteral("k"), volume}}), QVariant(qint64(99)));
    QCOMPARE(boxes.count(), 0);
}

void TestLending::twoOpenLoansKeepTheRecordLent()
{
    const qint64 record = addRecord(Category::W);
    QVERIFY(lend(Category::W, record, nullptr, QStringLiteral("甲")));
    QVERIFY(lend(Category::W, record, nullptr, QStringLiteral("乙")));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow where AIID=:k and ISTATE=1"),
                          {{QStringLiteral("k"), record}}).toInt(), 2);
    // Both loans were made through the dialog one after the other, so the lowest IID is 甲's and
    // the highest 乙's. After the first return one loan with ISTATE 1 is left and the record must
    // still count as lent; the status changes back with the second.
    const qint64 first = m_db->scalar(QStringLiteral("select min(IID) from W_aborrow")).toLongLong();
    const qint64 second = m_db->scalar(QStringLiteral("select max(IID) from W_aborrow")).toLongLong();

    QVERIFY(giveBack(Category::W, first));
    QCOMPARE(statusOf(Category::W, record), statusCode(Category::W, QStringLiteral("借出")));
    QVERIFY(giveBack(Category::W, second));
    QCOMPARE(statusOf(Category::W, record), statusCode(Category::W, QStringLiteral("正常")));
}

void TestLending::lendShowsTheStatusInTheOpenersDataSet()
{
    const qint64 other = addRecord(Category::W);
    const qint64 record = addRecord(Category::W);
    db::Query window(&m_dm->conPublic);
    QVERIFY(OpenQuery(window, QStringLiteral("select * from W_A order by AIID")));
    // The data set has to stand on the lent record, since the dialog writes the status into the
    // current row. That row then shows the new code without the query being run again, and the set
    // is back in browse state, so no half-finished edit is left to the opener.
    QVERIFY(window.locate(QStringLiteral("AIID"), record));

    QVERIFY(lend(Category::W, record, &window, QStringLiteral("张三")));
    QCOMPARE(window.state(), db::DataSetState::Browse);
    QCOMPARE(window.fieldByName(QStringLiteral("AC10")).value(), statusCode(Category::W, QStringLiteral("借出")));
    // The neighbouring row is still null, which proves that the status went into the current row
    // and not into the first. The cursor is left on this other row on purpose, as the next step
    // needs a data set that stands elsewhere.
    window.first();
    QCOMPARE(window.fieldByName(QStringLiteral("AIID")).value().toLongLong(), other);
    QVERIFY(window.fieldByName(QStringLiteral("AC10")).isNull());

    // A data set standing on another row is left alone; the database has the status anyway.
    QVERIFY(lend(Category::W, other, nullptr, QStringLiteral("李四")));
    QVERIFY(lend(Category::W, record, &window, QStringLiteral("王五")));
    QVERIFY(window.fieldByName(QStringLiteral("AC10")).isNull());
}

void TestLending::lendChecks_data()
{
    QTest::addColumn<QString>("borrower");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("message"); // empty when the loan is saved
    QTest::addColumn<int>("kind");
    // Rows with an empty message expect a saved loan, and their kind of 0 is not compared. The due
    // date may equal the borrow date but not precede it: 05-10 with 05-10 is saved, 05-10 with
    // 05-09 is refused. With the borrow date cleared there is nothing to compare, so a due date of
    // 05-01 is accepted.
    QTest::newRow("no borrower") << "" << QDate(2024, 5, 10) << QDate() << "借阅人不能为空!" << int(MessageKind::Warning);
    QTest::newRow("blanks are a borrower") << "   " << QDate(2024, 5, 10) << QDate() << "" << 0;
    QTest::newRow("due before start") << "张三" << QDate(2024, 5, 10) << QDate(2024, 5, 9)
                                      << "您录入的归还日期小于借阅日期！" << int(MessageKind::Info);
    QTest::newRow("due on the start day") << "张三" << QDate(2024, 5, 10) << QDate(2024, 5, 10) << "" << 0;
    QTest::newRow("no due date") << "张三" << QDate(2024, 5, 10) << QDate() << "" << 0;
    QTest::newRow("start cleared") << "张三" << QDate() << QDate(2024, 5, 1) << "" << 0;
}

void TestLending::lendChecks()
{
    QFETCH(QString, borrower);
    QFETCH(QDate, start);
    QFETCH(QDate, due);
    QFETCH(QString, message);
    QFETCH(int, kind);
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);

    Tfrm_borrowadd dialog(Category::W, key(record), nullptr);
    dialog.show();
    // Focus is checked further down, and QApplication::focusWidget gives a widget of the active
    // window, so the dialog must be active and not merely shown.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The borrow date starts as today, the state as lent, nothing else.
    QCOMPARE(dialog.dbtpStart->date(), QDate(2024, 5, 10));
    QCOMPARE(dialog.Qry1->fieldByName(QStringLiteral("ISTATE")).asInteger(), 1);
    QVERIFY(dialog.dbedUser->text().isEmpty());
    QVERIFY(dialog.dbtpEnd->date().isNull());

    dialog.dbedUser->setValue(borrower);
    dialog.dbtpStart->setDate(start);
    dialog.dbtpEnd->setDate(due);
    // Focus is moved away from the borrower first. If the borrower is then found focused after the
    // refused save, the check itself put it there.
    dialog.dbedRemark->setFocus();
    dialog.btnSaveClick();

    const int rows = m_db->scalar(QStringLiteral("select count(*) from W_aborrow")).toInt();
    if (message.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rows, 1);
        QCOMPARE(m_db->scalar(QStringLiteral("select SUSER from W_aborrow")).toString(), borrower);
        // A cleared date must reach the table as null rather than as some serial. Comparing null
        // with null covers both directions: a date that was typed is stored, and one that was
        // cleared is not.
        QCOMPARE(m_db->scalar(QStringLiteral("select DEDATE from W_aborrow")).isNull(), due.isNull());
        QCOMPARE(m_db->scalar(QStringLiteral("select DSDATE from W_aborrow")).isNull(), start.isNull());
        QCOMPARE(m_db->scalar(QStringLiteral("select AIID from W_aborrow")).toLongLong(), record);
    } else {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(int(boxes.last().kind), kind);
        QCOMPARE(rows, 0);
        QVERIFY(dialog.btnSave->isEnabled());
        if (borrower.isEmpty())
            QCOMPARE(QApplication::focusWidget(), dialog.dbedUser);
    }
}

void TestLending::lendSavesOncePerOpening()
{
    const qint64 record = addRecord(Category::W);
    Tfrm_borrowadd dialog(Category::W, key(record), nullptr);
    dialog.show();
    dialog.dbedUser->setValue(QStringLiteral("张三"));
    dialog.btnSaveClick();
    QVERIFY(!dialog.btnSave->isEnabled());
    dialog.btnSaveClick(); // a second press does nothing
    dialog.close();
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow")).toInt(), 1);
    // A record with an open loan is lent again without a word.
    QVERIFY(lend(Category::W, record, nullptr, QStringLiteral("李四")));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow where ISTATE=1")).toInt(), 2);
}

void TestLending::closingWithoutSavingLeavesNoLoan()
{
    const qint64 record = addRecord(Category::W);
    {
        // The inner block destroys the dialog before the table is counted, so a row written while
        // closing or during destruction would be noticed as well. That Qry1 is no longer editing
        // shows that the pending loan was dropped when the dialog closed.
        Tfrm_borrowadd dialog(Category::W, key(record), nullptr);
        dialog.show();
        dialog.dbedUser->setValue(QStringLiteral("张三"));
        dialog.btnCloseClick();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.Qry1->isEditing());
    }
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow")).toInt(), 0);
    // The record was added without a status, so null means that opening and abandoning the dialog
    // wrote nothing to it.
    QVERIFY(statusOf(Category::W, record).isNull());
}

void TestLending::failedLendRollsBackAndKeepsTheEntries()
{
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W, {{QStringLiteral("AC10"), 99}});
    db::Query window(&m_dm->conPublic);
    QVERIFY(OpenQuery(window, QStringLiteral("select * from W_A")));
    // The trigger refuses updates of W_A, so the loan's own insert can pass while the status
    // update fails. Zero loans afterwards therefore means that both writes belong to one
    // transaction. Its text is sought in the message box to show that the database's reason
    // reaches the user.
    m_db->connection().execute(QStringLiteral(
        "create trigger fail_status before update on W_A begin select raise(abort, '状态不能修改'); end"));

    Tfrm_borrowadd dialog(Category::W, key(record), &window);
    dialog.show();
    dialog.dbedUser->setValue(QStringLiteral("张三"));
    dialog.btnSaveClick();

    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.contains(QStringLiteral("状态不能修改")));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow")).toInt(), 0);
    QCOMPARE(statusOf(Category::W, record), QVariant(qint64(99)));
    // The opener's data set must be undone too: back in browse state and showing 99, not the code
    // of 借出 that the rolled-back save would have given it.
    QCOMPARE(window.state(), db::DataSetState::Browse);
    QCOMPARE(window.fieldByName(QStringLiteral("AC10")).value(), QVariant(qint64(99)));
    // The dialog stays with what was typed, ready for another try.
    QVERIFY(dialog.btnSave->isEnabled());
    QCOMPARE(dialog.dbedUser->text(), QStringLiteral("张三"));

    // The same dialog is used again with nothing retyped. One loan in the table proves that the
    // failed attempt left no row behind and that the second press saved the borrower who was kept
    // in the field.
    m_db->connection().execute(QStringLiteral("drop trigger fail_status"));
    dialog.btnSaveClick();
    QVERIFY(!dialog.btnSave->isEnabled());
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_aborrow")).toInt(), 1);
    QCOMPARE(window.fieldByName(QStringLiteral("AC10")).value(), statusCode(Category::W, QStringLiteral("借出")));
}

void TestLending::returnChecks()
{
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);
    const qint64 loan = addLoan(Category::W, record, QStringLiteral("张三"), QDate(2024, 5, 1), QDate(2024, 5, 9));
    m_db->connection().execute(QStringLiteral("update W_aborrow set SAIM='查阅', SREMARK='原备注'"));

    // The dialog gets the loan's id and the record's id, in that order. The return date starts
    // empty and has no default, unlike the borrow date in the lend dialog, so the first save below
    // must be refused.
    Tfrm_borrowedit dialog(Category::W, key(loan), key(record));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The loan as lent, shown and not editable.
    QCOMPARE(dialog.dbedUser->text(), QStringLiteral("张三"));
    QCOMPARE(dialog.dbedAim->text(), QStringLiteral("查阅"));
    QCOMPARE(dialog.dbtpStart->date(), QDate(2024, 5, 1));
    QCOMPARE(dialog.dbtpEnd->date(), QDate(2024, 5, 9));
    QVERIFY(dialog.dbedUser->isReadOnly() && dialog.dbtpEnd->isReadOnly());
    QCOMPARE(dialog.dbedRemark->text(), QStringLiteral("原备注"));
    QVERIFY(dialog.dbtpsjEnd->date().isNull());

    dialog.btnSaveClick();
    // One warning, focus on the missing date and a state still at 1: the check runs before
    // anything is written. The button stays usable, and the same dialog then saves once the date
    // is given.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("实际归还日期不能为空!"));
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(QApplication::focusWidget(), dialog.dbtpsjEnd);
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from W_aborrow")).toInt(), 1);

    // A return date before the borrow date is taken as it is; the remark may change.
    dialog.dbtpsjEnd->setDate(QDate(2024, 4, 30));
    dialog.dbedRemark->setValue(QStringLiteral("已归还"));
    dialog.btnSaveClick();
    QVERIFY(!dialog.btnSave->isEnabled());
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from W_aborrow")).toInt(), 2);
    QCOMPARE(m_db->scalar(QStringLiteral("select DSJEDATE from W_aborrow")).toDouble(), db::toDaySerial(QDate(2024, 4, 30)));
    QCOMPARE(m_db->scalar(QStringLiteral("select SREMARK from W_aborrow")).toString(), QStringLiteral("已归还"));

    // Closing after typing a date without saving leaves the loan open.
    const qint64 open = addLoan(Category::W, record, QStringLiteral("李四"), QDate(2024, 5, 2), QVariant());
    {
        Tfrm_borrowedit again(Category::W, key(open), key(record));
        again.show();
        again.dbtpsjEnd->setDate(QDate(2024, 5, 3));
        again.btnCloseClick();
    }
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from W_aborrow where IID=:i"), {{QStringLiteral("i"), open}}).toInt(), 1);
}

void TestLending::failedReturnRollsBack()
{
    ScriptedPresenter boxes;
    const qint64 volume = addRecord(Category::N);
    const qint64 item = addItem(Category::N, volume);
    // The item is lent before the trigger is created, because lending updates N_B as well and
    // would be refused by it. The same path as in the failed lend is tested here for items, where
    // the status is on the item's table.
    QVERIFY(lend(Category::N, item, nullptr, QStringLiteral("张三")));
    const qint64 loan = m_db->scalar(QStringLiteral("select IID from N_Bborrow")).toLongLong();
    m_db->connection().execute(QStringLiteral(
        "create trigger fail_status before update on N_B begin select raise(abort, '状态不能修改'); end"));

    Tfrm_borrowedit dialog(Category::N, key(loan), key(item));
    dialog.show();
    dialog.dbtpsjEnd->setDate(QDate(2024, 5, 12));
    dialog.btnSaveClick();
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.last().text.contains(QStringLiteral("状态不能修改")));
    // The loan row and the item must both be as before the attempt: state 1, no return date,
    // status 借出. The typed date stays in the dialog, so the second press after the trigger is
    // dropped completes the return without new input.
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from N_Bborrow")).toInt(), 1);
    QVERIFY(m_db->scalar(QStringLiteral("select DSJEDATE from N_Bborrow")).isNull());
    QCOMPARE(statusOf(Category::N, item), statusCode(Category::N, QStringLiteral("借出")));
    QVERIFY(dialog.btnSave->isEnabled());
    QCOMPARE(dialog.dbtpsjEnd->date(), QDate(2024, 5, 12));

    m_db->connection().execute(QStringLiteral("drop trigger fail_status"));
    dialog.btnSaveClick();
    QCOMPARE(m_db->scalar(QStringLiteral("select ISTATE from N_Bborrow")).toInt(), 2);
    QCOMPARE(statusOf(Category::N, item), statusCode(Category::N, QStringLiteral("正常")));
}

// --- history --------------------------------------------------------------------------------

void TestLending::historyNewestFirst()
{
    const qint64 record = addRecord(Category::W);
    const qint64 never = addRecord(Category::W);
    // Two loans share 2024-03-01 to force the tie to be settled by id: 三 was inserted after 二 and
    // so comes first. The loan for never + 100 has the same date but another AIID, and it must
    // appear in neither history.
    addLoan(Category::W, record, QStringLiteral("一"), QDate(2024, 1, 5), QVariant(), 2);
    addLoan(Category::W, record, QStringLiteral("二"), QDate(2024, 3, 1), QVariant(), 1);
    addLoan(Category::W, record, QStringLiteral("三"), QDate(2024, 3, 1), QVariant(), 2);
    addLoan(Category::W, never + 100, QStringLiteral("别的"), QDate(2024, 3, 1), QVariant(), 1);

    Tfrm_borrowinfo dialog(Category::W, key(record));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("文件借阅历史记录"));
    // Newest first; equal borrow dates by the loan's id, the later one first.
    QCOMPARE(borrowers(*dialog.Qry1), (QStringList{QStringLiteral("三"), QStringLiteral("二"), QStringLiteral("一")}));
    // Rows count from the newest loan, so row 1 is 二, still open, and row 2 is 一. Column 4 of row
    // 0 is the return date that addLoan set to three days after 2024-03-01.
    QCOMPARE(dialog.dbgrid1->displayText(1, 6), QStringLiteral("借阅"));
    QCOMPARE(dialog.dbgrid1->displayText(0, 6), QStringLiteral("归还"));
    QCOMPARE(dialog.dbgrid1->displayText(2, 2), QStringLiteral("2024-01-05"));
    QCOMPARE(dialog.dbgrid1->displayText(0, 4), QStringLiteral("2024-03-04"));
    dialog.close();

    Tfrm_borrowinfo empty(Category::W, key(never));
    empty.show();
    QVERIFY(empty.Qry1->isActive());
    QCOMPARE(empty.Qry1->recordCount(), 0);
}

void TestLending::historyShowsEveryColumnWhole_data()
{
    QTest::addColumn<Category>("category");
    QTest::newRow("W record") << Category::W;
    QTest::newRow("N item") << Category::N;
}

// "历史" of a record or item lent often enough to need the scroll bar: every title whole
// ("实际归还日期" too), and the state column beside the scroll bar, not behind it.
void TestLending::historyShowsEveryColumnWhole()
{
    // For N the loans hang on an item and the window's lower data set must hold that one item,
    // since the history command works on the current item there. For W the record itself is lent
    // and there is no second data set to check.
    QFETCH(Category, category);
    const qint64 record = addRecord(category);
    const qint64 lent = isTwoLevel(category) ? addItem(category, record) : record;
    for (int i = 0; i < 30; ++i)
        addLoan(category, lent, QStringLiteral("借阅人%1").arg(i), QDate(2024, 1, 1).addDays(7 * i),
                QDate(2024, 1, 15).addDays(7 * i), i % 3 == 0 ? 1 : 2);

    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(category));
    w->setPanelScreenWidth(1366);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (auto *two = qobject_cast<TwoLevelWindow *>(w.get()))
        QCOMPARE(two->Qry2->recordCount(), 1);
    // What the window shows, looked at while it is open and checked once it has closed.
    int rows = -1;
    bool scrollBar = false;
    QStringList cut, hidden;
    // The history is modal and trigger returns when it has closed, so the driver measures it while
    // it is open and then closes it. The lambda only collects values; they are compared after the
    // dialog is gone, where a failed check ends the test function itself. If the dialog is not the
    // expected one, rows stays -1.
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *window) {
        auto *info = qobject_cast<Tfrm_borrowinfo *>(window);
        if (info && QTest::qWaitForWindowExposed(info)) {
            DbGrid *grid = info->dbgrid1;
            rows = info->Qry1->recordCount();
            scrollBar = grid->verticalScrollBar()->isVisible();
            const QFontMetrics titles(grid->titleFont());
            const QFontMetrics cells(grid->font());
            for (DbGridColumn *column : grid->columns()) {
                // The title's text room: the cell less its margins of 4 on each side.
                if (titles.horizontalAdvance(column->title()) > column->width() - 8)
                    cut << column->title();
                // The pick list holds the texts that stand for codes, such as the two states. All
                // of them are measured, not just those in view, with a room of the column width
                // less 6. Titles are measured in the title font, as it may be wider than the
                // cells' font.
                for (const QString &name : column->pickList())
                    if (cells.horizontalAdvance(name) > column->width() - 6)
                        cut << name;
                // A column counts as hidden when its right edge passes the viewport. The viewport
                // excludes the visible scroll bar, so a last column running behind the bar is
                // caught; scrollBar is checked as well, because without a bar this would prove
                // nothing.
                if (grid->columnViewportPosition(column->index()) + column->width() > grid->viewport()->width())
                    hidden << column->title();
            }
        }
        window->close();
    });
    w->actBorrowInfo->trigger();
    QVERIFY(driver.acted());
    QCOMPARE(rows, 30);
    QVERIFY(scrollBar);
    QCOMPARE(hidden, QStringList());
    QCOMPARE(cut, QStringList());
}

// --- reminder -------------------------------------------------------------------------------

void TestLending::reminderBounds()
{
    // Today is 2024-05-10 (the test clock).
    const qint64 record = addRecord(Category::W);
    const qint64 gone = addRecord(Category::W);
    // The due dates sit on both sides of each limit. The afternoon loan has serial 45422.65, so a
    // plain comparison with today's 45422 would miss it, while in7 is due on 05-17, the last day
    // shown, and in8 one day past it.
    addLoan(Category::W, record, QStringLiteral("overdue"), QDate(2024, 5, 1), QDate(2024, 5, 9));
    addLoan(Category::W, record, QStringLiteral("today"), QDate(2024, 5, 1), QDate(2024, 5, 10));
    addLoan(Category::W, record, QStringLiteral("today-afternoon"), QDate(2024, 5, 1),
            db::toDaySerial(QDateTime(QDate(2024, 5, 10), QTime(15, 30))));
    addLoan(Category::W, record, QStringLiteral("in7"), QDate(2024, 5, 1), QDate(2024, 5, 17));
    addLoan(Category::W, record, QStringLiteral("in8"), QDate(2024, 5, 1), QDate(2024, 5, 18));
    addLoan(Category::W, record, QStringLiteral("returned"), QDate(2024, 4, 1), QDate(2024, 5, 1), 2);
    addLoan(Category::W, record, QStringLiteral("no-due"), QDate(2024, 4, 1), QVariant());
    // This loan is overdue and open, so nothing but the missing record can keep it off the pages.
    // The record is deleted directly in the table, which leaves its loan row behind.
    addLoan(Category::W, gone, QStringLiteral("deleted-record"), QDate(2024, 4, 1), QDate(2024, 5, 9));
    addLoan(Category::Z, addRecord(Category::Z), QStringLiteral("other-category"), QDate(2024, 4, 1), QDate(2024, 5, 9));
    m_db->connection().execute(QStringLiteral("delete from W_A where AIID=:k"), {{QStringLiteral("k"), gone}});

    Tfrm_borrowremind w(Category::W);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("借阅提醒"));
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet2);
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("今天到期的"));
    QCOMPARE(borrowers(*w.Qry1),
             (QStringList{QStringLiteral("overdue"), QStringLiteral("today"), QStringLiteral("today-afternoon")}));
    QCOMPARE(borrowers(*w.Qry2), (QStringList{QStringLiteral("overdue"), QStringLiteral("today"),
                                              QStringLiteral("today-afternoon"), QStringLiteral("in7")}));
    // The record's columns with the category's captions and code names; state as "借出".
    QCOMPARE(w.dbgrid1->columnCount(), 45);
    QCOMPARE(w.dbgrid1->column(6)->title(), QStringLiteral("状态"));
    QCOMPARE(w.dbgrid1->displayText(0, 6), QStringLiteral("借出"));
    QCOMPARE(w.dbgrid1->column(7)->title(), Globals().cache(Category::W).Captions[0]);
}

void TestLending::reminderColumnsByPosition()
{
    addLoan(Category::W, addRecord(Category::W), QStringLiteral("a"), QDate(2024, 5, 1), QDate(2024, 5, 9));
    {
        Tfrm_borrowremind w(Category::W);
        w.show();
        // Hide "归还日期" (position 3) from the second page: gone on both pages.
        QTimer::singleShot(0, [] {
            QWidget *chooser = QApplication::activeModalWidget();
            QVERIFY(chooser);
            auto *list = chooser->findChild<QListWidget *>();
            QVERIFY(list);
            list->item(3)->setCheckState(Qt::Unchecked);
            QPushButton *ok = chooser->findChild<QPushButton *>(QStringLiteral("btnok"));
            QVERIFY(ok);
            ok->click();
        });
        w.mui1Click();
        QVERIFY(!w.dbgrid1->column(3)->isVisible());
        QVERIFY(!w.dbgrid2->column(3)->isVisible());
        QVERIFY(w.dbgrid2->column(2)->isVisible());
        w.close();
    }
    // A second window is built after the first has been closed and destroyed, so the hidden column
    // can come from the stored layout alone. Position 3 is hidden on both pages again, though it
    // was chosen once.
    Tfrm_borrowremind again(Category::W);
    again.show();
    QVERIFY(!again.dbgrid1->column(3)->isVisible());
    QVERIFY(!again.dbgrid2->column(3)->isVisible());
}

void TestLending::lendingDatesUnderFarTimeZones_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QTime>("clock"); // the clerk's time of day on 2024-05-10
    // The zones lie at the two ends of the range, with an hour just after and just before
    // midnight, so a detour through UTC would land on a neighbouring day. In zone names of the
    // form Etc/GMT the sign is reversed: Etc/GMT+12 is twelve hours behind UTC. At +14, half past
    // midnight on 05-10 is still 05-09 in UTC.
    QTest::newRow("+14, just after midnight") << QByteArray("Pacific/Kiritimati") << QTime(0, 30);
    QTest::newRow("+14, just before midnight") << QByteArray("Pacific/Kiritimati") << QTime(23, 30);
    QTest::newRow("-12, just after midnight") << QByteArray("Etc/GMT+12") << QTime(0, 30);
    QTest::newRow("-12, just before midnight") << QByteArray("Etc/GMT+12") << QTime(23, 30);
}

void TestLending::lendingDatesUnderFarTimeZones()
{
    // Today is the clerk's own date, whatever the zone and the hour; a stored date is a day
    // of the calendar, which no zone moves, even one whose clocks skipped it (Kiritimati went
    // from 1994-12-30 to 1995-01-01).
    QFETCH(QByteArray, zone);
    QFETCH(QTime, clock);
    // The object stays in scope to the end of the test, so all dialogs and queries below run under
    // this zone. The clock is set afterwards, as its local date and time are meant to be those of
    // the zone.
    const LocalTimeZone local(zone);
    QVERIFY(local.known());
    SetLendingClock([clock] { return QDateTime(QDate(2024, 5, 10), clock); });
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);
    {
        Tfrm_borrowadd dialog(Category::W, key(record), nullptr);
        dialog.show();
        QCOMPARE(dialog.dbtpStart->date(), QDate(2024, 5, 10));
        dialog.dbedUser->setValue(QStringLiteral("张三"));
        dialog.dbtpEnd->setDate(QDate(2024, 5, 20));
        dialog.btnSaveClick();
        QVERIFY(!dialog.btnSave->isEnabled());
    }
    // Whole numbers are expected: 45422 is 2024-05-10, 45432 is 05-20, and the return on 05-12
    // gives 45424 below. A shift through UTC would show up as a fraction or as a neighbouring
    // number such as 45421.
    QCOMPARE(m_db->scalar(QStringLiteral("select DSDATE from W_aborrow")).toDouble(), 45422.0);
    QCOMPARE(m_db->scalar(QStringLiteral("select DEDATE from W_aborrow")).toDouble(), 45432.0);
    const qint64 loan = m_db->scalar(QStringLiteral("select IID from W_aborrow")).toLongLong();
    const qint64 skipped = addLoan(Category::W, record, QStringLiteral("李四"), QDate(1994, 12, 31), QDate(1994, 12, 31));
    // Reads the dates back through a new dialog, so they travel from the stored serial to the
    // picker. The pair holds copies of the dates, which stay valid after the dialog is destroyed
    // on return.
    const auto shownDates = [&](qint64 iid) {
        Tfrm_borrowedit dialog(Category::W, key(iid), key(record));
        dialog.show();
        return std::pair{dialog.dbtpStart->date(), dialog.dbtpEnd->date()};
    };
    QCOMPARE(shownDates(loan), std::pair(QDate(2024, 5, 10), QDate(2024, 5, 20)));
    QCOMPARE(shownDates(skipped), std::pair(QDate(1994, 12, 31), QDate(1994, 12, 31)));
    QVERIFY(giveBack(Category::W, loan, QDate(2024, 5, 12)));
    QCOMPARE(m_db->scalar(QStringLiteral("select DSJEDATE from W_aborrow where IID=:i"), {{QStringLiteral("i"), loan}})
                 .toDouble(),
             45424.0);

    // The reminder: what is due by today, and within the week after it.
    addLoan(Category::W, record, QStringLiteral("today"), QDate(2024, 5, 1), QDate(2024, 5, 10));
    addLoan(Category::W, record, QStringLiteral("tomorrow"), QDate(2024, 5, 1), QDate(2024, 5, 11));
    addLoan(Category::W, record, QStringLiteral("in7"), QDate(2024, 5, 1), QDate(2024, 5, 17));
    addLoan(Category::W, record, QStringLiteral("in8"), QDate(2024, 5, 1), QDate(2024, 5, 18));
    Tfrm_borrowremind w(Category::W);
    w.show();
    // 李四's loan was due in 1994 and is still open, so it is overdue on both pages. 张三's loan is
    // missing because it was returned above, although its due date of 05-20 would also have been
    // too late for either page.
    QCOMPARE(borrowers(*w.Qry1), (QStringList{QStringLiteral("李四"), QStringLiteral("today")}));
    QCOMPARE(borrowers(*w.Qry2), (QStringList{QStringLiteral("李四"), QStringLiteral("today"),
                                              QStringLiteral("tomorrow"), QStringLiteral("in7")}));
    const int due = w.dbgrid1->columnByFieldName(QStringLiteral("DEDATE"))->index();
    QCOMPARE(w.dbgrid1->displayText(0, due), QStringLiteral("1994-12-31"));
    QCOMPARE(w.dbgrid1->displayText(1, due), QStringLiteral("2024-05-10"));
    QCOMPARE(boxes.count(), 0);
}

// --- ledgers --------------------------------------------------------------------------------

void TestLending::ledgerConditions_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("filters"); // "control=value;…"; dates as yyyy-MM-dd
    QTest::addColumn<QStringList>("expected");
    const Category W = Category::W, N = Category::N;
    QTest::newRow("empty panel") << W << "" << QStringList{"张三", "李四", "王五"};
    // The quote tests that typed text is bound and not pasted into the statement: O'Brien would
    // otherwise end the string early. The attachment name scan'1 does the same for the file names.
    QTest::newRow("quote") << W << "dbedAS01=O'Brien" << QStringList{"张三"};
    // A typed % or _ is bound like any text and matches as LIKE does, as in the category window.
    QTest::newRow("percent") << W << "dbedAS01=0%" << QStringList{"李四"};
    QTest::newRow("percent alone") << W << "dbedAS01=%" << QStringList{"张三", "李四", "王五"};
    QTest::newRow("chinese part") << W << "dbedAS01=普通" << QStringList{"王五"};
    QTest::newRow("AS03 contains") << W << "dbedAS03=3" << QStringList{"张三"};
    // AS14 is compared as a whole and without wildcards: the full number finds 张三 but not 李四's
    // WS-2024-0011, and the part 2024 finds nothing. BS14 of the items is searched by part
    // instead, so 001 finds N-001-05.
    QTest::newRow("AS14 whole") << W << "dbedAS14=WS-2024-001" << QStringList{"张三"};
    QTest::newRow("AS14 part") << W << "dbedAS14=2024" << QStringList{};
    QTest::newRow("integer") << W << "dbedAI01=5" << QStringList{"张三"};
    QTest::newRow("code") << W << "dbcbAC01=2" << QStringList{"李四"};
    QTest::newRow("record date to") << W << "dbdteAD01=2023-12-31" << QStringList{"张三"};
    QTest::newRow("lent") << W << "dbcbState=1" << QStringList{"张三", "王五"};
    QTest::newRow("returned") << W << "dbcbState=2" << QStringList{"李四"};
    QTest::newRow("borrower trimmed") << W << "dbeduser=  李 " << QStringList{"李四"};
    // Both ends of a date range include their own day. From 05-05 gives the loans of 05-05 and
    // 05-10, up to 05-05 gives those of 05-01 and 05-05, and both together leave just 李四, borrowed
    // on that very day.
    QTest::newRow("borrowed from") << W << "dbtpStart1=2024-05-05" << QStringList{"李四", "王五"};
    QTest::newRow("borrowed to") << W << "dbtpStart2=2024-05-05" << QStringList{"张三", "李四"};
    QTest::newRow("borrowed on") << W << "dbtpStart1=2024-05-05;dbtpStart2=2024-05-05" << QStringList{"李四"};
    QTest::newRow("due from, no due date never matches") << W << "dbtpEnd1=2024-05-15" << QStringList{"王五"};
    QTest::newRow("due to") << W << "dbtpEnd2=2024-05-10" << QStringList{"张三"};
    QTest::newRow("attachment name") << W << "dbedbinname=scan'1" << QStringList{"张三"};
    QTest::newRow("attachment name without match") << W << "dbedbinname=nothing" << QStringList{};
    QTest::newRow("items: empty panel") << N << "" << QStringList{"甲", "乙"};
    QTest::newRow("items: BS14 part") << N << "dbedBS14=001" << QStringList{"甲"};
    // A lone percent sign matches any text but not a null. Item 甲 has no BS01 and drops out,
    // whereas all three records of W have a title and stay in the row for the percent sign alone.
    QTest::newRow("items: percent") << N << "dbedBS01=%" << QStringList{"乙"};
    QTest::newRow("items: state") << N << "dbcbState=2" << QStringList{"乙"};
    QTest::newRow("items: borrower") << N << "dbeduser=甲" << QStringList{"甲"};
}

void TestLending::ledgerConditions()
{
    QFETCH(Category, category);
    QFETCH(QString, filters);
    QFETCH(QStringList, expected);
    ScriptedPresenter boxes;

    // Records of W and their loans; one loan of a record that no longer exists.
    const qint64 r1 = addRecord(Category::W, {{QStringLiteral("AS01"), QStringLiteral("O'Brien档案")},
                                              {QStringLiteral("AS03"), QStringLiteral("盒3号")},
                                              {QStringLiteral("AS14"), QStringLiteral("WS-2024-001")},
                                              {QStringLiteral("AI01"), 5},
                                              {QStringLiteral("AD01"), db::toDaySerial(QDate(2023, 12, 31))}});
    const qint64 r2 = addRecord(Category::W, {{QStringLiteral("AS01"), QStringLiteral("完成100%")},
                                              {QStringLiteral("AS14"), QStringLiteral("WS-2024-0011")},
                                              {QStringLiteral("AC01"), 2}});
    const qint64 r3 = addRecord(Category::W, {{QStringLiteral("AS01"), QStringLiteral("普通文件")}});
    addLoan(Category::W, r1, QStringLiteral("张三"), QDate(2024, 5, 1), QDate(2024, 5, 10));
    addLoan(Category::W, r2, QStringLiteral("李四"), QDate(2024, 5, 5), QVariant(), 2);
    addLoan(Category::W, r3, QStringLiteral("王五"), QDate(2024, 5, 10), QDate(2024, 5, 20));
    // This loan was borrowed on 05-02 and is open, so it would satisfy several filters, yet 赵六
    // appears in no expected list. The ledger joins loans with their records, and without a record
    // the loan has no row.
    addLoan(Category::W, r3 + 50, QStringLiteral("赵六"), QDate(2024, 5, 2), QDate(2024, 5, 3));
    m_db->insert(QStringLiteral("W_BIN"), {{QStringLiteral("IFID"), r1}, {QStringLiteral("SFILENAME"), QStringLiteral("scan'1.jpg")}});
    // Items of N.
    const qint64 volume = addRecord(Category::N);
    const qint64 i1 = addItem(Category::N, volume, {{QStringLiteral("BS14"), QStringLiteral("N-001-05")}});
    const qint64 i2 = addItem(Category::N, volume, {{QStringLiteral("BS01"), QStringLiteral("说明100%")}});
    addLoan(Category::N, i1, QStringLiteral("甲"), QDate(2024, 5, 1), QDate(2024, 5, 10));
    addLoan(Category::N, i2, QStringLiteral("乙"), QDate(2024, 5, 2), QVariant(), 2);

    Tfrm_borrow_ledger w(category);
    w.setPanelScreenWidth(1366);
    w.show();
    for (const QString &filter : filters.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The name ends at the first equals sign and the value is all that follows, so a value may
        // contain further equals signs. Controls are looked up by object name inside the query
        // panel, and QVERIFY2 reports a misspelt name instead of letting the filter be skipped.
        const QString name = filter.section(QLatin1Char('='), 0, 0);
        const QString value = filter.section(QLatin1Char('='), 1);
        QWidget *control = w.pnlQuery->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        if (auto *edit = qobject_cast<DbEdit *>(control))
            edit->setValue(value);
        else if (auto *combo = qobject_cast<DbComboBox *>(control))
            combo->setValue(value);
        else if (auto *picker = qobject_cast<DbDateTimePicker *>(control))
            picker->setDate(QDate::fromString(value, Qt::ISODate));
    }
    w.actDoQuery->trigger();
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(borrowers(*w.Qry1), expected);
    QCOMPARE(w.stbMain->panelText(0), QStringLiteral("符合查询条件的记录共有%1条").arg(expected.size()));
}

void TestLending::ledgerClassification()
{
    m_db->insert(QStringLiteral("Z_AS15"), {{QStringLiteral("AS15"), QStringLiteral("1101")}, {QStringLiteral("AS15NAME"), QStringLiteral("文件")}});
    // The three loans have classes 11, 1101 and 12, where 1101 lies below 11. Choosing 11 must
    // therefore give a and b, which shows that a class includes its subclasses, while 12 stays
    // out.
    addLoan(Category::Z, addRecord(Category::Z, {{QStringLiteral("AS15"), QStringLiteral("11")}}), QStringLiteral("a"), QDate(2024, 5, 1), QVariant());
    addLoan(Category::Z, addRecord(Category::Z, {{QStringLiteral("AS15"), QStringLiteral("1101")}}), QStringLiteral("b"), QDate(2024, 5, 2), QVariant());
    addLoan(Category::Z, addRecord(Category::Z, {{QStringLiteral("AS15"), QStringLiteral("12")}}), QStringLiteral("c"), QDate(2024, 5, 3), QVariant());

    // A new ledger is built for each call, so the changed class restriction further down takes
    // effect and no earlier choice lingers in the panel. The value set is a code; choosing by name
    // is tested separately with typed text.
    auto run = [&](const QString &chosen) {
        Tfrm_borrow_ledger w(Category::Z);
        w.setPanelScreenWidth(1366);
        w.show();
        w.queryPanel->dbcbAS15->setValue(chosen);
        w.actDoQuery->trigger();
        return borrowers(*w.Qry1);
    };
    QCOMPARE(run(QStringLiteral("00")), (QStringList{"a", "b", "c"}));
    QCOMPARE(run(QStringLiteral("11")), (QStringList{"a", "b"}));
    QCOMPARE(run(QString()), (QStringList{"a", "b", "c"}));
    {
        // Each class by its path, as the category window names it: typed as a clerk types it.
        Tfrm_borrow_ledger w(Category::Z);
        w.setPanelScreenWidth(1366);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Each entry is the class path, a tab and the code. The path joins the parents' names with
        // a dot, so 1101 appears as 综合类.文件, and that is the text to type.
        QCOMPARE(w.queryPanel->dbcbAS15->items().mid(0, 3),
                 (QStringList{"全部\t00", "综合类\t11", "综合类.文件\t1101"}));
        w.queryPanel->dbcbAS15->setFocus();
        TypeText(w.queryPanel->dbcbAS15, QStringLiteral("综合类.文件"));
        QTest::mouseClick(w.btnDoQuery, Qt::LeftButton);
        QCOMPARE(borrowers(*w.Qry1), QStringList{"b"});
        QCOMPARE(w.dbgrid1->displayText(0, w.dbgrid1->columnByFieldName(QStringLiteral("AS15"))->index()),
                 QStringLiteral("综合类.文件"));
    }
    // A user restricted to some classes sees only their loans, also with an empty panel.
    Globals().AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'1101','12'");
    QCOMPARE(run(QString()), (QStringList{"b", "c"}));
    {
        Tfrm_borrow_ledger w(Category::Z);
        w.ensureCreated();
        // A class whose parent the user may not see is still named by its real parents.
        QCOMPARE(w.queryPanel->dbcbAS15->items(), (QStringList{"综合类.文件\t1101", "党群类\t12"}));
        // The grid names the class instead of its code.
        DbGridColumn *as15 = w.dbgrid1->columnByFieldName(QStringLiteral("AS15"));
        QCOMPARE(as15->pickText(QStringLiteral("12")), QStringLiteral("党群类"));
        QCOMPARE(as15->pickText(QStringLiteral("1101")), QStringLiteral("综合类.文件"));
    }
}

void TestLending::ledgerBadNumberRunsNoQuery()
{
    ScriptedPresenter boxes;
    addLoan(Category::W, addRecord(Category::W), QStringLiteral("a"), QDate(2024, 5, 1), QVariant());
    Tfrm_borrow_ledger w(Category::W);
    w.show();
    QCOMPARE(w.Qry1->recordCount(), 1);
    w.queryPanel->edit(genericColumnIndex(QLatin1Char('A'), QStringLiteral("AI01")))->setValue(QStringLiteral("x1"));
    // The method is called directly and not through the action, so that the exception reaches the
    // macro; one thrown out of a slot would have to cross Qt's signal delivery, which Qt does not
    // support. The user has had one warning by then, and the rows loaded at opening are still
    // there.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, w.actDoQueryExecute());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(w.Qry1->recordCount(), 1);
}

void TestLending::ledgerReturnRunsTheQueryAgain()
{
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);
    addLoan(Category::W, record, QStringLiteral("已还"), QDate(2024, 5, 1), QVariant(), 2);
    addLoan(Category::W, record, QStringLiteral("未还"), QDate(2024, 5, 2), QVariant());
    Tfrm_borrow_ledger w(Category::W);
    w.show();
    QCOMPARE(borrowers(*w.Qry1), (QStringList{"已还", "未还"}));

    // Row 0 is the returned loan, so the command answers with a message and opens no dialog. No
    // driver is armed here, and the box count of 1 serves as the baseline for the rest of the
    // test.
    w.Qry1->first();
    w.actBorrowIn->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("此文件已归还!"));

    w.Qry1->last();
    WindowDriver driver(WindowDriver::activeModal(), [](QWidget *window) {
        auto *dialog = qobject_cast<Tfrm_borrowedit *>(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->dbedUser->text(), QStringLiteral("未还"));
        dialog->dbtpsjEnd->setDate(QDate(2024, 5, 9));
        dialog->btnSaveClick();
        dialog->btnCloseClick();
    });
    w.actBorrowIn->trigger();
    QVERIFY(driver.acted());
    // The open loan now shows as returned in row 1, so the ledger has read its rows anew. The
    // status check is meaningful because addLoan had not written any status: the code of 正常 comes
    // from the dialog.
    QCOMPARE(w.dbgrid1->displayText(1, 6), QStringLiteral("归还"));
    QCOMPARE(statusOf(Category::W, record), statusCode(Category::W, QStringLiteral("正常")));

    // "历史" lists every loan of the current loan's record; the list is not read again.
    int historyRows = -1;
    WindowDriver history(WindowDriver::activeModal(), [&](QWidget *window) {
        auto *info = qobject_cast<Tfrm_borrowinfo *>(window);
        QVERIFY(info);
        historyRows = info->Qry1->recordCount();
        info->close();
    });
    w.mnuCust3->trigger();
    QVERIFY(history.acted());
    QCOMPARE(historyRows, 2);

    // Nothing on an empty list.
    w.queryPanel->dbeduser->setValue(QStringLiteral("nobody"));
    w.actDoQuery->trigger();
    // The guard would reject a dialog that opened against expectation, so the test fails on the
    // count rather than hanging. The box count is still 1, which also proves that deleting on an
    // empty list asks no question.
    RejectModalDialogs guard;
    w.actBorrowIn->trigger();
    w.actDel->trigger();
    QCOMPARE(guard.rejected(), 0);
    QCOMPARE(boxes.count(), 1);
}

void TestLending::ledgerDeleteRunsTheQueryAgain()
{
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);
    // The first loan goes through the dialog because the test needs the record's status to be 借出;
    // addLoan would leave it null and the last check could not show that deleting keeps it.
    QVERIFY(lend(Category::W, record, nullptr, QStringLiteral("a")));
    addLoan(Category::W, record, QStringLiteral("b"), QDate(2024, 5, 11), QVariant());
    Tfrm_borrow_ledger w(Category::W);
    w.show();
    QCOMPARE(w.Qry1->recordCount(), 2);

    // Cancel: the list is read again all the same (a loan added meanwhile shows).
    addLoan(Category::W, record, QStringLiteral("c"), QDate(2024, 5, 12), QVariant());
    // The answer must be queued before the command, as the question is asked while trigger runs.
    // Loan c was added behind the ledger's back and serves to prove the new reading: without it,
    // the list would look the same after a cancel.
    boxes.queueAnswer(MessageAnswer::Cancel);
    w.actDel->trigger();
    QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(borrowers(*w.Qry1), (QStringList{"a", "b", "c"}));

    // OK: only that loan row goes; the record and its status stay.
    w.Qry1->first();
    boxes.queueAnswer(MessageAnswer::Ok);
    w.actDel->trigger();
    QCOMPARE(borrowers(*w.Qry1), (QStringList{"b", "c"}));
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from W_A")).toInt(), 1);
    QCOMPARE(statusOf(Category::W, record), statusCode(Category::W, QStringLiteral("借出")));
}

void TestLending::ledgerCommandsOfTheShapes()
{
    // A record ledger and an item ledger are compared, as their commands, tables and join differ.
    // The texts in BaseSql are compared with their line breaks, so reformatting that statement
    // breaks this test even when the result is the same.
    Tfrm_borrow_ledger records(Category::X);
    records.show();
    QCOMPARE(records.objectName(), QStringLiteral("Tfrm_X_A_borrow"));
    QCOMPARE(records.mnuEdit->text(), QStringLiteral("文件借阅管理"));
    QCOMPARE(records.BaseSql, QStringLiteral("select c.IID,a.*,c.SUSER,c.SAIM,c.DSDATE,c.DEDATE,c.DSJEDATE,\r\n"
                                             "c.ISTATE as IBSTATE,c.SREMARK \r\nfrom X_A a, X_aborrow c where a.aiid=c.aiid\r\n"));
    QVERIFY(records.actBorrowInfo && records.actBorrowInfo->isVisible());
    QVERIFY(!records.actAdd->isVisible() && !records.actEdit->isVisible() && !records.actSetUI->isVisible());
    QVERIFY(!records.actSetPassword->isVisible());
    QStringList popup;
    for (QAction *a : records.pmEdit->actions())
        if (a->isVisible())
            popup << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(popup.mid(0, 4), (QStringList{"删除", "|", "归还", "记录"}));
    QVERIFY(records.tlbCust1->isVisible() && records.tlbCust2->isVisible() && !records.tlbCust3->isVisible());
    QCOMPARE(records.tlbCust1->text(), QStringLiteral("归还"));
    QCOMPARE(records.tlbCust2->text(), QStringLiteral("历史"));

    // For items the join runs over Biid, the item's own id, and not over aiid, which points to the
    // volume there. Some members are null in this shape, the history action and the class box
    // among them, so code working on both shapes has to test them before use.
    Tfrm_borrow_ledger items(Category::O);
    items.ensureCreated();
    QCOMPARE(items.objectName(), QStringLiteral("Tfrm_O_B_borrow"));
    QVERIFY(items.BaseSql.contains(QStringLiteral("from O_B a, O_Bborrow c where a.Biid=c.aiid")));
    QVERIFY(!items.actBorrowInfo && !items.mnuCust3);
    QVERIFY(items.actSetUI->isVisible() && items.actSetPassword->isVisible());
    QVERIFY(!items.queryPanel->dbedbinname && !items.queryPanel->dbcbAS15);
    QCOMPARE(items.dbgrid1->column(7)->fieldName(), QStringLiteral("BS01"));
    QCOMPARE(items.dbgrid1->column(7)->title(), Globals().cache(Category::O).CaptionsB[0]);
}

void TestLending::ledgerPrinting()
{
    struct Shown {
        QString title;
        bool landscape = false;
        QStringList texts;
    };
    QList<Shown> shown;
    const ScopedReportPresenter presenter([&](const report::ReportDocument &doc, QWidget *, const QString &title) {
        // Orientation is derived from the page size, and the texts are those of the first page.
        // The entries stay in the order of printing, which the indexes in the checks below rely
        // on.
        shown << Shown{title, doc.page.width > doc.page.height, doc.pageCount() ? doc.pageTexts(0) : QStringList()};
    });
    Tfrm_borrow_ledger w(Category::W);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickToolButton(w.tlbPrint); // an empty list prints nothing
    QVERIFY(shown.isEmpty());

    addLoan(Category::W, addRecord(Category::W), QStringLiteral("张三"), QDate(2024, 5, 1), QVariant());
    QTest::mouseClick(w.btnDoQuery, Qt::LeftButton);
    // Two narrow columns would fit a portrait page: "打印" turns it all the same.
    for (DbGridColumn *column : w.dbgrid1->columns())
        column->setVisible(column->fieldName() == u"SUSER" || column->fieldName() == u"DSDATE");
    // "打印表格数据" keeps the orientation the last grid printout left, whichever printout of
    // the run that was: first a portrait one.
    report::GridPrintOptions portrait;
    portrait.orientation = report::GridPrintOptions::Orientation::Portrait;
    // Four printouts follow one another: 0 is this portrait one, 1 repeats its orientation, 2 is
    // the ledger's own command and turns the page, and 3 then repeats landscape. Changing the
    // order would change what 1 and 3 are expected to inherit.
    PrintGrid(*w.dbgrid1, portrait, &w);
    w.actPrintTable->trigger();
    ClickToolButton(w.tlbPrint);
    w.actPrintTable->trigger();
    QCOMPARE(shown.size(), 4);
    QVERIFY(!shown[1].landscape);
    QVERIFY(shown[2].landscape);
    QVERIFY(shown[2].texts.contains(QStringLiteral("文件借阅记录")));
    QVERIFY(shown[2].texts.contains(QStringLiteral("张三")));
    QVERIFY(shown[3].landscape);
    QVERIFY(shown[3].texts.contains(QStringLiteral("张三")));
}

// The ledger's printout gives each column the width its texts need, not its screen width.
void TestLending::ledgerPrintoutFitsColumnsToTheirTexts()
{
    const QString title = QStringLiteral("市人民政府办公室关于进一步加强机关档案工作、提高档案信息化水平的实施意见");
    for (int i = 0; i < 3; ++i)
        addLoan(Category::W, addRecord(Category::W, {{QStringLiteral("AS01"), QStringLiteral("%1号").arg(i + 1)},
                                                     {QStringLiteral("AS50"), title}}),
                QStringLiteral("张三"), QDate(2024, 5, 1), QVariant());
    const std::optional<report::ReportDocument> printed = printedLedger(Category::W, 3, QStringLiteral("借阅登记.pdf"));
    QVERIFY(printed && printed->pageCount() > 0);

    // The column titles: one text a column, side by side in the header row.
    const auto items = printed->pages[0].items.inFull();
    auto textOf = [](const report::DisplayItem &i) {
        QString text;
        for (const report::TextLine &l : i.lines)
            text += l.text;
        return text;
    };
    std::optional<double> headerTop;
    // The header row is found by one known title, and other texts with the same top edge, within
    // 0.01, are taken as its titles. Comparing edges with a tolerance is needed because they are
    // floating-point numbers.
    for (const report::DisplayItem &i : items)
        if (i.kind == report::DisplayItem::Kind::Text && textOf(i) == u"借阅人")
            headerTop = i.rect.top();
    QVERIFY(headerTop);
    QMap<QString, QRectF> titles;
    for (const report::DisplayItem &i : items)
        if (i.kind == report::DisplayItem::Kind::Text && qAbs(i.rect.top() - *headerTop) < 0.01)
            titles.insert(textOf(i), i.rect);
    QVERIFY2(titles.contains(QStringLiteral("题名")), qPrintable(titles.keys().join(u' ')));
    QVERIFY(titles.size() > 5);
    double right = 0;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        // While the widths are compared, right collects the outermost edge of the titles. It must
        // meet the page width less the right margin: a smaller value would mean unused paper, a
        // larger one a column past the margin.
        right = std::max(right, it.value().right());
        if (it.key() != u"题名")
            QVERIFY2(titles[QStringLiteral("题名")].width() > it.value().width(), qPrintable(it.key()));
    }
    // Fitted to the page's width.
    QVERIFY(qAbs(right - (printed->page.width - printed->page.right)) < 0.01);
    // In the largest type the columns' least widths fit: the template's 10.5 pt, as nothing here
    // needs a smaller one.
    for (const report::DisplayItem &i : items)
        if (i.kind == report::DisplayItem::Kind::Text && i.font >= 0 && !printed->fonts[std::size_t(i.font)].bold())
            QCOMPARE(printed->fonts[std::size_t(i.font)].pixelSize(), 37);
}

void TestLending::ledgerPrintoutKeepsValuesWhole_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<int>("loans");
    for (Category c : {Category::W, Category::Z, Category::X, Category::Y, Category::N, Category::O}) {
        // Each category is tested with one loan and with 30, which makes twelve rows. A single
        // loan shows the column fitting alone; 30 add repeated rows.
        QTest::addRow("%c, one loan", categoryPrefix(c).toLatin1()) << c << 1;
        QTest::addRow("%c, a page of loans", categoryPrefix(c).toLatin1()) << c << 30;
    }
}

// The ledger's printout over loans of records (items) holding the longest values their
// columns usually hold: with every column the category shows, dates, years, numbers, page
// ranges and archive numbers print whole on one line; only texts wrap.
void TestLending::ledgerPrintoutKeepsValuesWhole()
{
    QFETCH(Category, category);
    QFETCH(int, loans);
    // LongestValues is asked for level A first, for the record or volume. In two-level categories
    // lent is then replaced by the id of an item with its own level B values, as the loan table
    // refers to the item.
    const QVariantMap values = LongestValues(*m_db, category, u'A');
    qint64 lent = addRecord(category, values);
    if (isTwoLevel(category))
        lent = addItem(category, lent, LongestValues(*m_db, category, u'B'));
    addReturnedLoans(category, lent, loans, QStringLiteral("市住房和城乡建设局档案室"), QStringLiteral("编史修志、工作查考"),
                     [](int) { return QStringLiteral("复印三页,原件当日归还"); });
    const std::optional<report::ReportDocument> printed =
        printedLedger(category, loans, QStringLiteral("借阅登记_%1.pdf").arg(categoryPrefix(category)));
    QVERIFY(printed && printed->pageCount() > 0);
    QVERIFY2(CutValue(*printed).isEmpty(), qPrintable(CutValue(*printed)));
    // Every value is there whole: the dates, the year, the archive number.
    const QStringList texts = printed->pageTexts(0);
    for (const QString &value : {QStringLiteral("2026-12-05"), QStringLiteral("2027-01-04"), QStringLiteral("2026-12-28"),
                                 QStringLiteral("2023"), values.value(QStringLiteral("AS14")).toString()})
        QVERIFY2(texts.contains(value) || isTwoLevel(category), qPrintable(value));
    // The type stays readable.
    QVERIFY(!printed->fonts.empty());
    for (const QFont &f : printed->fonts)
        QVERIFY2(f.pixelSize() >= 20, qPrintable(QString::number(f.pixelSize()))); // 2 mm, about 5.7 pt
}

void TestLending::ledgerPrintoutFitsThePaper_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("values");
    // At most as many pages as the columns plainly scaled to the page's width take (values
    // split where they do not fit).
    QTest::addColumn<int>("pages");
    // The page limits follow the category order noted above them, and the inner loop walks both
    // lists in step. For usual values the fourth number, 2, is the limit for Y. A category added
    // to the loop needs a number in each list.
    const QList<std::pair<const char *, QList<int>>> rows = {
        // W, Z, X, Y, N, O
        {"usual values", {3, 3, 3, 2, 2, 2}},
        {"longest usual values", {5, 5, 5, 5, 5, 5}},
        {"one 100-character address", {5, 5, 5, 5, 3, 5}},
        {"a sparse record", {3, 3, 5, 3, 3, 3}},
    };
    for (const auto &[values, pages] : rows) {
        int i = 0;
        for (Category c : {Category::W, Category::Z, Category::X, Category::Y, Category::N, Category::O})
            QTest::addRow("%c, %s", categoryPrefix(c).toLatin1(), values) << c << QString::fromLatin1(values) << pages[i++];
    }
}

// The ledger's printout of 30 loans of one record (item) fits the paper and stays readable
// whatever the values: nothing past the printable width, no type under 2 mm, dates, numbers
// and archive numbers whole on one line, texts (a web address too) wrapped in their columns,
// and no more pages than the columns scaled to the page take.
void TestLending::ledgerPrintoutFitsThePaper()
{
    QFETCH(Category, category);
    QFETCH(QString, values);
    QFETCH(int, pages);
    const bool longest = values == u"longest usual values";
    const bool sparse = values == u"a sparse record";
    const QChar level = isTwoLevel(category) ? u'B' : u'A';
    // The address row uses the usual values; what sets it apart is the remark of a single loan.
    // The sparse row fills the archive number only, so most columns are empty and the address
    // competes with hardly anything for width.
    const ValueSet set = longest ? ValueSet::Longest : sparse ? ValueSet::ArchiveNumberOnly : ValueSet::Usual;
    const QVariantMap record = ValuesOf(*m_db, category, u'A', set);
    const QVariantMap item = ValuesOf(*m_db, category, u'B', set);
    qint64 lent = addRecord(category, record);
    if (isTwoLevel(category))
        lent = addItem(category, lent, item);
    const bool address = values == u"one 100-character address" || sparse;
    addReturnedLoans(category, lent, 30, longest ? QStringLiteral("市住房和城乡建设局档案室") : QStringLiteral("张三"),
                     longest ? QStringLiteral("编史修志、工作查考") : QStringLiteral("工作查考"), [&](int i) {
                         // One loan in 30, the one borrowed on 2026-11-28, gets the address as its
                         // remark. Text without blanks has no natural place to break, so this
                         // checks wrapping within the column and that one row does not push the
                         // table off the page.
                         if (address && i == 7)
                             return WebAddress(100);
                         return longest ? QStringLiteral("复印三页,原件当日归还") : sparse ? QString() : QStringLiteral("复印");
                     });
    ScriptedPresenter boxes; // a row taller than a page would be said
    const std::optional<report::ReportDocument> printed =
        printedLedger(category, 30, QStringLiteral("借阅登记_%1_%2.pdf").arg(categoryPrefix(category)).arg(values));
    QVERIFY(printed && printed->pageCount() > 0);
    // The values that may not be split come from the item in two-level categories and from the
    // record otherwise, matching what the ledger prints. The three loan dates are added by hand,
    // with 2026-12-05 taken from the first loan.
    QStringList whole = WholeValues(*m_db, category, level, isTwoLevel(category) ? item : record);
    whole << QStringLiteral("2026-12-05") << QStringLiteral("2027-01-04") << QStringLiteral("2026-12-28");
    const QString fault = GridPrintoutFault(*printed, whole);
    // The messages are checked before the printout's faults, so a row too tall for a page is
    // reported in its own words. The page limit comes last and names the actual count.
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(printed->pageCount() <= pages, qPrintable(QString::number(printed->pageCount())));
}

void TestLending::ledgerStoredLayout_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<bool>("keepsHiddenColumns");
    // The two shapes differ in one point: a column hidden by the user is visible again at the next
    // opening of a record ledger, but stays hidden in an item ledger. Width and the opening query
    // are remembered in both.
    QTest::newRow("records") << Category::W << false;
    QTest::newRow("items") << Category::N << true;
}

void TestLending::ledgerStoredLayout()
{
    QFETCH(Category, category);
    QFETCH(bool, keepsHiddenColumns);
    {
        // The first window lives in its own block and is closed before the second is built, so the
        // second can learn of the changes from the stored layout alone. The query is known to be
        // active at first, which makes its absence later a result of the unticked option.
        Tfrm_borrow_ledger w(category);
        w.show();
        QVERIFY(w.Qry1->isActive()); // "打开窗口执行查询" is ticked at first
        w.actSetDoQuery->setChecked(false);
        w.dbgrid1->column(0)->setWidth(200);
        w.dbgrid1->column(1)->setVisible(false); // a loan column, hidden with the column chooser
        w.close();
    }
    Tfrm_borrow_ledger again(category);
    again.show();
    QVERIFY(!again.actSetDoQuery->isChecked());
    QVERIFY(!again.Qry1->isActive());
    QCOMPARE(again.dbgrid1->column(0)->width(), 200);
    QCOMPARE(again.dbgrid1->column(1)->isVisible(), !keepsHiddenColumns);
}

void TestLending::storedLayoutLeavesTheLookToTheOpener_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("reminder"); // opened with "提醒", else with "归还"
    QTest::addColumn<bool>("keepsHiddenColumns");
    QTest::addColumn<bool>("keepsRowHeight");
    // The reminder is a case of its own: it keeps hidden columns, like the item ledger, but not
    // the row height, which both ledgers keep. The section is the name under which the window's
    // layout is stored.
    QTest::newRow("record ledger") << Category::W << "Tfrm_W_A_borrow" << false << false << true;
    QTest::newRow("item ledger") << Category::N << "Tfrm_N_B_borrow" << false << true << true;
    QTest::newRow("reminder") << Category::W << "Tfrm_W_A_borrowremind" << true << true << false;
}

void TestLending::storedLayoutLeavesTheLookToTheOpener()
{
    QFETCH(Category, category);
    QFETCH(QString, section);
    QFETCH(bool, reminder);
    QFETCH(bool, keepsHiddenColumns);
    QFETCH(bool, keepsRowHeight);
    ScriptedPresenter boxes;

    // One loan, due today, of a record or item whose first integer column holds 5.
    const LoanShape shape(category);
    // The level letter gives the first integer column, AI01 for W and BI01 for N. With a single
    // loan its sum is 5, so a footer showing 5 proves that the sums are on although the prepared
    // file switches them off.
    const QString sumField = QString(shape.level()) + QStringLiteral("I01");
    const qint64 lent = shape.items() ? addItem(category, addRecord(category), {{sumField, 5}})
                                      : addRecord(category, {{sumField, 5}});
    addLoan(category, lent, QStringLiteral("张三"), QDate(2024, 5, 1), QDate(2024, 5, 10));

    // The layout file as earlier versions left it: the grids' whole look under "layoutState",
    // with the sums off, red odd rows and a wide first column.
    {
        // The grids are children of earlier and carry the names the windows use, so the stored
        // entries match those of the real windows. The block ends before a window is opened, and
        // none of these values may appear: the width of 300 has to give way to 128.
        QWidget earlier;
        FormStateStorage storage(&earlier, Globals().UiIniPath, section);
        for (const char *name : {"dbgrid1", "dbgrid2"}) {
            auto *grid = new DbGrid(&earlier);
            grid->setObjectName(QLatin1String(name));
            grid->addColumn(QStringLiteral("SUSER"), QString(), 300);
            grid->setOddRowColor(Qt::red);
            grid->setSumListActive(false);
            storage.addProperty(QLatin1String(name), QStringLiteral("layoutState"));
        }
        QVERIFY(storage.save());
    }

    std::unique_ptr<CategoryWindow> opener = ShowCategoryWindowWithLook(category, QColor(0xff, 0xe0, 0xe0));
    QVERIFY(opener);
    DbGrid *look = opener->dbgrid1;

    struct Seen {
        TakenLook look;
        QString sum;
        int borrowerWidth = 0;
        bool aimShown = false;
        int rowHeight = 0;
    };
    // Opens the window with the opener's button and notes each of its grids. The first time
    // the clerk also widens "借阅人", hides "借阅原因" with "设置表格显示列" and makes the rows
    // higher, on the grid of the page shown.
    auto openWithButton = [&](bool change) {
        QList<Seen> seen;
        WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *window) {
            QList<DbGrid *> grids;
            for (const char *name : {"dbgrid1", "dbgrid2"})
                if (auto *grid = window->findChild<DbGrid *>(QLatin1String(name)))
                    grids << grid;
            // The state is noted before the clerk's changes, so the first opening yields what the
            // window starts with and the second what was kept from the first. One entry per grid
            // is made: one for a ledger, two for the reminder.
            for (DbGrid *grid : std::as_const(grids))
                seen << Seen{TakenLookOf(grid),
                             grid->footerText(grid->columnByFieldName(sumField)->index()),
                             grid->columnByFieldName(QStringLiteral("SUSER"))->width(),
                             grid->columnByFieldName(QStringLiteral("SAIM"))->isVisible(),
                             grid->defaultRowHeight()};
            if (change) {
                DbGrid *shown = grids.last(); // the reminder opens on its second page
                shown->columnByFieldName(QStringLiteral("SUSER"))->setWidth(200);
                shown->setDefaultRowHeight(40);
                // This finder accepts nothing but the column chooser, as the window being tested
                // is itself modal. The driver is armed before the menu entry is chosen, because
                // the chooser blocks until it is answered.
                WindowDriver chooser(
                    []() -> QWidget * { return qobject_cast<Tfrm_sys_coldisplay *>(QApplication::activeModalWidget()); },
                    [](QWidget *widget) {
                        auto *dialog = static_cast<Tfrm_sys_coldisplay *>(widget);
                        dialog->CheckListBox1->item(1)->setCheckState(Qt::Unchecked); // "借阅原因"
                        QTest::mouseClick(dialog->btnok, Qt::LeftButton);
                    });
                if (auto *ledger = qobject_cast<Tfrm_borrow_ledger *>(window))
                    ClickToolButton(ledger->tlbSet, QStringLiteral("设置表格显示列"));
                else
                    ChoosePopupEntry(shown, QStringLiteral("设置表格显示列"));
                QVERIFY(chooser.acted());
                QVERIFY(!shown->columnByFieldName(QStringLiteral("SAIM"))->isVisible());
            }
            window->close();
        });
        QTest::mouseClick(reminder ? opener->tlbCust8 : opener->tlbCust6, Qt::LeftButton);
        // If no window came up, an empty list is returned, and the size check that follows each
        // opening fails instead of the loop passing over nothing.
        return driver.acted() ? seen : QList<Seen>{};
    };

    const QList<Seen> first = openWithButton(true);
    QCOMPARE(first.size(), reminder ? 2 : 1);
    for (const Seen &s : first) {
        QVERIFY(s.look.sums); // the earlier look in the file is not taken
        QCOMPARE(s.look.oddRows, QColor(0xff, 0xe0, 0xe0));
        QCOMPARE(s.sum, QStringLiteral("5"));
        QCOMPARE(s.borrowerWidth, 128);
    }
    // The opener's colour is changed between the two openings. A look that had been stored at the
    // first closing would bring back the old colour, whereas one taken from the opener shows the
    // new one.
    look->setOddRowColor(QColor(0xe0, 0xff, 0xe0)); // the opener's look changes

    const QList<Seen> second = openWithButton(false);
    QCOMPARE(second.size(), first.size());
    for (const Seen &s : second) {
        QVERIFY(s.look.sums); // the look is the opener's at every opening
        QCOMPARE(s.look.footerRows, 1);
        QCOMPARE(s.look.oddRows, QColor(0xe0, 0xff, 0xe0));
        QCOMPARE(s.sum, QStringLiteral("5"));
        QCOMPARE(s.aimShown, !keepsHiddenColumns);
    }
    // The last grid is the one the clerk changed, so its width must be 200. For a row height that
    // is not kept, the expected value is the one noted at the first opening, before 40 was set,
    // rather than a fixed number.
    QCOMPARE(second.last().borrowerWidth, 200);
    QCOMPARE(second.last().rowHeight, keepsRowHeight ? 40 : first.last().rowHeight);

    const QString stored = StoredLayoutSection(section);
    QVERIFY(stored.contains(QStringLiteral("dbgrid1.columnState=")));
    QCOMPARE(stored.contains(QStringLiteral("dbgrid2.columnState=")), reminder);
    // The stored section is searched as text: the old combined entry and the keys of the look must
    // be gone after the window has rewritten it. The words visible and rowHeight may appear only
    // for windows that keep those settings, which ties the file to the behaviour seen above.
    for (const char *lookKey : {"layoutState", "sumListActive", "oddRowColor", "titleFont", "footerRowCount"})
        QVERIFY2(!stored.contains(QLatin1String(lookKey)), lookKey);
    QCOMPARE(stored.contains(QStringLiteral("visible")), keepsHiddenColumns);
    QCOMPARE(stored.contains(QStringLiteral("rowHeight")), keepsRowHeight);
    opener->close();
    QCOMPARE(boxes.count(), 0);
}

void TestLending::ledgerPanelLayout_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("slot2x");
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("editor");
    QTest::addColumn<int>("picker");
    QTest::addColumn<int>("buttonsX");
    // The numbers of a row hang together. In the narrow one, two pickers of 77 and a gap of 6 make
    // 160, the editor's width; in the others the gap is 10, so 110 + 10 + 110 is 230 and 115 + 10
    // + 115 is 240. A date pair thus ends where a text field ends.
    QTest::newRow("narrow") << 1280 << 233 << 65 << 160 << 77 << 921;
    QTest::newRow("middle") << 1366 << 313 << 68 << 230 << 110 << 1233;
    QTest::newRow("wide") << 1920 << 343 << 85 << 240 << 115 << 1353;
}

void TestLending::ledgerPanelLayout()
{
    QFETCH(int, screenWidth);
    QFETCH(int, slot2x);
    QFETCH(int, label);
    QFETCH(int, editor);
    QFETCH(int, picker);
    QFETCH(int, buttonsX);
    // W's query fields: AS50, AS02, AS01, AS14 | AI01, AC03, AD01, binname.
    Tfrm_borrow_ledger w(Category::W);
    w.setPanelScreenWidth(screenWidth);
    w.ensureCreated();
    LedgerQueryPanel &p = *w.queryPanel;
    // Heights depend on the style and font, so they are derived from an editor's size hint. Rows
    // begin at 4 and follow at h + 2; with the third row's h and 3 below it the panel is 3h + 11
    // high.
    const int h = p.edit(0)->sizeHint().height();
    const int row1 = 4 + (h + 2), row2 = 4 + 2 * (h + 2); // the rows of the shared query panel
    QCOMPARE(w.pnlQuery->height(), 3 * h + 11);
    // Slot 2 (AS02) in the second row, its loan filter (due dates) above it in the top row.
    const int as02 = genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS02"));
    // Labels sit 3 below the top of their editors, so the text lines up with the field: the second
    // row's label is at row1 + 3 and the top row's at 4 + 3 = 7.
    QCOMPARE(p.label(as02)->geometry().topLeft(), QPoint(slot2x, row1 + 3));
    QCOMPARE(p.edit(as02)->geometry(), QRect(slot2x + label, row1, editor, h));
    QCOMPARE(p.lbl02->geometry().topLeft(), QPoint(slot2x, 7));
    QCOMPARE(p.dbtpEnd1->geometry(), QRect(slot2x + label, 4, picker, h));
    QCOMPARE(p.dbtpEnd2->geometry().left(), slot2x + label + picker + (screenWidth < 1360 ? 6 : 10));
    QCOMPARE(p.dbcbState->geometry().top(), 4);
    QCOMPARE(p.dbeduser->geometry().top(), 4);
    // Slot 7 (AD01) in the third row as a date pair; slot 8 the attachment name.
    const int ad01 = genericColumnIndex(QLatin1Char('A'), QStringLiteral("AD01"));
    QCOMPARE(p.dateFrom(ad01)->geometry(), QRect(w.queryPanel->label(ad01)->x() + label, row2, picker, h));
    QVERIFY(!p.dateFrom(ad01)->isHidden() && !p.dash(ad01)->isHidden() && !p.dateTo(ad01)->isHidden());
    QVERIFY(!p.dbedbinname->isHidden());
    // AS03 is not among the configured query fields of W. Its editor still exists, and edit
    // returns it, but it has to be hidden.
    QVERIFY(p.edit(genericColumnIndex(QLatin1Char('A'), QStringLiteral("AS03")))->isHidden());
    QCOMPARE(w.btnClearQuery->geometry().topLeft(), QPoint(buttonsX, row1));
    QCOMPARE(w.btnDoQuery->geometry().topLeft(), QPoint(buttonsX, row2));
}

void TestLending::ledgerPanelWithFewRows()
{
    // The rows of S_QUERY configure the query fields. They are removed before the ledgers are
    // created: N_B keeps its first one, and Y_A keeps none, so the second ledger shows the panel
    // with no configured field.
    m_db->connection().execute(QStringLiteral("delete from S_QUERY where STABLE='N_B' and INO<>1"));
    m_db->connection().execute(QStringLiteral("delete from S_QUERY where STABLE='Y_A'"));
    {
        Tfrm_borrow_ledger w(Category::N);
        w.setPanelScreenWidth(1366);
        w.ensureCreated();
        const int h = w.queryPanel->edit(0)->sizeHint().height();
        QCOMPARE(w.pnlQuery->height(), 3 * h + 11);
        // Slot 1 moved its borrow-date filter; the others stay at their design places.
        QCOMPARE(w.queryPanel->lbl01->geometry().topLeft(), QPoint(3, 7));
        QCOMPARE(w.queryPanel->dbtpEnd1->geometry().topLeft(), QPoint(598, 6));
        QCOMPARE(w.queryPanel->dbeduser->geometry().topLeft(), QPoint(1308, 6));
    }
    Tfrm_borrow_ledger y(Category::Y);
    y.setPanelScreenWidth(1366);
    y.ensureCreated();
    QCOMPARE(y.pnlQuery->height(), LedgerQueryPanel::kDesignHeight);
    QCOMPARE(y.queryPanel->dbcbState->geometry().topLeft(), QPoint(1082, 6));
}

// --- the category windows' commands ----------------------------------------------------------

void TestLending::singleLevelWindowCommands()
{
    ScriptedPresenter boxes;
    const qint64 record = addRecord(Category::W);
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(Category::W));
    w->setPanelScreenWidth(1366);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->Qry1->recordCount(), 1);
    const int ac10 = w->dbgrid1->columnByFieldName(QStringLiteral("AC10"))->index();

    // "借阅": the lend dialog for the current record; the grid shows "借出" at once.
    {
        WindowDriver driver(WindowDriver::activeModal(), [](QWidget *window) {
            auto *dialog = qobject_cast<Tfrm_borrowadd *>(window);
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("Tfrm_W_A_borrowadd"));
            dialog->dbedUser->setValue(QStringLiteral("张三"));
            // The due date is two days after the test clock, so the loan is not due today but
            // falls within the reminder's second page. The loop below counts on that when it
            // expects one row in Qry2.
            dialog->dbtpEnd->setDate(QDate(2024, 5, 12));
            dialog->btnSaveClick();
            dialog->btnCloseClick();
        });
        w->actBorrowOut->trigger();
        QVERIFY(driver.acted());
    }
    QCOMPARE(w->Qry1->fieldByName(QStringLiteral("AC10")).value(), statusCode(Category::W, QStringLiteral("借出")));
    // The value and the displayed text are checked separately: the data set holds the code, and
    // the grid turns it into the name. Neither needs a new query, as the dialog writes into the
    // window's own data set.
    QCOMPARE(w->dbgrid1->displayText(0, ac10), QStringLiteral("借出"));
    QCOMPARE(m_db->scalar(QStringLiteral("select AIID from W_aborrow")).toLongLong(), record);

    // "历史" and "提醒" open their windows in the window's look.
    for (QAction *command : {w->actBorrowInfo, w->actBorrowRemind}) {
        QString opened;
        int rows = -1;
        WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *window) {
            opened = window->objectName();
            if (auto *info = qobject_cast<Tfrm_borrowinfo *>(window))
                rows = info->Qry1->recordCount();
            else if (auto *remind = qobject_cast<Tfrm_borrowremind *>(window))
                rows = remind->Qry2->recordCount();
            window->close();
        });
        command->trigger();
        QVERIFY(driver.acted());
        // The row count starts at -1 and is set for the two expected window classes alone, so
        // opening any other window fails here too. Closing the window in the driver is what lets
        // trigger return.
        QCOMPARE(rows, 1);
        QVERIFY(opened == QStringLiteral("Tfrm_W_A_borrowinfo") || opened == QStringLiteral("Tfrm_W_A_borrowremind"));
    }

    // "归还": the ledger; a return there shows in the window afterwards ("刷新").
    {
        WindowDriver ledgerDriver(WindowDriver::activeModal(), [](QWidget *window) {
            auto *ledger = qobject_cast<Tfrm_borrow_ledger *>(window);
            QVERIFY(ledger);
            QCOMPARE(ledger->Qry1->recordCount(), 1);
            // Two modal windows are nested, so the second driver is armed inside the first, just
            // before the ledger opens its return dialog. The ledger must be closed at the end of
            // the outer lambda, otherwise the opening command would not come back.
            WindowDriver returnDriver(WindowDriver::activeModal(), [](QWidget *dialog) {
                auto *edit = qobject_cast<Tfrm_borrowedit *>(dialog);
                QVERIFY(edit);
                edit->dbtpsjEnd->setDate(QDate(2024, 5, 11));
                edit->btnSaveClick();
                edit->btnCloseClick();
            });
            ledger->actBorrowIn->trigger();
            QVERIFY(returnDriver.acted());
            ledger->close();
        });
        w->actBorrowIn->trigger();
        QVERIFY(ledgerDriver.acted());
    }
    QCOMPARE(w->dbgrid1->displayText(0, ac10), QStringLiteral("正常"));
    QCOMPARE(boxes.count(), 0);
}

void TestLending::twoLevelWindowCommands()
{
    ScriptedPresenter boxes;
    const qint64 volume = addRecord(Category::N);
    std::unique_ptr<CategoryWindow> base(CreateCategoryWindow(Category::N));
    auto *w = qobject_cast<TwoLevelWindow *>(base.get());
    QVERIFY(w);
    w->setPanelScreenWidth(1366);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // An open item query without rows is the starting point: the volume exists, but nothing can be
    // lent. The lend command must then explain itself with a message, while the history command
    // does nothing at all, and the guard proves that no dialog came up.
    QVERIFY(w->Qry2->isActive());
    QCOMPARE(w->Qry2->recordCount(), 0);

    {
        RejectModalDialogs guard;
        w->actBorrowOut->trigger();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("请先在文件表中选择要借出的文件！"));
        w->actBorrowInfo->trigger(); // nothing without an item
        QCOMPARE(guard.rejected(), 0);
    }

    const qint64 item = addItem(Category::N, volume, {{QStringLiteral("BS01"), QStringLiteral("图纸")}});
    // The item was inserted directly in the table, so the window does not know of it until its
    // item query is run again. After that the new item is the only row and therefore the current
    // one, which the lend command takes.
    w->OpenItemQuery();
    QCOMPARE(w->Qry2->recordCount(), 1);
    const int bc10 = w->dbgrid2->columnByFieldName(QStringLiteral("BC10"))->index();
    {
        WindowDriver driver(WindowDriver::activeModal(), [](QWidget *window) {
            auto *dialog = qobject_cast<Tfrm_borrowadd *>(window);
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("Tfrm_N_B_borrowadd"));
            dialog->dbedUser->setValue(QStringLiteral("李四"));
            dialog->btnSaveClick();
            dialog->btnCloseClick();
        });
        w->actBorrowOut->trigger();
        QVERIFY(driver.acted());
    }
    QCOMPARE(m_db->scalar(QStringLiteral("select AIID from N_Bborrow")).toLongLong(), item);
    QCOMPARE(w->dbgrid2->displayText(0, bc10), QStringLiteral("借出"));
    // The volume's status is read from the upper data set. It was null from the start and must
    // stay so, as the status written belongs to the item in the lower grid.
    QVERIFY(w->Qry1->fieldByName(QStringLiteral("AC10")).isNull()); // the volume is not lent

    QString opened;
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *window) {
        opened = window->objectName();
        window->close();
    });
    w->actBorrowIn->trigger();
    QVERIFY(driver.acted());
    QCOMPARE(opened, QStringLiteral("Tfrm_N_B_borrow"));
    QVERIFY(!w->actBorrowRemind);
}

// The generated main function creates the application object before the test object, which widgets
// require. The class with Q_OBJECT is defined in this source file and not in a header, so its moc
// output has to be included after it.
QTEST_MAIN(TestLending)
#include "tst_lending.moc"
