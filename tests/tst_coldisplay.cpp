#include "core/base_dbsingle.h"
#include "core/settings_services.h"
#include "core/win_color.h"
#include "settings/sys_coldisplay.h"
#include "widgets/dbgrid.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

// The grid column chooser: the dialog behind ShowColumnChooser, answered by the test while it
// is shown modally, and the list window's command that applies it to its grid.
class TestColDisplay : public QObject {
    Q_OBJECT
private slots:
    void init();

    void opensWithTheShownColumnsTicked();
    void answers_data();
    void answers();
    void positionsThatNameNoItemAreIgnored();
    void listWindowAppliesTheChoice_data();
    void listWindowAppliesTheChoice();

private:
    using Answer = std::function<void(Tfrm_sys_coldisplay *)>;
    // Runs the answer on the chooser once it is shown modally.
    static void whenShown(const Answer &answer);
    static QStringList tickedItems(const Tfrm_sys_coldisplay *d);

    static QStringList tenTitles();
};

void TestColDisplay::init()
{
}

void TestColDisplay::whenShown(const Answer &answer)
{
    auto attempts = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, attempts, poll] {
        if (auto *d = qobject_cast<Tfrm_sys_coldisplay *>(QApplication::activeModalWidget())) {
            answer(d);
            return;
        }
        if (++*attempts < 500)
            QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

QStringList TestColDisplay::tickedItems(const Tfrm_sys_coldisplay *d)
{
    return d->tickedPositions();
}

QStringList TestColDisplay::tenTitles()
{
    QStringList titles;
    for (int i = 0; i < 10; ++i)
        titles << QStringLiteral("列%1").arg(i);
    return titles;
}

void TestColDisplay::opensWithTheShownColumnsTicked()
{
    QStringList positions = {"0", "1", "3", "4", "6", "7", "8", "9"};
    QStringList seen;
    QString caption;
    QColor form, list;
    bool allBoxTicked = true;
    whenShown([&](Tfrm_sys_coldisplay *d) {
        caption = d->windowTitle();
        form = d->palette().color(QPalette::Window);
        list = d->CheckListBox1->palette().color(QPalette::Base);
        allBoxTicked = d->chk1->isChecked();
        for (int i = 0; i < d->CheckListBox1->count(); ++i)
            seen << d->CheckListBox1->item(i)->text();
        QCOMPARE(tickedItems(d), QStringList({"0", "1", "3", "4", "6", "7", "8", "9"}));
        QTest::mouseClick(d->btnok, Qt::LeftButton);
    });
    QVERIFY(ShowColumnChooser(0x00ECD5BC, 0x00FAF2EB, tenTitles(), positions));
    QCOMPARE(caption, QStringLiteral("设置表格显示列"));
    QCOMPARE(seen, tenTitles());
    QCOMPARE(form, fromWinColor(0x00ECD5BC));
    QCOMPARE(list, fromWinColor(0x00FAF2EB));
    QVERIFY(!allBoxTicked);
    QCOMPARE(positions, QStringList({"0", "1", "3", "4", "6", "7", "8", "9"}));
}

void TestColDisplay::answers_data()
{
    QTest::addColumn<int>("allClicks");  // clicks on "全选" first
    QTest::addColumn<QString>("button"); // "ok", "cancel" or "close"
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("positions"); // returned on OK
    QStringList all;
    for (int i = 0; i < 10; ++i)
        all << QString::number(i);
    QTest::newRow("ok unchanged") << 0 << "ok" << true << QStringList({"0", "2"});
    QTest::newRow("all ticked") << 1 << "ok" << true << all;
    QTest::newRow("all cleared") << 2 << "ok" << true << QStringList();
    QTest::newRow("cancel") << 1 << "cancel" << false << QStringList();
    QTest::newRow("close box") << 2 << "close" << false << QStringList();
}

void TestColDisplay::answers()
{
    QFETCH(int, allClicks);
    QFETCH(QString, button);
    QFETCH(bool, result);
    QFETCH(QStringList, positions);
    const QStringList given = {"2", "0"};
    whenShown([&](Tfrm_sys_coldisplay *d) {
        for (int i = 0; i < allClicks; ++i)
            QTest::mouseClick(d->chk1, Qt::LeftButton, {}, QPoint(5, d->chk1->height() / 2));
        if (button == QLatin1String("ok"))
            QTest::mouseClick(d->btnok, Qt::LeftButton);
        else if (button == QLatin1String("cancel"))
            QTest::mouseClick(d->btncancel, Qt::LeftButton);
        else
            d->close();
    });
    QStringList list = given;
    QCOMPARE(ShowColumnChooser(0x00ECD5BC, 0x00FAF2EB, tenTitles(), list), result);
    QCOMPARE(list, result ? positions : given); // ascending on OK, untouched otherwise
}

void TestColDisplay::positionsThatNameNoItemAreIgnored()
{
    Tfrm_sys_coldisplay d;
    d.setTitles({"甲", "乙", "丙"});
    d.tickPositions({"1", "7", "-1", "x", ""});
    QCOMPARE(d.tickedPositions(), QStringList({"1"}));
}

void TestColDisplay::listWindowAppliesTheChoice_data()
{
    QTest::addColumn<int>("allClicks");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QList<bool>>("visible");
    const QList<bool> asBefore = {true, true, false, true, true, false, true, true, true, true};
    QTest::newRow("confirmed unchanged") << 0 << true << asBefore;
    QTest::newRow("all shown") << 1 << true << QList<bool>(10, true);
    QTest::newRow("all hidden") << 2 << true << QList<bool>(10, false);
    QTest::newRow("cancelled") << 2 << false << asBefore;
}

void TestColDisplay::listWindowAppliesTheChoice()
{
    QFETCH(int, allClicks);
    QFETCH(bool, confirm);
    QFETCH(QList<bool>, visible);
    Tfrm_base_dbsingle w;
    w.ensureCreated();
    w.edtColorbg1->setColor(0x00112233);
    w.edtColorbg2->setColor(0x00445566);
    const QStringList fields = {"AS01", "AS02", "AS03", "AS04", "AS05", "AS06", "AS07", "AS08", "AS09", "AS10"};
    for (const QString &f : fields)
        w.dbgrid1->addColumn(f, QStringLiteral("题名") + f.right(2));
    w.dbgrid1->column(2)->setVisible(false);
    w.dbgrid1->column(5)->setVisible(false);
    w.dbgrid1->column(0)->setTitle(QStringLiteral("新名称")); // listed as the grid shows it now

    QStringList titles;
    QColor list;
    whenShown([&](Tfrm_sys_coldisplay *d) {
        list = d->CheckListBox1->palette().color(QPalette::Base);
        for (int i = 0; i < d->CheckListBox1->count(); ++i)
            titles << d->CheckListBox1->item(i)->text();
        for (int i = 0; i < allClicks; ++i)
            d->chk1->click();
        (confirm ? d->btnok : d->btncancel)->click();
    });
    w.actSetColDisplay->trigger();
    QCOMPARE(titles.value(0), QStringLiteral("新名称"));
    QCOMPARE(titles.value(9), QStringLiteral("题名10"));
    QCOMPARE(list, fromWinColor(0x00445566));
    QList<bool> shown;
    for (DbGridColumn *c : w.dbgrid1->columns())
        shown << c->isVisible();
    QCOMPARE(shown, visible);
}

QTEST_MAIN(TestColDisplay)
#include "tst_coldisplay.moc"
