#pragma once

#include "Platform/ServiceAdvertiser.h"

#include <QByteArray>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

// Publishes the service through the Avahi daemon (libavahi-client on its own threaded poll).
// When the daemon is not running it logs one line and publishes once the daemon appears; a name
// taken on the network is replaced by Avahi's alternative name ("Name #2", ...).
class AvahiServiceAdvertiser : public ServiceAdvertiser
{
public:
    AvahiServiceAdvertiser();
    ~AvahiServiceAdvertiser() override;

    static ServiceAdvertiserFactory factory();

    void advertise(const QString &name, const QString &type, quint16 port) override;
    void withdraw() override;

private:
    static void clientCallback(AvahiClient *client, int state, void *userdata);
    static void groupCallback(AvahiEntryGroup *group, int state, void *userdata);
    bool startClient();
    void publish(AvahiClient *client); // on the poll thread, or with the poll locked
    void takeAlternativeName();

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    QByteArray m_name;
    QByteArray m_type;
    quint16 m_port = 0;
    bool m_wanted = false;
    bool m_reportedNoDaemon = false;
};
