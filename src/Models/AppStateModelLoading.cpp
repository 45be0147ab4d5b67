// Loading the speech model, with its progress, and the microphone permission asked before it.
#include "Models/AppState.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Platform/Permissions.h"

namespace {

// Asks only while the user has not decided; blocks for the answer. Not on the main thread.
bool checkMicPermission(Permissions *permissions)
{
    if (!permissions)
        return false;
    switch (permissions->microphoneAuthorization()) {
    case MicrophoneAuthorization::authorized: return true;
    case MicrophoneAuthorization::notDetermined: return permissions->requestRecordPermission();
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted: return false;
    }
    return false;
}

} // namespace

void AppState::loadModel(std::function<void()> done)
{
    if (m_isModelLoading) {
        if (done)
            done();
        return;
    }
    setIsModelLoading(true);
    setIsModelLoaded(false);
    setModelError(QString());
    setModelLoadingProgress(0);

    QPointer<AppState> self(this);
    m_transcriptionService->setOnModelStateChange([self](const QString &state) {
        if (self)
            self->handleModelState(state);
    });
    const QString model = m_selectedModel;
    runWork([this, model, done = std::move(done)] {
        const bool granted = checkMicPermission(m_environment.permissions.get());
        backOnMain([this, granted] { setMicPermissionGranted(granted); });

        std::optional<QString> failure;
        bool ready = false;
        try {
            m_transcriptionService->initialize(model);
            ready = m_transcriptionService->isModelReady();
        } catch (const Error &error) {
            failure = error.localizedDescription();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        backOnMain([this, failure, ready, done] {
            if (failure) {
                setIsModelLoading(false);
                setIsModelLoaded(false);
                setModelError(*failure);
            } else {
                setIsModelLoaded(ready);
                setIsModelLoading(false);
                setModelLoadingProgress(ready ? 1.0 : 0.0);
                if (!ready)
                    setModelError(QStringLiteral("Model loaded but not ready for transcription"));
            }
            if (done)
                done();
        });
    });
}

// The service's own state texts ("downloading", "loading") move the progress; the engine's
// capitalised state descriptions do not.
void AppState::handleModelState(const QString &state)
{
    if (state == QLatin1String("downloading"))
        setModelLoadingProgress(0.2);
    else if (state == QLatin1String("loading"))
        setModelLoadingProgress(0.5);
}
