#include "Services/Transcription/TranscriptionLoopFixture.h"
#include "support/TranscriptionServiceTestAccess.h"

#include <QMutex>
#include <gtest/gtest.h>

namespace {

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

// A quiet computer in mode both gets no pass while the person speaks, for as long as the session
// runs: its audio is cut back to the 30 seconds that a pass keeps whenever it holds half as much
// again, so that memory stays flat. The stream's times follow the cuts: the first sound after the
// quiet has its pass at once.
TEST_F(TranscriptionLoopTest, QuietSystemAudioOverManyMinutesStaysUnderItsBound)
{
    constexpr int64_t bound = TranscriptionService::quietSystemAudioLimit;
    openGate();
    start(AudioCaptureMode::both);
    for (int minute = 0; minute < 10; ++minute) {
        for (int seconds = 0; seconds < 60; seconds += 5) {
            pushDevice(5.0, 0.0f);
            pushMic(5.0);
        }
        ASSERT_TRUE(processEventsUntil([&] { return capture.sampleCount() <= bound; }))
            << "after " << minute + 1 << " minutes: " << capture.sampleCount() << " samples held";
    }
    const size_t quietTurns = waitForTurns(1).size();
    pushDevice(1.5);
    EXPECT_NE(waitForTurns(quietTurns + 1).back(), 'm') << "a pass over the system audio";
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
