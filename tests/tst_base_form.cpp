/*
 * Sends synthetic key events to the base forms and checks the effect on focus, on closing, on a
 * form-level key hook and on numeric fields. FieldsForm binds its fields in the constructor, and
 * the tests that use it show it and wait for exposure before sending keys, so that focus can
 * settle. The font test works instead through settings shared by the whole process.
 */
#include "core/base_dbform.h"
#include "core/base_var.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// A window with two fields and an OK button, as an entry form has them.
class FieldsForm : public Tfrm_base_dbform {
public:
    FieldsForm()
    {
        auto *layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("确定"), this);
        // A QDialog clicks its default button on Return, which makes okClicks a real check that
        // Enter in a field is held back.
        ok->setDefault(true);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(second), static_cast<QWidget *>(ok)})
            layout->addWidget(w);
        bindKeyP(first);
        bindKeyD(first);
        // The second field gets just this binding, and Enter must still move on from it to ok.
        bindKeyP(second);
        connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
    }
    QStringList formKeys;
    int okClicks = 0;
    QLineEdit *first, *second;
    QPushButton *ok;

protected:
    bool FormKeyDown(QKeyEvent *event) override
    {
        formKeys << QKeySequence(event->key()).toString();
        // Returning false leaves the key to the field, so a typed A is both recorded here and
        // entered as text.
        return false;
    }
};

class TestBaseForm : public QObject {
    Q_OBJECT
private slots:
    void systemFontAtCreation();
    void enterMovesToNextFieldAndPressesNothing();
    void enterOnAButtonPressesIt();
    void escapeClosesOnlyWhenAllowed();
    void keyDownReachesTheForm();
    void numericKeyFilters_data();
    void numericKeyFilters();
};

void TestBaseForm::systemFontAtCreation()
{
    // Must be set before the form is built, as the font is taken at creation.
    Globals().SysFontName = QStringLiteral("Noto Sans CJK SC");
    Globals().SysFontSize = 13;
    Tfrm_base_form created;
    QCOMPARE(created.font().pointSize(), 13);
    QCOMPARE(created.font().family(), QStringLiteral("Noto Sans CJK SC"));
    Globals().SysFontSize = 9;
    QCOMPARE(created.font().pointSize(), 13); // open windows keep theirs
    // The settings outlive this test, so they are put back for the later ones.
    Globals().reset();
}

void TestBaseForm::enterMovesToNextFieldAndPressesNothing()
{
    FieldsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.second);
    QTest::keyClick(form.second, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), form.ok);
    QCOMPARE(form.okClicks, 0);
    QVERIFY(form.isVisible());
}

void TestBaseForm::enterOnAButtonPressesIt()
{
    FieldsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ok->setFocus();
    QSignalSpy clicked(form.ok, &QPushButton::clicked);
    QTest::keyClick(form.ok, Qt::Key_Return);
    QTRY_COMPARE(clicked.count(), 1);
}

void TestBaseForm::escapeClosesOnlyWhenAllowed()
{
    FieldsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(form.first, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // The same key is sent twice; this switch is the difference between staying open and closing.
    form.setEscapeCloses(true);
    QTest::keyClick(form.first, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestBaseForm::keyDownReachesTheForm()
{
    FieldsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(form.first, Qt::Key_PageDown);
    // Down is missing from the expected list: unlike PageDown and A, it must not reach
    // FormKeyDown.
    QTest::keyClick(form.first, Qt::Key_Down);
    QTest::keyClick(form.first, Qt::Key_A);
    QCOMPARE(form.formKeys, QStringList({"PgDown", "A"}));
    QCOMPARE(form.first->text(), QStringLiteral("a")); // the field still gets its keys
}

void TestBaseForm::numericKeyFilters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("asInteger");
    QTest::addColumn<QString>("asNumber");
    // The integer filter drops the point and keeps the digits around it, so 12.5 turns into 125.
    QTest::newRow("number") << "12.5" << "125" << "12.5";
    QTest::newRow("letters and minus") << "-1a2" << "12" << "12";
    QTest::newRow("second point passes") << "1.2.3" << "123" << "1.2.3";
}

void TestBaseForm::numericKeyFilters()
{
    QFETCH(QString, typed);
    QFETCH(QString, asInteger);
    QFETCH(QString, asNumber);
    // The form stays hidden, as the keys are sent straight to the fields.
    Tfrm_base_dbform form;
    auto *integer = new QLineEdit(&form);
    auto *number = new QLineEdit(&form);
    form.bindKeyPressCheckInteger(integer);
    form.bindKeyPressCheckFloat(number);
    QTest::keyClicks(integer, typed);
    QTest::keyClicks(number, typed);
    QCOMPARE(integer->text(), asInteger);
    QCOMPARE(number->text(), asNumber);
    // Backspace carries no digit, yet the filter must let it through: 125 becomes 12.
    QTest::keyClick(integer, Qt::Key_Backspace);
    QCOMPARE(integer->text(), asInteger.chopped(1));
}

QTEST_MAIN(TestBaseForm)
#include "tst_base_form.moc"
