/*
 * Builds an AppState on fakes and drives it from the test thread. The constructor clears the user
 * defaults, points storageRoot at the harness's own folder, scripts two microphones, and hands the
 * fakes to AppState::Environment. The asynchronous calls pass a completion callback and then
 * process events until that callback has set a local flag. LogCapture reroutes Qt messages of one
 * category into a list shared by all of its methods.
 */
#include "support/AppStateHarness.h"

#include "Extensions/UserDefaults.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

AppStateHarness::AppStateHarness(const StoredSettings &settings, const QStringList &installedApps)
{
    {
        const auto defaults = userDefaults();
        // Clearing first drops whatever an earlier harness stored. Because the settings map is
        // applied after storageRoot, a "storageRoot" key in it replaces the harness's folder.
        defaults->clear();
        defaults->setValue(QStringLiteral("storageRoot"), m_root.path());
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            defaults->setValue(it.key(), it.value());
    }
    // The system speech path stands for the microphone: its results are the test's to speak.
    permissions->speech = SpeechRecognitionAuthorization::authorized;
    // Two devices, IDs 7 and 9, with 7 as the default input.
    audio->setInputDevices(std::vector<AudioSystem::InputDevice>{{7, QStringLiteral("Desk Microphone"), QStringLiteral("desk"), QStringLiteral("sound")},
                                                                 {9, QStringLiteral("Headset"), QStringLiteral("headset"), QStringLiteral("sound")}});
    audio->setDefaultInputDeviceID(7);
    for (const QString &app : installedApps)
        apps->install(app);

    AppState::Environment environment;
    environment.speechEngineFactory = engines;
    environment.permissions = permissions;
    environment.systemSpeech = systemSpeech;
    // The device ID and the second argument are ignored. Each call replaces m_transcriber and
    // counts one more, under m_mutex, which transcriber() also takes.
    environment.micSpeechTranscriberFactory = [this](std::optional<uint32_t>, const QString &,
                                                     MicSpeechTranscribing::Callbacks callbacks) {
        auto transcriber = std::make_shared<ScriptedMicTranscriber>(std::move(callbacks));
        std::lock_guard lock(m_mutex);
        m_transcriber = transcriber;
        ++m_transcribersMade;
        return transcriber;
    };
    environment.audioSystem = audio;
    environment.screenCapturer = screen;
    environment.pasteboard = pasteboard;
    environment.processRunner = processes;
    environment.appRegistry = apps;
    environment.urlOpener = urls;
    environment.scheduler = &scheduler;
    environment.sessionClock = &bootClock;
    environment.deviceChangeDebounce = std::chrono::milliseconds(1);
    environment.logWatchDebounce = std::chrono::milliseconds(20);
    // The lambda keeps the hook's holder rather than its current function, so a test may set the
    // hook after construction; while it is empty, the call does nothing.
    environment.beforeScanReadsLog = [hook = beforeScanReadsLog](const QString &log) {
        if (*hook)
            (*hook)(log);
    };
    m_state = std::make_unique<AppState>(std::move(environment));
}

AppStateHarness::~AppStateHarness()
{
    // The state goes first, whatever the members' declaration order, because its environment
    // points at this harness's scheduler and clock.
    m_state.reset();
}

void AppStateHarness::destroyState()
{
    m_state.reset();
}

bool AppStateHarness::waitFor(const std::function<bool()> &condition)
{
    // Returns whatever processEventsUntil returns when the condition holds or the limit of 20000
    // runs out.
    return processEventsUntil(condition, 20000);
}

void AppStateHarness::settle()
{
    processEventsFor(20);
}

void AppStateHarness::loadModel()
{
    bool done = false;
    m_state->loadModel([&] { done = true; });
    waitFor([&] { return done; });
}

void AppStateHarness::waitForStart(const bool &done)
{
    // The clock moves only to the end of the system-audio pause, never through a tick.
    waitFor([&] {
        // Only a due time within systemAudioSettlePause is advanced to. A later one, such as a
        // tick, is left alone, and events keep being processed until done is set or the wait gives
        // up.
        const std::optional<Clock::duration> next = scheduler.nextDue();
        if (next && *next <= AppState::systemAudioSettlePause)
            scheduler.advance(*next);
        return done;
    });
}

void AppStateHarness::startSession(const QString &title, const QString &topic)
{
    bool done = false;
    m_state->startSession(title, topic, [&] { done = true; });
    waitForStart(done);
}

void AppStateHarness::resume()
{
    bool done = false;
    m_state->resumeCurrentSession([&] { done = true; });
    waitForStart(done);
}

void AppStateHarness::checkForInterruptedSessions()
{
    bool done = false;
    m_state->checkForInterruptedSessions([&] { done = true; });
    waitFor([&] { return done; });
}

std::shared_ptr<ScriptedMicTranscriber> AppStateHarness::transcriber() const
{
    std::lock_guard lock(m_mutex);
    return m_transcriber;
}

void AppStateHarness::speak(const QString &text)
{
    // A started session with a transcriber is required. The wait ends once at least one new event
    // has been stored.
    const qsizetype before = m_state->sessionStore()->events().size();
    transcriber()->final(text);
    waitFor([&] { return m_state->sessionStore()->events().size() > before; });
}

QList<QVariantMap> AppStateHarness::logLines() const
{
    QList<QVariantMap> lines;
    const std::optional<Session> &session = m_state->currentSession();
    QString path;
    if (session)
        path = SessionStore::resolveJsonlURL(session->dataDirectory);
    QFile file(path);
    // No session, or a log file that cannot be opened, gives an empty list. Blank lines are
    // skipped, and a line that is not a JSON object becomes an empty map.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object().toVariantMap());
    return lines;
}

QStringList AppStateHarness::logTypes() const
{
    QStringList types;
    for (const QVariantMap &line : logLines())
        types.append(line.value(QStringLiteral("type")).toString());
    return types;
}

// MARK: - LogCapture

namespace {

std::mutex captureMutex;
QStringList capturedLines;
QByteArray capturedCategory;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        std::lock_guard lock(captureMutex);
        // Compared by content, so only messages of the captured category are kept.
        if (context.category && capturedCategory == context.category)
            capturedLines.append(message);
    }
    // Debug messages are not forwarded, so turning on debug output for the category only feeds the
    // capture; other messages still reach the previous handler.
    if (previousHandler && type != QtDebugMsg)
        previousHandler(type, context, message);
}

} // namespace

LogCapture::LogCapture(const char *category)
{
    std::lock_guard lock(captureMutex);
    capturedLines.clear();
    capturedCategory = category;
    // This replaces any filter rules already set; the destructor clears them again.
    QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QString::fromLatin1(category)));
    previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
    std::lock_guard lock(captureMutex);
    capturedLines.clear();
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(captureMutex);
    return capturedLines;
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList matching;
    for (const QString &line : lines())
        if (line.startsWith(prefix))
            matching.append(line);
    return matching;
}
