/*
 * Checks the storage that keeps chosen properties of a window's controls in an ini file, one
 * section per window. The two sample windows own a storage and register object paths with property
 * names; the tests then call save() and restore() directly or show, hide, close and destroy the
 * windows. Showing reads the file before the window's own show handler runs. An allowed close, a
 * finished dialog, or destruction after a read with no later write writes it. Each test starts
 * without a file, and a second window on the same path plays the next program run.
 */
#include "formstate/form_state_storage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Stands in for a grid: its whole column layout as one text property, plus a colour and a
// binary value.
class GridStub : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString layoutState READ layoutState WRITE setLayoutState)
    Q_PROPERTY(QColor evenRowColor READ evenRowColor WRITE setEvenRowColor)
    Q_PROPERTY(QByteArray blob READ blob WRITE setBlob)
public:
    using QWidget::QWidget;
    QString layoutState() const { return m_layout; }
    void setLayoutState(const QString &s) { m_layout = s; }
    QColor evenRowColor() const { return m_color; }
    void setEvenRowColor(const QColor &c) { m_color = c; }
    QByteArray blob() const { return m_blob; }
    void setBlob(const QByteArray &b) { m_blob = b; }

private:
    // This value and the colour below are what the tests expect when nothing usable is stored.
    QString m_layout = QStringLiteral("design");
    QColor m_color = QColor(0xEC, 0xD5, 0xBC);
    QByteArray m_blob;
};

// A top-level window that stores a few properties of its controls, the way the program's
// windows do: the storage is a member, the controls are children.
class LayoutWindow : public QWidget {
    Q_OBJECT
public:
    // The storage is built before the controls exist, so the constructor body creates and names
    // them first and registers their properties last.
    explicit LayoutWindow(const QString &iniPath, const QString &section = QStringLiteral("Tfrm_W_A_main"))
        : storage(this, iniPath, section)
    {
        setObjectName(section);
        actShowTree = new QAction(QStringLiteral("显示树型层次"), this);
        actShowTree->setObjectName(QStringLiteral("actShowTree"));
        actShowTree->setCheckable(true);
        actShowTree->setChecked(true);
        auto *pnl = new QWidget(this);
        pnl->setObjectName(QStringLiteral("pnlClient"));
        edtColorbg1 = new QLineEdit(QStringLiteral("design text"), pnl);
        edtColorbg1->setObjectName(QStringLiteral("edtColorbg1"));
        spnHeight = new QSpinBox(this);
        spnHeight->setObjectName(QStringLiteral("spnHeight"));
        // The range has to come before the value: a spin box starts with a maximum of 99 and would
        // cut 122 down to it.
        spnHeight->setRange(0, 1000);
        spnHeight->setValue(122);
        spnRatio = new QDoubleSpinBox(this);
        spnRatio->setObjectName(QStringLiteral("spnRatio"));
        // Three decimals let 0.125 survive the round trip; the default of two would round it.
        spnRatio->setDecimals(3);
        spnRatio->setValue(0.5);
        lblTitle = new QLabel(this);
        lblTitle->setObjectName(QStringLiteral("lblTitle"));
        lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        dbgrid1 = new GridStub(this);
        dbgrid1->setObjectName(QStringLiteral("dbgrid1"));

        storage.addProperty(QStringLiteral("actShowTree"), QStringLiteral("checked"));
        // A nested control is addressed by object names joined with a slash. With the property
        // added after a dot, this becomes the key pnlClient/edtColorbg1.text in the file.
        storage.addProperty(QStringLiteral("pnlClient/edtColorbg1"), QStringLiteral("text"));
        storage.addProperty(QStringLiteral("spnHeight"), QStringLiteral("value"));
        storage.addProperty(QStringLiteral("spnRatio"), QStringLiteral("value"));
        storage.addProperty(QStringLiteral("lblTitle"), QStringLiteral("alignment"));
        storage.addProperty(QStringLiteral("lblTitle"), QStringLiteral("font"));
        storage.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("layoutState"));
        storage.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("evenRowColor"));
        storage.addProperty(QStringLiteral("dbgrid1"), QStringLiteral("blob"));
    }

    QAction *actShowTree;
    QLineEdit *edtColorbg1;
    QSpinBox *spnHeight;
    QDoubleSpinBox *spnRatio;
    QLabel *lblTitle;
    GridStub *dbgrid1;
    // Decides whether closeEvent accepts, so a test can have close() refused.
    bool allowClose = true;
    QString textSeenByShowHandler;
    // As a member it is destroyed before the QWidget base deletes its children, so the controls
    // still exist when the storage goes away.
    FormStateStorage storage;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Taken first thing in the handler, so it tells whether the stored values were already in
        // place when the window's own code ran.
        textSeenByShowHandler = edtColorbg1->text();
        QWidget::showEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (allowClose)
            event->accept();
        else
            event->ignore();
    }
};

// A dialog can end through accept() as well as through its close box, and both ways have to write
// the state. The single property is enough to tell which value was written last.
class LayoutDialog : public QDialog {
    Q_OBJECT
public:
    explicit LayoutDialog(const QString &iniPath) : storage(this, iniPath, QStringLiteral("Tfrm_sys_scanner"))
    {
        edtDevice = new QLineEdit(QStringLiteral("0"), this);
        edtDevice->setObjectName(QStringLiteral("edtDevice"));
        storage.addProperty(QStringLiteral("edtDevice"), QStringLiteral("text"));
    }
    QLineEdit *edtDevice;
    FormStateStorage storage;
};

// Gives an empty array when the file can't be opened, so a check that some text is absent also
// passes when there is no file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content; the file is flushed and closed when f goes out of scope. A failed
// QVERIFY marks the test as failed but returns only from this helper.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestFormState : public QObject {
    Q_OBJECT
private slots:
    void init();
    void propertiesRoundTrip_data();
    void propertiesRoundTrip();
    void valuesAreReadableText();
    void readBeforeShowHandlerEachTimeShown();
    void writtenWhenCloseAllowed();
    void dialogWrittenWhenFinished();
    void writtenOnDestroyOnlyIfNotWrittenSinceRead();
    void windowGeometryAndMaximisedState();
    void unusableStoredValuesIgnored_data();
    void unusableStoredValuesIgnored();
    void otherSectionsKept();
    void deletingFileGivesDefaults();

private:
    // Deletes the folder with its content when it is replaced or destroyed, so no ini file passes
    // from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

void TestFormState::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is set. The file does not exist until a test or a storage writes it, and
    // several tests depend on that.
    m_ini = m_dir->filePath(QStringLiteral("tolm130.ini"));
}

void TestFormState::propertiesRoundTrip_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    QFont font(QStringLiteral("Noto Sans CJK SC"), 14);
    font.setBold(true);
    QTest::newRow("bool") << "actShowTree" << "checked" << QVariant(false);
    QTest::newRow("Chinese text") << "edtColorbg1" << "text" << QVariant(QStringLiteral("文书档案 管理"));
    // An empty text is a value like any other and has to replace the design text, not count as
    // missing.
    QTest::newRow("empty text") << "edtColorbg1" << "text" << QVariant(QString());
    QTest::newRow("int") << "spnHeight" << "value" << QVariant(317);
    QTest::newRow("double") << "spnRatio" << "value" << QVariant(0.125);
    QTest::newRow("flags") << "lblTitle" << "alignment" << QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom));
    QTest::newRow("font") << "lblTitle" << "font" << QVariant(font);
    QTest::newRow("colour") << "dbgrid1" << "evenRowColor" << QVariant(QColor(0x12, 0x34, 0x56));
    // The alpha value has to be stored too; without it the colour would come back opaque.
    QTest::newRow("colour with alpha") << "dbgrid1" << "evenRowColor" << QVariant(QColor(1, 2, 3, 4));
    // The length is given because the first byte is zero, where a plain C string would end.
    QTest::newRow("bytes") << "dbgrid1" << "blob" << QVariant(QByteArray("\x00\x01\xff=[x]\n", 8));
    // Holds what a line-based file could lose or misread: blanks at both ends, line breaks, a
    // backslash followed by n, a tab, an equals sign, brackets, quotes and a control character.
    QTest::newRow("layout with escapes")
        << "dbgrid1" << "layoutState"
        << QVariant(QStringLiteral(" AS01:120:1;AS02:80:0\nline2\\n\t=[Tfrm_X] \"q\" \r\x01 "));
    // Quotes around the whole value belong to it and must not be stripped on reading.
    QTest::newRow("quoted layout") << "dbgrid1" << "layoutState" << QVariant(QStringLiteral("\"盒号\""));
}

void TestFormState::propertiesRoundTrip()
{
    QFETCH(QString, objectName);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    const QByteArray name = property.toLatin1();
    {
        LayoutWindow w(m_ini);
        QObject *object = w.findChild<QObject *>(objectName);
        // setProperty returns true only for a declared property that takes the value, so a
        // mistyped name in the data fails here.
        QVERIFY(object->setProperty(name, value));
        QVERIFY(w.storage.save());
    }
    LayoutWindow w(m_ini);
    QObject *object = w.findChild<QObject *>(objectName);
    // The new window must still differ from the stored value, or the comparison after restore()
    // would prove nothing.
    QVERIFY(object->property(name) != value);
    // restore() returns how many properties it set, and here each registered one has a usable
    // value in the file.
    QCOMPARE(w.storage.restore(), w.storage.properties().size());
    if (value.metaType().id() == QMetaType::QFont)
        QCOMPARE(object->property(name).value<QFont>().toString(), value.value<QFont>().toString());
    else
        QCOMPARE(object->property(name), value);
}

void TestFormState::valuesAreReadableText()
{
    {
        LayoutWindow w(m_ini);
        w.edtColorbg1->setText(QStringLiteral("文书"));
        w.actShowTree->setChecked(false);
        w.dbgrid1->setEvenRowColor(QColor(0xFA, 0xF2, 0xEB));
        QVERIFY(w.storage.save());
    }
    const QString text = QString::fromUtf8(readAll(m_ini));
    // Whole lines are compared, so a newly made file has to end its lines with a bare line feed.
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("[Tfrm_W_A_main]"));
    QVERIFY(lines.contains(QStringLiteral("pnlClient/edtColorbg1.text=文书")));
    QVERIFY(lines.contains(QStringLiteral("actShowTree.checked=false")));
    QVERIFY(lines.contains(QStringLiteral("dbgrid1.evenRowColor=#faf2eb")));
    // AlignLeft and AlignLeading are two names for the same flag, so either may be written.
    QVERIFY(lines.contains(QStringLiteral("lblTitle.alignment=AlignLeading|AlignVCenter"))
            || lines.contains(QStringLiteral("lblTitle.alignment=AlignLeft|AlignVCenter")));
}

void TestFormState::readBeforeShowHandlerEachTimeShown()
{
    writeAll(m_ini, "[Tfrm_W_A_main]\npnlClient/edtColorbg1.text=stored\nactShowTree.checked=false\n");
    LayoutWindow w(m_ini);
    w.show();
    // The window was built with "design text", so the handler can see this only if the file was
    // read before it ran.
    QCOMPARE(w.textSeenByShowHandler, QStringLiteral("stored"));
    QVERIFY(!w.actShowTree->isChecked());

    // Changes made while shown and not written give way to the stored values at the next
    // showing; hiding the window writes nothing.
    w.edtColorbg1->setText(QStringLiteral("changed"));
    w.hide();
    QVERIFY(!readAll(m_ini).contains("changed"));
    w.show();
    QCOMPARE(w.textSeenByShowHandler, QStringLiteral("stored"));
    QCOMPARE(w.edtColorbg1->text(), QStringLiteral("stored"));
}

void TestFormState::writtenWhenCloseAllowed()
{
    LayoutWindow w(m_ini);
    w.show();
    w.edtColorbg1->setText(QStringLiteral("第一"));
    w.allowClose = false;
    // The handler ignores the event, so close() returns false, the window stays open and nothing
    // may be written.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(!QFile::exists(m_ini));
    QCoreApplication::processEvents(); // the refused close lapses
    w.hide();
    QVERIFY(!QFile::exists(m_ini));

    w.show();
    w.edtColorbg1->setText(QStringLiteral("第二"));
    w.allowClose = true;
    QVERIFY(w.close());
    // The window still exists here, so the text was written by the close and not by its
    // destruction.
    QVERIFY(QString::fromUtf8(readAll(m_ini)).contains(QStringLiteral("edtColorbg1.text=第二")));
}

void TestFormState::dialogWrittenWhenFinished()
{
    LayoutDialog d(m_ini);
    d.show();
    d.edtDevice->setText(QStringLiteral("3"));
    d.accept();
    // Read right after accept(), while the dialog still exists: finishing it is what writes.
    QVERIFY(readAll(m_ini).contains("edtDevice.text=3"));

    d.show();
    // Showing the same dialog again reads the file, which now holds the accepted value.
    QCOMPARE(d.edtDevice->text(), QStringLiteral("3"));
    d.edtDevice->setText(QStringLiteral("5"));
    QVERIFY(d.close()); // close box: closeEvent rejects the dialog
    QVERIFY(readAll(m_ini).contains("edtDevice.text=5"));
}

// Showing the window reads the file and leaves a write due; an allowed close does that write, and
// destruction writes only if it is still due. So 200 is written on destruction and 300 by the
// close, while 400 and 500 never reach the file.
void TestFormState::writtenOnDestroyOnlyIfNotWrittenSinceRead()
{
    {
        LayoutWindow w(m_ini);
        w.show();
        w.spnHeight->setValue(200);
    }
    QVERIFY(readAll(m_ini).contains("spnHeight.value=200"));

    {
        LayoutWindow w(m_ini);
        w.show();
        QCOMPARE(w.spnHeight->value(), 200);
        w.spnHeight->setValue(300);
        QVERIFY(w.close());
        w.spnHeight->setValue(400); // after the close's write: not written again
    }
    QVERIFY(readAll(m_ini).contains("spnHeight.value=300"));

    {
        LayoutWindow w(m_ini); // never shown, never read: destroying it writes nothing
        w.spnHeight->setValue(500);
    }
    QVERIFY(readAll(m_ini).contains("spnHeight.value=300"));
}

void TestFormState::windowGeometryAndMaximisedState()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Kept inside the usable screen area and away from its edges, so that the window can be placed
    // exactly there.
    const QRect normal(available.x() + 40, available.y() + 30, 320, 240);
    {
        LayoutWindow w(m_ini);
        // An empty object path means the window itself; its key in the file is just geometry, with
        // no path or dot before it.
        w.storage.addProperty(QString(), QStringLiteral("geometry"));
        w.setGeometry(normal);
        w.show();
        QVERIFY(w.close());
    }
    {
        LayoutWindow w(m_ini);
        w.storage.addProperty(QString(), QStringLiteral("geometry"));
        w.show();
        QCOMPARE(w.geometry(), normal);
        QVERIFY(!w.isMaximized());
        w.setWindowState(Qt::WindowMaximized);
        QVERIFY(w.isMaximized());
        QVERIFY(w.close());
    }
    // The normal rectangle is stored even while the window is maximised. On a screen whose usable
    // area starts at 0,0 the line reads geometry=40,30,320,240,maximized.
    QVERIFY(readAll(m_ini).contains(QStringLiteral("geometry=%1,%2,320,240,maximized")
                                        .arg(normal.x()).arg(normal.y()).toLatin1()));
    LayoutWindow w(m_ini);
    w.storage.addProperty(QString(), QStringLiteral("geometry"));
    w.show();
    QVERIFY(w.isMaximized());
    // Leaving the maximised state has to bring back the stored rectangle, not the size of the
    // screen.
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(w.geometry(), normal);
}

void TestFormState::unusableStoredValuesIgnored_data()
{
    QTest::addColumn<QByteArray>("content");
    // True where the content also holds one usable value, the text "kept", which must get through
    // in spite of the bad lines around it.
    QTest::addColumn<bool>("goodKeyRestored");

    // The section name is ours, but none of its keys is a registered property.
    QTest::newRow("foreign encoded section")
        << QByteArray("[Tfrm_W_A_main]\nLine0='0A1B2C3D4E5F60718293A4B5C6D7E8F9'\nLine1='FFEE'\n") << false;
    QTest::newRow("binary garbage")
        << QByteArray("\x00\xff\xfe[Tfrm_W_A_main\n\x01\x02=\x03\n[[[\n", 17) << false;
    // Bad values are skipped one by one and do not spoil the section. Neither 12x nor a number too
    // large for an int may change spnHeight, and \q is no known escape.
    QTest::newRow("values that do not convert")
        << QByteArray("[Tfrm_W_A_main]\nactShowTree.checked=maybe\nspnHeight.value=12x\n"
                      "spnRatio.value=\nlblTitle.alignment=AlignNowhere\ndbgrid1.evenRowColor=#zzzzzz\n"
                      "dbgrid1.blob=not base64!\nlblTitle.font=\n"
                      "dbgrid1.layoutState=bad \\q escape\nspnHeight.value=99999999999999999999\n"
                      "pnlClient/edtColorbg1.text=kept\n")
        << true;
    // Section names have to match in full: Tfrm_W_A_main_old merely begins with ours, so its text
    // is not taken.
    QTest::newRow("another window's section")
        << QByteArray("[Tfrm_Z_A_main]\nactShowTree.checked=false\nspnHeight.value=7\n"
                      "[Tfrm_W_A_main_old]\npnlClient/edtColorbg1.text=no\n")
        << false;
}

void TestFormState::unusableStoredValuesIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, goodKeyRestored);
    writeAll(m_ini, content);
    LayoutWindow w(m_ini);
    // The label's font depends on the platform, so it is noted before restore() instead of being
    // written out here.
    const QFont designFont = w.lblTitle->font();
    w.storage.restore();
    // From here to layoutState the expected values are those set by the constructor and by
    // GridStub.
    QVERIFY(w.actShowTree->isChecked());
    QCOMPARE(w.spnHeight->value(), 122);
    QCOMPARE(w.spnRatio->value(), 0.5);
    QCOMPARE(w.lblTitle->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(w.lblTitle->font(), designFont);
    QCOMPARE(w.dbgrid1->evenRowColor(), QColor(0xEC, 0xD5, 0xBC));
    QCOMPARE(w.dbgrid1->blob(), QByteArray());
    QCOMPARE(w.dbgrid1->layoutState(), QStringLiteral("design"));
    QCOMPARE(w.edtColorbg1->text(), goodKeyRestored ? QStringLiteral("kept") : QStringLiteral("design text"));

    // An unreadable file (here a folder in its place) gives the defaults, is said to be
    // unreadable when read, and is not replaced.
    QVERIFY(QFile::remove(m_ini));
    QVERIFY(QDir().mkdir(m_ini));
    LayoutWindow other(m_ini);
    QSignalSpy readFailed(&other.storage, &FormStateStorage::readFailed);
    QSignalSpy writeFailed(&other.storage, &FormStateStorage::writeFailed);
    QCOMPARE(other.storage.restore(), 0);
    QCOMPARE(readFailed.count(), 1);
    // Both signals carry the path first and the reason second.
    QCOMPARE(readFailed.first().at(0).toString(), m_ini);
    QCOMPARE(readFailed.first().at(1).toString(), QStringLiteral("这是一个文件夹,不是文件"));
    QVERIFY(!other.storage.save());
    QCOMPARE(writeFailed.count(), 1);
    QCOMPARE(writeFailed.first().at(1).toString(), QStringLiteral("这是一个文件夹,不是文件"));
    QVERIFY(QFileInfo(m_ini).isDir());

    // A file that cannot be made is said with its reason too.
    LayoutWindow elsewhere(QFileInfo(m_ini).absolutePath() + QStringLiteral("/没有的文件夹/tolm130.ini"));
    // The parent folder does not exist; save() has to report that rather than succeed.
    QSignalSpy elsewhereFailed(&elsewhere.storage, &FormStateStorage::writeFailed);
    QVERIFY(!elsewhere.storage.save());
    QCOMPARE(elsewhereFailed.count(), 1);
    QCOMPARE(elsewhereFailed.first().at(1).toString(), QStringLiteral("文件或文件夹不存在"));

    // No file yet is no failure.
    QVERIFY(QDir().rmdir(m_ini));
    // The same storage as before, now with nothing at its path. The count stays at the one failure
    // from the folder.
    QCOMPARE(other.storage.restore(), 0);
    QCOMPARE(readFailed.count(), 1);
}

void TestFormState::otherSectionsKept()
{
    // A comment, a section in another encoding (GBK bytes) and a section after ours, CRLF lines.
    const QByteArray before = "; layout\r\n[Tfrm_sys_main]\r\nodlg1.fileName=\xb1\xb3\xbe\xb0.jpg\r\n\r\n";
    const QByteArray after = "[Tfrm_N_AB_query]\r\ndbgrid1.layoutState=x\r\n";
    // Line0 stands in our own section without being a registered property, so it goes when that
    // section is rewritten. The text around the section has to stay byte for byte.
    writeAll(m_ini, before + "[Tfrm_W_A_main]\r\nspnHeight.value=1\r\nLine0='00'\r\n\r\n" + after);
    {
        LayoutWindow w(m_ini);
        w.spnHeight->setValue(250);
        QVERIFY(w.storage.save());
        // The second save has to replace the section written by the first; the count of one header
        // below checks that.
        w.spnHeight->setValue(260);
        QVERIFY(w.storage.save());
        // This section is not in the file yet, so saving has to add it without touching the
        // others.
        LayoutWindow z(m_ini, QStringLiteral("Tfrm_Z_A_main"));
        z.spnHeight->setValue(9);
        QVERIFY(z.storage.save());
    }
    const QByteArray content = readAll(m_ini);
    // Compared as raw bytes, because the GBK name would not survive decoding as UTF-8. The content
    // is printed if the check fails.
    QVERIFY2(content.startsWith(before + "[Tfrm_W_A_main]\r\n"), content.constData());
    QVERIFY(content.contains("\r\n\r\n" + after));
    QCOMPARE(content.count("[Tfrm_W_A_main]"), 1);
    // The new lines take over the CRLF endings already used in the file.
    QVERIFY(content.contains("spnHeight.value=260\r\n"));
    QVERIFY(!content.contains("Line0"));
    QVERIFY(content.contains("[Tfrm_Z_A_main]\r\n"));

    // Both windows have to find their own value of the same property again, each in its own
    // section.
    LayoutWindow w(m_ini);
    w.storage.restore();
    QCOMPARE(w.spnHeight->value(), 260);
    LayoutWindow z(m_ini, QStringLiteral("Tfrm_Z_A_main"));
    z.storage.restore();
    QCOMPARE(z.spnHeight->value(), 9);
}

void TestFormState::deletingFileGivesDefaults()
{
    {
        LayoutWindow w(m_ini);
        w.show();
        w.edtColorbg1->setText(QStringLiteral("saved"));
        w.actShowTree->setChecked(false);
        QVERIFY(w.close());
    }
    // Succeeds only if the file exists, which also confirms that the close wrote it.
    QVERIFY(QFile::remove(m_ini));
    LayoutWindow w(m_ini);
    w.show();
    QCOMPARE(w.edtColorbg1->text(), QStringLiteral("design text"));
    QVERIFY(w.actShowTree->isChecked());
    QCOMPARE(w.dbgrid1->layoutState(), QStringLiteral("design"));
}

QTEST_MAIN(TestFormState)
#include "tst_formstate.moc"
