#include "Platform/PocketSphinx/PocketSphinxEngine.h"

#include "Extensions/Error.h"
#include "Platform/MicRecorder.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcEngine, "com.pallwyn.app.PocketSphinxEngine")

const QString errorDomain = QStringLiteral("com.pallwyn.speech");
constexpr float leadInSeconds = 0.3f;

// Whether any 0.1-second block is loud enough to be voice, on the recorder's energy scale.
bool holdsVoice(const float *samples, size_t count)
{
    constexpr float voiceLevel = 0.3f;
    for (size_t at = 0; at < count; at += MicRecorder::energyBlockSamples) {
        const size_t length = std::min<size_t>(MicRecorder::energyBlockSamples, count - at);
        double squares = 0;
        for (size_t i = at; i < at + length; ++i)
            squares += double(samples[i]) * samples[i];
        if (relativeEnergyLevel(std::sqrt(squares / double(length))) > voiceLevel)
            return true;
    }
    return false;
}

} // namespace

PocketSphinxEngine::PocketSphinxEngine(PocketSphinxModel model, std::unique_ptr<MicRecorder> recorder, bool verbose)
    : m_model(std::move(model)), m_verbose(verbose), m_recorder(std::move(recorder))
{
}

PocketSphinxEngine::~PocketSphinxEngine()
{
    if (m_recorder)
        m_recorder->stopRecording();
}

void PocketSphinxEngine::setModelStateCallback(ModelStateCallback callback)
{
    std::lock_guard lock(m_stateMutex);
    m_modelStateCallback = std::move(callback);
}

void PocketSphinxEngine::setModelState(ModelState state)
{
    ModelStateCallback callback;
    ModelState previous;
    {
        std::lock_guard lock(m_stateMutex);
        previous = m_modelState;
        if (previous == state)
            return;
        m_modelState = state;
        callback = m_modelStateCallback;
    }
    if (callback)
        callback(previous, state);
}

void PocketSphinxEngine::loadModels(bool /*prewarm: nothing to warm up*/)
{
    std::lock_guard lock(m_decoderMutex);
    if (m_decoder)
        return;
    setModelState(ModelState::loading);
    QElapsedTimer timer;
    timer.start();
    try {
        m_decoder = std::make_unique<PocketSphinxDecoder>(m_model);
    } catch (const Error &) {
        setModelState(ModelState::unloaded);
        throw;
    }
    if (m_verbose)
        qCInfo(lcEngine, "Loaded %s from %s in %lld ms", qPrintable(m_model.name),
               qPrintable(m_model.acousticModelDir), static_cast<long long>(timer.elapsed()));
    setModelState(ModelState::loaded);
}

ModelState PocketSphinxEngine::modelState() const
{
    std::lock_guard lock(m_stateMutex);
    return m_modelState;
}

bool PocketSphinxEngine::hasTokenizer() const
{
    return modelState() == ModelState::loaded;
}

QString PocketSphinxEngine::modelName() const
{
    return m_model.name;
}

bool PocketSphinxEngine::supportsLanguage(const QString &languageCode) const
{
    const QString code = languageCode.toLower();
    // "auto" has nothing else to detect: the model knows only English.
    return code == QLatin1String("auto") || code == QLatin1String("en") || code.startsWith(QLatin1String("en-"))
        || code.startsWith(QLatin1String("en_"));
}

MicRecorder &PocketSphinxEngine::micRecorder()
{
    return *m_recorder;
}

bool PocketSphinxEngine::isVoiceDetected(const std::vector<float> &relativeEnergy, float nextBufferSeconds,
                                         float silenceThreshold) const
{
    return energyHoldsVoice(relativeEnergy, nextBufferSeconds, silenceThreshold);
}

int32_t PocketSphinxEngine::tokenId(const QString &word)
{
    // FNV-1a over the lower-cased UTF-8 spelling: the same word gives the same id in every run.
    uint32_t hash = 2166136261u;
    for (char byte : word.trimmed().toLower().toUtf8()) {
        hash ^= static_cast<uint8_t>(byte);
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash & 0x7fffffff);
}

std::vector<TranscriptionResult> PocketSphinxEngine::transcribe(const std::vector<float> &audioArray,
                                                                const DecodingOptions &options)
{
    if (options.language && !supportsLanguage(*options.language))
        throw Error(errorDomain, 4,
                    QStringLiteral("The speech model \"%1\" does not transcribe the language \"%2\".")
                        .arg(m_model.name, *options.language));
    // Words before the clip point are not reported. Decoding starts a little earlier, so that a
    // word that ends just after the clip point is heard whole and not taken for a new word; a word
    // counts as after the clip point when most of it lies there. Times stay relative to the array.
    const float clip = options.clipTimestamps.empty() ? 0.0f : std::max(options.clipTimestamps.front(), 0.0f);
    const float decodeFrom = std::max(clip - leadInSeconds, 0.0f);
    const size_t first = std::min(audioArray.size(), static_cast<size_t>(decodeFrom * MicRecorder::sampleRate));

    std::lock_guard lock(m_decoderMutex);
    if (!m_decoder)
        throw Error(errorDomain, 5, QStringLiteral("The speech model \"%1\" is not loaded.").arg(m_model.name));
    // Audio without a voiced block is not decoded: silence costs nothing, and digital silence (a
    // muted or virtual device), which has no spectrum to normalise, would be heard as a word.
    if (!holdsVoice(audioArray.data() + first, audioArray.size() - first)) {
        m_decoder->endStream();
        return {TranscriptionResult{}};
    }
    const std::vector<PocketSphinxDecoder::Word> heard =
        options.streamPosition ? m_decoder->decodeStream(audioArray, first, *options.streamPosition)
                               : m_decoder->decodeAlone(audioArray, first);

    TranscriptionResult result;
    for (const PocketSphinxDecoder::Word &found : heard) {
        WordTiming word;
        word.word = QLatin1Char(' ') + found.spelling;
        word.tokens = {tokenId(found.spelling)};
        word.start = static_cast<float>(found.start);
        word.end = static_cast<float>(found.end);
        if ((word.start + word.end) / 2 < clip)
            continue;
        word.start = std::max(word.start, clip);
        word.probability = static_cast<float>(found.probability);
        result.text += word.word;
        result.words.push_back(std::move(word));
    }
    return {result};
}

PocketSphinxEngineFactory::PocketSphinxEngineFactory(RecorderMaker makeRecorder, QStringList searchDirs)
    : m_makeRecorder(std::move(makeRecorder)), m_searchDirs(std::move(searchDirs))
{
}

QString PocketSphinxEngineFactory::recommendedModel() const
{
    return QString::fromLatin1(PocketSphinxModel::defaultName);
}

std::shared_ptr<SpeechEngine> PocketSphinxEngineFactory::create(const SpeechEngineConfiguration &configuration)
{
    // Nothing is fetched from a network: "download" finds the files that are installed.
    const QStringList dirs = m_searchDirs.isEmpty() ? PocketSphinxModel::defaultSearchDirs(configuration.model)
                                                    : m_searchDirs;
    auto engine = std::make_shared<PocketSphinxEngine>(PocketSphinxModel::locate(configuration.model, dirs),
                                                       m_makeRecorder(), configuration.verbose);
    if (configuration.load)
        engine->loadModels(configuration.prewarm);
    return engine;
}
