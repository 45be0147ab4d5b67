#include "support/PillTestApp.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/UserDefaults.h"
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"
#include "support/TranscriptionServiceTestAccess.h"

#include <QDir>

PillTestApp::PillTestApp(QObject *parent) : QObject(parent)
{
    reset();
}

PillTestApp::~PillTestApp()
{
    finishModelLoad();
}

AppState *PillTestApp::appState() const
{
    return &m_harness->state();
}

void PillTestApp::reset(const QVariantMap &settings, const QStringList &installedApps)
{
    finishModelLoad();
    QVariantMap stored = settings;
    if (!stored.contains(QStringLiteral("hasCompletedOnboarding")))
        stored.insert(QStringLiteral("hasCompletedOnboarding"), true);
    m_harness.reset();
    m_openedByViews.clear();
    m_harness = std::make_unique<AppStateHarness>(stored, installedApps);
    emit appStateChanged();
}

void PillTestApp::beginModelLoad()
{
    auto gate = std::make_shared<QSemaphore>();
    m_modelGate = gate;
    m_harness->engines->onCreate = [gate] { gate->acquire(); };
    m_harness->state().loadModel();
    m_harness->waitFor([this] { return m_harness->state().isModelLoading(); });
}

void PillTestApp::finishModelLoad()
{
    if (!m_modelGate)
        return;
    // Open for good: a later load goes straight through.
    m_modelGate->release(1 << 20);
    m_modelGate.reset();
    m_harness->waitFor([this] { return !m_harness->state().isModelLoading(); });
}

void PillTestApp::loadModel()
{
    m_harness->loadModel();
}

void PillTestApp::startSession()
{
    m_harness->startSession();
}

void PillTestApp::resume()
{
    m_harness->resume();
}

void PillTestApp::speak(const QString &text)
{
    m_harness->speak(text);
}

void PillTestApp::hear(const QString &text)
{
    appendEvent(TranscriptionChunkEvent(text, 0.9, AudioSource::device));
}

void PillTestApp::setPartial(bool fromDevice, const QString &text)
{
    TranscriptionServiceTestAccess::setPartialText(*m_harness->state().transcriptionService(),
                                                   fromDevice ? AudioSource::device : AudioSource::mic, text);
}

void PillTestApp::plugInMicrophone(int id, const QString &name)
{
    std::vector<AudioSystem::InputDevice> devices = m_harness->audio->inputDevices().value_or(std::vector<AudioSystem::InputDevice>{});
    devices.insert(devices.begin(), {uint32_t(id), name, name.toLower(), QStringLiteral("sound")});
    m_harness->audio->setInputDevices(devices);
    m_harness->audio->sendChange(AudioSystem::Change::inputDevices);
    AudioDeviceManager *manager = m_harness->state().audioDeviceManager();
    m_harness->waitFor([manager, &devices] { return manager->inputDevices().size() == devices.size(); });
}

void PillTestApp::agentNote(const QString &text, const QString &agent)
{
    AgentNoteEvent note;
    note.timestamp = iso8601Formatter().now();
    note.text = text;
    note.agent = agent;
    appendEvent(note);
}

void PillTestApp::photoAnnounced(const QString &filename)
{
    PhotoPendingEvent photo;
    photo.timestamp = iso8601Formatter().now();
    photo.filename = filename;
    appendEvent(photo);
}

void PillTestApp::photoDelivered(const QString &ref)
{
    PhotoDeliveredEvent photo;
    photo.timestamp = iso8601Formatter().now();
    photo.ref = ref;
    appendEvent(photo);
}

void PillTestApp::screenshot()
{
    m_harness->state().captureFullScreenshot();
    m_harness->waitFor([this] { return m_harness->screen->pendingCount() > 0; });
    m_harness->screen->finish(tinyPng());
    m_harness->waitFor([this] { return m_harness->state().screenshotSuccess(); });
}

void PillTestApp::pairingPending()
{
    m_harness->state().companionServer()->markPairingPending();
}

void PillTestApp::companionActive()
{
    m_harness->state().companionServer()->markCompanionActive();
}

void PillTestApp::failStreaming(const QString &message)
{
    m_harness->transcriber()->error(message);
    m_harness->waitFor([this] { return !m_harness->state().sessionError().isEmpty(); });
}

void PillTestApp::advance(int milliseconds)
{
    m_harness->scheduler.advance(std::chrono::milliseconds(milliseconds));
    m_harness->settle();
}

void PillTestApp::makeTopics(const QStringList &names)
{
    for (const QString &name : names)
        QDir(m_harness->root()).mkpath(QStringLiteral("sessions/") + name);
}

QString PillTestApp::storageRoot() const
{
    return m_harness->root();
}

QStringList PillTestApp::openedFolders() const
{
    QStringList folders = m_openedByViews;
    for (const QUrl &url : m_harness->urls->opened)
        folders.append(url.toLocalFile());
    return folders;
}

void PillTestApp::urlOpened(const QUrl &url)
{
    m_openedByViews.append(url.toLocalFile());
}

int PillTestApp::eventCount() const
{
    return int(m_harness->state().sessionStore()->events().size());
}

QStringList PillTestApp::notesInTheLog() const
{
    QStringList notes;
    for (const QVariantMap &line : m_harness->logLines())
        if (line.value(QStringLiteral("type")) == QStringLiteral("user_note"))
            notes.append(line.value(QStringLiteral("text")).toString());
    return notes;
}

QString PillTestApp::sessionFolder() const
{
    const std::optional<Session> &session = m_harness->state().currentSession();
    return session ? session->directory : QString();
}

QString PillTestApp::sessionDataFolder() const
{
    const std::optional<Session> &session = m_harness->state().currentSession();
    return session ? session->dataDirectory : QString();
}

QStringList PillTestApp::terminalFolders() const
{
    QStringList folders;
    for (const FakeProcessRunner::Call &call : m_harness->processes->calls())
        if (call.detached)
            folders.append(call.invocation.workingDirectory);
    return folders;
}

QVariant PillTestApp::storedSetting(const QString &key) const
{
    return userDefaults()->value(key);
}

void PillTestApp::appendEvent(const SessionEvent &event)
{
    const qsizetype before = m_harness->state().sessionStore()->events().size();
    m_harness->state().sessionStore()->appendEvent(event);
    m_harness->waitFor([&] { return m_harness->state().sessionStore()->events().size() > before; });
}
