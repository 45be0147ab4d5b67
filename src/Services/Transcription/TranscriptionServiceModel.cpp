// Speech model set-up and the model state.
#include "Services/Transcription/TranscriptionService.h"

#include "Extensions/MainThread.h"

#include <QPointer>

void TranscriptionService::initialize(const QString &model)
{
    {
        std::lock_guard lock(m_engineMutex);
        m_configuredModel = model;
    }
    SpeechEngineConfiguration configuration;
    configuration.model = model;
    configuration.verbose = true;
    configuration.prewarm = false;
    configuration.load = false;
    configuration.download = true;

    runOnMainAndWait(this, [this] { setModelStateText(QStringLiteral("downloading")); });
    std::shared_ptr<SpeechEngine> engine = m_engineFactory->create(configuration);

    // The engine reports from threads of its own; each report is re-posted to the main thread and
    // dropped once the service is gone.
    QPointer<TranscriptionService> weakSelf(this);
    engine->setModelStateCallback([weakSelf](std::optional<ModelState>, ModelState state) {
        const QString text = modelStateDescription(state);
        runOnMain(weakSelf, [weakSelf, text] { weakSelf->setModelStateText(text); });
    });
    {
        std::lock_guard lock(m_engineMutex);
        m_hushengine = engine;
    }

    runOnMainAndWait(this, [this] { setModelStateText(QStringLiteral("loading")); });
    engine->loadModels(false);
    const QString finalState = modelStateDescription(engine->modelState());
    runOnMainAndWait(this, [this, finalState] { setModelStateText(finalState); });
}

bool TranscriptionService::isModelReady() const
{
    const std::shared_ptr<SpeechEngine> engine = hushengine();
    return engine && engine->modelState() == ModelState::loaded && engine->hasTokenizer();
}
