#include "support/FakeSpeechEngine.h"

#include "Extensions/Error.h"

#include <QHash>
#include <cmath>

void FakeMicRecorder::startRecordingLive(std::optional<uint32_t> inputDeviceID, BufferCallback)
{
    ++starts;
    lastDeviceID = inputDeviceID;
    if (onStart)
        onStart();
    if (startError)
        throw Error(QStringLiteral("com.pallwyn.test"), 7, *startError);
    resetBuffer();
    recording = true;
}

void FakeMicRecorder::reopenRecordingLive()
{
    ++reopens;
    if (reopenError)
        throw Error(QStringLiteral("com.pallwyn.test"), 8, *reopenError);
    if (reopensBeforeBack > 0) {
        --reopensBeforeBack;
        throw Error(QStringLiteral("com.pallwyn.test"), 8, QStringLiteral("The microphone is not available."));
    }
    recording = true;
}

void FakeMicRecorder::stopRecording()
{
    ++stops;
    recording = false;
}

std::vector<float> FakeMicRecorder::copySamples(int64_t from, int64_t to) const
{
    std::vector<float> copy = MicRecorder::copySamples(from, to);
    copiedSamples += static_cast<int64_t>(copy.size());
    return copy;
}

std::vector<float> FakeMicRecorder::recentEnergy(size_t count) const
{
    std::vector<float> energy = MicRecorder::recentEnergy(count);
    readEnergyValues += static_cast<int64_t>(energy.size());
    return energy;
}

void FakeMicRecorder::pushTone(double seconds, float amplitude)
{
    std::vector<float> samples(static_cast<size_t>(seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / sampleRate));
    push(samples);
}

FakeSpeechEngine::FakeSpeechEngine() : m_recorder(std::make_unique<FakeMicRecorder>()) {}

void FakeSpeechEngine::scriptWords(std::vector<WordTiming> words)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back({Script::words, std::move(words), {}});
}

void FakeSpeechEngine::scriptFailure(const QString &message)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back({Script::failure, {}, message});
}

void FakeSpeechEngine::scriptNoResult()
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back({Script::noResult, {}, {}});
}

std::vector<FakeSpeechEngine::Call> FakeSpeechEngine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeSpeechEngine::setState(ModelState state)
{
    ModelStateCallback callback;
    ModelState previous;
    {
        std::lock_guard lock(m_mutex);
        previous = m_state;
        m_state = state;
        callback = m_callback;
    }
    if (callback)
        callback(previous, state);
}

void FakeSpeechEngine::setModelStateCallback(ModelStateCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

void FakeSpeechEngine::loadModels(bool)
{
    for (ModelState state : statesDuringLoad)
        setState(state);
    if (loadError)
        throw Error(QStringLiteral("com.pallwyn.test"), 3, *loadError);
    m_tokenizer = tokenizerAfterLoad;
}

ModelState FakeSpeechEngine::modelState() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool FakeSpeechEngine::supportsLanguage(const QString &languageCode) const
{
    return languages.contains(languageCode);
}

bool FakeSpeechEngine::isVoiceDetected(const std::vector<float> &relativeEnergy, float nextBufferSeconds,
                                       float silenceThreshold) const
{
    if (voiceTest)
        return voiceTest(relativeEnergy, nextBufferSeconds, silenceThreshold);
    return energyHoldsVoice(relativeEnergy, nextBufferSeconds, silenceThreshold);
}

std::vector<TranscriptionResult> FakeSpeechEngine::transcribe(const std::vector<float> &audioArray,
                                                              const DecodingOptions &options)
{
    Script script{Script::words, {}, {}};
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({audioArray.size(), options});
        if (!decoder && !m_scripts.empty()) {
            script = m_scripts.front();
            m_scripts.pop_front();
        }
    }
    if (decoder)
        return decoder(audioArray, options);
    switch (script.kind) {
    case Script::failure: throw Error(QStringLiteral("com.pallwyn.test"), 9, script.message);
    case Script::noResult: return {};
    case Script::words: break;
    }
    TranscriptionResult result;
    for (const WordTiming &word : script.wordList)
        result.text += word.word;
    result.words = script.wordList;
    return {result};
}

WordTiming fakeWord(const QString &text, float start, float end, float probability)
{
    WordTiming word;
    word.word = QLatin1Char(' ') + text;
    word.tokens = {static_cast<int32_t>(qHash(text.toLower(), 0) & 0x7fffffff)};
    word.start = start;
    word.end = end;
    word.probability = probability;
    return word;
}

std::vector<WordTiming> fakeWords(const QString &sentence, float start, float step, float probability)
{
    std::vector<WordTiming> words;
    float at = start;
    for (const QString &text : sentence.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words.push_back(fakeWord(text, at, at + step * 0.8f, probability));
        at += step;
    }
    return words;
}

std::shared_ptr<SpeechEngine> FakeSpeechEngineFactory::create(const SpeechEngineConfiguration &configuration)
{
    configurations.push_back(configuration);
    if (onCreate)
        onCreate();
    if (createError)
        throw Error(QStringLiteral("com.pallwyn.test"), 2, *createError);
    return engine;
}
