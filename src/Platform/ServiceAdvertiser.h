#pragma once

#include <QString>
#include <functional>
#include <memory>

// Publishes a network service (name, type, port) on the local network while advertising.
// Without a way to publish (no daemon, no bus) it logs one line and the caller works on.
class ServiceAdvertiser
{
public:
    virtual ~ServiceAdvertiser() = default;

    // Starts publishing; returns at once. When the name is taken on the network, the service is
    // published under an alternative name.
    virtual void advertise(const QString &name, const QString &type, quint16 port) = 0;

    // Stops publishing (nothing when not advertising).
    virtual void withdraw() = 0;
};

// Makes an advertiser; called on the thread that will advertise through it (the main thread).
using ServiceAdvertiserFactory = std::function<std::unique_ptr<ServiceAdvertiser>()>;
