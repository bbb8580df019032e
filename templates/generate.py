#!/usr/bin/env python3
"""Writes the default print templates (readable XML, the program's own format).

Each category gets its own forms, templates/W_PRINT/W_PRINT1.fr3 … templates/O_PRINT/O_PRINT5.fr3,
which scripts/install-templates copies into a program folder. The forms of a shape are drawn
once, naming their columns by caption as 文书 (W) and 科技 (N) caption them; each category's
copy takes, for every caption, the column that category's delivered column definitions
(schema/generate.py) give that caption. Where a category has no column of that caption, the
column 文书 (科技) uses for it is printed under this category's own caption for it, when it
shows that column and the form does not already; otherwise the form leaves the place empty
(a box to fill in by hand) or drops the table column. So no form prints one column's value
under another column's heading.

Run this after changing a layout or the delivered captions, and commit the files it writes.
"""
import os
import runpy
import types
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
HEAD = "黑体"


def load_schema():
    # The schema's generator, run as a module without writing its files.
    path = os.path.join(HERE, "..", "schema", "generate.py")
    return types.SimpleNamespace(**runpy.run_path(path))


SCHEMA = load_schema()


def num(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        if isinstance(v, bool):
            v = "true" if v else "false"
        elif isinstance(v, (int, float)):
            v = num(v)
        out.append("%s=%s" % (k, quoteattr(str(v))))
    return " ".join(out)


def text(x, y, w, h, content, indent=4, **kw):
    return "%s<text %s>%s</text>" % (" " * indent, attrs(x=x, y=y, width=w, height=h, **kw), escape(content))


def line(x1, y1, x2, y2, indent=4, width=0.2):
    return "%s<line %s/>" % (" " * indent, attrs(x1=x1, y1=y1, x2=x2, y2=y2, width=width))


def report(name, page, body, font_size=10.5):
    w, h, l, t, r, b = page
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<report format="tolm-report" version="1" name=%s>' % quoteattr(name),
             "  <page %s/>" % attrs(width=w, height=h, left=l, top=t, right=r, bottom=b),
             '  <font family="宋体" size="%s"/>' % num(font_size)]
    lines += body
    lines.append("</report>")
    return "\n".join(lines) + "\n"


# --- columns by caption ---------------------------------------------------------------------

class Col:
    """A column of a form, named by the caption 文书 (W) or 科技 (N) gives it; level "B" is the
    item level of the two-level categories."""

    def __init__(self, caption, fmt="", level="A"):
        self.caption, self.fmt, self.level = caption, fmt, level

    def key(self):
        return (self.caption, self.level)


class Category:
    """The columns one category gives the captions a form asks for."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.two_level = prefix in SCHEMA.TWO_LEVEL
        reference = "N" if self.two_level else "W"
        levels = "AB" if self.two_level else "A"

        def shown(p, level):
            return [(s[0], s[1]) for s in SCHEMA.SHOWN["%s_%s" % (p, level)]]

        self.by_caption = {l: {cap: col for col, cap in shown(prefix, l)} for l in levels}
        self.caption_of = {l: {col: cap for col, cap in shown(prefix, l)} for l in levels}
        self.reference = {l: {cap: col for col, cap in shown(reference, l)} for l in levels}
        self.alias = {"A": "TA", "B": "TB"} if self.two_level else {"A": "T"}
        self.found = {}

    def use(self, cols):
        """Settles the columns of one form: first every caption this category has, then, for
        the others, the reference's column under this category's caption, where the category
        shows that column, the form asks for that caption nowhere else and no other place
        takes the column."""
        cols = [c for c in cols if isinstance(c, Col)]
        found = {}
        for c in cols:
            column = self.by_caption[c.level].get(c.caption)
            if column:
                found[c.key()] = (column, c.caption)
        used = {(c[1], column) for c, (column, _) in found.items()}
        asked = {c.key() for c in cols}
        for c in cols:
            if c.key() in found:
                continue
            column = self.reference[c.level].get(c.caption)
            own = self.caption_of[c.level].get(column)
            if own and (own, c.level) not in asked and (c.level, column) not in used:
                found[c.key()] = (column, own)
                used.add((c.level, column))
        self.found = found

    def has(self, col):
        return col.key() in self.found

    def heading(self, col, label):
        """The form's label for the column, or this category's caption where the column is
        another than the label names."""
        column, caption = self.found[col.key()]
        return label if caption == col.caption else caption

    def value(self, col):
        """The placeholder of the column (empty where the category has none): code columns
        print the name of their code."""
        if not self.has(col):
            return ""
        column, _ = self.found[col.key()]
        if column[1] == "C":
            return "[%sNAME]" % column
        return "[%s.%s%s]" % (self.alias[col.level], column, "|" + col.fmt if col.fmt else "")

    def fill(self, content):
        """A text of literals and columns: the columns replaced by their placeholders."""
        if isinstance(content, Col):
            return self.value(content)
        if isinstance(content, (list, tuple)):
            return "".join(self.fill(p) for p in content)
        return content


def columns_in(content):
    if isinstance(content, Col):
        return [content]
    if isinstance(content, (list, tuple)):
        return [c for p in content for c in columns_in(p)]
    return []


# --- layouts --------------------------------------------------------------------------------

def table_cells(columns, height, indent, bold=False, titles=False):
    """One ruled row: columns is [(title, width, align, content)] with the contents filled in."""
    out, x = [], 0.0
    for title, width, align, content in columns:
        value = title if titles else content
        kw = dict(frame="all", stretch=True, align="center" if titles else align)
        if bold:
            kw["bold"] = True
        if not titles and align == "left":
            kw["grow"] = True
        out.append(text(x, 0, width, height, value, indent=indent, **kw))
        x += width
    return out


def table_columns(cat, columns, wide, others=()):
    """A table's columns for a category: headed by its captions, without those it lacks; their
    width goes to the column titled `wide`. `others` are the columns the form prints besides."""
    cat.use([c for col in columns for c in columns_in(col[3])] + list(others))
    kept, spare = [], 0.0
    for title, width, align, content in columns:
        cols = columns_in(content)
        if cols and not cat.has(cols[0]):
            spare += width
            continue
        if cols:
            title = cat.heading(cols[0], title)
        kept.append([title, width, align, cat.fill(content)])
    for col in kept:
        if col[0] == wide:
            col[1] += spare
    return [tuple(c) for c in kept]


def heading_line(cat, fields, y, width):
    """Label and value of each field side by side across the width, as `label: value`."""
    cat.use([c for _, c in fields])
    fields = [(cat.heading(c, label), c) for label, c in fields if cat.has(c)]
    part = width / len(fields)
    align = ["left", "center", "center", "right"] if len(fields) == 4 else ["left"] * len(fields)
    return [text(i * part, y, part, 7, "%s: %s" % (label, cat.value(c)), wrap=False, align=align[min(i, 3)])
            for i, (label, c) in enumerate(fields)]


def catalogue(cat, name, columns, page, heading_fields):
    """A catalogue list: heading and fields on every page, ruled rows, empty rows on the last page."""
    pw, ph, l, t, r, b = page
    cw = pw - l - r
    body = ["  <pageHeader height=\"22\">",
            text(0, 0, cw, 12, "归档文件目录", family=HEAD, size=20, bold=True, align="center", wrap=False)]
    body += heading_line(cat, heading_fields, 13, cw)
    body.append("  </pageHeader>")
    cols = table_columns(cat, columns, "题名")
    body.append('  <data alias="T" height="9" fillPage="true">')
    body.append('    <header height="10">')
    body += table_cells(cols, 10, 6, bold=True, titles=True)
    body.append("    </header>")
    body += table_cells(cols, 9, 4)
    body.append("  </data>")
    body.append('  <pageFooter height="9">')
    body.append(text(0, 2, cw, 6, "第 [PAGE] 页 共 [TOTALPAGES] 页", align="center", size=9, wrap=False))
    body.append("  </pageFooter>")
    return report(name, page, body)


def form(cat, name, heading, rows, page=(210, 297, 20, 20, 20, 15)):
    """One page per record: heading, then a ruled grid of label and value cells. A value the
    category has no column for stays an empty box.

    rows: list of (height, [(label, label_width, value, value_width), ...])."""
    pw, ph, l, t, r, b = page
    cw = pw - l - r
    cat.use([c for _, cells in rows for _, _, value, _ in cells for c in columns_in(value)])
    body = ['  <data alias="T" height="240" newPagePerRow="true">',
            text(0, 0, cw, 14, heading, family=HEAD, size=22, bold=True, align="center", wrap=False)]
    y = 20.0
    for height, cells in rows:
        x = 0.0
        for label, lw, value, vw in cells:
            cols = columns_in(value)
            if cols and cat.has(cols[0]):
                label = cat.heading(cols[0], label)
            value = cat.fill(value)
            body.append(text(x, y, lw, height, label, frame="all", align="center", bold=True))
            x += lw
            valign = "top" if value == "" or height > 14 else None
            body.append(text(x, y, vw, height, value, frame="all", valign=valign))
            x += vw
        y += height
    body.append(text(0, y + 3, cw, 6, "打印日期: [DATE|yyyy年M月d日]", align="right", size=9, wrap=False))
    body.append("  </data>")
    return report(name, page, body)


def write(cat, k, content):
    folder = os.path.join(HERE, "%s_PRINT" % cat.prefix)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "%s_PRINT%d.fr3" % (cat.prefix, k)), "w", encoding="utf-8", newline="\n") as f:
        f.write(content)


LANDSCAPE = (297, 210, 20, 15, 20, 12)
PORTRAIT = (210, 297, 20, 15, 20, 15)
DATE8 = "yyyyMMdd"
LONG_DATE = "yyyy年M月d日"


# --- single level: 文书 W, 文件 Z, 会计 X, 其它 Y --------------------------------------------------

def single_level(cat):
    write(cat, 1, form(cat, "收文处理单", "收文处理单", [
        (12, [("来文单位", 25, Col("责任者"), 60), ("文号", 25, Col("文号"), 60)]),
        (12, [("收文日期", 25, Col("日期", LONG_DATE), 60), ("密级", 25, Col("密级"), 60)]),
        (12, [("页数", 25, Col("页数"), 60), ("档号", 25, Col("档号"), 60)]),
        (22, [("标题", 25, Col("题名"), 145)]),
        (42, [("拟办意见", 25, "", 145)]),
        (48, [("领导批示", 25, "", 145)]),
        (42, [("办理结果", 25, "", 145)]),
        (18, [("备注", 25, Col("备注"), 145)]),
    ]))

    write(cat, 2, form(cat, "发文处理单", "发文处理单", [
        (22, [("标题", 25, Col("题名"), 145)]),
        (12, [("文号", 25, Col("文号"), 60), ("密级", 25, Col("密级"), 60)]),
        (12, [("主办单位", 25, Col("机构(问题)"), 60), ("日期", 25, Col("日期", LONG_DATE), 60)]),
        (12, [("页数", 25, Col("页数"), 60), ("印制份数", 25, "", 60)]),
        (18, [("主送", 25, "", 145)]),
        (18, [("抄送", 25, "", 145)]),
        (24, [("拟稿", 25, "", 60), ("核稿", 25, "", 60)]),
        (30, [("会签", 25, "", 145)]),
        (40, [("签发", 25, "", 145)]),
    ]))

    # 文号 holds a number like "市财发〔2023〕100号" on one line; 题名 wraps by design and gives
    # up the width.
    heading = [("全宗号", Col("全宗号")), ("年度", Col("年度")), ("保管期限", Col("保管期限")),
               ("机构(问题)", Col("机构(问题)"))]

    write(cat, 3, catalogue(cat, "归档文件目录", [
        ("件号", 15, "center", Col("件号")),
        ("责任者", 40, "left", Col("责任者")),
        ("文号", 40, "left", Col("文号")),
        ("题名", 97, "left", Col("题名")),
        ("日期", 22, "center", Col("日期", DATE8)),
        ("页数", 15, "center", Col("页数")),
        ("备注", 28, "left", Col("备注")),
    ], LANDSCAPE, heading))

    write(cat, 4, catalogue(cat, "归档文件目录(2015版)", [
        ("序号", 10, "center", "[LINE]"),
        ("档号", 58, "left", Col("档号")),
        ("文号", 40, "left", Col("文号")),
        ("责任者", 24, "left", Col("责任者")),
        ("题名", 64, "left", Col("题名")),
        ("日期", 20, "center", Col("日期", DATE8)),
        ("密级", 12, "center", Col("密级")),
        ("页数", 12, "center", Col("页数")),
        ("备注", 17, "left", Col("备注")),
    ], LANDSCAPE, heading))

    # The catalogue's cover: one page for the printed rows, from the first of them.
    lines = [("全宗名称", "[全宗名称]"), ("年度", Col("年度")), ("保管期限", Col("保管期限")),
             ("机构(问题)", Col("机构(问题)"))]
    cat.use([c for _, c in lines])
    cover = ['  <variable name="全宗名称" value=""/>', '  <title height="250">',
             text(0, 55, 170, 20, "归档文件目录", family=HEAD, size=36, bold=True, align="center", wrap=False)]
    for i, (label, value) in enumerate(lines):
        if isinstance(value, Col) and cat.has(value):
            label = cat.heading(value, label)
        y = 125 + i * 18
        cover.append(text(22, y, 36, 10, label, size=16, align="right", wrap=False))
        cover.append(text(60, y, 90, 10, cat.fill(value), size=16, align="center", wrap=False))
        cover.append(line(60, y + 10, 150, y + 10, width=0.3))
    cover.append("  </title>")
    write(cat, 5, report("归档文件目录封面", PORTRAIT, cover))


# --- two levels: 科技 N, 工程项目 O ------------------------------------------------------------

def volume_list(cat, name, columns):
    """卷内目录: a page (or more) per volume, ruled rows filled to the page, each volume's
    pages numbered from 1."""
    pw, ph, l, t, r, b = PORTRAIT
    cw = pw - l - r
    number = Col("档号")
    cols = table_columns(cat, columns, "文件题名", [number])
    body = ['  <data alias="TA" height="0" newPagePerRow="true" restartPageNumbers="true">',
            '    <data alias="TB" height="9" fillPage="true">',
            '      <header height="32">',
            text(0, 0, cw, 12, "卷内目录", indent=8, family=HEAD, size=20, bold=True, align="center", wrap=False),
            text(cw - 80, 14, 80, 7, "%s: %s" % (cat.heading(number, "档号"), cat.value(number)), indent=8,
                 align="right", wrap=False)]
    x = 0.0
    for title, width, align, content in cols:
        body.append('        <text %s>%s</text>' % (attrs(x=x, y=22, width=width, height=10, frame="all",
                                                           align="center", bold=True), escape(title)))
        x += width
    body.append("      </header>")
    body += table_cells(cols, 9, 6)
    body.append("    </data>")
    body.append("  </data>")
    body.append('  <pageFooter height="8">')
    body.append(text(0, 2, cw, 6, "第 [PAGE] 页", align="center", size=9, wrap=False))
    body.append("  </pageFooter>")
    return report(name, PORTRAIT, body)


def volume_cover(cat):
    """案卷封面: one page per volume."""
    cw = 170
    number, title = Col("档号"), Col("案卷题名")
    fields = [("立卷单位", Col("立卷单位")),
              ("起止日期", [Col("起始日期", LONG_DATE), " 至 ", Col("终止日期", LONG_DATE)]),
              ("保管期限", Col("保管期限")), ("密级", Col("密级"))]
    pairs = [(("卷内件数", Col("卷内件数")), ("总页数", Col("总页数"))),
             (("全宗号", Col("全宗号")), ("案卷号", Col("案卷号")))]
    cat.use([number, title] + [c for _, v in fields for c in columns_in(v)]
            + [c for pair in pairs for _, c in pair])

    def label(label, value):
        cols = columns_in(value)
        return cat.heading(cols[0], label) if len(cols) == 1 and cat.has(cols[0]) else label

    # The archive number in a ruled box at the top right, on one line as long as the numbers
    # the delivered composition makes; a longer one wraps (at a "-") and the box grows.
    cv = ['  <data alias="TA" height="260" newPagePerRow="true">',
          text(90, 0, 16, 12, label("档号", number), frame="all", align="center", bold=True, size=12),
          text(106, 0, 64, 12, cat.value(number), frame="all", align="center", grow=True, size=12),
          text(0, 50, cw, 20, "案卷封面", family=HEAD, size=32, bold=True, align="center", wrap=False),
          text(10, 105, 30, 10, label("案卷题名", title), size=15, align="right", wrap=False),
          text(44, 104, 116, 24, cat.value(title), size=15, valign="top")]
    # Up to three lines of title, each on its rule (the serif font's 15 pt line is about 7.6 mm).
    for i in range(3):
        y = 104.5 + 7.6 * (i + 1) + 1.0
        cv.append(line(44, y, 160, y, width=0.3))
    y = 145
    for name, value in fields:
        cv.append(text(10, y, 30, 10, label(name, value), size=15, align="right", wrap=False))
        cv.append(text(44, y, 116, 10, cat.fill(value), size=15, align="center", wrap=False))
        cv.append(line(44, y + 10, 160, y + 10, width=0.3))
        y += 16
    for (l1, v1), (l2, v2) in pairs:
        cv.append(text(10, y, 30, 10, label(l1, v1), size=15, align="right", wrap=False))
        cv.append(text(44, y, 40, 10, cat.fill(v1), size=15, align="center", wrap=False))
        cv.append(line(44, y + 10, 84, y + 10, width=0.3))
        cv.append(text(88, y, 30, 10, label(l2, v2), size=15, align="right", wrap=False))
        cv.append(text(120, y, 40, 10, cat.fill(v2), size=15, align="center", wrap=False))
        cv.append(line(120, y + 10, 160, y + 10, width=0.3))
        y += 16
    cv.append("  </data>")
    return report("案卷封面", PORTRAIT, cv)


# Label sheets: 3 x 8 labels of 66 x 33.8 mm on A4.
LABELS = (210, 297, 6, 13, 6, 12)


def labels(name, inner):
    body = ['  <data alias="TA" height="33.8" columns="3">',
            '    <rect %s/>' % attrs(x=1, y=1, width=64, height=31.8, lineWidth=0.1)]
    body += inner
    body.append("  </data>")
    return report(name, LABELS, body, font_size=9)


def two_level(cat):
    write(cat, 1, volume_list(cat, "卷内目录一", [
        ("序号", 11, "center", Col("序号", level="B")),
        ("文件编号", 28, "left", Col("文件编号", level="B")),
        ("责任者", 26, "left", Col("责任者", level="B")),
        ("文件题名", 52, "left", Col("题名", level="B")),
        ("日期", 19, "center", Col("日期", DATE8, level="B")),
        ("页号", 20, "center", Col("页号", level="B")),
        ("备注", 14, "left", Col("备注", level="B")),
    ]))

    # 序号 and 页数 hold four digits.
    write(cat, 2, volume_list(cat, "卷内目录二", [
        ("序号", 11, "center", Col("序号", level="B")),
        ("文件编号", 26, "left", Col("文件编号", level="B")),
        ("责任者", 24, "left", Col("责任者", level="B")),
        ("文件题名", 53, "left", Col("题名", level="B")),
        ("日期", 19, "center", Col("日期", DATE8, level="B")),
        ("密级", 12, "center", Col("密级", level="B")),
        ("页数", 11, "center", Col("页数", level="B")),
        ("备注", 14, "left", Col("备注", level="B")),
    ]))

    write(cat, 3, volume_cover(cat))

    number, year, title = Col("档号"), Col("年度"), Col("案卷题名")
    cat.use([number, year, title])
    # The bar code holds the archive number in ASCII: its "·" as "." (what readers decode
    # alike); the line under it is the number as stored. The title takes two lines of 8 pt
    # (about 40 characters), so that volumes of one series, whose titles differ at their ends,
    # stay apart.
    write(cat, 4, labels("一维码(条码中“·”记作“.”)", [
        '    <barcode %s>%s</barcode>' % (attrs(x=5, y=2.5, width=56, height=18.5, type="code128", showText=True,
                                                 middleDotAsPeriod=True), escape(cat.value(number))),
        text(2, 21.5, 62, 10, cat.value(title), size=8, align="center", valign="top"),
    ]))

    # Beside the QR code the archive number takes two lines when it needs them (it breaks after
    # a "-"), then the year and the title in four lines of 7 pt (about 50 characters).
    write(cat, 5, labels("二维码", [
        '    <barcode %s>%s</barcode>' % (attrs(x=2, y=4.4, width=25, height=25, type="qr", showText=False),
                                           "&#10;".join(escape(cat.value(c)) for c in (number, year, title))),
        text(28.5, 1.5, 35.5, 10.5, cat.value(number), bold=True, valign="top"),
        text(28.5, 12, 35.5, 5.2, cat.value(year) + "年", size=8, wrap=False),
        text(28.5, 17.2, 35.5, 15.6, cat.value(title), size=7, valign="top"),
    ]))


for prefix in SCHEMA.PREFIXES:
    category = Category(prefix)
    (two_level if category.two_level else single_level)(category)
