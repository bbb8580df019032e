#!/usr/bin/env python3
"""Writes the default print templates (readable XML, the program's own format).

S_PRINT1..5 serve the single-level categories (W, Z, X, Y; alias "T"), T_PRINT1..5 the
two-level ones (N, O; aliases "TA" and "TB"). scripts/install-templates copies them into a
program folder as W_PRINT/W_PRINT1.fr3 and so on. Run this after changing a layout and commit
the files it writes.
"""
import os
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
HEAD = "黑体"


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


def table_cells(columns, height, field_of, indent, bold=False, grow=False, titles=False):
    """One ruled row: columns is [(title, width, align, content)]."""
    out, x = [], 0.0
    for title, width, align, content in columns:
        value = title if titles else content
        kw = dict(frame="all", stretch=True, align="center" if titles else align)
        if bold:
            kw["bold"] = True
        if grow and not titles and align == "left":
            kw["grow"] = True
        out.append(text(x, 0, width, height, value, indent=indent, **kw))
        x += width
    return out


def catalogue(name, alias_columns, page, heading_fields):
    """A catalogue list: heading and fields on every page, ruled rows, empty rows on the last page."""
    pw, ph, l, t, r, b = page
    cw = pw - l - r
    body = ["  <pageHeader height=\"22\">",
            text(0, 0, cw, 11, "归档文件目录", family=HEAD, size=20, bold=True, align="center", wrap=False)]
    part = cw / len(heading_fields)
    for i, (label, expr) in enumerate(heading_fields):
        body.append(text(i * part, 13, part, 7, "%s: %s" % (label, expr), wrap=False,
                         align=["left", "center", "center", "right"][min(i, 3)] if len(heading_fields) == 4 else "left"))
    body.append("  </pageHeader>")
    body.append('  <data alias="T" height="9" fillPage="true">')
    body.append('    <header height="10">')
    body += table_cells(alias_columns, 10, None, 6, bold=True, titles=True)
    body.append("    </header>")
    body += table_cells(alias_columns, 9, None, 4, grow=True)
    body.append("  </data>")
    body.append('  <pageFooter height="9">')
    body.append(text(0, 2, cw, 6, "第 [PAGE] 页 共 [TOTALPAGES] 页", align="center", size=9, wrap=False))
    body.append("  </pageFooter>")
    return report(name, page, body)


def form(name, heading, rows, page=(210, 297, 20, 20, 20, 15)):
    """One page per record: heading, then a ruled grid of label and value cells.

    rows: list of (height, [(label, label_width, value, value_width), ...])."""
    pw, ph, l, t, r, b = page
    cw = pw - l - r
    body = ['  <data alias="T" height="240" newPagePerRow="true">',
            text(0, 0, cw, 14, heading, family=HEAD, size=22, bold=True, align="center", wrap=False)]
    y = 20.0
    for height, cells in rows:
        x = 0.0
        for label, lw, value, vw in cells:
            body.append(text(x, y, lw, height, label, frame="all", align="center", bold=True))
            x += lw
            valign = "top" if value == "" or height > 14 else None
            body.append(text(x, y, vw, height, value, frame="all", valign=valign))
            x += vw
        y += height
    body.append(text(0, y + 3, cw, 6, "打印日期: [DATE|yyyy年M月d日]", align="right", size=9, wrap=False))
    body.append("  </data>")
    return report(name, page, body)


def write(name, content):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        f.write(content)


LANDSCAPE = (297, 210, 20, 15, 20, 12)
PORTRAIT = (210, 297, 20, 15, 20, 15)
DATE8 = "|yyyyMMdd]"

write("S_PRINT1.fr3", form("收文处理单", "收文处理单", [
    (12, [("来文单位", 25, "[T.AS02]", 60), ("文号", 25, "[T.AS01]", 60)]),
    (12, [("收文日期", 25, "[T.AD01|yyyy年M月d日]", 60), ("密级", 25, "[AC01NAME]", 60)]),
    (12, [("页数", 25, "[T.AI03]", 60), ("档号", 25, "[T.AS14]", 60)]),
    (22, [("标题", 25, "[T.AS50]", 145)]),
    (42, [("拟办意见", 25, "", 145)]),
    (48, [("领导批示", 25, "", 145)]),
    (42, [("办理结果", 25, "", 145)]),
    (18, [("备注", 25, "[T.AS13]", 145)]),
]))

write("S_PRINT2.fr3", form("发文处理单", "发文处理单", [
    (22, [("标题", 25, "[T.AS50]", 145)]),
    (12, [("文号", 25, "[T.AS01]", 60), ("密级", 25, "[AC01NAME]", 60)]),
    (12, [("主办单位", 25, "[AC02NAME]", 60), ("日期", 25, "[T.AD01|yyyy年M月d日]", 60)]),
    (12, [("页数", 25, "[T.AI03]", 60), ("印制份数", 25, "", 60)]),
    (18, [("主送", 25, "", 145)]),
    (18, [("抄送", 25, "", 145)]),
    (24, [("拟稿", 25, "", 60), ("核稿", 25, "", 60)]),
    (30, [("会签", 25, "", 145)]),
    (40, [("签发", 25, "", 145)]),
]))

# 文号 holds a number like "市财发〔2023〕100号" on one line; 题名 wraps by design and gives
# up the width.
HEADING = [("全宗号", "[T.AS07]"), ("年度", "[T.AI01]"), ("保管期限", "[AC03NAME]"), ("机构(问题)", "[AC02NAME]")]

write("S_PRINT3.fr3", catalogue("归档文件目录", [
    ("件号", 15, "center", "[T.AI02]"),
    ("责任者", 40, "left", "[T.AS02]"),
    ("文号", 40, "left", "[T.AS01]"),
    ("题名", 97, "left", "[T.AS50]"),
    ("日期", 22, "center", "[T.AD01" + DATE8),
    ("页数", 15, "center", "[T.AI03]"),
    ("备注", 28, "left", "[T.AS13]"),
], LANDSCAPE, HEADING))

write("S_PRINT4.fr3", catalogue("归档文件目录(2015版)", [
    ("序号", 10, "center", "[LINE]"),
    ("档号", 58, "left", "[T.AS14]"),
    ("文号", 40, "left", "[T.AS01]"),
    ("责任者", 24, "left", "[T.AS02]"),
    ("题名", 64, "left", "[T.AS50]"),
    ("日期", 20, "center", "[T.AD01" + DATE8),
    ("密级", 12, "center", "[AC01NAME]"),
    ("页数", 12, "center", "[T.AI03]"),
    ("备注", 17, "left", "[T.AS13]"),
], LANDSCAPE, HEADING))

# The catalogue's cover: one page for the printed rows, from the first of them.
cover = ['  <variable name="全宗名称" value=""/>', '  <title height="250">',
         text(0, 55, 170, 20, "归档文件目录", family=HEAD, size=36, bold=True, align="center", wrap=False)]
for i, (label, value) in enumerate([("全宗名称", "[全宗名称]"), ("年度", "[T.AI01]"),
                                    ("保管期限", "[AC03NAME]"), ("机构(问题)", "[AC02NAME]")]):
    y = 125 + i * 18
    cover.append(text(22, y, 36, 10, label, size=16, align="right", wrap=False))
    cover.append(text(60, y, 90, 10, value, size=16, align="center", wrap=False))
    cover.append(line(60, y + 10, 150, y + 10, width=0.3))
cover.append("  </title>")
write("S_PRINT5.fr3", report("归档文件目录封面", PORTRAIT, cover))


def volume_list(name, columns):
    """卷内目录: a page (or more) per volume, ruled rows filled to the page, each volume's
    pages numbered from 1."""
    pw, ph, l, t, r, b = PORTRAIT
    cw = pw - l - r
    body = ['  <data alias="TA" height="0" newPagePerRow="true" restartPageNumbers="true">',
            '    <data alias="TB" height="9" fillPage="true">',
            '      <header height="32">',
            text(0, 0, cw, 12, "卷内目录", indent=8, family=HEAD, size=20, bold=True, align="center", wrap=False),
            text(cw - 80, 14, 80, 7, "档号: [TA.AS14]", indent=8, align="right", wrap=False)]
    x = 0.0
    for title, width, align, content in columns:
        body.append('        <text %s>%s</text>' % (attrs(x=x, y=22, width=width, height=10, frame="all",
                                                           align="center", bold=True), escape(title)))
        x += width
    body.append("      </header>")
    body += table_cells(columns, 9, None, 6, grow=True)
    body.append("    </data>")
    body.append("  </data>")
    body.append('  <pageFooter height="8">')
    body.append(text(0, 2, cw, 6, "第 [PAGE] 页", align="center", size=9, wrap=False))
    body.append("  </pageFooter>")
    return report(name, PORTRAIT, body)


write("T_PRINT1.fr3", volume_list("卷内目录一", [
    ("序号", 11, "center", "[TB.BI01]"),
    ("文件编号", 28, "left", "[TB.BS01]"),
    ("责任者", 26, "left", "[TB.BS02]"),
    ("文件题名", 52, "left", "[TB.BS50]"),
    ("日期", 19, "center", "[TB.BD01" + DATE8),
    ("页号", 20, "center", "[TB.BS03]"),
    ("备注", 14, "left", "[TB.BS13]"),
]))

write("T_PRINT2.fr3", volume_list("卷内目录二", [
    ("序号", 10, "center", "[TB.BI01]"),
    ("文件编号", 26, "left", "[TB.BS01]"),
    ("责任者", 24, "left", "[TB.BS02]"),
    ("文件题名", 54, "left", "[TB.BS50]"),
    ("日期", 19, "center", "[TB.BD01" + DATE8),
    ("密级", 12, "center", "[BC01NAME]"),
    ("页数", 11, "center", "[TB.BI02]"),
    ("备注", 14, "left", "[TB.BS13]"),
]))

# 案卷封面: one page per volume.
cw = 170
cv = ['  <data alias="TA" height="260" newPagePerRow="true">',
      text(100, 0, 70, 12, "档号: [TA.AS14]", frame="all", align="center", wrap=False, size=12),
      text(0, 50, cw, 20, "案卷封面", family=HEAD, size=32, bold=True, align="center", wrap=False),
      text(10, 105, 30, 10, "案卷题名", size=15, align="right", wrap=False),
      text(44, 104, 116, 24, "[TA.AS50]", size=15, valign="top")]
# Up to three lines of title, each on its rule (the serif font's 15 pt line is about 7.6 mm).
for i in range(3):
    y = 104.5 + 7.6 * (i + 1) + 1.0
    cv.append(line(44, y, 160, y, width=0.3))
fields = [("立卷单位", "[TA.AS02]"), ("起止日期", "[TA.AD01|yyyy年M月d日] 至 [TA.AD02|yyyy年M月d日]"),
          ("保管期限", "[AC03NAME]"), ("密级", "[AC01NAME]")]
y = 145
for label, value in fields:
    cv.append(text(10, y, 30, 10, label, size=15, align="right", wrap=False))
    cv.append(text(44, y, 116, 10, value, size=15, align="center", wrap=False))
    cv.append(line(44, y + 10, 160, y + 10, width=0.3))
    y += 16
pairs = [(("卷内件数", "[TA.AI03]"), ("总页数", "[TA.AI04]")), (("全宗号", "[TA.AS07]"), ("案卷号", "[TA.AI02]"))]
for (l1, v1), (l2, v2) in pairs:
    cv.append(text(10, y, 30, 10, l1, size=15, align="right", wrap=False))
    cv.append(text(44, y, 40, 10, v1, size=15, align="center", wrap=False))
    cv.append(line(44, y + 10, 84, y + 10, width=0.3))
    cv.append(text(88, y, 30, 10, l2, size=15, align="right", wrap=False))
    cv.append(text(120, y, 40, 10, v2, size=15, align="center", wrap=False))
    cv.append(line(120, y + 10, 160, y + 10, width=0.3))
    y += 16
cv.append("  </data>")
write("T_PRINT3.fr3", report("案卷封面", PORTRAIT, cv))

# Label sheets: 3 x 8 labels of 66 x 33.8 mm on A4.
LABELS = (210, 297, 6, 13, 6, 12)


def labels(name, inner):
    body = ['  <data alias="TA" height="33.8" columns="3">',
            '    <rect %s/>' % attrs(x=1, y=1, width=64, height=31.8, lineWidth=0.1)]
    body += inner
    body.append("  </data>")
    return report(name, LABELS, body, font_size=9)


# The bar code holds the archive number in ASCII: its "·" as "." (what readers decode alike);
# the line under it is the number as stored. The title takes two lines of 8 pt (about 40
# characters), so that volumes of one series, whose titles differ at their ends, stay apart.
write("T_PRINT4.fr3", labels("一维码(条码中“·”记作“.”)", [
    '    <barcode %s>[TA.AS14]</barcode>' % attrs(x=5, y=2.5, width=56, height=18.5, type="code128", showText=True,
                                                middleDotAsPeriod=True),
    text(2, 21.5, 62, 10, "[TA.AS50]", size=8, align="center", valign="top"),
]))

# Beside the QR code the archive number takes two lines when it needs them (it breaks after
# a "-"), then the year and the title.
write("T_PRINT5.fr3", labels("二维码", [
    '    <barcode %s>[TA.AS14]&#10;[TA.AI01]&#10;[TA.AS50]</barcode>' % attrs(x=2.5, y=3, width=27, height=27, type="qr", showText=False),
    text(31, 2.5, 33, 10.5, "[TA.AS14]", bold=True, valign="top"),
    text(31, 13, 33, 5, "[TA.AI01]年", wrap=False),
    text(31, 18.5, 33, 12.5, "[TA.AS50]", size=8, valign="top"),
]))
