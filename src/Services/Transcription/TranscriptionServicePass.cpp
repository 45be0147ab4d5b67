// One transcription pass: slicing, decoding, word agreement, confirmation and the partial text.
#include "Services/Session/TranscriptionDedup.h"
#include "Services/Transcription/TranscriptionService.h"

#include <QLoggingCategory>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcTranscription)

namespace {

QString joinedText(const std::vector<WordTiming> &words)
{
    QString text;
    for (const WordTiming &word : words)
        text += word.word;
    return text;
}

std::vector<WordTiming> wordsFrom(const std::vector<WordTiming> &words, float seconds)
{
    std::vector<WordTiming> result;
    for (const WordTiming &word : words)
        if (word.start >= seconds)
            result.push_back(word);
    return result;
}

std::vector<WordTiming> firstWords(const std::vector<WordTiming> &words, size_t count)
{
    return std::vector<WordTiming>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<WordTiming> lastWords(const std::vector<WordTiming> &words, size_t count)
{
    return std::vector<WordTiming>(words.end() - static_cast<std::ptrdiff_t>(count), words.end());
}

QString seconds(float value)
{
    return QString::asprintf("%.1f", value);
}

// How far a seek past a stall reaches: one stall step for every stalled pass (at least one), and
// never more than the largest step.
float seekStep(int64_t stalledPasses, const TranscriptionService::PassParameters &p)
{
    const float passes = static_cast<float>(std::max<int64_t>(stalledPasses, 1));
    return std::min(p.maxSeekStepSeconds, std::max(p.stallSeekSeconds, passes * p.stallSeekSeconds));
}

} // namespace

DecodingOptions TranscriptionService::decodingOptions(const StreamState &state, float clip,
                                                      const PassParameters &parameters) const
{
    const QString language = configuredLanguage();
    const bool automatic = language == QLatin1String("auto");
    DecodingOptions options;
    options.task = DecodingTask::transcribe;
    if (!automatic)
        options.language = language;
    options.detectLanguage = automatic;
    options.temperature = 0.0f;
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 1;
    options.sampleLength = 224;
    options.topK = 5;
    options.usePrefillPrompt = true;
    options.usePrefillCache = true;
    options.skipSpecialTokens = true;
    options.withoutTimestamps = false;
    options.wordTimestamps = true;
    options.maxInitialTimestamp.reset();
    options.maxWindowSeek = static_cast<int>(12 * parameters.sampleRate);
    options.clipTimestamps = {clip};
    options.windowClipTime = 2.0f;
    options.promptTokens.clear();
    for (const WordTiming &word : state.lastAgreedWords)
        options.prefixTokens.insert(options.prefixTokens.end(), word.tokens.begin(), word.tokens.end());
    options.suppressBlank = true;
    options.suppressTokens.clear();
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    options.verbose = false;
    return options;
}

void TranscriptionService::transcribeStream(SpeechEngine &engine, const SampleBuffer &currentBuffer,
                                            StreamState &state, AudioSource source, const QString &sourceLabel,
                                            const PassParameters &p, std::stop_token stopToken)
{
    const int64_t sampleCount = currentBuffer.sampleCount;
    const float B = static_cast<float>(sampleCount) / p.sampleRate;
    const auto N = static_cast<size_t>(p.tokenConfirmationsNeeded);

    // 1. Window.
    state.lastBufferSize = sampleCount;
    state.lastAgreedSeconds = std::min(state.lastAgreedSeconds, B);
    const float A0 = state.lastAgreedSeconds;
    if (B - A0 < 1.0f)
        return;
    const float s0 = std::max(A0 - p.slicePaddingSeconds, 0.0f);
    const float s1 = std::min(s0 + p.maxSliceSeconds, B);
    const int64_t from = std::max<int64_t>(static_cast<int64_t>(s0 * p.sampleRate), 0);
    const int64_t to = std::min<int64_t>(sampleCount, static_cast<int64_t>(s1 * p.sampleRate));

    // 2. Decode.
    qCInfo(lcTranscription, "[%s] Transcribing from %ss (slice: %ss, buf: %ss)", qPrintable(sourceLabel),
           qPrintable(seconds(A0)), qPrintable(seconds(s1 - s0)), qPrintable(seconds(B)));
    const std::vector<TranscriptionResult> results =
        engine.transcribe(currentBuffer.copy(from, to), decodingOptions(state, A0 - s0, p));
    if (stopToken.stop_requested() || results.empty())
        return;

    // 3. Words in the time base.
    std::vector<WordTiming> absoluteWords = results.front().words;
    for (WordTiming &word : absoluteWords) {
        word.start += s0;
        word.end += s0;
    }
    const std::vector<WordTiming> newWords = wordsFrom(absoluteWords, A0);

    // 4. No new words.
    if (newWords.empty()) {
        ++state.consecutiveNoAdvance;
        ++state.consecutiveNoWordResults;
        if (state.consecutiveNoAdvance >= p.forceConfirmAfter && B - A0 >= p.minBufferedSecondsForSeek) {
            forceConfirmBeforeSeek({state.lastPublishedPartial}, {state.lastPublishedPartialEnd}, state, source,
                                   p.recentConfirmedMax);
            const float A = state.lastAgreedSeconds;
            const float k = seekStep(state.consecutiveNoWordResults, p);
            float target = A + k;
            const float latestStart = std::max(B - p.maxSeekStepSeconds, 0.0f);
            if (B - A > p.maxSliceSeconds + p.slicePaddingSeconds && target <= latestStart)
                target = latestStart;
            const float point = std::min(std::max(B - 0.1f, 0.0f), target);
            if (point > A + 0.05f)
                applySeek(point, state, source, true);
        }
        return;
    }

    // 5. Agreement with the previous pass.
    state.consecutiveNoWordResults = 0;
    const std::vector<WordTiming> previousWords = wordsFrom(state.prevAbsoluteWords, A0);
    if (!previousWords.empty()) {
        const std::vector<WordTiming> prefix = longestCommonPrefix(previousWords, newWords);
        if (prefix.size() < N) {
            ++state.consecutiveNoAdvance;
        } else {
            state.lastAgreedWords = lastWords(prefix, N);
            state.lastAgreedSeconds = state.lastAgreedWords.front().start;
            if (state.lastAgreedSeconds > A0 + 0.1f)
                state.consecutiveNoAdvance = 0;
            else
                ++state.consecutiveNoAdvance;
            if (prefix.size() > N)
                confirmWords(firstWords(prefix, prefix.size() - N), state, source, p, false);
        }
    }

    // 7. Stall: force text out, or seek past the audio the agreement is stuck on.
    if (state.consecutiveNoAdvance >= p.forceConfirmAfter) {
        bool headConfirmed = false;
        if (newWords.size() > N) {
            headConfirmed = confirmWords(firstWords(newWords, newWords.size() - N), state, source, p, true);
            if (headConfirmed) {
                state.lastAgreedWords = lastWords(newWords, N);
                state.lastAgreedSeconds = state.lastAgreedWords.front().start;
                state.prevAbsoluteWords.clear();
                state.consecutiveNoAdvance = 0;
            }
        }
        if (!headConfirmed && B - A0 >= p.minBufferedSecondsForSeek) {
            forceConfirmBeforeSeek({joinedText(newWords), state.lastPublishedPartial},
                                   {newWords.back().end, state.lastPublishedPartialEnd}, state, source,
                                   p.recentConfirmedMax);
            const float A = state.lastAgreedSeconds;
            const float k = seekStep(state.consecutiveNoAdvance - p.forceConfirmAfter + 1, p);
            const float E = newWords.back().end;
            const float point = std::min(std::max(A, B - 0.1f), std::max(A + k, E - 0.05f));
            if (point > A + 0.05f)
                applySeek(point, state, source, false);
        }
    }

    // 10. Partial text: the anchor, then the words of this pass that follow it. (Taking the tail
    // against the previous pass's words from the old agreed point would repeat the anchor, or drop
    // a word both passes begin with.)
    state.prevAbsoluteWords = absoluteWords;
    const std::vector<WordTiming> hypothesis = wordsFrom(absoluteWords, state.lastAgreedSeconds);
    const std::vector<WordTiming> tail = longestDifferentSuffix(state.lastAgreedWords, hypothesis);
    const QString partial = (joinedText(state.lastAgreedWords) + joinedText(tail)).trimmed();
    if (partial != state.lastPublishedPartial) {
        state.lastPublishedPartial = partial;
        state.lastPublishedPartialEnd = !tail.empty() ? tail.back().end
                                        : !state.lastAgreedWords.empty() ? state.lastAgreedWords.back().end : 0.0f;
        updateLatestUnconfirmed(partial, 0.35, source);
        publishPartialTextOnMain(source, partial);
    }
}

void TranscriptionService::applySeek(float agreedPoint, StreamState &state, AudioSource source, bool noWordSeek)
{
    state.lastAgreedSeconds = agreedPoint;
    state.lastAgreedWords.clear();
    state.prevAbsoluteWords.clear();
    state.consecutiveNoAdvance = 0;
    if (noWordSeek)
        state.consecutiveNoWordResults = 0;
    if (!state.lastPublishedPartial.isEmpty()) {
        state.lastPublishedPartial.clear();
        updateLatestUnconfirmed(QString(), 0.35, source);
        publishPartialTextOnMain(source, QString());
    }
}

bool TranscriptionService::passesConfirmationFilters(const QString &text, const StreamState &state,
                                                     AudioSource source) const
{
    const QString language = configuredLanguage();
    return !text.isEmpty() && !isSilenceOrNoise(text) && !failsEnglishLetterTest(text, language)
        && !isRepetitionLoop(text)
        && !TranscriptionDedup::isDuplicate(text, state.recentConfirmed, TranscriptionDedup::policy(language, source));
}

void TranscriptionService::emitConfirmed(const QString &text, double confidence, float audioEnd, StreamState &state,
                                         AudioSource source, int64_t recentConfirmedMax)
{
    if (m_onConfirmedTiming)
        m_onConfirmedTiming(source, double(audioEnd) + double(state.trimOffset) / speechSampleRate);
    if (m_onConfirmedSegment)
        m_onConfirmedSegment(text, confidence, source);
    if (state.recentConfirmed.size() >= recentConfirmedMax)
        state.recentConfirmed.removeFirst();
    state.recentConfirmed.append(text);
}

bool TranscriptionService::confirmWords(const std::vector<WordTiming> &words, StreamState &state, AudioSource source,
                                        const PassParameters &parameters, bool stall)
{
    const QString text = sanitizeSegmentText(joinedText(words));
    if (!passesConfirmationFilters(text, state, source))
        return false;
    double sum = 0;
    for (const WordTiming &word : words)
        sum += static_cast<double>(word.probability);
    const double confidence = sum / static_cast<double>(words.size());
    ++state.confirmedCount;
    const QString label = rawValue(source);
    if (stall)
        qCInfo(lcTranscription, "[%s] Force-confirmed [%lld] (stall %lldx): %s", qPrintable(label),
               static_cast<long long>(state.confirmedCount), static_cast<long long>(state.consecutiveNoAdvance),
               qPrintable(text.left(120)));
    else
        qCInfo(lcTranscription, "[%s] Confirmed [%lld]: %s", qPrintable(label),
               static_cast<long long>(state.confirmedCount), qPrintable(text.left(120)));
    emitConfirmed(text, confidence, words.back().end, state, source, parameters.recentConfirmedMax);
    return true;
}

void TranscriptionService::forceConfirmBeforeSeek(const QStringList &candidates, const QList<float> &candidateEnds,
                                                  StreamState &state, AudioSource source, int64_t recentConfirmedMax)
{
    const TranscriptionDedup::Policy policy = TranscriptionDedup::policy(configuredLanguage(), source);
    QString chosen;
    float chosenEnd = 0;
    qsizetype chosenTokens = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString cleaned = sanitizeSegmentText(candidates[i]);
        if (cleaned.isEmpty())
            continue;
        const QStringList all = policy.useCharacterGrams ? TranscriptionDedup::normalizedCharacterGrams(cleaned)
                                                         : TranscriptionDedup::normalizedWordTokens(cleaned);
        const qsizetype tokens = QSet<QString>(all.cbegin(), all.cend()).size();
        if (tokens > chosenTokens) {
            chosen = cleaned;
            chosenEnd = candidateEnds.value(i);
            chosenTokens = tokens;
        }
    }
    if (chosen.isEmpty() || !passesConfirmationFilters(chosen, state, source))
        return;
    ++state.confirmedCount;
    emitConfirmed(chosen, 0.35, chosenEnd, state, source, recentConfirmedMax);
}
