#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// What the benchmark programs share: one JSON line per figure, {"figure":NAME,"events":N,"ms":VALUE},
// and the timing of a piece of work.

inline void printFigure(const char *name, long long events, double ms)
{
    std::printf("{\"figure\":\"%s\",\"events\":%lld,\"ms\":%.4f}\n", name, events, ms);
    std::fflush(stdout);
}

inline double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The value below which the given share of the values lie (0.5: the median).
inline double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}
