#pragma once

#include "Platform/SystemSpeechSequence.h"
#include "Models/Audio/PcmBuffer.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// A span of audio time in seconds; either value may be NaN (an invalid time).
struct SpeechTimeRange
{
    double start = 0;
    double duration = 0;
};

// One run of a result's attributed text: the text and, when the analyzer gave one, its confidence.
struct SpeechTextRun
{
    QString text;
    std::optional<double> confidence;
};

// One result of the progressive transcriber: unconfirmed (volatile) or final text over a time range.
struct SpeechTranscriptionResult
{
    std::vector<SpeechTextRun> text;
    bool isFinal = false;
    SpeechTimeRange range;
};

// One input of the analyzer's input stream: a buffer in the analyzer's format.
struct AnalyzerInput
{
    std::shared_ptr<const PcmBuffer> buffer;
};

// The analyzer's input stream; the producer end is the stream itself (yield, finish).
using AnalyzerInputStream = SystemSpeechSequence<AnalyzerInput>;
// The transcriber's results.
using SpeechResultSequence = SystemSpeechSequence<SpeechTranscriptionResult>;

// A speech transcriber module for one locale: it reports volatile and final results with time
// ranges and per-run confidence.
class SpeechTranscriber
{
public:
    enum class Preset { timeIndexedProgressiveTranscription };

    virtual ~SpeechTranscriber() = default;
    virtual QString locale() const = 0;
    // The results as the analyzer produces them; the sequence may end with an error.
    virtual std::shared_ptr<SpeechResultSequence> results() = 0;
};

using SpeechModules = std::vector<std::shared_ptr<SpeechTranscriber>>;

// A download and installation of the assets that modules need.
class AssetInstallationRequest
{
public:
    virtual ~AssetInstallationRequest() = default;
    // Blocks until the assets are installed; throws Error on failure.
    virtual void downloadAndInstall() = 0;
};

// The analyzer that runs modules over an input stream.
class SpeechAnalyzer
{
public:
    enum class Priority { userInitiated };
    enum class ModelRetention { whileInUse, lingering };
    struct Options
    {
        Priority priority = Priority::userInitiated;
        ModelRetention modelRetention = ModelRetention::lingering;
    };
    // The volatile range and two flags (whether it changed at its start and at its end); on the
    // analyzer's own thread.
    using VolatileRangeChangedHandler = std::function<void(SpeechTimeRange range, bool, bool)>;

    virtual ~SpeechAnalyzer() = default;

    // Throws Error when the analyzer cannot be prepared for the format.
    virtual void prepareToAnalyze(const PcmFormat &format) = 0;
    // Called, on the analyzer's own thread, whenever the not-yet-final range changes.
    virtual void setVolatileRangeChangedHandler(VolatileRangeChangedHandler handler) = 0;
    // Runs analysis over the input until it finishes or the analyzer is cancelled; blocks.
    // Throws Error when analysis fails, SpeechTaskCancelled when stop is requested.
    virtual void start(std::shared_ptr<AnalyzerInputStream> input, std::stop_token stop) = 0;
    // Stops at once; blocks until stopped.
    virtual void cancelAndFinishNow() = 0;
};

// The operating system's own speech analyzer, which can transcribe the microphone in place of the
// speech engine. Where the system has none, the microphone always goes through the speech engine.
class SystemSpeech
{
public:
    enum class AssetStatus { unsupported, supported, downloading, installed };

    virtual ~SystemSpeech() = default;

    // Whether the system's speech analyzer can be used on this machine at all.
    virtual bool isAvailable() const = 0;

    // The supported locale equivalent to a locale made from a language code, or none.
    virtual std::optional<QString> supportedLocale(const QString &equivalentTo) const = 0;
    virtual std::shared_ptr<SpeechTranscriber> makeTranscriber(const QString &locale,
                                                               SpeechTranscriber::Preset preset) = 0;

    // Asset inventory. reserve answers true when newly reserved, false when already reserved;
    // it and the installation throw Error on failure.
    virtual bool reserve(const QString &locale) = 0;
    virtual void release(const QString &reservedLocale) = 0;
    virtual AssetStatus status(const SpeechModules &modules) = 0;
    virtual std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(const SpeechModules &modules) = 0;

    // The format the analyzer wants for modules, preferring considering; none when it names none.
    virtual std::optional<PcmFormat> bestAvailableAudioFormat(const SpeechModules &modules,
                                                              const PcmFormat &considering) = 0;
    virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechModules &modules,
                                                         SpeechAnalyzer::Options options) = 0;
};
