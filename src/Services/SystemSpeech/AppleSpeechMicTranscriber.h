#pragma once

#include "Platform/AudioConverter.h"
#include "Platform/MicrophoneCapture.h"
#include "Platform/SystemSpeech.h"
#include "Extensions/SerialWorkQueue.h"
#include "Services/SystemSpeech/MicSpeechTranscribing.h"
#include "Models/Audio/PcmBuffer.h"

#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// Transcribes the microphone with the system's speech analyzer: captures the input device itself,
// converts each cycle to the analyzer's format, feeds the analyzer, and turns its results into
// unconfirmed (onPartial) and final (onFinal) text with a confidence. Made anew for every start.
//
// Threads: start, stop and destruction come from the owner's threads. The analyzer and the results
// are read on two threads the transcriber owns and the capture cycles run on its capture queue;
// destruction joins all three, so none of them outlives the transcriber. The callbacks run on those
// threads (the volatile-range clearing of onPartial on the analyzer's own); they must return
// without waiting for the thread that stops or destroys the transcriber, and must not destroy it.
class AppleSpeechMicTranscriber : public MicSpeechTranscribing,
                                  public std::enable_shared_from_this<AppleSpeechMicTranscriber>
{
public:
    // The platform pieces the transcriber runs on.
    struct Dependencies
    {
        std::shared_ptr<SystemSpeech> systemSpeech;
        std::shared_ptr<MicrophoneCapture> microphone;
        AudioConverterFactory makeConverter;
    };

    // Identifies a final text passed on, so that the same result delivered again is dropped.
    struct FinalEmissionKey
    {
        int64_t startMillis = 0;
        int64_t endMillis = 0;
        QString text;
        bool operator==(const FinalEmissionKey &) const = default;
    };

    struct Snippet
    {
        QString text;
        double confidence = 0;
    };

    // Creation never fails and starts nothing.
    static std::shared_ptr<AppleSpeechMicTranscriber> make(Dependencies dependencies,
                                                           std::optional<uint32_t> inputDeviceID,
                                                           QString localeIdentifier, Callbacks callbacks);
    // The factory the transcription service makes its microphone transcriber with.
    static MicSpeechTranscriberFactory factory(Dependencies dependencies);

    ~AppleSpeechMicTranscriber() override;

    // Prepares the analyzer and the capture and starts both; throws Error when it cannot.
    void start() override;
    // Tears everything down; idempotent. Asks the analyzer and result threads to end without
    // waiting for them (stop may run on one of them); cancelling the analyzer and giving back the
    // reserved locale run on the application's thread pool, holding only what they need.
    void stop() override;

    // The trimmed text of a result and the character-weighted mean confidence of its runs.
    static Snippet extractSnippet(const std::vector<SpeechTextRun> &text);
    static FinalEmissionKey finalEmissionKey(const SpeechTimeRange &range, const QString &text);

    // What the capture path holds now, for tests.
    struct CaptureState
    {
        std::optional<uint32_t> deviceID;
        bool hasIOProc = false;
        std::optional<PcmFormat> sourceFormat;
        bool hasResampler = false;
        std::optional<PcmFormat> targetFormat;
        bool hasAnalysisConverter = false;
        size_t retainedBufferCount = 0;
        std::shared_ptr<const PcmBuffer> newestRetainedBuffer;
    };
    CaptureState captureState() const;

private:
    AppleSpeechMicTranscriber(Dependencies dependencies, std::optional<uint32_t> inputDeviceID,
                              QString localeIdentifier, Callbacks callbacks);

    // Result handling.
    QString resolveLocale(const QString &languageCode);
    void prepareAssets(const SpeechModules &modules, const QString &locale);
    void updateVolatileRange(const SpeechTimeRange &range);
    void handle(const SpeechTranscriptionResult &result);
    void clearPartialIfNeeded(const char *reason);
    void reportError(const QString &message);
    void startAnalyzerTask(std::shared_ptr<SpeechAnalyzer> analyzer, std::shared_ptr<AnalyzerInputStream> input);
    void startResultTask(std::shared_ptr<SpeechResultSequence> results);

    // Capture path.
    uint32_t resolveCaptureDeviceID();
    AudioStreamDescription readInputStreamDescription(uint32_t deviceID);
    void startCaptureIOProc(const PcmFormat &targetFormat);
    void stopCaptureIOProc(std::optional<uint32_t> deviceID, std::optional<MicrophoneCapture::IOProcID> ioProcID);
    void destroyIOProc(uint32_t deviceID, MicrophoneCapture::IOProcID ioProcID);
    void processCaptureInput(const AudioBufferList &buffers, const AudioStreamDescription &description);
    void processCaptureCycle(const AudioBufferList &buffers, const AudioStreamDescription &description);

    const Dependencies m_dependencies;
    const std::optional<uint32_t> m_inputDeviceID;
    const QString m_localeIdentifier;
    const Callbacks m_callbacks;

    mutable std::mutex m_stateLock;
    std::shared_ptr<SpeechAnalyzer> m_analyzer;
    std::shared_ptr<SpeechTranscriber> m_transcriber;
    std::shared_ptr<AnalyzerInputStream> m_analyzerInputContinuation;
    std::stop_source m_analyzerTaskStop; // asks the analyzer thread to end
    std::stop_source m_resultTaskStop;   // asks the result thread to end
    std::optional<uint32_t> m_captureDeviceID;
    std::optional<MicrophoneCapture::IOProcID> m_captureIOProcID;
    std::optional<PcmFormat> m_captureSourceFormat;
    std::shared_ptr<AudioConverter> m_captureResampler;
    std::optional<PcmFormat> m_targetFormat;
    std::shared_ptr<AudioConverter> m_analysisConverter;
    std::optional<QString> m_reservedLocale;
    std::deque<PcmBufferPtr> m_retainedAnalyzerBuffers;
    QString m_lastPartialText;
    std::optional<FinalEmissionKey> m_lastFinalEmissionKey;
    bool m_stopped = false;

    // Joined by the destructor, after stop() has asked them to end; they run on `this` and hold no
    // reference to the transcriber, so that it is never destroyed on one of them.
    std::jthread m_analyzerTask;
    std::jthread m_resultTask;
    // Last member: destroyed first, so no capture cycle runs while the rest is torn down.
    SerialWorkQueue m_captureQueue;
};
