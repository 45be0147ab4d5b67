#include "Platform/Pulse/PulseConnection.h"
#include "Platform/Pulse/PulseRecordStream.h"
#include "Extensions/Error.h"
#include "support/EventLoop.h"
#include "support/PulseDaemon.h"

#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {
std::vector<float> tone(double frequency, double seconds, int rate, float amplitude = 0.5f)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * frequency * double(i) / rate));
    return samples;
}
} // namespace

TEST(PulseRecordStreamTest, recordsWhatIsPlayedIntoTheMicrophone)
{
    auto connection = PulseConnection::shared();
    PulseRecordStream stream(connection, QStringLiteral("test mic"));
    std::mutex mutex;
    std::vector<float> recorded;
    stream.start(QStringLiteral("mic"), PulseRecordStream::Format{16000, 1}, [&](const float *data, size_t frames) {
        std::lock_guard<std::mutex> guard(mutex);
        recorded.insert(recorded.end(), data, data + frames);
    });
    EXPECT_TRUE(stream.isRunning());
    EXPECT_EQ(stream.deviceName(), QStringLiteral("mic"));

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeFloatWav(wav, tone(440, 1.0, 48000), 48000, 1));
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(wav, QStringLiteral("micsink")));
    const auto heardTheTone = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        float loudest = 0;
        for (float x : recorded)
            loudest = std::max(loudest, std::fabs(x));
        return recorded.size() > 12000u && loudest > 0.3f;
    };
    EXPECT_TRUE(processEventsUntil(heardTheTone)) << "most of the second of tone, at its level";
    stream.stop();
    EXPECT_FALSE(stream.isRunning());
}

TEST(PulseRecordStreamTest, stopEndsTheCallbacksAndReleasesTheStream)
{
    auto connection = PulseConnection::shared();
    std::atomic<int> calls{0};
    {
        PulseRecordStream stream(connection, QStringLiteral("short-lived"));
        stream.start(QString(), PulseRecordStream::Format{48000, 2}, [&](const float *, size_t) { ++calls; });
        ASSERT_TRUE(processEventsUntil([&] { return calls.load() > 0; }));
    }
    const int afterStop = calls.load();

    // A second stream on the same source and connection: by the time it has had a few blocks,
    // the ended stream would have had its own.
    std::atomic<int> witnessCalls{0};
    PulseRecordStream witness(connection, QStringLiteral("witness"));
    witness.start(QString(), PulseRecordStream::Format{48000, 2}, [&](const float *, size_t) { ++witnessCalls; });
    ASSERT_TRUE(processEventsUntil([&] { return witnessCalls.load() >= 5; }));
    EXPECT_EQ(calls.load(), afterStop);
    const QString outputs = PulseDaemonEnvironment::daemon().pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
    EXPECT_FALSE(outputs.contains(QStringLiteral("short-lived")));
}

TEST(PulseRecordStreamTest, unknownSourceThrowsAnError)
{
    PulseRecordStream stream(PulseConnection::shared(), QStringLiteral("nowhere"));
    EXPECT_THROW(stream.start(QStringLiteral("no-such-source"), PulseRecordStream::Format{}, [](const float *, size_t) {}),
                 Error);
    EXPECT_FALSE(stream.isRunning());
}
