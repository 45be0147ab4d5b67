#include "App/AppDelegate.h"

#include "App/FloatingPanel.h"
#include "App/KeyboardShortcutManager.h"
#include "App/StatusBarController.h"
#include "Extensions/UserDefaults.h"
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"
#include "support/FakeGlobalKeyMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The delegate's launch, menu action and quit, in-process on the offscreen platform, with the
// application state on fakes.

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

class AppDelegateTest : public ::testing::Test
{
protected:
    // A delegate on fakes whose storage root is `root` (made when missing, unless it is a file).
    void make(QVariantMap settings = {{QStringLiteral("hasCompletedOnboarding"), true}})
    {
        {
            const auto defaults = userDefaults();
            defaults->clear();
            defaults->setValue(QStringLiteral("storageRoot"), root);
            for (auto it = settings.cbegin(); it != settings.cend(); ++it)
                defaults->setValue(it.key(), it.value());
        }
        permissions->speech = SpeechRecognitionAuthorization::authorized;
        audio->setInputDevices(std::vector<AudioSystem::InputDevice>{
            {7, QStringLiteral("Desk Microphone"), QStringLiteral("desk"), QStringLiteral("sound")}});
        audio->setDefaultInputDeviceID(7);
        AppState::Environment environment;
        environment.speechEngineFactory = engines;
        environment.permissions = permissions;
        environment.systemSpeech = systemSpeech;
        environment.micSpeechTranscriberFactory = [](std::optional<uint32_t>, const QString &,
                                                     MicSpeechTranscribing::Callbacks callbacks) {
            return std::make_shared<ScriptedMicTranscriber>(std::move(callbacks));
        };
        environment.audioSystem = audio;
        environment.screenCapturer = screen;

        AppDelegate::Shell shell;
        shell.engine = &engine;
        shell.isDark = [] { return true; };
        shell.makeGlobalKeyMonitor = [this] { return std::make_unique<FakeGlobalKeyMonitor>(keys); };
        shell.rootView = QUrl::fromLocalFile(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/TestRootView.qml"));
        delegate = std::make_unique<AppDelegate>(
            [&environment] { return std::make_unique<AppState>(std::move(environment)); }, std::move(shell));
    }

    AppState &state() { return delegate->appState(); }

    void waitForModel()
    {
        ASSERT_TRUE(processEventsUntil([&] { return state().isModelLoaded(); }));
    }

    QTemporaryDir folder;
    QString root = folder.filePath(QStringLiteral("Pallwyn"));
    std::shared_ptr<FakeSpeechEngineFactory> engines = std::make_shared<FakeSpeechEngineFactory>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeSystemSpeech> systemSpeech = std::make_shared<FakeSystemSpeech>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<FakeScreenCapturer> screen = std::make_shared<FakeScreenCapturer>();
    std::shared_ptr<FakeGlobalKeyMonitor::Keys> keys = std::make_shared<FakeGlobalKeyMonitor::Keys>();
    QQmlEngine engine;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(AppDelegateTest, FirstLaunchPreparesTheRootAndBringsUpTheShell)
{
    make();
    EXPECT_EQ(delegate->panelController(), nullptr) << "nothing of the shell before launch";
    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(QFileInfo(root + "/sessions").isDir());
    EXPECT_TRUE(QFileInfo(root + "/data").isDir());
    // The whole text, byte for byte: 24 lines, no line feed after the last.
    const QByteArray expected = readBytes(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/fixtures/storage-root-instructions.md"));
    ASSERT_EQ(expected.count('\n'), 23);
    EXPECT_EQ(readBytes(root + "/CLAUDE.md").toStdString(), expected.toStdString());

    ASSERT_NE(delegate->panelController(), nullptr);
    ASSERT_NE(delegate->panelController()->panel(), nullptr);
    EXPECT_TRUE(delegate->panelController()->panel()->isVisible());
    ASSERT_NE(delegate->statusBarController(), nullptr);
    EXPECT_EQ(delegate->statusBarController()->sessionItem()->text(), QStringLiteral("Start Session"));
    ASSERT_NE(delegate->keyboardManager(), nullptr);
    EXPECT_TRUE(keys->isRunning());

    // The model loads in the background: launching has not waited for it.
    EXPECT_FALSE(state().isModelLoaded());
    waitForModel();
}

TEST_F(AppDelegateTest, AnythingAtTheInstructionFilesPathIsLeftAlone)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> place;
    } cases[] = {
        {"an edited file", [](const QString &path) { ASSERT_TRUE(writeText(path, "my own notes")); }},
        {"an empty file", [](const QString &path) { ASSERT_TRUE(writeText(path, "")); }},
        {"a folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"a link to nowhere", [](const QString &path) {
             QDir().mkpath(QFileInfo(path).path());
             ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/CLAUDE.md"), path));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString path = place.filePath(QStringLiteral("CLAUDE.md"));
        c.place(path);
        const QFileInfo before(path);
        const QByteArray contents = readBytes(path);
        AppDelegate::ensureClaudeMd(place.path());
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(readBytes(path), contents);
    }
    // A folder that cannot be written: nothing happens, nothing is thrown.
    AppDelegate::ensureClaudeMd(QStringLiteral("/nonexistent/folder"));
}

TEST_F(AppDelegateTest, AStorageRootThatCannotBeMadeStillLaunchesTheShell)
{
    ASSERT_TRUE(writeText(root, "a file where the root should be"));
    make();
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(QFileInfo(root).isFile());
    ASSERT_NE(delegate->panelController()->panel(), nullptr);
    EXPECT_TRUE(delegate->panelController()->panel()->isVisible());
    EXPECT_NE(delegate->statusBarController(), nullptr);
    EXPECT_TRUE(keys->isRunning());
}

TEST_F(AppDelegateTest, InterruptedSessionsAreLookedForUnlessOnboardingShows)
{
    const QString log = root + "/data/Topic/2024-01-02_030405_Talk_abcd/session.jsonl";
    ASSERT_TRUE(writeText(log, R"({"audio_source":"Mic","hushengine_model":"m","language":"en","status":"recording","timestamp":"2024-01-02T03:04:05Z","title":"Talk","topic":"Topic","type":"session_start","version":1})"
                               "\n"));
    make({});
    ASSERT_TRUE(state().showOnboarding());
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(state().interruptedSessionDirs().isEmpty());
    EXPECT_EQ(delegate->panelController()->panel()->geometry().size(), QSize(380, 480));

    delegate.reset();
    make();
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(processEventsUntil([&] { return state().interruptedSessionDirs() == QStringList{QFileInfo(log).path()}; }));
}

TEST_F(AppDelegateTest, MenuActionShowsTheHiddenPanelAndStartsOrStopsWithoutTouchingThePanel)
{
    make();
    delegate->applicationDidFinishLaunching();
    waitForModel();
    PanelController &panels = *delegate->panelController();
    panels.hidePanel();

    delegate->handleMenuAction();
    EXPECT_TRUE(panels.panel()->isVisible());
    ASSERT_TRUE(processEventsUntil([&] { return state().isRecording(); }));
    EXPECT_EQ(state().currentSession()->title, QStringLiteral("Untitled"));
    EXPECT_EQ(state().currentSession()->topic, QStringLiteral("Untitled"));

    // Recording: the entry stops the session, and the panel stays as it is, shown or hidden.
    panels.hidePanel();
    delegate->handleMenuAction();
    EXPECT_FALSE(state().isRecording());
    EXPECT_FALSE(panels.panel()->isVisible());
}

TEST_F(AppDelegateTest, QuitFinalizesAnOpenSessionAndWritesNothingWithoutOne)
{
    make();
    delegate->applicationDidFinishLaunching();
    waitForModel();
    const QStringList beforeAnySession = filesUnder(root);
    delegate->applicationWillTerminate();
    EXPECT_EQ(filesUnder(root), beforeAnySession) << "quit with no session writes nothing";

    struct Case
    {
        const char *name;
        bool stopFirst;
    };
    for (const Case c : {Case{"quit while recording", false}, Case{"quit with the end-of-session sheet up", true}}) {
        SCOPED_TRACE(c.name);
        delegate->handleMenuAction();
        ASSERT_TRUE(processEventsUntil([&] { return state().isRecording(); }));
        const Session session = *state().currentSession();
        if (c.stopFirst) {
            state().stopSession();
            ASSERT_TRUE(state().showRenameSheet());
        }
        delegate->applicationWillTerminate();
        EXPECT_FALSE(state().isRecording());
        EXPECT_FALSE(state().hasCurrentSession());
        const QList<SessionEvent> events = SessionStore().loadEvents(SessionStore::resolveJsonlURL(session.dataDirectory));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().kind(), SessionEvent::Kind::sessionEnd);
        EXPECT_TRUE(QFileInfo::exists(session.directory + "/Session.md"));
        // A second quit notice (the desktop's logout, then the application's own) changes nothing.
        const QStringList files = filesUnder(root);
        delegate->applicationWillTerminate();
        EXPECT_EQ(filesUnder(root), files);
    }
}
