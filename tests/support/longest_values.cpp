#include "longest_values.h"

#include "db/dates.h"
#include "test_database.h"

#include <QDate>

namespace {

// The longest code of a code list, as the composed archive number uses it.
QString longestCode(TestDatabase &db, Category c, const QString &column)
{
    return db.scalar(QStringLiteral("select %2CODE from %1_%2 order by length(%2CODE) desc limit 1")
                         .arg(categoryPrefix(c))
                         .arg(column))
        .toString();
}

QString longText(const QString &caption)
{
    static const QHash<QString, QString> texts = {
        {QStringLiteral("全宗号"), QStringLiteral("J0012")},
        {QStringLiteral("页号"), QStringLiteral("1085-1120")},
        {QStringLiteral("文号"), QStringLiteral("市财发〔2023〕100号")},
        {QStringLiteral("凭证起止号"), QStringLiteral("记-0001至记-1200")},
        {QStringLiteral("文件编号"), QStringLiteral("JS-2023-0113")},
        {QStringLiteral("图号"), QStringLiteral("JG-03-0113")},
        {QStringLiteral("盒号"), QStringLiteral("0113")},
        {QStringLiteral("分类号"), QStringLiteral("110101")},
        {QStringLiteral("存放位置"), QStringLiteral("3号库房12排05柜")},
        {QStringLiteral("备注"), QStringLiteral("复印件,原件存市档案馆")},
        {QStringLiteral("项目名称"), QStringLiteral("城市轨道交通一号线工程")},
    };
    if (caption.endsWith(QStringLiteral("题名")))
        return QStringLiteral("城市轨道交通一号线工程竣工验收文件(土建施工、设备安装、系统联调及试运行阶段)");
    return texts.value(caption, QStringLiteral("市住房和城乡建设局"));
}

} // namespace

QVariantMap LongestValues(TestDatabase &db, Category c, QChar level)
{
    const QString prefix(categoryPrefix(c));
    // The composition of the entry forms: 全宗号, "WS·", 年度, the codes of 保管期限 and
    // 机构(问题) (or its stand-in), the number in four digits.
    const QString archiveNumber = QStringLiteral("J0012-WS·2023-%1-%2-0113")
                                      .arg(longestCode(db, c, QStringLiteral("AC03")), longestCode(db, c, QStringLiteral("AC02")));
    QVariantMap row;
    const QVariant fields = db.scalar(QStringLiteral("select group_concat(SFIELD || '=' || SFIELDNAME1, char(10)) from S_FIELD "
                                                     "where STABLE=:t and IDISPLAY=1"),
                                      {{QStringLiteral("t"), prefix + u'_' + level}});
    int date = 0;
    for (const QString &entry : fields.toString().split(u'\n', Qt::SkipEmptyParts)) {
        const QString column = entry.section(u'=', 0, 0), caption = entry.section(u'=', 1);
        switch (column.at(1).unicode()) {
        case 'S':
            row.insert(column, caption == u"档号" ? (level == u'A' ? archiveNumber : archiveNumber + QStringLiteral("-015"))
                                                  : longText(caption));
            break;
        case 'I': row.insert(column, caption == u"年度" ? 2023 : 9999); break;
        case 'F': row.insert(column, 99999.99); break;
        case 'D': row.insert(column, db::toDaySerial(QDate(2026, 12, 5).addDays(-date++ * 9))); break;
        case 'C':
            row.insert(column, db.scalar(QStringLiteral("select %2 from %1_%2 order by length(%2NAME) desc, %2 limit 1")
                                             .arg(prefix, column)));
            break;
        }
    }
    return row;
}

QString CutValue(const report::ReportDocument &doc)
{
    auto inWord = [](QChar c) { return !c.isSpace() && c.unicode() < 0x1100; };
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const report::DisplayItem &item : doc.pages[std::size_t(p)].items.inFull()) {
            if (item.kind != report::DisplayItem::Kind::Text || !item.deferred.isEmpty())
                continue;
            QStringList lines;
            for (const report::TextLine &l : item.lines)
                lines << l.text;
            const QString where = QStringLiteral("page %1, %2 mm from the left: \"%3\"")
                                      .arg(p + 1)
                                      .arg(item.rect.left(), 0, 'f', 1)
                                      .arg(lines.join(QStringLiteral(" / ")));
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
