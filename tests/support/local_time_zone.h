#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <ctime>

// This process's local time zone is `zone` ("Pacific/Kiritimati") while it lives; the one
// before comes back afterwards. A zone the system does not know (no tzdata) would leave UTC in
// its place: known() says whether it is there.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ"))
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

    bool known() const
    {
        return QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(qgetenv("TZ")));
    }

private:
    bool m_had;
    QByteArray m_before;
};
