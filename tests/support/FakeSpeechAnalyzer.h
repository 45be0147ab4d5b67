#pragma once

#include "Extensions/Error.h"
#include "Platform/SystemSpeech.h"

#include <atomic>
#include <mutex>

// A transcriber module whose results a test delivers by hand.
class FakeSpeechTranscriber : public SpeechTranscriber
{
public:
    explicit FakeSpeechTranscriber(QString locale) : m_locale(std::move(locale)) {}

    QString locale() const override { return m_locale; }
    std::shared_ptr<SpeechResultSequence> results() override { return m_results; }

    // Delivers a result: runs of text with optional confidence, final or not, over [start, start+duration].
    void deliver(std::vector<SpeechTextRun> runs, bool isFinal, double start = 0, double duration = 1);
    void deliverText(const QString &text, bool isFinal, double start = 0, double duration = 1);
    // Ends the result sequence, with an error when one is given.
    void finish(std::exception_ptr error = nullptr) { m_results->finish(error); }

private:
    QString m_locale;
    std::shared_ptr<SpeechResultSequence> m_results = std::make_shared<SpeechResultSequence>();
};

// A scripted analyzer: it consumes its input stream on the analyzer task and counts what arrives;
// a test reports volatile ranges and makes analysis fail by hand.
class FakeSpeechAnalyzer : public SpeechAnalyzer
{
public:
    // Thrown by prepareToAnalyze when set.
    std::optional<Error> prepareError;

    void prepareToAnalyze(const PcmFormat &format) override;
    void setVolatileRangeChangedHandler(VolatileRangeChangedHandler handler) override;
    void start(std::shared_ptr<AnalyzerInputStream> input, std::stop_token stop) override;
    void cancelAndFinishNow() override;

    // Calls the installed volatile-range handler as the analyzer's executor would.
    void reportVolatileRange(double start, double duration);
    // Makes the running analysis end with error.
    void failAnalysis(const Error &error);

    std::optional<PcmFormat> preparedFormat() const;
    bool isRunning() const { return m_running; }
    size_t inputCount() const { return m_inputCount; }
    size_t inputFrames() const { return m_inputFrames; }
    std::vector<float> receivedSamples() const;
    int cancelCount() const { return m_cancelCount; }

private:
    mutable std::mutex m_mutex;
    std::optional<PcmFormat> m_preparedFormat;
    VolatileRangeChangedHandler m_volatileHandler;
    std::vector<float> m_samples;
    std::atomic<bool> m_running{false};
    std::atomic<size_t> m_inputCount{0};
    std::atomic<size_t> m_inputFrames{0};
    std::atomic<int> m_cancelCount{0};
    // Woken by cancelAndFinishNow and failAnalysis; carries the failure, if any.
    std::shared_ptr<AnalyzerInputStream> m_input;
    std::optional<Error> m_failure;
};
