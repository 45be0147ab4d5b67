#include "Platform/Avahi/AvahiServiceAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <cstdio>

namespace {
// Lines of the advertiser go to the console beside the server's own.
void console(const QByteArray &line)
{
    std::fprintf(stderr, "[CompanionServer] %s\n", line.constData());
    std::fflush(stderr);
}

// Holds the poll's lock from the main thread (not needed on the poll thread itself).
class PollLock
{
public:
    explicit PollLock(AvahiThreadedPoll *poll) : m_poll(poll) { avahi_threaded_poll_lock(m_poll); }
    ~PollLock() { avahi_threaded_poll_unlock(m_poll); }

private:
    AvahiThreadedPoll *m_poll;
};
} // namespace

AvahiServiceAdvertiser::AvahiServiceAdvertiser() = default;

AvahiServiceAdvertiser::~AvahiServiceAdvertiser()
{
    if (!m_poll)
        return;
    avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // frees the entry group with it
    avahi_threaded_poll_free(m_poll);
}

ServiceAdvertiserFactory AvahiServiceAdvertiser::factory()
{
    return [] { return std::make_unique<AvahiServiceAdvertiser>(); };
}

void AvahiServiceAdvertiser::advertise(const QString &name, const QString &type, quint16 port)
{
    if (!m_poll) {
        m_name = name.toUtf8();
        m_type = type.toUtf8();
        m_port = port;
        m_wanted = true;
        startClient();
        return;
    }
    PollLock lock(m_poll);
    m_name = name.toUtf8();
    m_type = type.toUtf8();
    m_port = port;
    m_wanted = true;
    if (m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING)
        publish(m_client);
}

void AvahiServiceAdvertiser::withdraw()
{
    if (!m_poll)
        return;
    PollLock lock(m_poll);
    m_wanted = false;
    if (m_group)
        avahi_entry_group_reset(m_group);
}

bool AvahiServiceAdvertiser::startClient()
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        console("Service advertisement unavailable: cannot start the Avahi poll");
        return false;
    }
    int error = 0;
    // The callback may already run inside avahi_client_new, before m_client is set: it works on
    // the client it is given.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                reinterpret_cast<AvahiClientCallback>(&AvahiServiceAdvertiser::clientCallback),
                                this, &error);
    if (!m_client) {
        console(QByteArray("Service advertisement unavailable: ") + avahi_strerror(error));
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        return false;
    }
    avahi_threaded_poll_start(m_poll);
    return true;
}

void AvahiServiceAdvertiser::clientCallback(AvahiClient *client, int state, void *userdata)
{
    auto *self = static_cast<AvahiServiceAdvertiser *>(userdata);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        if (self->m_wanted)
            self->publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)registered: publish again once running.
        if (self->m_group)
            avahi_entry_group_reset(self->m_group);
        break;
    case AVAHI_CLIENT_CONNECTING:
        if (!self->m_reportedNoDaemon) {
            self->m_reportedNoDaemon = true;
            console("Avahi daemon not running; the service is advertised once it starts");
        }
        // The entry group belonged to the lost connection.
        self->m_group = nullptr;
        break;
    case AVAHI_CLIENT_FAILURE:
        console(QByteArray("Service advertisement failed: ") + avahi_strerror(avahi_client_errno(client)));
        self->m_group = nullptr;
        break;
    default:
        break;
    }
}

void AvahiServiceAdvertiser::groupCallback(AvahiEntryGroup *group, int state, void *userdata)
{
    auto *self = static_cast<AvahiServiceAdvertiser *>(userdata);
    switch (state) {
    case AVAHI_ENTRY_GROUP_COLLISION:
        self->takeAlternativeName();
        self->publish(avahi_entry_group_get_client(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        console(QByteArray("Service advertisement failed: ") +
                avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    default:
        break;
    }
}

void AvahiServiceAdvertiser::takeAlternativeName()
{
    char *alternative = avahi_alternative_service_name(m_name.constData());
    console(QByteArray("Service name collision, advertising as \"") + alternative + "\"");
    m_name = alternative;
    avahi_free(alternative);
}

void AvahiServiceAdvertiser::publish(AvahiClient *client)
{
    if (!m_group) {
        m_group = avahi_entry_group_new(
            client, reinterpret_cast<AvahiEntryGroupCallback>(&AvahiServiceAdvertiser::groupCallback), this);
        if (!m_group) {
            console(QByteArray("Service advertisement failed: ") + avahi_strerror(avahi_client_errno(client)));
            return;
        }
    }
    avahi_entry_group_reset(m_group);
    for (;;) {
        const int result = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                         m_name.constData(), m_type.constData(), nullptr, nullptr,
                                                         m_port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            takeAlternativeName();
            continue;
        }
        if (result < 0) {
            console(QByteArray("Service advertisement failed: ") + avahi_strerror(result));
            return;
        }
        break;
    }
    const int committed = avahi_entry_group_commit(m_group);
    if (committed < 0)
        console(QByteArray("Service advertisement failed: ") + avahi_strerror(committed));
}
