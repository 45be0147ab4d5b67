#pragma once

#include "Platform/PocketSphinx/PocketSphinxDecoder.h"
#include "Platform/PocketSphinx/PocketSphinxModel.h"
#include "Platform/SpeechEngine.h"

#include <memory>
#include <mutex>

// The speech engine on pocketsphinx with its US English model. Words come with a leading space,
// without fillers and silences, and with one stable token id per word. A transcription with a
// stream position goes on with the utterance of the stream's previous one, so a growing buffer is
// searched once (see PocketSphinxDecoder); its word probabilities are acoustic fits, while a
// transcription without one decodes its samples alone and gives word posteriors. The decoder
// handles one transcription at a time.
class PocketSphinxEngine : public SpeechEngine
{
public:
    PocketSphinxEngine(PocketSphinxModel model, std::unique_ptr<MicRecorder> recorder, bool verbose);
    ~PocketSphinxEngine() override;

    void setModelStateCallback(ModelStateCallback callback) override;
    void loadModels(bool prewarm) override;
    ModelState modelState() const override;
    bool hasTokenizer() const override;
    QString modelName() const override;
    bool supportsLanguage(const QString &languageCode) const override;
    MicRecorder &micRecorder() override;
    bool isVoiceDetected(const std::vector<float> &relativeEnergy, float nextBufferSeconds,
                         float silenceThreshold) const override;
    std::vector<TranscriptionResult> transcribe(const std::vector<float> &audioArray,
                                                const DecodingOptions &options) override;

    // The token id of a word: the same for every spelling of it that differs only in case.
    static int32_t tokenId(const QString &word);

private:
    void setModelState(ModelState state);

    const PocketSphinxModel m_model;
    const bool m_verbose;
    std::unique_ptr<MicRecorder> m_recorder;

    mutable std::mutex m_stateMutex;
    ModelState m_modelState = ModelState::unloaded;
    ModelStateCallback m_modelStateCallback;

    std::mutex m_decoderMutex; // one decode at a time; guards m_decoder
    std::unique_ptr<PocketSphinxDecoder> m_decoder;
};

// Makes PocketSphinxEngine instances, each with a recorder made by makeRecorder.
class PocketSphinxEngineFactory : public SpeechEngineFactory
{
public:
    // Makes each engine's recorder, on the thread that creates the engine.
    using RecorderMaker = std::function<std::unique_ptr<MicRecorder>()>;

    // searchDirs: where models are looked for; empty: PocketSphinxModel::defaultSearchDirs.
    explicit PocketSphinxEngineFactory(RecorderMaker makeRecorder, QStringList searchDirs = {});

    QString recommendedModel() const override;
    std::shared_ptr<SpeechEngine> create(const SpeechEngineConfiguration &configuration) override;

private:
    RecorderMaker m_makeRecorder;
    QStringList m_searchDirs;
};
