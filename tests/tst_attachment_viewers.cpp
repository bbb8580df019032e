#include "core/attachment_services.h"
#include "core/attachment_store.h"
#include "core/base_dm.h"
#include "core/base_var.h"
#include "db/query.h"
#include "pdfview/pdf_view_control.h"
#include "program_fixture.h"
#include "sane_test_device.h"
#include "scanner/sane_scanner.h"
#include "scanner/scan_process.h"
#include "scanner/scan_settings_dialog.h"
#include "scripted_presenter.h"
#include "settings/sys_binviewpdf.h"
#include "settings/sys_binviewpic.h"
#include "settings/sys_scan.h"
#include "window_driver.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

// The picture viewer, the PDF viewer and the scanner dialog on small generated files and on
// SANE's test device.
class TestAttachmentViewers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pictureFit_data();
    void pictureFit();
    void pictureViewerBrowsesTheOwnersPictures();
    void pictureViewerZoomButtons();
    void pictureViewerMissingFile();
    void pictureViewerPrintsThePicture();
    void pictureViewerMinimisesTheProgram_data();
    void pictureViewerMinimisesTheProgram();
    void pdfViewerShowsTheDocument();
    void pdfViewerRefusesAFileThatIsNoPdf();
    void pdfLibraryOnlyInTheViewersModule();

    void saneListsTheTestDevice();
    void saneReadsTheTestDeviceSettings();
    void scanSettingsReachTheScan_data();
    void scanSettingsReachTheScan();
    void scanSettingsCancelledScanNothing();
    void scanSettingsFromAListOfNumbers();
    void scanTwoPagesAndStoreThem();
    void scanWithoutDeviceSaysSo();
    void scanCancelled_data();
    void scanCancelled();
    void scanCancelledOnAStalledDevice();
    void deviceChoiceIsStored();

private:
    qint64 addPicture(qint64 owner, const QString &name, QSize size, const char *format);
    Tfrm_sys_scan *scanDialog(qint64 owner);
    // Answers the device's settings window when it opens: choose acts on it, then "扫描" is
    // pressed.
    static std::unique_ptr<WindowDriver> answerSettings(std::function<void(ScanSettingsDialog *)> choose = {});

    QTemporaryDir m_saneConfig;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
    std::unique_ptr<AttachmentStore> m_store;
    std::unique_ptr<db::Query> m_work;
};

void TestAttachmentViewers::initTestCase()
{
    // SANE's own test device only, enabled through a configuration of the test's own.
    QVERIFY(UseSaneTestDevice(m_saneConfig.path()));
}

void TestAttachmentViewers::init()
{
    StartProgram(m_db, m_dm);
    m_boxes = std::make_unique<ScriptedPresenter>();
    m_store = std::make_unique<AttachmentStore>(AttachmentStore::ofCategory(Category::W));
    m_work = std::make_unique<db::Query>(&m_dm->conPublic);
}

void TestAttachmentViewers::cleanup()
{
    m_work.reset();
    m_store.reset();
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

qint64 TestAttachmentViewers::addPicture(qint64 owner, const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::yellow);
    const QString path = QDir(m_db->folder()).filePath(name);
    image.save(path, format);
    const qint64 iid = m_store->addFile(*m_work, owner, path);
    QFile::remove(path);
    return iid;
}

void TestAttachmentViewers::pictureFit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<bool>("actual");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("step");
    QTest::newRow("smaller") << QSize(300, 200) << QSize(1000, 600) << true << QSize(300, 200) << 9;
    QTest::newRow("wider only") << QSize(1500, 200) << QSize(1000, 600) << true << QSize(1500, 200) << 9;
    QTest::newRow("exactly as wide") << QSize(1000, 900) << QSize(1000, 600) << true << QSize(1000, 900) << 9;
    QTest::newRow("landscape") << QSize(3000, 2000) << QSize(1000, 600) << false << QSize(1000, 666) << 6;
    QTest::newRow("portrait") << QSize(2000, 3000) << QSize(1024, 700) << false << QSize(761, 1142) << 6;
    QTest::newRow("ten times wide") << QSize(10000, 700) << QSize(1000, 600) << false << QSize(1000, 70) << 1;
    QTest::newRow("half to even 8") << QSize(1500, 1000) << QSize(1000, 600) << false << QSize(1000, 666) << 8;
    QTest::newRow("half to even 6") << QSize(2500, 1000) << QSize(1000, 600) << false << QSize(1000, 400) << 6;
}

void TestAttachmentViewers::pictureFit()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(bool, actual);
    QFETCH(QSize, shown);
    QFETCH(int, step);
    const auto fit = Tfrm_sys_binviewpic::FitFor(picture, area);
    QCOMPARE(fit.actualSize, actual);
    QCOMPARE(fit.size, shown);
    QCOMPARE(fit.step, step);
}

void TestAttachmentViewers::pictureViewerBrowsesTheOwnersPictures()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 other = m_db->insert("W_A", {{"AS01", "b"}});
    const qint64 jpg = addPicture(owner, "b.JPG", {40, 30}, "JPEG");
    const qint64 bmp = addPicture(owner, "a.bmp", {20, 60}, "BMP");
    addPicture(owner, "c.png", {20, 20}, "PNG");     // not a picture of the viewer
    addPicture(other, "d.jpg", {20, 20}, "JPEG");    // another record's
    QVERIFY(jpg > 0 && bmp > 0);

    Tfrm_sys_binviewpic viewer(m_store->binTable(), QString::number(owner), QString::number(jpg),
                               m_store->uploadFolder());
    viewer.resize(800, 600);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.rows().size(), 2);
    QCOMPARE(viewer.currentId(), jpg); // the one chosen first
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片在线预览-(b.JPG)"));
    QCOMPARE(viewer.Image1->picture().size(), QSize(40, 30));
    QCOMPARE(viewer.ZoomStep, 9);
    QCOMPARE(viewer.statusPanels[4]->text(), QStringLiteral("100%"));
    // Small: centred at actual size.
    const QSize area = viewer.areaSize();
    QCOMPARE(viewer.Panel1->pos(), QPoint((area.width() - 40) / 2, (area.height() - 30) / 2));

    // Next at the last row shows it once more; previous goes back to the first.
    viewer.tlbNextClick();
    QCOMPARE(viewer.currentId(), jpg);
    viewer.tlbPreClick();
    QCOMPARE(viewer.currentId(), bmp);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("图片在线预览-(a.bmp)"));
    QCOMPARE(viewer.Image1->picture().size(), QSize(20, 60));

    // A resize keeps the picture shown now.
    viewer.resize(700, 500);
    QCoreApplication::processEvents();
    QCOMPARE(viewer.currentId(), bmp);
    QCOMPARE(m_boxes->count(), 0);

    // Enter closes the viewer.
    QTest::keyClick(&viewer, Qt::Key_Return);
    QVERIFY(!viewer.isVisible());
}

void TestAttachmentViewers::pictureViewerZoomButtons()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 jpg = addPicture(owner, "a.jpg", {40, 30}, "JPEG");
    Tfrm_sys_binviewpic viewer(m_store->binTable(), QString::number(owner), QString::number(jpg),
                               m_store->uploadFolder());
    viewer.resize(800, 600);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&viewer, Qt::Key_Plus);
    QCOMPARE(viewer.ZoomStep, 15);
    QVERIFY(!viewer.tlbZoomIn->isEnabled());
    QCOMPARE(viewer.Panel1->size(), QSize(400, 300));
    QCOMPARE(viewer.statusPanels[4]->text(), QStringLiteral("1000%"));
    QTest::keyClick(&viewer, Qt::Key_Space); // actual size: the zoom-in button stays disabled
    QCOMPARE(viewer.ZoomStep, 9);
    QVERIFY(!viewer.tlbZoomIn->isEnabled());
    QTest::keyClick(&viewer, Qt::Key_Minus);
    QCOMPARE(viewer.ZoomStep, 8);
    QVERIFY(viewer.tlbZoomIn->isEnabled());
    for (int i = 0; i < 10; ++i)
        viewer.tlbZoomOutClick();
    QCOMPARE(viewer.ZoomStep, 1);
    QVERIFY(!viewer.tlbZoomOut->isEnabled());
    QCOMPARE(viewer.Panel1->size(), QSize(2, 1)); // 5%
}

void TestAttachmentViewers::pictureViewerMinimisesTheProgram_data()
{
    // The window the clerk brings back from the task bar.
    QTest::addColumn<QString>("restored");
    QTest::newRow("the viewer") << "viewer";
    QTest::newRow("the main window") << "main";
    QTest::newRow("the category window") << "category";
}

void TestAttachmentViewers::pictureViewerMinimisesTheProgram()
{
    QFETCH(QString, restored);
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 jpg = addPicture(owner, "a.jpg", {40, 30}, "JPEG");
    // The program's other windows: the main window and the category window that opened the viewer.
    QWidget mainWindow, categoryWindow;
    mainWindow.show();
    categoryWindow.showMaximized();
    categoryWindow.activateWindow();
    bool othersMinimised = false, allBack = false;
    WindowDriver viewer(WindowDriver::activeModal(), [&](QWidget *v) {
        QCOMPARE(v->objectName(), QStringLiteral("Tfrm_sys_binviewpic"));
        v->showMinimized(); // the title bar's minimise button
        othersMinimised = mainWindow.isMinimized() && categoryWindow.isMinimized();
        // Back from the task bar, as the window manager asks it of that window.
        QWidget *back = restored == "viewer" ? v : restored == "main" ? &mainWindow : &categoryWindow;
        back->setWindowState(back->windowState() & ~Qt::WindowMinimized);
        allBack = v->isMaximized() && !v->isMinimized() && !mainWindow.isMinimized() && categoryWindow.isMaximized()
                  && !categoryWindow.isMinimized();
        static_cast<QDialog *>(v)->reject();
    });
    ShowPictureViewer(m_store->binTable(), QString::number(owner), QString::number(jpg), m_store->uploadFolder());
    QVERIFY(viewer.acted());
    QVERIFY(othersMinimised);
    QVERIFY(allBack);
}

void TestAttachmentViewers::pictureViewerMissingFile()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 jpg = addPicture(owner, "a.jpg", {40, 30}, "JPEG");
    QFile::remove(m_store->storedPath(jpg));
    Tfrm_sys_binviewpic viewer(m_store->binTable(), QString::number(owner), QString::number(jpg),
                               m_store->uploadFolder());
    viewer.resize(800, 600);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(m_boxes->count() >= 1);
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QCOMPARE(m_boxes->last().text, QStringLiteral("此附件在附件文件夹不存在!"));
    QVERIFY(viewer.Image1->picture().isNull());
}

void TestAttachmentViewers::pictureViewerPrintsThePicture()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 jpg = addPicture(owner, "a.jpg", {40, 80}, "JPEG");
    Tfrm_sys_binviewpic viewer(m_store->binTable(), QString::number(owner), QString::number(jpg),
                               m_store->uploadFolder());
    viewer.resize(800, 600);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A landscape page: the portrait picture is stretched over all of it.
    QImage page(400, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    viewer.PrintTo(&page, page.rect());
    QVERIFY(QColor(page.pixel(395, 195)).green() > 100);     // the cyan lower right
    QVERIFY(QColor(page.pixel(5, 5)).blue() < 100);          // the yellow upper left
}

void TestAttachmentViewers::pdfViewerShowsTheDocument()
{
    const QString path = QDir(m_db->folder()).filePath("一页.pdf");
    {
        QPdfWriter writer(path);
        QPainter p(&writer);
        p.drawText(200, 200, QStringLiteral("附件"));
    }
    Tfrm_sys_binviewpdf viewer(path);
    QVERIFY(viewer.LoadDocument());
    QCOMPARE(viewer.PageCount(), 1);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("附件在线预览"));
    QVERIFY(!(viewer.windowFlags() & Qt::WindowMinimizeButtonHint));
}

void TestAttachmentViewers::pdfViewerRefusesAFileThatIsNoPdf()
{
    const QString path = QDir(m_db->folder()).filePath("broken.pdf");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a pdf at all");
    f.close();
    QVERIFY(!ShowPdfViewer(path)); // nothing shown, so no dialog waits
    QVERIFY(!ShowPdfViewer(path + ".missing"));
}

// The program starts without the PDF library and what that brings along (the network module,
// Kerberos): only the viewer's module, loaded when a PDF is first shown, links them.
void TestAttachmentViewers::pdfLibraryOnlyInTheViewersModule()
{
    const auto sharedLibraries = [](const QString &file) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {file});
        return ldd.waitForFinished(30000) && ldd.exitCode() == 0 ? QString::fromLocal8Bit(ldd.readAllStandardOutput())
                                                                 : QString();
    };
    const QString program = sharedLibraries(QStringLiteral(PROGRAM_PATH));
    QVERIFY(program.contains(QLatin1String("libQt6Widgets")));
    for (const char *library : {"libQt6Pdf", "libQt6Network", "libgssapi_krb5"})
        QVERIFY2(!program.contains(QLatin1String(library)), library);
    const QString module = sharedLibraries(QDir(m_db->folder()).filePath(PdfView::moduleFileName()));
    QVERIFY(module.contains(QLatin1String("libQt6PdfWidgets")));
}

void TestAttachmentViewers::saneListsTheTestDevice()
{
    QVERIFY(scanner::initialise());
    const QList<scanner::Device> devices = scanner::devices();
    QVERIFY(!devices.isEmpty());
    QCOMPARE(devices.first().name, QStringLiteral("test:0"));
    // A scanner on another computer, reached through saned, is offered too.
    QCOMPARE(devices.last().name, QStringLiteral("tolmremote:scanner.example"));
    QCOMPARE(devices.last().label, QStringLiteral("Network Scanner on saned"));
}

void TestAttachmentViewers::saneReadsTheTestDeviceSettings()
{
    scanner::DeviceProbe probe(0);
    QSignalSpy finished(&probe, &scanner::DeviceProbe::finished);
    probe.start();
    QVERIFY(probe.isRunning());
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.first().at(0).toBool());
    QVERIFY(!probe.isRunning());
    QCOMPARE(probe.device().name, QStringLiteral("test:0"));

    // Only the common settings, in the order a scan sets them, with the device's defaults.
    const QList<scanner::Option> options = probe.options();
    QCOMPARE(options.size(), 3);
    const scanner::Option &source = options[0], &mode = options[1], &resolution = options[2];
    QCOMPARE(source.name, QStringLiteral("source"));
    QCOMPARE(source.choices, QVariantList({"Flatbed", "Automatic Document Feeder"}));
    QCOMPARE(source.value, QVariant("Flatbed"));
    QCOMPARE(mode.name, QStringLiteral("mode"));
    QCOMPARE(mode.choices, QVariantList({"Gray", "Color"}));
    QCOMPARE(mode.value, QVariant("Gray"));
    // The test device's resolution is a fixed-point range.
    QCOMPARE(resolution.name, QStringLiteral("resolution"));
    QVERIFY(resolution.isRange());
    QCOMPARE(resolution.minimum, 1);
    QCOMPARE(resolution.maximum, 1200);
    QCOMPARE(resolution.step, 1);
    QCOMPARE(resolution.unit, QStringLiteral("dpi"));
    QCOMPARE(resolution.value.toDouble(), 50.0);

    // The settings window shows them, in Chinese where the value is a common one.
    ScanSettingsDialog window(QStringLiteral("1#扫描设备"), options, {{"mode", "Color"}, {"resolution", 5000}});
    QCOMPARE(window.windowTitle(), QStringLiteral("扫描设置"));
    auto *sourceBox = qobject_cast<QComboBox *>(window.editor("source"));
    auto *modeBox = qobject_cast<QComboBox *>(window.editor("mode"));
    auto *resolutionBox = qobject_cast<QSpinBox *>(window.editor("resolution"));
    QVERIFY(sourceBox && modeBox && resolutionBox);
    QCOMPARE(sourceBox->currentText(), QStringLiteral("平板"));
    QCOMPARE(sourceBox->itemText(1), QStringLiteral("自动进纸器"));
    QCOMPARE(modeBox->currentText(), QStringLiteral("彩色")); // the preset
    QCOMPARE(resolutionBox->value(), 50);                  // a preset the device does not allow
    QCOMPARE(resolutionBox->maximum(), 1200);
    QCOMPARE(window.choices(),
             QVariantMap({{"source", "Flatbed"}, {"mode", "Color"}, {"resolution", 50}}));

    // No device at a position: no settings.
    scanner::DeviceProbe none(8);
    QSignalSpy failed(&none, &scanner::DeviceProbe::finished);
    none.start();
    QVERIFY(failed.wait(60000));
    QVERIFY(!failed.first().at(0).toBool());
    QVERIFY(none.options().isEmpty());
}

std::unique_ptr<WindowDriver> TestAttachmentViewers::answerSettings(std::function<void(ScanSettingsDialog *)> choose)
{
    return std::make_unique<WindowDriver>(WindowDriver::activeWindowOf<ScanSettingsDialog>(),
                                          [choose](QWidget *w) {
                                              auto *settings = static_cast<ScanSettingsDialog *>(w);
                                              if (choose)
                                                  choose(settings);
                                              settings->btnScan->click();
                                          });
}

void TestAttachmentViewers::scanSettingsReachTheScan_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVariantMap>("reading"); // how the device hands out its data

    // The test device scans 80 × 100 mm; its feeder holds ten sheets. Its reads wait for data,
    // unless it is told to hand out a descriptor to wait on instead.
    const QVariantMap waitOnDescriptor{{"non-blocking", true}, {"select-fd", true}};
    QTest::newRow("flatbed, grey, 100 dpi") << "Flatbed" << "Gray" << 100 << 1 << QImage::Format_Grayscale8
                                            << QSize(314, 393) << QVariantMap();
    QTest::newRow("flatbed, colour, 50 dpi") << "Flatbed" << "Color" << 50 << 1 << QImage::Format_RGB32
                                             << QSize(157, 196) << QVariantMap();
    QTest::newRow("feeder, colour, 50 dpi") << "Automatic Document Feeder" << "Color" << 50 << 10
                                            << QImage::Format_RGB32 << QSize(157, 196) << QVariantMap();
    QTest::newRow("feeder, colour, 50 dpi, descriptor to wait on")
        << "Automatic Document Feeder" << "Color" << 50 << 10 << QImage::Format_RGB32 << QSize(157, 196)
        << waitOnDescriptor;
}

void TestAttachmentViewers::scanSettingsReachTheScan()
{
    QFETCH(QString, source);
    QFETCH(QString, mode);
    QFETCH(int, resolution);
    QFETCH(QVariantMap, reading);
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->deviceOptions = reading;
    dialog->maxPages = 0;
    dialog->show();
    dialog->dbcbSB->setItemIndex(0);
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);
    auto settings = answerSettings([&](ScanSettingsDialog *w) {
        auto *sourceBox = static_cast<QComboBox *>(w->editor("source"));
        auto *modeBox = static_cast<QComboBox *>(w->editor("mode"));
        auto *resolutionBox = static_cast<QSpinBox *>(w->editor("resolution"));
        sourceBox->setCurrentIndex(sourceBox->findData(source));
        modeBox->setCurrentIndex(modeBox->findData(mode));
        resolutionBox->setValue(resolution);
    });
    dialog->Button1Click();
    QVERIFY(dialog->scanning());
    QVERIFY(!dialog->Button1->isEnabled());
    QVERIFY(finished.wait(60000));
    QVERIFY(settings->acted());
    QCOMPARE(m_boxes->count(), 0);
    QTEST(dialog->pageCount(), "pages");
    QTEST(dialog->page(0).format(), "format");
    QTEST(dialog->page(0).size(), "size");
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("1"));

    // The next scan's window starts from the choices made.
    QCOMPARE(dialog->deviceOptions.value("mode").toString(), mode);
    QVariantMap shown;
    auto again = answerSettings([&](ScanSettingsDialog *w) { shown = w->choices(); });
    dialog->maxPages = 1;
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(shown, QVariantMap({{"source", source}, {"mode", mode}, {"resolution", resolution}}));
    QCOMPARE(dialog->pageCount(), 1);
}

void TestAttachmentViewers::scanSettingsCancelledScanNothing()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->show();
    dialog->dbcbSB->setItemIndex(0);
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);
    auto first = answerSettings();
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->pageCount(), 2);
    dialog->Edit1->setText("底稿");

    // "取消" in the settings window: the scan command has discarded the pages, and nothing is
    // scanned, suggested or remembered.
    const QVariantMap before = dialog->deviceOptions;
    WindowDriver cancel(WindowDriver::activeWindowOf<ScanSettingsDialog>(), [](QWidget *w) {
        auto *settings = static_cast<ScanSettingsDialog *>(w);
        auto *modeBox = static_cast<QComboBox *>(settings->editor("mode"));
        modeBox->setCurrentIndex(modeBox->findData("Gray"));
        settings->btnCancel->click();
    });
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QVERIFY(cancel.acted());
    QVERIFY(!dialog->scanning());
    QVERIFY(dialog->Button1->isEnabled());
    QVERIFY(!dialog->btnCancel->isEnabled());
    QCOMPARE(dialog->pageCount(), 0);
    QVERIFY(!dialog->Image->isVisible());
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("底稿"));
    QCOMPARE(dialog->deviceOptions, before);
    QCOMPARE(m_boxes->count(), 0);
    dialog->btnSaveClick(); // no page: nothing
    QCOMPARE(m_work->connection()->scalar("select count(*) from W_BIN").toInt(), 0);
}

void TestAttachmentViewers::scanSettingsFromAListOfNumbers()
{
    // SANE's file reader offers its resolution as a list of whole numbers, and nothing else.
    const QList<scanner::Device> devices = scanner::devices();
    int position = 0;
    while (position < devices.size() && !devices[position].name.startsWith("pnm"))
        ++position;
    QVERIFY(position < devices.size());

    scanner::DeviceProbe probe(position);
    QSignalSpy probed(&probe, &scanner::DeviceProbe::finished);
    probe.start();
    QVERIFY(probed.wait(60000));
    QVERIFY(probed.first().at(0).toBool());
    QCOMPARE(probe.options().size(), 1);
    const scanner::Option resolution = probe.options().first();
    QCOMPARE(resolution.name, QStringLiteral("resolution"));
    QVERIFY(!resolution.isRange());
    QVERIFY(resolution.choices.contains(QVariant(150)));
    QCOMPARE(resolution.value, QVariant(75));

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    const QString file = m_db->folder() + "/page.ppm";
    QVERIFY(picture.save(file, "PPM"));

    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->deviceOptions = {{"filename", file}};
    dialog->maxPages = 0;
    dialog->show();
    dialog->dbcbSB->setItemIndex(position);
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);
    QString shown;
    auto settings = answerSettings([&](ScanSettingsDialog *w) {
        QVERIFY(!w->editor("source") && !w->editor("mode"));
        auto *box = qobject_cast<QComboBox *>(w->editor("resolution"));
        QVERIFY(box);
        shown = box->currentText();
        box->setCurrentIndex(box->findData(150));
    });
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QVERIFY(settings->acted());
    QCOMPARE(shown, QStringLiteral("75 dpi"));
    QCOMPARE(dialog->deviceOptions.value("resolution"), QVariant(150));
    QCOMPARE(m_boxes->count(), 0);
    QCOMPARE(dialog->pageCount(), 1);
    QCOMPARE(dialog->page(0).convertToFormat(QImage::Format_RGB32), picture);
}

Tfrm_sys_scan *TestAttachmentViewers::scanDialog(qint64 owner)
{
    auto *dialog = new Tfrm_sys_scan(m_store->binTable(), QString::number(owner), m_store->uploadFolder());
    dialog->deviceOptions = {{"source", "Automatic Document Feeder"}, {"mode", "Color"}};
    dialog->maxPages = 2;
    return dialog;
}

void TestAttachmentViewers::scanTwoPagesAndStoreThem()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->Button1Click(); // no device chosen: nothing
    QVERIFY(!dialog->scanning());
    QVERIFY(dialog->Edit1->text().isEmpty());

    dialog->dbcbSB->setItemIndex(0);
    QCOMPARE(dialog->dbcbSB->text(), QStringLiteral("1#扫描设备"));
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);
    dialog->show();
    auto settings = answerSettings();
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("1")); // an empty table suggests 1
    QCOMPARE(dialog->pageCount(), 2);
    QCOMPARE(dialog->currentPage(), 0);
    QVERIFY(!dialog->GoBack->isEnabled());
    QVERIFY(dialog->GoForward->isEnabled());
    QCOMPARE(m_boxes->count(), 0);

    // A name with a path separator is refused.
    dialog->Edit1->setText("../page");
    dialog->btnSaveClick();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_work->connection()->scalar("select count(*) from W_BIN").toInt(), 0);

    // The second page, flipped, stored as "<name>_2.jpg".
    dialog->Edit1->setText("合同");
    dialog->GoForwardClick();
    QCOMPARE(dialog->Current->text(), QStringLiteral("2"));
    const QImage before = dialog->page(1);
    dialog->btnHClick();
    QCOMPARE(dialog->page(1), before.mirrored(true, false));
    dialog->btnSaveClick();
    QVERIFY(dialog->pageSaved(1));
    QVERIFY(dialog->lbFlag->isVisibleTo(dialog.get()));
    QVERIFY(!dialog->btnSave->isEnabled());
    dialog->btnSaveClick(); // once only
    dialog->GoBackClick();
    QVERIFY(!dialog->lbFlag->isVisibleTo(dialog.get()));
    QVERIFY(dialog->btnSave->isEnabled());
    dialog->btnSaveClick();

    const QList<Attachment> stored = m_store->list(*m_work, owner);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].fileName, QStringLiteral("合同_1.jpg"));
    QCOMPARE(stored[1].fileName, QStringLiteral("合同_2.jpg"));
    QCOMPARE(stored[1].extension, QStringLiteral(".jpg"));
    for (const Attachment &a : stored) {
        QImageReader reader(m_store->storedPath(a.iid));
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), dialog->page(0).size());
    }

    // A new scan starts afresh and suggests the next key.
    auto again = answerSettings();
    dialog->Button1Click();
    QCOMPARE(dialog->pageCount(), 0);
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Edit1->text(), QString::number(qMax(stored[0].iid, stored[1].iid) + 1));
    QVERIFY(!dialog->pageSaved(0));
}

void TestAttachmentViewers::scanWithoutDeviceSaysSo()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->dbcbSB->setItemIndex(8); // "9#扫描设备": no device at that position
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);
    dialog->Button1Click();
    QVERIFY(finished.wait(60000));
    QVERIFY(!dialog->scanning());
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, QStringLiteral("检测不到扫描仪！"));
    QCOMPARE(dialog->pageCount(), 0);
    dialog->btnSaveClick(); // no page: nothing
    QCOMPARE(m_boxes->count(), 1);

    // Cancelled before that answer comes: a cancel is no failure, whatever the answer.
    dialog->show();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(!dialog->scanning());
    QCOMPARE(m_boxes->count(), 1);
}

void TestAttachmentViewers::scanCancelled_data()
{
    QTest::addColumn<QVariantMap>("reading");
    QTest::newRow("reads that wait for data") << QVariantMap();
    QTest::newRow("a descriptor to wait on") << QVariantMap({{"non-blocking", true}, {"select-fd", true}});
}

void TestAttachmentViewers::scanCancelled()
{
    QFETCH(QVariantMap, reading);
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->deviceOptions.insert(reading);
    dialog->maxPages = 0; // as many as the feeder holds
    dialog->dbcbSB->setItemIndex(0);
    dialog->show();
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);

    // Cancelled while the device is being found: no settings window, no scan.
    {
        RejectModalDialogs guard;
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QVERIFY(dialog->scanning());
        QVERIFY(dialog->btnCancel->isEnabled());
        QVERIFY(!dialog->Button1->isEnabled());
        QVERIFY(!dialog->btnSelect->isEnabled());
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(guard.rejected(), 0);
    }
    QVERIFY(!dialog->scanning());
    QVERIFY(dialog->Button1->isEnabled());
    QVERIFY(dialog->btnSelect->isEnabled());
    QCOMPARE(dialog->pageCount(), 0);
    QCOMPARE(m_boxes->count(), 0); // a cancel is no failure

    // Cancelled as soon as the settings window has started the scan, in rounds of tiny pages:
    // the cancel meets the driver in any state, its reader just started or writing to a pipe the
    // cancel has closed. Each round ends the scan, and the next finds the device free (the
    // driver's cancel once deadlocked its reader thread and with it the program, now and then).
    for (int round = 0; round < 5; ++round) {
        auto settings = answerSettings([&](ScanSettingsDialog *w) {
            static_cast<QSpinBox *>(w->editor("resolution"))->setValue(1);
            QTimer::singleShot(0, dialog.get(), [&] { QTest::mouseClick(dialog->btnCancel, Qt::LeftButton); });
        });
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QVERIFY(settings->acted());
        QVERIFY(!dialog->scanning());
        QVERIFY(dialog->Button1->isEnabled());
        QCOMPARE(m_boxes->count(), 0);
    }

    // Closing while the device is being found ends it too.
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    QVERIFY(dialog->scanning());
    dialog.reset();
}

void TestAttachmentViewers::scanCancelledOnAStalledDevice()
{
    // The stalling device tells which process reads it, once its read has begun.
    int report[2];
    QVERIFY(pipe2(report, O_CLOEXEC) == 0);
    QVERIFY(fcntl(report[1], F_SETFD, 0) == 0); // the scan helper inherits the writing end
    qputenv("TOLMSTALL_FD", QByteArray::number(report[1]));
    const auto closeReport = qScopeGuard([&] {
        qunsetenv("TOLMSTALL_FD");
        close(report[0]);
        close(report[1]);
    });
    QList<pid_t> readers;
    QSocketNotifier reading(report[0], QSocketNotifier::Read);
    connect(&reading, &QSocketNotifier::activated, this, [&] {
        char text[128] = {};
        if (read(report[0], text, sizeof text - 1) > 0) {
            for (const QByteArray &line : QByteArray(text).split('\n'))
                if (!line.isEmpty())
                    readers.append(pid_t(line.toLong()));
        }
    });
    QSignalSpy readBegun(&reading, &QSocketNotifier::activated);
    auto gone = [](pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; };

    const QList<scanner::Device> devices = scanner::devices();
    int position = 0;
    while (position < devices.size() && devices[position].name != QLatin1String("tolmstall:scanner"))
        ++position;
    QVERIFY(position < devices.size());
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
    dialog->dbcbSB->setItemIndex(position);
    dialog->show();
    QSignalSpy finished(dialog.get(), &Tfrm_sys_scan::scanFinished);

    // "取消扫描" while the device answers nothing: the scan ends all the same, without a message,
    // and the process that held the device is gone.
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    QVERIFY(readBegun.wait(60000));
    QCOMPARE(readers.size(), 1);
    QVERIFY(dialog->scanning());
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(!dialog->scanning());
    QVERIFY(dialog->Button1->isEnabled());
    QVERIFY(dialog->btnSelect->isEnabled());
    QCOMPARE(dialog->pageCount(), 0);
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(gone(readers[0]));

    // Closing the dialog while the device answers nothing returns too, and ends that process.
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    QVERIFY(readBegun.wait(60000));
    QCOMPARE(readers.size(), 2);
    dialog.reset();
    QVERIFY(gone(readers[1]));
}

void TestAttachmentViewers::deviceChoiceIsStored()
{
    const qint64 owner = m_db->insert("W_A", {{"AS01", "a"}});
    {
        std::unique_ptr<Tfrm_sys_scan> dialog(scanDialog(owner));
        dialog->show();
        // "..." lists SANE's devices; the second is chosen.
        WindowDriver choose(WindowDriver::activeModal(), [](QWidget *w) {
            auto *sources = qobject_cast<ScanSourceDialog *>(w);
            QVERIFY(sources);
            QVERIFY(sources->lstSources->count() >= 2);
            sources->lstSources->setCurrentRow(1);
            sources->accept();
        });
        dialog->btnSelectClick();
        QVERIFY(choose.acted());
        QCOMPARE(dialog->dbcbSB->itemIndex(), 1);
        QCOMPARE(dialog->dbcbSB->text(), QStringLiteral("2#扫描设备"));
        dialog->btnClose->click();
    }
    std::unique_ptr<Tfrm_sys_scan> again(scanDialog(owner));
    again->show();
    QCOMPARE(again->dbcbSB->itemIndex(), 1);
    again->reject();
}

QTEST_MAIN(TestAttachmentViewers)
#include "tst_attachment_viewers.moc"
