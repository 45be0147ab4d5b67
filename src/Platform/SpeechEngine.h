#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MicRecorder;

// The settings with which a speech engine is created.
struct SpeechEngineConfiguration {
    QString model;
    bool verbose = false;
    bool prewarm = true;
    bool load = true;      // load the model while the engine is created
    bool download = false; // fetch the model's files when they are missing
};

// The engine's model states, in the engine's order.
enum class ModelState { unloading, unloaded, loading, loaded, specializing, specialized, downloading, downloaded };

// "Unloading", "Unloaded", "Loading", "Loaded", "Specializing", "Specialized", "Downloading", "Downloaded".
QString modelStateDescription(ModelState state);

// One recognised word. Texts carry their own spacing (a word usually begins with a space), so a
// list of words reads correctly when the texts are joined with no separator.
struct WordTiming {
    QString word;
    std::vector<int32_t> tokens;
    float start = 0; // seconds, relative to the decoded samples
    float end = 0;
    float probability = 0; // 0 to 1
};

struct TranscriptionResult {
    QString text;
    std::vector<WordTiming> words; // in time order
};

enum class DecodingTask { transcribe, translate };

// Where decoded samples lie in a stream of audio that only grows at its end (one source's buffer
// during one recording): which stream, and the position of the first sample in it.
struct StreamPosition {
    uint64_t stream = 0;
    int64_t firstSample = 0;
};

// How a sample array is decoded. An engine honours what it can: the task, the language, the clip
// point and the prefix; options it has no use for are accepted and have no effect.
struct DecodingOptions {
    DecodingTask task = DecodingTask::transcribe;
    std::optional<QString> language; // none: detect (or the engine's only language)
    bool detectLanguage = false;
    float temperature = 0;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool usePrefillCache = true;
    bool skipSpecialTokens = false;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::optional<float> maxInitialTimestamp;
    int maxWindowSeek = 0;
    // Seconds into the samples where decoding starts; words before it are not reported.
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    std::vector<int32_t> promptTokens;
    std::vector<int32_t> prefixTokens;
    bool suppressBlank = true;
    std::vector<int32_t> suppressTokens;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    bool verbose = false;
    // With it an engine may carry its work over from one decode of a stream to the next, so that
    // audio it has heard is not decoded again; results then depend on the stream's earlier decodes.
    std::optional<StreamPosition> streamPosition;
};

// An on-device speech recogniser with its model, its live microphone recorder and its
// voice-activity test. Operations that "may throw" throw Error.
class SpeechEngine
{
public:
    // Called on every change of the model state, on a thread of the engine's choosing.
    using ModelStateCallback = std::function<void(std::optional<ModelState> previous, ModelState current)>;

    virtual ~SpeechEngine() = default;

    virtual void setModelStateCallback(ModelStateCallback callback) = 0;
    // Loads the model; blocks; may throw. Afterwards modelState() and hasTokenizer() tell the result.
    virtual void loadModels(bool prewarm) = 0;
    virtual ModelState modelState() const = 0;
    // Present once the model has been loaded.
    virtual bool hasTokenizer() const = 0;
    // The model name this engine was created for.
    virtual QString modelName() const = 0;
    // Whether the model transcribes speech of this language code ("auto" included when it can).
    virtual bool supportsLanguage(const QString &languageCode) const = 0;

    // The live microphone recorder; the engine owns it for its whole life.
    virtual MicRecorder &micRecorder() = 0;

    // Whether the newest part of an energy track (as the recorder keeps it) that covers
    // nextBufferSeconds holds voice, judged against silenceThreshold.
    virtual bool isVoiceDetected(const std::vector<float> &relativeEnergy, float nextBufferSeconds,
                                 float silenceThreshold) const = 0;

    // Transcribes 16 kHz mono samples; blocks; may throw. Word times are relative to the samples.
    virtual std::vector<TranscriptionResult> transcribe(const std::vector<float> &audioArray,
                                                        const DecodingOptions &options) = 0;
};

// Creates engines and names the model that suits this machine.
class SpeechEngineFactory
{
public:
    virtual ~SpeechEngineFactory() = default;

    virtual QString recommendedModel() const = 0;
    // Creates an engine for configuration.model; with download on, finds or fetches the model's
    // files first. Blocks; throws Error when the model cannot be had.
    virtual std::shared_ptr<SpeechEngine> create(const SpeechEngineConfiguration &configuration) = 0;
};
