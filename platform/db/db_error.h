#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A failed statement or data-set operation. Carries the engine's message and the
// statement text; never a bound value and never the database key.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &statement = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement) {}

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }

private:
    QString m_message;
    QString m_statement;
};

} // namespace db
