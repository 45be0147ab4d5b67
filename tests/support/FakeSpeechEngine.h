#pragma once

#include "Platform/MicRecorder.h"
#include "Platform/SpeechEngine.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// A recorder whose samples the test pushes.
class FakeMicRecorder : public MicRecorder
{
public:
    using MicRecorder::MicRecorder;

    std::optional<QString> startError;         // thrown as Error by startRecordingLive
    std::optional<QString> reopenError;        // thrown as Error by reopenRecordingLive
    std::atomic<int> reopensBeforeBack{0};     // reopens that find the device still away
    std::function<void()> onStart;             // runs inside startRecordingLive (e.g. to throw)
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> reopens{0};
    std::atomic<bool> recording{false};
    std::optional<uint32_t> lastDeviceID;
    // How many samples and energy values readers have taken out so far.
    mutable std::atomic<int64_t> copiedSamples{0};
    mutable std::atomic<int64_t> readEnergyValues{0};

    void startRecordingLive(std::optional<uint32_t> inputDeviceID, BufferCallback callback) override;
    void reopenRecordingLive() override;
    void stopRecording() override;

    std::vector<float> copySamples(int64_t from, int64_t to) const override;
    std::vector<float> recentEnergy(size_t count) const override;

    void push(const std::vector<float> &samples) { appendSamples(samples.data(), samples.size()); }
    // The recording ends without a stop, as when its device goes away.
    void endOnItsOwn()
    {
        recording = false;
        reportRecordingEnded();
    }
    void pushSilence(double seconds) { push(std::vector<float>(static_cast<size_t>(seconds * sampleRate), 0.0f)); }
    void pushTone(double seconds, float amplitude = 0.3f);
};

// A speech engine whose answers the test scripts. Transcriptions are answered by `decoder`
// when set, else from the queue `scriptedResults` (one entry per call; an empty queue answers
// with no words); every call's samples and options are recorded.
class FakeSpeechEngine : public SpeechEngine
{
public:
    struct Call {
        size_t sampleCount;
        DecodingOptions options;
    };
    using Decoder = std::function<std::vector<TranscriptionResult>(const std::vector<float> &, const DecodingOptions &)>;

    FakeSpeechEngine();

    // Scripted state.
    std::vector<ModelState> statesDuringLoad{ModelState::loading, ModelState::loaded};
    std::optional<QString> loadError;
    bool tokenizerAfterLoad = true;
    QStringList languages{QStringLiteral("en"), QStringLiteral("auto"), QStringLiteral("zh")};
    std::function<bool(const std::vector<float> &, float, float)> voiceTest; // default: energyHoldsVoice
    Decoder decoder;

    void scriptWords(std::vector<WordTiming> words);
    void scriptFailure(const QString &message);
    void scriptNoResult();

    std::vector<Call> calls() const;
    FakeMicRecorder &recorder() { return *m_recorder; }
    void setTokenizer(bool present) { m_tokenizer = present; }
    void setState(ModelState state); // reports through the callback

    void setModelStateCallback(ModelStateCallback callback) override;
    void loadModels(bool prewarm) override;
    ModelState modelState() const override;
    bool hasTokenizer() const override { return m_tokenizer; }
    QString modelName() const override { return QStringLiteral("fake"); }
    bool supportsLanguage(const QString &languageCode) const override;
    MicRecorder &micRecorder() override { return *m_recorder; }
    bool isVoiceDetected(const std::vector<float> &relativeEnergy, float nextBufferSeconds,
                         float silenceThreshold) const override;
    std::vector<TranscriptionResult> transcribe(const std::vector<float> &audioArray,
                                                const DecodingOptions &options) override;

private:
    struct Script {
        enum Kind { words, failure, noResult } kind;
        std::vector<WordTiming> wordList;
        QString message;
    };

    std::unique_ptr<FakeMicRecorder> m_recorder;
    mutable std::mutex m_mutex;
    ModelState m_state = ModelState::unloaded;
    ModelStateCallback m_callback;
    std::atomic<bool> m_tokenizer{false};
    std::deque<Script> m_scripts;
    std::vector<Call> m_calls;
};

// A word as the fake engine reports it: " text" with one token.
WordTiming fakeWord(const QString &text, float start, float end, float probability = 0.9f);
// Words of a sentence, one every `step` seconds from `start`.
std::vector<WordTiming> fakeWords(const QString &sentence, float start, float step = 0.5f, float probability = 0.9f);

// Hands out a prepared engine (or fails) and records the configurations it was given.
class FakeSpeechEngineFactory : public SpeechEngineFactory
{
public:
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    std::optional<QString> createError;
    std::function<void()> onCreate;
    std::vector<SpeechEngineConfiguration> configurations;

    QString recommendedModel() const override { return QStringLiteral("fake-model"); }
    std::shared_ptr<SpeechEngine> create(const SpeechEngineConfiguration &configuration) override;
};
