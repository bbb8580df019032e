/*
 * Drives a real category window against a fresh test database and checks what the attachment panel
 * lists, which commands it offers, and what each command leaves in the table, on the disk and in
 * the messages. Rows and attachments are put in first, directly through the database and
 * AttachmentStore; then the window is opened and its actions are triggered as a clerk would. File
 * dialogs and the desktop's programs are replaced by function hooks on the window's attachments
 * object, message boxes by a scripted presenter. Viewers and the scanner are real modal dialogs,
 * so a WindowDriver must be waiting before the action that opens one.
 */
#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "core/attachment_store.h"
#include "core/base_dm.h"
#include "core/base_fillers.h"
#include "core/base_func.h"
#include "core/base_var.h"
#include "db/query.h"
#include "pdfview/pdf_view_control.h"
#include "program_fixture.h"
#include "sane_test_device.h"
#include "scanner/scan_settings_dialog.h"
#include "scripted_presenter.h"
#include "settings/sys_binviewpdf.h"
#include "settings/sys_binviewpic.h"
#include "settings/sys_scan.h"
#include "window_driver.h"

#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

// The attachment panel of the category windows: the list following its owner, the view
// styles, and the commands add, delete, open and save a copy with their messages and rights.
class TestAttachmentPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so no test sees
    // the records, rights or messages of another.
    void init();
    void cleanup();

    void listFollowsTheRecord();
    void listEmptyWithoutARecord_data();
    void listEmptyWithoutARecord();
    void listFollowsTheItem();
    void viewStyles_data();
    void viewStyles();
    void largeIconCaptions_data();
    void largeIconCaptions();
    void addFiles();
    void addNamesWhatTakesTheAttachmentsPlace();
    void addWithoutRecord_data();
    void addWithoutRecord();
    void deleteAttachment();
    void openByKind();
    void openRunnableAsksFirst();
    void openMissingOrWithoutProgram();
    void openPdfWithoutTheViewerModule_data();
    void openPdfWithoutTheViewerModule();
    void saveCopy();
    void commandsByRightsAndSelection_data();
    void commandsByRightsAndSelection();
    void itemAttachmentsFromAddToScan();

private:
    std::unique_ptr<CategoryWindow> open(Category c);
    QString file(const QString &name, const QByteArray &content);
    qint64 attach(Category c, qint64 owner, const QString &name, const QByteArray &content);
    QStringList listed(CategoryWindow &w) const;
    void select(CategoryWindow &w, const QString &name);

    // Lives as long as the test object; init points SANE at the same folder each time.
    QTemporaryDir m_saneConfig;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::unique_ptr<ScriptedPresenter> m_boxes;
    // The paths handed to the desktop hook that open() installs, in order. Nothing is started, so
    // the size of this list tells whether a file would have left the program.
    QStringList m_opened;
};

// The rights are set after the program has started and before a test creates its window. A test
// that needs other rights changes them before it calls open().
void TestAttachmentPanel::init()
{
    // SANE's own test device only.
    QVERIFY(UseSaneTestDevice(m_saneConfig.path()));

    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    // A fresh value first: a right that one test switched on, such as ir4, must not carry over to
    // the next.
    g.UserRights = UserRights();
    // As commandsByRightsAndSelection shows, irbin stands for the panel and opening, ir1 for
    // saving a copy, ir2 for adding and scanning, ir3 for deleting.
    g.UserRights.irbin = g.UserRights.ir1 = g.UserRights.ir2 = g.UserRights.ir3 = 1;
    m_boxes = std::make_unique<ScriptedPresenter>();
    m_opened.clear();
}

// The windows are locals of the tests and already destroyed here, so nothing still uses the
// presenter or the connection when they go.
void TestAttachmentPanel::cleanup()
{
    m_boxes.reset();
    StopProgram(m_db, m_dm);
}

// Creates and shows the window with the desktop replaced by a recorder. The hook returns true,
// which the panel takes as "a program opened the file"; openMissingOrWithoutProgram puts in one
// that returns false.
std::unique_ptr<CategoryWindow> TestAttachmentPanel::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->attachments->openWithDesktop = [this](const QString &path) {
        m_opened << path;
        return true;
    };
    w->show();
    return w;
}

// Writes a file as the clerk would have it on the disk and returns its full path. A second call
// with the same name overwrites the first file; attachments already made from it are not touched,
// as the store keeps its own copy. The file is closed on return, so its content is complete when
// the caller uses the path.
QString TestAttachmentPanel::file(const QString &name, const QByteArray &content)
{
    const QString dir = m_db->folder() + "/chosen";
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return f.fileName();
}

// Adds an attachment past the window, without messages or rights, and returns the key of its row,
// which also leads to the stored file. The tests call it before open(), so the window finds the
// attachment when it first lists.
qint64 TestAttachmentPanel::attach(Category c, qint64 owner, const QString &name, const QByteArray &content)
{
    db::Query work(&m_dm->conPublic);
    return AttachmentStore::ofCategory(c).addFile(work, owner, file(name, content));
}

// The names in the order of the rows, so that a comparison checks the sorting as well. These are
// the full names even where the large icon view paints a shortened caption.
QStringList TestAttachmentPanel::listed(CategoryWindow &w) const
{
    QStringList names;
    for (int i = 0; i < w.lv1->count(); ++i)
        names << w.lv1->item(i)->text();
    return names;
}

// Of several attachments with the same name the first is taken. A failed check here leaves only
// this helper, not the test that called it.
void TestAttachmentPanel::select(CategoryWindow &w, const QString &name)
{
    const auto items = w.lv1->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    // Current and selected are separate states in Qt, so both are set and the commands find the
    // item whichever of the two they look at.
    w.lv1->setCurrentItem(items.first());
    items.first()->setSelected(true);
}

void TestAttachmentPanel::listFollowsTheRecord()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 b = m_db->insert("W_A", {{"AS01", "b"}});
    attach(Category::W, a, "z.pdf", "1");
    attach(Category::W, a, "A.DOC", "2");
    attach(Category::W, b, "b.jpg", "3");
    auto w = open(Category::W);
    QVERIFY(w->Qry1->isActive());
    w->Qry1->locate("AIID", a);
    // "z.pdf" was attached first, so this order comes from the names and not from the order of
    // adding.
    QCOMPARE(listed(*w), QStringList({"A.DOC", "z.pdf"}));
    QCOMPARE(w->lv1->item(0)->data(TreeImageRole).toInt(), 0);
    w->Qry1->locate("AIID", b);
    QCOMPARE(listed(*w), QStringList({"b.jpg"}));

    // Hidden, the list stays as it was; shown again, it lists at once.
    w->actBinSetDisplay->trigger();
    QVERIFY(!w->pnlfj->isVisible());
    w->Qry1->locate("AIID", a);
    QCOMPARE(listed(*w), QStringList({"b.jpg"}));
    w->actBinSetDisplay->trigger();
    QVERIFY(w->pnlfj->isVisible());
    QCOMPARE(listed(*w), QStringList({"A.DOC", "z.pdf"}));

    // A delete shows at once.
    select(*w, "z.pdf");
    // No answer is queued, and the presenter then lets the question pass as confirmed; a queued
    // Cancel would keep the attachment, as in deleteAttachment.
    w->actBinDel->trigger();
    QCOMPARE(listed(*w), QStringList({"A.DOC"}));

    // A record not yet posted has no attachments yet; back on a record, its own are listed.
    w->Qry1->locate("AIID", b);
    // The new row is in the query but has no key yet, so there is no owner an attachment could be
    // stored under.
    w->Qry1->append();
    QVERIFY(listed(*w).isEmpty());
    // Emptied so that last() below can only be the answer to the add.
    m_boxes->clear();
    w->actBinAdd->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("附件是关联在文件上的，请先增加文件！"));
    w->Qry1->cancel();
    QCOMPARE(listed(*w), QStringList({"b.jpg"}));
    w->Qry1->locate("AIID", a);
    QCOMPARE(listed(*w), QStringList({"A.DOC"}));
}

// The title query finds none, two or one of the three records. "other" matches none of them, so it
// survives each 批删 and is there to be listed once the query is cleared.
void TestAttachmentPanel::listEmptyWithoutARecord_data()
{
    QTest::addColumn<QString>("query");    // typed in the title box
    QTest::addColumn<bool>("batchDelete"); // 批删 of the rows it finds, or the query alone

    QTest::newRow("a query that finds nothing") << "nothing" << false;
    QTest::newRow("批删 of several records") << "WH" << true;
    QTest::newRow("批删 of one record") << "WH-2026-002" << true;
}

// Without a current record the list is empty and its commands are off: nothing is shown, opened
// or saved of a record that is not in view.
void TestAttachmentPanel::listEmptyWithoutARecord()
{
    QFETCH(QString, query);
    QFETCH(bool, batchDelete);
    // init leaves ir4 off; it is switched on for actBatchDel, before the window is created.
    Globals().UserRights.ir4 = 1;
    const qint64 other = m_db->insert("W_A", {{"AS01", "other"}});
    const qint64 first = m_db->insert("W_A", {{"AS01", "WH-2026-001"}});
    const qint64 second = m_db->insert("W_A", {{"AS01", "WH-2026-002"}});
    // One attachment for each record, each with a name of its own, so that a list left over from
    // the wrong record shows by its text.
    const QMap<qint64, QString> files{{other, "other.txt"}, {first, "a.txt"}, {second, "WH-2026-002.txt"}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        attach(Category::W, it.key(), it.value(), "x");
    auto w = open(Category::W);
    w->Qry1->locate("AIID", second);
    QCOMPARE(listed(*w), QStringList({"WH-2026-002.txt"}));

    auto *title = w->pnlQuery->findChild<QLineEdit *>("dbedAS01");
    QVERIFY(title && title->isVisible());
    title->setFocus();
    QTest::keyClicks(title, query);
    QTest::mouseClick(w->btnDoQuery, Qt::LeftButton);
    if (batchDelete) {
        QVERIFY(w->Qry1->recordCount() > 0);
        // Makes the hardest start for the check: the record about to vanish is current, its
        // attachment is listed and selected, and the menu has just enabled the commands.
        QVERIFY(w->Qry1->locate("AIID", second));
        QCOMPARE(listed(*w), QStringList({"WH-2026-002.txt"}));
        select(*w, "WH-2026-002.txt");
        // Read while the item still exists, because the key in its data is the way to the path and
        // the list is empty after the batch delete.
        const QString stored = w->attachments->store().storedPath(w->lv1->currentItem()->data(AttachmentIdRole).toLongLong());
        QVERIFY(QFile::exists(stored));
        w->pmBinPopup();
        QVERIFY(w->actBinOpen->isEnabled());
        // Deletes all the rows the query found, not just the current one, and takes their stored
        // files along with them.
        w->actBatchDel->trigger();
        QVERIFY(!QFile::exists(stored));
    }
    QVERIFY(w->Qry1->isActive());
    QCOMPARE(w->Qry1->recordCount(), 0);
    QVERIFY(listed(*w).isEmpty());
    // An owner of 0 means that no record's attachments are listed.
    QCOMPARE(w->attachments->listedOwner(), 0);
    // The handler that runs before the menu opens; it sets which commands are enabled, so it is
    // called before their state is read.
    w->pmBinPopup();
    for (QAction *command : {w->actBinOpen, w->actBinSave, w->actBinDel})
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    m_boxes->clear();
    // Called directly because triggering a disabled QAction does nothing and would prove nothing.
    // The commands themselves must do without a selected item, and without a message.
    w->attachments->Open();
    w->attachments->SaveCopy();
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(m_opened.isEmpty());
    // Adding stays enabled without a record and explains itself instead.
    w->actBinAdd->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("附件是关联在文件上的，请先增加文件！"));

    title->clear();
    QTest::mouseClick(w->btnDoQuery, Qt::LeftButton);
    QVERIFY(w->Qry1->recordCount() > 0);
    // Which record comes first is left open: after a 批删 of "WH" it can only be "other", after the
    // query alone it may be any of the three. The expected name is looked up by its key.
    const qint64 current = w->Qry1->fieldByName("AIID").asInteger();
    QCOMPARE(listed(*w), QStringList({files.value(current)}));
    QCOMPARE(w->attachments->listedOwner(), current);
}

// In N an attachment belongs to an item (N_B), not to the volume (N_A) that holds it. The list
// must therefore follow the second query, also when a move in the first one changes the items.
void TestAttachmentPanel::listFollowsTheItem()
{
    const qint64 v1 = m_db->insert("N_A", {{"AS01", "v1"}});
    m_db->insert("N_A", {{"AS01", "v2"}});
    // Item keys apart from volume keys, so that listing by the volume's key would show.
    m_db->connection().execute(QString("delete from N_B where BIID=%1").arg(m_db->insert("N_B", {{"AIID", v1}})));
    const qint64 item = m_db->insert("N_B", {{"AIID", v1}, {"BS01", "i"}});
    // If the two keys were equal, a list fetched by the volume's key would show the right file by
    // chance. The item inserted and deleted above uses up a key to keep them apart.
    QVERIFY(item != v1);
    attach(Category::N, item, "item.pdf", "x");
    attach(Category::N, v1, "volume-key.pdf", "y"); // IFID is an item's key in N
    auto w = open(Category::N);
    auto *two = static_cast<TwoLevelWindow *>(w.get());
    // Moving to the volume brings its items into Qry2 and makes one of them current, and the
    // attachment list follows from there.
    w->Qry1->locate("AIID", v1);
    QCOMPARE(two->Qry2->recordCount(), 1);
    QCOMPARE(listed(*w), QStringList({"item.pdf"}));
    w->Qry1->next(); // a volume without items
    QCOMPARE(two->Qry2->recordCount(), 0);
    QVERIFY(listed(*w).isEmpty());
}

// Small and list share the view mode and the icon size; only the flow tells them apart, rows
// filled from left to right or columns from top to bottom.
void TestAttachmentPanel::viewStyles_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("icon");
    QTest::newRow("large") << "mniBinIcoB" << int(QListView::IconMode) << int(QListView::LeftToRight) << 32;
    QTest::newRow("small") << "mniBinIcoS" << int(QListView::ListMode) << int(QListView::LeftToRight) << 16;
    QTest::newRow("list") << "mniBinIcoL" << int(QListView::ListMode) << int(QListView::TopToBottom) << 16;
}

void TestAttachmentPanel::viewStyles()
{
    QFETCH(QString, item);
    QFETCH(int, mode);
    QFETCH(int, flow);
    QFETCH(int, icon);
    auto w = open(Category::W);
    // Start from another style so that the change shows.
    (item == "mniBinIcoL" ? w->mniBinIcoS : w->mniBinIcoL)->trigger();
    // The action is found by its object name, so the names in the data rows must match those the
    // window gives its actions.
    w->findChild<QAction *>(item)->trigger();
    QVERIFY(w->findChild<QAction *>(item)->isChecked());
    QCOMPARE(int(w->lv1->viewMode()), mode);
    QCOMPARE(int(w->lv1->flow()), flow);
    QCOMPARE(w->lv1->iconSize(), QSize(icon, icon));
    QVERIFY(w->lv1->isWrapping());
    // Each bool counts as 0 or 1, so a sum of 1 means the former style lost its mark when the new
    // one got it.
    const int marked = int(w->mniBinIcoB->isChecked()) + int(w->mniBinIcoS->isChecked()) + int(w->mniBinIcoL->isChecked());
    QCOMPARE(marked, 1);
}

// "lines" is what the caption takes up, two at most; "cut" says that even two lines cannot hold
// the name and the second ends in an ellipsis.
void TestAttachmentPanel::largeIconCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << "扫描.jpg" << 1 << false;
    QTest::newRow("two lines") << "扫描件_2024年第三季.pdf" << 2 << false;
    QTest::newRow("longer than two lines") << "扫描件_2024年第三季度会议纪要正式版本.pdf" << 2 << true;
    QTest::newRow("latin words") << "report-of-the-annual-meeting-2024-final.xlsx" << 2 << true;
}

void TestAttachmentPanel::largeIconCaptions()
{
    QFETCH(QString, name);
    QFETCH(int, lines);
    QFETCH(bool, cut);
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    attach(Category::W, a, name, "x");
    auto w = open(Category::W);
    w->mniBinIcoB->trigger();
    QCOMPARE(listed(*w), QStringList{name});

    // The cell holds the picture and two lines of Chinese text.
    const int lineHeight = AttachmentCaptionDelegate::LineHeight(w->lv1->font());
    // 32 is the height of the picture in this style, as viewStyles checks. The cell has room for
    // two lines even when the name needs one.
    QVERIFY(w->lv1->visualItemRect(w->lv1->item(0)).height() >= 32 + 2 * lineHeight);
    QVERIFY(qobject_cast<AttachmentCaptionDelegate *>(w->lv1->itemDelegate()));

    // The name runs on over the lines, the last one cut at its end.
    const int width = w->lv1->gridSize().width() - 8;
    const QStringList shown = AttachmentCaptionDelegate::CaptionLines(name, w->lv1->font(), width);
    QCOMPARE(shown.size(), lines);
    // Joined without a separator, the lines must give the name back character for character:
    // nothing may be lost or added where a line breaks.
    QString text = shown.join(QString());
    // The ellipsis is the single character U+2026, not three dots, so chopping one character below
    // removes it whole.
    QCOMPARE(text.endsWith(QChar(0x2026)), cut);
    if (cut)
        text.chop(1);
    QVERIFY2(name.startsWith(text), qPrintable(shown.join('|')));
    // An uncut caption is the entire name; a cut one must really lack something, or the ellipsis
    // would be wrong.
    QCOMPARE(text == name, !cut);
    for (const QString &line : shown)
        QVERIFY(QFontMetrics(w->lv1->font()).horizontalAdvance(line) <= width);

    // Clicked, the whole caption stands on the highlight: no pixel of the cell keeps the
    // list's background, and the caption's lines show in the highlighted text colour.
    QPalette colours = w->lv1->palette();
    // Three colours far apart, so that each pixel can be assigned by an exact comparison.
    const QColor background(250, 250, 235), highlight(0, 60, 140), highlightedText(Qt::white);
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::Highlight, highlight);
    colours.setColor(QPalette::HighlightedText, highlightedText);
    w->lv1->setPalette(colours);
    const QRect cell = w->lv1->visualItemRect(w->lv1->item(0));
    // A real click in the middle of the cell, so the selection and its painting come about as they
    // do for a clerk.
    QTest::mouseClick(w->lv1->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(w->lv1->item(0)->isSelected());
    const QImage painted = w->lv1->viewport()->grab().toImage();
    int onBackground = 0;
    QList<int> textRows; // rows under the picture holding caption text
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        bool text = false;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = painted.pixelColor(x, y);
            onBackground += pixel == background;
            // Only rows below the 32 pixels of the picture count as text; a white spot in the
            // picture itself would otherwise pass for a caption.
            text = text || (y > cell.top() + 32 && pixel == highlightedText);
        }
        if (text)
            textRows << y;
    }
    QCOMPARE(onBackground, 0);
    // Needed before first() and last(), which may not be called on an empty list. With a line
    // height of 15, a caption of two lines must then span at least 15 rows, while for one line the
    // bound is 0.
    QVERIFY(!textRows.isEmpty());
    // The text spans as many lines as the caption has.
    QVERIFY(textRows.last() - textRows.first() >= (lines - 1) * lineHeight);
}

void TestAttachmentPanel::addFiles()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    attach(Category::W, a, "same.txt", "old");
    auto w = open(Category::W);
    w->actBinSetDisplay->trigger(); // hidden: the add shows it
    const QString gone = m_db->folder() + "/chosen/missing.txt";
    // Runs when the add asks for files. Writing "same.txt" again replaces the chosen file that the
    // attachment above was made from, while the stored copy stays.
    w->attachments->chooseFiles = [&] {
        return QStringList({file("same.txt", "new"), gone, file("照片.JPG", "jpeg")});
    };
    w->actBinAdd->trigger();
    QVERIFY(w->actBinSetDisplay->isChecked());
    QVERIFY(w->pnlfj->isVisible());
    // The missing file lies between two good ones: it gives one message of its own and does not
    // stop the file after it.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text,
             QStringLiteral("增加missing.txt附件失败!\n无法读取文件 %1:文件或文件夹不存在。").arg(gone));
    // The bar counts the files tried, so the one that failed is included.
    QCOMPARE(w->PBar1->value(), 3);
    QVERIFY(!w->Panel1->isVisible());
    // The same name twice on one record is allowed; the second is an attachment of its own and
    // does not replace the first.
    QCOMPARE(listed(*w), QStringList({"same.txt", "same.txt", "照片.JPG"}));
    // The extension is kept with its dot and in the letter case of the file.
    QCOMPARE(m_db->scalar("select sfileext from W_BIN where SFILENAME='照片.JPG'").toString(), QStringLiteral(".JPG"));
    QCOMPARE(m_db->scalar("select count(*) from W_BIN").toInt(), 3);

    // Cancelling the file dialog adds nothing.
    w->attachments->chooseFiles = [] { return QStringList(); };
    w->actBinAdd->trigger();
    QCOMPARE(m_db->scalar("select count(*) from W_BIN").toInt(), 3);
}

// The place of the next attachment taken by something the program did not put there (a folder
// made in the attachment folder): the add fails, naming what is in the way, not the folder.
void TestAttachmentPanel::addNamesWhatTakesTheAttachmentsPlace()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 first = attach(Category::W, a, "one.txt", "1");
    // A stored file is named by the key of its row, and the next row gets the next key: with 1 for
    // the first attachment, a folder named "2" is in the way.
    const QString taken = QDir(Globals().cache(Category::W).UploadDir).filePath(QString::number(first + 1));
    QVERIFY(QDir().mkdir(taken));
    auto w = open(Category::W);
    w->attachments->chooseFiles = [&] { return QStringList({file("two.txt", "2")}); };
    w->actBinAdd->trigger();
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, QStringLiteral("增加two.txt附件失败!\n无法写入文件 %1:那里已有一个同名的文件夹。请把它移走后再试。")
                                       .arg(QDir::toNativeSeparators(taken)));
    QCOMPARE(listed(*w), QStringList({"one.txt"}));
    // The failed add leaves no row behind, which would otherwise list an attachment without a
    // file.
    QCOMPARE(m_db->scalar("select count(*) from W_BIN").toInt(), 1);
    QVERIFY(QFileInfo(taken).isDir());
}

void TestAttachmentPanel::addWithoutRecord_data()
{
    QTest::addColumn<Category>("category");
    QTest::newRow("W") << Category::W;
    QTest::newRow("N: a volume without items") << Category::N;
}

// Both ways of adding must refuse before they ask for anything: the file choice is not called and
// no scanner window opens, which would wait here for someone to close it.
void TestAttachmentPanel::addWithoutRecord()
{
    QFETCH(Category, category);
    // A current volume is not enough in N, as the attachment needs an item to belong to.
    if (category == Category::N)
        m_db->insert("N_A", {{"AS01", "v"}});
    auto w = open(category);
    bool asked = false;
    w->attachments->chooseFiles = [&] {
        asked = true;
        return QStringList();
    };
    for (QAction *a : {w->actBinAdd, w->actBinScan}) {
        m_boxes->clear();
        a->trigger();
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().text, QStringLiteral("附件是关联在文件上的，请先增加文件！"));
    }
    QVERIFY(!asked);
}

void TestAttachmentPanel::deleteAttachment()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 iid = attach(Category::W, a, "only.doc", "x");
    // Kept for the question at the end, whether the file went along with the row.
    const AttachmentStore store = AttachmentStore::ofCategory(Category::W);
    auto w = open(Category::W);
    select(*w, "only.doc");
    // Serves the next question only; the second delete finds nothing queued and goes through.
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    w->actBinDel->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("确定要删除'only.doc'附件吗?"));
    QCOMPARE(listed(*w).size(), 1);
    select(*w, "only.doc");
    w->actBinDel->trigger();
    QVERIFY(listed(*w).isEmpty());
    QCOMPARE(m_db->scalar("select count(*) from W_BIN").toInt(), 0);
    QVERIFY(!store.hasStoredFile(iid));
}

void TestAttachmentPanel::openByKind()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The format is given by name, so the upper-case extension has no say in what is written.
    picture.save(m_db->folder() + "/p.JPG", "JPEG");
    QFile pf(m_db->folder() + "/p.JPG");
    pf.open(QIODevice::ReadOnly);
    attach(Category::W, a, "p.JPG", pf.readAll());
    {
        // The painter is a temporary and finishes the document at the end of its statement; the
        // block then closes the writer, so the file is complete before it is read.
        QPdfWriter writer(m_db->folder() + "/d.pdf");
        QPainter(&writer).drawText(100, 100, "x");
    }
    QFile df(m_db->folder() + "/d.pdf");
    df.open(QIODevice::ReadOnly);
    attach(Category::W, a, "d.pdf", df.readAll());
    attach(Category::W, a, "broken.pdf", "no pdf");
    attach(Category::W, a, "notes.txt", "text");
    auto w = open(Category::W);

    // A picture, in any letter case, opens in the picture viewer.
    select(*w, "p.JPG");
    QString seen;
    {
        // The viewer runs its own event loop and the double click returns only when it closes. The
        // driver waits from before, notes which viewer came up and dismisses it.
        WindowDriver close(WindowDriver::activeModal(), [&](QWidget *v) {
            seen = v->objectName();
            static_cast<QDialog *>(v)->reject();
        });
        w->lv1DblClick();
        QVERIFY(close.acted());
    }
    QCOMPARE(seen, QStringLiteral("Tfrm_sys_binviewpic"));

    select(*w, "d.pdf");
    {
        WindowDriver close(WindowDriver::activeModal(), [&](QWidget *v) {
            seen = v->objectName();
            static_cast<QDialog *>(v)->reject();
        });
        w->actBinOpen->trigger();
        QVERIFY(close.acted());
    }
    QCOMPARE(seen, QStringLiteral("Tfrm_sys_binviewpdf"));
    QVERIFY(m_opened.isEmpty());

    // A PDF the viewer cannot show: the failure, then the desktop's program.
    select(*w, "broken.pdf");
    w->actBinOpen->trigger();
    // The message does not end the matter: the same file is then passed on, under its own name
    // rather than the key it is stored by.
    QCOMPARE(m_boxes->last().text, QStringLiteral("打开'broken.pdf'附件失败!"));
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(QFileInfo(m_opened.last()).fileName(), QStringLiteral("broken.pdf"));

    // Anything else goes to the desktop, from the private folder.
    select(*w, "notes.txt");
    w->actBinOpen->trigger();
    QCOMPARE(m_opened.size(), 2);
    // The desktop gets a copy in the temporary folder, so a program that changes it leaves the
    // stored attachment alone.
    QVERIFY(m_opened.last().startsWith(GetTempDir()));
    QFile copy(m_opened.last());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("text"));
}

// Types that a desktop might run instead of show need a confirmation, and Cancel keeps the file
// from the desktop. Nothing is executed here, as the hook only records the path.
void TestAttachmentPanel::openRunnableAsksFirst()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    attach(Category::W, a, "setup.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    attach(Category::W, a, "run.sh", "#!/bin/sh\n");
    auto w = open(Category::W);
    select(*w, "setup.desktop");
    m_boxes->queueAnswer(MessageAnswer::Cancel);
    w->actBinOpen->trigger();
    QCOMPARE(m_boxes->last().kind, MessageKind::Confirm);
    QVERIFY(m_opened.isEmpty());
    select(*w, "run.sh");
    m_boxes->queueAnswer(MessageAnswer::Ok);
    w->actBinOpen->trigger();
    QCOMPARE(m_opened.size(), 1);
    // Even after the clerk agreed, the copy handed out carries no execute permission.
    QVERIFY(!(QFile::permissions(m_opened.first()) & (QFileDevice::ExeOwner | QFileDevice::ExeOther)));
}

void TestAttachmentPanel::openMissingOrWithoutProgram()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    const qint64 gone = attach(Category::W, a, "gone.doc", "x");
    attach(Category::W, a, "odd.xyz", "x");
    // The row stays, so the attachment is still listed while its file is gone. Opening and saving
    // must each notice this for themselves.
    QFile::remove(AttachmentStore::ofCategory(Category::W).storedPath(gone));
    auto w = open(Category::W);
    select(*w, "gone.doc");
    w->actBinOpen->trigger();
    QCOMPARE(m_boxes->last().kind, MessageKind::Error);
    QCOMPARE(m_boxes->last().text, QStringLiteral("'gone.doc'附件在附件文件夹不存在!"));
    w->actBinSave->trigger();
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().text, QStringLiteral("'gone.doc'附件在附件文件夹不存在!"));

    // False stands for a desktop that has no program for the file. That is reported as
    // information, whereas the missing file above is an error.
    w->attachments->openWithDesktop = [](const QString &) { return false; };
    select(*w, "odd.xyz");
    w->actBinOpen->trigger();
    QVERIFY(m_boxes->last().text.contains("odd.xyz"));
    QCOMPARE(m_boxes->last().kind, MessageKind::Info);
}

// With the module missing there is no reason to give beyond the first sentence, so "reason" is
// empty and that check is skipped.
void TestAttachmentPanel::openPdfWithoutTheViewerModule_data()
{
    // What lies where the module belongs: nothing, a file that is no module, the module cut
    // short, a module of Qt's of another kind.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("reason"); // the line that says why, when the file is there
    QTest::newRow("missing") << "missing" << QStringLiteral("程序文件夹中没有PDF文件查看模块") << QString();
    const QString notLoaded = QStringLiteral("PDF文件查看模块无法加载");
    QTest::newRow("damaged") << "no module" << notLoaded << QStringLiteral("原因: 模块文件已损坏,或不是本程序的模块。");
    QTest::newRow("cut short") << "cut short" << notLoaded << QStringLiteral("原因: 模块文件已损坏,或不是本程序的模块。");
    QTest::newRow("a module of another kind")
        << "another kind" << notLoaded << QStringLiteral("原因: 这个文件是另一种程序模块,不是PDF文件查看模块。");
}

// An installation whose PDF viewer module is missing or damaged runs all the same: opening a
// PDF says what is wrong with the module, in the clerk's words (Qt's own only on a line of
// their own), and nothing else opens the file.
void TestAttachmentPanel::openPdfWithoutTheViewerModule()
{
    QFETCH(QString, module);
    QFETCH(QString, says);
    QFETCH(QString, reason);
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    {
        QPdfWriter writer(m_db->folder() + "/d.pdf");
        QPainter(&writer).drawText(100, 100, "x");
    }
    QFile df(m_db->folder() + "/d.pdf");
    QVERIFY(df.open(QIODevice::ReadOnly));
    attach(Category::W, a, "d.pdf", df.readAll());
    // The module is looked for in the program folder, which is the test database's folder here, so
    // each row can replace it without touching the next one's.
    const QString path = QDir(m_db->folder()).filePath(PdfView::moduleFileName());
    QFile real(path);
    QVERIFY(real.open(QIODevice::ReadOnly));
    // Read before the file is removed, as "cut short" needs its first bytes.
    const QByteArray realBytes = real.readAll();
    real.close();
    // Must come before the replacement: QFile::copy does not overwrite an existing file.
    QVERIFY(QFile::remove(path));
    if (module == "another kind") {
        // A genuine Qt plugin, so it is intact as a library and must be turned down for its kind
        // instead.
        QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqoffscreen.so", path));
    } else if (module != "missing") {
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The first 4096 bytes begin like the true module but end too soon; "no module" is plain
        // text. Both must lead to the same reason.
        junk.write(module == "cut short" ? realBytes.left(4096) : QByteArray("no module"));
    }
    auto w = open(Category::W);
    select(*w, "d.pdf");
    RejectModalDialogs guard;
    w->actBinOpen->trigger();
    // No viewer or other dialog came up; had one done so, the guard would have dismissed and
    // counted it.
    QCOMPARE(guard.rejected(), 0);
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->boxes().first().text, QStringLiteral("打开'd.pdf'附件失败!"));
    QCOMPARE(m_boxes->last().kind, MessageKind::Info);
    const QString text = m_boxes->last().text;
    QVERIFY2(text.startsWith(says), qPrintable(text));
    QVERIFY(text.contains(PdfView::moduleFileName()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (!reason.isEmpty())
        QVERIFY2(lines.contains(reason), qPrintable(text));
    // No English but the names of things, except on the line of details for support.
    for (const QString &line : lines) {
        // The details line may quote Qt, and a line with the path holds folder and file names;
        // neither can be held to Chinese.
        if (line.startsWith(QStringLiteral("详细信息: ")) || line.contains(path))
            continue;
        const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
        for (auto match = word.globalMatch(line); match.hasNext();) {
            const QString found = match.next().captured();
            // Each run of Latin letters is taken as a word, so any English text in a message fails
            // with the line it stands in.
            QVERIFY2(found == "PDF" || found == "Qt", qPrintable(line));
        }
    }
    QVERIFY(m_opened.isEmpty());
}

void TestAttachmentPanel::saveCopy()
{
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    attach(Category::W, a, "报告.doc", "content");
    auto w = open(Category::W);
    select(*w, "报告.doc");
    // The target exists with other content, so the check below also shows that it is replaced
    // rather than appended to or refused.
    const QString target = file("existing.doc", "old");
    QString proposed;
    w->attachments->chooseTarget = [&](const QString &name) {
        proposed = name;
        return target;
    };
    w->actBinSave->trigger();
    QCOMPARE(proposed, QStringLiteral("报告.doc"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("另存'报告.doc'附件成功!"));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("content"));

    // A folder that does not exist makes the copy fail; the clerk gets a message naming the
    // attachment.
    w->attachments->chooseTarget = [&](const QString &) { return m_db->folder() + "/no/such/folder/x.doc"; };
    w->actBinSave->trigger();
    QCOMPARE(m_boxes->last().text, QStringLiteral("另存'报告.doc'附件失败!"));
}

void TestAttachmentPanel::commandsByRightsAndSelection_data()
{
    QTest::addColumn<int>("irbin");
    QTest::addColumn<int>("ir1");
    QTest::addColumn<int>("ir2");
    QTest::addColumn<int>("ir3");
    QTest::newRow("all") << 1 << 1 << 1 << 1;
    QTest::newRow("open only") << 1 << 0 << 0 << 0;
    QTest::newRow("no open") << 0 << 1 << 1 << 1;
    QTest::newRow("none") << 0 << 0 << 0 << 0;
}

void TestAttachmentPanel::commandsByRightsAndSelection()
{
    QFETCH(int, irbin);
    QFETCH(int, ir1);
    QFETCH(int, ir2);
    QFETCH(int, ir3);
    // A reference into the globals, so these assignments replace what init set before the window
    // reads them.
    UserRights &r = Globals().UserRights;
    r.irbin = irbin;
    r.ir1 = ir1;
    r.ir2 = ir2;
    r.ir3 = ir3;
    const qint64 a = m_db->insert("W_A", {{"AS01", "a"}});
    attach(Category::W, a, "a.txt", "x");
    auto w = open(Category::W);
    QCOMPARE(w->actBin->isVisible(), irbin == 1);
    QCOMPARE(w->tlbCust1->isVisible(), irbin == 1);
    QCOMPARE(w->actBinOpen->isVisible(), irbin == 1);
    QCOMPARE(w->actBinSave->isVisible(), ir1 == 1);
    QCOMPARE(w->actBinAdd->isVisible(), ir2 == 1);
    QCOMPARE(w->actBinScan->isVisible(), ir2 == 1);
    QCOMPARE(w->actBinAddBatch->isVisible(), ir2 == 1);
    QCOMPARE(w->actBinDel->isVisible(), ir3 == 1);
    for (QAction *a : {w->actBinIcoB, w->actBinIcoS, w->actBinIcoL, w->actBinSetDisplay})
        QVERIFY(a->isVisible());

    // The menu's order, and its entries needing a selection.
    QStringList entries;
    // actions() returns hidden entries too, so the expected order is the same for each combination
    // of rights. A separator is written as "|".
    for (QAction *a : w->pmBin->actions())
        entries << (a->isSeparator() ? "|" : a->text());
    QCOMPARE(entries, QStringList({"增加附件", "扫描增加附件", "删除附件", "批量增加附件", "|", "打开附件", "另存附件", "|",
                                   "排列图标"}));
    w->lv1->clearSelection();
    w->pmBinPopup();
    for (QAction *c : {w->actBinDel, w->actBinOpen, w->actBinSave})
        QVERIFY(!c->isEnabled());
    select(*w, "a.txt");
    w->pmBinPopup();
    // A selection enables a command only together with its right.
    QCOMPARE(w->actBinDel->isEnabled(), ir3 == 1);
    QCOMPARE(w->actBinOpen->isEnabled(), irbin == 1);
    QCOMPARE(w->actBinSave->isEnabled(), ir1 == 1);

    // A double click opens with the open right, even after the menu disabled the command.
    w->lv1->clearSelection();
    // Disables the open command while nothing is selected. The selection that follows does not run
    // the handler again, so the double click has to go by the right and not by the command's
    // state.
    w->pmBinPopup();
    select(*w, "a.txt");
    w->lv1DblClick();
    // irbin is 1 or 0, which is also the number of files expected to reach the desktop.
    QCOMPARE(m_opened.size(), irbin);
}

void TestAttachmentPanel::itemAttachmentsFromAddToScan()
{
    // In N, as a user does it: add files to an item, open a JPEG and a PDF, save a copy,
    // delete one, scan two pages.
    const qint64 v = m_db->insert("N_A", {{"AS01", "卷"}});
    const qint64 item = m_db->insert("N_B", {{"AIID", v}, {"BS01", "件"}});
    auto w = open(Category::N);
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.save(m_db->folder() + "/chosen-photo.jpg", "JPEG");
    {
        QPdfWriter writer(m_db->folder() + "/chosen-plan.pdf");
        QPainter(&writer).drawText(100, 100, "plan");
    }
    w->attachments->chooseFiles = [&] {
        return QStringList({m_db->folder() + "/chosen-photo.jpg", m_db->folder() + "/chosen-plan.pdf",
                            file("清单.xlsx", "sheet")});
    };
    w->actBinAdd->trigger();
    QCOMPARE(listed(*w), QStringList({"chosen-photo.jpg", "chosen-plan.pdf", "清单.xlsx"}));
    // Counted by the item's key, which shows that the files hang on the item and not on the
    // volume.
    QCOMPARE(m_db->scalar("select count(*) from N_BIN where IFID=:i", {{"i", item}}).toInt(), 3);

    for (const char *name : {"chosen-photo.jpg", "chosen-plan.pdf"}) {
        select(*w, name);
        WindowDriver close(WindowDriver::activeModal(), [](QWidget *v) { static_cast<QDialog *>(v)->reject(); });
        w->lv1DblClick();
        QVERIFY(close.acted());
    }

    select(*w, "清单.xlsx");
    const QString target = m_db->folder() + "/saved.xlsx";
    w->attachments->chooseTarget = [&](const QString &) { return target; };
    w->actBinSave->trigger();
    QVERIFY(QFile::exists(target));
    select(*w, "清单.xlsx");
    w->actBinDel->trigger();
    QCOMPARE(listed(*w).size(), 2);

    // Two modal windows are nested: this driver works inside the scanner's event loop, and the one
    // for the settings inside that. The trigger below returns only after the scanner is closed.
    WindowDriver scan(WindowDriver::activeModal(), [](QWidget *dialog) {
        auto *s = qobject_cast<Tfrm_sys_scan *>(dialog);
        QVERIFY(s);
        // The feeder supplies page after page, and maxPages ends the run at two.
        s->deviceOptions = {{"source", "Automatic Document Feeder"}};
        s->maxPages = 2;
        s->dbcbSB->setItemIndex(0);
        // Set up before the scan starts, so that a signal sent early is not missed by the wait.
        QSignalSpy finished(s, &Tfrm_sys_scan::scanFinished);
        WindowDriver settings(WindowDriver::activeWindowOf<ScanSettingsDialog>(),
                              [](QWidget *w) { static_cast<ScanSettingsDialog *>(w)->btnScan->click(); });
        s->Button1Click();
        QVERIFY(finished.wait(60000));
        QVERIFY(settings.acted());
        // One typed name serves both pages: each is saved on its own with its page number added,
        // giving "扫描_1.jpg" and "扫描_2.jpg".
        s->Edit1->setText("扫描");
        s->btnSaveClick();
        // Saving works on the page in view, so the second has to be brought up before it is saved.
        s->GoForwardClick();
        s->btnSaveClick();
        s->btnClose->click();
    });
    w->actBinScan->trigger();
    QVERIFY(scan.acted());
    QCOMPARE(listed(*w), QStringList({"chosen-photo.jpg", "chosen-plan.pdf", "扫描_1.jpg", "扫描_2.jpg"}));
    QCOMPARE(m_boxes->count(), 2); // the delete question and the saved copy
}

QTEST_MAIN(TestAttachmentPanel)
#include "tst_attachment_panel.moc"
