#include "longest_values.h"

#include "db/dates.h"
#include "db/query.h"
#include "test_database.h"
#include "widgets/dbgrid.h"

#include <QDate>
#include <QRegularExpression>
#include <QFontMetricsF>
#include <QSet>
#include <algorithm>

namespace {

// The longest code of a code list, as the composed archive number uses it.
QString longestCode(TestDatabase &db, Category c, const QString &column)
{
    return db.scalar(QStringLiteral("select %2CODE from %1_%2 order by length(%2CODE) desc limit 1")
                         .arg(categoryPrefix(c))
                         .arg(column))
        .toString();
}

// A text for a caption's column: as long as the column usually holds at the longest, or of
// a usual length.
QString textFor(const QString &caption, bool longest)
{
    struct Texts {
        QString usual, longest;
    };
    static const QHash<QString, Texts> texts = {
        {QStringLiteral("全宗号"), {QStringLiteral("J001"), QStringLiteral("J0012")}},
        {QStringLiteral("页号"), {QStringLiteral("1-12"), QStringLiteral("1085-1120")}},
        {QStringLiteral("文号"), {QStringLiteral("市档发〔2023〕3号"), QStringLiteral("市财发〔2023〕100号")}},
        {QStringLiteral("凭证起止号"), {QStringLiteral("记-0001至记-0050"), QStringLiteral("记-0001至记-1200")}},
        {QStringLiteral("文件编号"), {QStringLiteral("JS-2024-12"), QStringLiteral("JS-2023-0113")}},
        {QStringLiteral("图号"), {QStringLiteral("JG-01-12"), QStringLiteral("JG-03-0113")}},
        {QStringLiteral("盒号"), {QStringLiteral("12"), QStringLiteral("0113")}},
        {QStringLiteral("分类号"), {QStringLiteral("1101"), QStringLiteral("110101")}},
        {QStringLiteral("存放位置"), {QStringLiteral("库房2-1排"), QStringLiteral("3号库房12排05柜")}},
        {QStringLiteral("编制单位"), {QStringLiteral("市建设工程有限公司"), QStringLiteral("市住房和城乡建设局")}},
        {QStringLiteral("备注"), {QStringLiteral("复印件"), QStringLiteral("复印件,原件存市档案馆")}},
        {QStringLiteral("项目名称"), {QStringLiteral("市图书馆新馆工程"), QStringLiteral("城市轨道交通一号线工程")}},
    };
    static const Texts title{QStringLiteral("关于做好2024年档案工作的通知"),
                             QStringLiteral("城市轨道交通一号线工程竣工验收文件(土建施工、设备安装、系统联调及试运行阶段)")};
    static const Texts other{QStringLiteral("市档案局"), QStringLiteral("市住房和城乡建设局")};
    const Texts &t = caption.endsWith(QStringLiteral("题名")) ? title : texts.value(caption, other);
    return longest ? t.longest : t.usual;
}

// The displayed columns of one level of a category with their captions, in S_FIELD's order.
QList<std::pair<QString, QString>> shownColumns(TestDatabase &db, Category c, QChar level)
{
    const QVariant fields = db.scalar(QStringLiteral("select group_concat(SFIELD || '=' || SFIELDNAME1, char(10)) from S_FIELD "
                                                     "where STABLE=:t and IDISPLAY=1"),
                                      {{QStringLiteral("t"), QString(categoryPrefix(c)) + u'_' + level}});
    QList<std::pair<QString, QString>> columns;
    for (const QString &entry : fields.toString().split(u'\n', Qt::SkipEmptyParts))
        columns.append({entry.section(u'=', 0, 0), entry.section(u'=', 1)});
    return columns;
}

// Values for the shown columns of one level, the longest usual ones or usual ones.
QVariantMap valuesOf(TestDatabase &db, Category c, QChar level, bool longest)
{
    const QString prefix(categoryPrefix(c));
    // The composition of the entry forms: 全宗号, "WS·", 年度, the codes of 保管期限 and
    // 机构(问题) (or its stand-in), the number in four digits.
    auto code = [&](const QString &column) {
        return longest ? longestCode(db, c, column)
                       : db.scalar(QStringLiteral("select %2CODE from %1_%2 order by %2 limit 1").arg(prefix, column)).toString();
    };
    const QString archiveNumber = longest ? QStringLiteral("J0012-WS·2023-%1-%2-0113").arg(code(QStringLiteral("AC03")), code(QStringLiteral("AC02")))
                                          : QStringLiteral("J001-WS·2024-%1-%2-0012").arg(code(QStringLiteral("AC03")), code(QStringLiteral("AC02")));
    const int year = longest ? 2023 : 2024;
    QVariantMap row;
    int date = 0;
    for (const auto &[column, caption] : shownColumns(db, c, level)) {
        switch (column.at(1).unicode()) {
        case 'S':
            if (caption == u"档号")
                row.insert(column, level == u'A' ? archiveNumber : archiveNumber + (longest ? QStringLiteral("-015") : QStringLiteral("-003")));
            else
                row.insert(column, textFor(caption, longest));
            break;
        case 'I': row.insert(column, caption == u"年度" ? year : longest ? 9999 : 12); break;
        case 'F': row.insert(column, longest ? 99999.99 : 12.5); break;
        case 'D': row.insert(column, db::toDaySerial(QDate(2026, 12, 5).addDays(-date++ * 9))); break;
        case 'C':
            row.insert(column, db.scalar((longest ? QStringLiteral("select %2 from %1_%2 order by length(%2NAME) desc, %2 limit 1")
                                                  : QStringLiteral("select %2 from %1_%2 order by %2 limit 1"))
                                             .arg(prefix, column)));
            break;
        }
    }
    return row;
}

} // namespace

int ColumnLength(TestDatabase &db, const QString &table, const QString &column)
{
    const QString schema = db.scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=:t"),
                                     {{QStringLiteral("t"), table}})
                               .toString();
    const QRegularExpression declared(QStringLiteral("\\b%1 VARCHAR\\((\\d+)\\)").arg(column),
                                      QRegularExpression::CaseInsensitiveOption);
    return declared.match(schema).captured(1).toInt();
}

QString FullLengthText(int length)
{
    static const QString words = QStringLiteral("城市轨道交通一号线工程竣工验收文件土建施工设备安装系统联调及试运行阶段");
    QString text;
    while (text.size() < length)
        text += words.at(text.size() % words.size());
    return text;
}

QVariantMap FullLengthValues(TestDatabase &db, Category c, QChar level)
{
    const QString table = QString(categoryPrefix(c)) + u'_' + level;
    QVariantMap row = valuesOf(db, c, level, true);
    for (const auto &[column, caption] : shownColumns(db, c, level)) {
        if (column.at(1) != u'S')
            continue;
        if (caption == u"档号")
            row.insert(column, QStringLiteral("J0012-WS·2023-D30-BGS-0113-015-JG-03-0113-001-02"));
        else if (caption == u"分类号")
            row.insert(column, QStringLiteral("110101-110102-110103-01"));
        else if (caption.endsWith(QStringLiteral("题名")) || caption == u"责任者" || caption == u"备注")
            row.insert(column, FullLengthText(ColumnLength(db, table, column)));
    }
    return row;
}

QVariantMap LongestValues(TestDatabase &db, Category c, QChar level)
{
    return valuesOf(db, c, level, true);
}

QVariantMap UsualValues(TestDatabase &db, Category c, QChar level)
{
    return valuesOf(db, c, level, false);
}

bool IsShortCode(const QString &text)
{
    if (text.size() > 16)
        return false;
    int chinese = 0;
    bool letterOrDigit = false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
        if (c.unicode() < 0x80)
            letterOrDigit = letterOrDigit || c.isLetterOrNumber();
        else if (c.script() == QChar::Script_Han)
            ++chinese;
    }
    return letterOrDigit && chinese <= 4;
}

QStringList WholeValues(TestDatabase &db, Category c, QChar level, const QVariantMap &values)
{
    // The categories sorted into classes show a classification by its names.
    const bool classNames = c == Category::Z || c == Category::Y || c == Category::O;
    QStringList whole;
    for (const auto &[column, caption] : shownColumns(db, c, level)) {
        const QVariant value = values.value(column);
        if (!value.isValid() || value.toString().isEmpty())
            continue;
        switch (column.at(1).unicode()) {
        case 'S':
            if (IsShortCode(value.toString()) && !(classNames && column.endsWith(QStringLiteral("S15"))))
                whole << value.toString();
            break;
        case 'I':
        case 'F': whole << QString::number(value.toDouble(), 'g', 15); break;
        case 'D': whole << db::fromDaySerial(value.toDouble()).toString(QStringLiteral("yyyy-MM-dd")); break;
        }
    }
    whole.removeDuplicates();
    return whole;
}

QVariantMap ValuesOf(TestDatabase &db, Category c, QChar level, ValueSet set)
{
    switch (set) {
    case ValueSet::Usual: return UsualValues(db, c, level);
    case ValueSet::Longest: return LongestValues(db, c, level);
    case ValueSet::FullLength: return FullLengthValues(db, c, level);
    case ValueSet::ArchiveNumberOnly: break;
    }
    return OnlyColumns(UsualValues(db, c, level), {QString(level) + QStringLiteral("S14")});
}

QVariantMap WithCaptioned(TestDatabase &db, Category c, QChar level, QVariantMap values,
                          const QHash<QString, QVariant> &byCaption)
{
    for (const auto &[column, caption] : shownColumns(db, c, level))
        if (byCaption.contains(caption))
            values.insert(column, byCaption.value(caption));
    return values;
}

QVariantMap OnlyColumns(QVariantMap values, const QStringList &kept)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!kept.contains(it.key()))
            it.value() = QVariant();
    return values;
}

QString WebAddress(int length)
{
    QString address = QStringLiteral("https://www.example.gov.cn/dangan/2024/kaifang/");
    for (int i = 0; address.size() < length; ++i)
        address += QString::number(i % 10);
    address.truncate(length);
    return address;
}

namespace {

QStringList textLines(const report::DisplayItem &item)
{
    QStringList lines;
    for (const report::TextLine &l : item.lines)
        lines << l.text;
    return lines;
}

// Where a text item stands, for a message: its page, its left edge and its lines.
QString placeOf(int page, const report::DisplayItem &item, const QStringList &lines)
{
    return QStringLiteral("page %1, %2 mm from the left: \"%3\"")
        .arg(page + 1)
        .arg(item.rect.left(), 0, 'f', 1)
        .arg(lines.join(QStringLiteral(" / ")));
}

} // namespace

QString CutValue(const report::ReportDocument &doc)
{
    auto inRun = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull()) {
            if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty())
                continue;
            const QStringList lines = textLines(item);
            const QString where = placeOf(p, item, lines);
            if (item.clip)
                return where + QStringLiteral(" clipped");
            for (int i = 1; i < lines.size(); ++i) {
                if (lines[i - 1].isEmpty() || lines[i].isEmpty())
                    continue;
                const QChar a = lines[i - 1].back(), b = lines[i].front();
                if (inRun(a) && inRun(b))
                    return where + QStringLiteral(" broken inside a run of letters or digits");
            }
        }
    return {};
}

QString GridPrintoutFault(const report::ReportDocument &doc, const QStringList &whole)
{
    if (!doc.issues.empty())
        return doc.issueMessage();
    const QRectF printable = QRectF(doc.page.left, doc.page.top, doc.page.contentWidth(),
                                    doc.page.height - doc.page.top - doc.page.bottom)
                                 .adjusted(-0.01, -0.01, 0.01, 0.01);
    // A wide (CJK) character of each font, in millimetres.
    std::vector<double> wideCharacter;
    for (const QFont &f : doc.fonts) {
        if (f.pixelSize() < 20) // 2 mm
            return QStringLiteral("type of %1 mm").arg(f.pixelSize() / report::kFontUnitsPerMm);
        wideCharacter.push_back(QFontMetricsF(f).horizontalAdvance(QChar(u'档')) / report::kFontUnitsPerMm);
    }
    QSet<QString> found;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull()) {
            const QRectF area = item.kind == report::DisplayItem::Kind::Line
                                    ? QRectF(item.line.p1(), item.line.p2()).normalized()
                                    : item.rect;
            if (!printable.contains(area))
                return QStringLiteral("page %1: an item at %2, %3 to %4, %5 mm is outside the printable area %6, %7 to %8, %9 mm")
                    .arg(p + 1)
                    .arg(area.left(), 0, 'f', 1)
                    .arg(area.top(), 0, 'f', 1)
                    .arg(area.right(), 0, 'f', 1)
                    .arg(area.bottom(), 0, 'f', 1)
                    .arg(printable.left(), 0, 'f', 1)
                    .arg(printable.top(), 0, 'f', 1)
                    .arg(printable.right(), 0, 'f', 1)
                    .arg(printable.bottom(), 0, 'f', 1);
            if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty())
                continue;
            const QStringList lines = textLines(item);
            const QString text = lines.join(QString());
            const QString where = placeOf(p, item, lines);
            if (item.clip)
                return where + QStringLiteral(" clipped");
            // The layout keeps a text a millimetre from either side of its box.
            if (item.font >= 0 && item.rect.width() - 2 + 0.01 < wideCharacter[std::size_t(item.font)])
                return where + QStringLiteral(" in a box %1 mm wide, narrower than one character")
                                   .arg(item.rect.width() - 2, 0, 'f', 1);
            if (whole.contains(text)) {
                if (lines.size() > 1)
                    return where + QStringLiteral(" split");
                found.insert(text);
            }
        }
    for (const QString &value : whole)
        if (!found.contains(value))
            return QStringLiteral("\"%1\" not printed").arg(value);
    return {};
}

QStringList BrokenShortTexts(const report::ReportDocument &doc, qsizetype values, qsizetype titles)
{
    QStringList broken;
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull()) {
            if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty() || item.font < 0
                || item.lines.size() < 2)
                continue;
            const QStringList lines = textLines(item);
            const qsizetype length = lines.join(QString()).size();
            // The column titles are bold, the cells' values not.
            const bool title = doc.fonts[std::size_t(item.font)].bold();
            if (title ? titles > 0 && (length <= titles || lines.front().size() < 2) : length <= values)
                broken << placeOf(p, item, lines);
        }
    return broken;
}

QString NarrowTitleBesideRoom(const report::ReportDocument &doc)
{
    if (doc.pageCount() == 0)
        return {};
    const std::vector<report::DisplayItem> items = doc.pages[0].items.inFull();
    auto widthOf = [&](const report::DisplayItem &item, const QString &text) {
        return QFontMetricsF(doc.fonts[std::size_t(item.font)]).horizontalAdvance(text) / report::kFontUnitsPerMm;
    };
    // Each column by its left edge: its title and what its texts need (the layout keeps a
    // text a millimetre from either side of its box).
    struct Column {
        const report::DisplayItem *title = nullptr;
        double width = 0, need = 0;
        bool wraps = false;
    };
    QMap<int, Column> columns; // by the left edge in hundredths of a millimetre
    for (const report::DisplayItem &item : items) {
        if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty() || item.font < 0 || item.lines.empty())
            continue;
        Column &c = columns[qRound(item.rect.left() * 100)];
        c.width = item.rect.width();
        QString text;
        for (const report::TextLine &l : item.lines)
            text += l.text;
        if (doc.fonts[std::size_t(item.font)].bold()) {
            if (item.rect.width() >= doc.page.contentWidth() - 0.01) // the heading
                continue;
            c.title = &item;
            c.need = std::max(c.need, widthOf(item, text.left(2)) + 2);
            continue;
        }
        c.wraps = c.wraps || item.lines.size() > 1;
        for (const report::TextLine &l : item.lines)
            c.need = std::max(c.need, widthOf(item, l.text) + 2);
    }
    const Column *narrow = nullptr;
    const Column *roomy = nullptr;
    for (const Column &c : std::as_const(columns)) {
        if (c.title && c.title->lines.front().text.size() < 2 && c.title->lines.size() > 1)
            narrow = &c;
        if (!c.wraps && c.width > c.need + 1)
            roomy = &c;
    }
    if (!narrow || !roomy)
        return {};
    return QStringLiteral("\"%1\" one character a line beside a column %2 mm wide that needs %3 mm")
        .arg(textLines(*narrow->title).join(QStringLiteral(" / ")))
        .arg(roomy->width, 0, 'f', 1)
        .arg(roomy->need, 0, 'f', 1);
}

QString CellTextNotPrinted(const report::ReportDocument &doc, const DbGrid &grid)
{
    const QList<DbGridColumn *> columns = grid.visibleColumns();
    auto plain = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    };
    // The columns' left edges: the cells' rules of the first page.
    std::vector<double> lefts;
    if (doc.pageCount() == 0)
        return QStringLiteral("no page");
    for (const report::DisplayItem &item : doc.pages[0].items.inFull())
        if (item.kind == report::DisplayItem::Kind::Rect
            && std::none_of(lefts.begin(), lefts.end(), [&](double x) { return qAbs(x - item.rect.left()) < 0.01; }))
            lefts.push_back(item.rect.left());
    std::sort(lefts.begin(), lefts.end());
    if (lefts.size() != std::size_t(columns.size()))
        return QStringLiteral("%1 columns of ruled cells, the grid shows %2").arg(lefts.size()).arg(columns.size());
    // Read down each column: the cells' texts in the print font (the titles and the heading
    // are bold, the page numbers drawn when painted).
    std::vector<QString> printed(lefts.size());
    for (int p = 0; p < doc.pageCount(); ++p) {
        QStringList titles;
        bool cells = false;
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull()) {
            if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty() || item.font < 0)
                continue;
            QString text;
            for (const report::TextLine &l : item.lines)
                text += l.text;
            if (doc.fonts[std::size_t(item.font)].bold()) {
                titles << text;
                continue;
            }
            const auto column = std::find_if(lefts.begin(), lefts.end(), [&](double x) { return qAbs(x - item.rect.left()) < 0.01; });
            if (column == lefts.end())
                return placeOf(p, item, textLines(item)) + QStringLiteral(" in no column");
            printed[std::size_t(column - lefts.begin())] += text;
            cells = true;
        }
        if (!cells)
            return QStringLiteral("page %1 shows no cell").arg(p + 1);
        for (const DbGridColumn *c : columns)
            if (!titles.contains(c->titleOrFieldName()))
                return QStringLiteral("page %1 without the column title \"%2\"").arg(p + 1).arg(c->titleOrFieldName());
    }
    const int rows = grid.dataSet() ? grid.dataSet()->recordCount() : 0;
    for (int i = 0; i < columns.size(); ++i) {
        const DbGridColumn *c = columns[i];
        QString expected;
        for (int row = 0; row < rows; ++row)
            expected += c->displayText(row);
        expected = plain(expected);
        const QString got = plain(printed[std::size_t(i)]);
        if (got == expected || got == expected + plain(grid.footerText(c->index())))
            continue;
        qsizetype same = 0;
        while (same < got.size() && same < expected.size() && got.at(same) == expected.at(same))
            ++same;
        return QStringLiteral("column \"%1\" reads \"%2\" where \"%3\" was to follow")
            .arg(c->titleOrFieldName(), got.mid(same, 30), expected.mid(same, 30));
    }
    return {};
}
