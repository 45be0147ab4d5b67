#pragma once

#include "Extensions/Clock.h"
#include "Extensions/Error.h"
#include "Models/Audio/SpeechSampleRate.h"
#include "Models/AudioSource.h"
#include "Platform/SpeechEngine.h"
#include "Services/SystemSpeech/MicSpeechTranscribing.h"
#include "Services/Transcription/TranscriptionTurn.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

class MicRecorder;
class Permissions;
class SystemAudioCapture;
class SystemSpeech;

// The streaming loop's waits and intervals; tests shorten them.
struct TranscriptionLoopTiming {
    std::chrono::milliseconds idleWait{100};
    std::chrono::milliseconds failureWait{500};
    // In mode both, the least time between two microphone turns while system audio is voiced.
    std::chrono::milliseconds micTurnInterval{120000};
    // Least time between two log lines about failing passes.
    std::chrono::milliseconds failureLogInterval{30000};
};

// The speech-recognition driver: sets up the speech model, streams the microphone and the system
// audio through it in passes that agree word by word, filters what it hears, and hands confirmed
// segments to its owner. Unconfirmed text is published for display.
class TranscriptionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(QString micPartialText READ micPartialText NOTIFY micPartialTextChanged)
    Q_PROPERTY(QString devicePartialText READ devicePartialText NOTIFY devicePartialTextChanged)
    Q_PROPERTY(QString modelState READ modelState NOTIFY modelStateChanged)

public:
    enum class MicTranscriptionBackend { hushengine, appleSpeech };

    // While no pass needs the system audio (the computer quiet in mode both), it is cut back to the
    // newest 30 seconds that a pass keeps once it holds this much, 45 seconds: memory stays flat
    // however long the session.
    static constexpr int64_t quietSystemAudioLimit = 45 * speechSampleRate;

    // The confidence of text that no word probabilities stand behind: unconfirmed text, and text
    // confirmed before a seek.
    static constexpr double unconfirmedConfidence = 0.35;

    struct PendingText {
        QString text;
        double confidence = unconfirmedConfidence;
    };
    // One text handed back by stopStreaming().
    struct UnconfirmedItem {
        QString text;
        double confidence = unconfirmedConfidence;
        AudioSource source = AudioSource::mic;
        bool operator==(const UnconfirmedItem &) const = default;
    };

    // What the passes of one source remember between them. Times are seconds from the first
    // sample of the source's buffer.
    struct StreamState {
        int64_t lastBufferSize = 0;
        float lastAgreedSeconds = 0;
        std::vector<WordTiming> lastAgreedWords;
        std::vector<WordTiming> prevAbsoluteWords;
        int64_t confirmedCount = 0;
        int64_t consecutiveNoAdvance = 0;
        int64_t consecutiveNoWordResults = 0;
        QStringList recentConfirmed;
        QString lastPublishedPartial;
        float lastPublishedPartialEnd = 0; // where the last word of that text ends
        int64_t trimOffset = 0;
        // Tells the engine which decodes are of one growing buffer: each state has its own.
        uint64_t audioStream = newAudioStream();
    };

    struct PassParameters {
        float sampleRate = speechSampleRate;
        int64_t tokenConfirmationsNeeded = 2;
        float slicePaddingSeconds = 2.0f;
        float maxSliceSeconds = 15.0f;
        int64_t forceConfirmAfter = 4;
        float minBufferedSecondsForSeek = 2.5f;
        float stallSeekSeconds = 0.8f;
        float maxSeekStepSeconds = 13.0f;
        int64_t recentConfirmedMax = 5;
    };

    // A source's buffer as a pass sees it: its length, and a copy of any part of it. Only the
    // slice a pass decodes is ever copied.
    struct SampleBuffer {
        int64_t sampleCount = 0;
        std::function<std::vector<float>(int64_t from, int64_t to)> copy;
    };

    using LoopTiming = TranscriptionLoopTiming;

    // A confirmed segment: on the streaming loop's thread, or for the system speech microphone on
    // that transcriber's result thread; the receiver moves it to its own thread.
    using ConfirmedSegmentCallback = std::function<void(const QString &text, double confidence, AudioSource source)>;
    // The model state (onModelStateChange, on the main thread) or a message for the user (onError:
    // on the thread that starts streaming, or on a system speech transcriber's threads).
    using TextCallback = std::function<void(const QString &text)>;
    // Where in the source's audio (seconds since its recording began) a confirmed segment's last
    // word ends; called just before onConfirmedSegment, on its thread, for measurements of the delay.
    using ConfirmedTimingCallback = std::function<void(AudioSource source, double audioEndSeconds)>;
    // The microphone's recording ended while its streaming was in effect: its device went away.
    // On the main thread.
    using MicrophoneLostCallback = std::function<void()>;

    // clock: the intervals of the streaming loop are measured on it; it must outlive the service.
    TranscriptionService(std::shared_ptr<SpeechEngineFactory> engineFactory, std::shared_ptr<Permissions> permissions,
                         std::shared_ptr<SystemSpeech> systemSpeech, const Clock &clock = Clock::steady(),
                         LoopTiming loopTiming = {}, QObject *parent = nullptr);
    ~TranscriptionService() override;

    // Callbacks. They may be set again at any time, from any thread, also while a start that a stop
    // has overtaken still reports from the pool: each call runs the callback set at that moment.
    void setOnConfirmedSegment(ConfirmedSegmentCallback callback) { replace(m_onConfirmedSegment, std::move(callback)); }
    void setOnModelStateChange(TextCallback callback) { replace(m_onModelStateChange, std::move(callback)); }
    void setOnError(TextCallback callback) { replace(m_onError, std::move(callback)); }
    void setOnConfirmedSegmentTiming(ConfirmedTimingCallback callback) { replace(m_onConfirmedTiming, std::move(callback)); }
    void setOnMicrophoneLost(MicrophoneLostCallback callback) { replace(m_onMicrophoneLost, std::move(callback)); }
    // How startStreaming makes the system speech microphone transcriber when the system offers one.
    void setMicSpeechTranscriberFactory(MicSpeechTranscriberFactory factory) { m_micTranscriberFactory = std::move(factory); }

    // Observable state; the properties change on the main thread only, and are read there.
    bool isTranscribing() const { return m_isTranscribing; }
    QString micPartialText() const { return m_micPartialText; }
    QString devicePartialText() const { return m_devicePartialText; }
    QString modelState() const { return m_modelState; }
    std::shared_ptr<SpeechEngine> hushengine() const;
    MicTranscriptionBackend micBackend() const { return m_micBackend; }
    bool hasTranscriptionTask() const;
    QString configuredLanguage() const;
    AudioCaptureMode configuredMode() const;
    void setSystemAudioCapture(SystemAudioCapture *capture) { m_systemAudioCapture = capture; }
    SystemAudioCapture *systemAudioCapture() const { return m_systemAudioCapture; }

    // Model set-up: creates the engine for `model` (fetching missing files), loads it and reports
    // the states. Blocks; call off the main thread. Throws the engine's Error.
    void initialize(const QString &model);
    bool isModelReady() const;

    // Starts streaming. Blocks; call off the main thread. Problems the user can fix go to onError
    // and the call returns normally; a recorder that cannot start is thrown as Error.
    // expectedGeneration: streamingGeneration() as read when the start was decided on; a stop
    // that came after that reading, even before this call began, makes the start do nothing.
    void startStreaming(std::optional<uint32_t> inputDeviceID, const QString &languageCode,
                        SystemAudioCapture *systemAudioCapture, AudioCaptureMode mode,
                        std::optional<uint64_t> expectedGeneration = std::nullopt);
    // The microphone's recording ended on its own while the streaming of `expectedGeneration` is in
    // effect: records again from the same device, the streaming going on as it stands, so that
    // nothing but the moment it was away is lost. False when it cannot (the device is still away,
    // the streaming was stopped or does not record the microphone itself). Blocks; call off the
    // main thread.
    bool reopenMicrophone(uint64_t expectedGeneration);
    // Names the streaming in effect; every stop raises it. Any thread.
    uint64_t streamingGeneration() const { return m_streamGeneration.load(); }
    // Stops everything (a start still in progress included) and returns the unconfirmed texts,
    // at most one per source, the microphone's first. Call on the main thread.
    std::vector<UnconfirmedItem> stopStreaming();

    // One transcription pass over a source's buffer.
    // A stop requested through stopToken while the engine decodes ends the pass as cancelled.
    void transcribeStream(SpeechEngine &engine, const SampleBuffer &currentBuffer, StreamState &state,
                          AudioSource source, const QString &sourceLabel, const PassParameters &parameters,
                          std::stop_token stopToken = {});

    // Text filters.
    static bool isSilenceOrNoise(const QString &text);
    static QString sanitizeSegmentText(const QString &text);
    static bool isRepetitionLoop(const QString &text);
    // True (drop) when the language code is exactly "en" and the text holds no English letter.
    static bool failsEnglishLetterTest(const QString &text, const QString &languageCode);

signals:
    // All emitted on the main thread.
    void isTranscribingChanged();
    void micPartialTextChanged();
    void devicePartialTextChanged();
    void modelStateChanged();

private:
    friend class TranscriptionServiceTestAccess;

    // State and callbacks.
    void setIsTranscribing(bool value);
    void setPartialText(AudioSource source, const QString &text);
    void publishPartialTextOnMain(AudioSource source, const QString &text);
    void setModelStateText(const QString &text);
    void reportError(const QString &message) const;
    void updateLatestUnconfirmed(const QString &text, double confidence, AudioSource source);
    std::vector<UnconfirmedItem> consumeLatestUnconfirmed();

    // Streaming start and stop.
    bool stillCurrent(uint64_t generation) const { return m_streamGeneration.load() == generation; }
    bool startSystemSpeech(std::optional<uint32_t> inputDeviceID, uint64_t generation);
    std::optional<Error> startRecorder(MicRecorder &recorder, std::optional<uint32_t> inputDeviceID,
                                       uint64_t generation);
    void reportMicrophoneLost(uint64_t generation);
    void beginTranscriptionLoop(const std::shared_ptr<SpeechEngine> &engine, SystemAudioCapture *systemAudioCapture,
                                AudioCaptureMode mode, uint64_t generation);
    void publishMicPartial(const QString &text, double confidence);
    void publishMicFinal(const QString &text, double confidence);
    bool requestSpeechRecognitionAuthorization();
    void stopRunningParts();
    void stopLoopThread();

    // The streaming loop.
    struct LoopRun;
    struct SourceLook;
    void transcriptionLoop(std::shared_ptr<SpeechEngine> engine, std::stop_token stopToken, uint64_t generation);
    SourceLook lookAtSources(LoopRun &run) const;
    bool takeTurn(LoopRun &run, TranscriptionTurn turn, const SourceLook &look, std::stop_token stopToken);
    void takeMicTurn(LoopRun &run, int64_t sampleCount, std::stop_token stopToken);
    void takeDeviceTurn(LoopRun &run, std::stop_token stopToken);
    void reportFailedPass(LoopRun &run, AudioSource source, const QString &reason) const;
    bool waitFor(std::chrono::milliseconds duration, std::stop_token stopToken);
    // After `removed` samples were cut from the front of the system audio, the times follow.
    static void shiftAfterTrim(StreamState &state, int64_t removed);
    // The system-audio stream outlives a loop whose capture goes on with the same samples (a
    // restart for another microphone): the next loop that reads it takes it up where it was left.
    void leaveDeviceStream(LoopRun &run);
    // A start that records only the microphone: what the capture of the last start that recorded the
    // system audio takes in from then on is not to be heard, nor kept; a start that records the
    // system audio again goes on without it.
    void markSystemAudioUnrecorded();
    void dropUnrecordedSystemAudio(SystemAudioCapture *recordedAgainBy);
    struct DeviceStreamHandover;
    std::optional<DeviceStreamHandover> takeDeviceStream();
    void goOnFromDeviceStream(LoopRun &run);
    static void followCaptureCuts(LoopRun &run, int64_t removed);
    void cutDeviceAudioNoPassNeeds(LoopRun &run);
    static bool keptAudioWaits(LoopRun &run, SystemAudioCapture &capture);
    static int64_t deviceSamplesToKeep(const LoopRun &run, int64_t sampleCount);
    // The stop hands the unconfirmed text back to be written: the audio under it is settled.
    static void settleHandedBackText(StreamState &state);

    // The pass.
    struct PassWindow {
        float bufferedSeconds = 0; // the buffer's length
        float agreedPoint = 0;     // the agreed point as the pass found it, inside the buffer
        float sliceStart = 0;      // the decoded slice, in seconds and samples of the buffer
        float sliceEnd = 0;
        int64_t firstSample = 0;
        int64_t endSample = 0;
    };
    static std::optional<PassWindow> takeWindow(int64_t sampleCount, StreamState &state,
                                                const PassParameters &parameters);
    std::optional<std::vector<WordTiming>> decodeWindow(SpeechEngine &engine, const SampleBuffer &currentBuffer,
                                                        const PassWindow &window, const StreamState &state,
                                                        const QString &sourceLabel, const PassParameters &parameters,
                                                        std::stop_token stopToken);
    void passWithoutNewWords(const PassWindow &window, StreamState &state, AudioSource source,
                             const PassParameters &parameters);
    void agreeWithPreviousPass(const std::vector<WordTiming> &newWords, const PassWindow &window, StreamState &state,
                               AudioSource source, const PassParameters &parameters);
    void breakStall(const std::vector<WordTiming> &newWords, const PassWindow &window, StreamState &state,
                    AudioSource source, const PassParameters &parameters);
    void publishPartialText(const std::vector<WordTiming> &heard, StreamState &state, AudioSource source);
    bool confirmWords(const std::vector<WordTiming> &words, StreamState &state, AudioSource source,
                      const PassParameters &parameters, bool stall);
    // candidateEnds: where each candidate's last word ends.
    void forceConfirmBeforeSeek(const QStringList &candidates, const QList<float> &candidateEnds, StreamState &state,
                                AudioSource source, int64_t recentConfirmedMax);
    bool passesConfirmationFilters(const QString &text, const StreamState &state, AudioSource source) const;
    void emitConfirmed(const QString &text, double confidence, float audioEnd, StreamState &state,
                       AudioSource source, int64_t recentConfirmedMax);
    void applySeek(float agreedPoint, StreamState &state, AudioSource source, bool noWordSeek);
    static uint64_t newAudioStream();
    DecodingOptions decodingOptions(const StreamState &state, int64_t sliceStart, float clip,
                                    const PassParameters &parameters) const;

    const std::shared_ptr<SpeechEngineFactory> m_engineFactory;
    const std::shared_ptr<Permissions> m_permissions;
    const std::shared_ptr<SystemSpeech> m_systemSpeech;

    mutable std::mutex m_engineMutex; // guards m_hushengine and m_configuredModel
    std::shared_ptr<SpeechEngine> m_hushengine;
    QString m_configuredModel = QStringLiteral("large-v3");

    const Clock &m_clock;
    const LoopTiming m_loopTiming;

    bool m_isTranscribing = false; // main thread only
    QString m_micPartialText;    // main thread only
    QString m_devicePartialText; // main thread only
    // The partial texts come to the main thread through this object alone: a stop lets those
    // still on their way land before it reads them.
    QObject m_partialTextCourier;
    QString m_modelState = QStringLiteral("unloaded"); // main thread only

    // Written by a start before the loop begins; read by the loop and the passes.
    mutable std::mutex m_configMutex;
    QString m_configuredLanguage = QStringLiteral("en");
    AudioCaptureMode m_configuredMode = AudioCaptureMode::both;
    std::atomic<MicTranscriptionBackend> m_micBackend{MicTranscriptionBackend::hushengine};
    std::atomic<SystemAudioCapture *> m_systemAudioCapture{nullptr};

    // Start and stop: a stop raises the generation, and a start that finds its generation gone
    // gives up; the lifecycle lock makes each of a start's commits atomic with respect to a stop.
    mutable std::mutex m_lifecycleMutex;
    std::atomic<uint64_t> m_streamGeneration{0};
    std::shared_ptr<MicSpeechTranscribing> m_micTranscriber; // under m_lifecycleMutex
    std::jthread m_transcriptionTask;                        // under m_lifecycleMutex

    struct DeviceStreamHandover {
        const SystemAudioCapture *capture = nullptr; // compared only: the capture may be gone
        uint64_t samplesGeneration = 0;
        int64_t cutsFollowed = 0; // the capture's cuts that the state's times follow
        StreamState state;
    };
    // Where the session began to record only the microphone, in its capture's samples (counted as
    // SystemAudioCapture::copySamples counts).
    struct UnrecordedSystemAudio {
        SystemAudioCapture *capture = nullptr;
        uint64_t samplesGeneration = 0;
        int64_t from = 0;
    };
    std::mutex m_handoverMutex;
    std::optional<DeviceStreamHandover> m_deviceHandover;         // under m_handoverMutex
    std::optional<UnrecordedSystemAudio> m_unrecordedSystemAudio; // under m_handoverMutex
    // The capture that the last start recording the system audio was given, started or not: it is
    // the application's, and outlives the service.
    std::atomic<SystemAudioCapture *> m_lastSystemAudioCapture{nullptr};

    std::mutex m_pendingLock;
    PendingText m_latestMicUnconfirmed;
    PendingText m_latestDeviceUnconfirmed;

    std::mutex m_waitMutex;
    std::condition_variable_any m_waitCondition;

    // The callbacks are set and read under their lock, and called through a copy with no lock held.
    template <typename Callback>
    void replace(Callback &member, Callback callback)
    {
        std::lock_guard lock(m_callbacksMutex);
        member = std::move(callback);
    }
    template <typename Callback>
    Callback current(const Callback &member) const
    {
        std::lock_guard lock(m_callbacksMutex);
        return member;
    }
    mutable std::mutex m_callbacksMutex;
    ConfirmedSegmentCallback m_onConfirmedSegment; // under m_callbacksMutex, and the four below
    TextCallback m_onModelStateChange;
    TextCallback m_onError;
    ConfirmedTimingCallback m_onConfirmedTiming;
    MicrophoneLostCallback m_onMicrophoneLost;
    MicSpeechTranscriberFactory m_micTranscriberFactory;
};
