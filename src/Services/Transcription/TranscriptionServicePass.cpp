// One transcription pass: slicing, decoding, word agreement, confirmation and the partial text.
#include "Services/Session/TranscriptionDedup.h"
#include "Services/Transcription/TranscriptionService.h"
#include "Services/Transcription/WordAgreement.h"

#include <QLoggingCategory>
#include <QSet>
#include <optional>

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

uint64_t TranscriptionService::newAudioStream()
{
    static std::atomic<uint64_t> next{1};
    return next++;
}

DecodingOptions TranscriptionService::decodingOptions(const StreamState &state, int64_t sliceStart, float clip,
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
    // The slice's place in the source's audio since its recording began (the system audio's cut
    // samples included), so that the engine can go on from where the last pass of the source ended.
    options.streamPosition = StreamPosition{state.audioStream, sliceStart + state.trimOffset};
    return options;
}

void TranscriptionService::transcribeStream(SpeechEngine &engine, const SampleBuffer &currentBuffer,
                                            StreamState &state, AudioSource source, const QString &sourceLabel,
                                            const PassParameters &parameters, std::stop_token stopToken)
{
    const std::optional<PassWindow> window = takeWindow(currentBuffer.sampleCount, state, parameters);
    if (!window)
        return;
    const std::optional<std::vector<WordTiming>> heard =
        decodeWindow(engine, currentBuffer, *window, state, sourceLabel, parameters, stopToken);
    if (!heard)
        return;
    const std::vector<WordTiming> newWords = wordsFrom(*heard, window->agreedPoint);
    if (newWords.empty()) {
        passWithoutNewWords(*window, state, source, parameters);
        return;
    }
    agreeWithPreviousPass(newWords, *window, state, source, parameters);
    if (state.consecutiveNoAdvance >= parameters.forceConfirmAfter)
        breakStall(newWords, *window, state, source, parameters);
    publishPartialText(*heard, state, source);
}

// The buffer's length is recorded and the agreed point kept inside the buffer before anything
// else; a pass needs a second of audio beyond the agreed point, and decodes at most a slice of
// maxSliceSeconds that starts slicePaddingSeconds before it.
std::optional<TranscriptionService::PassWindow>
TranscriptionService::takeWindow(int64_t sampleCount, StreamState &state, const PassParameters &parameters)
{
    PassWindow window;
    window.bufferedSeconds = static_cast<float>(sampleCount) / parameters.sampleRate;
    state.lastBufferSize = sampleCount;
    state.lastAgreedSeconds = std::min(state.lastAgreedSeconds, window.bufferedSeconds);
    window.agreedPoint = state.lastAgreedSeconds;
    if (window.bufferedSeconds - window.agreedPoint < 1.0f)
        return std::nullopt;
    window.sliceStart = std::max(window.agreedPoint - parameters.slicePaddingSeconds, 0.0f);
    window.sliceEnd = std::min(window.sliceStart + parameters.maxSliceSeconds, window.bufferedSeconds);
    window.firstSample = std::max<int64_t>(static_cast<int64_t>(window.sliceStart * parameters.sampleRate), 0);
    window.endSample = std::min<int64_t>(sampleCount, static_cast<int64_t>(window.sliceEnd * parameters.sampleRate));
    return window;
}

// All words of the first result, in the time base of the buffer; none when the engine gave no
// result or the pass was stopped meanwhile. The engine's failure goes to the caller.
std::optional<std::vector<WordTiming>>
TranscriptionService::decodeWindow(SpeechEngine &engine, const SampleBuffer &currentBuffer, const PassWindow &window,
                                   const StreamState &state, const QString &sourceLabel,
                                   const PassParameters &parameters, std::stop_token stopToken)
{
    qCInfo(lcTranscription, "[%s] Transcribing from %ss (slice: %ss, buf: %ss)", qPrintable(sourceLabel),
           qPrintable(seconds(window.agreedPoint)), qPrintable(seconds(window.sliceEnd - window.sliceStart)),
           qPrintable(seconds(window.bufferedSeconds)));
    const std::vector<TranscriptionResult> results =
        engine.transcribe(currentBuffer.copy(window.firstSample, window.endSample),
                          decodingOptions(state, window.firstSample, window.agreedPoint - window.sliceStart, parameters));
    if (stopToken.stop_requested() || results.empty())
        return std::nullopt;
    std::vector<WordTiming> words = results.front().words;
    for (WordTiming &word : words) {
        word.start += window.sliceStart;
        word.end += window.sliceStart;
    }
    return words;
}

// Nothing new was heard: after enough such passes, with enough audio waiting, the text shown is
// confirmed and the agreed point moves on.
void TranscriptionService::passWithoutNewWords(const PassWindow &window, StreamState &state, AudioSource source,
                                               const PassParameters &parameters)
{
    ++state.consecutiveNoAdvance;
    ++state.consecutiveNoWordResults;
    if (state.consecutiveNoAdvance < parameters.forceConfirmAfter
        || window.bufferedSeconds - window.agreedPoint < parameters.minBufferedSecondsForSeek)
        return;
    forceConfirmBeforeSeek({state.lastPublishedPartial}, {state.lastPublishedPartialEnd}, state, source,
                           parameters.recentConfirmedMax);
    const float agreed = state.lastAgreedSeconds;
    float target = agreed + seekStep(state.consecutiveNoWordResults, parameters);
    // A backlog longer than a slice is caught up with at once.
    const float latestSliceStart = std::max(window.bufferedSeconds - parameters.maxSeekStepSeconds, 0.0f);
    if (window.bufferedSeconds - agreed > parameters.maxSliceSeconds + parameters.slicePaddingSeconds
        && target <= latestSliceStart)
        target = latestSliceStart;
    const float point = std::min(std::max(window.bufferedSeconds - 0.1f, 0.0f), target);
    if (point > agreed + 0.05f)
        applySeek(point, state, source, true);
}

// The words that this pass and the previous one share from the agreed point on: all but the last
// tokenConfirmationsNeeded are confirmed, those become the anchor, and the agreed point moves to
// the anchor's start. A pass that moves it by 0.1 second or less counts as no advance.
void TranscriptionService::agreeWithPreviousPass(const std::vector<WordTiming> &newWords, const PassWindow &window,
                                                 StreamState &state, AudioSource source,
                                                 const PassParameters &parameters)
{
    state.consecutiveNoWordResults = 0;
    const std::vector<WordTiming> previousWords = wordsFrom(state.prevAbsoluteWords, window.agreedPoint);
    if (previousWords.empty())
        return;
    const auto anchorSize = static_cast<size_t>(parameters.tokenConfirmationsNeeded);
    const std::vector<WordTiming> shared = longestCommonPrefix(previousWords, newWords);
    if (shared.size() < anchorSize) {
        ++state.consecutiveNoAdvance;
        return;
    }
    state.lastAgreedWords = lastWords(shared, anchorSize);
    state.lastAgreedSeconds = state.lastAgreedWords.front().start;
    if (state.lastAgreedSeconds > window.agreedPoint + 0.1f)
        state.consecutiveNoAdvance = 0;
    else
        ++state.consecutiveNoAdvance;
    if (shared.size() > anchorSize)
        confirmWords(firstWords(shared, shared.size() - anchorSize), state, source, parameters, false);
}

// The agreement is stuck: the new words but the last few are confirmed as they stand, or, when
// that confirms nothing, the better of the texts heard is confirmed and the agreed point moves
// past the audio it is stuck on.
void TranscriptionService::breakStall(const std::vector<WordTiming> &newWords, const PassWindow &window,
                                      StreamState &state, AudioSource source, const PassParameters &parameters)
{
    const auto anchorSize = static_cast<size_t>(parameters.tokenConfirmationsNeeded);
    if (newWords.size() > anchorSize
        && confirmWords(firstWords(newWords, newWords.size() - anchorSize), state, source, parameters, true)) {
        state.lastAgreedWords = lastWords(newWords, anchorSize);
        state.lastAgreedSeconds = state.lastAgreedWords.front().start;
        state.prevAbsoluteWords.clear();
        state.consecutiveNoAdvance = 0;
        return;
    }
    if (window.bufferedSeconds - window.agreedPoint < parameters.minBufferedSecondsForSeek)
        return;
    const float lastWordEnd = newWords.back().end;
    forceConfirmBeforeSeek({joinedText(newWords), state.lastPublishedPartial},
                           {lastWordEnd, state.lastPublishedPartialEnd}, state, source, parameters.recentConfirmedMax);
    const float agreed = state.lastAgreedSeconds;
    const float step = seekStep(state.consecutiveNoAdvance - parameters.forceConfirmAfter + 1, parameters);
    const float point = std::min(std::max(agreed, window.bufferedSeconds - 0.1f),
                                 std::max(agreed + step, lastWordEnd - 0.05f));
    if (point > agreed + 0.05f)
        applySeek(point, state, source, false);
}

// The partial text is the anchor, then the words of this pass that follow it. (Taking the tail
// against the previous pass's words from the old agreed point would repeat the anchor, or drop
// a word both passes begin with.) Only a changed text is published.
void TranscriptionService::publishPartialText(const std::vector<WordTiming> &heard, StreamState &state,
                                              AudioSource source)
{
    state.prevAbsoluteWords = heard;
    const std::vector<WordTiming> hypothesis = wordsFrom(heard, state.lastAgreedSeconds);
    const std::vector<WordTiming> tail = longestDifferentSuffix(state.lastAgreedWords, hypothesis);
    const QString partial = (joinedText(state.lastAgreedWords) + joinedText(tail)).trimmed();
    if (partial == state.lastPublishedPartial)
        return;
    state.lastPublishedPartial = partial;
    state.lastPublishedPartialEnd = !tail.empty()                    ? tail.back().end
                                    : !state.lastAgreedWords.empty() ? state.lastAgreedWords.back().end
                                                                     : 0.0f;
    updateLatestUnconfirmed(partial, unconfirmedConfidence, source);
    publishPartialTextOnMain(source, partial);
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
        updateLatestUnconfirmed(QString(), unconfirmedConfidence, source);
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
    if (const ConfirmedTimingCallback onConfirmedTiming = current(m_onConfirmedTiming))
        onConfirmedTiming(source, double(audioEnd) + double(state.trimOffset) / speechSampleRate);
    if (const ConfirmedSegmentCallback onConfirmedSegment = current(m_onConfirmedSegment))
        onConfirmedSegment(text, confidence, source);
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
    emitConfirmed(chosen, unconfirmedConfidence, chosenEnd, state, source, recentConfirmedMax);
}
