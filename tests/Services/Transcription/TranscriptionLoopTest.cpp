#include "Extensions/Error.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/FakePermissions.h"
#include "support/FakeSpeechEngine.h"
#include "support/ManualClock.h"
#include "support/TranscriptionServiceTestAccess.h"

#include <QMutex>
#include <future>
#include <optional>
#include <thread>
#include <gtest/gtest.h>

namespace {

// The microphone carries a constant 0.25, the system audio 0.5: the decoder tells them apart by
// the newest sample of the slice it is given.
constexpr float micLevel = 0.25f;
constexpr float deviceLevel = 0.5f;

QMutex logMutex;
QStringList capturedLog;

void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&logMutex);
    if (QLatin1String(context.category) == QLatin1String("com.pallwyn.app.TranscriptionService"))
        capturedLog.append(message);
}

TEST(TranscriptionTurnTest, TheNextSourceFollowsTheModeAndWhatTheSourcesHold)
{
    // mic: new second, voiced, due; device: new second, voiced.
    struct Case {
        AudioCaptureMode mode;
        SourceReadiness sources;
        TranscriptionTurn turn;
    } cases[] = {
        {AudioCaptureMode::micOnly, {true, false, false, true, true}, TranscriptionTurn::mic},
        {AudioCaptureMode::micOnly, {false, false, true, true, true}, TranscriptionTurn::none},
        {AudioCaptureMode::deviceOnly, {true, true, true, true, false}, TranscriptionTurn::device}, // silent or not
        {AudioCaptureMode::deviceOnly, {true, true, true, false, false}, TranscriptionTurn::none},
        // Mode both: voiced system audio first; the microphone only when voiced and due.
        {AudioCaptureMode::both, {true, true, false, true, true}, TranscriptionTurn::device},
        {AudioCaptureMode::both, {true, false, true, true, true}, TranscriptionTurn::device},
        {AudioCaptureMode::both, {true, true, true, true, true}, TranscriptionTurn::mic},
        // Silent or not yet ready system audio leaves every new second of the microphone a turn.
        {AudioCaptureMode::both, {true, false, false, true, false}, TranscriptionTurn::mic},
        {AudioCaptureMode::both, {true, false, false, false, false}, TranscriptionTurn::mic},
        {AudioCaptureMode::both, {false, false, false, true, false}, TranscriptionTurn::none},
        // The system speech transcriber has the microphone: only voiced system audio.
        {AudioCaptureMode::both, {false, false, true, true, true}, TranscriptionTurn::device},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(nextTranscriptionTurn(cases[i].mode, cases[i].sources), cases[i].turn) << "case " << i;
}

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

TEST_F(TranscriptionLoopTest, VoicedSystemAudioHasTheTurnsAndTheMicrophoneOneEvery120Seconds)
{
    start(AudioCaptureMode::both);
    pushDevice(1.5);
    EXPECT_EQ(waitForTurns(1), "d");
    pushMic(1.0);
    pushDevice(1.0);
    release();
    EXPECT_EQ(waitForTurns(2), "dd");
    clock.advance(std::chrono::seconds(120));
    pushMic(1.0);
    pushDevice(1.0);
    release();
    EXPECT_EQ(waitForTurns(3), "ddm");
    // The microphone's turn left the system audio's new second for the next turn.
    release();
    EXPECT_EQ(waitForTurns(4), "ddmd");
    release();
    EXPECT_EQ(turnsSoFar(), "ddmd");
}

TEST_F(TranscriptionLoopTest, SilentSystemAudioLeavesTheTurnsToTheMicrophoneAndIsNotCut)
{
    openGate();
    start(AudioCaptureMode::both);
    pushDevice(31.0, 0.0f);
    EXPECT_EQ(turnsSoFar(), "");
    pushMic(1.0);
    EXPECT_EQ(waitForTurns(1), "m");
    pushMic(1.0);
    EXPECT_EQ(waitForTurns(2), "mm");
    EXPECT_EQ(capture.sampleCount(), 31 * 16000);
}

TEST_F(TranscriptionLoopTest, AQuietMicrophoneDoesNotInterruptVoicedSystemAudio)
{
    start(AudioCaptureMode::both);
    pushDevice(1.5);
    EXPECT_EQ(waitForTurns(1), "d");
    clock.advance(std::chrono::seconds(500));
    pushMic(1.0, 0.0f);
    pushDevice(1.0);
    release();
    EXPECT_EQ(waitForTurns(2), "dd");
    // Once the system audio has nothing new, the microphone gets its turn, voiced or not.
    release();
    EXPECT_EQ(waitForTurns(3), "dds");
}

TEST_F(TranscriptionLoopTest, DeviceOnlyTranscribesEverySecondAndKeepsTheNewest30Seconds)
{
    openGate();
    start(AudioCaptureMode::deviceOnly);
    pushDevice(30.0, 0.0f);
    EXPECT_EQ(waitForTurns(1), "s");
    EXPECT_EQ(capture.sampleCount(), 480000); // exactly 30 seconds are not cut
    pushDevice(1.5);
    EXPECT_EQ(waitForTurns(2).size(), 2u);
    processEventsUntil([&] { return capture.sampleCount() == 480000; });
    EXPECT_EQ(capture.sampleCount(), 480000);
    // Positions stay absolute across the cut: the next turn needs a whole new second.
    pushDevice(0.5);
    EXPECT_EQ(turnsSoFar().size(), 2u);
    pushDevice(0.5);
    EXPECT_EQ(waitForTurns(3).size(), 3u);
}

TEST_F(TranscriptionLoopTest, AMicrophonePassCopiesOnlyItsSliceOfALongRecording)
{
    openGate();
    start(AudioCaptureMode::micOnly);
    pushMic(100.0);
    waitForTurns(1);
    ASSERT_FALSE(engine.calls().empty());
    EXPECT_EQ(engine.calls().front().sampleCount, 15u * 16000);
    // Idle iterations after the pass read neither samples nor energy: the only copy was the slice.
    processEventsFor(50);
    EXPECT_EQ(engine.recorder().copiedSamples.load(), 15 * 16000);
    const int64_t energyRead = engine.recorder().readEnergyValues.load();
    processEventsFor(50);
    EXPECT_EQ(engine.recorder().readEnergyValues.load(), energyRead);
}

// The system-audio voice test is a root mean square, sqrt(sum of squares / count): a steady level
// of 0.01 is voiced and keeps the turn from the microphone, a level of 0.004 is not.
TEST_F(TranscriptionLoopTest, SystemAudioIsVoicedAboveARootMeanSquareOf0005)
{
    EXPECT_EQ(firstTurnInModeBothWithSystemAudioAt(0.01f), 's');
}

TEST_F(TranscriptionLoopTest, SystemAudioBelowARootMeanSquareOf0005LeavesTheTurnToTheMicrophone)
{
    EXPECT_EQ(firstTurnInModeBothWithSystemAudioAt(0.004f), 'm');
    EXPECT_EQ(turnsSoFar().find('s'), std::string::npos);
}

TEST_F(TranscriptionLoopTest, FailingPassesAreReportedAtMostOncePerIntervalAndTheStreamGoesOn)
{
    qInstallMessageHandler(captureLog);
    openGate();
    failing = true;
    start(AudioCaptureMode::micOnly);
    for (int i = 0; i < 5; ++i) {
        pushMic(1.0);
        waitForTurns(static_cast<size_t>(i + 1));
    }
    clock.advance(std::chrono::seconds(31));
    pushMic(1.0);
    waitForTurns(6);
    qInstallMessageHandler(nullptr);
    QStringList failures;
    {
        QMutexLocker lock(&logMutex);
        for (const QString &line : capturedLog)
            if (line.contains("Transcription pass failed"))
                failures.append(line);
    }
    ASSERT_EQ(failures.size(), 2) << failures.join('\n').toStdString();
    EXPECT_EQ(failures[0], "[mic] Transcription pass failed (1 times since the last report): decoder broke");
    EXPECT_EQ(failures[1], "[mic] Transcription pass failed (5 times since the last report): decoder broke");
    EXPECT_TRUE(service.isTranscribing());
}

// Speech heard the same way by every pass: one word in each half second of a source's audio,
// spoken in its first 0.4 seconds. The engine reports, as a real one does, the words that lie whole
// in the audio it is given from the clip point on, and only where that audio is not silent.
class StreamRestartTest : public TranscriptionLoopTest
{
protected:
    static constexpr int sampleRate = 16000;
    inline static const QStringList spoken = QStringLiteral(
        "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
        "quebec romeo sierra tango uniform victor whiskey xray").split(' ');
    static float wordStart(qsizetype index) { return 0.5f * float(index) + 0.05f; }
    static float wordEnd(qsizetype index) { return 0.5f * float(index) + 0.45f; }

    // Where in its source's audio a decode begins: its slice's place and the clip point, in seconds.
    static double decodeStart(const DecodingOptions &options)
    {
        return double(options.streamPosition->firstSample) / sampleRate + double(options.clipTimestamps.front());
    }

    void SetUp() override
    {
        TranscriptionLoopTest::SetUp();
        engine.decoder = [this](const std::vector<float> &samples, const DecodingOptions &options) {
            std::lock_guard lock(mutex);
            ++decodes;
            if (hearingNothing)
                return std::vector<TranscriptionResult>{};
            const double sliceStart = double(options.streamPosition->firstSample) / sampleRate;
            const double sliceEnd = sliceStart + double(samples.size()) / sampleRate;
            TranscriptionResult heard;
            for (qsizetype i = 0; i < spoken.size(); ++i)
                if (wordStart(i) >= decodeStart(options) - 0.001 && wordEnd(i) <= sliceEnd
                    && voicedAt(samples, (wordStart(i) + wordEnd(i)) / 2 - sliceStart))
                    heard.words.push_back(fakeWord(spoken[i], float(wordStart(i) - sliceStart),
                                                   float(wordEnd(i) - sliceStart)));
            return std::vector<TranscriptionResult>{heard};
        };
        service.setOnConfirmedSegment([this](const QString &text, double, AudioSource) {
            {
                std::lock_guard lock(mutex);
                recorded += text.split(' ');
            }
            if (holdNextConfirmation.exchange(false))
                holdUntilTheStopTakesTheLoop();
        });
    }

    static bool voicedAt(const std::vector<float> &slice, double seconds)
    {
        const auto index = static_cast<size_t>(seconds * sampleRate);
        return index < slice.size() && slice[index] > 0.1f;
    }

    // Keeps a pass between its confirmation and the text it then shows, until the stop has begun
    // ending the loop: a stop that reads the pending texts first has read them by then.
    void holdUntilTheStopTakesTheLoop()
    {
        confirmationHeld = true;
        while (service.hasTranscriptionTask())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Plays `seconds` seconds of speech into a source, each second heard by a pass of its own.
    void hear(AudioSource source, int seconds)
    {
        for (int second = 0; second < seconds; ++second)
            hearAtOnce(source, 1.0);
    }

    // Plays speech (or, at level 0, silence) into a source in one block, heard by one pass.
    void hearAtOnce(AudioSource source, double seconds, std::optional<float> level = std::nullopt)
    {
        const int before = decodesSoFar();
        source == AudioSource::device ? pushDevice(seconds, level.value_or(deviceLevel))
                                      : pushMic(seconds, level.value_or(micLevel));
        ASSERT_TRUE(processEventsUntil([&] { return decodesSoFar() > before; }));
    }

    // One second more, in which the engine hears nothing: once it is given, the pass before it has
    // ended. Then the stop, whose handed-back texts are written as the application writes them.
    void stopAfterTheLastPass(AudioSource source)
    {
        hearingNothing = true;
        hear(source, 1);
        hearingNothing = false;
        processPostedEvents();
        stopAndWriteWhatIsHandedBack();
    }

    // A capture started afresh and nothing recorded: each case of a table begins as the first did.
    void beginAnew()
    {
        capture.stopCapture();
        ASSERT_FALSE(capture.startCapture().has_value());
        std::lock_guard lock(mutex);
        recorded.clear();
    }

    void stopAndWriteWhatIsHandedBack()
    {
        for (const TranscriptionService::UnconfirmedItem &item : service.stopStreaming()) {
            std::lock_guard lock(mutex);
            recorded += item.text.split(' ');
        }
    }

    int decodesSoFar()
    {
        std::lock_guard lock(mutex);
        return decodes;
    }

    QStringList recordedSoFar()
    {
        std::lock_guard lock(mutex);
        return recorded;
    }

    int decodes = 0;
    std::atomic<bool> hearingNothing{false};
    std::atomic<bool> holdNextConfirmation{false};
    std::atomic<bool> confirmationHeld{false};
    QStringList recorded;
};

// The switch to another microphone stops streaming, writes what was not confirmed and starts again
// with the system audio still being captured: its stream goes on after the text written. So it does
// when the capture mode was changed in the settings meanwhile and a restart in mode mic, which does
// not read the system audio, came between.
TEST_F(StreamRestartTest, AfterARestartInModeBothTheSystemAudioGoesOnAfterWhatWasWritten)
{
    for (const bool restartInModeMicBetween : {false, true}) {
        SCOPED_TRACE(restartInModeMicBetween ? "with a restart in mode mic between" : "directly");
        ASSERT_NO_FATAL_FAILURE(beginAnew());
        start(AudioCaptureMode::both);
        hear(AudioSource::device, 6);
        stopAfterTheLastPass(AudioSource::device);
        const QStringList beforeRestart = recordedSoFar();
        ASSERT_FALSE(beforeRestart.isEmpty());
        const qsizetype lastWritten = spoken.indexOf(beforeRestart.last());
        ASSERT_EQ(beforeRestart, spoken.first(lastWritten + 1));
        if (restartInModeMicBetween) {
            start(AudioCaptureMode::micOnly);
            pushDevice(1.0);
            service.stopStreaming();
        }
        const size_t decodesBefore = engine.calls().size();

        start(AudioCaptureMode::both);
        hear(AudioSource::device, 4);
        stopAfterTheLastPass(AudioSource::device);

        const std::vector<FakeSpeechEngine::Call> calls = engine.calls();
        ASSERT_GT(calls.size(), decodesBefore);
        const double restartedAt = decodeStart(calls[decodesBefore].options);
        EXPECT_GT(restartedAt, wordStart(lastWritten)) << "the written words are not decoded again";
        EXPECT_LE(restartedAt, wordStart(lastWritten + 1)) << "nothing after them is skipped";
        // Every word once, in the order spoken, with the words after the restart.
        const QStringList all = recordedSoFar();
        EXPECT_EQ(all.join(' ').toStdString(),
                  spoken.first(std::min(all.size(), spoken.size())).join(' ').toStdString());
        EXPECT_GT(all.size(), beforeRestart.size() + 4);
    }
}

// A pass that was past its decode when the stop came shows its text after all: that text is
// handed back, not the older one still shown, and the stream that goes on after the restart begins
// after it, not after less. The held pass confirms as many words as it adds (each earlier pass
// heard a second), or more (one earlier pass heard three seconds at once, and the older text shown
// holds words that the held pass confirms).
TEST_F(StreamRestartTest, APassThatEndsDuringTheStopLosesNoWordsAcrossARestart)
{
    const std::vector<double> cases[] = {{1.0, 1.0, 1.0, 1.0}, {3.0}};
    for (const std::vector<double> &passesBeforeTheStop : cases) {
        SCOPED_TRACE(passesBeforeTheStop.size() == 1 ? "one pass of three seconds before" : "a pass a second");
        ASSERT_NO_FATAL_FAILURE(beginAnew());
        start(AudioCaptureMode::both);
        for (const double seconds : passesBeforeTheStop)
            hearAtOnce(AudioSource::device, seconds);
        holdNextConfirmation = true;
        pushDevice(1.0);
        ASSERT_TRUE(processEventsUntil([&] { return confirmationHeld.load(); }));
        stopAndWriteWhatIsHandedBack();
        confirmationHeld = false;
        const qsizetype beforeRestart = recordedSoFar().size();

        start(AudioCaptureMode::both);
        hear(AudioSource::device, 4);
        stopAfterTheLastPass(AudioSource::device);

        const QStringList all = recordedSoFar();
        EXPECT_EQ(all.join(' ').toStdString(),
                  spoken.first(std::min(all.size(), spoken.size())).join(' ').toStdString());
        EXPECT_GT(all.size(), beforeRestart + 4);
    }
}

// The microphone is gone for a while: the switch has stopped streaming and every start fails,
// while the capture keeps what the computer plays. By the time a start succeeds the computer is
// quiet, so the newest second is silent; what was kept is transcribed all the same, each word once,
// also when the capture kept more than the 30 seconds that a cut leaves.
TEST_F(StreamRestartTest, KeptSystemAudioIsTranscribedAfterAnOutageWithTheNewestSecondSilent)
{
    constexpr double speechKept = 8.0;
    for (const double silenceKept : {2.0, 25.0}) {
        SCOPED_TRACE(silenceKept);
        ASSERT_NO_FATAL_FAILURE(beginAnew());
        start(AudioCaptureMode::both);
        hear(AudioSource::device, 2);
        stopAfterTheLastPass(AudioSource::device); // three seconds in all

        engine.recorder().startError = QStringLiteral("No microphone is connected.");
        EXPECT_THROW(start(AudioCaptureMode::both), Error);
        pushDevice(speechKept);
        pushDevice(silenceKept, 0.0f);
        EXPECT_THROW(start(AudioCaptureMode::both), Error);
        engine.recorder().startError.reset();
        start(AudioCaptureMode::both);

        // The computer stays quiet: only silence comes, a second at a time.
        const qsizetype wordsPlayed = qsizetype(2 * (3.0 + speechKept));
        for (int second = 0; second < 40 && recordedSoFar().size() < wordsPlayed; ++second)
            ASSERT_NO_FATAL_FAILURE(hearAtOnce(AudioSource::device, 1.0, 0.0f)) << "no pass after " << second << " s";
        EXPECT_EQ(recordedSoFar(), spoken.first(wordsPlayed)) << "confirmed before the stop";
        stopAndWriteWhatIsHandedBack();
        EXPECT_EQ(recordedSoFar(), spoken.first(wordsPlayed));
    }
}

// A stream's positions count in its capture's samples, or in the microphone's recording: a capture
// started again, and the microphone after any restart, begin anew.
TEST_F(StreamRestartTest, ANewCaptureOrTheMicrophoneStartsItsStreamAnewAfterARestart)
{
    struct Case {
        AudioCaptureMode mode;
        AudioSource source;
        bool captureStartedAgain;
    } cases[] = {
        {AudioCaptureMode::both, AudioSource::device, true},
        {AudioCaptureMode::micOnly, AudioSource::mic, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        start(c.mode);
        hear(c.source, 4);
        stopAfterTheLastPass(c.source);
        if (c.captureStartedAgain) {
            capture.stopCapture();
            ASSERT_FALSE(capture.startCapture().has_value());
        }
        const size_t decodesBefore = engine.calls().size();
        start(c.mode);
        hear(c.source, 1);
        const std::vector<FakeSpeechEngine::Call> calls = engine.calls();
        ASSERT_GT(calls.size(), decodesBefore);
        EXPECT_EQ(decodeStart(calls[decodesBefore].options), 0.0);
        stopAfterTheLastPass(c.source);
    }
}

TEST(TranscriptionTrimTest, ACutShiftsTheAgreedPointAndDropsWordsThatFallBeforeTheBuffer)
{
    TranscriptionService::StreamState state;
    state.lastAgreedSeconds = 1.5f;
    state.lastPublishedPartialEnd = 3.2f;
    state.prevAbsoluteWords = {fakeWord("gone", 1.0f, 1.8f), fakeWord("kept", 2.0f, 2.5f)};
    state.lastAgreedWords = {fakeWord("early", 1.9f, 2.1f), fakeWord("late", 3.0f, 3.2f)};
    qInstallMessageHandler(captureLog);
    TranscriptionServiceTestAccess::shiftAfterTrim(state, 32000);
    TranscriptionService::StreamState barelyCut;
    TranscriptionServiceTestAccess::shiftAfterTrim(barelyCut, 1);
    qInstallMessageHandler(nullptr);
    {
        QMutexLocker lock(&logMutex);
        EXPECT_TRUE(capturedLog.contains("[device] Trimmed 32000 samples (2.0s), total offset: 32000"));
        EXPECT_TRUE(capturedLog.contains("[device] Trimmed 1 samples (0.0s), total offset: 1"));
    }
    EXPECT_EQ(state.trimOffset, 32000);
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 0.0f);
    EXPECT_FLOAT_EQ(state.lastPublishedPartialEnd, 1.2f); // where the shown text ends moves with its words
    ASSERT_EQ(state.prevAbsoluteWords.size(), 1u);
    EXPECT_FLOAT_EQ(state.prevAbsoluteWords[0].start, 0.0f);
    ASSERT_EQ(state.lastAgreedWords.size(), 1u);
    EXPECT_EQ(state.lastAgreedWords[0].word, " late");
    EXPECT_FLOAT_EQ(state.lastAgreedWords[0].start, 1.0f);
}

} // namespace
