#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"

#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"

#include <QLoggingCategory>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcAppleSpeech, "com.pallwyn.app.AppleSpeechMicTranscriber")

using E = AppleSpeechMicTranscriberError;

namespace {

constexpr double clearedPartialConfidence = 0.35;
constexpr double defaultRunConfidence = 0.8;
// The analyzer keeps at most this many inputs queued when it lags; older ones are dropped.
constexpr size_t analyzerInputLimit = 64;

QString errorText(const std::exception &error)
{
    if (const auto *coded = dynamic_cast<const Error *>(&error))
        return coded->localizedDescription();
    return QString::fromUtf8(error.what());
}

// User-perceived characters in text.
int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Seconds as whole milliseconds, halves away from zero; a time that is not finite (or too large
// to count in milliseconds) maps to one fixed value so that such keys still compare.
int64_t millis(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return std::numeric_limits<int64_t>::min();
    return std::llround(ms);
}

} // namespace

AppleSpeechMicTranscriber::AppleSpeechMicTranscriber(Dependencies dependencies,
                                                     std::optional<uint32_t> inputDeviceID,
                                                     QString localeIdentifier, Callbacks callbacks)
    : m_dependencies(std::move(dependencies)),
      m_inputDeviceID(inputDeviceID),
      m_localeIdentifier(std::move(localeIdentifier)),
      m_callbacks(std::move(callbacks))
{
}

std::shared_ptr<AppleSpeechMicTranscriber> AppleSpeechMicTranscriber::make(Dependencies dependencies,
                                                                           std::optional<uint32_t> inputDeviceID,
                                                                           QString localeIdentifier,
                                                                           Callbacks callbacks)
{
    return std::shared_ptr<AppleSpeechMicTranscriber>(new AppleSpeechMicTranscriber(
        std::move(dependencies), inputDeviceID, std::move(localeIdentifier), std::move(callbacks)));
}

MicSpeechTranscriberFactory AppleSpeechMicTranscriber::factory(Dependencies dependencies)
{
    return [dependencies](std::optional<uint32_t> inputDeviceID, const QString &languageCode,
                          MicSpeechTranscribing::Callbacks callbacks) -> std::shared_ptr<MicSpeechTranscribing> {
        return make(dependencies, inputDeviceID, languageCode, std::move(callbacks));
    };
}

AppleSpeechMicTranscriber::~AppleSpeechMicTranscriber()
{
    stop();
    // Both threads end once asked to (the input is finished, the waits honour their stop tokens).
    for (std::jthread *task : {&m_analyzerTask, &m_resultTask})
        if (task->joinable())
            task->join();
}

void AppleSpeechMicTranscriber::start()
{
    SystemSpeech &speech = *m_dependencies.systemSpeech;
    if (!speech.isAvailable())
        throw E::make(E::notAvailable);

    const QString locale = resolveLocale(m_localeIdentifier);
    const std::shared_ptr<SpeechTranscriber> transcriber =
        speech.makeTranscriber(locale, SpeechTranscriber::Preset::timeIndexedProgressiveTranscription);
    const SpeechModules modules{transcriber};

    prepareAssets(modules, locale);

    const PcmFormat analyzerFormat = speech.bestAvailableAudioFormat(modules, captureFormat()).value_or(captureFormat());
    const std::shared_ptr<SpeechAnalyzer> analyzer =
        speech.makeAnalyzer(modules, SpeechAnalyzer::Options{SpeechAnalyzer::Priority::userInitiated,
                                                             SpeechAnalyzer::ModelRetention::lingering});
    analyzer->prepareToAnalyze(analyzerFormat);

    std::weak_ptr<AppleSpeechMicTranscriber> weakSelf = weak_from_this();
    analyzer->setVolatileRangeChangedHandler([weakSelf](SpeechTimeRange range, bool, bool) {
        if (auto self = weakSelf.lock())
            self->updateVolatileRange(range);
    });

    {
        std::lock_guard lock(m_stateLock);
        m_analyzer = analyzer;
        m_transcriber = transcriber;
        m_targetFormat = analyzerFormat;
        m_captureDeviceID.reset();
        m_captureIOProcID.reset();
        m_captureSourceFormat.reset();
        m_captureResampler.reset();
        m_analysisConverter.reset();
        m_reservedLocale = locale;
        m_retainedAnalyzerBuffers.clear();
        m_lastPartialText.clear();
        m_lastFinalEmissionKey.reset();
        m_stopped = false;
    }

    const auto input = std::make_shared<AnalyzerInputStream>(analyzerInputLimit);
    {
        std::lock_guard lock(m_stateLock);
        m_analyzerInputContinuation = input;
    }

    startCaptureIOProc(analyzerFormat);
    startAnalyzerTask(analyzer, input);
    startResultTask(transcriber->results());

    qCInfo(lcAppleSpeech, "Started Apple Speech mic transcription (locale: %s, sampleRate: %ld)",
           qUtf8Printable(locale), long(analyzerFormat.sampleRate));
}

QString AppleSpeechMicTranscriber::resolveLocale(const QString &languageCode)
{
    const std::optional<QString> locale = m_dependencies.systemSpeech->supportedLocale(languageCode);
    if (!locale)
        throw E::make(E::unsupportedLanguage, m_localeIdentifier);
    return *locale;
}

void AppleSpeechMicTranscriber::prepareAssets(const SpeechModules &modules, const QString &locale)
{
    SystemSpeech &speech = *m_dependencies.systemSpeech;
    if (!speech.reserve(locale))
        qCInfo(lcAppleSpeech, "Speech locale %s was already reserved", qUtf8Printable(locale));

    switch (speech.status(modules)) {
    case SystemSpeech::AssetStatus::unsupported: throw E::make(E::assetsUnavailable, locale);
    case SystemSpeech::AssetStatus::supported:
    case SystemSpeech::AssetStatus::downloading:
        if (const auto request = speech.assetInstallationRequest(modules))
            request->downloadAndInstall();
        break;
    case SystemSpeech::AssetStatus::installed: break;
    }
}

void AppleSpeechMicTranscriber::startAnalyzerTask(std::shared_ptr<SpeechAnalyzer> analyzer,
                                                  std::shared_ptr<AnalyzerInputStream> input)
{
    std::jthread task([this, analyzer, input](std::stop_token stop) {
        try {
            analyzer->start(input, stop);
        } catch (const SpeechTaskCancelled &) {
        } catch (const std::exception &error) {
            bool transcriberExists = false;
            {
                std::lock_guard lock(m_stateLock);
                transcriberExists = m_transcriber != nullptr;
            }
            if (transcriberExists)
                reportError(QStringLiteral("Apple Speech analyzer failed: ") + errorText(error));
        }
    });
    std::lock_guard lock(m_stateLock);
    m_analyzerTaskStop = task.get_stop_source();
    m_analyzerTask = std::move(task);
}

void AppleSpeechMicTranscriber::startResultTask(std::shared_ptr<SpeechResultSequence> results)
{
    std::jthread task([this, results](std::stop_token stop) {
        try {
            while (std::optional<SpeechTranscriptionResult> result = results->next(stop))
                handle(*result);
        } catch (const SpeechTaskCancelled &) {
        } catch (const std::exception &error) {
            reportError(QStringLiteral("Apple Speech result stream failed: ") + errorText(error));
        }
    });
    std::lock_guard lock(m_stateLock);
    m_resultTaskStop = task.get_stop_source();
    m_resultTask = std::move(task);
}

void AppleSpeechMicTranscriber::handle(const SpeechTranscriptionResult &result)
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_stopped)
            return;
    }
    const Snippet snippet = extractSnippet(result.text);

    if (result.isFinal) {
        clearPartialIfNeeded("final result");
        if (snippet.text.isEmpty())
            return;
        FinalEmissionKey key = finalEmissionKey(result.range, snippet.text);
        {
            std::lock_guard lock(m_stateLock);
            if (m_lastFinalEmissionKey == key)
                return;
            m_lastFinalEmissionKey = std::move(key);
        }
        if (m_callbacks.onFinal)
            m_callbacks.onFinal(snippet.text, snippet.confidence);
        return;
    }

    if (snippet.text.isEmpty()) {
        clearPartialIfNeeded("empty unconfirmed result");
        return;
    }
    {
        std::lock_guard lock(m_stateLock);
        if (snippet.text == m_lastPartialText)
            return;
        m_lastPartialText = snippet.text;
    }
    if (m_callbacks.onPartial)
        m_callbacks.onPartial(snippet.text, snippet.confidence);
}

void AppleSpeechMicTranscriber::clearPartialIfNeeded(const char *)
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_lastPartialText.isEmpty())
            return;
        m_lastPartialText.clear();
    }
    if (m_callbacks.onPartial)
        m_callbacks.onPartial(QString(), clearedPartialConfidence);
}

void AppleSpeechMicTranscriber::updateVolatileRange(const SpeechTimeRange &range)
{
    // A range that is not a number never clears (the comparison is false).
    if (!(range.duration <= 0.001))
        return;
    {
        std::lock_guard lock(m_stateLock);
        m_lastPartialText.clear();
    }
    if (m_callbacks.onPartial)
        m_callbacks.onPartial(QString(), clearedPartialConfidence);
}

AppleSpeechMicTranscriber::Snippet AppleSpeechMicTranscriber::extractSnippet(const std::vector<SpeechTextRun> &text)
{
    QString whole;
    double weightedSum = 0;
    double weights = 0;
    for (const SpeechTextRun &run : text) {
        whole += run.text;
        if (run.text.isEmpty())
            continue;
        const double weight = std::max(1, characterCount(run.text));
        weightedSum += weight * run.confidence.value_or(defaultRunConfidence);
        weights += weight;
    }
    return Snippet{whole.trimmed(), weights > 0 ? weightedSum / weights : defaultRunConfidence};
}

AppleSpeechMicTranscriber::FinalEmissionKey AppleSpeechMicTranscriber::finalEmissionKey(const SpeechTimeRange &range,
                                                                                       const QString &text)
{
    return FinalEmissionKey{millis(range.start), millis(range.start + range.duration), text};
}

void AppleSpeechMicTranscriber::reportError(const QString &message)
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_stopped)
            return;
    }
    qCCritical(lcAppleSpeech, "%s", qUtf8Printable(message));
    if (m_callbacks.onError)
        m_callbacks.onError(message);
}

void AppleSpeechMicTranscriber::stop()
{
    std::optional<QString> reservedLocale;
    std::shared_ptr<SpeechAnalyzer> analyzer;
    std::shared_ptr<AnalyzerInputStream> input;
    std::optional<uint32_t> deviceID;
    std::optional<MicrophoneCapture::IOProcID> ioProcID;
    std::stop_source analyzerTaskStop;
    std::stop_source resultTaskStop;
    {
        std::lock_guard lock(m_stateLock);
        if (m_stopped)
            return;
        m_stopped = true;
        reservedLocale = std::exchange(m_reservedLocale, std::nullopt);
        analyzer = std::exchange(m_analyzer, nullptr);
        input = std::exchange(m_analyzerInputContinuation, nullptr);
        deviceID = std::exchange(m_captureDeviceID, std::nullopt);
        ioProcID = std::exchange(m_captureIOProcID, std::nullopt);
        m_transcriber.reset();
        analyzerTaskStop = m_analyzerTaskStop;
        resultTaskStop = m_resultTaskStop;
        m_captureSourceFormat.reset();
        m_captureResampler.reset();
        m_targetFormat.reset();
        m_analysisConverter.reset();
        m_retainedAnalyzerBuffers.clear();
    }
    analyzerTaskStop.request_stop();
    resultTaskStop.request_stop();
    if (input)
        input->finish();
    stopCaptureIOProc(deviceID, ioProcID);
    if (m_callbacks.onPartial)
        m_callbacks.onPartial(QString(), clearedPartialConfidence);
    // Both block until done; neither needs the transcriber, which does not wait for them.
    if (analyzer)
        QThreadPool::globalInstance()->start([analyzer] { analyzer->cancelAndFinishNow(); });
    if (reservedLocale) {
        std::shared_ptr<SystemSpeech> speech = m_dependencies.systemSpeech;
        QThreadPool::globalInstance()->start([speech, locale = *reservedLocale] { speech->release(locale); });
    }
}
