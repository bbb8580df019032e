/*
 * Checks the mapping between generic column names and their positions, the order of the
 * categories, and the program-wide state object. That object is one shared instance, so what a
 * test sets stays there until reset(), which the last test calls. There are no widgets here, so
 * the program runs without a GUI application.
 */
#include "core/base_var.h"

#include <QtTest>

class TestGlobals : public QObject {
    Q_OBJECT
private slots:
    void genericColumnsInCaptionOrder();
    void categoriesInCacheOrder();
    void lastClassificationBelongsToItsCategory();
    void resetEmptiesEverything();
};

void TestGlobals::genericColumnsInCaptionOrder()
{
    QStringList names;
    for (int i = 0; i < kGenericColumnCount; ++i)
        names << genericColumnName('A', i);
    // Positions count from 0: AS01 to AS15 take 0 to 14, AS50 is 15, AI starts at 16, AF at 20, AC
    // at 24 and AD at 34. BD04 is therefore 34 + 3 = 37.
    QCOMPARE(names.first(), QStringLiteral("AS01"));
    QCOMPARE(names.at(14), QStringLiteral("AS15"));
    QCOMPARE(names.at(15), QStringLiteral("AS50"));
    QCOMPARE(names.at(16), QStringLiteral("AI01"));
    QCOMPARE(names.at(20), QStringLiteral("AF01"));
    QCOMPARE(names.at(24), QStringLiteral("AC01"));
    QCOMPARE(names.at(33), QStringLiteral("AC10"));
    QCOMPARE(names.last(), QStringLiteral("AD04"));
    QCOMPARE(genericColumnIndex('B', "BD04"), 37);
    for (QChar level : {QChar('A'), QChar('B')})
        for (int i = 0; i < kGenericColumnCount; ++i)
            QCOMPARE(genericColumnIndex(level, genericColumnName(level, i)), i);
    // Exactly the names above: letter case, level, numbers outside a group, other lengths
    // and digits that are not ASCII all miss.
    for (const char *other : {"as01", "BS01", "AS00", "AS16", "AS49", "AS51", "AI05", "AF00", "AC11", "AD05",
                              "AX01", "AS1", "AS001", "AS01 ", "", "A", "AS0a"})
        QCOMPARE(genericColumnIndex('A', QString::fromLatin1(other)), -1);
    // The first digit is a full-width zero.
    QCOMPARE(genericColumnIndex('A', QStringLiteral("AS０1")), -1);
}

void TestGlobals::categoriesInCacheOrder()
{
    QString order;
    for (Category c : kAllCategories)
        order += categoryPrefix(c);
    QCOMPARE(order, QStringLiteral("ZWXYNO"));
    // N is the fifth letter of ZWXYNO, so its index is 4; an unknown letter gives -1.
    QCOMPARE(categoryIndex(QChar('N')), 4);
    QCOMPARE(categoryIndex(QChar('Q')), -1);
    QVERIFY(isTwoLevel(Category::O) && !isTwoLevel(Category::W));
}

void TestGlobals::lastClassificationBelongsToItsCategory()
{
    AppGlobals &g = Globals();
    QCOMPARE(&g, &AppGlobals::instance());
    g.CurAS15 = "0102";
    g.CurAS15Code = "ZH";
    // The code counts only for the category noted here; asking for another one gives an empty
    // string.
    g.CurAS15Category = categoryIndex(Category::Z);
    QCOMPARE(g.curAS15For(Category::Z), QStringLiteral("0102"));
    QCOMPARE(g.curAS15CodeFor(Category::Z), QStringLiteral("ZH"));
    QCOMPARE(g.curAS15For(Category::O), QString());
    QCOMPARE(g.curAS15CodeFor(Category::Y), QString());
}

void TestGlobals::resetEmptiesEverything()
{
    AppGlobals &g = Globals();
    g.SysFontSize = 10;
    g.UserRights.irset = 1;
    g.cache(Category::N).CaptionsB[0] = "x";
    g.reset();
    QCOMPARE(g.SysFontSize, 0);
    QCOMPARE(g.UserRights.irset, 0);
    QVERIFY(g.cache(Category::N).CaptionsB[0].isEmpty());
    // -1 means no category, since 0 is already the index of Z.
    QCOMPARE(g.CurAS15Category, -1);
}

QTEST_GUILESS_MAIN(TestGlobals)
#include "tst_globals.moc"
