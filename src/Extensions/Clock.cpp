#include "Extensions/Clock.h"

namespace {

class SteadyClock final : public Clock
{
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

Clock &Clock::steady()
{
    static SteadyClock clock;
    return clock;
}
