// The streaming loop: which source gets the next pass, and the trimming of the system audio.
#include "Services/Transcription/TranscriptionService.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Platform/MicRecorder.h"
#include "Services/Audio/SystemAudioCapture.h"

#include <QLoggingCategory>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcTranscription)

namespace {

constexpr int samplesPerSecond = speechSampleRate;
constexpr double newAudioForTurn = 1.0;
constexpr float micSilenceThreshold = 0.3f;
constexpr int64_t deviceVoiceWindow = speechSampleRate; // one second
constexpr int64_t deviceVoiceStride = 32;
constexpr double deviceVoiceThreshold = 0.005;
constexpr int64_t deviceSamplesKept = 480000;

// Root mean square over every 32nd sample of [from, to): sqrt(sum of squares / count).
bool stretchVoiced(const std::vector<float> &samples, int64_t from, int64_t to)
{
    double sumOfSquares = 0;
    int64_t values = 0;
    for (int64_t i = from; i < to; i += deviceVoiceStride) {
        sumOfSquares += double(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
        ++values;
    }
    return values > 0 && std::sqrt(sumOfSquares / double(values)) > deviceVoiceThreshold;
}

// The newest second of the system audio holds sound.
bool deviceAudioVoiced(SystemAudioCapture &capture)
{
    bool voiced = false;
    capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) {
        const auto n = static_cast<int64_t>(samples.size());
        voiced = n >= deviceVoiceWindow && stretchVoiced(samples, n - deviceVoiceWindow, n);
    });
    return voiced;
}

// A second of the system audio from `from` (a position in its buffer) to its end holds sound.
bool deviceAudioVoicedFrom(SystemAudioCapture &capture, int64_t from)
{
    bool voiced = false;
    capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) {
        const auto to = static_cast<int64_t>(samples.size());
        for (int64_t second = std::max<int64_t>(from, 0); second < to && !voiced; second += deviceVoiceWindow)
            voiced = stretchVoiced(samples, second, std::min(second + deviceVoiceWindow, to));
    });
    return voiced;
}

// The buffer as it stood when the span was read: a cut by the capture's own bound during the pass
// moves nothing under it.
TranscriptionService::SampleBuffer deviceBuffer(SystemAudioCapture &capture, SystemAudioCapture::SampleSpan span)
{
    return {span.count, [&capture, span](int64_t from, int64_t to) {
                return capture.copySamples(from + span.removed, std::min(to, span.count) + span.removed);
            }};
}

TranscriptionService::SampleBuffer micBuffer(MicRecorder &recorder, int64_t sampleCount)
{
    return {sampleCount, [&recorder](int64_t from, int64_t to) { return recorder.copySamples(from, to); }};
}

void shiftWords(std::vector<WordTiming> &words, float seconds)
{
    for (WordTiming &word : words) {
        word.start -= seconds;
        word.end -= seconds;
    }
    std::erase_if(words, [](const WordTiming &word) { return word.start < 0; });
}

} // namespace

void TranscriptionService::shiftAfterTrim(StreamState &state, int64_t removed)
{
    state.trimOffset += removed;
    const float seconds = static_cast<float>(removed) / samplesPerSecond;
    state.lastAgreedSeconds = std::max(state.lastAgreedSeconds - seconds, 0.0f);
    state.lastPublishedPartialEnd = std::max(state.lastPublishedPartialEnd - seconds, 0.0f);
    shiftWords(state.prevAbsoluteWords, seconds);
    shiftWords(state.lastAgreedWords, seconds);
    qCInfo(lcTranscription, "[device] Trimmed %lld samples (%ss), total offset: %lld", static_cast<long long>(removed),
           qPrintable(QString::asprintf("%.1f", seconds)), static_cast<long long>(state.trimOffset));
}

void TranscriptionService::settleHandedBackText(StreamState &state)
{
    if (!state.lastPublishedPartial.isEmpty())
        state.lastAgreedSeconds = std::max(state.lastAgreedSeconds, state.lastPublishedPartialEnd);
    state.lastAgreedWords.clear();
    state.prevAbsoluteWords.clear();
    state.lastPublishedPartial.clear();
    state.consecutiveNoAdvance = 0;
    state.consecutiveNoWordResults = 0;
}

// One run of the loop: its sources, their stream states, when the microphone last had a turn and
// how the failing passes have been reported.
struct TranscriptionService::LoopRun {
    SpeechEngine &engine;
    MicRecorder &recorder;
    AudioCaptureMode mode;
    bool micByLoop; // the loop, not the system speech transcriber, transcribes the microphone
    StreamState micState{};
    StreamState deviceState{};
    // Where the system audio that the capture kept while no loop read it ends (a position counted
    // as the device state's positions are), when this loop goes on from the stream left behind;
    // 0 once no voiced second lies beyond the agreed point.
    int64_t keptAudioEnd = 0;
    // The capture's count of samples cut from its front that the device stream's times already
    // follow; none until the loop first reads the capture.
    std::optional<int64_t> deviceCutsFollowed;
    Clock::time_point lastMicTurn;
    // Failing passes are reported, but not more than once per interval.
    bool failureReported = false;
    Clock::time_point lastFailureReport{};
    int64_t unreportedFailures = 0;
};

// What the sources hold at the top of an iteration.
struct TranscriptionService::SourceLook {
    int64_t micSampleCount = 0;
    SourceReadiness readiness;
};

bool TranscriptionService::waitFor(std::chrono::milliseconds duration, std::stop_token stopToken)
{
    std::unique_lock lock(m_waitMutex);
    m_waitCondition.wait_for(lock, stopToken, duration, [] { return false; });
    return !stopToken.stop_requested();
}

void TranscriptionService::transcriptionLoop(std::shared_ptr<SpeechEngine> engine, std::stop_token stopToken,
                                             uint64_t generation)
{
    const AudioCaptureMode mode = configuredMode();
    LoopRun run{.engine = *engine,
                .recorder = engine->micRecorder(),
                .mode = mode,
                .micByLoop = mode != AudioCaptureMode::deviceOnly && m_micBackend == MicTranscriptionBackend::hushengine,
                .lastMicTurn = m_clock.now()};
    qCInfo(lcTranscription, "Transcription loop started (mode: %s)", qPrintable(rawValue(mode)));
    // A loop without system audio leaves the stream to the next one that reads it, the capture
    // going on meanwhile (the mode changed in the settings between two microphone changes).
    if (mode != AudioCaptureMode::micOnly)
        goOnFromDeviceStream(run);

    while (!stopToken.stop_requested()) {
        if (mode == AudioCaptureMode::micOnly)
            dropUnrecordedSystemAudio(nullptr);
        const SourceLook look = lookAtSources(run);
        const TranscriptionTurn turn = nextTranscriptionTurn(run.mode, look.readiness);
        if (turn != TranscriptionTurn::device)
            cutDeviceAudioNoPassNeeds(run);
        const bool goOn = turn == TranscriptionTurn::none ? waitFor(m_loopTiming.idleWait, stopToken)
                                                          : takeTurn(run, turn, look, stopToken);
        if (!goOn)
            break;
    }

    leaveDeviceStream(run);
    runOnMain(this, [this, generation] {
        if (stillCurrent(generation))
            setIsTranscribing(false);
    });
}

// Only a stopped loop ends, and the stop then hands back the text that the stream showed last.
void TranscriptionService::leaveDeviceStream(LoopRun &run)
{
    SystemAudioCapture *capture = m_systemAudioCapture;
    if (run.mode == AudioCaptureMode::micOnly || !capture)
        return;
    settleHandedBackText(run.deviceState);
    std::lock_guard lock(m_handoverMutex);
    m_deviceHandover = DeviceStreamHandover{capture, capture->samplesGeneration(), run.deviceCutsFollowed.value_or(0),
                                            std::move(run.deviceState)};
}

// What the capture takes in from now on is played while the session records only the microphone.
// An earlier such start already marked where that began.
void TranscriptionService::markSystemAudioUnrecorded()
{
    SystemAudioCapture *capture = m_lastSystemAudioCapture;
    if (!capture || !capture->isCapturing())
        return;
    std::lock_guard lock(m_handoverMutex);
    if (m_unrecordedSystemAudio && m_unrecordedSystemAudio->capture == capture
        && m_unrecordedSystemAudio->samplesGeneration == capture->samplesGeneration())
        return;
    const SystemAudioCapture::SampleSpan span = capture->sampleSpan();
    m_unrecordedSystemAudio = UnrecordedSystemAudio{capture, capture->samplesGeneration(), span.removed + span.count};
}

// While only the microphone is recorded, what the capture takes in is let go as it comes; at a
// start that records the system audio again (recordedAgainBy, whether or not it goes on to start a
// loop), once more and for the last time: what it takes in from then on is the session's again, kept
// should the microphone be out.
void TranscriptionService::dropUnrecordedSystemAudio(SystemAudioCapture *recordedAgainBy)
{
    std::lock_guard lock(m_handoverMutex);
    if (!m_unrecordedSystemAudio)
        return;
    const UnrecordedSystemAudio &unrecorded = *m_unrecordedSystemAudio;
    const bool sameRun = unrecorded.capture->samplesGeneration() == unrecorded.samplesGeneration;
    if (sameRun)
        unrecorded.capture->dropSamplesFrom(unrecorded.from);
    if (!recordedAgainBy)
        return;
    if (sameRun && recordedAgainBy == unrecorded.capture)
        qCInfo(lcTranscription, "[device] What was captured while only the microphone was recorded is let go");
    m_unrecordedSystemAudio.reset();
}

// The stream left behind, when its positions still count in the capture's samples; else none.
std::optional<TranscriptionService::DeviceStreamHandover> TranscriptionService::takeDeviceStream()
{
    std::optional<DeviceStreamHandover> handover;
    {
        std::lock_guard lock(m_handoverMutex);
        handover.swap(m_deviceHandover);
    }
    const SystemAudioCapture *capture = m_systemAudioCapture;
    if (!handover || !capture || handover->capture != capture
        || handover->samplesGeneration != capture->samplesGeneration())
        return std::nullopt;
    return handover;
}

// The system audio goes on from where the last loop left it. What the capture kept meanwhile is
// transcribed whatever the newest second holds: once the computer is quiet, no pass would come for it.
void TranscriptionService::goOnFromDeviceStream(LoopRun &run)
{
    std::optional<DeviceStreamHandover> left = takeDeviceStream();
    SystemAudioCapture *capture = m_systemAudioCapture;
    if (!left || !capture)
        return;
    qCInfo(lcTranscription, "[device] Going on from %ss, where the stream was left",
           qPrintable(QString::asprintf("%.1f", left->state.lastAgreedSeconds)));
    run.deviceState = std::move(left->state);
    run.deviceCutsFollowed = left->cutsFollowed;
    const SystemAudioCapture::SampleSpan span = capture->sampleSpan();
    followCaptureCuts(run, span.removed);
    run.keptAudioEnd = span.count + run.deviceState.trimOffset;
}

// Whatever cut the capture's front (a pass's trim, the capture's own bound while no loop read it, or
// during a pass), the stream's times follow it as they follow a trim.
void TranscriptionService::followCaptureCuts(LoopRun &run, int64_t removed)
{
    if (!run.deviceCutsFollowed)
        run.deviceCutsFollowed = removed;
    if (removed > *run.deviceCutsFollowed)
        shiftAfterTrim(run.deviceState, removed - *run.deviceCutsFollowed);
    run.deviceCutsFollowed = std::max(*run.deviceCutsFollowed, removed);
}

// No pass needs the system audio before its newest 30 seconds while it gets no turn: a quiet
// computer in mode both would otherwise fill memory for as long as the session runs. Audio kept
// through an outage is let go only as the passes work through it.
void TranscriptionService::cutDeviceAudioNoPassNeeds(LoopRun &run)
{
    SystemAudioCapture *capture = m_systemAudioCapture;
    if (run.mode == AudioCaptureMode::micOnly || !capture || !capture->isCapturing() || run.keptAudioEnd != 0)
        return;
    if (capture->sampleCount() < quietSystemAudioLimit)
        return;
    capture->trimSamples(deviceSamplesKept);
    followCaptureCuts(run, capture->sampleSpan().removed);
}

// Kept audio waits while a voiced second lies beyond the agreed point, in what was kept or in what
// came since: the computer may have played on while the passes worked through what was kept. Once
// none does, every word of it was confirmed or shown, and the newest second decides again.
bool TranscriptionService::keptAudioWaits(LoopRun &run, SystemAudioCapture &capture)
{
    if (run.keptAudioEnd == 0)
        return false;
    const auto agreedPoint = static_cast<int64_t>(run.deviceState.lastAgreedSeconds * samplesPerSecond);
    if (!deviceAudioVoicedFrom(capture, agreedPoint))
        run.keptAudioEnd = 0;
    return run.keptAudioEnd != 0;
}

// The cut keeps the newest 30 seconds, and while the passes have not yet worked through the kept
// audio, all from where the next pass's slice begins. What came after it is cut as any live audio.
int64_t TranscriptionService::deviceSamplesToKeep(const LoopRun &run, int64_t sampleCount)
{
    const auto agreedPoint = static_cast<int64_t>(run.deviceState.lastAgreedSeconds * samplesPerSecond);
    if (run.keptAudioEnd == 0 || agreedPoint >= run.keptAudioEnd - run.deviceState.trimOffset)
        return deviceSamplesKept;
    const float sliceStart = std::max(run.deviceState.lastAgreedSeconds - PassParameters{}.slicePaddingSeconds, 0.0f);
    return std::max(deviceSamplesKept, sampleCount - static_cast<int64_t>(sliceStart * samplesPerSecond));
}

// Only counts and the newest energy values and samples are read here: an idle iteration costs
// the same at any length of session. (After an outage, while kept audio waits, the samples past the
// agreed point are looked through up to the first voiced second.)
TranscriptionService::SourceLook TranscriptionService::lookAtSources(LoopRun &run) const
{
    SourceLook look;
    SourceReadiness &readiness = look.readiness;
    if (run.micByLoop) {
        look.micSampleCount = run.recorder.sampleCount();
        const double newSeconds = double(look.micSampleCount - run.micState.lastBufferSize) / samplesPerSecond;
        readiness.micHasNewAudio = newSeconds >= newAudioForTurn;
        if (readiness.micHasNewAudio) {
            const auto blocks = static_cast<size_t>(std::ceil(newSeconds * MicRecorder::energyBlocksPerSecond));
            readiness.micVoiced = run.engine.isVoiceDetected(run.recorder.recentEnergy(blocks),
                                                             static_cast<float>(newSeconds), micSilenceThreshold);
        }
    }
    readiness.micTurnDue = m_clock.now() - run.lastMicTurn >= m_loopTiming.micTurnInterval;
    SystemAudioCapture *capture = m_systemAudioCapture;
    if (run.mode != AudioCaptureMode::micOnly && capture && capture->isCapturing()) {
        const SystemAudioCapture::SampleSpan span = capture->sampleSpan();
        followCaptureCuts(run, span.removed);
        const int64_t unseen = span.count + run.deviceState.trimOffset - run.deviceState.lastBufferSize;
        readiness.deviceHasNewAudio = double(unseen) / samplesPerSecond >= newAudioForTurn;
        // Kept audio is looked at first, so that it is let go as soon as it is settled, also while
        // the computer goes on playing; the cut keeps only the newest 30 seconds again from then.
        readiness.deviceVoiced = run.mode == AudioCaptureMode::both && readiness.deviceHasNewAudio
                                 && (keptAudioWaits(run, *capture) || deviceAudioVoiced(*capture));
    }
    return look;
}

// Runs the turn's pass; false when the loop is to end. A failed pass is reported and the loop
// pauses before its next iteration.
bool TranscriptionService::takeTurn(LoopRun &run, TranscriptionTurn turn, const SourceLook &look,
                                    std::stop_token stopToken)
{
    const AudioSource source = turn == TranscriptionTurn::mic ? AudioSource::mic : AudioSource::device;
    try {
        if (source == AudioSource::mic)
            takeMicTurn(run, look.micSampleCount, stopToken);
        else
            takeDeviceTurn(run, stopToken);
        return true;
    } catch (const std::exception &error) {
        if (stopToken.stop_requested())
            return false;
        const auto *ours = dynamic_cast<const Error *>(&error);
        reportFailedPass(run, source, ours ? ours->localizedDescription() : QString::fromLocal8Bit(error.what()));
        return waitFor(m_loopTiming.failureWait, stopToken);
    }
}

void TranscriptionService::takeMicTurn(LoopRun &run, int64_t sampleCount, std::stop_token stopToken)
{
    if (run.mode == AudioCaptureMode::both)
        run.lastMicTurn = m_clock.now();
    transcribeStream(run.engine, micBuffer(run.recorder, sampleCount), run.micState, AudioSource::mic,
                     rawValue(AudioSource::mic), {}, stopToken);
}

// The pass over the system audio, then the cut of its buffer to the newest 30 seconds.
void TranscriptionService::takeDeviceTurn(LoopRun &run, std::stop_token stopToken)
{
    SystemAudioCapture *capture = m_systemAudioCapture;
    if (!capture || !capture->isCapturing())
        return;
    const SystemAudioCapture::SampleSpan span = capture->sampleSpan();
    if (span.count == 0)
        return;
    followCaptureCuts(run, span.removed);
    // The pass's position becomes absolute even when the pass fails: its audio counts as seen.
    struct AbsolutePosition {
        StreamState &state;
        ~AbsolutePosition() { state.lastBufferSize += state.trimOffset; }
    };
    {
        AbsolutePosition absolute{run.deviceState};
        transcribeStream(run.engine, deviceBuffer(*capture, span), run.deviceState, AudioSource::device,
                         rawValue(AudioSource::device), {}, stopToken);
    }
    const int64_t samplesToKeep = deviceSamplesToKeep(run, capture->sampleCount());
    if (capture->sampleCount() > samplesToKeep)
        capture->trimSamples(samplesToKeep);
    followCaptureCuts(run, capture->sampleSpan().removed);
}

void TranscriptionService::reportFailedPass(LoopRun &run, AudioSource source, const QString &reason) const
{
    ++run.unreportedFailures;
    const Clock::time_point now = m_clock.now();
    if (run.failureReported && now - run.lastFailureReport < m_loopTiming.failureLogInterval)
        return;
    qCWarning(lcTranscription, "[%s] Transcription pass failed (%lld times since the last report): %s",
              qPrintable(rawValue(source)), static_cast<long long>(run.unreportedFailures), qPrintable(reason));
    run.failureReported = true;
    run.lastFailureReport = now;
    run.unreportedFailures = 0;
}
