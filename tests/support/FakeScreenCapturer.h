#pragma once

#include "Platform/ScreenCapturer.h"

#include <QList>

// A screen whose captures the test answers: each capture waits in `pending` until the test calls
// finish() (or fail()), which runs its completion on the main thread as the real backend would.
class FakeScreenCapturer : public ScreenCapturer
{
public:
    void capture(Completion done) override { m_pending.append(std::move(done)); }

    int pendingCount() const { return int(m_pending.size()); }
    // Answers the oldest capture with the image (or with no display, for nothing); whether the
    // completion stored it.
    bool finish(std::optional<QByteArray> png);
    void fail(std::exception_ptr error);

private:
    QList<Completion> m_pending;
};

// The bytes of a small valid PNG image, different for each seed.
QByteArray tinyPng(int seed = 0);
