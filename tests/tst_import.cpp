#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/attachment_store.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "core/import_services.h"
#include "db/connection.h"
#include "db/dates.h"
#include "import/binbatch.h"
#include "import/import_run.h"
#include "import/input1.h"
#include "import/input2.h"
#include "import_steps.h"
#include "program_fixture.h"
#include "scripted_presenter.h"
#include "spreadsheet/spreadsheet_launcher.h"
#include "spreadsheet/spreadsheet_reader.h"
#include "spreadsheet/xlsx_table_writer.h"
#include "test_database.h"
#include "widgets/dbgrid.h"
#include "user_input.h"
#include "window_driver.h"
#include "workbook_files.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <zip.h>

// The spreadsheet import (template, mapping window, the runs of records, volumes and items)
// and the batch attach by file name, on a real database and real workbooks.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void templateHeadsTheShownColumns();
    void templateCommandsSaveAndOpenTheTemplate();
    void templateThatCannotBeSavedSaysWhereAndWhy_data();
    void templateThatCannotBeSavedSaysWhereAndWhy();
    void mappingWindowLaysOutAndMapsByCaption();
    void classModeMapsTheClassificationColumnOnly();
    void unreadableFileGivesTheOpenFailure_data();
    void unreadableFileGivesTheOpenFailure();
    void damagedXlsIsRefusedWithItsReason_data();
    void damagedXlsIsRefusedWithItsReason();
    void failingReaderProcessGivesTheOpenFailure_data();
    void failingReaderProcessGivesTheOpenFailure();
    void readerOutOfTimeOrEndedBySignalSaysSo_data();
    void readerOutOfTimeOrEndedBySignalSaysSo();
    void readingWaitsUnderAProgressDialogThatCancels();
    void windowBehindStartsNothingWhileTheSheetIsRead_data();
    void windowBehindStartsNothingWhileTheSheetIsRead();
    void sheetsHoldWhatTheMappableColumnsCanStore_data();
    void sheetsHoldWhatTheMappableColumnsCanStore();
    void tableIsTakenInWhileTheWindowRuns();
    void hostileSheetsStayBounded_data();
    void hostileSheetsStayBounded();
    void mappingWindowFitsTheScreen_data();
    void mappingWindowFitsTheScreen();
    void importConvertsCellsAndReportsTheDroppedOnes();
    void numberAndDateCellsImportAsTheirTextsRead();
    void formulasAndDatesImportAlikeFromXlsAndXlsx_data();
    void formulasAndDatesImportAlikeFromXlsAndXlsx();
    void datesAndTimesImportAsTheSheetShowsThem_data();
    void datesAndTimesImportAsTheSheetShowsThem();
    void formulasWithoutAStoredResultAreListed();
    void codeNamesAreAddedOnceAndFoundAgainInAnyCase();
    void xlsIsToldByItsContent();
    void controlCharactersLeaveTheTexts_data();
    void controlCharactersLeaveTheTexts();
    void requiredColumnMustBeMapped();
    void failingRowRollsEverythingBackWithItsSheetRow_data();
    void failingRowRollsEverythingBackWithItsSheetRow();
    void failuresOfNoRowBlameNoRow_data();
    void failuresOfNoRowBlameNoRow();
    void itemsGoIntoTheGivenVolume();
    void itemsFindTheirVolumeByAColumn();
    void itemsWithAMissingOrEmptyKeyRollBack_data();
    void itemsWithAMissingOrEmptyKeyRollBack();
    void restrictedUsersRecordsTakeOnlyTheirClasses_data();
    void restrictedUsersRecordsTakeOnlyTheirClasses();
    void restrictedUsersItemsGoOnlyIntoVolumesTheySee();
    void categoryWindowShowsOnlyTheImportedRows();
    void classModeImportOfAClassNotTheUsersShowsNothing();
    void itemImportCommandReadsTheItemsAgain();
    void thousandRowsImportInOneRun();
    void batchAttachMatchesFilesByName();
    void batchAttachFailuresGoIntoTheOneMessage_data();
    void batchAttachFailuresGoIntoTheOneMessage();

private:
    QString sheet(const QString &name, const QList<QStringList> &rows);
    QString file(const QString &name, const QByteArray &content = "data");
    void showField(const QString &table, const QString &field, const QString &caption, bool required = false);
    std::unique_ptr<Tfrm_input2> openStep2(Category c, const QString &path, QChar level = QLatin1Char('A'),
                                           const QString &volume = QString(), const QString &mode = QStringLiteral("1"));
    static void choose(QComboBox *box, const QString &text) { box->setEditText(text); }
    // A control's top in its window.
    static int topIn(QWidget *window, QWidget *control) { return control->mapTo(window, QPoint()).y(); }
    QComboBox *combo(Tfrm_input2 *w, const QString &field);
    qint64 count(const QString &sql) { return m_db->scalar(sql).toLongLong(); }
    // The record of a title as 题名|Doc No|页数|金额|日期 (AS01, AS02, AI01, AF01, AD01), ∅ for
    // a column left empty.
    QString recordOf(const QString &title);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestImport::init()
{
    StartProgram(m_db, m_dm);
    m_files = std::make_unique<QTemporaryDir>();
    ImportSheet::SetReaderProgram(QStringLiteral(SHEET_READER_PATH));
    ImportSheet::SetReaderTimeout(60000);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights = UserRights();
    g.UserRights.irinput = 1;
    g.UserRights.ir2 = 1;
    // Shown columns of W_A: title (required), number, pages, amount, kind, date, class code.
    m_db->connection().executeScript(QStringLiteral(
        "update S_FIELD set IDISPLAY=0, INOTNULL=0 where STABLE in ('W_A','Z_A','N_A','N_B');"));
    showField("W_A", "AS01", "题名", true);
    showField("W_A", "AS02", "Doc No");
    showField("W_A", "AI01", "页数");
    showField("W_A", "AF01", "金额");
    showField("W_A", "AC01", "类别");
    showField("W_A", "AD01", "日期");
    showField("Z_A", "AS01", "题名");
    showField("Z_A", "AS15", "分类号");
    showField("N_A", "AS01", "案卷题名");
    showField("N_A", "AS02", "案卷号");
    showField("N_B", "BS01", "文件题名", true);
    showField("N_B", "BI01", "页数");
    showField("N_B", "BC01", "密级");
}

void TestImport::cleanup()
{
    AttachmentStore::SetFaultHook({});
    spreadsheet::SpreadsheetLauncher::resetSystem();
    m_files.reset();
    StopProgram(m_db, m_dm);
}

void TestImport::showField(const QString &table, const QString &field, const QString &caption, bool required)
{
    m_db->connection().execute(
        QStringLiteral("update S_FIELD set IDISPLAY=1, INOTNULL=:req, SFIELDNAME1=:cap, INO=:ino where STABLE=:t and SFIELD=:f"),
        {{"req", required ? 1 : 0}, {"cap", caption}, {"t", table}, {"f", field},
         {"ino", count(QStringLiteral("select count(*) from S_FIELD where IDISPLAY=1"))}});
    const Category c = kAllCategories[std::size_t(categoryIndex(table.at(0)))];
    CategoryCache &cache = Globals().cache(c);
    auto &captions = table.at(2) == QLatin1Char('B') ? cache.CaptionsB : cache.Captions;
    captions[std::size_t(genericColumnIndex(table.at(2), field))] = caption;
}

QString TestImport::sheet(const QString &name, const QList<QStringList> &rows)
{
    const QString path = m_files->filePath(name);
    spreadsheet::XlsxTableWriter writer(path);
    for (const QStringList &row : rows)
        writer.writeRow(row);
    writer.close();
    return path;
}

QString TestImport::file(const QString &name, const QByteArray &content)
{
    const QString path = m_files->filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

std::unique_ptr<Tfrm_input2> TestImport::openStep2(Category c, const QString &path, QChar level, const QString &volume,
                                                   const QString &mode)
{
    auto w = std::make_unique<Tfrm_input2>(c, level, path, volume, mode);
    w->show();
    return w;
}

QComboBox *TestImport::combo(Tfrm_input2 *w, const QString &field)
{
    return w->dbcb[std::size_t(genericColumnIndex(field.at(0), field))];
}

// --- template ---------------------------------------------------------------------------

void TestImport::templateHeadsTheShownColumns()
{
    ScriptedPresenter boxes;
    Tfrm_input1 w(Category::W, QLatin1Char('A'));
    const QString path = m_files->filePath("template.xlsx");
    QVERIFY(w.WriteTemplate(path));
    spreadsheet::SpreadsheetReader reader(path);
    const spreadsheet::SheetTable table = reader.readSheet(0);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.rowTexts(0), QStringList({"题名", "Doc No", "页数", "金额", "类别", "日期"}));
    const auto columns = w.TemplateColumns();
    QVERIFY(columns.at(0).required);
    QVERIFY(!columns.at(1).required);

    // In class mode the record template heads AS15 "分类编号"; the item template never does.
    Globals().ClassMode[std::size_t(Category::Z)] = true;
    Tfrm_input1 z(Category::Z, QLatin1Char('A'));
    QCOMPARE(z.TemplateColumns().at(1).header, QStringLiteral("分类编号"));
    Tfrm_input1 n(Category::N, QLatin1Char('B'), "1");
    QCOMPARE(n.TemplateColumns().size(), 3);
    QCOMPARE(n.TemplateColumns().at(0).header, QStringLiteral("文件题名"));
    QCOMPARE(boxes.count(), 0);

    // "下一步" without a path does nothing; the item window passes mode "2" when rb2 is chosen.
    w.Button2Click();
    QVERIFY(!w.isHidden() || w.result() == 0);
    n.rb2->setChecked(true);
    QCOMPARE(n.importMode(), QStringLiteral("2"));
    n.rb1->setChecked(true);
    QCOMPARE(n.importMode(), QStringLiteral("1"));
}

void TestImport::templateCommandsSaveAndOpenTheTemplate()
{
    ScriptedPresenter boxes;
    QStringList opened, started;
    bool opens = true;
    QString desktopProgram = QStringLiteral("calc.desktop");
    spreadsheet::SpreadsheetLauncher::System fake;
    fake.findExecutable = [](const QString &) { return QString(); }; // no WPS
    fake.defaultApplication = [&](const QString &) { return std::optional<QString>(desktopProgram); };
    fake.openUrl = [&](const QUrl &url) { opened << url.toLocalFile(); return opens; };
    fake.startDetached = [&](const QString &program, const QStringList &) { started << program; return true; };
    spreadsheet::SpreadsheetLauncher::setSystem(fake);
    const QString target = m_files->filePath("模板");
    const auto chooser = Tfrm_input1::ChooseTemplatePath;
    Tfrm_input1::ChooseTemplatePath = [&](QWidget *) { return target; };

    Tfrm_input1 w(Category::W, QLatin1Char('A'));
    w.show();
    // The hint asks for no office suite: the program writes the template itself.
    QCOMPARE(w.Label3->text(), QStringLiteral("● 导入前先点下载模板(保存为.xlsx文件,用电子表格程序填写)"));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(opened, QStringList{target + ".xlsx"});
    QCOMPARE(spreadsheet::SpreadsheetReader(target + ".xlsx").readSheet(0).rowTexts(0).first(), QStringLiteral("题名"));
    QCOMPARE(boxes.count(), 0);
    // No program opens it (WPS is not there; the desktop's program fails; the desktop has no
    // program for .xlsx files): the template is written all the same, and the message says
    // where, and which program was missing or failed.
    const QString saved = QStringLiteral("！\n模板已保存在 ") + QDir::toNativeSeparators(target + ".xlsx");
    QFile::remove(target + ".xlsx");
    QTest::mouseClick(w.Button4, Qt::LeftButton);
    QCOMPARE(boxes.last().text, QStringLiteral("找不到WPS表格程序") + saved);
    QVERIFY(started.isEmpty());
    QCOMPARE(spreadsheet::SpreadsheetReader(target + ".xlsx").readSheet(0).rowTexts(0).first(), QStringLiteral("题名"));
    opens = false;
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.last().text, QStringLiteral("电子表格程序未能打开此文件") + saved);
    desktopProgram.clear();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.last().text, QStringLiteral("找不到可以打开.xlsx文件的电子表格程序") + saved);

    Tfrm_input1::ChooseTemplatePath = chooser;
    spreadsheet::SpreadsheetLauncher::resetSystem();
}

void TestImport::templateThatCannotBeSavedSaysWhereAndWhy_data()
{
    // Where the template is to go, under the test's folder, and the system's reason.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder not there") << QStringLiteral("gone/模板") << QStringLiteral("文件或文件夹不存在");
    QTest::newRow("a file where the folder should be") << QStringLiteral("file/模板")
                                                     << QStringLiteral("路径中有一部分不是文件夹");
    QTest::newRow("a read-only folder") << QStringLiteral("read-only/模板") << QStringLiteral("没有权限");
}

// 下载模板 into a place where no file can be written: the template command's sentence, then
// the template's path and the system's reason; no program is started.
void TestImport::templateThatCannotBeSavedSaysWhereAndWhy()
{
    QFETCH(QString, place);
    QFETCH(QString, reason);
    if (place.startsWith(QLatin1String("read-only")) && ::geteuid() == 0)
        QSKIP("the superuser writes into a read-only folder");
    QVERIFY(QDir(m_files->path()).mkdir(QStringLiteral("read-only")));
    QVERIFY(QFile::setPermissions(m_files->filePath(QStringLiteral("read-only")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    file(QStringLiteral("file"));
    ScriptedPresenter boxes;
    QStringList opened;
    spreadsheet::SpreadsheetLauncher::System fake;
    fake.findExecutable = [](const QString &) { return QString(); };
    fake.defaultApplication = [](const QString &) { return std::optional<QString>(QStringLiteral("calc.desktop")); };
    fake.openUrl = [&](const QUrl &url) { opened << url.toLocalFile(); return true; };
    fake.startDetached = [&](const QString &program, const QStringList &) { opened << program; return true; };
    spreadsheet::SpreadsheetLauncher::setSystem(fake);
    const QString target = m_files->filePath(place);
    const auto chooser = Tfrm_input1::ChooseTemplatePath;
    Tfrm_input1::ChooseTemplatePath = [&](QWidget *) { return target; };

    Tfrm_input1 w(Category::W, QLatin1Char('A'));
    w.show();
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    Tfrm_input1::ChooseTemplatePath = chooser;
    QFile::setPermissions(m_files->filePath(QStringLiteral("read-only")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QCOMPARE(boxes.last().text, QStringLiteral("导入数据出错！\n详细信息：导入模板没有保存。无法创建电子表格文件：%1（%2）")
                                    .arg(QDir::toNativeSeparators(target + QStringLiteral(".xlsx")), reason));
    QVERIFY(opened.isEmpty());
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".xlsx")));
}

// --- mapping window -----------------------------------------------------------------------

void TestImport::mappingWindowLaysOutAndMapsByCaption()
{
    ScriptedPresenter boxes;
    // "doc no" differs in letter case only; "页数 " has an extra blank; "备注" matches no column.
    const QString path = sheet("w.xlsx", {{"题名", "doc no", "页数 ", "备注"}, {"a", "b", "1", "x"}});
    auto w = openStep2(Category::W, path);
    QCOMPARE(w->objectName(), QStringLiteral("Tfrm_W_A_input2"));
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w->layoutRows(), 6);
    QCOMPARE(combo(w.get(), "AS01")->currentText(), QStringLiteral("题名"));
    QCOMPARE(combo(w.get(), "AS02")->currentText(), QStringLiteral("doc no"));
    QCOMPARE(combo(w.get(), "AI01")->currentText(), kNoImportChoice);
    // A hidden column keeps "不导入此字段" and stays hidden.
    QCOMPARE(combo(w.get(), "AS03")->currentText(), kNoImportChoice);
    QVERIFY(combo(w.get(), "AS03")->isHidden());
    QCOMPARE(combo(w.get(), "AS01")->count(), 5);
    QCOMPARE(combo(w.get(), "AS01")->itemText(0), kNoImportChoice);
    // Rows in display order, 22 pixels apart; the buttons under the last.
    QCOMPARE(topIn(w.get(), combo(w.get(), "AS01")), 20);
    QCOMPARE(topIn(w.get(), combo(w.get(), "AI01")), 22 * 2 + 20);
    QCOMPARE(w->btnInput->y(), 22 * 6 + 25);
    QCOMPARE(w->height(), 22 * 6 + 90 - 29);
    // The required marker only on the required row.
    QVERIFY(!w->lblRequired[std::size_t(genericColumnIndex('A', "AS01"))]->isHidden());
    QVERIFY(w->lblRequired[std::size_t(genericColumnIndex('A', "AS02"))]->isHidden());
}

void TestImport::classModeMapsTheClassificationColumnOnly()
{
    ScriptedPresenter boxes;
    Globals().ClassMode[std::size_t(Category::Z)] = true;
    auto a = openStep2(Category::Z, sheet("z1.xlsx", {{"题名", "分类号"}, {"t", "01"}}));
    QCOMPARE(combo(a.get(), "AS15")->currentText(), kNoImportChoice);
    QCOMPARE(a->edt[std::size_t(genericColumnIndex('A', "AS15"))]->text(), QStringLiteral("分类编号（不能是分类名称）"));
    auto b = openStep2(Category::Z, sheet("z2.xlsx", {{"题名", "分类号", "分类编号"}, {"t", "x", "01"}}));
    QCOMPARE(combo(b.get(), "AS15")->currentText(), QStringLiteral("分类编号"));
    QCOMPARE(boxes.count(), 0);
}

void TestImport::unreadableFileGivesTheOpenFailure_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // the line after the open failure, in Chinese
    QTest::newRow("text file") << QByteArray("题名,页数\nabc,1\n") << QStringLiteral("不是 Excel 工作簿（.xls 或 .xlsx）");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("不是 Excel 工作簿（.xls 或 .xlsx）");
    QTest::newRow("truncated zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)
                                   << QStringLiteral("：文件不是有效的.xlsx文件(不是zip压缩格式)\n详细信息: ");
    // A sheet that still reads as XML with one byte changed, which only its checksum tells.
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.xlsx"));
    WriteSheetWorkbook(sound, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>题名</t></is></c></row>)"
                              R"(<row r="2"><c r="A2" t="inlineStr"><is><t>001</t></is></c></row>)");
    SetZipEntriesStored(sound, {QStringLiteral("xl/worksheets/sheet1.xml")}, true);
    QFile f(sound);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QTest::newRow("sheet failing its checksum")
        << WithStoredTextChanged(f.readAll(), "<t>001</t>", "<t>071</t>")
        << QStringLiteral("：xl/worksheets/sheet1.xml 第 1 行：压缩数据已损坏(校验不符)");

    // Workbooks that list no worksheet: an .xlsx whose list of sheets is empty, and the test
    // .xls with each sheet of its list (BOUNDSHEET records, one after the other) made a
    // chart sheet, which holds no cells.
    const QString noSheets = dir.filePath(QStringLiteral("nosheets.xlsx"));
    WriteSheetWorkbook(noSheets, R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    {
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(noSheets).constData(), 0, &error);
        QVERIFY(zip);
        static const QByteArray workbook =
            R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)";
        zip_source_t *source = zip_source_buffer(zip, workbook.constData(), zip_uint64_t(workbook.size()), 0);
        QVERIFY(source && zip_file_add(zip, "xl/workbook.xml", source, ZIP_FL_OVERWRITE) >= 0);
        QCOMPARE(zip_close(zip), 0);
    }
    QFile noSheetsFile(noSheets);
    QVERIFY(noSheetsFile.open(QIODevice::ReadOnly));
    QTest::newRow("xlsx without worksheets") << noSheetsFile.readAll() << QStringLiteral("：工作簿中没有工作表");
    QFile xlsFile(QFINDTESTDATA("data/small.xls"));
    QVERIFY(xlsFile.open(QIODevice::ReadOnly));
    QByteArray xls = xlsFile.readAll();
    int sheets = 0;
    for (qsizetype at = xls.indexOf(QByteArray("\x85\x00", 2), 512); at > 0 && at + 10 <= xls.size()
                                                                    && xls.mid(at, 2) == QByteArray("\x85\x00", 2);
         ++sheets) {
        xls[at + 9] = 2; // the sheet's kind
        at += 4 + (quint8(xls.at(at + 2)) | quint8(xls.at(at + 3)) << 8);
    }
    QCOMPARE(sheets, 3);
    QTest::newRow("xls without worksheets") << xls << QStringLiteral("：工作簿中没有工作表");
}

void TestImport::unreadableFileGivesTheOpenFailure()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    ScriptedPresenter boxes;
    auto w = openStep2(Category::W, file("bad.xlsx", content));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.startsWith("打开EXCEL数据文件失败"));
    QVERIFY2(boxes.last().text.contains(reason), qPrintable(boxes.last().text));
    QCOMPARE(combo(w.get(), "AS01")->count(), 0);
    // "导入" then does nothing.
    w->btnInputClick();
    QCOMPARE(boxes.count(), 1);
    // A missing file gives the same message.
    auto missing = openStep2(Category::W, m_files->filePath("none.xls"));
    QCOMPARE(boxes.count(), 2);
}

void TestImport::damagedXlsIsRefusedWithItsReason_data()
{
    // A test workbook (written by data/make_small_xls.py) with one number changed: the file is
    // refused with the reason after the open failure, or, where nothing it needs is damaged,
    // read.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("near");   // bytes the changed number follows, or empty
    QTest::addColumn<int>("offset");        // where the number is, from `near` or the file start
    QTest::addColumn<QByteArray>("number"); // the bytes written there
    QTest::addColumn<QString>("reason");    // empty: the file is read
    const QByteArray sharedStrings("\x07\x00\x00\x00\x06\x00\x00\x00", 8); // the counts of data/small.xls
    QTest::newRow("a shared string's length past its table")
        << "data/small.xls" << sharedStrings << 8 << QByteArray("\xff\x7f", 2)
        << QStringLiteral("工作簿数据已损坏（共享字符串表的第 1 个字符串不完整）");
    QTest::newRow("a shared string's flags counting phonetic text past its table")
        << "data/small.xls" << sharedStrings << 10 << QByteArray("\x05", 1)
        << QStringLiteral("工作簿数据已损坏（共享字符串表的第 1 个字符串不完整）");
    QTest::newRow("the CONTINUE record of the last shared string turned into another record")
        << "data/odd.xls" << QByteArray("\x3c\x00\x03\x00\x00xy", 7) << 0 << QByteArray("\xef\x00", 2)
        << QStringLiteral("工作簿数据已损坏（共享字符串表的第 7 个字符串不完整）");
    QTest::newRow("a shared-string cell of a string the table lacks")
        << "data/small.xls" << QByteArray("\xfd\x00\x0a\x00\x01\x00\x00\x00\x00\x00", 10) << 0
        << QByteArray("\xfd\x00\x0a\x00\x01\x00\x00\x00\x00\x00\x63", 11)
        << QStringLiteral("工作簿数据已损坏（共享字符串 99 不存在）");
    QTest::newRow("a record past the workbook's end") << "data/small.xls" << QByteArray("\x00\x02\x0e\x00", 4) << 2
                                                      << QByteArray("\xff\xff", 2)
                                                      << QStringLiteral("工作簿数据已损坏（记录超出了工作簿流）");
    // Numbers the reader has no use for.
    QTest::newRow("a directory name longer than its entry")
        << "data/small.xls" << QByteArray() << 1024 + 64 << QByteArray("\x16\x6d", 2) << QString();
    QTest::newRow("a sheet range of 0 x 0") << "data/small.xls" << QByteArray("\x00\x02\x0e\x00", 4) << 4
                                            << QByteArray(10, '\0') << QString();
}

void TestImport::damagedXlsIsRefusedWithItsReason()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, near);
    QFETCH(int, offset);
    QFETCH(QByteArray, number);
    QFETCH(QString, reason);
    QFile source(QFINDTESTDATA(fixture));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    if (!number.isEmpty()) {
        const qsizetype at = (near.isEmpty() ? 0 : bytes.indexOf(near)) + offset;
        QVERIFY(at >= offset);
        bytes.replace(at, number.size(), number);
    }

    ScriptedPresenter boxes;
    const QString path = file("damaged.xls", bytes);
    auto w = openStep2(Category::W, path);
    if (reason.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QVERIFY(w->sheet().loaded);
        QCOMPARE(w->sheet().dataRowCount(), 3);
        QCOMPARE(w->sheet().table.cell(2, 5), QStringLiteral("it's \"quoted\""));
        return;
    }
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text,
             QStringLiteral("打开EXCEL数据文件失败，检查文件是否被其它程序打开，或文件格式不对先用EXCEL打开保存一下！\n详细信息："
                            "无法读取 Excel 工作簿 %1：%2")
                 .arg(QDir::toNativeSeparators(path), reason));
    QVERIFY(!w->sheet().loaded);
    // The program goes on: the undamaged file reads.
    const QString good = m_files->filePath("good.xls");
    QVERIFY(QFile::copy(QFINDTESTDATA(fixture), good));
    auto again = openStep2(Category::W, good);
    QCOMPARE(boxes.count(), 1);
    QVERIFY(again->sheet().loaded);
}

void TestImport::failingReaderProcessGivesTheOpenFailure_data()
{
    // Stand-ins for a reader that a damaged file makes crash, hang, or talk nonsense, and for
    // a reader that cannot be started at all (not there, not executable, its libraries not
    // loadable: the loader's exit code 127).
    QTest::addColumn<QByteArray>("script"); // null: no reader at all
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("fileBlamed");   // the first line is the one that blames the file
    QTest::addColumn<QString>("details");   // the line of details; {program}: the reader, {file}: the sheet
    QTest::newRow("crashes") << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << true << false
                             << QStringLiteral("读取EXCEL文件的程序在读取文件 {file} 时出错崩溃(信号 11 SIGSEGV),"
                                               "没有导入任何数据。");
    QTest::newRow("runs out of processor time")
        << QByteArray("#!/bin/sh\nkill -XCPU $$\n") << true << false
        << QStringLiteral("读取EXCEL文件用完了120秒的处理器时间，已停止：{file}");
    QTest::newRow("hangs") << QByteArray("#!/bin/sh\nexec tail -f /dev/null\n") << true << false
                           << QStringLiteral("读取EXCEL文件超过0.3秒，已停止：{file}");
    // A reader that ends without a table or a reason for the file (of another build, its
    // program file damaged) is no fault of the file either.
    QTest::newRow("broken output")
        << QByteArray("#!/bin/sh\nprintf 'SHT3garbage'\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:它交给本程序的表格不完整。请重新安装本程序。");
    QTest::newRow("fails without a reason")
        << QByteArray("#!/bin/sh\nexit 2\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:它没有说明原因就结束了(退出码 2)。请重新安装本程序。");
    QTest::newRow("fails with bytes that are no reason")
        << QByteArray("#!/bin/sh\nprintf 'SHTBLK02\\000\\377'\nexit 2\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:它没有说明原因就结束了(退出码 2)。请重新安装本程序。");
    QTest::newRow("ends with an exit code of its own")
        << QByteArray("#!/bin/sh\nexit 1\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:它没有说明原因就结束了(退出码 1)。请重新安装本程序。");
    // The reader itself with less memory than it gives itself, the system's limit: however
    // small the file, that limit is to blame, not the file's size.
    QTest::newRow("runs out of the memory the system leaves it")
        << QByteArray("#!/bin/sh\nulimit -v 300000\nexec '" SHEET_READER_PATH "' \"$@\"\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序在读取文件 {file} 时内存不够,与此文件无关:系统只允许它使用 292 MB 内存,"
                          "少于它应有的 3072 MB。请放宽系统对程序内存的限制(ulimit -v)后再导入。");
    // A reader that refuses the file says why.
    QTest::newRow("refuses the file") << QByteArray("#!/bin/sh\nprintf '文件已损坏'\nexit 2\n") << true << true
                                      << QStringLiteral("文件已损坏");
    // The reader with a bound of its own smaller than the file needs: the file is too large.
    QTest::newRow("runs out of its own memory")
        << QByteArray("#!/bin/sh\nexec '" SHEET_READER_PATH "' --memory-mib 100 \"$@\"\n") << true << true
        << QStringLiteral("无法读取 Excel 工作簿 {file}：文件太大，读取程序的内存不够");
    // The reader of an older installation, as a program still running meets it after a new one.
    QTest::newRow("another version")
        << QByteArray("#!/bin/sh\n'" SHEET_READER_PATH "' \"$@\" || exit $?\n"
                      "printf SHTBLK01 | dd of=/dev/stdout bs=8 count=1 conv=notrunc status=none\n")
        << true << false
        << QStringLiteral("读取EXCEL文件的程序与本程序的版本不同,与此文件无关。请重新启动本程序;仍然如此时,请重新安装本程序。");
    QTest::newRow("missing") << QByteArray() << true << false
                             << QStringLiteral("读取EXCEL文件的程序无法启动,与此文件无关:找不到程序文件 {program}。"
                                               "请重新安装本程序。");
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << false << false
                                    << QStringLiteral("读取EXCEL文件的程序无法启动,与此文件无关:"
                                                      "程序文件 {program} 不能执行(没有执行权限)。请重新安装本程序。");
    QTest::newRow("its libraries cannot be loaded")
        << QByteArray("#!/bin/sh\nexit 127\n") << true << false
        << QStringLiteral("读取EXCEL文件的程序无法启动,与此文件无关:程序 {program} 无法运行:系统无法载入它所需的程序库。"
                          "请重新安装本程序。");
}

void TestImport::failingReaderProcessGivesTheOpenFailure()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, executable);
    QFETCH(bool, fileBlamed);
    QFETCH(QString, details);
    ScriptedPresenter boxes;
    const QString program = script.isNull() ? m_files->filePath("tolm-sheetreader") : file("reader.sh", script);
    if (!script.isNull())
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
    ImportSheet::SetReaderProgram(program);
    // Only the reader that never ends is to meet the time limit; the others, which run the
    // real reader or a shell, must not race it on a loaded machine.
    ImportSheet::SetReaderTimeout(script.contains("tail -f") ? 300 : 30000);
    const QString path = sheet("ok.xlsx", {{"题名"}, {"a"}});
    auto w = openStep2(Category::W, path);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    // The import's usual sentence first: the whole of it where the file may be to blame, else only its
    // start, which blames nothing. Then what happened, and where, on a line of details.
    const QString first = fileBlamed ? QStringLiteral("打开EXCEL数据文件失败，检查文件是否被其它程序打开，"
                                                      "或文件格式不对先用EXCEL打开保存一下！")
                                     : QStringLiteral("打开EXCEL数据文件失败！");
    QCOMPARE(boxes.last().text, first + QStringLiteral("\n详细信息：")
                                    + QString(details)
                                          .replace("{program}", QDir::toNativeSeparators(program))
                                          .replace("{file}", QDir::toNativeSeparators(path)));
    QVERIFY(!w->sheet().loaded);
}

void TestImport::readerOutOfTimeOrEndedBySignalSaysSo_data()
{
    // Stand-ins for a reader that never ends and for one that a signal ends.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("reason"); // {file}: the sheet
    QTest::newRow("past the deadline") << QByteArray("#!/bin/sh\nexec tail -f /dev/null\n") << 200
                                       << QStringLiteral("读取EXCEL文件超过0.2秒，已停止：{file}");
    QTest::newRow("past a deadline of whole seconds") << QByteArray("#!/bin/sh\nexec tail -f /dev/null\n") << 1000
                                                      << QStringLiteral("读取EXCEL文件超过1秒，已停止：{file}");
    QTest::newRow("a segmentation fault")
        << QByteArray("#!/bin/sh\nkill -SEGV $$\n") << 30000
        << QStringLiteral("读取EXCEL文件的程序在读取文件 {file} 时出错崩溃(信号 11 SIGSEGV),没有导入任何数据。");
    QTest::newRow("an abort") << QByteArray("#!/bin/sh\nkill -ABRT $$\n") << 30000
                              << QStringLiteral("读取EXCEL文件的程序在读取文件 {file} 时出错崩溃(信号 6 SIGABRT),"
                                                "没有导入任何数据。");
    QTest::newRow("killed") << QByteArray("#!/bin/sh\nkill -KILL $$\n") << 30000
                            << QStringLiteral("读取EXCEL文件的程序在读取文件 {file} 时出错崩溃(信号 9 SIGKILL),"
                                              "没有导入任何数据。");
    QTest::newRow("its processor time spent") << QByteArray("#!/bin/sh\nkill -XCPU $$\n") << 30000
                                              << QStringLiteral("读取EXCEL文件用完了7秒的处理器时间，已停止：{file}");
}

// The reader process itself: a read that outlasts its deadline, or a reader that a signal
// ends, is told as such, and not blamed on the file.
void TestImport::readerOutOfTimeOrEndedBySignalSaysSo()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeoutMs);
    QFETCH(QString, reason);
    const QString program = file("reader.sh", script);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = sheet("ok.xlsx", {{"题名"}, {"a"}});
    SheetReaderProcess reader(program, timeoutMs, 7);
    QCOMPARE(reader.read(path, ImportSheet::Limits(50), nullptr), SheetReaderProcess::Outcome::Failed);
    QCOMPARE(reader.reason(), QString(reason).replace("{file}", QDir::toNativeSeparators(path)));
    QVERIFY(reader.fileNotToBlame());
    QCOMPARE(reader.table().rowCount(), 0);
}

void TestImport::readingWaitsUnderAProgressDialogThatCancels()
{
    ScriptedPresenter boxes;
    // A reader that never ends: it notes its process id, then waits for ever.
    const QString pidFile = m_files->filePath("reader.pid");
    const QString program =
        file("slow-reader.sh", "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec tail -f /dev/null\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ImportSheet::SetReaderProgram(program);
    ImportSheet::SetReaderTimeout(30000);

    // The window goes on running while the reader works: the progress dialog shows, and its
    // "取消" is clicked.
    QString label, button;
    WindowDriver cancel(
        WindowDriver::windowOf<QProgressDialog>(),
        [&](QWidget *widget) {
            auto *progress = static_cast<QProgressDialog *>(widget);
            label = progress->labelText();
            auto *cancelButton = progress->findChild<QPushButton *>();
            button = cancelButton->text();
            QTest::mouseClick(cancelButton, Qt::LeftButton);
        });
    auto w = openStep2(Category::W, sheet("slow.xlsx", {{"题名"}, {"a"}}));
    QVERIFY(cancel.acted());
    QCOMPARE(label, QStringLiteral("正在读取EXCEL数据文件..."));
    QCOMPARE(button, QStringLiteral("取消"));
    // Cancelling is no failure: no message. The mapping window, which would have nothing to
    // offer, closes as soon as it is up.
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!w->sheet().loaded);
    QVERIFY(w->isVisible());
    QApplication::processEvents();
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), int(QDialog::Rejected));
    // The reader process is gone.
    QFile noted(pidFile);
    QVERIFY(noted.open(QIODevice::ReadOnly));
    const pid_t reader = pid_t(noted.readAll().trimmed().toInt());
    QVERIFY(reader > 0);
    QVERIFY(::kill(reader, 0) != 0 && errno == ESRCH);
}

void TestImport::windowBehindStartsNothingWhileTheSheetIsRead_data()
{
    // What the clerk does in the category window while the mapping window reads the sheet.
    QTest::addColumn<bool>("rightClick"); // a right-click on the grid rather than Ctrl+D
    QTest::newRow("Ctrl+D") << false;
    QTest::newRow("right-click on the grid") << true;
}

void TestImport::windowBehindStartsNothingWhileTheSheetIsRead()
{
    QFETCH(bool, rightClick);
    ScriptedPresenter boxes;
    Globals().UserRights.irdel = 1;
    m_db->insert("W_A", {{"AS01", "旧的"}});
    const QString program = file("slow-reader.sh", "#!/bin/sh\nexec tail -f /dev/null\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ImportSheet::SetReaderProgram(program);
    ImportSheet::SetReaderTimeout(30000);
    const QString path = sheet("slow.xlsx", {{"题名"}, {"a"}});
    std::unique_ptr<CategoryWindow> category(CreateCategoryWindow(Category::W));
    category->show();
    QVERIFY(QTest::qWaitForWindowActive(category.get()));
    QTest::keyClick(category.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(category->Qry1->recordCount(), 1);

    WindowDriver step1(WindowDriver::activeWindowOf<Tfrm_input1>(), [&](QWidget *widget) {
        auto *w = static_cast<Tfrm_input1 *>(widget);
        w->edtInput->setText(path);
        QTest::mouseClick(w->Button2, Qt::LeftButton);
    });
    // Step 1 has gone and the mapping window is not up yet while the reader starts: the
    // desktop makes the window behind the active one, and the clerk works there. A popup
    // menu that opens is noted and put away, so that nothing waits for it.
    bool menuOpened = false;
    const auto noteMenu = connect(category->pmEdit, &QMenu::aboutToShow, [&] {
        menuOpened = true;
        QTimer::singleShot(0, category->pmEdit, &QMenu::hide);
    });
    int boxesWhileReading = -1;
    WindowDriver press(WindowDriver::windowOf<QProgressDialog>(false), [&](QWidget *) {
        category->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(category.get()));
        if (rightClick)
            ChoosePopupEntry(category->dbgrid1, QStringLiteral("删除"));
        else
            QTest::keyClick(category.get(), Qt::Key_D, Qt::ControlModifier);
        boxesWhileReading = boxes.count();
    });
    // Then its "取消" ends the read.
    WindowDriver cancel(WindowDriver::windowOf<QProgressDialog>(), [](QWidget *widget) {
        QTest::mouseClick(widget->findChild<QPushButton *>(), Qt::LeftButton);
    });
    ClickToolButton(category->tlbCust2);
    QVERIFY(step1.acted());
    QVERIFY(press.acted());
    QVERIFY(cancel.acted());
    QCOMPARE(boxesWhileReading, 0);
    QVERIFY(!menuOpened);
    disconnect(noteMenu);
    QCOMPARE(count("select count(*) from W_A"), 1);
    // The cancel leads back to the window, where input works as it always does: Ctrl+F lists
    // the records again, and the delete asks.
    QCOMPARE(boxes.last().text, QStringLiteral("表格中显示是此次导入的记录, 查看其它记录请点执行查询按钮!"));
    category->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(category.get()));
    QTest::keyClick(category.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(category->Qry1->recordCount(), 1);
    boxes.queueAnswer(MessageAnswer::Cancel);
    if (rightClick)
        QVERIFY(ChoosePopupEntry(category->dbgrid1, QStringLiteral("删除")).contains(QStringLiteral("删除")));
    else
        QTest::keyClick(category.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(boxes.last().text, QStringLiteral("删除后将不能再恢复，确认要删除吗？"));
    QCOMPARE(count("select count(*) from W_A"), 1);
}

void TestImport::sheetsHoldWhatTheMappableColumnsCanStore_data()
{
    // Another system's export: a title and then columns of remarks. What the program takes of
    // a sheet is bounded by what its rows could store in the 38 columns an import maps, each
    // a text of the longest column (250 characters); a sheet may be wider, its other cells
    // sharing that room. Beyond it the sheet is refused with the reason, however small the
    // file is: a few kilobytes of repeated long texts would otherwise unpack into what the
    // program must hold.
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows"); // data rows
    QTest::addColumn<int>("length"); // characters of each remark
    QTest::addColumn<bool>("read");
    QTest::newRow("60 columns of 100 characters in 2 000 rows") << 60 << 2000 << 100 << true;
    QTest::newRow("256 columns of 250 characters in 250 rows") << 256 << 250 << 250 << false;
    QTest::newRow("2 048 columns of 250 characters in 30 rows") << 2048 << 30 << 250 << false;
}

void TestImport::sheetsHoldWhatTheMappableColumnsCanStore()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, length);
    QFETCH(bool, read);
    ScriptedPresenter boxes;
    const auto cell = [](const QString &text) { return "<c t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>"; };
    QByteArray heading = "<row>" + cell(QStringLiteral("题名"));
    for (int c = 1; c < columns; ++c)
        heading += cell(QStringLiteral("备注%1").arg(c));
    const QByteArray row =
        "<row>" + cell(QStringLiteral("记录")) + cell(QString(length, QChar(u'备'))).repeated(columns - 1) + "</row>";
    const QString path = m_files->filePath("wide.xlsx");
    WriteSheetWorkbook(path, heading + "</row>" + row.repeated(rows));
    auto w = openStep2(Category::W, path);
    if (!read) {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("打开EXCEL数据文件失败，检查文件是否被其它程序打开，或文件格式不对先用EXCEL打开保存一下！\n详细信息："
                                "无法读取 Excel 工作簿 %1：电子表格的内容超出了可以导入的数量，无法读入")
                     .arg(QDir::toNativeSeparators(path)));
        QVERIFY(!w->sheet().loaded);
        return;
    }
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w->sheet().columns.size(), columns);
    QCOMPARE(w->sheet().dataRowCount(), rows);
    QCOMPARE(w->sheet().table.cell(rows, columns - 1), QString(length, QChar(u'备')));
    QCOMPARE(combo(w.get(), "AS01")->currentText(), QStringLiteral("题名"));
    QTest::mouseClick(w->btnInput, Qt::LeftButton);
    QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
    QCOMPARE(count("select count(*) from W_A"), rows);
}

void TestImport::tableIsTakenInWhileTheWindowRuns()
{
    // Checking the table the reader handed over takes a while for a large sheet: it happens
    // off the window's thread, under the progress dialog, whose "取消" still works. Here the
    // check waits until the dialog has shown and been cancelled, which a window that waited
    // for it could never do.
    ScriptedPresenter boxes;
    QSemaphore cancelled;
    std::atomic_bool onWindowThread{false};
    SheetReaderProcess::SetTakeInHook([&] {
        if (QThread::currentThread() == qApp->thread()) {
            onWindowThread = true;
            return;
        }
        cancelled.tryAcquire(1, 60000);
    });
    WindowDriver cancel(
        WindowDriver::windowOf<QProgressDialog>(),
        [&](QWidget *widget) {
            QTest::mouseClick(widget->findChild<QPushButton *>(), Qt::LeftButton);
            cancelled.release();
        });
    auto w = openStep2(Category::W, sheet("taken.xlsx", {{"题名"}, {"a"}}));
    SheetReaderProcess::SetTakeInHook({});
    QVERIFY(!onWindowThread);
    QVERIFY(cancel.acted());
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!w->sheet().loaded);

    // Left alone, the same sheet is read.
    auto again = openStep2(Category::W, sheet("taken.xlsx", {{"题名"}, {"a"}}));
    QVERIFY(again->sheet().loaded);
    QCOMPARE(again->sheet().table.cell(1, 0), QStringLiteral("a"));
}

void TestImport::hostileSheetsStayBounded_data()
{
    // Small files that unpack into what would take the program's memory or time: each is
    // read within bounds (the reader's processor time capped as given, the memory the
    // program holds checked).
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QList<QByteArray>>("sharedStrings");
    QTest::addColumn<int>("columns");     // columns read
    QTest::addColumn<QString>("lastName"); // the name the last column gets
    QTest::addColumn<int>("tooLongRow");  // the sheet row an import fails at, as too long
    QTest::addColumn<int>("cpuSeconds");  // the reader's processor time, at most

    const QByteArray a = R"(<c t="inlineStr"><is><t>a</t></is></c>)";
    QTest::newRow("16 384 equal headings") << "<row>" + a.repeated(16384) + "</row>" << QList<QByteArray>() << 16384
                                           << "a16383" << 0 << 3;
    const QByteArray longText(32767, 'x');
    // Cut to one character more than the longest text column (AS50, 250) takes.
    QTest::newRow("16 384 equal headings of 32 767 characters")
        << "<row>" + QByteArray(R"(<c t="s"><v>0</v></c>)").repeated(16384) + "</row>" << QList<QByteArray>{longText}
        << 16384 << QString(251, QLatin1Char('x')) + "16383" << 0 << 3;
    QTest::newRow("a 32 767-character cell in each of 1 000 rows")
        << R"(<row><c t="inlineStr"><is><t>题名</t></is></c></row>)" +
               ("<row><c t=\"inlineStr\"><is><t>" + QString(32767, QChar(u'长')).toUtf8() + "</t></is></c></row>")
                   .repeated(1000)
        << QList<QByteArray>() << 1 << QStringLiteral("题名") << 2 << 20;
    QTest::newRow("16 384 columns in 200 rows of one-character cells")
        << ("<row>" + QByteArray("<c><v>1</v></c>").repeated(16384) + "</row>").repeated(200) << QList<QByteArray>()
        << 16384 << "116383" << 0 << 20;
}

void TestImport::hostileSheetsStayBounded()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(QList<QByteArray>, sharedStrings);
    QFETCH(int, columns);
    QFETCH(QString, lastName);
    QFETCH(int, tooLongRow);
    QFETCH(int, cpuSeconds);
    ScriptedPresenter boxes;
    ImportSheet::SetReaderCpuSeconds(cpuSeconds);
    const QString path = m_files->filePath("hostile.xlsx");
    WriteSheetWorkbook(path, sheetData, sharedStrings);
    sheetData.clear();
    auto w = openStep2(Category::W, path);
    ImportSheet::SetReaderCpuSeconds(120);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(w->sheet().loaded);
    QCOMPARE(w->sheet().columns.size(), columns);
    QCOMPARE(w->sheet().columns.last(), lastName);
    QCOMPARE(combo(w.get(), "AS01")->count(), columns + 1);
    // What the program holds of the sheet stays small.
    QVERIFY2(w->sheet().table.memoryBytes() < 64 * 1024 * 1024, qPrintable(QString::number(w->sheet().table.memoryBytes())));
    if (tooLongRow > 0) {
        QTest::mouseClick(w->btnInput, Qt::LeftButton);
        QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("表格第%1行: 题名 最多 50 个字符").arg(tooLongRow));
        QCOMPARE(count("select count(*) from W_A"), 0);
    }
}

void TestImport::mappingWindowFitsTheScreen_data()
{
    QTest::addColumn<int>("shown"); // columns of W_A shown
    QTest::newRow("the 18 columns of a volume") << 18;
    QTest::newRow("all 38 columns") << 38;
}

void TestImport::mappingWindowFitsTheScreen()
{
    QFETCH(int, shown);
    ScriptedPresenter boxes;
    for (int i = 0; i < kGenericColumnCount; ++i)
        m_db->connection().execute(
            QStringLiteral("update S_FIELD set IDISPLAY=:shown, INO=:i where STABLE='W_A' and SFIELD=:f"),
            {{"shown", i < shown ? 1 : 0}, {"i", i}, {"f", genericColumnName(QLatin1Char('A'), i)}});
    auto w = openStep2(Category::W, sheet("fit.xlsx", {{"题名"}, {"a"}}));
    const int rows = w->layoutRows();
    QCOMPARE(rows, shown);
    // The whole frame lies on the screen, centred, with both buttons inside the window.
    const QRect screen = w->screen()->availableGeometry();
    const QRect frame(w->pos(), QSize(w->width(), w->height() + 29));
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    QVERIFY(w->rect().contains(w->btnInput->geometry()));
    QVERIFY(w->rect().contains(w->btnClose->geometry()));
    const bool fits = 22 * rows + 90 <= screen.height();
    QCOMPARE(w->scrRows->verticalScrollBar()->isVisibleTo(w.get()), !fits);
    if (fits)
        QCOMPARE(w->height(), 22 * rows + 90 - 29);
    // The rows scroll: the last one comes into view, and "导入" runs the import.
    QComboBox *last = nullptr;
    for (QComboBox *c : w->dbcb) {
        if (c->isVisibleTo(w.get()) && (!last || c->y() > last->y()))
            last = c;
    }
    w->scrRows->ensureWidgetVisible(last);
    QVERIFY(w->scrRows->viewport()->rect().contains(QRect(last->mapTo(w->scrRows->viewport(), QPoint()), last->size())));
    QTest::mouseClick(w->btnInput, Qt::LeftButton);
    QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("确定导入吗?"));
}

// --- the import run -----------------------------------------------------------------------

void TestImport::importConvertsCellsAndReportsTheDroppedOnes()
{
    ScriptedPresenter boxes;
    const QString path = sheet("conv.xlsx", {{"题名", "页数", "金额", "日期", "类别"},
                                             {"一", "12", "3.25", "20240115", ""},
                                             {}, // a blank row inside the sheet
                                             {"三", "1.5", "x", "2024-01-15", ""},
                                             {"四", "-7", "", "15/01/2024", ""},
                                             {"五 'q\"", "abc", "1e3", "20241301", ""},
                                             // eight characters are read by position: no date
                                             {"六", "", "", "2024-1-5", ""},
                                             {"七", "", "", " 2024-01-15 08:30 ", ""},
                                             // fifty characters fit a column of fifty, whatever their bytes
                                             {QString(50, QChar(u'长')), "", "", "", ""}});
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("确定导入吗?"));
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    const QString report = boxes.boxes().at(2).text;
    QVERIFY2(report.contains("第4行 页数：1.5"), qPrintable(report));
    QVERIFY(report.contains("第4行 金额：x"));
    QVERIFY(report.contains("第5行 日期：15/01/2024"));
    QVERIFY(report.contains("第6行 页数：abc"));
    QVERIFY(report.contains("第6行 日期：20241301"));
    QVERIFY(report.contains("第7行 日期：2024-1-5"));
    QVERIFY(report.startsWith("以下6个单元格"));

    QCOMPARE(count("select count(*) from W_A"), 8);
    QCOMPARE(count("select count(*) from W_A where AS01='" + QString(50, QChar(u'长')) + "'"), 1);
    QCOMPARE(m_db->scalar("select AI01 from W_A where AS01='一'").toInt(), 12);
    QCOMPARE(m_db->scalar("select AF01 from W_A where AS01='一'").toDouble(), 3.25);
    QCOMPARE(m_db->scalar("select AD01 from W_A where AS01='一'").toDouble(), 45306.0);
    QCOMPARE(m_db->scalar("select AD01 from W_A where AS01='三'").toDouble(), 45306.0);
    QCOMPARE(m_db->scalar("select AD01 from W_A where AS01='七'").toDouble(), 45306.0 + 8.5 / 24);
    QVERIFY(m_db->scalar("select AI01 from W_A where AS01='三'").isNull());
    QCOMPARE(m_db->scalar("select AI01 from W_A where AS01='四'").toInt(), -7);
    QCOMPARE(m_db->scalar("select AF01 from W_A where AS01 like '五%'").toDouble(), 1000.0);
    QCOMPARE(m_db->scalar("select AS01 from W_A where AS01 like '五%'").toString(), QStringLiteral("五 'q\""));
    // The blank row: empty texts and nothing else.
    QCOMPARE(count("select count(*) from W_A where AS01='' and AI01 is null and AD01 is null"), 1);

    // A second run appends every row again.
    w->btnInputClick();
    QCOMPARE(count("select count(*) from W_A"), 16);
}

void TestImport::numberAndDateCellsImportAsTheirTextsRead()
{
    // Numbers and dates of an export reach the import as numbers and dates, and convert as
    // the texts they show would: "Doc No" (text) takes the text, 页数 a whole number in
    // 32-bit range, 金额 any number, 日期 a date or eight digits read by position, 类别 the
    // text as a code name.
    ScriptedPresenter boxes;
    using spreadsheet::TableCell;
    const auto text = [](const char *t) { return TableCell{TableCell::Text, 0, t}; };
    const auto number = [](double n) { return TableCell{TableCell::Number, n, {}}; };
    const auto date = [](double d) { return TableCell{TableCell::Date, d, {}}; };
    const QString path = m_files->filePath("typed.xlsx");
    {
        spreadsheet::XlsxTableWriter writer(path);
        writer.writeRow({"题名", "Doc No", "页数", "金额", "日期", "类别"});
        writer.writeRowCells({text("一"), number(123), number(12), number(3.25), date(45306), number(7)});
        writer.writeRowCells({text("二"), number(0.1 + 0.2), number(2.5), number(1e20), number(20240115), text("密")});
        writer.writeRowCells({text("三"), date(45306.5), date(45306), date(45306), date(45306.75), number(-7)});
        writer.writeRowCells({text("四"), number(-7), number(3e9), number(-7), number(45306), number(7)});
        writer.close();
    }
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    QCOMPARE(boxes.boxes().at(2).text, QStringLiteral("以下5个单元格的内容不是其字段的类型（整数、数值或日期）或是公式的错误值，已留空：\n"
                                                      "第3行 页数：2.5\n第4行 页数：2024-01-15\n第4行 金额：2024-01-15\n"
                                                      "第5行 页数：3000000000\n第5行 日期：45306"));
    const auto value = [&](const char *column, const char *title) {
        return m_db->scalar(QStringLiteral("select %1 from W_A where AS01='%2'").arg(column, title));
    };
    QCOMPARE(value("AS02", "一").toString(), QStringLiteral("123"));
    QCOMPARE(value("AS02", "二").toString(), QStringLiteral("0.3"));
    QCOMPARE(value("AS02", "三").toString(), QStringLiteral("2024-01-15 12:00:00"));
    QCOMPARE(value("AS02", "四").toString(), QStringLiteral("-7"));
    QCOMPARE(value("AI01", "一").toInt(), 12);
    QVERIFY(value("AI01", "二").isNull());
    QCOMPARE(value("AF01", "一").toDouble(), 3.25);
    QCOMPARE(value("AF01", "二").toDouble(), 1e20);
    QCOMPARE(value("AF01", "四").toDouble(), -7.0);
    QCOMPARE(value("AD01", "一").toDouble(), 45306.0);
    QCOMPARE(value("AD01", "二").toDouble(), 45306.0);
    QCOMPARE(value("AD01", "三").toDouble(), 45306.75);
    QVERIFY(value("AD01", "四").isNull());
    QCOMPARE(value("AC01", "一").toLongLong(), value("AC01", "四").toLongLong());
    QCOMPARE(m_db->scalar(QStringLiteral("select AC01NAME from W_AC01 where AC01=%1").arg(value("AC01", "一").toLongLong()))
                 .toString(),
             QStringLiteral("7"));
    QCOMPARE(count("select count(*) from W_AC01 where AC01NAME in ('-7', '密')"), 2);
}

void TestImport::formulasAndDatesImportAlikeFromXlsAndXlsx_data()
{
    // One workbook saved by LibreOffice Calc both ways (data/make_formula_workbooks.sh).
    // Calc saved it with the results of some text formulas as it had kept them from the file
    // it opened: the .xls holds the number 0 for each, the .xlsx the text.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("keptTexts"); // the records of those rows
    QTest::addColumn<QString>("report");
    const QString head = QStringLiteral("以下%1个单元格的内容不是其字段的类型（整数、数值或日期）或是公式的错误值，已留空：\n");
    const QString errors = QStringLiteral("第8行 日期：1895-06-01\n第12行 Doc No：#N/A\n第12行 页数：#DIV/0!\n"
                                          "第12行 金额：#VALUE!\n");
    const QString oldDates = QStringLiteral("第21行 页数：1895-06-01\n第22行 日期：1899-12-30");
    QTest::newRow("xls") << QStringLiteral("data/formulas.xls")
                         << QStringList{"文本公式||∅|∅|∅", "后缀公式||∅|∅|∅", "条件公式||7|∅|∅", "共享一||∅|∅|∅",
                                        "共享二||∅|∅|∅"}
                         << head.arg(12) + errors
                                + QStringLiteral("第16行 Doc No：（公式没有计算结果）\n第17行 Doc No：（公式没有计算结果）\n"
                                                 "第17行 金额：（公式没有计算结果）\n第18行 Doc No：（公式没有计算结果）\n"
                                                 "第19行 Doc No：（公式没有计算结果）\n第20行 Doc No：（公式没有计算结果）\n")
                                + oldDates;
    QTest::newRow("xlsx") << QStringLiteral("data/formulas.xlsx")
                          << QStringList{"文本公式|第12号|∅|∅|∅", "后缀公式|文本-后缀|∅|3.5|∅", "条件公式|有页|7|∅|∅",
                                         "共享一|共享一号|∅|∅|∅", "共享二|共享二号|∅|∅|∅"}
                          << head.arg(6) + errors + oldDates;
}

void TestImport::formulasAndDatesImportAlikeFromXlsAndXlsx()
{
    // Each row of the sheet holds one kind of cell under 题名, Doc No (text), 页数 (integer),
    // 金额 (number) and 日期. Both files give the same records and the same report: formulas
    // as the results the file holds, dates with their time of day, a date before 1900 as
    // shown in a text column, the errors of formulas and dates before 1900 elsewhere left
    // empty and listed, a number in a text column in its plain decimals. Only the text
    // formulas whose results Calc kept differ: a number held as the result of one is none.
    QFETCH(QString, fixture);
    QFETCH(QStringList, keptTexts);
    QFETCH(QString, report);
    const QString path = QFINDTESTDATA(fixture);
    QVERIFY(!path.isEmpty());
    ScriptedPresenter boxes;
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    QCOMPARE(boxes.boxes().at(2).text, report);

    // Each record as 题名|Doc No|页数|金额|日期, ∅ for a column left empty.
    const QString at1430 = QString::number(44322 + 14.5 / 24, 'g', 15); // 2021-05-06 14:30
    const QStringList expected = QStringList{
        "文本|甲乙-01|∅|∅|∅",
        "整数||12|∅|∅",
        "小数||∅|3.25|∅",
        "日期||∅|∅|45306",
        "日期时间||∅|∅|" + at1430,
        "日期格式带时刻||∅|∅|" + at1430, // a date format that does not show the time it holds
        "1900年以前||∅|∅|∅",
        "数值公式||6|1.5|∅",
        "日期公式||∅|∅|45306.5",
        "公式题名|编号12|∅|∅|∅", // text formulas
        "错误公式||∅|∅|∅",
        "空公式||∅|∅|∅", // formulas whose result is an empty text
        "大数|100000000000000000|∅|1e+17|∅",
        "逻辑值|TRUE|∅|∅|∅",
        "1900年以前文本|1895-06-01|∅|∅|∅",
        "日期零|00:00:00|∅|∅|∅", // midnight under a time format; the day 0 under a date format
    } + keptTexts;
    QCOMPARE(count("select count(*) from W_A"), expected.size());
    for (const QString &row : expected)
        QCOMPARE(recordOf(row.section(QLatin1Char('|'), 0, 0)), row);
}

QString TestImport::recordOf(const QString &title)
{
    const auto shown = [](const QVariant &v) {
        if (v.isNull())
            return QStringLiteral("∅");
        return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    };
    QStringList record{title};
    for (const char *column : {"AS02", "AI01", "AF01", "AD01"})
        record << shown(m_db->scalar(QStringLiteral("select %1 from W_A where AS01=:t").arg(column), {{"t", title}}));
    return record.join(QLatin1Char('|'));
}

void TestImport::datesAndTimesImportAsTheSheetShowsThem_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("xls") << QStringLiteral("data/times.xls");
    QTest::newRow("xlsx") << QStringLiteral("data/times.xlsx");
}

void TestImport::datesAndTimesImportAsTheSheetShowsThem()
{
    // A workbook saved by LibreOffice Calc both ways (data/make_formula_workbooks.sh), shown
    // there as 午夜前 2024-03-01 (0.3 seconds before midnight under YYYY-MM-DD), 时长 36:00:00
    // (1.5 under [HH]:MM:SS) and 时刻 12:00:00 (1.5 under HH:MM:SS), in Doc No (text), 页数
    // (integer) and 日期. The moment keeps its day and its time to the second within it;
    // the elapsed time comes as shown and is no date (nor integer), left empty and listed; the
    // time of day comes as the time, while the date column keeps its date (day 1 of the
    // file's count, 1900-01-01 12:00). Times with places of a second or minutes and seconds
    // alone, and AM/PM after elapsed hours, come as Calc shows them (01:30.25, 12:34 under
    // MM:SS and 12:34.50 under MM:SS.00, 59:59.9 and 00:59:59.99, 24:00 PM) and are no dates;
    // a date and time shown as 12:34:56.78 comes so, and the date column keeps its date.
    QFETCH(QString, fixture);
    const QString path = QFINDTESTDATA(fixture);
    QVERIFY(!path.isEmpty());
    ScriptedPresenter boxes;
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    QCOMPARE(boxes.boxes().at(2).text,
             QStringLiteral("以下6个单元格的内容不是其字段的类型（整数、数值或日期）或是公式的错误值，已留空：\n"
                            "第3行 页数：36:00:00\n第3行 日期：36:00:00\n第5行 日期：01:30.25\n第6行 日期：12:34.50\n"
                            "第7行 日期：00:59:59.99\n第8行 日期：24:00 PM"));
    QCOMPARE(count("select count(*) from W_A"), 8);
    QCOMPARE(recordOf(QStringLiteral("午夜前")),
             QStringLiteral("午夜前|2024-03-01 23:59:59|∅|∅|") + QString::number(45352 + 86399.0 / 86400, 'g', 15));
    QCOMPARE(recordOf(QStringLiteral("时长")), QStringLiteral("时长|36:00:00|∅|∅|∅"));
    QCOMPARE(recordOf(QStringLiteral("时刻")), QStringLiteral("时刻|12:00:00|∅|∅|2.5"));
    QCOMPARE(recordOf(QStringLiteral("分秒百分")), QStringLiteral("分秒百分|01:30.25|∅|∅|∅"));
    QCOMPARE(recordOf(QStringLiteral("分秒")), QStringLiteral("分秒|12:34|∅|∅|∅"));
    QCOMPARE(recordOf(QStringLiteral("分秒十分")), QStringLiteral("分秒十分|59:59.9|∅|∅|∅"));
    QCOMPARE(recordOf(QStringLiteral("时长上下午")), QStringLiteral("时长上下午|24:00 PM|∅|∅|∅"));
    QCOMPARE(recordOf(QStringLiteral("时刻百分")), QStringLiteral("时刻百分|12:34:56.78|∅|∅|")
                                                       + QString::number(45352 + 45297.0 / 86400, 'g', 15));
    // The day as the date column shows it.
    QCOMPARE(db::formatDaySerial(m_db->scalar(QStringLiteral("select AD01 from W_A where AS01='午夜前'")).toDouble()),
             QStringLiteral("2024-03-01 23:59:59"));
}

void TestImport::formulasWithoutAStoredResultAreListed()
{
    // A sheet that a program wrote with formulas it never calculated: nothing to store, and
    // the report says so. An error cell that does not say which error is an error all the
    // same, and is listed as one, not as a formula without a result.
    // Text formulas that such a program saved with the number 0 as their result, one of them
    // shared by two rows, have none either; a shared formula that gives a number keeps it.
    ScriptedPresenter boxes;
    const QString path = m_files->filePath("uncalculated.xlsx");
    WriteSheetWorkbook(path, R"(<row r="1"><c r="A1" t="inlineStr"><is><t>题名</t></is></c>)"
                             R"(<c r="B1" t="inlineStr"><is><t>页数</t></is></c><c r="C1" t="inlineStr"><is><t>Doc No</t></is></c>)"
                             R"(<c r="D1" t="inlineStr"><is><t>金额</t></is></c></row>)"
                             R"(<row r="2"><c r="A2" t="inlineStr"><is><t>一</t></is></c><c r="B2"><f>2*3</f><v></v></c>)"
                             R"(<c r="C2" t="str"><f>A2&amp;"x"</f></c><c r="D2" t="e"/></row>)"
                             R"(<row r="3"><c r="A3" t="inlineStr"><is><t>二</t></is></c>)"
                             R"(<c r="B3"><f t="shared" ref="B3:B4" si="0">LEN(A3)</f><v>1</v></c>)"
                             R"(<c r="C3"><f t="shared" ref="C3:C4" si="1">A3&amp;"-后缀"</f><v>0</v></c>)"
                             R"(<c r="D3"><f>CONCATENATE("第",B3,"号")</f><v>0</v></c></row>)"
                             R"(<row r="4"><c r="A4" t="inlineStr"><is><t>三</t></is></c>)"
                             R"(<c r="B4"><f t="shared" si="0"/><v>1</v></c><c r="C4"><f t="shared" si="1"/><v>0</v></c></row>)");
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(2).text,
             QStringLiteral("以下6个单元格的内容不是其字段的类型（整数、数值或日期）或是公式的错误值，已留空：\n"
                            "第2行 Doc No：（公式没有计算结果）\n第2行 页数：（公式没有计算结果）\n第2行 金额：（错误值）\n"
                            "第3行 Doc No：（公式没有计算结果）\n第3行 金额：（公式没有计算结果）\n"
                            "第4行 Doc No：（公式没有计算结果）"));
    QVERIFY(m_db->scalar("select AI01 from W_A where AS01='一'").isNull());
    QVERIFY(m_db->scalar("select AF01 from W_A where AS01='一'").isNull());
    QCOMPARE(m_db->scalar("select AS02 from W_A where AS01='一'").toString(), QString());
    for (const char *title : {"二", "三"}) {
        QCOMPARE(m_db->scalar("select AS02 from W_A where AS01=:t", {{"t", title}}).toString(), QString());
        QCOMPARE(m_db->scalar("select AI01 from W_A where AS01=:t", {{"t", title}}).toInt(), 1);
        QVERIFY(m_db->scalar("select AF01 from W_A where AS01=:t", {{"t", title}}).isNull());
    }
}

void TestImport::codeNamesAreAddedOnceAndFoundAgainInAnyCase()
{
    ScriptedPresenter boxes;
    const qint64 existing = m_db->insert("W_AC01", {{"AC01NAME", "Secret"}});
    const QString path = sheet("codes.xlsx", {{"题名", "类别"}, {"a", "新类"}, {"b", "新类"}, {"c", "SECRET"}, {"d", ""}});
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(count("select count(*) from W_AC01 where AC01NAME='新类'"), 1);
    const qint64 added = count("select AC01 from W_AC01 where AC01NAME='新类'");
    QCOMPARE(count("select count(*) from W_A where AC01=" + QString::number(added)), 2);
    QCOMPARE(count("select AC01 from W_A where AS01='c'"), existing);
    QVERIFY(m_db->scalar("select AC01 from W_A where AS01='d'").isNull());
    QCOMPARE(count("select count(*) from W_AC01 where AC01NAME=''"), 0);
}

void TestImport::xlsIsToldByItsContent()
{
    ScriptedPresenter boxes;
    showField("W_A", "AS01", "名称", true);
    showField("W_A", "AI01", "数量");
    showField("W_A", "AS50", "备注");
    // data/small.xls (written by data/make_small_xls.py), under a name that says .xlsx.
    const QString path = m_files->filePath("filled.xlsx");
    QVERIFY(QFile::copy(QFINDTESTDATA("data/small.xls"), path));
    auto w = openStep2(Category::W, path);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(combo(w.get(), "AS01")->currentText(), QStringLiteral("名称"));
    QCOMPARE(combo(w.get(), "AD01")->currentText(), QStringLiteral("日期"));
    w->btnInputClick();
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    // Three data rows: the sheet's range ends with a blank one, imported as an empty record.
    QCOMPARE(count("select count(*) from W_A"), 3);
    QCOMPARE(m_db->scalar("select AD01 from W_A where AI01=3").toDouble(), 45306.5);
    QCOMPARE(m_db->scalar("select AF01 from W_A where AI01=3").toDouble(), -0.25);
    QCOMPARE(m_db->scalar("select AS50 from W_A where AI01=3").toString(), QStringLiteral("it's \"quoted\""));
    QCOMPARE(m_db->scalar("select AI01 from W_A where AF01=12.5").toInt(), 20240115);
}

void TestImport::controlCharactersLeaveTheTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stored"); // 题名 and 备注 of each record, "|" between them
    QTest::addColumn<QString>("report");
    const QString head = QStringLiteral("以下%1个单元格的文字含有控制字符，已去掉这些字符后导入：\n");
    // An .xlsx keeps control characters as "_xHHHH_".
    QTest::newRow("xlsx") << "xlsx"
                          << QStringList{"甲乙|第一行\r\n第二行\t完", "丙|", "丁|全角　空格"}
                          << head.arg(4) + "第2行 题名：甲乙\n第3行 备注：\n第3行 类别：\n第4行 类别：密级";
    // data/small.xls (written by data/make_small_xls.py) with a NUL in place of the apostrophe of
    // its text "it's \"quoted\"".
    QTest::newRow("xls") << "xls" << QStringList{"文书一|第一行\r\n第二行", "文书一|its \"quoted\"", "|"}
                         << head.arg(1) + "第3行 备注：its \"quoted\"";
}

// No control character of a sheet's text is stored, in a text column or as a code name; tab and
// line breaks stay. The import lists the cells it cleaned.
void TestImport::controlCharactersLeaveTheTexts()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, stored);
    QFETCH(QString, report);
    ScriptedPresenter boxes;
    showField("W_A", "AS50", "备注");
    QString path;
    if (kind == "xlsx") {
        path = m_files->filePath("controls.xlsx");
        const auto cell = [](const char *ref, const char *text) {
            return QByteArray(R"(<c r=")") + ref + R"(" t="inlineStr"><is><t xml:space="preserve">)" + text + "</t></is></c>";
        };
        WriteSheetWorkbook(path, "<row r=\"1\">" + cell("A1", "题名") + cell("B1", "备注") + cell("C1", "类别") + "</row>"
                                     + "<row r=\"2\">" + cell("A2", "甲_x0000_乙")
                                     + cell("B2", "第一行_x000D_\n第二行_x0009_完") + "</row>"
                                     + "<row r=\"3\">" + cell("A3", "丙") + cell("B3", "_x001F__x007F_")
                                     + cell("C3", "_x0001_") + "</row>"
                                     + "<row r=\"4\">" + cell("A4", "丁") + cell("B4", "全角　空格")
                                     + cell("C4", "密_x000B_级") + "</row>");
    } else {
        showField("W_A", "AS01", "名称");
        QFile original(QFINDTESTDATA("data/small.xls"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        const QByteArray apostrophe("i\0t\0'\0", 6); // UTF-16 in the file
        QCOMPARE(bytes.count(apostrophe), 1);
        bytes.replace(apostrophe, QByteArray("i\0t\0\0\0", 6));
        path = file("controls.xls", bytes);
    }
    auto w = openStep2(Category::W, path);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(1).text, QStringLiteral("导入成功！"));
    QCOMPARE(boxes.boxes().at(2).text, report);
    QStringList records;
    m_db->connection().execute("create temp view shown as select ifnull(AS01,'') || '|' || ifnull(AS50,'') as r, AIID from W_A");
    for (int i = 0; i < stored.size(); ++i)
        records << m_db->scalar(QStringLiteral("select r from shown order by AIID limit 1 offset %1").arg(i)).toString();
    QCOMPARE(records, stored);
    QCOMPARE(count("select count(*) from W_A where instr(cast(AS01 as blob), x'00') or instr(cast(AS50 as blob), x'00')"), 0);
    if (kind == "xlsx") {
        QCOMPARE(m_db->scalar("select AC01NAME from W_AC01 a join W_A b on b.AC01=a.AC01 where b.AS01='丁'").toString(),
                 QStringLiteral("密级"));
        QVERIFY(m_db->scalar("select AC01 from W_A where AS01='丙'").isNull());
        QCOMPARE(count("select count(*) from W_AC01 where AC01NAME=''"), 0);
    }
}

void TestImport::requiredColumnMustBeMapped()
{
    ScriptedPresenter boxes;
    auto w = openStep2(Category::W, sheet("req.xlsx", {{"名称", "页数"}, {"a", "1"}}));
    w->btnInputClick();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(boxes.last().text, QStringLiteral("题名必须导入!"));
    // Cancelling the confirmation writes nothing either.
    choose(combo(w.get(), "AS01"), "名称");
    boxes.queueAnswer(MessageAnswer::Cancel);
    w->btnInputClick();
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(count("select count(*) from W_A"), 0);
}

void TestImport::failingRowRollsEverythingBackWithItsSheetRow_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("typedColumn");
    QTest::addColumn<int>("failedRow");
    QTest::addColumn<QString>("reason"); // the message before the failure message, if any
    const QString tooLong(51, QChar(u'长'));
    QTest::newRow("text too long, after a blank row")
        << QList<QStringList>{{"题名", "类别"}, {"a", "新名"}, {}, {tooLong, "b"}, {"d", ""}} << QString() << 4
        << QStringLiteral("表格第4行: 题名 最多 50 个字符");
    QTest::newRow("code name too long")
        << QList<QStringList>{{"题名", "类别"}, {"a", "新名"}, {"b", tooLong}} << QString() << 3
        << QStringLiteral("表格第3行: 类别 最多 50 个字符");
    QTest::newRow("typed column not in the sheet")
        << QList<QStringList>{{"题名", "类别"}, {"a", "新名"}} << QStringLiteral("没有此列") << 2 << QString();
}

void TestImport::failingRowRollsEverythingBackWithItsSheetRow()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, typedColumn);
    QFETCH(int, failedRow);
    QFETCH(QString, reason);
    ScriptedPresenter boxes;
    const QString path = sheet("fail.xlsx", rows);
    auto w = openStep2(Category::W, path);
    if (!typedColumn.isEmpty())
        choose(combo(w.get(), "AS02"), typedColumn);
    QTest::mouseClick(w->btnInput, Qt::LeftButton);
    // The confirmation, the reason in the clerk's words (never the engine's alone), the failure.
    QCOMPARE(boxes.count(), reason.isEmpty() ? 2 : 3);
    if (!reason.isEmpty()) {
        QCOMPARE(boxes.boxes().at(1).kind, MessageKind::Error);
        QCOMPARE(boxes.boxes().at(1).text, reason);
    }
    QCOMPARE(boxes.last().text, QStringLiteral("系统尝试在导入") + path + QStringLiteral("表格第") +
                                    QString::number(failedRow) + QStringLiteral("行导入失败,请检查此行数据！"));
    QCOMPARE(count("select count(*) from W_A"), 0);
    QCOMPARE(count("select count(*) from W_AC01 where AC01NAME='新名'"), 0);
    QVERIFY(!m_dm->conPublic.inTransaction());
}

void TestImport::failuresOfNoRowBlameNoRow_data()
{
    // How the record table is changed behind the program's back, and what the run says
    // after the import's sentence; {file}: the sheet.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("boxesBefore"); // boxes between the confirmation and the run's
    QTest::newRow("the record table gone") << "drop" << QStringLiteral("数据表 W_A 无法打开，没有从 {file} 导入任何记录。")
                                           << 1;
    QTest::newRow("the insert cannot be prepared")
        << "narrow"
        << QStringLiteral("向数据表 W_A 写入记录的语句无法执行：数据库无法执行这项操作(table W_A has no column named AS02)，"
                          "没有从 {file} 导入任何记录。")
        << 0;
    QTest::newRow("the commit refused")
        << "deferred check"
        << QStringLiteral("导入的记录无法存入数据表 W_A：数据库拒绝了这次写入(数据表的约束或触发器不允许)"
                          "(FOREIGN KEY constraint failed)，没有从 {file} 导入任何记录。")
        << 0;
}

// A run that fails before its first row or after its last says what failed, in the clerk's
// words with the engine's after them, and blames no row of the sheet.
void TestImport::failuresOfNoRowBlameNoRow()
{
    QFETCH(QString, change);
    QFETCH(QString, details);
    QFETCH(int, boxesBefore);
    ScriptedPresenter boxes;
    const QString path = sheet("rows.xlsx", {{"题名", "页数"}, {"a", "1"}, {"b", "2"}});
    auto w = openStep2(Category::W, path);
    QCOMPARE(boxes.count(), 0);
    db::Connection &other = m_db->connection();
    if (change == QLatin1String("drop")) {
        other.execute(QStringLiteral("drop table W_A"));
    } else if (change == QLatin1String("narrow")) {
        other.executeScript(QStringLiteral("alter table W_A rename to W_A_wide;"
                                           "create table W_A (AIID integer primary key autoincrement, AS01 varchar(50));"));
    } else {
        // Every record checked at the commit against a table that holds nothing.
        m_dm->conPublic.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        other.executeScript(QStringLiteral(
            "create table import_parent (id integer primary key);"
            "create table import_check (parent integer references import_parent(id) deferrable initially deferred);"
            "create trigger import_checked after insert on W_A begin insert into import_check values (1); end;"));
    }
    QTest::mouseClick(w->btnInput, Qt::LeftButton);
    QCOMPARE(boxes.count(), 2 + boxesBefore);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QCOMPARE(boxes.last().text, QStringLiteral("导入数据出错！\n详细信息：")
                                    + QString(details).replace("{file}", QDir::toNativeSeparators(path)));
    for (const ScriptedPresenter::Box &box : boxes.boxes())
        QVERIFY2(!box.text.contains(QStringLiteral("表格第")), qPrintable(box.text));
    QVERIFY(!m_dm->conPublic.inTransaction());
    if (change != QLatin1String("drop"))
        QCOMPARE(count("select count(*) from W_A"), 0);
}

// --- items --------------------------------------------------------------------------------

void TestImport::itemsGoIntoTheGivenVolume()
{
    ScriptedPresenter boxes;
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷一"}, {"AS02", "V-1"}});
    auto w = openStep2(Category::N, sheet("items.xlsx", {{"文件题名", "页数", "密级"}, {"f1", "3", "秘密"}, {"f2", "", ""}}),
                       QLatin1Char('B'), QString::number(volume), "1");
    QCOMPARE(w->objectName(), QStringLiteral("Tfrm_N_B_input2"));
    QVERIFY(w->dbcbExcel->isHidden());
    QCOMPARE(topIn(w.get(), combo(w.get(), "BS01")), 20);
    w->btnInputClick();
    QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
    QCOMPARE(count("select count(*) from N_B where AIID=" + QString::number(volume)), 2);
    QCOMPARE(count("select BI01 from N_B where BS01='f1'"), 3);
    QCOMPARE(count("select count(*) from N_BC01 where BC01NAME='秘密'"), 1);
}

void TestImport::itemsFindTheirVolumeByAColumn()
{
    ScriptedPresenter boxes;
    const qint64 v1 = m_db->insert("N_A", {{"AS01", "卷一"}, {"AS02", "V-1"}});
    const qint64 v2 = m_db->insert("N_A", {{"AS01", "卷二"}, {"AS02", "V-2"}});
    m_db->insert("N_A", {{"AS01", "卷二重"}, {"AS02", "V-2"}}); // a repeated key: the lowest volume takes it
    auto w = openStep2(Category::N, sheet("items2.xlsx", {{"文件题名", "卷号"}, {"f1", "v-1"}, {"f2", "V-2"}, {"f3", "V-1"}}),
                       QLatin1Char('B'), QString::number(v2), "2");
    QVERIFY(!w->dbcbExcel->isHidden());
    QCOMPARE(topIn(w.get(), combo(w.get(), "BS01")), 42);
    QCOMPARE(w->dbcbA->count(), 2);
    // Without the volume match the run stops before the confirmation.
    w->btnInputClick();
    QCOMPARE(boxes.last().text, QStringLiteral("导入多个案卷的文件记录，必须指定案卷唯一无重复字段！"));
    choose(w->dbcbExcel, "卷号");
    choose(w->dbcbA, "案卷号");
    w->btnInputClick();
    QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
    QCOMPARE(count("select count(*) from N_B where AIID=" + QString::number(v1)), 2);
    QCOMPARE(count("select count(*) from N_B where AIID=" + QString::number(v2)), 1);
}

void TestImport::itemsWithAMissingOrEmptyKeyRollBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such volume") << "V-9" << "案卷号:V-9 文件记录在案卷记录中找不到对应案卷,请检查核对此记录!";
    QTest::newRow("empty key") << "" << "案卷号有数据为空值,请检查此字段是否有空值或表格后是否有多余的空行!";
}

void TestImport::itemsWithAMissingOrEmptyKeyRollBack()
{
    QFETCH(QString, key);
    QFETCH(QString, message);
    ScriptedPresenter boxes;
    const qint64 v1 = m_db->insert("N_A", {{"AS01", "卷一"}, {"AS02", "V-1"}});
    auto w = openStep2(Category::N, sheet("items3.xlsx", {{"文件题名", "卷号", "密级"}, {"f1", "V-1", "新密级"}, {"f2", key, ""}}),
                       QLatin1Char('B'), QString::number(v1), "2");
    choose(w->dbcbExcel, "卷号");
    choose(w->dbcbA, "案卷号");
    w->btnInputClick();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.boxes().at(1).text, message);
    QVERIFY(boxes.boxes().at(2).text.contains("表格第3行导入失败"));
    QCOMPARE(count("select count(*) from N_B"), 0);
    QCOMPARE(count("select count(*) from N_BC01 where BC01NAME='新密级'"), 0);
}

// --- a user restricted to some classes ---------------------------------------------------

void TestImport::restrictedUsersRecordsTakeOnlyTheirClasses_data()
{
    QTest::addColumn<QString>("allowed");    // the user's classes of Z
    QTest::addColumn<QStringList>("classes"); // the class cell of each row; "-": not mapped
    QTest::addColumn<QStringList>("stored");  // the classes of the records written
    QTest::addColumn<QString>("message");     // the warning of a refused run

    const QString report = QStringLiteral("以下%1行的分类号不是您可以使用的分类，没有导入任何记录：");
    QTest::newRow("codes and the names only one class has")
        << "'13','14'" << QStringList{"13", "业务类", "14", "行政类"} << QStringList{"13", "14", "14", "13"} << "";
    QTest::newRow("refused rows named in sheet order, the others written neither")
        << "'13','14'" << QStringList{"13", "", "12", "14", "党群类"} << QStringList{}
        << report.arg(3) + "\n第3行 分类号：(空白)\n第4行 分类号：12\n第6行 分类号：党群类";
    QTest::newRow("a name two classes have") << "'13','1401','1402'" << QStringList{"文书", "13"} << QStringList{}
                                             << report.arg(1) + "\n第2行 分类号：文书";
    QTest::newRow("the class column not mapped")
        << "'13'" << QStringList{"-"} << QStringList{} << QStringLiteral("分类号必须导入!");
    QTest::newRow("a code in other letter case: as the user's classes spell it")
        << "'13','K1'" << QStringList{"k1", "K1", "13"} << QStringList{"K1", "K1", "13"} << "";
    QTest::newRow("a code the user's classes spell otherwise: as the class table spells it")
        << "'13','ab'" << QStringList{"ab", "AB", "aB"} << QStringList{"AB", "AB", "AB"} << "";
    QTest::newRow("a user of every class: as given") << "" << QStringList{"", "党群类", "12"}
                                                     << QStringList{"", "党群类", "12"} << "";
}

void TestImport::restrictedUsersRecordsTakeOnlyTheirClasses()
{
    QFETCH(QString, allowed);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, stored);
    QFETCH(QString, message);
    ScriptedPresenter boxes;
    m_db->insert("Z_AS15", {{"AS15", "1401"}, {"AS15NAME", "文书"}});
    m_db->insert("Z_AS15", {{"AS15", "1402"}, {"AS15NAME", "文书"}});
    m_db->insert("Z_AS15", {{"AS15", "AB"}, {"AS15NAME", "字母类"}});
    AppGlobals &g = Globals();
    g.ClassMode[std::size_t(Category::Z)] = true;
    g.AllowedClassCodes[std::size_t(Category::Z)] = allowed;
    const bool mapped = classes != QStringList{"-"};
    QList<QStringList> rows{{"题名", mapped ? "分类编号" : "其它"}};
    for (const QString &code : std::as_const(classes))
        rows << QStringList{"t", code};
    auto w = openStep2(Category::Z, sheet("classes.xlsx", rows));
    // The class is required of a restricted user.
    QCOMPARE(!w->lblRequired[std::size_t(genericColumnIndex('A', "AS15"))]->isHidden(), !allowed.isEmpty());
    w->btnInputClick();
    QStringList written;
    for (qint64 key = 1; key <= count("select max(AIID) from Z_A"); ++key)
        written << m_db->scalar("select AS15 from Z_A where AIID=" + QString::number(key)).toString();
    QCOMPARE(written, stored);
    if (message.isEmpty()) {
        QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
        return;
    }
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QCOMPARE(boxes.last().text, message);
    QVERIFY(!m_dm->conPublic.inTransaction());
}

void TestImport::restrictedUsersItemsGoOnlyIntoVolumesTheySee()
{
    ScriptedPresenter boxes;
    AppGlobals &g = Globals();
    g.AllowedClassCodes[std::size_t(Category::O)] = QStringLiteral("'13'");
    m_db->connection().execute(QStringLiteral("update S_FIELD set INOTNULL=0 where STABLE in ('O_A','O_B')"));
    const qint64 hidden = m_db->insert("O_A", {{"AS02", "V-1"}, {"AS15", "12"}});
    const qint64 seen = m_db->insert("O_A", {{"AS02", "V-1"}, {"AS15", "13"}});
    m_db->insert("O_A", {{"AS02", "V-2"}, {"AS15", "12"}});
    const QString caption = g.cache(Category::O).Captions[std::size_t(genericColumnIndex('A', "AS02"))];
    const QString title = g.cache(Category::O).CaptionsB[std::size_t(genericColumnIndex('B', "BS01"))];
    // A key that a volume of the user's and another's share: the user's volume takes the item.
    auto w = openStep2(Category::O, sheet("o1.xlsx", {{title, "卷号"}, {"f1", "V-1"}}), QLatin1Char('B'), QString(), "2");
    choose(w->dbcbExcel, "卷号");
    choose(w->dbcbA, caption);
    w->btnInputClick();
    QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
    QCOMPARE(count("select count(*) from O_B where AIID=" + QString::number(seen)), 1);
    QCOMPARE(count("select count(*) from O_B where AIID=" + QString::number(hidden)), 0);
    // A key that only another's volume has finds no volume.
    auto other = openStep2(Category::O, sheet("o2.xlsx", {{title, "卷号"}, {"f2", "V-2"}}), QLatin1Char('B'), QString(), "2");
    choose(other->dbcbExcel, "卷号");
    choose(other->dbcbA, caption);
    other->btnInputClick();
    QCOMPARE(boxes.boxes().at(boxes.count() - 2).text,
             caption + QStringLiteral(":V-2 文件记录在案卷记录中找不到对应案卷,请检查核对此记录!"));
    QCOMPARE(count("select count(*) from O_B"), 1);
}

// --- the category window ------------------------------------------------------------------

void TestImport::categoryWindowShowsOnlyTheImportedRows()
{
    ScriptedPresenter boxes;
    m_db->insert("W_A", {{"AS01", "旧的"}});
    const QString path = sheet("cw.xlsx", {{"题名", "类别"}, {"新一", "新类别"}, {"新二", ""}});
    std::unique_ptr<CategoryWindow> category(CreateCategoryWindow(Category::W));
    category->ensureCreated();

    QVERIFY(RunImportCommand(category->actInput, path));
    QCOMPARE(boxes.last().text, QStringLiteral("表格中显示是此次导入的记录, 查看其它记录请点执行查询按钮!"));
    QCOMPARE(category->Qry1->recordCount(), 2);
    QCOMPARE(category->Qry1->fieldByName("AS01").asString(), QStringLiteral("新二"));
    // The new code name is offered by the window's lists at once.
    QVERIFY(category->WhereSql.text.contains("AIID>"));
}

void TestImport::classModeImportOfAClassNotTheUsersShowsNothing()
{
    ScriptedPresenter boxes;
    AppGlobals &g = Globals();
    g.ClassMode[std::size_t(Category::Z)] = true;
    g.AllowedClassCodes[std::size_t(Category::Z)] = QStringLiteral("'01'");
    const QString path = sheet("cls.xlsx", {{"题名", "分类编号"}, {"可见", "01"}, {"不可见", "02"}});
    std::unique_ptr<CategoryWindow> category(CreateCategoryWindow(Category::Z));
    category->ensureCreated();
    QVERIFY(RunImportCommand(category->actInput, path));
    // The row of a class the user may not see is refused, and with it the whole sheet.
    QCOMPARE(count("select count(*) from Z_A"), 0);
    QCOMPARE(category->Qry1->recordCount(), 0);
}

void TestImport::itemImportCommandReadsTheItemsAgain()
{
    ScriptedPresenter boxes;
    const qint64 volume = m_db->insert("N_A", {{"AS01", "卷一"}, {"AS02", "V-1"}});
    const QString path = sheet("ni.xlsx", {{"文件题名"}, {"f1"}, {"f2"}});
    std::unique_ptr<CategoryWindow> window(CreateCategoryWindow(Category::N));
    window->ensureCreated();
    auto *two = qobject_cast<TwoLevelWindow *>(window.get());
    QVERIFY(two);
    // Without a volume listed the command does nothing.
    bool opened = false;
    {
        WindowDriver none(WindowDriver::activeWindowOf<Tfrm_input1>(), [&](QWidget *w) { opened = true; w->close(); });
        two->actInput2->trigger();
        QVERIFY(!opened);
    }
    window->actDoQuery->trigger();
    QCOMPARE(window->Qry1->recordCount(), 1);
    QString volumeKey;
    QVERIFY(RunImportCommand(two->actInput2, path));
    QCOMPARE(count("select count(*) from N_B where AIID=" + QString::number(volume)), 2);
    QCOMPARE(two->Qry2->recordCount(), 2);
}

void TestImport::thousandRowsImportInOneRun()
{
    ScriptedPresenter boxes;
    QList<QStringList> rows{{"题名", "页数", "类别"}};
    for (int i = 1; i <= 1000; ++i)
        rows << QStringList{QStringLiteral("记录%1").arg(i), QString::number(i), QStringLiteral("类%1").arg(i % 3)};
    auto w = openStep2(Category::W, sheet("many.xlsx", rows));
    w->btnInputClick();
    QCOMPARE(boxes.last().text, QStringLiteral("导入成功！"));
    QCOMPARE(count("select count(*) from W_A"), 1000);
    QCOMPARE(count("select sum(AI01) from W_A"), 500500);
    QCOMPARE(count("select count(*) from W_AC01 where AC01NAME like '类%'"), 3);
}

// --- batch attach -------------------------------------------------------------------------

void TestImport::batchAttachMatchesFilesByName()
{
    ScriptedPresenter boxes;
    const qint64 r1 = m_db->insert("W_A", {{"AS01", "t1"}, {"AS02", "A-001"}, {"AI01", 12}});
    const qint64 r2 = m_db->insert("W_A", {{"AS01", "t2"}, {"AS02", "2019.0001"}});
    m_db->insert("W_A", {{"AS01", "t3"}, {"AS02", "a-001"}}); // same key in other letters: the lowest AIID wins

    Tfrm_A_binbatch w(Category::W);
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("Tfrm_W_A_binbatch"));
    QCOMPARE(w.dbcbField->count(), 3); // Doc No, 页数, 题名: text and integer columns only
    const QStringList files{file("a-001.PDF", "one"), file("2019.0001.pdf"), file("nomatch.pdf"), file(".pdf"),
                            file("0012.jpg")};
    w.addFiles(files);
    // No field chosen: nothing happens.
    w.Button2Click();
    QCOMPARE(count("select count(*) from W_BIN"), 0);

    w.dbcbField->setEditText("doc no");
    QCOMPARE(w.chosenField(), QStringLiteral("AS02"));
    w.Button2Click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().text, QStringLiteral("已增加2个附件。\n以下3个文件没有对应的记录:\n%1\n%2\n%3")
                                    .arg(QDir::toNativeSeparators(files.at(2)), QDir::toNativeSeparators(files.at(3)),
                                         QDir::toNativeSeparators(files.at(4))));
    QCOMPARE(w.PBar1->value(), 5);
    QVERIFY(w.Panel1->isHidden());
    QCOMPARE(count("select count(*) from W_BIN"), 2);
    const qint64 iid = count("select IID from W_BIN where IFID=" + QString::number(r1));
    QCOMPARE(m_db->scalar("select SFILENAME from W_BIN where IID=" + QString::number(iid)).toString(), QStringLiteral("a-001.PDF"));
    QCOMPARE(m_db->scalar("select sfileext from W_BIN where IID=" + QString::number(iid)).toString(), QStringLiteral(".PDF"));
    QFile stored(Globals().cache(Category::W).UploadDir + "/" + QString::number(iid));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("one"));
    QCOMPARE(count("select count(*) from W_BIN where IFID=" + QString::number(r2) + " and SFILENAME='2019.0001.pdf'"), 1);

    // An integer field matches 0012 to 12.
    w.Button1Click();
    w.addFiles({files.at(4)});
    w.dbcbField->setEditText("页数");
    w.Button2Click();
    QCOMPARE(count("select count(*) from W_BIN where IFID=" + QString::number(r1) + " and SFILENAME='0012.jpg'"), 1);
    QCOMPARE(Tfrm_A_binbatch::KeyOf("/x/y.z/a.b.c.jpg"), QStringLiteral("a.b.c"));
    QCOMPARE(Tfrm_A_binbatch::KeyOf("/x/noext"), QStringLiteral("noext"));
}

void TestImport::batchAttachFailuresGoIntoTheOneMessage_data()
{
    // "first copy": the copy of the first file fails; "table refuses rows": a trigger on W_BIN
    // refuses every new row, as a table made read-only by an outside hand.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("attached");
    QTest::addColumn<QStringList>("failed"); // the failed files' lines, {chosen}: their folder
    QTest::addColumn<QString>("detail");     // the message's last line, when there is one
    QTest::newRow("first copy") << "first copy" << 4 << QStringList{"{chosen}/K1.pdf"} << QString();
    const QString refused = QStringLiteral(": 数据库拒绝了这次写入(数据表的约束或触发器不允许)");
    QTest::newRow("table refuses rows") << "table refuses rows" << 0
                                        << QStringList{"{chosen}/K1.pdf" + refused, "{chosen}/K2.pdf" + refused,
                                                       "{chosen}/K3.pdf" + refused, "{chosen}/K4.pdf" + refused,
                                                       "{chosen}/K5.pdf" + refused}
                                        << QStringLiteral("详细信息(数据库): W_BIN is read-only");
}

// Whatever fails, a run of five files shows one message, which names the failed files with
// their reasons in Chinese; what failed leaves nothing behind.
void TestImport::batchAttachFailuresGoIntoTheOneMessage()
{
    QFETCH(QString, fault);
    QFETCH(int, attached);
    QFETCH(QStringList, failed);
    QFETCH(QString, detail);
    ScriptedPresenter boxes;
    QStringList files;
    for (int i = 1; i <= 5; ++i) {
        m_db->insert("W_A", {{"AS01", QStringLiteral("t%1").arg(i)}, {"AS02", QStringLiteral("K%1").arg(i)}});
        files << file(QStringLiteral("K%1.pdf").arg(i));
    }
    int copies = 0;
    if (fault == "first copy")
        AttachmentStore::SetFaultHook([&](AttachmentStore::Step s) { return s == AttachmentStore::Step::Copy && ++copies == 1; });
    else
        m_db->connection().execute("create trigger W_BIN_read_only before insert on W_BIN "
                                   "begin select raise(abort, 'W_BIN is read-only'); end");
    Tfrm_A_binbatch w(Category::W);
    w.show();
    w.addFiles(files);
    w.dbcbField->setEditText("Doc No");
    w.Button2Click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Info);
    QString expected = QStringLiteral("已增加%1个附件。\n以下%2个文件增加失败:").arg(attached).arg(failed.size());
    for (const QString &line : failed)
        expected += QLatin1Char('\n') + QString(line).replace("{chosen}", QDir::toNativeSeparators(m_files->path()));
    if (!detail.isEmpty())
        expected += QLatin1Char('\n') + detail;
    QCOMPARE(boxes.last().text, expected);
    QCOMPARE(count("select count(*) from W_BIN"), attached);
    QCOMPARE(QDir(Globals().cache(Category::W).UploadDir).entryList(QDir::Files).size(), attached);
    QVERIFY(!m_dm->conPublic.inTransaction());
    QCOMPARE(w.PBar1->value(), 5);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
