#pragma once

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

} // namespace spreadsheet
