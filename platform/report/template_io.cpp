#include "template_io.h"

#include "expression.h"

#include "shell/picture_file.h"
#include "shell/shell.h"
#include "shell/staged_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>

namespace report {

namespace {

const QString kFormat = QStringLiteral("tolm-report");

class Reader {
public:
    Reader(const QByteArray &xml, const QString &path) : m_bytes(xml), m_xml(xml), m_path(path) {}

    Template read()
    {
        Template t;
        t.sourcePath = m_path;
        if (m_bytes.trimmed().isEmpty())
            fail(QStringLiteral("文件是空的。"));
        while (!m_xml.atEnd() && !m_xml.isStartElement())
            m_xml.readNext();
        if (m_xml.hasError() || !m_xml.isStartElement())
            fail(QStringLiteral("这不是本程序的打印模板格式(不是可读的 XML 文本)。"));
        if (m_xml.name() != u"report" || av(u"format") != kFormat)
            fail(QStringLiteral("这不是本程序的打印模板格式(根元素为 <%1>)。").arg(m_xml.name().toString()));
        const int version = intAttr(u"version", 1);
        if (version != 1)
            fail(QStringLiteral("模板格式版本 %1 不能识别。").arg(version));
        t.name = av(u"name");

        while (nextChild()) {
            const auto name = m_xml.name();
            if (name == u"page") {
                t.page.width = numAttr(u"width", 210);
                t.page.height = numAttr(u"height", 297);
                t.page.left = numAttr(u"left", 10);
                t.page.top = numAttr(u"top", 10);
                t.page.right = numAttr(u"right", 10);
                t.page.bottom = numAttr(u"bottom", 10);
                if (t.page.width < 20 || t.page.height < 20 || t.page.contentWidth() <= 0
                    || t.page.height - t.page.top - t.page.bottom <= 0)
                    fail(at() + QStringLiteral("纸张尺寸或页边距不合理。"));
                noChildren();
            } else if (name == u"font") {
                t.font = readFont(FontSpec());
                noChildren();
            } else if (name == u"variable") {
                Variable v;
                v.name = av(u"name").trimmed();
                v.value = av(u"value");
                if (v.name.isEmpty())
                    fail(at() + QStringLiteral("变量没有名称。"));
                t.variables.push_back(v);
                noChildren();
            } else {
                const auto type = bandType(name);
                if (!type || *type == BandType::Header || *type == BandType::Footer)
                    unknown();
                t.bands.push_back(readBand(*type, t.font, 1));
            }
        }
        if (m_xml.hasError())
            fail(xmlError());
        return t;
    }

private:
    [[noreturn]] void fail(const QString &reason) const { throw TemplateError(reason); }

    QString at() const
    {
        return QStringLiteral("第 %1 行第 %2 列: ").arg(m_xml.lineNumber()).arg(m_xml.columnNumber());
    }
    QString xmlError() const
    {
        return at() + QStringLiteral("XML 格式错误: ") + m_xml.errorString();
    }
    [[noreturn]] void unknown() const
    {
        fail(at() + QStringLiteral("未知的元素 <%1>。").arg(m_xml.name().toString()));
    }

    // Advances to the next child element of the current one; false at its end.
    bool nextChild()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail(at() + QStringLiteral("此处不能有文本 \"%1\"。").arg(m_xml.text().toString().trimmed()));
        }
        if (m_xml.hasError())
            fail(xmlError());
        return false;
    }
    void noChildren()
    {
        if (nextChild())
            unknown();
    }
    QString content()
    {
        QString text;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters)
                text += m_xml.text();
            else if (token == QXmlStreamReader::EndElement)
                return text;
            else if (token == QXmlStreamReader::StartElement)
                unknown();
        }
        fail(xmlError());
    }

    void checkPlaceholders(const QString &text) const
    {
        for (const Segment &s : parseText(text).segments)
            if (s.kind != Segment::Kind::Literal && s.text.size() - 2 > kMaxPlaceholderLength)
                fail(at() + QStringLiteral("占位符 %1…] 太长(超过 %2 个字符)，不是可以识别的名称。")
                                .arg(s.text.left(20))
                                .arg(kMaxPlaceholderLength));
    }

    bool has(QStringView name) const { return hasAttr(name); }
    double numAttr(QStringView name, double fallback) const
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const QString text = av(name);
        const double v = text.toDouble(&ok);
        if (!ok || v < -10000 || v > 10000)
            fail(at() + QStringLiteral("属性 %1 的值 \"%2\" 不是合理的数字。").arg(name.toString(), text));
        return v;
    }
    int intAttr(QStringView name, int fallback) const
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const QString text = av(name);
        const int v = text.toInt(&ok);
        if (!ok)
            fail(at() + QStringLiteral("属性 %1 的值 \"%2\" 不是整数。").arg(name.toString(), text));
        return v;
    }
    bool boolAttr(QStringView name, bool fallback) const
    {
        if (!has(name))
            return fallback;
        const QString text = av(name).trimmed().toLower();
        if (text == u"true" || text == u"1" || text == u"yes")
            return true;
        if (text == u"false" || text == u"0" || text == u"no")
            return false;
        fail(at() + QStringLiteral("属性 %1 的值 \"%2\" 应为 true 或 false。").arg(name.toString(), text));
    }
    QColor colorAttr(QStringView name, const QColor &fallback) const
    {
        if (!has(name))
            return fallback;
        const QString text = av(name);
        const QColor c = QColor::fromString(text);
        if (!c.isValid())
            fail(at() + QStringLiteral("属性 %1 的值 \"%2\" 不是颜色。").arg(name.toString(), text));
        return c;
    }

    FontSpec readFont(FontSpec f) const
    {
        if (has(u"family"))
            f.family = av(u"family");
        f.size = numAttr(u"size", f.size);
        if (f.size <= 0 || f.size > 400)
            fail(at() + QStringLiteral("字号不合理。"));
        f.bold = boolAttr(u"bold", f.bold);
        f.italic = boolAttr(u"italic", f.italic);
        f.underline = boolAttr(u"underline", f.underline);
        return f;
    }

    static std::optional<BandType> bandType(QStringView name)
    {
        for (BandType t : {BandType::Title, BandType::PageHeader, BandType::Header, BandType::Data,
                           BandType::Footer, BandType::PageFooter, BandType::Summary})
            if (name == bandTypeName(t))
                return t;
        return std::nullopt;
    }

    // `depth` counts the bands from the top: the reader recurses once per nested band, so a
    // template nested beyond the limit is refused before it can exhaust the stack.
    Band readBand(BandType type, const FontSpec &font, int depth)
    {
        if (depth > kMaxBandDepth)
            fail(at() + QStringLiteral("数据区嵌套超过 %1 层。").arg(kMaxBandDepth));
        Band b;
        b.type = type;
        b.name = av(u"name");
        b.height = numAttr(u"height", 10);
        if (b.height < 0)
            fail(at() + QStringLiteral("区的高度不能为负。"));
        if (type == BandType::Data) {
            b.alias = av(u"alias").trimmed();
            if (b.alias.isEmpty())
                fail(at() + QStringLiteral("数据区没有指定数据别名(alias)。"));
            b.newPagePerRow = boolAttr(u"newPagePerRow", false);
            b.restartPageNumbers = boolAttr(u"restartPageNumbers", false);
            b.fillPage = boolAttr(u"fillPage", false);
            b.columns = intAttr(u"columns", 1);
            if (b.columns < 1 || b.columns > 20)
                fail(at() + QStringLiteral("分栏数应在 1 到 20 之间。"));
        }
        if (type == BandType::Header)
            b.repeatOnNewPage = boolAttr(u"repeat", true);

        while (nextChild()) {
            const auto name = m_xml.name();
            if (type == BandType::Data) {
                const auto child = bandType(name);
                if (child == BandType::Header || child == BandType::Footer || child == BandType::Data) {
                    if (*child != BandType::Data && b.child(*child))
                        fail(at() + QStringLiteral("一个数据区只能有一个 <%1>。").arg(name.toString()));
                    // A header or footer belongs to its data band's level.
                    b.children.push_back(readBand(*child, font, *child == BandType::Data ? depth + 1 : depth));
                    continue;
                }
            }
            b.elements.push_back(readElement(font));
        }
        return b;
    }

    Element readElement(const FontSpec &font)
    {
        Element e;
        const auto name = m_xml.name();
        e.name = av(u"name");
        if (name == u"line") {
            e.type = ElementType::Line;
            e.rect = QRectF(QPointF(numAttr(u"x1", 0), numAttr(u"y1", 0)), QPointF(numAttr(u"x2", 0), numAttr(u"y2", 0)));
            e.lineWidth = numAttr(u"width", 0.2);
            e.stretch = boolAttr(u"stretch", false);
            noChildren();
            return e;
        }
        if (name == u"text")
            e.type = ElementType::Text;
        else if (name == u"rect")
            e.type = ElementType::Rect;
        else if (name == u"image")
            e.type = ElementType::Image;
        else if (name == u"barcode")
            e.type = ElementType::Barcode;
        else
            unknown();
        e.rect = QRectF(numAttr(u"x", 0), numAttr(u"y", 0), numAttr(u"width", 10), numAttr(u"height", 5));
        if (e.rect.width() < 0 || e.rect.height() < 0)
            fail(at() + QStringLiteral("元素的宽度或高度不能为负。"));
        e.stretch = boolAttr(u"stretch", false);

        switch (e.type) {
        case ElementType::Text: {
            const bool fontGiven = has(u"family") || has(u"size") || has(u"bold") || has(u"italic") || has(u"underline");
            e.ownFont = fontGiven;
            e.font = readFont(font);
            e.align = readAlign();
            e.wordWrap = boolAttr(u"wrap", true);
            e.grow = boolAttr(u"grow", false);
            e.frame = readFrame();
            e.color = colorAttr(u"color", Qt::black);
            e.text = content();
            checkPlaceholders(e.text);
            break;
        }
        case ElementType::Rect:
            e.lineWidth = numAttr(u"lineWidth", 0.2);
            e.fillColor = colorAttr(u"fill", QColor());
            noChildren();
            break;
        case ElementType::Image: {
            e.imageFile = av(u"file");
            const QString data = content().trimmed();
            if (!data.isEmpty()) {
                e.image.loadFromData(QByteArray::fromBase64(data.toLatin1()), "PNG");
                if (e.image.isNull())
                    fail(at() + QStringLiteral("图片数据不是 PNG 图片。"));
            } else if (!e.imageFile.isEmpty()) {
                const QString file = QFileInfo(e.imageFile).isAbsolute() || m_path.isEmpty()
                                         ? e.imageFile
                                         : QFileInfo(m_path).dir().filePath(e.imageFile);
                try {
                    e.image = LoadPictureFile(file);
                } catch (const std::runtime_error &) {
                    // A missing or unreadable picture prints as an empty box.
                }
            }
            break;
        }
        case ElementType::Barcode: {
            const QString kind = av(u"type").toLower();
            if (kind == u"code128" || kind.isEmpty())
                e.barcode = BarcodeKind::Code128;
            else if (kind == u"qr")
                e.barcode = BarcodeKind::QrCode;
            else
                fail(at() + QStringLiteral("条码类型 \"%1\" 不能识别(可用 code128 或 qr)。").arg(kind));
            e.showText = boolAttr(u"showText", e.barcode == BarcodeKind::Code128);
            e.middleDotAsPeriod = boolAttr(u"middleDotAsPeriod", false);
            e.font = readFont(font);
            e.text = content();
            checkPlaceholders(e.text);
            break;
        }
        case ElementType::Line: break;
        }
        return e;
    }

    Qt::Alignment readAlign() const
    {
        Qt::Alignment a;
        const QString h = av(u"align");
        if (h.isEmpty() || h == u"left")
            a |= Qt::AlignLeft;
        else if (h == u"center")
            a |= Qt::AlignHCenter;
        else if (h == u"right")
            a |= Qt::AlignRight;
        else if (h == u"justify")
            a |= Qt::AlignJustify;
        else
            fail(at() + QStringLiteral("对齐方式 \"%1\" 不能识别。").arg(h));
        const QString v = av(u"valign");
        if (v.isEmpty() || v == u"middle")
            a |= Qt::AlignVCenter;
        else if (v == u"top")
            a |= Qt::AlignTop;
        else if (v == u"bottom")
            a |= Qt::AlignBottom;
        else
            fail(at() + QStringLiteral("垂直对齐方式 \"%1\" 不能识别。").arg(v));
        return a;
    }

    Frame readFrame() const
    {
        Frame f;
        const QString text = av(u"frame").trimmed();
        const auto words = text.split(u' ', Qt::SkipEmptyParts);
        for (const QString &w : words) {
            if (w == u"all")
                f.left = f.top = f.right = f.bottom = true;
            else if (w == u"left")
                f.left = true;
            else if (w == u"top")
                f.top = true;
            else if (w == u"right")
                f.right = true;
            else if (w == u"bottom")
                f.bottom = true;
            else if (w != u"none")
                fail(at() + QStringLiteral("边框 \"%1\" 不能识别。").arg(w));
        }
        f.width = numAttr(u"frameWidth", 0.2);
        return f;
    }

    QString av(QStringView name) const
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            if (a.name() == name)
                return a.value().toString();
        return {};
    }
    bool hasAttr(QStringView name) const
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            if (a.name() == name)
                return true;
        return false;
    }

    QByteArray m_bytes;
    QXmlStreamReader m_xml;
    QString m_path;
};

QString num(double v) { return QString::number(v, 'g', 8); }

class Writer {
public:
    explicit Writer(QIODevice *out) : m_xml(out) { m_xml.setAutoFormatting(true); m_xml.setAutoFormattingIndent(2); }

    void write(const Template &t)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("report"));
        m_xml.writeAttribute(QStringLiteral("format"), kFormat);
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
        if (!t.name.isEmpty())
            m_xml.writeAttribute(QStringLiteral("name"), t.name);
        m_xml.writeEmptyElement(QStringLiteral("page"));
        attr(u"width", t.page.width);
        attr(u"height", t.page.height);
        attr(u"left", t.page.left);
        attr(u"top", t.page.top);
        attr(u"right", t.page.right);
        attr(u"bottom", t.page.bottom);
        m_xml.writeEmptyElement(QStringLiteral("font"));
        fontAttrs(t.font, FontSpec(), true);
        for (const Variable &v : t.variables) {
            m_xml.writeEmptyElement(QStringLiteral("variable"));
            m_xml.writeAttribute(QStringLiteral("name"), v.name);
            m_xml.writeAttribute(QStringLiteral("value"), v.value);
        }
        for (const Band &b : t.bands)
            band(b, t.font);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    }

private:
    void attr(QStringView name, double v) { m_xml.writeAttribute(name.toString(), num(v)); }
    void attr(QStringView name, bool v) { m_xml.writeAttribute(name.toString(), v ? QStringLiteral("true") : QStringLiteral("false")); }

    void fontAttrs(const FontSpec &f, const FontSpec &base, bool all)
    {
        if (all || f.family != base.family)
            m_xml.writeAttribute(QStringLiteral("family"), f.family);
        if (all || f.size != base.size)
            attr(u"size", f.size);
        if (f.bold != base.bold)
            attr(u"bold", f.bold);
        if (f.italic != base.italic)
            attr(u"italic", f.italic);
        if (f.underline != base.underline)
            attr(u"underline", f.underline);
    }

    void band(const Band &b, const FontSpec &font)
    {
        m_xml.writeStartElement(bandTypeName(b.type));
        if (!b.name.isEmpty())
            m_xml.writeAttribute(QStringLiteral("name"), b.name);
        if (b.type == BandType::Data)
            m_xml.writeAttribute(QStringLiteral("alias"), b.alias);
        attr(u"height", b.height);
        if (b.newPagePerRow)
            attr(u"newPagePerRow", true);
        if (b.restartPageNumbers)
            attr(u"restartPageNumbers", true);
        if (b.fillPage)
            attr(u"fillPage", true);
        if (b.columns != 1)
            m_xml.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
        if (b.type == BandType::Header && !b.repeatOnNewPage)
            attr(u"repeat", false);
        for (const Band &c : b.children)
            if (c.type == BandType::Header)
                band(c, font);
        for (const Element &e : b.elements)
            element(e, font);
        for (const Band &c : b.children)
            if (c.type != BandType::Header)
                band(c, font);
        m_xml.writeEndElement();
    }

    void element(const Element &e, const FontSpec &font)
    {
        static const char *const tags[] = {"text", "line", "rect", "image", "barcode"};
        m_xml.writeStartElement(QString::fromLatin1(tags[int(e.type)]));
        if (!e.name.isEmpty())
            m_xml.writeAttribute(QStringLiteral("name"), e.name);
        if (e.type == ElementType::Line) {
            attr(u"x1", e.rect.left());
            attr(u"y1", e.rect.top());
            attr(u"x2", e.rect.right());
            attr(u"y2", e.rect.bottom());
            attr(u"width", e.lineWidth);
        } else {
            attr(u"x", e.rect.x());
            attr(u"y", e.rect.y());
            attr(u"width", e.rect.width());
            attr(u"height", e.rect.height());
        }
        if (e.stretch)
            attr(u"stretch", true);
        switch (e.type) {
        case ElementType::Text: {
            if (e.ownFont)
                fontAttrs(e.font, font, false);
            const int h = int(e.align & Qt::AlignHorizontal_Mask);
            if (h & Qt::AlignHCenter)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
            else if (h & Qt::AlignRight)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
            else if (h & Qt::AlignJustify)
                m_xml.writeAttribute(QStringLiteral("align"), QStringLiteral("justify"));
            if (e.align & Qt::AlignTop)
                m_xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("top"));
            else if (e.align & Qt::AlignBottom)
                m_xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("bottom"));
            if (!e.wordWrap)
                attr(u"wrap", false);
            if (e.grow)
                attr(u"grow", true);
            if (e.frame.any()) {
                QStringList sides;
                if (e.frame.all())
                    sides << QStringLiteral("all");
                else {
                    if (e.frame.left) sides << QStringLiteral("left");
                    if (e.frame.top) sides << QStringLiteral("top");
                    if (e.frame.right) sides << QStringLiteral("right");
                    if (e.frame.bottom) sides << QStringLiteral("bottom");
                }
                m_xml.writeAttribute(QStringLiteral("frame"), sides.join(u' '));
                if (e.frame.width != Frame().width)
                    attr(u"frameWidth", e.frame.width);
            }
            if (e.color != QColor(Qt::black))
                m_xml.writeAttribute(QStringLiteral("color"), e.color.name());
            m_xml.writeCharacters(e.text);
            break;
        }
        case ElementType::Rect:
            attr(u"lineWidth", e.lineWidth);
            if (e.fillColor.isValid())
                m_xml.writeAttribute(QStringLiteral("fill"), e.fillColor.name());
            break;
        case ElementType::Image:
            if (!e.imageFile.isEmpty()) {
                m_xml.writeAttribute(QStringLiteral("file"), e.imageFile);
            } else if (!e.image.isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                e.image.save(&buffer, "PNG");
                m_xml.writeCharacters(QString::fromLatin1(png.toBase64()));
            }
            break;
        case ElementType::Barcode:
            m_xml.writeAttribute(QStringLiteral("type"), e.barcode == BarcodeKind::QrCode ? QStringLiteral("qr") : QStringLiteral("code128"));
            attr(u"showText", e.showText);
            if (e.middleDotAsPeriod)
                attr(u"middleDotAsPeriod", true);
            if (e.font.size != font.size)
                attr(u"size", e.font.size);
            m_xml.writeCharacters(e.text);
            break;
        case ElementType::Line: break;
        }
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

QString failure(const QString &path, const QString &reason)
{
    return QStringLiteral("无法读取打印模板文件\n%1\n%2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

Template parseTemplate(const QByteArray &xml, const QString &path)
{
    try {
        return Reader(xml, path).read();
    } catch (const TemplateError &e) {
        throw TemplateError(failure(path, e.message()));
    }
}

Template loadTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TemplateError(failure(path, file.errorString()));
    return parseTemplate(file.readAll(), path);
}

QByteArray writeTemplate(const Template &t)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Writer(&buffer).write(t);
    return bytes;
}

void saveTemplate(const Template &t, const QString &path)
{
    Shell::StagedFile file(path);
    if (file.open() && file.write(writeTemplate(t)) && file.commit())
        return;
    if (file.refusal() != db::GuardedFiles::Guard::None)
        throw TemplateError(db::GuardedFiles::refusalText(file.refusal(), path));
    throw TemplateError(QStringLiteral("无法保存打印模板文件\n%1\n%2").arg(QDir::toNativeSeparators(path), Shell::errorText(errno)));
}

} // namespace report
