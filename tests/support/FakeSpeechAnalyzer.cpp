#include "support/FakeSpeechAnalyzer.h"

void FakeSpeechTranscriber::deliver(std::vector<SpeechTextRun> runs, bool isFinal, double start, double duration)
{
    m_results->yield(SpeechTranscriptionResult{std::move(runs), isFinal, SpeechTimeRange{start, duration}});
}

void FakeSpeechTranscriber::deliverText(const QString &text, bool isFinal, double start, double duration)
{
    deliver({SpeechTextRun{text, std::nullopt}}, isFinal, start, duration);
}

void FakeSpeechAnalyzer::prepareToAnalyze(const PcmFormat &format)
{
    if (prepareError)
        throw *prepareError;
    std::lock_guard lock(m_mutex);
    m_preparedFormat = format;
}

void FakeSpeechAnalyzer::setVolatileRangeChangedHandler(VolatileRangeChangedHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_volatileHandler = std::move(handler);
}

void FakeSpeechAnalyzer::start(std::shared_ptr<AnalyzerInputStream> input, std::stop_token stop)
{
    {
        std::lock_guard lock(m_mutex);
        m_input = input;
    }
    m_running = true;
    struct Stopped
    {
        std::atomic<bool> &running;
        ~Stopped() { running = false; }
    } stopped{m_running};
    while (std::optional<AnalyzerInput> next = input->next(stop)) {
        const PcmBuffer &buffer = *next->buffer;
        {
            std::lock_guard lock(m_mutex);
            if (const float *samples = buffer.floatChannelData())
                m_samples.insert(m_samples.end(), samples, samples + buffer.frameLength());
        }
        m_inputFrames += buffer.frameLength();
        ++m_inputCount;
    }
    std::lock_guard lock(m_mutex);
    if (m_failure)
        throw *m_failure;
}

void FakeSpeechAnalyzer::cancelAndFinishNow()
{
    ++m_cancelCount;
    std::shared_ptr<AnalyzerInputStream> input;
    {
        std::lock_guard lock(m_mutex);
        input = m_input;
    }
    if (input)
        input->finish();
}

void FakeSpeechAnalyzer::reportVolatileRange(double start, double duration)
{
    VolatileRangeChangedHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_volatileHandler;
    }
    if (handler)
        handler(SpeechTimeRange{start, duration}, true, true);
}

void FakeSpeechAnalyzer::failAnalysis(const Error &error)
{
    std::shared_ptr<AnalyzerInputStream> input;
    {
        std::lock_guard lock(m_mutex);
        m_failure = error;
        input = m_input;
    }
    if (input)
        input->finish();
}

std::optional<PcmFormat> FakeSpeechAnalyzer::preparedFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_preparedFormat;
}

std::vector<float> FakeSpeechAnalyzer::receivedSamples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}
