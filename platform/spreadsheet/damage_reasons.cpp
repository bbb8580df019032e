/*
 * Maps libzip and expat error codes to fixed sentences through two switches, with codes that come
 * to the same thing for the user sharing one sentence and a general reason for the rest.
 * zipFailureText() joins such a sentence with libzip's own message, while the expat reason is
 * returned bare.
 */
#include "damage_reasons.h"

#include <expat.h>
#include <zip.h>

namespace spreadsheet::detail {

QString withLibraryDetail(const QString &reason, const QString &libraryText)
{
    // A text of blanks counts as none, so the detail label never stands alone.
    if (libraryText.trimmed().isEmpty())
        return reason;
    return reason + QStringLiteral("\n详细信息: ") + libraryText.trimmed();
}

QString zipErrorReason(int zipError)
{
    switch (zipError) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("文件不是有效的.xlsx文件(不是zip压缩格式)");
    case ZIP_ER_INCONS:
        return QStringLiteral("文件已损坏(压缩目录前后不一致)");
    case ZIP_ER_EOF:
        return QStringLiteral("文件不完整,可能没有复制完或被截断");
    case ZIP_ER_CRC:
        return QStringLiteral("压缩数据已损坏(校验不符)");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("文件使用了不支持的压缩方式");
    // Encryption that is not supported, a missing password and a wrong one all tell the user that
    // the file is protected.
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("文件设有密码,无法读取");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("读取文件时出错");
    default:
        return QStringLiteral("文件已损坏");
    }
}

QString zipFailureText(zip_error *error)
{
    // Code and message come from the same zip_error; the code taken is libzip's own, not the
    // system's errno.
    return withLibraryDetail(zipErrorReason(zip_error_code_zip(error)), QString::fromUtf8(zip_error_strerror(error)));
}

QString expatErrorReason(int expatError)
{
    switch (expatError) {
    case XML_ERROR_NO_MEMORY:
        return QStringLiteral("内存不足");
    // Input that stops early shows up as any of these three, depending on where it was cut.
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
        return QStringLiteral("XML内容不完整,在中途结束");
    case XML_ERROR_TAG_MISMATCH:
        return QStringLiteral("XML的开始标记与结束标记不配对");
    case XML_ERROR_INVALID_TOKEN:
        return QStringLiteral("XML内容中有无效的字符或标记");
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        return QStringLiteral("XML中有重复的属性");
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        return QStringLiteral("XML文档结束后还有多余的内容");
    case XML_ERROR_UNDEFINED_ENTITY:
        return QStringLiteral("XML中引用了未定义的实体");
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING:
        return QStringLiteral("XML的文字编码无法识别");
    default:
        return QStringLiteral("XML内容格式不正确");
    }
}

} // namespace spreadsheet::detail
