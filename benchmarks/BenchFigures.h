#pragma once

#include <QElapsedTimer>
#include <QString>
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

// The timestamp of the index-th event of a made-up session: one event a second from 10:00:00.
inline QString sampleTimestamp(int index)
{
    return QStringLiteral("2026-03-05T%1:%2:%3Z")
        .arg(10 + index / 3600, 2, 10, QLatin1Char('0'))
        .arg((index / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(index % 60, 2, 10, QLatin1Char('0'));
}
