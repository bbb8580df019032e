#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// This process's local time zone is `zone` ("Pacific/Kiritimati") while it lives; the one
// before comes back afterwards.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_before;
};
