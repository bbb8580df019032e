/*
 * Drives category windows from the outside and checks what each operation leaves behind in the
 * database, on disk, in the grid and in the message boxes. A test inserts its rows and stored
 * files first, then opens a window, runs a query so that the window has rows, and fires an action.
 * Questions and messages land in the scripted presenter, which hands back an answer queued
 * beforehand; with none queued, the tests count on the question being confirmed. Qt Test calls
 * init before and cleanup after each test function and each data row, so every case starts with a
 * newly started program.
 */
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/startup.h"
#include "core/win_color.h"
#include "db/dates.h"
#include "db/query.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "test_database.h"
#include "widgets/dbgrid.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The record operations of the category windows: delete and batch delete with attachments,
// items and loans, the rows shown after an import, row colours, and closing.
class TestRecordOperations : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deleteRecordWithAttachments();
    void deleteAsksFirstAndNeedsRows();
    void failedDeleteKeepsRowsAndFiles();
    void deleteVolumeWithItemsAndLoans();
    void batchDeleteShownRowsOnly();
    void batchDeleteFailingLateKeepsEverything();
    void batchDeleteVolumes();
    void deleteOfWhatIsLentNamesTheLoans_data();
    void deleteOfWhatIsLentNamesTheLoans();
    void longListOfLoansEndsWithEtc();
    void loansThatCannotBeReadStopTheDelete();
    void importedRecords();
    void rowColours();
    void closeRule_data();
    void closeRule();
    void closeUnderAnotherName();
    void layoutFileTroubleIsToldOnce_data();
    void layoutFileTroubleIsToldOnce();

private:
    // Gives null if the window never got exposed, so callers check the pointer before using it.
    std::unique_ptr<CategoryWindow> open(Category c);
    // A record (volume) with attachments whose stored files exist; returns its key.
    qint64 addRecord(const QString &table, const QVariantMap &values);
    // Returns the key of the new attachment row, which is also the name of its stored file. For N
    // the owner is an item, not a volume.
    qint64 attach(Category c, qint64 owner, const QString &name);
    QString storedFile(Category c, qint64 iid) const;
    int count(const QString &sql);
    // The condition is glued on behind BaseSql, so it has to begin with " and ".
    void runQuery(CategoryWindow &w, const QString &condition = QString());

    // cleanup takes these down in its own order: the presenter first, then the program with the
    // database and the data module.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
};

void TestRecordOperations::init()
{
    // Has to come first: the globals set below, and the cache folders used by storedFile, belong
    // to the started program.
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.CurUserName = QStringLiteral("系统管理员");
    // Starting again from a default value drops what an earlier test changed, such as the delete
    // right that deleteAsksFirstAndNeedsRows takes away.
    g.UserRights = UserRights();
    g.UserRights.irdel = 1;
    g.UserRights.ir4 = 1;
    m_boxes = std::make_unique<ScriptedPresenter>();
}

void TestRecordOperations::cleanup()
{
    m_boxes.reset();
    // closeUnderAnotherName ends with the program marked as terminated; without this the mark
    // would still stand when the next test starts.
    ClearTermination();
    StopProgram(m_db, m_dm);
}

std::unique_ptr<CategoryWindow> TestRecordOperations::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    // With this switched off the window opens without rows, so each test decides when its query
    // runs. deleteAsksFirstAndNeedsRows depends on that for its check before any query.
    w->actSetDoQuery->setChecked(false);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->actSetDoQuery->setChecked(false); // the stored layout may have turned it on
    return w;
}

qint64 TestRecordOperations::addRecord(const QString &table, const QVariantMap &values)
{
    return m_db->insert(table, values);
}

qint64 TestRecordOperations::attach(Category c, qint64 owner, const QString &name)
{
    // The row goes in first because the database hands out the key that names the file.
    const qint64 iid = m_db->insert(QStringLiteral("%1_BIN").arg(categoryPrefix(c)),
                                    {{"IFID", owner}, {"SFILENAME", name}, {"sfileext", ".pdf"}});
    const QString path = storedFile(c, iid);
    // The upload folder may not exist yet, and opening a file for writing does not create its
    // folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("stored");
    return iid;
}

QString TestRecordOperations::storedFile(Category c, qint64 iid) const
{
    // The file name is the bare key: attachment 7 is stored as "7", without the ".pdf" noted in
    // its row.
    return QDir(Globals().Cache[std::size_t(c)].UploadDir).filePath(QString::number(iid));
}

int TestRecordOperations::count(const QString &sql)
{
    return m_db->scalar(sql).toInt();
}

void TestRecordOperations::runQuery(CategoryWindow &w, const QString &condition)
{
    // Sorting by key makes the grid follow the order of insertion. Tests rely on it when they
    // expect the first volume to be current or address rows by number.
    QVERIFY(OpenQuery(*w.Qry1, w.BaseSql + condition + QStringLiteral(" order by AIID")));
}

// --- delete -----------------------------------------------------------------------------

void TestRecordOperations::deleteRecordWithAttachments()
{
    const qint64 gone = addRecord("W_A", {{"AS50", "删除的"}});
    const qint64 kept = addRecord("W_A", {{"AS50", "留下的"}});
    // Several attachments on one record show that the delete goes through the whole set and not
    // just the first.
    const qint64 a1 = attach(Category::W, gone, "一"), a2 = attach(Category::W, gone, "二"),
                 a3 = attach(Category::W, gone, "三");
    const qint64 other = attach(Category::W, kept, "别的");
    // No ISTATE is given, so this loan does not count as being out: the question checked below has
    // no line about loans.
    m_db->insert("W_aborrow", {{"AIID", gone}, {"SUSER", "张三"}});

    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w);
    // The delete works on the current row, so the cursor is put there explicitly.
    QVERIFY(w->Qry1->locate("AIID", gone));
    w->actDel->trigger();

    // One box in total: a record's delete ends without a completion message, unlike a volume's,
    // which adds a second box.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Confirm);
    QCOMPARE(m_boxes->last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(count(QStringLiteral("select count(*) from W_A where AIID=%1").arg(gone)), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from W_BIN where IFID=%1").arg(gone)), 0);
    for (qint64 iid : {a1, a2, a3})
        QVERIFY(!QFile::exists(storedFile(Category::W, iid)));
    // The other record and its file stay; so do the loan rows of the deleted record.
    QVERIFY(QFile::exists(storedFile(Category::W, other)));
    // Four attachments were stored and three went with the deleted record.
    QCOMPARE(count("select count(*) from W_BIN"), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from W_aborrow where AIID=%1").arg(gone)), 1);
    QCOMPARE(w->Qry1->recordCount(), 1);
    QCOMPARE(w->Qry1->fieldByName("AIID").asInteger(), kept);
    w->close();
}

void TestRecordOperations::deleteAsksFirstAndNeedsRows()
{
    const qint64 id = addRecord("W_A", {{"AS50", "一条"}});
    attach(Category::W, id, "附件");
    auto w = open(Category::W);
    QVERIFY(w);
    // No query yet: nothing is asked.
    w->actDelExecute();
    w->actBatchDelExecute();
    QCOMPARE(m_boxes->count(), 0);

    runQuery(*w);
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    w->actDelExecute();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(count("select count(*) from W_A"), 1);

    // Without the right (a shortcut or a stale menu) nothing is asked or deleted.
    Globals().UserRights.irdel = 0;
    // The slot is called directly because triggering a disabled QAction does nothing; this way the
    // check inside the slot itself is tested.
    w->ApplyUserRights();
    w->actDelExecute();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(count("select count(*) from W_A"), 1);
    w->close();
}

void TestRecordOperations::failedDeleteKeepsRowsAndFiles()
{
    const qint64 id = addRecord("W_A", {{"AS50", "锁定的"}});
    // In SQLite raise(abort) undoes the failing statement but leaves the transaction open with its
    // earlier changes. The attachment rows come back only if the window rolls the transaction back
    // itself.
    const qint64 a1 = attach(Category::W, id, "一"), a2 = attach(Category::W, id, "二");
    // The record's own row cannot go: the attachment rows went first in the same transaction.
    m_dm->conPublic.execute("create trigger keep_w before delete on W_A begin select raise(abort, '记录被锁定'); end");

    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w);
    w->actDelExecute();
    // The first box is the confirmation, the second the error, which carries the trigger's own
    // text.
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QVERIFY(m_boxes->last().text.contains(QStringLiteral("记录被锁定")));
    QCOMPARE(count("select count(*) from W_A"), 1);
    QCOMPARE(count("select count(*) from W_BIN"), 2);
    // Files cannot be rolled back, so they may go only once the rows are gone for good. Removing
    // them earlier would leave two attachment rows without files here.
    for (qint64 iid : {a1, a2})
        QVERIFY(QFile::exists(storedFile(Category::W, iid)));
    QCOMPARE(w->Qry1->recordCount(), 1);
    // A transaction left open would take in whatever the shared connection does next.
    QVERIFY(!m_dm->conPublic.inTransaction());
    w->close();
}

void TestRecordOperations::deleteVolumeWithItemsAndLoans()
{
    // AIID means different things by table: in N_B it is the key of the volume that holds the
    // item, while in N_Bborrow it is the key of the lent item. Attachments point to the item
    // through IFID.
    const qint64 volume = addRecord("N_A", {{"AS50", "卷一"}});
    const qint64 keptVolume = addRecord("N_A", {{"AS50", "卷二"}});
    const qint64 lent = m_db->insert("N_B", {{"AIID", volume}, {"BS50", "借出的件"}});
    const qint64 item = m_db->insert("N_B", {{"AIID", volume}, {"BS50", "件"}});
    const qint64 keptItem = m_db->insert("N_B", {{"AIID", keptVolume}, {"BS50", "别卷的件"}});
    const qint64 f1 = attach(Category::N, lent, "甲"), f2 = attach(Category::N, item, "乙");
    const qint64 keptFile = attach(Category::N, keptItem, "丙");
    m_db->insert("N_Bborrow", {{"AIID", lent}, {"SUSER", "李四"}});
    m_db->insert("N_Bborrow", {{"AIID", keptItem}, {"SUSER", "王五"}});

    auto w = open(Category::N);
    QVERIFY(w);
    // The N window has a second query, Qry2, with the items of the volume that is current in Qry1.
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    runQuery(*w);
    QCOMPARE(t->Qry2->recordCount(), 2); // the first volume's items
    w->actDelExecute();

    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().text, QStringLiteral("删除完成！"));
    QCOMPARE(count(QStringLiteral("select count(*) from N_A where AIID=%1").arg(volume)), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from N_B where AIID=%1").arg(volume)), 0);
    // Three attachments less the two on the deleted volume's items. Of the two loans, the one on
    // the kept item stays, so an item's loans go with it, while a record's stay.
    QCOMPARE(count("select count(*) from N_BIN"), 1);
    QCOMPARE(count("select count(*) from N_Bborrow"), 1);
    QVERIFY(!QFile::exists(storedFile(Category::N, f1)));
    QVERIFY(!QFile::exists(storedFile(Category::N, f2)));
    QVERIFY(QFile::exists(storedFile(Category::N, keptFile)));
    // The next volume is current with its items.
    QCOMPARE(w->Qry1->fieldByName("AIID").asInteger(), keptVolume);
    // Qry2 has to follow Qry1 to the new current volume; a stale item list would still show the
    // two deleted items.
    QCOMPARE(t->Qry2->recordCount(), 1);
    w->close();
}

// --- batch delete -----------------------------------------------------------------------

void TestRecordOperations::batchDeleteShownRowsOnly()
{
    QList<qint64> shownFiles, otherFiles;
    for (int i = 0; i < 10; ++i) {
        // Odd numbers get the value that is queried for, so of the ten records five are shown and
        // five are not, mixed by key. A delete by key range would hit the wrong ones.
        const qint64 id = addRecord("W_A", {{"AS01", i % 2 ? "甲" : "乙"}});
        (i % 2 ? shownFiles : otherFiles) << attach(Category::W, id, "附件");
    }
    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w, QStringLiteral(" and AS01='甲'"));
    QCOMPARE(w->Qry1->recordCount(), 5);
    // Starting at the last row catches a batch that only walks forward from the cursor.
    w->Qry1->last(); // wherever the cursor stands
    w->actBatchDel->trigger();

    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, QStringLiteral("批量删除后将不能再恢复，确认要批量删除表格中现显示的所有行吗？"));
    QCOMPARE(count("select count(*) from W_A"), 5);
    QCOMPARE(count("select count(*) from W_A where AS01='乙'"), 5);
    QCOMPARE(count("select count(*) from W_BIN"), 5);
    for (qint64 iid : shownFiles)
        QVERIFY(!QFile::exists(storedFile(Category::W, iid)));
    for (qint64 iid : otherFiles)
        QVERIFY(QFile::exists(storedFile(Category::W, iid)));
    // The query stays open with no rows, and the grid's model has to agree with it.
    QVERIFY(w->Qry1->isActive());
    QCOMPARE(w->Qry1->recordCount(), 0);
    QCOMPARE(w->dbgrid1->model()->rowCount(), 0);
    w->close();
}

void TestRecordOperations::batchDeleteFailingLateKeepsEverything()
{
    QList<qint64> files;
    for (int i = 0; i < 12; ++i) {
        // The locked record is the tenth of twelve, so in grid order nine others come before it
        // when the delete fails.
        const qint64 id = addRecord("W_A", {{"AS01", i == 9 ? "锁" : "普通"}});
        files << attach(Category::W, id, "附件");
    }
    m_dm->conPublic.execute(
        "create trigger keep_w before delete on W_A when old.AS01='锁' begin select raise(abort, '记录被锁定'); end");
    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w);
    w->actBatchDelExecute();

    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    // The batch is all or nothing: the nine records ahead of the locked one are back too, with
    // their attachment rows and files.
    QCOMPARE(count("select count(*) from W_A"), 12);
    QCOMPARE(count("select count(*) from W_BIN"), 12);
    for (qint64 iid : files)
        QVERIFY(QFile::exists(storedFile(Category::W, iid)));
    QCOMPARE(w->Qry1->recordCount(), 12);
    QCOMPARE(w->dbgrid1->model()->rowCount(), 12);
    w->close();
}

void TestRecordOperations::batchDeleteVolumes()
{
    // Two volumes match the query and one does not; each gets one item with one attachment and one
    // loan, so every table must end up with exactly one row.
    const qint64 v1 = addRecord("N_A", {{"AS01", "删"}});
    const qint64 v2 = addRecord("N_A", {{"AS01", "删"}});
    const qint64 v3 = addRecord("N_A", {{"AS01", "留"}});
    for (qint64 v : {v1, v2, v3}) {
        const qint64 item = m_db->insert("N_B", {{"AIID", v}});
        attach(Category::N, item, "件的附件");
        m_db->insert("N_Bborrow", {{"AIID", item}});
    }
    auto w = open(Category::N);
    QVERIFY(w);
    runQuery(*w, QStringLiteral(" and AS01='删'"));
    w->actBatchDelExecute();
    // The batch on volumes asks with the wording of a single delete, not with the batch wording of
    // the record windows. The first box is read by index because the completion message comes
    // last.
    QCOMPARE(m_boxes->boxes().at(0).text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("删除完成！"));
    QCOMPARE(count("select count(*) from N_A"), 1);
    QCOMPARE(count("select count(*) from N_B"), 1);
    QCOMPARE(count("select count(*) from N_BIN"), 1);
    QCOMPARE(count("select count(*) from N_Bborrow"), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from N_B where AIID=%1").arg(v3)), 1);
    // With no volume left in the grid there is no current one, so the item list must be empty as
    // well.
    QCOMPARE(static_cast<TwoLevelWindow *>(w.get())->Qry2->recordCount(), 0);
    w->close();
}

// --- deleting what is out on loan -------------------------------------------------------

void TestRecordOperations::deleteOfWhatIsLentNamesTheLoans_data()
{
    QTest::addColumn<QString>("category");
    // The caption of the action; the test picks the action by it and then checks that the action
    // really bears it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("current"); // the title of the current record, volume or item
    QTest::addColumn<QString>("question");

    const QString gone = QStringLiteral("删除后借阅记录将不再显示。");
    const QString one = QStringLiteral("删除后将不能再恢复，确认要删除吗？\n");
    QTest::newRow("record") << "W" << "删除" << "甲"
                            << one + "此档案已借出，尚未归还：王五，应还日期 2026-12-10。" + gone;
    // A returned loan is no longer out; a loan without a due date is.
    QTest::newRow("record lent without a due date") << "W" << "删除" << "乙"
                                                    << one + "此档案已借出，尚未归还：李四，无应还日期。" + gone;
    // Several loans of a single record share one sentence, parted by "；", in the order of their
    // borrow dates.
    QTest::newRow("record lent twice") << "W" << "删除" << "丁"
                                       << one + "此档案已借出，尚未归还：孙七，应还日期 2026-12-10；周八，无应还日期。" + gone;
    // The count is of records and the list is of loans: 乙 and 甲 have one open loan each and 丁 has
    // two, which gives 3 records but four lines. The current record 丙 is not lent, as a batch does
    // not look at the cursor.
    QTest::newRow("batch of records")
        << "W" << "批删" << "丙"
        << "批量删除后将不能再恢复，确认要批量删除表格中现显示的所有行吗？\n其中 3 条已借出，尚未归还：\n"
           "王五，应还日期 2026-12-10\n李四，无应还日期\n孙七，应还日期 2026-12-10\n周八，无应还日期\n" + gone;
    // A volume is not lent itself; its items are, so even a single volume gets the counted list
    // and not the sentence about one record.
    QTest::newRow("volume") << "N" << "案卷记录删除" << "卷一"
                            << one + "其中 1 条已借出，尚未归还：\n王五，应还日期 2026-12-10\n" + gone;
    // Both volumes are shown, each with one lent item, hence 2, although the cursor stands on the
    // second.
    QTest::newRow("batch of volumes")
        << "N" << "批删" << "卷二"
        << one + "其中 2 条已借出，尚未归还：\n王五，应还日期 2026-12-10\n李四，无应还日期\n" + gone;
    // The item delete opens with a shorter question of its own, followed by the same loan sentence
    // as for a record.
    QTest::newRow("item") << "N" << "文件记录删除" << "借出的件"
                          << "确定要删除吗？\n此档案已借出，尚未归还：王五，应还日期 2026-12-10。" + gone;
}

// A delete of something out on loan names the loans in its one question; "取消" deletes nothing,
// "确定" deletes as without a loan: a record's loan rows stay, an item's go with it.
void TestRecordOperations::deleteOfWhatIsLentNamesTheLoans()
{
    QFETCH(QString, category);
    QFETCH(QString, command);
    QFETCH(QString, current);
    QFETCH(QString, question);
    // Dates are stored as day serials, so adding 1 or 2 to lentOn gives a later borrow date and
    // fixes the order of a record's loans.
    const double due = db::toDaySerial(QDate(2026, 12, 10));
    const double lentOn = db::toDaySerial(QDate(2026, 11, 10));
    Category c = Category::W;
    QString title = QStringLiteral("AS50");
    if (category == "W") {
        const qint64 r1 = addRecord("W_A", {{"AS50", "甲"}});
        const qint64 r2 = addRecord("W_A", {{"AS50", "乙"}});
        addRecord("W_A", {{"AS50", "丙"}});
        const qint64 r4 = addRecord("W_A", {{"AS50", "丁"}});
        attach(Category::W, r1, "扫描件");
        m_db->insert("W_aborrow", {{"AIID", r1}, {"SUSER", "王五"}, {"DSDATE", lentOn}, {"DEDATE", due}, {"ISTATE", 1}});
        // ISTATE 2 marks a returned loan: 赵六 must not turn up in any question, although the row
        // has the same due date as the open ones. ISTATE 1 marks a loan that is still out.
        m_db->insert("W_aborrow", {{"AIID", r2}, {"SUSER", "赵六"}, {"DSDATE", lentOn}, {"DEDATE", due}, {"ISTATE", 2}});
        m_db->insert("W_aborrow", {{"AIID", r2}, {"SUSER", "李四"}, {"DSDATE", lentOn + 1}, {"ISTATE", 1}});
        m_db->insert("W_aborrow", {{"AIID", r4}, {"SUSER", "孙七"}, {"DSDATE", lentOn}, {"DEDATE", due}, {"ISTATE", 1}});
        m_db->insert("W_aborrow", {{"AIID", r4}, {"SUSER", "周八"}, {"DSDATE", lentOn + 2}, {"ISTATE", 1}});
    } else {
        c = Category::N;
        const qint64 v1 = addRecord("N_A", {{"AS50", "卷一"}});
        const qint64 v2 = addRecord("N_A", {{"AS50", "卷二"}});
        const qint64 lent = m_db->insert("N_B", {{"AIID", v1}, {"BS50", "借出的件"}});
        // An item that is not lent, so that the count of 1 for this volume differs from its number
        // of items.
        m_db->insert("N_B", {{"AIID", v1}, {"BS50", "在库的件"}});
        const qint64 other = m_db->insert("N_B", {{"AIID", v2}, {"BS50", "别卷借出的件"}});
        attach(Category::N, lent, "扫描件");
        m_db->insert("N_Bborrow", {{"AIID", lent}, {"SUSER", "王五"}, {"DSDATE", lentOn}, {"DEDATE", due}, {"ISTATE", 1}});
        m_db->insert("N_Bborrow", {{"AIID", other}, {"SUSER", "李四"}, {"DSDATE", lentOn}, {"ISTATE", 1}});
    }
    const QString p = categoryPrefix(c);
    const QString loans = c == Category::N ? p + "_Bborrow" : p + "_aborrow";
    // The places in the list are used below: 0 records or volumes, 1 items (always 0 for W), 2
    // attachments, 3 loans. The lambda queries afresh at each call.
    const auto counts = [&] {
        return QList<int>{count("select count(*) from " + p + "_A"),
                          c == Category::N ? count("select count(*) from N_B") : 0,
                          count("select count(*) from " + p + "_BIN"), count("select count(*) from " + loans)};
    };
    const QList<int> before = counts();

    auto w = open(c);
    QVERIFY(w);
    // Null for W, which is fine because t is used for the item command alone, and that occurs just
    // in an N row.
    auto *t = qobject_cast<TwoLevelWindow *>(w.get());
    runQuery(*w);
    QAction *action = command == "删除" || command == "案卷记录删除" ? w->actDel
                      : command == "批删"                             ? w->actBatchDel
                                                                      : t->actDel2;
    QCOMPARE(action->text(), command);
    // Qry2 holds the items of the current volume. After the query that is 卷一, the volume with the
    // item looked for.
    if (command == "文件记录删除")
        QVERIFY(t->Qry2->locate("BS50", current));
    else
        QVERIFY(w->Qry1->locate(title, current));

    // The first trigger uses up this answer; the second finds none queued and goes through.
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    action->trigger();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Confirm);
    QCOMPARE(m_boxes->last().text, question);
    QCOMPARE(counts(), before);

    action->trigger();
    // Read by index, since deleting volumes adds a completion message after the question. The same
    // text again shows that the cancelled try changed nothing.
    QCOMPARE(m_boxes->boxes().at(1).text, question);
    const QList<int> after = counts();
    // Deleting one item leaves the number of volumes alone, so a drop in either count will do.
    QVERIFY(after.at(0) < before.at(0) || after.at(1) < before.at(1));
    if (c == Category::W)
        QCOMPARE(after.at(3), before.at(3)); // a record's loans stay, as without the question
    else
        QVERIFY(after.at(3) < before.at(3)); // an item's loans go with it
    QVERIFY(!m_dm->conPublic.inTransaction());
    w->close();
}

void TestRecordOperations::longListOfLoansEndsWithEtc()
{
    // Twelve records out, one of them twice: ten loans are listed, then "…等"; the count is of
    // the records.
    for (int i = 0; i < 12; ++i) {
        const qint64 id = addRecord("W_A", {{"AS50", QString::number(i)}});
        // All the first loans share one borrow date; the extra loan below has an earlier one, so
        // it must come before the other loan of record 0.
        m_db->insert("W_aborrow", {{"AIID", id}, {"SUSER", QStringLiteral("借阅人%1").arg(i)}, {"DSDATE", 100.0}, {"ISTATE", 1}});
        if (i == 0)
            m_db->insert("W_aborrow", {{"AIID", id}, {"SUSER", "又借"}, {"DSDATE", 1.0}, {"ISTATE", 1}});
    }
    // Makes 13 rows in the grid, so a count of rows cannot pass for the count of lent records.
    addRecord("W_A", {{"AS50", "未借出"}});
    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w);
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    w->actBatchDel->trigger();
    QStringList lines = m_boxes->last().text.split(QLatin1Char('\n'));
    // The question, the count, ten loans, "…等" and the closing sentence: 1 + 1 + 10 + 1 + 1 = 14.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines.at(1), QStringLiteral("其中 12 条已借出，尚未归还："));
    // In the grid's order, and each record's loans by borrow date.
    QCOMPARE(lines.at(2), QStringLiteral("又借，无应还日期"));
    QCOMPARE(lines.at(3), QStringLiteral("借阅人0，无应还日期"));
    // The tenth and last loan listed: 又借 takes the first place and 借阅人0 to 借阅人8 the other nine.
    QCOMPARE(lines.at(11), QStringLiteral("借阅人8，无应还日期"));
    QCOMPARE(lines.at(12), QStringLiteral("…等"));
    QCOMPARE(lines.at(13), QStringLiteral("删除后借阅记录将不再显示。"));
    QCOMPARE(count("select count(*) from W_A"), 13);
    w->close();
}

void TestRecordOperations::loansThatCannotBeReadStopTheDelete()
{
    addRecord("W_A", {{"AS50", "一条"}});
    // With the table gone the loans cannot be looked up, so the delete cannot tell what is out.
    m_dm->conPublic.execute("drop table W_aborrow");
    auto w = open(Category::W);
    QVERIFY(w);
    runQuery(*w);
    w->actDel->trigger();
    // The single box is the error: the question is not asked at all, and the record stays.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QVERIFY(m_boxes->last().text.contains(QStringLiteral("W_aborrow")));
    QCOMPARE(count("select count(*) from W_A"), 1);
    w->close();
}

// --- imported records -------------------------------------------------------------------

void TestRecordOperations::importedRecords()
{
    const qint64 old = addRecord("W_A", {{"AS50", "旧"}});
    const qint64 new1 = addRecord("W_A", {{"AS50", "新一"}});
    const qint64 new2 = addRecord("W_A", {{"AS50", "新二"}});
    auto w = open(Category::W);
    QVERIFY(w);
    // The argument is the highest key from before the import, as text; records with a greater key
    // count as imported.
    w->ShowImportedRecords(QString::number(old));
    QCOMPARE(w->Qry1->recordCount(), 2);
    QCOMPARE(w->Qry1->fieldByName("AIID").asInteger(), new2); // newest first
    // The condition is kept with its value as a bound parameter, not written into the text, so
    // both parts are checked.
    QCOMPARE(w->WhereSql.text, QStringLiteral(" and AIID>:w1"));
    QCOMPARE(w->WhereSql.params.value("w1").toLongLong(), old);
    Q_UNUSED(new1);

    // An empty table before the import: every record, and conditions that cover them all.
    w->ShowImportedRecords(QString());
    QCOMPARE(w->Qry1->recordCount(), 3);
    QVERIFY(w->WhereSql.isEmpty());
    w->close();
}

// --- row colours ------------------------------------------------------------------------

void TestRecordOperations::rowColours()
{
    auto &con = m_dm->conPublic;
    // Clears the colours already there, so that the keys 1 to 3 are free for the cases below.
    con.execute("delete from W_AC10");
    // Colour codes are Windows colour integers with red in the lowest byte: 255 is 0x0000FF, pure
    // red, and 0xFF0000 is blue.
    con.execute("insert into W_AC10(AC10, AC10NAME, AC10ORDER, AC10CODE) values(1, '红', 1, '255')");
    // Larger than a 32-bit integer can hold; it must give an invalid colour, not one made from the
    // cut-off bits.
    con.execute("insert into W_AC10(AC10, AC10NAME, AC10ORDER, AC10CODE) values(2, '太大', 2, '99999999999')");
    con.execute("insert into W_AC10(AC10, AC10NAME, AC10ORDER, AC10CODE) values(3, '负', 3, '-5')");
    addRecord("W_A", {{"AS50", "红的"}, {"AC10", 1}});
    addRecord("W_A", {{"AS50", "超出的"}, {"AC10", 2}});
    addRecord("W_A", {{"AS50", "普通的"}});

    auto w = open(Category::W);
    QVERIFY(w);
    QCOMPARE(w->StatusColor(1), QColor(255, 0, 0));
    QVERIFY(!w->StatusColor(2).isValid()); // no colour integer: the grid's own colours
    QVERIFY(!w->StatusColor(3).isValid());
    runQuery(*w);
    w->edtColorS->setColor(0x00FF0000); // blue for the selected row
    // The grid gets the focus and the events are processed, so that the pixels are read from a
    // grid painted in that state.
    w->dbgrid1->setFocus();
    QApplication::processEvents();

    // The red row stays red while selected; the selected row without a colour is blue.
    auto pixel = [&](int row) {
        // Reads the colour really painted, by grabbing the viewport and taking the middle of the
        // cell, so the order in which row and selection colours apply is tested too.
        const QImage image = w->dbgrid1->viewport()->grab().toImage();
        const QRect cell = w->dbgrid1->visualRect(w->dbgrid1->model()->index(row, 1)); // not the focused cell
        return image.pixelColor(cell.center());
    };
    // Record numbers count from 1 and model rows from 0: setRecNo(1) selects the row read by
    // pixel(0), setRecNo(3) the one read by pixel(2).
    w->Qry1->setRecNo(1);
    QApplication::processEvents();
    QCOMPARE(pixel(0), QColor(255, 0, 0));
    w->Qry1->setRecNo(3);
    QApplication::processEvents();
    QCOMPARE(pixel(0), QColor(255, 0, 0));
    QCOMPARE(pixel(2), fromWinColor(0x00FF0000));
    QVERIFY(pixel(1) != QColor(255, 0, 0));
    w->close();
}

// --- close ------------------------------------------------------------------------------

void TestRecordOperations::closeRule_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("windowOnly");
    // The whole name must match and case does not matter: "tolm-old" starts with the right name
    // and still does not count.
    QTest::newRow("own name") << "tolm" << true;
    QTest::newRow("upper case") << "TOLM" << true;
    QTest::newRow("mixed case") << "Tolm" << true;
    QTest::newRow("another name") << "tolm-old" << false;
    QTest::newRow("test program") << "tst_record_operations" << false;
}

void TestRecordOperations::closeRule()
{
    QFETCH(QString, fileName);
    QFETCH(bool, windowOnly);
    QCOMPARE(CategoryWindow::ClosesWindowOnly(fileName), windowOnly);
}

void TestRecordOperations::closeUnderAnotherName()
{
    // This test program runs under another name than the program's own.
    auto w = open(Category::W);
    QVERIFY(w);
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    w->actClose->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("确认要退出系统吗?"));
    // A cancelled question leaves the window open and the program running.
    QVERIFY(w->isVisible());
    QVERIFY(!ApplicationTerminated());

    // With the old layout file gone, the section found below must have been written by this close.
    QFile::remove(Globals().UiIniPath);
    w->actClose->trigger();
    QVERIFY(ApplicationTerminated());
    QFile ini(Globals().UiIniPath);
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[Tfrm_W_A_main]"));
    w->close();
}

// A layout file that is there but cannot be read is told as the window opens, and the
// trouble of one layout file is told once in a run, not again at every close and opening.
void TestRecordOperations::layoutFileTroubleIsToldOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // in Chinese, as the rest of the message
    QTest::newRow("a folder in its place") << "folder" << "这是一个文件夹,不是文件";
    QTest::newRow("something that is no file") << "socket" << "这不是普通文件";
    QTest::newRow("a pipe") << "fifo" << "这不是普通文件";
    QTest::newRow("no right to read it") << "unreadable" << "没有权限";
}

void TestRecordOperations::layoutFileTroubleIsToldOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // The obstacle has to be in place before the window opens, as that is when the layout is read.
    const QString ini = Globals().UiIniPath;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(ini));
    } else if (kind == QLatin1String("fifo")) {
        // No one writes to it: reading it would wait for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        // A socket's name in the folder: there, and no one can open it as a file.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding a Unix socket creates its name in the file system, and closing the descriptor
        // does not remove it, so the name is still there when the window opens.
        QVERIFY(fd >= 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(ini);
        // sun_path is a short fixed array. The strict comparison leaves room for the closing zero,
        // which the zeroed struct already supplies.
        QVERIFY(std::size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    } else {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 16 bytes with the newline, which is the size the check at the end expects.
        file.write("[Tfrm_W_A_main]\n");
        file.close();
        // The owner may write but not read, so nothing but the program's own restraint keeps it
        // from overwriting the file on close.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        if (file.open(QIODevice::ReadOnly))
            QSKIP("this user reads files without the right to (root)");
    }

    auto w = open(Category::W);
    QVERIFY(w);
    // Keeps processing events until the box arrives, so the message may also come shortly after
    // the window is shown.
    QTRY_COMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QCOMPARE(m_boxes->last().caption, QStringLiteral("错误"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("无法读取窗口布局文件 ") + ini + QLatin1Char('\n') + reason);
    w->close();
    w.reset();
    // Windows of other categories use the same layout file, so opening and closing them must not
    // bring the message again.
    for (Category c : {Category::W, Category::Z, Category::N}) {
        auto again = open(c);
        QVERIFY(again);
        again->close();
    }
    // Lets events already queued run first; a second message still waiting there would otherwise
    // escape the count.
    QTest::qWait(0);
    QCOMPARE(m_boxes->count(), 1);
    // The close must leave what it found at the path: the folder is still a folder, the pipe still
    // a pipe, the file still its old size.
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(ini).isDir());
    else if (kind == QLatin1String("unreadable"))
        QCOMPARE(QFileInfo(ini).size(), qint64(16)); // never replaced
    else if (kind == QLatin1String("fifo"))
        QVERIFY(!QFileInfo(ini).isFile() && QFileInfo::exists(ini));
    // Clears the path for the next data row, whatever kind stood there: the recursive removal
    // deals with the folder, the plain one with the file, pipe or socket.
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir(ini).removeRecursively();
    QFile::remove(ini);
}

// The class with Q_OBJECT is declared in this source and not in a header, so the generated moc
// code has to be included here after it.
QTEST_MAIN(TestRecordOperations)
#include "tst_record_operations.moc"
