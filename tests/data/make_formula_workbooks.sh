#!/usr/bin/env bash
# Writes formulas.xls and formulas.xlsx, one workbook saved both ways by LibreOffice Calc,
# which tst_import imports as a clerk would, and likewise times.xls and times.xlsx (dates
# and times under their formats, kept apart so that formulas.xls stays small enough for its
# workbook to lie in the compound file's mini stream). Needs LibreOffice Calc
# (libreoffice-calc-nogui); the files are kept beside this script, so the tests themselves
# need no office program.
#
# Usage: make_formula_workbooks.sh [OUTPUT_FOLDER]   (this script's folder unless given)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A profile of its own that keeps the results a workbook holds when it is loaded, as Calc
# does with a workbook it saved itself: the formulas written below without a result are
# calculated by Calc, those written with one (as Calc saved them) keep it. Calc saves a
# text result that it kept so into .xls as the number 0 and no text, into .xlsx as the text.
mkdir -p "$work/profile/user"
cat > "$work/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
XCU

# Starts workbook $1 ($work/$1.fods) with its styles and the row of column names; row()
# and the cell helpers below then write into it.
begin() {
  book="$work/$1.fods"
  cat > "$book" <<'FODS'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="N1">
   <number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/>
   <number:text>-</number:text><number:day number:style="long"/>
  </number:date-style>
  <number:date-style style:name="N2">
   <number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/>
   <number:text>-</number:text><number:day number:style="long"/><number:text> </number:text>
   <number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/>
  </number:date-style>
  <number:time-style style:name="N3">
   <number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/>
   <number:text>:</number:text><number:seconds number:style="long"/>
  </number:time-style>
  <number:time-style style:name="N4" number:truncate-on-overflow="false">
   <number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/>
   <number:text>:</number:text><number:seconds number:style="long"/>
  </number:time-style>
  <number:time-style style:name="N5">
   <number:minutes number:style="long"/><number:text>:</number:text>
   <number:seconds number:style="long" number:decimal-places="2"/>
  </number:time-style>
  <number:time-style style:name="N6">
   <number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/>
  </number:time-style>
  <number:time-style style:name="N7">
   <number:minutes number:style="long"/><number:text>:</number:text>
   <number:seconds number:style="long" number:decimal-places="1"/>
  </number:time-style>
  <number:time-style style:name="N8">
   <number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/>
   <number:text>:</number:text><number:seconds number:style="long" number:decimal-places="2"/>
  </number:time-style>
  <number:time-style style:name="N9" number:truncate-on-overflow="false">
   <number:hours/><number:text>:</number:text><number:minutes number:style="long"/>
   <number:text> </number:text><number:am-pm/>
  </number:time-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
  <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>
  <style:style style:name="ce3" style:family="table-cell" style:data-style-name="N3"/>
  <style:style style:name="ce4" style:family="table-cell" style:data-style-name="N4"/>
  <style:style style:name="ce5" style:family="table-cell" style:data-style-name="N5"/>
  <style:style style:name="ce6" style:family="table-cell" style:data-style-name="N6"/>
  <style:style style:name="ce7" style:family="table-cell" style:data-style-name="N7"/>
  <style:style style:name="ce8" style:family="table-cell" style:data-style-name="N8"/>
  <style:style style:name="ce9" style:family="table-cell" style:data-style-name="N9"/>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="导入">
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>题名</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>Doc No</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>页数</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>金额</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>日期</text:p></table:table-cell>
    </table:table-row>
FODS
}

# Ends the workbook begun last and saves it as .xls and .xlsx into $out.
finish() {
  cat >> "$book" <<'FODS'
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
FODS
  soffice -env:UserInstallation="file://$work/profile" --headless --calc \
    --convert-to 'xls:MS Excel 97' --outdir "$work" "$book" >/dev/null
  soffice -env:UserInstallation="file://$work/profile" --headless --calc \
    --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir "$work" "$book" >/dev/null
  local name; name="$(basename "$book" .fods)"
  cp "$work/$name.xls" "$work/$name.xlsx" "$out/"
}

# One row: the title, then the cells of Doc No, 页数, 金额 and 日期 as table cells.
row() {
  local title="$1"; shift
  {
    echo "    <table:table-row>"
    echo "     <table:table-cell office:value-type=\"string\"><text:p>$title</text:p></table:table-cell>"
    for cell in "$@"; do echo "     $cell"; done
    echo "    </table:table-row>"
  } >> "$book"
}
empty='<table:table-cell/>'
text() { echo "<table:table-cell office:value-type=\"string\"><text:p>$1</text:p></table:table-cell>"; }
number() { echo "<table:table-cell office:value-type=\"float\" office:value=\"$1\"/>"; }
date() { echo "<table:table-cell table:style-name=\"$2\" office:value-type=\"date\" office:date-value=\"$1\"/>"; }
formula() { echo "<table:table-cell table:formula=\"of:$1\"/>"; }
dateFormula() { echo "<table:table-cell table:style-name=\"$2\" table:formula=\"of:$1\"/>"; }
timeOfDay() { echo "<table:table-cell table:style-name=\"$2\" office:value-type=\"time\" office:time-value=\"$1\"/>"; }
# A formula with the result Calc saved with it and keeps: a text, or a number.
keptText() {
  echo "<table:table-cell table:formula=\"of:$1\" office:value-type=\"string\" office:string-value=\"$2\" calcext:value-type=\"string\"/>"
}
keptNumber() {
  echo "<table:table-cell table:formula=\"of:$1\" office:value-type=\"float\" office:value=\"$2\" calcext:value-type=\"float\"/>"
}

begin formulas
row "文本" "$(text '甲乙-01')"
row "整数" "$empty" "$(number 12)"
row "小数" "$empty" "$empty" "$(number 3.25)"
row "日期" "$empty" "$empty" "$empty" "$(date 2024-01-15 ce1)"
row "日期时间" "$empty" "$empty" "$empty" "$(date 2021-05-06T14:30:00 ce2)"
row "日期格式带时刻" "$empty" "$empty" "$empty" "$(date 2021-05-06T14:30:00 ce1)"
row "1900年以前" "$empty" "$empty" "$empty" "$(date 1895-06-01 ce1)"
row "数值公式" "$empty" "$(formula '=2*3')" "$(formula '=[.C3]/8')"
row "日期公式" "$empty" "$empty" "$empty" "$(dateFormula '=DATE(2024;1;15)+0.5' ce2)"
cat >> "$book" <<'FODS'
    <table:table-row>
     <table:table-cell table:formula="of:=&quot;公式&quot;&amp;&quot;题名&quot;"/>
     <table:table-cell table:formula="of:=&quot;编号&quot;&amp;[.C3]"/>
    </table:table-row>
FODS
row "错误公式" "$(formula '=NA()')" "$(formula '=1/0')" "$(formula '=SQRT(-1)')"
row "空公式" "$(formula '=&quot;&quot;')" "$(formula '=IF(1;&quot;&quot;;1)')"
row "大数" "$(number 1E+17)" "$empty" "$(number 1E+17)"
row "逻辑值" "$(formula '=1&gt;0')"
# Text formulas whose results Calc kept: none in the .xls (a number instead), the text in
# the .xlsx; a formula that may give a number or a text, whose kept number is its result.
row "文本公式" "$(keptText '=CONCATENATE(&quot;第&quot;;[.C3];&quot;号&quot;)' '第12号')"
row "后缀公式" "$(keptText '=[.A2]&amp;&quot;-后缀&quot;' '文本-后缀')" "$empty" \
  "$(keptText '=TEXT(3.5;&quot;0.00&quot;)' '3.50')"
row "条件公式" "$(keptText '=IF([.C3]&gt;0;&quot;有页&quot;;&quot;无页&quot;)' '有页')" \
  "$(keptNumber '=IF([.C3]&gt;0;7;&quot;无&quot;)' '7')"
# One formula in two rows, which the .xls keeps once, after the first of its cells.
row "共享一" "$(keptText '=[.A19]&amp;&quot;号&quot;' '共享一号')"
row "共享二" "$(keptText '=[.A20]&amp;&quot;号&quot;' '共享二号')"
# Dates before 1900 and the date system's day 0, in a text column and elsewhere; midnight
# as a time alone.
row "1900年以前文本" "$(date 1895-06-01 ce1)" "$(date 1895-06-01 ce1)"
row "日期零" "$(timeOfDay PT00H00M00S ce3)" "$empty" "$empty" "$(date 1899-12-30 ce1)"
finish

# A moment 0.3 seconds before midnight under YYYY-MM-DD (shown 2024-03-01); a day and a half
# under [HH]:MM:SS, an elapsed time (shown 36:00:00), and under HH:MM:SS (shown 12:00:00).
# Times with places of a second or minutes and seconds alone, as Calc shows them: 90.25
# seconds under MM:SS.00 (01:30.25), 754.5 under MM:SS (12:34) and MM:SS.00 (12:34.50),
# 3599.99 under MM:SS.0 (59:59.9) and HH:MM:SS.00 (00:59:59.99); a day and a half under
# [HH]:MM AM/PM (24:00 PM); a date and time under HH:MM:SS.00 (12:34:56.78).
begin times
row "午夜前" "$(date 2024-03-01T23:59:59.7 ce1)" "$empty" "$empty" "$(date 2024-03-01T23:59:59.7 ce1)"
row "时长" "$(timeOfDay PT36H00M00S ce4)" "$(timeOfDay PT36H00M00S ce4)" "$empty" "$(timeOfDay PT36H00M00S ce4)"
row "时刻" "$(timeOfDay PT36H00M00S ce3)" "$empty" "$empty" "$(timeOfDay PT36H00M00S ce3)"
row "分秒百分" "$(timeOfDay PT00H01M30.25S ce5)" "$empty" "$empty" "$(timeOfDay PT00H01M30.25S ce5)"
row "分秒" "$(timeOfDay PT00H12M34.5S ce6)" "$empty" "$empty" "$(timeOfDay PT00H12M34.5S ce5)"
row "分秒十分" "$(timeOfDay PT00H59M59.99S ce7)" "$empty" "$empty" "$(timeOfDay PT00H59M59.99S ce8)"
row "时长上下午" "$(timeOfDay PT36H00M00S ce9)" "$empty" "$empty" "$(timeOfDay PT36H00M00S ce9)"
row "时刻百分" "$(date 2024-03-01T12:34:56.78 ce8)" "$empty" "$empty" "$(date 2024-03-01T12:34:56.78 ce8)"
finish
