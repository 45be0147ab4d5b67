// Streaming stopped and started again while the sources go on: a microphone switch, a stop that
// meets the end of a pass, an outage of the only microphone. Every word is written once.
#include "Services/Transcription/TranscriptionLoopFixture.h"

#include <QStringList>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

namespace {

// Speech heard the same way by every pass: one word in each half second of a source's audio,
// spoken in its first 0.4 seconds. The engine reports, as a real one does, the words that lie whole
// in the audio it is given from the clip point on, and only where that audio is not silent.
class StreamRestartTest : public TranscriptionLoopTest
{
protected:
    static constexpr int sampleRate = 16000;
    // Four minutes of speech: 24 names, then numbered words.
    inline static const QStringList spoken = [] {
        QStringList words = QStringLiteral(
            "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
            "quebec romeo sierra tango uniform victor whiskey xray").split(' ');
        for (qsizetype index = words.size(); index < 480; ++index)
            words.append(QStringLiteral("w%1").arg(index));
        return words;
    }();
    static float wordStart(qsizetype index) { return 0.5f * float(index) + 0.05f; }
    static float wordEnd(qsizetype index) { return 0.5f * float(index) + 0.45f; }

    // The words said in a source's audio that is, in turn, speech and silence for the seconds given,
    // beginning with speech.
    static QStringList wordsSaidIn(const std::vector<double> &speechThenSilence)
    {
        QStringList words;
        double from = 0;
        for (size_t stretch = 0; stretch < speechThenSilence.size(); ++stretch) {
            const double to = from + speechThenSilence[stretch];
            for (qsizetype index = 0; stretch % 2 == 0 && index < spoken.size(); ++index)
                if (wordStart(index) >= from && wordEnd(index) <= to)
                    words.append(spoken[index]);
            from = to;
        }
        return words;
    }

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
            if (std::find(samples.begin(), samples.end(), playedWhileOnlyTheMicrophoneIsRecorded) != samples.end())
                ++decodesOfUnrecordedAudio;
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

    // Three seconds of speech recorded in mode both, then the only microphone goes: every start
    // fails while the capture keeps what the computer plays (speech and silence in turn, the
    // seconds given), until it is back and a start succeeds.
    void keepThroughAnOutage(const std::vector<double> &speechThenSilence)
    {
        ASSERT_NO_FATAL_FAILURE(beginAnew());
        start(AudioCaptureMode::both);
        hear(AudioSource::device, 2);
        stopAfterTheLastPass(AudioSource::device);
        recordedAtTheOutage = recordedSoFar();

        engine.recorder().startError = QStringLiteral("No microphone is connected.");
        EXPECT_THROW(start(AudioCaptureMode::both), Error);
        for (size_t stretch = 0; stretch < speechThenSilence.size(); ++stretch)
            pushDevice(speechThenSilence[stretch], stretch % 2 == 0 ? deviceLevel : 0.0f);
        EXPECT_THROW(start(AudioCaptureMode::both), Error);
        heldAtTheReplug = capture.sampleSpan();
        engine.recorder().startError.reset();
        start(AudioCaptureMode::both);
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

    // The level of what the computer plays while a restart records only the microphone.
    static constexpr float playedWhileOnlyTheMicrophoneIsRecorded = 0.75f;

    int decodes = 0;
    int decodesOfUnrecordedAudio = 0;
    SystemAudioCapture::SampleSpan heldAtTheReplug;
    QStringList recordedAtTheOutage;
    std::atomic<bool> hearingNothing{false};
    std::atomic<bool> holdNextConfirmation{false};
    std::atomic<bool> confirmationHeld{false};
    QStringList recorded;
};

// The switch to another microphone stops streaming, writes what was not confirmed and starts again
// with the system audio still being captured: its stream goes on after the text written. So it does
// when the capture mode was changed in the settings meanwhile and a restart in mode mic, which does
// not read the system audio, came between; what the computer played while only the microphone was
// recorded is never heard: the stream goes on as if it had not been played.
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
            pushDevice(5.0, playedWhileOnlyTheMicrophoneIsRecorded);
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
        std::lock_guard lock(mutex);
        EXPECT_EQ(decodesOfUnrecordedAudio, 0) << "what was played while only the microphone was recorded was heard";
    }
}

// The first start in mode both failed (the microphone out), so that no stream of the system audio was
// ever left behind; the session then recorded only the microphone. What the computer played while
// the start in mode both was meant is heard once a start records the system audio again; what it
// played while only the microphone was recorded is let go as it comes, never kept nor heard.
TEST_F(StreamRestartTest, WithoutAStreamLeftBehindTheAudioOfModeMicIsNeitherKeptNorHeard)
{
    ASSERT_NO_FATAL_FAILURE(beginAnew());
    engine.recorder().startError = QStringLiteral("No microphone is connected.");
    EXPECT_THROW(start(AudioCaptureMode::both), Error);
    pushDevice(3.0);
    engine.recorder().startError.reset();
    start(AudioCaptureMode::micOnly);
    pushDevice(5.0, playedWhileOnlyTheMicrophoneIsRecorded);
    EXPECT_TRUE(processEventsUntil([&] { return capture.sampleCount() == 3 * sampleRate; }))
        << capture.sampleCount() << " samples held while only the microphone is recorded";
    service.stopStreaming();

    start(AudioCaptureMode::both);
    hear(AudioSource::device, 3);
    stopAfterTheLastPass(AudioSource::device);
    const QStringList all = recordedSoFar();
    EXPECT_EQ(all.join(' ').toStdString(), spoken.first(std::min(all.size(), spoken.size())).join(' ').toStdString());
    EXPECT_GE(all.size(), 10) << "what was played before it, and after";
    std::lock_guard lock(mutex);
    EXPECT_EQ(decodesOfUnrecordedAudio, 0) << "what was played while only the microphone was recorded was heard";
}

// The only microphone drops out for a moment, again and again (a loose plug), and is back before
// the device list settles: each time its recording is opened again on the same device while the
// streaming goes on as it stands, so that the words recorded are those recorded without the drops,
// each once and in order. A streaming stopped meanwhile is not reopened.
TEST_F(StreamRestartTest, AMicrophoneBackFromADropOutIsRecordedOnWhereItWas)
{
    for (const AudioCaptureMode mode : {AudioCaptureMode::micOnly, AudioCaptureMode::both}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        QStringList withoutDrops;
        for (const bool dropping : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(beginAnew());
            start(mode);
            const int startsBefore = engine.recorder().starts;
            for (int second = 0; second < 6; ++second) {
                ASSERT_NO_FATAL_FAILURE(hearAtOnce(AudioSource::mic, 1.0));
                if (dropping) {
                    engine.recorder().endOnItsOwn();
                    ASSERT_TRUE(service.reopenMicrophone(service.streamingGeneration())) << second;
                }
            }
            hear(AudioSource::mic, 2);
            const uint64_t stopped = service.streamingGeneration();
            stopAfterTheLastPass(AudioSource::mic);
            if (!dropping) {
                withoutDrops = recordedSoFar();
                EXPECT_GE(withoutDrops.size(), 12) << withoutDrops.join(' ').toStdString();
                continue;
            }
            EXPECT_EQ(recordedSoFar().join(' ').toStdString(), withoutDrops.join(' ').toStdString());
            EXPECT_EQ(engine.recorder().starts, startsBefore) << "the recording is not started anew";
            EXPECT_FALSE(service.reopenMicrophone(stopped));
        }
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
// quiet, so the newest second is silent; what was kept is transcribed all the same, each word once:
// also when the capture kept more than the 30 seconds that a cut leaves, and with what the computer
// played after the start, past a long pause.
TEST_F(StreamRestartTest, KeptSystemAudioIsTranscribedAfterAnOutageWithTheNewestSecondSilent)
{
    struct Case {
        const char *name;
        std::vector<double> keptSpeechThenSilence; // seconds, while the microphone is out
        double speechAfterTheStart;                // seconds, in one block, before the quiet
    } cases[] = {
        {"speech, then a short pause", {8.0, 2.0}, 0.0},
        {"speech, then more silence than a cut leaves", {8.0, 25.0}, 0.0},
        {"speech after the start, past a long pause", {8.0, 25.0}, 4.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(keepThroughAnOutage(c.keptSpeechThenSilence));
        if (c.speechAfterTheStart > 0) {
            ASSERT_NO_FATAL_FAILURE(hearAtOnce(AudioSource::device, c.speechAfterTheStart));
        }

        std::vector<double> played = c.keptSpeechThenSilence;
        played.front() += 3.0;
        if (c.speechAfterTheStart > 0)
            played.push_back(c.speechAfterTheStart);
        const QStringList said = wordsSaidIn(played);
        // The computer stays quiet: only silence comes, a second at a time.
        for (int second = 0; second < 120 && recordedSoFar().size() < said.size(); ++second)
            ASSERT_NO_FATAL_FAILURE(hearAtOnce(AudioSource::device, 1.0, 0.0f)) << "no pass after " << second << " s";
        EXPECT_EQ(recordedSoFar().join(' ').toStdString(), said.join(' ').toStdString()) << "confirmed before the stop";
        stopAndWriteWhatIsHandedBack();
        EXPECT_EQ(recordedSoFar().join(' ').toStdString(), said.join(' ').toStdString());
    }
}

// An outage longer than the capture holds anything: the oldest of what the computer played meanwhile
// is let go unheard, and the rest is transcribed after the replug with its times right, each word
// once.
TEST_F(StreamRestartTest, KeptSystemAudioBeyondWhatTheCaptureHoldsLosesOnlyTheOldest)
{
    const std::vector<double> keptSpeechThenSilence{2.0, 186.0, 6.0, 2.0};
    ASSERT_NO_FATAL_FAILURE(keepThroughAnOutage(keptSpeechThenSilence));
    ASSERT_LE(heldAtTheReplug.count, SystemAudioCapture::maximumHeldSamples);
    const double letGo = double(heldAtTheReplug.removed) / sampleRate;
    ASSERT_GT(letGo, 5.0);
    QStringList said = recordedAtTheOutage;
    std::vector<double> played = keptSpeechThenSilence;
    played.insert(played.begin(), {3.0, 0.0});
    for (const QString &word : wordsSaidIn(played))
        if (wordStart(spoken.indexOf(word)) >= letGo)
            said.append(word);
    for (int second = 0; second < 120 && recordedSoFar().size() < said.size(); ++second)
        ASSERT_NO_FATAL_FAILURE(hearAtOnce(AudioSource::device, 1.0, 0.0f)) << "no pass after " << second << " s";
    EXPECT_EQ(recordedSoFar().join(' ').toStdString(), said.join(' ').toStdString()) << "confirmed before the stop";
    stopAndWriteWhatIsHandedBack();
    EXPECT_EQ(recordedSoFar().join(' ').toStdString(), said.join(' ').toStdString());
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

} // namespace
