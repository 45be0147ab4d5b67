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

enum class Turn { none, mic, device };

int64_t deviceSampleCount(SystemAudioCapture &capture)
{
    return capture.sampleCount();
}

// Root mean square over every 32nd sample of the newest second: sqrt(sum of squares / count).
bool deviceAudioVoiced(SystemAudioCapture &capture)
{
    bool voiced = false;
    capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) {
        const auto n = static_cast<int64_t>(samples.size());
        if (n < deviceVoiceWindow)
            return;
        double sumOfSquares = 0;
        int64_t values = 0;
        for (int64_t i = n - deviceVoiceWindow; i < n; i += deviceVoiceStride) {
            sumOfSquares += double(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
            ++values;
        }
        voiced = std::sqrt(sumOfSquares / double(values)) > deviceVoiceThreshold;
    });
    return voiced;
}

TranscriptionService::SampleBuffer deviceBuffer(SystemAudioCapture &capture, int64_t sampleCount)
{
    return {sampleCount, [&capture](int64_t from, int64_t to) {
                std::vector<float> copy;
                capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) {
                    to = std::min<int64_t>(to, static_cast<int64_t>(samples.size()));
                    if (from < to)
                        copy.assign(samples.begin() + from, samples.begin() + to);
                });
                return copy;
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
    shiftWords(state.prevAbsoluteWords, seconds);
    shiftWords(state.lastAgreedWords, seconds);
    qCInfo(lcTranscription, "[device] Trimmed %lld samples (%ss), total offset: %lld", static_cast<long long>(removed),
           qPrintable(QString::asprintf("%.1f", seconds)), static_cast<long long>(state.trimOffset));
}

namespace {

// Failing passes are reported, but not more than once per interval.
class FailureReport
{
public:
    explicit FailureReport(double interval) : m_interval(interval) {}

    void failed(double now, const QString &label, const QString &reason)
    {
        ++m_unreported;
        if (m_reported && now - m_lastReport < m_interval)
            return;
        qCWarning(lcTranscription, "[%s] Transcription pass failed (%lld times since the last report): %s",
                  qPrintable(label), static_cast<long long>(m_unreported), qPrintable(reason));
        m_reported = true;
        m_lastReport = now;
        m_unreported = 0;
    }

private:
    double m_interval;
    bool m_reported = false;
    double m_lastReport = 0;
    int64_t m_unreported = 0;
};

} // namespace

bool TranscriptionService::waitFor(std::chrono::milliseconds duration, std::stop_token stopToken)
{
    std::unique_lock lock(m_waitMutex);
    m_waitCondition.wait_for(lock, stopToken, duration, [] { return false; });
    return !stopToken.stop_requested();
}

void TranscriptionService::transcriptionLoop(std::shared_ptr<SpeechEngine> engine, std::stop_token stopToken,
                                             uint64_t generation)
{
    MicRecorder &recorder = engine->micRecorder();
    const AudioCaptureMode mode = configuredMode();
    const MicTranscriptionBackend backend = m_micBackend;
    const bool micByLoop = mode != AudioCaptureMode::deviceOnly && backend == MicTranscriptionBackend::hushengine;
    StreamState micState;
    StreamState deviceState;
    FailureReport failures(m_loopTiming.failureLogIntervalSeconds);
    qCInfo(lcTranscription, "Transcription loop started (mode: %s)", qPrintable(rawValue(mode)));
    double lastMicTurn = m_loopTiming.now();

    while (!stopToken.stop_requested()) {
        // What each source holds that no pass has seen. Only counts and the newest energy values
        // are read here: an idle iteration costs the same at any length of session.
        int64_t micCount = 0;
        double micNewSeconds = 0;
        if (micByLoop) {
            micCount = recorder.sampleCount();
            micNewSeconds = double(micCount - micState.lastBufferSize) / samplesPerSecond;
        }
        SystemAudioCapture *capture = m_systemAudioCapture;
        bool deviceReady = false;
        if (mode != AudioCaptureMode::micOnly && capture && capture->isCapturing()) {
            const int64_t count = deviceSampleCount(*capture);
            deviceReady = double(count + deviceState.trimOffset - deviceState.lastBufferSize) / samplesPerSecond
                          >= newAudioForTurn;
        }
        bool micVoiced = false;
        if (micNewSeconds >= newAudioForTurn) {
            const auto blocks = static_cast<size_t>(std::ceil(micNewSeconds * MicRecorder::energyBlocksPerSecond));
            micVoiced = engine->isVoiceDetected(recorder.recentEnergy(blocks), static_cast<float>(micNewSeconds),
                                                micSilenceThreshold);
        }
        const bool deviceVoiced = mode == AudioCaptureMode::both && deviceReady && deviceAudioVoiced(*capture);

        Turn turn = Turn::none;
        switch (mode) {
        case AudioCaptureMode::micOnly:
            if (micByLoop && micNewSeconds >= newAudioForTurn)
                turn = Turn::mic;
            break;
        case AudioCaptureMode::deviceOnly:
            if (deviceReady)
                turn = Turn::device;
            break;
        case AudioCaptureMode::both:
            if (deviceReady && deviceVoiced) {
                const bool micDue = micVoiced && m_loopTiming.now() - lastMicTurn >= m_loopTiming.micTurnIntervalSeconds;
                turn = micDue ? Turn::mic : Turn::device;
            } else if (micByLoop && micNewSeconds >= newAudioForTurn) {
                turn = Turn::mic;
            }
            break;
        }
        if (turn == Turn::none) {
            if (!waitFor(m_loopTiming.idleWait, stopToken))
                break;
            continue;
        }

        const QString label = rawValue(turn == Turn::mic ? AudioSource::mic : AudioSource::device);
        try {
            if (turn == Turn::mic) {
                if (mode == AudioCaptureMode::both)
                    lastMicTurn = m_loopTiming.now();
                transcribeStream(*engine, micBuffer(recorder, micCount), micState, AudioSource::mic, label, {},
                                 stopToken);
                continue;
            }
            capture = m_systemAudioCapture;
            if (!capture || !capture->isCapturing())
                continue;
            const int64_t count = deviceSampleCount(*capture);
            if (count == 0)
                continue;
            // The pass's position becomes absolute even when the pass fails: its audio counts as seen.
            struct AbsolutePosition {
                StreamState &state;
                ~AbsolutePosition() { state.lastBufferSize += state.trimOffset; }
            };
            {
                AbsolutePosition absolute{deviceState};
                transcribeStream(*engine, deviceBuffer(*capture, count), deviceState, AudioSource::device, label,
                                 {}, stopToken);
            }
            if (capture && deviceSampleCount(*capture) > deviceSamplesKept) {
                const int64_t removed = capture->trimSamples(deviceSamplesKept);
                if (removed > 0)
                    shiftAfterTrim(deviceState, removed);
            }
        } catch (const std::exception &error) {
            if (stopToken.stop_requested())
                break;
            const auto *ours = dynamic_cast<const Error *>(&error);
            failures.failed(m_loopTiming.now(), label,
                            ours ? ours->localizedDescription() : QString::fromLocal8Bit(error.what()));
            if (!waitFor(m_loopTiming.failureWait, stopToken))
                break;
        }
    }

    runOnMain(this, [this, generation] {
        if (stillCurrent(generation))
            setIsTranscribing(false);
    });
}
