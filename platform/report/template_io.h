#pragma once

#include "report_template.h"

#include <QByteArray>
#include <stdexcept>

namespace report {

// The program's template format: readable UTF-8 XML, for example
//
//   <report format="tolm-report" version="1" name="归档文件目录">
//     <page width="297" height="210" left="15" top="12" right="15" bottom="12"/>
//     <font family="宋体" size="10.5"/>
//     <variable name="全宗名称" value=""/>
//     <pageHeader height="20">
//       <text x="0" y="0" width="267" height="10" size="18" bold="true" align="center">归档文件目录</text>
//     </pageHeader>
//     <data alias="T" height="9" fillPage="true">        (newPagePerRow, restartPageNumbers, columns)
//       <header height="10"> … </header>
//       <text x="0" y="0" width="15" height="9" frame="all" stretch="true" align="center">[T.AI02]</text>
//       <text x="15" y="0" width="90" height="9" frame="all" grow="true">[T.AS50]</text>
//       <data alias="TB" height="8"> … </data>          (detail rows of each row)
//       <footer height="9"> … [SUM(T.AI03)] … </footer>
//     </data>
//     <pageFooter height="8"><text … align="center">第 [PAGE] 页 共 [TOTALPAGES] 页</text></pageFooter>
//   </report>
//
// Bands: title, pageHeader, data (with header, footer and nested data), summary, pageFooter.
// Elements: text, line (x1 y1 x2 y2), rect, image (file="…", a regular file beside the
// template or named by its full path, or base64 PNG content), barcode
// (type="code128" or "qr"). Nothing in a template runs code.

class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Bands nest at most this deep (a data band, its detail band, …): deeper templates are
// refused when read, and the designer nests no deeper.
constexpr int kMaxBandDepth = 16;

// Reads a template; a file that cannot be read, is no XML, is in another format or holds
// something this format does not know raises TemplateError with a message naming the file.
Template loadTemplate(const QString &path);
// The same from bytes; `path` names the source in messages and resolves image files.
Template parseTemplate(const QByteArray &xml, const QString &path = QString());

QByteArray writeTemplate(const Template &t);
// Writes through a temporary file (Shell::StagedFile), so a failed save leaves the old file
// whole and none of the archive's own files is ever written. Raises TemplateError when the
// file cannot be written, with the save dialogs' message for one of the archive's files.
void saveTemplate(const Template &t, const QString &path);

} // namespace report
