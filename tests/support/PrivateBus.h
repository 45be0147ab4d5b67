#pragma once

#include <QProcess>
#include <QString>

// A private message bus (dbus-daemon with the session bus's rules) for one test, stopped by its
// process id when the object goes. address() is empty when it did not start.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
