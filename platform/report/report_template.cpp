#include "report_template.h"

namespace report {

const Band *Band::child(BandType t) const
{
    for (const Band &b : children)
        if (b.type == t)
            return &b;
    return nullptr;
}

QString bandTypeName(BandType t)
{
    switch (t) {
    case BandType::Title: return QStringLiteral("title");
    case BandType::PageHeader: return QStringLiteral("pageHeader");
    case BandType::Header: return QStringLiteral("header");
    case BandType::Data: return QStringLiteral("data");
    case BandType::Footer: return QStringLiteral("footer");
    case BandType::PageFooter: return QStringLiteral("pageFooter");
    case BandType::Summary: return QStringLiteral("summary");
    }
    return {};
}

QString bandDisplayName(const Band &band)
{
    if (!band.name.isEmpty())
        return band.name;
    switch (band.type) {
    case BandType::Title: return QStringLiteral("标题区");
    case BandType::PageHeader: return QStringLiteral("页眉");
    case BandType::Header: return QStringLiteral("表头");
    case BandType::Data: return QStringLiteral("数据区 ") + band.alias;
    case BandType::Footer: return QStringLiteral("表尾");
    case BandType::PageFooter: return QStringLiteral("页脚");
    case BandType::Summary: return QStringLiteral("汇总区");
    }
    return {};
}

QString elementDisplayName(const Element &e, int index)
{
    if (!e.name.isEmpty())
        return e.name;
    static const char *const kinds[] = {"文本", "直线", "矩形", "图片", "条码"};
    return QStringLiteral("第%1个元素(%2)").arg(index + 1).arg(QString::fromUtf8(kinds[int(e.type)]));
}

} // namespace report
