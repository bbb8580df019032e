#include "report_document.h"

#include <QDir>
#include <QFontDatabase>
#include <QHash>

namespace report {

namespace {

// The family a template's font name is drawn in: the name itself when it is installed, else
// the CJK face installed here that stands for it (宋体 and the other serif names: the serif
// face; 黑体 and the sans names: the sans face). Resolved here rather than by a global font
// substitution, so that the windows' fonts stay as they are.
QString installedFamily(const QString &family)
{
    static const QHash<QString, QString> standIns = [] {
        QHash<QString, QString> map;
        const QStringList families = QFontDatabase::families();
        auto pick = [&](std::initializer_list<const char *> candidates) {
            for (const char *c : candidates)
                if (families.contains(QString::fromUtf8(c)))
                    return QString::fromUtf8(c);
            return QString();
        };
        const QString serif = pick({"Noto Serif CJK SC", "Noto Serif CJK", "Noto Sans CJK SC"});
        const QString sans = pick({"Noto Sans CJK SC", "Noto Sans CJK", "Noto Serif CJK SC"});
        for (const char *name : {"宋体", "SimSun", "新宋体", "NSimSun", "仿宋", "仿宋_GB2312", "FangSong", "楷体", "KaiTi", "楷体_GB2312"})
            if (!families.contains(QString::fromUtf8(name)) && !serif.isEmpty())
                map.insert(QString::fromUtf8(name), serif);
        for (const char *name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "Arial"})
            if (!families.contains(QString::fromUtf8(name)) && !sans.isEmpty())
                map.insert(QString::fromUtf8(name), sans);
        return map;
    }();
    return standIns.value(family, family);
}

} // namespace

QFont makeFont(const FontSpec &font)
{
    QFont f(installedFamily(font.family));
    f.setPixelSize(std::max(1, int(std::lround(font.size * 25.4 / 72.0 * kFontUnitsPerMm))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

QString ReportDocument::totalPagesText(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const int total = pages[std::size_t(page)].total;
    return total > 0 ? QString::number(total) : QStringLiteral("…");
}

void ReportDocument::closePageRun()
{
    if (pages.empty())
        return;
    const int total = pages.back().number;
    for (auto it = pages.rbegin(); it != pages.rend() && it->total == 0; ++it)
        it->total = total;
}

QStringList ReportDocument::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    const QString total = totalPagesText(page);
    for (const DisplayItem &item : pages[std::size_t(page)].items) {
        if (item.kind != DisplayItem::Kind::Text)
            continue;
        if (!item.deferred.isEmpty()) {
            out << QString(item.deferred).replace(QChar(kTotalPagesMarker), total);
            continue;
        }
        QStringList lines;
        for (const TextLine &l : item.lines)
            lines << l.text;
        out << lines.join(QString());
    }
    return out;
}

QString ReportDocument::issueMessage() const
{
    if (issues.empty())
        return {};
    QStringList lines;
    lines << QStringLiteral("打印模板 %1 中有无法计算的内容(已用红色标出):").arg(QDir::toNativeSeparators(templatePath));
    for (const LayoutIssue &i : issues)
        lines << (i.element.isEmpty() ? QStringLiteral("%1: %2").arg(i.band, i.message)
                                      : QStringLiteral("%1, %2: %3").arg(i.band, i.element, i.message));
    return lines.join(u'\n');
}

} // namespace report
