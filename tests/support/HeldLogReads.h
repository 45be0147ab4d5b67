#pragma once

// The store's reading of the log, each of whose reads waits for an answer while a fanotify watch
// holds it, so that a test acts as an agent would at the very moment the reading reads.
#include "Services/Session/SessionStore.h"
#include "support/PermissionWatch.h"

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Before read number n (from 1) is let through, beforeRead(n) runs on another thread, as an agent
// would. False, with the reason in `noWatch`, when no such watch can be made here; the
// reading did not run then.
inline bool reloadWithReadsHeld(SessionStore &store, const QString &log, std::string &noWatch,
                                const std::function<void(int read)> &beforeRead)
{
    PermissionWatch watch(log, FAN_ACCESS_PERM);
    if (!watch.isWatching()) {
        noWatch = watch.error();
        return false;
    }
    std::atomic<bool> read = false;
    std::thread agent([&] {
        int reads = 0;
        watch.answerUntil(read, [&](int) { beforeRead(++reads); });
    });
    store.reloadNow();
    read = true;
    agent.join();
    return true;
}
