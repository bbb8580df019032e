#include "longest_values.h"

#include "db/dates.h"
#include "test_database.h"

#include <QDate>
#include <QFontMetricsF>
#include <QSet>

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
        {QStringLiteral("文号"), {QStringLiteral("办发〔2024〕12号"), QStringLiteral("市财发〔2023〕100号")}},
        {QStringLiteral("凭证起止号"), {QStringLiteral("记-0001至记-0050"), QStringLiteral("记-0001至记-1200")}},
        {QStringLiteral("文件编号"), {QStringLiteral("JS-2024-12"), QStringLiteral("JS-2023-0113")}},
        {QStringLiteral("图号"), {QStringLiteral("JG-01-12"), QStringLiteral("JG-03-0113")}},
        {QStringLiteral("盒号"), {QStringLiteral("12"), QStringLiteral("0113")}},
        {QStringLiteral("分类号"), {QStringLiteral("1101"), QStringLiteral("110101")}},
        {QStringLiteral("存放位置"), {QStringLiteral("3号库房"), QStringLiteral("3号库房12排05柜")}},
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

QVariantMap LongestValues(TestDatabase &db, Category c, QChar level)
{
    return valuesOf(db, c, level, true);
}

QVariantMap UsualValues(TestDatabase &db, Category c, QChar level)
{
    return valuesOf(db, c, level, false);
}

QStringList WholeValues(TestDatabase &db, Category c, QChar level, const QVariantMap &values)
{
    static const QStringList numbers = {QStringLiteral("档号"),   QStringLiteral("页号"), QStringLiteral("全宗号"),
                                        QStringLiteral("盒号"),   QStringLiteral("文件编号"), QStringLiteral("图号")};
    QStringList whole;
    for (const auto &[column, caption] : shownColumns(db, c, level)) {
        const QVariant value = values.value(column);
        if (!value.isValid() || value.toString().isEmpty())
            continue;
        switch (column.at(1).unicode()) {
        case 'S':
            if (numbers.contains(caption))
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
    auto inWord = [](QChar c) { return !c.isSpace() && c.unicode() < 0x1100; };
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
                if (inWord(a) && inWord(b) && (a.isDigit() || b.isDigit()))
                    return where + QStringLiteral(" broken inside a number");
            }
        }
    return {};
}

QString GridPrintoutFault(const report::ReportDocument &doc, const QStringList &whole)
{
    if (!doc.issues.empty())
        return doc.issueMessage();
    const double right = doc.page.width - doc.page.right + 0.01;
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
            const double itemRight = item.kind == report::DisplayItem::Kind::Line ? std::max(item.line.x1(), item.line.x2())
                                                                                  : item.rect.right();
            if (itemRight > right)
                return QStringLiteral("page %1: an item reaches %2 mm, the printable width ends at %3 mm")
                    .arg(p + 1)
                    .arg(itemRight, 0, 'f', 1)
                    .arg(right, 0, 'f', 1);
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
