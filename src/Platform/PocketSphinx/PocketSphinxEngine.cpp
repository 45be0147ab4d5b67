#include "Platform/PocketSphinx/PocketSphinxEngine.h"

#include "Extensions/Error.h"
#include "Platform/MicRecorder.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <pocketsphinx.h>

namespace {

Q_LOGGING_CATEGORY(lcEngine, "com.pallwyn.app.PocketSphinxEngine")

const QString errorDomain = QStringLiteral("com.pallwyn.speech");
constexpr double framesPerSecond = 100.0;
constexpr float leadInSeconds = 0.3f;

// Fillers and silences ("<s>", "</s>", "<sil>", "[NOISE]", "++BREATH++") are not words.
bool isFiller(const char *word)
{
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// "read(2)" is the second pronunciation of "read": the marker is not part of the word.
QString withoutPronunciationMarker(const QString &word)
{
    const qsizetype open = word.lastIndexOf(QLatin1Char('('));
    if (open > 0 && word.endsWith(QLatin1Char(')')))
        return word.left(open);
    return word;
}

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

std::vector<int16_t> toPcm16(const float *samples, size_t count)
{
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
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
    std::lock_guard lock(m_decoderMutex);
    if (m_decoder)
        ps_free(m_decoder);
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
    const QByteArray hmm = m_model.acousticModelDir.toLocal8Bit();
    const QByteArray lm = m_model.languageModelFile.toLocal8Bit();
    const QByteArray dict = m_model.dictionaryFile.toLocal8Bit();
    // The decoder's own log is a page of tables per start; it goes nowhere. The flat second pass
    // is left out and the search bounded per frame: on this model that decodes about three times
    // faster with nearly the same words, which the streaming loop needs as it decodes the newest
    // seconds again and again. The best-path pass stays: it gives the word posteriors. Each decode
    // normalises on its own audio, so a result never depends on what was decoded before, and no
    // frame is dropped as silence, so that frame numbers are times in the samples given.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                   "-dict", dict.constData(), "-samprate", "16000", "-bestpath", "yes",
                                   "-fwdflat", "no", "-maxhmmpf", "2000", "-maxwpf", "5", "-topn", "2", "-cmn", "batch",
                                   "-remove_silence", "no", "-remove_noise", "no",
                                   "-logfn", "/dev/null", nullptr);
    m_decoder = config ? ps_init(config) : nullptr;
    if (config)
        cmd_ln_free_r(config);
    if (!m_decoder) {
        setModelState(ModelState::unloaded);
        throw Error(errorDomain, 3,
                    QStringLiteral("The speech model \"%1\" could not be loaded from %2.")
                        .arg(m_model.name, m_model.acousticModelDir));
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
    const std::vector<int16_t> pcm = toPcm16(audioArray.data() + first, audioArray.size() - first);
    const float offset = static_cast<float>(first) / MicRecorder::sampleRate;

    std::lock_guard lock(m_decoderMutex);
    if (!m_decoder)
        throw Error(errorDomain, 5, QStringLiteral("The speech model \"%1\" is not loaded.").arg(m_model.name));
    // Audio without a voiced block is not decoded: silence costs nothing, and digital silence (a
    // muted or virtual device), which has no spectrum to normalise, would be heard as a word.
    if (!holdsVoice(audioArray.data() + first, audioArray.size() - first))
        return {TranscriptionResult{}};
    if (ps_start_utt(m_decoder) < 0 || ps_process_raw(m_decoder, pcm.data(), pcm.size(), FALSE, TRUE) < 0
        || ps_end_utt(m_decoder) < 0)
        throw Error(errorDomain, 6, QStringLiteral("The speech decoder failed."));

    TranscriptionResult result;
    logmath_t *logmath = ps_get_logmath(m_decoder);
    for (ps_seg_t *seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        const char *raw = ps_seg_word(seg);
        if (!raw || isFiller(raw))
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        int32 acoustic = 0, language = 0, backoff = 0;
        const double posterior = logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
        WordTiming word;
        const QString spelling = withoutPronunciationMarker(QString::fromUtf8(raw));
        word.word = QLatin1Char(' ') + spelling;
        word.tokens = {tokenId(spelling)};
        word.start = offset + static_cast<float>(startFrame / framesPerSecond);
        word.end = offset + static_cast<float>((endFrame + 1) / framesPerSecond);
        if ((word.start + word.end) / 2 < clip)
            continue;
        word.start = std::max(word.start, clip);
        word.probability = static_cast<float>(std::clamp(posterior, 0.0, 1.0));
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
