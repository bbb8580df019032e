#pragma once

#include <QPointer>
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

    // The data-aware control whose input the field refused, when the refusal came from one
    // writing its pending input (the control's link names it); null otherwise.
    QObject *control() const { return m_control; }
    void setControl(QObject *control) { m_control = control; }

private:
    QString m_message;
    QString m_statement;
    QPointer<QObject> m_control;
};

} // namespace db
