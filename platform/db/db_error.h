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

    // For a failure of the database engine: its primary result code (SQLITE_CONSTRAINT, …)
    // and its own words, which message() may have replaced by an explanation in Chinese. 0
    // and empty for the program's own failures, whose message is in Chinese.
    int engineCode() const { return m_engineCode; }
    QString engineText() const { return m_engineText; }
    void setEngineFailure(int code, const QString &text)
    {
        m_engineCode = code;
        m_engineText = text;
    }

    // The data-aware control whose input the field refused, when the refusal came from one
    // writing its pending input (the control's link names it); null otherwise.
    QObject *control() const { return m_control; }
    void setControl(QObject *control) { m_control = control; }

private:
    QString m_message;
    QString m_statement;
    int m_engineCode = 0;
    QString m_engineText;
    QPointer<QObject> m_control;
};

// What happened and where, after a message's first sentence, on a line of details of its own.
inline QString DetailsLine(const QString &what)
{
    return QStringLiteral("\n详细信息：") + what;
}

// The engine's own words, after an explanation in Chinese, on a line of details of their own.
inline QString EngineDetailsLine(const QString &words)
{
    return DetailsLine(words);
}

} // namespace db
