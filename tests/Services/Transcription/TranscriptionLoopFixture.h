#pragma once

// The streaming loop of a transcription service on a fake engine, microphone and system audio,
// with a clock that only the test moves.
#include "Extensions/Error.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/FakePermissions.h"
#include "support/FakeSpeechEngine.h"
#include "support/ManualClock.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <gtest/gtest.h>

// The microphone carries a constant 0.25, the system audio 0.5: the decoder tells them apart by
// the newest sample of the slice it is given.
inline constexpr float micLevel = 0.25f;
inline constexpr float deviceLevel = 0.5f;

class TranscriptionLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each decode waits until the test lets it go, so that the test can lay out the audio of
        // the next turn while the loop is busy.
        engine.decoder = [this](const std::vector<float> &samples, const DecodingOptions &) {
            std::unique_lock lock(mutex);
            turns += samples.empty() ? '?' : samples.back() > 0.4f ? 'd' : samples.back() > 0.1f ? 'm' : 's';
            gate.wait(lock, [&] { return open || released >= turns.size(); });
            if (failing)
                throw Error(QStringLiteral("com.pallwyn.test"), 1, QStringLiteral("decoder broke"));
            return std::vector<TranscriptionResult>{TranscriptionResult{}};
        };
        auto initialized = std::async(std::launch::async, [this] { service.initialize("fake-model"); });
        processEventsUntil([&] { return initialized.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        initialized.get();
        ASSERT_FALSE(capture.startCapture().has_value());
    }

    void TearDown() override
    {
        openGate();
        service.stopStreaming();
        capture.stopCapture();
    }

    void start(AudioCaptureMode mode)
    {
        auto started = std::async(std::launch::async, [&] {
            service.startStreaming(std::nullopt, QStringLiteral("en"), &capture, mode);
        });
        processEventsUntil([&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        started.get();
    }

    // Each push arrives in one block, so the loop sees all of it or nothing.
    void pushDevice(double seconds, float level = deviceLevel)
    {
        audioSystem->pushBlock(std::vector<float>(static_cast<size_t>(seconds * 16000), level));
    }

    void pushMic(double seconds, float level = micLevel)
    {
        engine.recorder().push(std::vector<float>(static_cast<size_t>(seconds * 16000), level));
    }

    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        gate.notify_all();
    }

    void openGate()
    {
        std::lock_guard lock(mutex);
        open = true;
        gate.notify_all();
    }

    // The turns so far, once the loop has had time to take one more that it should not take.
    std::string turnsSoFar()
    {
        processEventsFor(50);
        std::lock_guard lock(mutex);
        return turns;
    }

    // Both sources hold new audio, the microphone at its usual level.
    char firstTurnInModeBothWithSystemAudioAt(float level)
    {
        openGate();
        start(AudioCaptureMode::both);
        pushDevice(1.5, level);
        pushMic(1.0);
        return waitForTurns(1).front();
    }

    std::string waitForTurns(size_t count)
    {
        processEventsUntil([&] {
            std::lock_guard lock(mutex);
            return turns.size() >= count;
        });
        processEventsFor(30); // a turn that should not come would come now
        std::lock_guard lock(mutex);
        return turns;
    }

    static TranscriptionService::LoopTiming shortWaits()
    {
        TranscriptionService::LoopTiming timing;
        timing.idleWait = std::chrono::milliseconds(1);
        timing.failureWait = std::chrono::milliseconds(1);
        return timing;
    }

    ManualClock clock;
    std::shared_ptr<FakeSpeechEngineFactory> factory = std::make_shared<FakeSpeechEngineFactory>();
    FakeSpeechEngine &engine = *factory->engine;
    TranscriptionService service{factory, std::make_shared<FakePermissions>(), nullptr, clock, shortWaits()};
    std::shared_ptr<FakeAudioSystem> audioSystem = std::make_shared<FakeAudioSystem>();
    SystemAudioCapture capture{audioSystem};
    std::mutex mutex;
    std::condition_variable gate;
    std::string turns;
    size_t released = 0;
    bool open = false;
    bool failing = false;
};
