#include "Platform/Linux/LinuxBootClock.h"

#include <ctime>

Clock::time_point LinuxBootClock::now() const
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::duration_cast<duration>(std::chrono::seconds(now.tv_sec) +
                                                             std::chrono::nanoseconds(now.tv_nsec)));
}

const LinuxBootClock &LinuxBootClock::shared()
{
    static const LinuxBootClock clock;
    return clock;
}
