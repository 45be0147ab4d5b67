#pragma once

#include "Extensions/Clock.h"

// A steady clock that, unlike the steady clock, goes on counting while the machine is suspended
// (the kernel's boot-time clock): for time-outs that must expire after a sleep as they would have
// without it. Its time points are comparable only with its own.
//
// Thread: now() may be called from any thread.
class LinuxBootClock final : public Clock
{
public:
    time_point now() const override;

    // The process-wide instance; lives for the whole run.
    static const LinuxBootClock &shared();
};
