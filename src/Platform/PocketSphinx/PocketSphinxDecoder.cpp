#include "Platform/PocketSphinx/PocketSphinxDecoder.h"

#include "Extensions/Error.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

namespace {

const QString errorDomain = QStringLiteral("com.pallwyn.speech");
constexpr double sampleRate = 16000.0;
constexpr double framesPerSecond = 100.0;
constexpr size_t tailSamples = 160; // one frame
// The search keeps acoustic scores this many bits coarser than the decoder's log base, and
// reports the scores of an open utterance's words in that coarser scale.
constexpr int searchScoreShift = 10;
// Running cepstral means kept for this many streams (a recording has two: microphone, system audio).
constexpr size_t rememberedStreams = 4;

// Fillers and silences ("<s>", "</s>", "<sil>", "[NOISE]", "++BREATH++") are not words.
bool isFiller(const char *word)
{
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// "read(2)" is the second pronunciation of "read": the marker is not part of the word.
QString withoutPronunciationMarker(const char *raw)
{
    const QString word = QString::fromUtf8(raw);
    const qsizetype open = word.lastIndexOf(QLatin1Char('('));
    if (open > 0 && word.endsWith(QLatin1Char(')')))
        return word.left(open);
    return word;
}

static_assert(std::is_same_v<mfcc_t, float>, "cepstral means are kept as floats");

std::vector<int16_t> toPcm16(const float *samples, size_t count)
{
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

Error decoderFailed()
{
    return Error(errorDomain, 6, QStringLiteral("The speech decoder failed."));
}

} // namespace

PocketSphinxDecoder::PocketSphinxDecoder(const PocketSphinxModel &model)
{
    const QByteArray hmm = model.acousticModelDir.toLocal8Bit();
    const QByteArray lm = model.languageModelFile.toLocal8Bit();
    const QByteArray dict = model.dictionaryFile.toLocal8Bit();
    // The decoder's own log is a page of tables per start; it goes nowhere. The flat second pass
    // is left out and the search bounded per frame: on this model that decodes about three times
    // faster with nearly the same words. Audio is always fed in blocks, so the cepstral mean is
    // the running one, carried from utterance to utterance (fed whole, an utterance would be
    // normalised on its own audio, and the decoder does not take the two ways in turn). No frame
    // is dropped as silence, so that frame numbers are times in the samples given.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                   "-dict", dict.constData(), "-samprate", "16000", "-bestpath", "yes",
                                   "-fwdflat", "no", "-maxhmmpf", "2000", "-maxwpf", "5", "-topn", "2", "-cmn", "live",
                                   "-remove_silence", "no", "-remove_noise", "no", "-logfn", "/dev/null", nullptr);
    m_decoder = config ? ps_init(config) : nullptr;
    if (config)
        cmd_ln_free_r(config);
    if (!m_decoder)
        throw Error(errorDomain, 3,
                    QStringLiteral("The speech model \"%1\" could not be loaded from %2.")
                        .arg(model.name, model.acousticModelDir));
    m_modelMean = cepstralMean();
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    endStream();
    ps_free(m_decoder);
}

std::vector<PocketSphinxDecoder::Word> PocketSphinxDecoder::decodeAlone(const std::vector<float> &samples, size_t from)
{
    startUtterance(std::nullopt);
    search(samples.data() + from, samples.size() - from);
    if (ps_end_utt(m_decoder) < 0)
        throw decoderFailed();
    return wordsOfFinishedUtterance(double(from) / sampleRate);
}

std::vector<PocketSphinxDecoder::Word> PocketSphinxDecoder::decodeStream(const std::vector<float> &samples,
                                                                         size_t from, const StreamPosition &position)
{
    const int64_t start = position.firstSample + static_cast<int64_t>(from);
    if (!continuesOpenUtterance(samples, start, position)) {
        startUtterance(position.stream);
        m_open = OpenUtterance{position.stream, start, start, {}};
    }
    const auto unheard = static_cast<size_t>(m_open->heardTo - position.firstSample);
    search(samples.data() + unheard, samples.size() - unheard);
    m_open->heardTo = position.firstSample + static_cast<int64_t>(samples.size());
    const size_t tail = std::min(samples.size(), tailSamples);
    m_open->tail.assign(samples.end() - static_cast<std::ptrdiff_t>(tail), samples.end());
    return wordsSoFar(double(m_open->startSample - position.firstSample) / sampleRate);
}

void PocketSphinxDecoder::endStream()
{
    if (!m_open)
        return;
    ps_end_utt(m_decoder);
    std::erase_if(m_streamMeans, [&](const StreamMean &saved) { return saved.stream == m_open->stream; });
    if (m_streamMeans.size() == rememberedStreams)
        m_streamMeans.erase(m_streamMeans.begin());
    m_streamMeans.push_back({m_open->stream, cepstralMean()});
    m_open.reset();
}

bool PocketSphinxDecoder::continuesOpenUtterance(const std::vector<float> &samples, int64_t from,
                                                 const StreamPosition &position) const
{
    if (!m_open || m_open->stream != position.stream || from < m_open->startSample
        || double(from - m_open->startSample) / sampleRate > carriedSeconds)
        return false;
    const int64_t end = position.firstSample + static_cast<int64_t>(samples.size());
    if (m_open->heardTo < position.firstSample || m_open->heardTo > end)
        return false;
    // The samples that these and the heard ones share must be the same: a buffer that was
    // emptied and filled again, or one whose front was cut by other than its positions say,
    // starts anew.
    const int64_t tailStart = m_open->heardTo - static_cast<int64_t>(m_open->tail.size());
    const int64_t compareFrom = std::max(tailStart, position.firstSample);
    return std::equal(samples.begin() + (compareFrom - position.firstSample),
                      samples.begin() + (m_open->heardTo - position.firstSample),
                      m_open->tail.begin() + (compareFrom - tailStart));
}

void PocketSphinxDecoder::startUtterance(std::optional<uint64_t> stream)
{
    endStream();
    const auto saved = std::find_if(m_streamMeans.begin(), m_streamMeans.end(),
                                    [&](const StreamMean &mean) { return stream && mean.stream == *stream; });
    setCepstralMean(saved != m_streamMeans.end() ? saved->mean : m_modelMean);
    // A new stream for each utterance: the decoder then counts frames from the utterance's start.
    if (ps_start_stream(m_decoder) < 0 || ps_start_utt(m_decoder) < 0)
        throw decoderFailed();
}

std::vector<float> PocketSphinxDecoder::cepstralMean() const
{
    feat_t *features = ps_get_feat(m_decoder);
    std::vector<float> mean(static_cast<size_t>(feat_cepsize(features)));
    cmn_live_get(features->cmn_struct, mean.data());
    return mean;
}

void PocketSphinxDecoder::setCepstralMean(const std::vector<float> &mean)
{
    cmn_live_set(ps_get_feat(m_decoder)->cmn_struct, mean.data());
}

void PocketSphinxDecoder::search(const float *samples, size_t count)
{
    if (count == 0)
        return;
    const std::vector<int16_t> pcm = toPcm16(samples, count);
    if (ps_process_raw(m_decoder, pcm.data(), pcm.size(), FALSE, FALSE) < 0) {
        // The utterance is given up, so that the next decode can start one.
        ps_end_utt(m_decoder);
        m_open.reset();
        throw decoderFailed();
    }
}

std::vector<PocketSphinxDecoder::Word> PocketSphinxDecoder::wordsOfFinishedUtterance(double offset)
{
    logmath_t *logmath = ps_get_logmath(m_decoder);
    return bestPath(offset, [logmath](ps_seg_t *seg, int) {
        int32 acoustic = 0, language = 0, backoff = 0;
        return logmath_exp(logmath, ps_seg_prob(seg, &acoustic, &language, &backoff));
    });
}

// The best path so far, traced back from the best word exit of the newest frame. (pocketsphinx
// builds the lattice that posteriors need only once an utterance has ended.)
std::vector<PocketSphinxDecoder::Word> PocketSphinxDecoder::wordsSoFar(double offset)
{
    logmath_t *logmath = ps_get_logmath(m_decoder);
    const double acousticScale = cmd_ln_float32_r(ps_get_config(m_decoder), "-ascale");
    return bestPath(offset, [logmath, acousticScale](ps_seg_t *seg, int frames) {
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        const double perFrame = logmath_log_to_ln(logmath, acoustic) * double(1 << searchScoreShift) / frames;
        return std::exp(perFrame / acousticScale);
    });
}

std::vector<PocketSphinxDecoder::Word>
PocketSphinxDecoder::bestPath(double offset, const std::function<double(ps_seg_t *, int frames)> &probability)
{
    std::vector<Word> words;
    for (ps_seg_t *seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        const char *raw = ps_seg_word(seg);
        if (!raw || isFiller(raw))
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        const double value = probability(seg, std::max(endFrame - startFrame + 1, 1));
        words.push_back({withoutPronunciationMarker(raw), offset + startFrame / framesPerSecond,
                         offset + (endFrame + 1) / framesPerSecond, std::clamp(value, 0.0, 1.0)});
    }
    return words;
}
