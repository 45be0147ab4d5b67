#include "Models/Pages/SettingsModel.h"

#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "Extensions/Storage.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/FakeFolderPicker.h"
#include "support/FileTree.h"
#include "support/PageStateFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const AudioSystem::InputDevice builtIn{11, QStringLiteral("Built-in Microphone"), QStringLiteral("builtin"), {}};
const AudioSystem::InputDevice headset{22, QStringLiteral("Headset"), QStringLiteral("headset"), {}};

class SettingsModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userDefaults()->remove(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey));
        m_audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset});
        m_audioSystem->setDefaultInputDeviceID(builtIn.id);
        m_manager = std::make_unique<AudioDeviceManager>(m_audioSystem, 10ms);
        m_model.setAudioDeviceManager(m_manager.get());
    }

    std::shared_ptr<FakeAudioSystem> m_audioSystem = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AudioDeviceManager> m_manager;
    SettingsModel m_model;
};

} // namespace

TEST_F(SettingsModelTest, theMicrophoneTriggerFollowsTheChoiceTheDevicesAndTheLanguage)
{
    EXPECT_EQ(m_model.microphoneTriggerText(), "System Default (Built-in Microphone)");

    QSignalSpy changed(&m_model, &SettingsModel::microphoneTriggerTextChanged);
    m_manager->setSelectedDeviceID(headset.id);
    EXPECT_EQ(m_model.microphoneTriggerText(), "Headset");
    EXPECT_GT(changed.size(), 0);

    changed.clear();
    m_audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn});
    m_audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(m_model.microphoneTriggerText(), "No input devices") << "the chosen microphone was unplugged";

    InterfaceTranslator translator;
    translator.setLanguage("zh-Hans");
    EXPECT_EQ(m_model.microphoneTriggerText(), QStringLiteral("未找到输入设备"));
    m_manager->setSelectedDeviceID(std::nullopt);
    EXPECT_EQ(m_model.microphoneTriggerText(), QStringLiteral("系统默认 (Built-in Microphone)"));
}


// A settings page where Terminal and Warp are installed.
class SettingsStorageTest : public PageStateFixture<SettingsModel>
{
protected:
    SettingsStorageTest()
        : PageStateFixture({QStringLiteral("com.apple.Terminal"), QStringLiteral("dev.warp.Warp-Stable")})
    {
    }
};

TEST_F(SettingsStorageTest, changeMovesTheDataIntoTheChosenFolderAndTheHomeGetsAPallwynFolder)
{
    makeTree(m_state.root(), {{"sessions/Work/2026-03-05_090000_A_aaaa/Session.md", "A"},
                              {"data/Work/2026-03-05_090000_A_aaaa/session.jsonl", "{}"}});

    m_model.pickStorageLocation(); // cancelled
    ASSERT_EQ(m_picker->shown.size(), 1);
    EXPECT_EQ(m_picker->shown[0].prompt, "Choose");
    EXPECT_EQ(m_picker->shown[0].message, "Select a folder for Pallwyn data");
    EXPECT_EQ(m_picker->shown[0].startFolder, m_home.path()) << "the home folder, not the storage root";
    EXPECT_EQ(Storage::pallwynRoot(), m_state.root());

    m_picker->answer = m_home.path();
    m_model.pickStorageLocation();
    EXPECT_EQ(Storage::pallwynRoot(), m_home.path() + "/Pallwyn");
    EXPECT_EQ(m_state->storageRootDisplay(), "~/Pallwyn");
    EXPECT_EQ(m_model.storageError(), "");
    EXPECT_EQ(treeOf(m_home.path() + "/Pallwyn"),
              QStringList({"data/", "data/Work/", "data/Work/2026-03-05_090000_A_aaaa/",
                           "data/Work/2026-03-05_090000_A_aaaa/session.jsonl={}", "sessions/", "sessions/Work/",
                           "sessions/Work/2026-03-05_090000_A_aaaa/", "sessions/Work/2026-03-05_090000_A_aaaa/Session.md=A"}));
}

TEST_F(SettingsStorageTest, aRefusedChangeShowsItsTextUntilALaterChoiceClearsIt)
{
    m_state.startSession();
    QSignalSpy errors(&m_model, &SettingsModel::storageErrorChanged);
    m_picker->answer = m_home.path() + "/Notes";
    m_model.pickStorageLocation();
    EXPECT_TRUE(m_model.storageError().startsWith("The storage folder cannot change while a session is open."))
        << m_model.storageError().toStdString();
    EXPECT_EQ(Storage::pallwynRoot(), m_state.root());

    m_picker->answer.reset();
    m_model.pickStorageLocation();
    EXPECT_FALSE(m_model.storageError().isEmpty()) << "a cancelled choice leaves the line";

    m_state->stopSession();
    m_state->finalizeSession();
    m_picker->answer = m_home.path() + "/Notes";
    m_model.pickStorageLocation();
    EXPECT_EQ(m_model.storageError(), "");
    EXPECT_EQ(Storage::pallwynRoot(), m_home.path() + "/Notes");
    EXPECT_EQ(errors.size(), 2);
}

// A change that succeeds with a topic left behind tells so as a notice, not as a failure; the next
// completed choice replaces it.
TEST_F(SettingsStorageTest, aChangeThatLeavesATopicBehindIsANoticeNotAnError)
{
    makeTree(m_state.root(), {{"sessions/Work/2026-03-05_090000_A_aaaa/Session.md", "A"},
                              {"sessions/Ideas/2026-03-05_100000_C_cccc/Session.md", "C"}});
    const QString notes = m_home.path() + "/Notes";
    makeTree(notes, {{"sessions/Work/2026-03-06_090000_B_bbbb/Session.md", "B"}});
    QSignalSpy errors(&m_model, &SettingsModel::storageErrorChanged);
    QSignalSpy notices(&m_model, &SettingsModel::storageNoticeChanged);

    m_picker->answer = notes;
    m_model.pickStorageLocation();
    EXPECT_EQ(Storage::pallwynRoot(), notes);
    EXPECT_TRUE(QFile::exists(notes + "/sessions/Ideas/2026-03-05_100000_C_cccc/Session.md"));
    EXPECT_EQ(m_model.storageError(), "");
    EXPECT_EQ(m_model.storageNotice(),
              QStringLiteral("The storage folder is now “%1”. These items stayed in “%2” because the new folder "
                             "already has items of the same name: “sessions/Work”.").arg(notes, m_state.root()));
    EXPECT_EQ(errors.size(), 0);
    EXPECT_EQ(notices.size(), 1);

    m_state.startSession();
    m_picker->answer = m_home.path() + "/Elsewhere";
    m_model.pickStorageLocation();
    EXPECT_TRUE(m_model.storageError().startsWith("The storage folder cannot change while a session is open."));
    EXPECT_EQ(m_model.storageNotice(), "");
}

TEST_F(SettingsStorageTest, revealMakesAMissingRootAndOpensIt)
{
    userDefaults()->setValue("storageRoot", m_home.path() + "/Somewhere/Pallwyn");
    m_model.revealStorageRoot();
    EXPECT_TRUE(QDir(m_home.path() + "/Somewhere/Pallwyn").exists());
    ASSERT_EQ(m_state.urls->opened.size(), 1);
    EXPECT_EQ(m_state.urls->opened[0], QUrl::fromLocalFile(m_home.path() + "/Somewhere/Pallwyn"));

    makeTree(m_home.path(), {{"file", "a file where the root should be"}});
    userDefaults()->setValue("storageRoot", m_home.path() + "/file");
    m_model.revealStorageRoot();
    EXPECT_EQ(m_state.urls->opened.size(), 2) << "a root that cannot be made is still asked for";
}

TEST_F(SettingsStorageTest, theIntegrationsListTheInstalledTerminalsInOrder)
{
    EXPECT_EQ(m_model.installedTerminals(), QStringList({"Terminal", "Warp"}));
}
