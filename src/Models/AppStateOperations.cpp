// The operations' first bodies: the state's interface is in place while they are filled in.
#include "Models/AppState.h"

void AppState::loadModel(std::function<void()> done) { if (done) done(); }
void AppState::handleModelState(const QString &) {}
void AppState::startSession(const QString &, const QString &, std::function<void()> done) { if (done) done(); }
void AppState::stopSession() {}
void AppState::finalizeSession() {}
QString AppState::renameSession(const QString &, const QString &) { return {}; }
void AppState::resumeCurrentSession(std::function<void()> done) { if (done) done(); }
void AppState::checkForInterruptedSessions() {}
const QList<SessionEvent> &AppState::events() { return m_cachedEvents; }
void AppState::insertNote(const QString &) {}
void AppState::captureFullScreenshot(std::function<void()> done) { if (done) done(); }
void AppState::pasteImage() {}
void AppState::pasteImage(const Pasteboard &) {}
QString AppState::changeStorageRoot(const QString &) { return {}; }
void AppState::openSessionInFinder() {}
void AppState::openSessionInClaudeCode() {}
void AppState::openTerminal(const QString &) {}
void AppState::setupDeviceChangeHandler() {}
void AppState::setupCompanionServer() {}
