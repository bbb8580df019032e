#pragma once

#include <QDir>
#include <QString>
#include <stdexcept>

namespace spreadsheet {

// A spreadsheet file that cannot be written or read. The message names the file and,
// where there is one, the library's reason; it is meant to be shown to the user.
class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};

// The reader program's output is no table of this program's: of another version (a program
// still running after a new installation), or not whole. The file is not to blame.
class ReaderProgramError : public SpreadsheetError {
public:
    using SpreadsheetError::SpreadsheetError;
};

// The message of a workbook that cannot be read, with the reason.
inline QString unreadableWorkbookText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法读取 Excel 工作簿 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

// The message of a reader program that failed (a reader of another build, a damaged program
// file), with what it did: the file is not to blame.
inline QString readerProgramFailedText(const QString &why)
{
    return QStringLiteral("读取EXCEL文件的程序出错,与此文件无关:%1。请重新安装本程序。").arg(why);
}

// Exit codes of the reader program (tolm-sheetreader) whose output is a reason, as UTF-8 text
// for the user: the file is refused, or the reader could not read it for a reason that is
// not the file's (the memory the system leaves it).
inline constexpr int kReaderRefusedTheFile = 2;
inline constexpr int kReaderCouldNotRead = 3;

} // namespace spreadsheet
