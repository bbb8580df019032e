#include "catalogue/category_window.h"
#include "catalogue/two_level_window.h"
#include "db/dates.h"
#include "lending/borrow_ledger.h"
#include "core/report_services.h"
#include "query/AB_query.h"
#include "query/A_sum.h"
#include "widgets/db_combo_box.h"
#include "copy_folder.h"
#include "longest_values.h"
#include "pdf_text.h"
#include "program_fixture.h"
#include "report/report_document.h"
#include "report/report_layout.h"
#include "report/report_painter.h"
#include "report/report_preview.h"
#include "scripted_presenter.h"
#include "user_input.h"
#include "window_driver.h"
#include "widgets/dbgrid.h"

#include "db/query.h"

#include <QProcess>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

// The eight print commands of the category windows over their queries, the names of codes
// they hand the templates, and what the user is told about templates that cannot print.
class TestPrintCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingWithoutRows();
    void singleLevelPrintsTheShownRows();
    void variables_data();
    void variables();
    void classificationNamesInClassMode();
    void twoLevelPrintsEachVolumesItems();
    void formsPrintTheCategorysOwnColumns_data();
    void formsPrintTheCategorysOwnColumns();
    void formsPrintTheLongestValuesWhole_data();
    void formsPrintTheLongestValuesWhole();
    void savedFormsReadAsPrinted_data();
    void savedFormsReadAsPrinted();
    void earlierDeliveredFormsGiveWayUnlessChanged_data();
    void earlierDeliveredFormsGiveWayUnlessChanged();
    void missingTemplateIsSaidThenAnEmptyPreview();
    void unreadableTemplateIsSaidAndNothingOpens();
    void faultyTemplateIsListedThenPreviewed();
    void reportPastThePageLimitIsSaid();
    void statisticsPrintsItsGrid();
    void combinedQueryPrintsItsGrid();
    void printButtonPreviewsOnAClick_data();
    void printButtonPreviewsOnAClick();
    void previewWindow_data();
    void previewWindow();
    void longPreviewShowsItsFirstPagesWhileLayingOut_data();
    void longPreviewShowsItsFirstPagesWhileLayingOut();

private:
    struct Shown {
        int count = 0;
        report::ReportDocument doc;
        QString title;
    };
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Tfrm_base_dm> m_dm;
    std::shared_ptr<Shown> m_shown;
    ReportPresenter m_previous;

    std::unique_ptr<CategoryWindow> open(Category c);
    std::unique_ptr<CategoryWindow> printFormOf(Category c, int k, const QVariantMap &record);
    // The delivered templates as the script installs them, copied into each test's program folder.
    QTemporaryDir m_delivered;

    void installTemplates(const QString &folder);
    void installTemplates() { installTemplates(Globals().AppDir); }
};

void TestPrintCommands::initTestCase()
{
    QVERIFY(m_delivered.isValid());
    installTemplates(m_delivered.path());
}

void TestPrintCommands::init()
{
    StartProgram(m_db, m_dm);
    AppGlobals &g = Globals();
    g.CurUserID = QStringLiteral("0000");
    g.UserRights = UserRights();
    g.UserRights.irprint = 1;
    QVERIFY(CopyFolderContents(m_delivered.path(), g.AppDir));
    QVERIFY(QFileInfo::exists(PrintTemplatePath(Category::O, 5)));
    m_shown = std::make_shared<Shown>();
    auto shown = m_shown;
    m_previous = SetReportPresenter([shown](const report::ReportDocument &doc, QWidget *, const QString &title) {
        ++shown->count;
        shown->doc = doc;
        shown->title = title;
    });
}

void TestPrintCommands::cleanup()
{
    SetReportPresenter(m_previous);
    StopProgram(m_db, m_dm);
}

// The delivered templates of every category, put into a program folder as scripts/run does.
void TestPrintCommands::installTemplates(const QString &folder)
{
    QProcess install;
    install.start(QStringLiteral("bash"), {QFINDTESTDATA("../scripts/install-templates"), folder});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAllStandardError().constData());
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("O_PRINT/O_PRINT5.fr3"))));
}

std::unique_ptr<CategoryWindow> TestPrintCommands::open(Category c)
{
    std::unique_ptr<CategoryWindow> w(CreateCategoryWindow(c));
    w->setPanelScreenWidth(1366);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

// Puts the record into the category (in a two-level one with an item of the longest values
// under it) and prints form k of it from the category's window: the window, or null when it
// did not come up.
std::unique_ptr<CategoryWindow> TestPrintCommands::printFormOf(Category c, int k, const QVariantMap &record)
{
    const QString prefix(categoryPrefix(c));
    const qint64 volume = m_db->insert(prefix + QStringLiteral("_A"), record);
    if (isTwoLevel(c)) {
        QVariantMap item = LongestValues(*m_db, c, u'B');
        item.insert(QStringLiteral("AIID"), volume);
        m_db->insert(prefix + QStringLiteral("_B"), item);
    }
    auto w = open(c);
    if (!w)
        return nullptr;
    w->actDoQuery->trigger();
    w->actPrintN[k - 1]->trigger();
    return w;
}

void TestPrintCommands::nothingWithoutRows()
{
    ScriptedPresenter boxes;
    auto w = open(Category::W);
    QVERIFY(w);
    w->Qry1->close();
    for (QAction *a : w->actPrintN)
        a->trigger();
    w->actDoQuery->trigger(); // open, no rows
    QVERIFY(w->Qry1->isActive());
    w->actPrintN[2]->trigger();
    QCOMPARE(m_shown->count, 0);
    QCOMPARE(boxes.count(), 0);
    w->close();
}

void TestPrintCommands::singleLevelPrintsTheShownRows()
{
    ScriptedPresenter boxes;
    for (int i = 1; i <= 3; ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("W-%1").arg(i)}, {"AS50", QStringLiteral("题名%1").arg(i)},
                             {"AS01", QStringLiteral("文号%1").arg(i)}, {"AC01", i}, {"AC03", 1}, {"AS07", "W001"}});
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQuery->trigger();
    w->dbgrid1->applyTitleSort(w->dbgrid1->columnByFieldName("AS14")->index()); // descending
    w->Qry1->setRecNo(2);
    const auto key = w->Qry1->fieldByName("AIID").value();

    w->actPrintN[2]->trigger(); // 归档文件目录
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(m_shown->title, QStringLiteral("归档文件目录"));
    const QStringList texts = m_shown->doc.pageTexts(0);
    const int first = texts.indexOf(QStringLiteral("题名3")), last = texts.indexOf(QStringLiteral("题名1"));
    QVERIFY(first > 0 && last > first); // every row, in the grid's order, whatever row is selected
    QVERIFY(texts.contains(QStringLiteral("保管期限: 永久")));
    // The window's data set stays where it was.
    QCOMPARE(w->Qry1->recNo(), 2);
    QCOMPARE(w->Qry1->fieldByName("AIID").value(), key);

    w->actPrintN[0]->trigger(); // 收文处理单: one form a record, with the names of the codes
    QCOMPARE(m_shown->doc.pageCount(), 3);
    QVERIFY(m_shown->doc.pageTexts(0).contains(QStringLiteral("秘密")));
    QVERIFY(m_shown->doc.pageTexts(2).contains(QStringLiteral("公开")));
    w->close();
}

void TestPrintCommands::variables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QVariant>("expected"); // invalid: not answered
    QTest::newRow("name from the code list") << "AC01NAME" << QVariant(3) << QVariant(QStringLiteral("秘密"));
    QTest::newRow("code not in the list") << "AC01NAME" << QVariant(77) << QVariant(QString());
    QTest::newRow("no code") << "AC01NAME" << QVariant() << QVariant(QString());
    QTest::newRow("empty code list gives the code") << "AC05NAME" << QVariant(4) << QVariant(QStringLiteral("4"));
    QTest::newRow("classification in W is the stored code") << "AS15NAME" << QVariant("0102") << QVariant(QStringLiteral("0102"));
    QTest::newRow("other letter case") << "ac01name" << QVariant(3) << QVariant();
    QTest::newRow("item names only in two-level windows") << "BC01NAME" << QVariant(1) << QVariant();
    QTest::newRow("unknown") << "AC11NAME" << QVariant(1) << QVariant();
}

void TestPrintCommands::variables()
{
    QFETCH(QString, name);
    QFETCH(QVariant, code);
    QFETCH(QVariant, expected);
    auto w = open(Category::W);
    QVERIFY(w);
    const QString field = name.left(4).toUpper();
    report::MemoryTable row({field});
    row.addRow({code});
    report::RowContext rows;
    rows.set(QStringLiteral("T"), &row, 0);
    const std::optional<QVariant> value = w->frxReport1GetValue(name, rows);
    QCOMPARE(value.has_value(), expected.isValid());
    if (value)
        QCOMPARE(value->toString(), expected.toString());
    w->close();
}

void TestPrintCommands::classificationNamesInClassMode()
{
    m_db->insert("Z_AS15", {{"AS15", "1101"}, {"AS15NAME", QStringLiteral("文书")}});
    auto w = open(Category::Z);
    QVERIFY(w);
    report::MemoryTable table({"AS15"});
    for (const char *code : {"1101", "12", "99"})
        table.addRow({QString::fromLatin1(code)});
    report::RowContext rows;
    QStringList names;
    for (int r = 0; r < table.rowCount(); ++r) {
        rows.set(QStringLiteral("T"), &table, r);
        names << w->frxReport1GetValue(QStringLiteral("AS15NAME"), rows).value_or(QVariant()).toString();
    }
    QCOMPARE(names, (QStringList{QStringLiteral("综合类.文书"), QStringLiteral("党群类"), QString()}));
    w->close();
}

void TestPrintCommands::twoLevelPrintsEachVolumesItems()
{
    ScriptedPresenter boxes;
    const qint64 v1 = m_db->insert("N_A", {{"AS14", "N-1"}, {"AS50", QStringLiteral("第一卷")}});
    const qint64 v2 = m_db->insert("N_A", {{"AS14", "N-2"}, {"AS50", QStringLiteral("第二卷")}});
    m_db->insert("N_A", {{"AS14", "N-3"}, {"AS50", QStringLiteral("无文件的卷")}});
    m_db->insert("N_B", {{"AIID", v1}, {"BI01", 2}, {"BS50", QStringLiteral("一卷二件")}, {"BC01", 2}});
    m_db->insert("N_B", {{"AIID", v1}, {"BI01", 1}, {"BS50", QStringLiteral("一卷一件")}, {"BC01", 1}});
    m_db->insert("N_B", {{"AIID", v2}, {"BI01", 1}, {"BS50", QStringLiteral("二卷一件")}, {"BC01", 99}});
    auto w = open(Category::N);
    QVERIFY(w);
    auto *t = static_cast<TwoLevelWindow *>(w.get());
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 3);
    w->Qry1->setRecNo(2);
    const int items = t->Qry2->recordCount();

    w->actPrintN[1]->trigger(); // 卷内目录二: items in the item order, each with its own 密级
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QCOMPARE(doc.pageCount(), 3);
    const QStringList first = doc.pageTexts(0);
    QVERIFY(first.contains(QStringLiteral("档号: N-1")));
    const int one = first.indexOf(QStringLiteral("一卷一件")), two = first.indexOf(QStringLiteral("一卷二件"));
    QVERIFY(one > 0 && two > one);
    QCOMPARE(first.at(one + 1), QStringLiteral("公开")); // BC01NAME follows the item printed
    QCOMPARE(first.at(two + 1), QStringLiteral("内部"));
    QVERIFY(doc.pageTexts(1).contains(QStringLiteral("二卷一件")));
    QVERIFY(!doc.pageTexts(1).contains(QStringLiteral("公开")));  // code 99 has no name
    QVERIFY(doc.pageTexts(2).contains(QStringLiteral("档号: N-3"))); // a volume without items prints
    // Neither data set moved.
    QCOMPARE(w->Qry1->recNo(), 2);
    QCOMPARE(t->Qry2->recordCount(), items);

    w->actPrintN[3]->trigger(); // 一维码: one label a volume
    int codes = 0;
    for (const report::DisplayItem &i : m_shown->doc.pages[0].items.inFull())
        codes += i.kind == report::DisplayItem::Kind::Bars;
    QCOMPARE(codes, 3);
    w->close();
}

namespace {

// Gives every generic column of one level of a category a value no other column has, and
// notes the texts a form may print for it: the value itself, a code's name, a date in each
// form the templates write dates.
QVariantMap distinctValues(TestDatabase &db, Category c, QChar level, QMap<QString, QStringList> &prints)
{
    const QString prefix(categoryPrefix(c));
    const bool items = level == u'B';
    const int integers[2][4] = {{2021, 12, 7, 77}, {3, 33, 5, 55}};
    QVariantMap row;
    auto column = [&](QChar kind, int n) { return QStringLiteral("%1%2%3").arg(level).arg(kind).arg(n, 2, 10, QLatin1Char('0')); };
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 50}) {
        const QString name = column(u'S', n);
        // The archive number as the delivered composition makes it: bar codes take it.
        const QString value = n == 14 ? QStringLiteral("J0012-WS·2023-D30-GPS-01%1").arg(items ? 14 : 13)
                                      : name + QStringLiteral("值");
        row.insert(name, value);
        prints[name] = {value};
    }
    for (int n = 1; n <= 4; ++n) {
        const int i = integers[items][n - 1];
        row.insert(column(u'I', n), i);
        prints[column(u'I', n)] = {QString::number(i)};
        row.insert(column(u'F', n), 100.5 + n + 10 * items);
        prints[column(u'F', n)] = {QString::number(100.5 + n + 10 * items)};
        const QDate d(2024 - items, 3 + 4 * items, 10 + n);
        row.insert(column(u'D', n), db::toDaySerial(d));
        prints[column(u'D', n)] = {d.toString(QStringLiteral("yyyy-MM-dd")), d.toString(QStringLiteral("yyyyMMdd")),
                                   d.toString(QStringLiteral("yyyy年M月d日"))};
    }
    // Codes from the delivered lists (short names, as the forms' narrow boxes expect), items
    // another than their volume; a list of its own for a column delivered without one.
    for (int n = 1; n <= 10; ++n) {
        const QString name = column(u'C', n);
        const QString table = prefix + u'_' + name;
        const QString own = QStringLiteral("码%1%2").arg(level).arg(n);
        QVariant code = db.scalar(QStringLiteral("select %1 from %2 order by %1 limit 1 offset %3").arg(name, table).arg(int(items)));
        if (!code.isValid())
            code = db.insert(table, {{name + QStringLiteral("NAME"), own}});
        row.insert(name, code);
        prints[name] = {db.scalar(QStringLiteral("select %1NAME from %2 where %1=:code").arg(name, table), {{QStringLiteral("code"), code}}).toString()};
    }
    return row;
}

// The text of a laid-out text item, its lines joined.
QString joined(const report::DisplayItem &item)
{
    QString text;
    for (const report::TextLine &l : item.lines)
        text += l.text;
    return text;
}

// The headings of a page and the value each heads: a table's title and the cell under it, a
// form's label and the box right of it, or "label: value" in one text. A heading whose box is
// empty heads an empty value.
QList<std::pair<QString, QString>> headedValues(const report::PageDisplay &page, const QSet<QString> &headings)
{
    const std::vector<report::DisplayItem> items = page.items.inFull();
    std::vector<const report::DisplayItem *> texts;
    for (const report::DisplayItem &i : items)
        if (i.kind == report::DisplayItem::Kind::Text && !i.lines.empty())
            texts.push_back(&i);
    auto isHeading = [&](const report::DisplayItem *i) { return headings.contains(joined(*i)); };
    auto besideRows = [](const QRectF &a, const QRectF &b) {
        const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        return overlap >= 0.5 * std::min(a.height(), b.height());
    };
    QList<std::pair<QString, QString>> found;
    for (const report::DisplayItem *h : texts) {
        const QString text = joined(*h);
        if (const qsizetype colon = text.indexOf(QStringLiteral(": ")); colon > 0 && headings.contains(text.left(colon))) {
            found.append({text.left(colon), text.mid(colon + 2)});
            continue;
        }
        if (!isHeading(h))
            continue;
        const report::DisplayItem *value = nullptr;
        for (const report::DisplayItem *v : texts) {
            const double gap = v->rect.left() - h->rect.right();
            if (v != h && gap > -0.01 && gap < 5 && besideRows(h->rect, v->rect)) {
                value = isHeading(v) ? nullptr : v;
                break;
            }
        }
        if (!value) // a table's title row: the value is in the cell below
            for (const report::DisplayItem *v : texts)
                if (qAbs(v->rect.left() - h->rect.left()) < 0.01 && qAbs(v->rect.top() - h->rect.bottom()) < 0.01 && !isHeading(v))
                    value = v;
        found.append({text, value ? joined(*value) : QString()});
    }
    return found;
}

} // namespace

void TestPrintCommands::formsPrintTheCategorysOwnColumns_data()
{
    QTest::addColumn<Category>("category");
    QTest::addColumn<int>("k");
    for (Category c : {Category::W, Category::Z, Category::X, Category::Y, Category::N, Category::O})
        for (int k = 1; k <= 5; ++k)
            QTest::addRow("%c %s", categoryPrefix(c).toLatin1(), DefaultPrintName(c, k).toUtf8().constData()) << c << k;
}

// Each category's delivered forms over a record whose columns all hold different values: under
// every heading stands the value of the column this category gives that caption, and where it
// has no such column, nothing that any column holds.
void TestPrintCommands::formsPrintTheCategorysOwnColumns()
{
    QFETCH(Category, category);
    QFETCH(int, k);
    ScriptedPresenter boxes;
    const QString prefix(categoryPrefix(category));
    QMap<QString, QStringList> prints;
    const qint64 volume = m_db->insert(prefix + QStringLiteral("_A"), distinctValues(*m_db, category, u'A', prints));
    if (isTwoLevel(category)) {
        QVariantMap item = distinctValues(*m_db, category, u'B', prints);
        item.insert(QStringLiteral("AIID"), volume);
        m_db->insert(prefix + QStringLiteral("_B"), item);
    }
    // The captions of the delivered column definitions: this category's columns by caption,
    // and every caption of any category, each of which a form may use as a heading.
    QMultiMap<QString, QString> columnsOf;
    QSet<QString> headings = {QStringLiteral("来文单位"), QStringLiteral("收文日期"), QStringLiteral("标题"),
                              QStringLiteral("主办单位"), QStringLiteral("文件题名"), QStringLiteral("起止日期"),
                              QStringLiteral("全宗名称"), QStringLiteral("拟办意见"), QStringLiteral("领导批示"),
                              QStringLiteral("办理结果"), QStringLiteral("印制份数"), QStringLiteral("主送"),
                              QStringLiteral("抄送"), QStringLiteral("拟稿"), QStringLiteral("核稿"),
                              QStringLiteral("会签"), QStringLiteral("签发")};
    db::Query fields(&m_dm->conPublic);
    fields.setSql(QStringLiteral("select STABLE, SFIELD, SFIELDNAME1 from S_FIELD where IDISPLAY=1"));
    fields.open();
    for (fields.first(); !fields.eof(); fields.next()) {
        const QString caption = fields.field(2).asString();
        headings.insert(caption);
        if (fields.field(0).asString().startsWith(prefix + u'_'))
            columnsOf.insert(caption, fields.field(1).asString());
    }
    // The forms' own words for a caption.
    const QHash<QString, QString> captionOf = {
        {QStringLiteral("来文单位"), QStringLiteral("责任者")}, {QStringLiteral("收文日期"), QStringLiteral("日期")},
        {QStringLiteral("标题"), QStringLiteral("题名")}, {QStringLiteral("主办单位"), QStringLiteral("机构(问题)")},
        {QStringLiteral("文件题名"), QStringLiteral("题名")}};
    auto printsOf = [&](const QString &caption) {
        QStringList texts;
        for (const QString &column : columnsOf.values(caption))
            texts += prints.value(column);
        return texts;
    };
    QStringList anyColumn;
    for (const QStringList &texts : std::as_const(prints))
        anyColumn += texts;

    auto w = open(category);
    QVERIFY(w);
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 1);
    w->actPrintN[k - 1]->trigger();
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY(doc.pageCount() > 0);
    if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); !dump.isEmpty()) {
        QDir().mkpath(dump);
        QVERIFY(report::writePdf(doc, QDir(dump).filePath(QStringLiteral("%1_PRINT%2.pdf").arg(prefix).arg(k))));
    }

    const auto headed = headedValues(doc.pages[0], headings);
    int filled = 0;
    for (const auto &[heading, value] : headed) {
        const QString caption = captionOf.value(heading, heading);
        QString expected;
        if (caption == u"起止日期" && value.contains(QStringLiteral(" 至 "))) {
            const QStringList parts = value.split(QStringLiteral(" 至 "));
            QVERIFY2(printsOf(QStringLiteral("起始日期")).contains(parts[0]) && printsOf(QStringLiteral("终止日期")).contains(parts[1]),
                     qPrintable(heading + QStringLiteral(": ") + value));
        } else if (!columnsOf.contains(caption)) {
            // A heading of the form's own (a box to fill in by hand, a row number) or a caption
            // this category lacks: no column's value under it.
            QVERIFY2(!anyColumn.contains(value), qPrintable(heading + QStringLiteral(": ") + value));
        } else {
            QVERIFY2(printsOf(caption).contains(value), qPrintable(heading + QStringLiteral(": ") + value));
        }
        filled += !value.isEmpty();
    }
    if (isTwoLevel(category) && k >= 4) {
        // Label sheets head nothing: they print the archive number, the year and the title.
        auto volumes = [&](const QString &caption) {
            for (const QString &column : columnsOf.values(caption))
                if (column.startsWith(u'A'))
                    return prints.value(column).value(0);
            return QString();
        };
        const QStringList texts = doc.pageTexts(0);
        QVERIFY(texts.contains(volumes(QStringLiteral("档号"))));
        QVERIFY(texts.contains(volumes(QStringLiteral("年度")) + QStringLiteral("年")) || k == 4);
        QVERIFY(texts.contains(volumes(QStringLiteral("案卷题名"))));
    } else {
        QVERIFY2(filled >= 3, qPrintable(QString::number(filled)));
    }
    w->close();
}

void TestPrintCommands::formsPrintTheLongestValuesWhole_data()
{
    formsPrintTheCategorysOwnColumns_data();
}

// Each category's delivered forms over the longest values its columns usually hold: no value
// is cut by its box or broken inside a number (the archive number on the volume cover, dates,
// page ranges, the year).
void TestPrintCommands::formsPrintTheLongestValuesWhole()
{
    QFETCH(Category, category);
    QFETCH(int, k);
    ScriptedPresenter boxes;
    const QVariantMap record = LongestValues(*m_db, category, u'A');
    auto w = printFormOf(category, k, record);
    QVERIFY(w);
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QVERIFY2(doc.issues.empty(), qPrintable(doc.issueMessage()));
    QVERIFY2(CutValue(doc).isEmpty(), qPrintable(CutValue(doc)));
    // The archive number prints whole wherever the form has it.
    const QString number = record.value(QStringLiteral("AS14")).toString();
    const QStringList texts = doc.pageTexts(0);
    if (texts.join(QString()).contains(QStringLiteral("WS·")))
        QVERIFY2(std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.endsWith(number); }),
                 qPrintable(texts.join(u'|')));
    w->close();
}

void TestPrintCommands::savedFormsReadAsPrinted_data()
{
    formsPrintTheCategorysOwnColumns_data();
}

// Each category's delivered forms saved as a PDF file read back as they print: every line of
// every page, the numbers of letters and digits (文号 WH2023-0489, 凭证起止号 PZ081-PZ099,
// 全宗号 J0012, the archive number) and the headings (文号, 目录, 页数) as typed, so that a
// search of the file finds them.
void TestPrintCommands::savedFormsReadAsPrinted()
{
    QFETCH(Category, category);
    QFETCH(int, k);
    ScriptedPresenter boxes;
    const QString prefix(categoryPrefix(category));
    QVariantMap record = LongestValues(*m_db, category, u'A');
    const QHash<QString, QString> byCaption = {{QStringLiteral("文号"), QStringLiteral("WH2023-0489")},
                                               {QStringLiteral("凭证起止号"), QStringLiteral("PZ081-PZ099")}};
    for (auto it = byCaption.begin(); it != byCaption.end(); ++it) {
        const QString column = m_db->scalar(QStringLiteral("select SFIELD from S_FIELD where STABLE=:t and SFIELDNAME1=:c"),
                                            {{QStringLiteral("t"), prefix + QStringLiteral("_A")}, {QStringLiteral("c"), it.key()}})
                                   .toString();
        if (!column.isEmpty())
            record.insert(column, it.value());
    }
    auto w = printFormOf(category, k, record);
    QVERIFY(w);
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QVERIFY(doc.pageCount() > 0);
    const QString pdf = QDir(m_db->folder()).filePath(QStringLiteral("表单.pdf"));
    QVERIFY(report::writePdf(doc, pdf));
    const QString text = PdfText(pdf);
    const QStringList missing = LinesNotInPdfText(doc, text);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the PDF's text: %1\nread: %2").arg(missing.join(u'|'), text)));
    w->close();
}

void TestPrintCommands::earlierDeliveredFormsGiveWayUnlessChanged_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("replaced");
    // The catalogue form one shape used to share: in 会计 it printed 月份 under 页数.
    QTest::newRow("X untouched") << QStringLiteral("X_PRINT/X_PRINT3.fr3") << false << true;
    QTest::newRow("Y untouched") << QStringLiteral("Y_PRINT/Y_PRINT3.fr3") << false << true;
    QTest::newRow("W untouched") << QStringLiteral("W_PRINT/W_PRINT3.fr3") << false << true;
    QTest::newRow("X edited") << QStringLiteral("X_PRINT/X_PRINT3.fr3") << true << false;
    // The same file in another place is a form the user put there.
    QTest::newRow("X other place") << QStringLiteral("X_PRINT/X_PRINT1.fr3") << false << false;
    QTest::newRow("N other shape") << QStringLiteral("N_PRINT/N_PRINT3.fr3") << false << false;
}

// A program folder made by an earlier version holds the forms one shape shared. Installing
// again puts each category's own form where such a form is still as delivered, and keeps
// every form a user has changed or placed.
void TestPrintCommands::earlierDeliveredFormsGiveWayUnlessChanged()
{
    QFETCH(QString, place);
    QFETCH(bool, edited);
    QFETCH(bool, replaced);
    QFile earlier(QFINDTESTDATA("data/earlier_forms/S_PRINT3.fr3"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QByteArray form = earlier.readAll();
    if (edited) {
        const qsizetype size = form.size();
        form.replace("归档文件目录", "归档文件目录(本单位)");
        QVERIFY(form.size() > size);
    }
    const QString target = QDir(Globals().AppDir).filePath(place);
    QFile installed(target);
    QVERIFY(installed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    installed.write(form);
    installed.close();
    QVERIFY(installed.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    installTemplates();

    QVERIFY(installed.open(QIODevice::ReadOnly));
    const QByteArray now = installed.readAll();
    QFile delivered(QFINDTESTDATA(QStringLiteral("../templates/") + place));
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    if (replaced)
        QCOMPARE(now, delivered.readAll());
    else
        QCOMPARE(now, form);
    QCOMPARE(installed.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

void TestPrintCommands::missingTemplateIsSaidThenAnEmptyPreview()
{
    ScriptedPresenter boxes;
    m_db->insert("W_A", {{"AS14", "W-1"}});
    QVERIFY(QFile::remove(PrintTemplatePath(Category::W, 2)));
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQuery->trigger();
    w->actPrintN[1]->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QVERIFY(boxes.last().text.contains(QDir::toNativeSeparators(PrintTemplatePath(Category::W, 2))));
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(m_shown->doc.pageCount(), 1);
    QVERIFY(m_shown->doc.pages[0].items.empty());
    w->close();
}

void TestPrintCommands::unreadableTemplateIsSaidAndNothingOpens()
{
    ScriptedPresenter boxes;
    m_db->insert("W_A", {{"AS14", "W-1"}});
    QFile f(PrintTemplatePath(Category::W, 4));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<?xml version=\"1.0\"?><layout><sheet/></layout>");
    f.close();
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQuery->trigger();
    w->actPrintN[3]->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Error);
    QVERIFY(boxes.last().text.contains(QDir::toNativeSeparators(f.fileName())));
    QVERIFY(boxes.last().text.contains(QStringLiteral("不是本程序的打印模板格式")));
    QCOMPARE(m_shown->count, 0);
    QVERIFY(w->Qry1->isActive()); // the window stays usable
    w->close();
}

void TestPrintCommands::faultyTemplateIsListedThenPreviewed()
{
    ScriptedPresenter boxes;
    for (int i = 0; i < 5; ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("W-%1").arg(i)}});
    QFile f(PrintTemplatePath(Category::W, 5));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<report format=\"tolm-report\" version=\"1\"><data alias=\"T\" height=\"8\">"
            "<text x=\"0\" y=\"0\" width=\"50\" height=\"8\">[T.AS14]</text>"
            "<text x=\"50\" y=\"0\" width=\"50\" height=\"8\">[T.XX99]</text></data></report>");
    f.close();
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQuery->trigger();
    w->actPrintN[4]->trigger();
    QCOMPARE(boxes.count(), 1); // once, not once a row
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QVERIFY(boxes.last().text.contains(QStringLiteral("XX99")));
    QVERIFY(boxes.last().text.contains(QStringLiteral("数据区 T")));
    QCOMPARE(m_shown->count, 1);
    QVERIFY(m_shown->doc.pageTexts(0).contains(QStringLiteral("W-4")));
    w->close();
}

// A form per record over more records than the window's page limit: the pages up to the
// limit, and the clerk is told why the rest are missing.
void TestPrintCommands::reportPastThePageLimitIsSaid()
{
    ScriptedPresenter boxes;
    const int limit = 50;
    m_db->connection().execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < :rows) "
                                              "insert into W_A(AS14) select 'W-' || i from n"),
                               {{QStringLiteral("rows"), limit + 1}});
    QFile f(PrintTemplatePath(Category::W, 5));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<report format=\"tolm-report\" version=\"1\"><data alias=\"T\" height=\"8\" newPagePerRow=\"true\">"
            "<text x=\"0\" y=\"0\" width=\"50\" height=\"8\">[T.AS14]</text></data></report>");
    f.close();
    auto w = open(Category::W);
    QVERIFY(w);
    QCOMPARE(w->printLayout.maxPages, 20000); // the program's limit
    w->printLayout.maxPages = limit;
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), limit + 1);
    w->actPrintN[4]->trigger();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().kind, MessageKind::Warning);
    QVERIFY(boxes.last().text.contains(QStringLiteral("超过 %1 页").arg(limit)));
    QVERIFY(boxes.last().text.contains(QDir::toNativeSeparators(PrintTemplatePath(Category::W, 5))));
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(m_shown->doc.pageCount(), limit);
    QCOMPARE(m_shown->doc.end, report::LayoutEnd::PageLimit);
    w->close();
}

void TestPrintCommands::statisticsPrintsItsGrid()
{
    ScriptedPresenter boxes;
    for (int year : {2020, 2020, 2021})
        m_db->insert("W_A", {{"AI01", year}, {"AI03", 3}});
    std::unique_ptr<Tfrm_A_sum> w(new Tfrm_A_sum(Category::W));
    w->ensureCreated();
    w->actPrint->trigger(); // no result yet: nothing
    QCOMPARE(m_shown->count, 0);
    w->dbcbClass1->setEditText(QStringLiteral("年度"));
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 2);
    w->actPrint->trigger();
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QCOMPARE(doc.page.left, 4.0);
    double right = 0; // the columns fill the page's width
    for (const report::DisplayItem &i : doc.pages[0].items.inFull())
        if (i.kind == report::DisplayItem::Kind::Rect)
            right = std::max(right, i.rect.right());
    QVERIFY(qAbs(right - (doc.page.width - doc.page.right)) < 0.01);
    const QStringList texts = doc.pageTexts(0);
    QCOMPARE(texts.first(), QStringLiteral("分类汇总统计"));
    QVERIFY(texts.contains(QStringLiteral("2020")));
    QVERIFY(texts.contains(QStringLiteral("2021")));
    QVERIFY(!texts.join(u' ').contains(QStringLiteral("第 1 页"))); // no footer text
    w->actPrintTable->trigger(); // "打印表格数据" opens the same preview
    QCOMPARE(m_shown->count, 2);
}

void TestPrintCommands::combinedQueryPrintsItsGrid()
{
    ScriptedPresenter boxes;
    const qint64 v = m_db->insert("N_A", {{"AS14", "N-1"}, {"AS50", QStringLiteral("第一卷")}});
    m_db->insert("N_B", {{"AIID", v}, {"BS14", "N-1-1"}, {"BS50", QStringLiteral("一卷一件")}});
    std::unique_ptr<Tfrm_AB_query> w(new Tfrm_AB_query(Category::N));
    w->setPanelScreenWidth(1366);
    w->ensureCreated();
    w->actPrint->trigger(); // no result yet: nothing
    QCOMPARE(m_shown->count, 0);
    w->actDoQuery->trigger();
    QCOMPARE(w->Qry1->recordCount(), 1);
    w->actPrint->trigger();
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(boxes.count(), 0);
    const report::ReportDocument &doc = m_shown->doc;
    QCOMPARE(doc.page.width, 297.0); // landscape
    QCOMPARE(doc.page.left, 15.0);
    QCOMPARE(doc.page.bottom, 15.0);
    const QStringList texts = doc.pageTexts(0);
    QCOMPARE(texts.first(), QStringLiteral("文件信息"));
    QVERIFY(texts.contains(QStringLiteral("一卷一件")));
    QVERIFY(!texts.join(u' ').contains(QStringLiteral("第 1 页")));
}

void TestPrintCommands::printButtonPreviewsOnAClick_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("heading");
    QTest::newRow("分类汇总统计") << "statistics" << "分类汇总统计";
    QTest::newRow("文件查询") << "combined query" << "文件信息";
    QTest::newRow("文件借阅") << "loan ledger" << "文件借阅记录";
}

// The toolbar button "打印" of the windows that print their own grid previews it at once: no
// menu drops down.
void TestPrintCommands::printButtonPreviewsOnAClick()
{
    QFETCH(QString, window);
    QFETCH(QString, heading);
    ScriptedPresenter boxes;
    const qint64 volume = m_db->insert("N_A", {{"AS14", "N-1"}, {"AI01", 2020}});
    m_db->insert("N_B", {{"AIID", volume}, {"BS14", "N-1-1"}});
    const qint64 record = m_db->insert("W_A", {{"AS14", "W-1"}, {"AI01", 2020}});
    m_db->insert("W_aborrow", {{"AIID", record}, {"SUSER", QStringLiteral("张三")}, {"ISTATE", 1},
                               {"DSDATE", db::toDaySerial(QDate(2024, 5, 1))}});

    std::unique_ptr<Tfrm_base_dbsingle> w;
    if (window == u"statistics")
        w.reset(new Tfrm_A_sum(Category::W));
    else if (window == u"combined query")
        w.reset(new Tfrm_AB_query(Category::N));
    else
        w.reset(new Tfrm_borrow_ledger(Category::W));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (auto *statistics = qobject_cast<Tfrm_A_sum *>(w.get()))
        statistics->dbcbClass1->setEditText(QStringLiteral("年度"));
    QTest::mouseClick(w->btnDoQuery, Qt::LeftButton);
    QVERIFY(w->Qry1->recordCount() > 0);

    QVERIFY(w->tlbPrint->isVisible());
    QCOMPARE(ClickToolButton(w->tlbPrint), QStringList()); // no menu
    QCOMPARE(m_shown->count, 1);
    QCOMPARE(m_shown->title, heading);
    QCOMPARE(boxes.count(), 0);
    w->close();
}

void TestPrintCommands::previewWindow_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("pages");
    QTest::newRow("form") << int(Category::W) << 1 << 2;
    QTest::newRow("catalogue") << int(Category::W) << 3 << 1;
    QTest::newRow("labels") << int(Category::N) << 4 << 1;
}

// The real preview: modal, maximised, at 100 %, printing and zooming, no page setup or
// orientation. With TOLM_REPORT_DUMP set to a folder, a screenshot of it is saved there.
void TestPrintCommands::previewWindow()
{
    QFETCH(int, category);
    QFETCH(int, k);
    QFETCH(int, pages);
    const QStringList titles = {QStringLiteral("关于印发《档案管理工作规范》的通知"),
                                QStringLiteral("市人民政府办公室关于进一步加强机关档案工作、提高档案信息化水平的实施意见")};
    for (int i = 0; i < 2; ++i) {
        m_db->insert("W_A", {{"AS14", QStringLiteral("W001-2024-YJ-BGS-000%1").arg(i + 1)}, {"AS50", titles[i]},
                             {"AS01", QStringLiteral("办发〔2024〕%1号").arg(i + 7)}, {"AS02", QStringLiteral("市档案局")},
                             {"AS07", "W001"}, {"AI01", 2024}, {"AI02", i + 1}, {"AI03", 4 + i}, {"AC01", 2}, {"AC02", 1},
                             {"AC03", 1}, {"AD01", 45300.0 + i}});
        m_db->insert("N_A", {{"AS14", QStringLiteral("N001-2024-YJ-000%1").arg(i + 1)}, {"AS50", titles[i]}, {"AI01", 2024}});
    }
    SetReportPresenter({}); // the real preview
    auto w = open(Category(category));
    QVERIFY(w);
    w->actDoQuery->trigger();
    bool maximised = false, modal = false, printable = false, painted = false;
    int shownPages = -1;
    qreal zoom = 0;
    QStringList buttons;
    WindowDriver driver(WindowDriver::activeModal(), [&](QWidget *dialog) {
        if (auto *preview = qobject_cast<report::ReportPreview *>(dialog)) {
            maximised = preview->windowState().testFlag(Qt::WindowMaximized);
            modal = preview->isModal();
            shownPages = preview->shownPages();
            zoom = preview->zoom();
            printable = preview->actPrint->isEnabled();
            for (QToolBar *bar : preview->findChildren<QToolBar *>())
                for (QAction *a : bar->actions())
                    if (a->isVisible() && !a->text().isEmpty())
                        buttons << a->text();
            connect(preview, &report::ReportPreview::pagePainted, preview, [&] { painted = true; });
            const QImage shot = preview->grab().toImage();
            const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP");
            if (!dump.isEmpty())
                shot.save(QStringLiteral("%1/preview-%2.png").arg(dump, QString::fromLatin1(QTest::currentDataTag())));
        }
        dialog->close();
    });
    w->actPrintN[std::size_t(k - 1)]->trigger();
    QVERIFY(driver.acted());
    QVERIFY(maximised);
    QVERIFY(modal);
    QCOMPARE(shownPages, pages);
    QCOMPARE(zoom, 1.0);
    QVERIFY(printable);
    QVERIFY(painted);
    QCOMPARE(buttons, (QStringList{QStringLiteral("打印"), QStringLiteral("首页"), QStringLiteral("上一页"),
                                   QStringLiteral("下一页"), QStringLiteral("末页"), QStringLiteral("缩小"),
                                   QStringLiteral("放大"), QStringLiteral("实际大小"), QStringLiteral("适合宽度"),
                                   QStringLiteral("整页")}));
    w->close();
}

void TestPrintCommands::longPreviewShowsItsFirstPagesWhileLayingOut_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("取消 stops the layout") << "cancel";
    QTest::newRow("closing stops the layout") << "close";
    QTest::newRow("left open, the layout ends") << "wait";
}

// A catalogue of 900 records (about 60 pages) opens its preview with the first pages while the
// rest is laid out: 取消 or the close box stop the layout, else the pages come in.
void TestPrintCommands::longPreviewShowsItsFirstPagesWhileLayingOut()
{
    QFETCH(QString, then);
    ScriptedPresenter boxes;
    m_db->connection().beginTrans();
    for (int i = 0; i < 900; ++i)
        m_db->insert("W_A", {{"AS14", QStringLiteral("W001-WS·2024-Y-BGS-%1").arg(i + 1, 4, 10, QChar(u'0'))},
                             {"AS50", QStringLiteral("关于召开年度档案工作会议的通知")}, {"AS07", "W001"}, {"AI01", 2024},
                             {"AI02", i + 1}, {"AC03", 1}});
    m_db->connection().commitTrans();
    SetReportPresenter({}); // the real preview
    auto w = open(Category::W);
    QVERIFY(w);
    w->actDoQuery->trigger();

    // The preview as it first shows (the modal stack has it at once).
    report::LayoutEnd end = report::LayoutEnd::Running;
    int laidOut = 0;
    bool running = false, printable = true, firstPainted = false;
    int shown = 0;
    QString footer;
    WindowDriver opened([] { return qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget()); },
                        [&](QWidget *window) {
        auto *preview = static_cast<report::ReportPreview *>(window);
        running = preview->layoutRunning();
        shown = preview->shownPages();
        printable = preview->actPrint->isEnabled();
        connect(preview, &report::ReportPreview::pagePainted, preview, [&](int page) { firstPainted |= page == 0; });
        connect(preview, &report::ReportPreview::layoutFinished, preview, [&](report::LayoutEnd e, int pages) {
            end = e;
            laidOut = pages;
        });
        const QImage shot = preview->grab().toImage();
        if (const QString dump = qEnvironmentVariable("TOLM_REPORT_DUMP"); !dump.isEmpty())
            shot.save(QStringLiteral("%1/preview-running.png").arg(dump));
        footer = preview->document().pageTexts(0).last();
        if (then == u"cancel") {
            QToolButton *button = nullptr;
            for (QToolButton *b : preview->findChildren<QToolButton *>())
                if (b->defaultAction() == preview->actCancel)
                    button = b;
            QVERIFY(button);
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (then == u"close") {
            preview->close();
        }
    });
    // The preview when its layout has ended, if it stays open.
    QString lastFooter;
    bool printableAtEnd = false;
    WindowDriver finished(
        [] {
            auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget());
            return preview && !preview->layoutRunning() ? preview : nullptr;
        },
        [&](QWidget *window) {
            auto *preview = static_cast<report::ReportPreview *>(window);
            printableAtEnd = preview->actPrint->isEnabled();
            lastFooter = preview->document().pageTexts(preview->shownPages() - 1).last();
            preview->close();
        });
    w->actPrintN[2]->trigger(); // 归档文件目录

    QVERIFY(opened.acted());
    QVERIFY(running);
    QVERIFY(shown >= 1);
    QVERIFY(firstPainted);
    QVERIFY(!printable); // printing waits for every page
    QCOMPARE(footer, QStringLiteral("第 1 页 共 … 页"));
    QCOMPARE(boxes.count(), 0);
    if (then == u"wait") {
        QVERIFY(finished.acted());
        QCOMPARE(end, report::LayoutEnd::Complete);
        QVERIFY(laidOut > 40);
        QVERIFY(printableAtEnd);
        QCOMPARE(lastFooter, QStringLiteral("第 %1 页 共 %1 页").arg(laidOut));
    } else {
        QVERIFY(!finished.acted());
        QCOMPARE(end, report::LayoutEnd::Cancelled);
        QVERIFY(laidOut < 40);
    }
    w->close();
}

QTEST_MAIN(TestPrintCommands)
#include "tst_print_commands.moc"
