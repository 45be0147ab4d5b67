#include "Services/Audio/AudioDeviceManager.h"

#include "Extensions/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using Reason = AudioDeviceManager::DeviceChangeReason;

struct Report
{
    std::optional<uint32_t> deviceID;
    Reason reason;
};

const AudioSystem::InputDevice builtIn{11, QStringLiteral("Built-in Microphone"), QStringLiteral("builtin")};
const AudioSystem::InputDevice headset{22, QStringLiteral("Headset"), QStringLiteral("headset")};
const AudioSystem::InputDevice webcam{33, QStringLiteral("Webcam"), QStringLiteral("webcam")};

class AudioDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userDefaults()->remove(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey));
        audioSystem = std::make_shared<FakeAudioSystem>();
        audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset});
        audioSystem->setDefaultInputDeviceID(builtIn.id);
    }

    std::unique_ptr<AudioDeviceManager> makeManager(std::chrono::milliseconds debounce = 20ms)
    {
        auto manager = std::make_unique<AudioDeviceManager>(audioSystem, debounce);
        manager->setOnDeviceChanged(
            [this](std::optional<uint32_t> id, Reason reason) { reports.push_back(Report{id, reason}); });
        return manager;
    }

    static QVariant stored() { return userDefaults()->value(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey)); }

    // Waits past the debounce so that a report, if one is coming, has come.
    static void settle() { processEventsFor(120); }

    std::shared_ptr<FakeAudioSystem> audioSystem;
    std::vector<Report> reports;
};
} // namespace

TEST_F(AudioDeviceManagerTest, listsTheDevicesAndResolvesTheDefault)
{
    auto manager = makeManager();
    ASSERT_EQ(manager->inputDevices().size(), 2u);
    EXPECT_EQ(manager->inputDevices()[1], (AudioDeviceManager::AudioDevice{22, QStringLiteral("Headset"), true}));
    EXPECT_EQ(manager->selectedDeviceID(), std::nullopt);
    EXPECT_EQ(manager->resolvedSelectedDeviceID(), builtIn.id);
    EXPECT_EQ(manager->selectedDevice()->name, QStringLiteral("Built-in Microphone"));

    // A default input that is not listed falls through to the first device.
    audioSystem->setDefaultInputDeviceID(99);
    EXPECT_EQ(manager->resolvedSelectedDeviceID(), builtIn.id);
    audioSystem->setDefaultInputDeviceID(std::nullopt);
    EXPECT_EQ(manager->resolvedSelectedDeviceID(), builtIn.id);
}

TEST_F(AudioDeviceManagerTest, choosingStoresAndAlwaysReportsSelectionChanged)
{
    auto manager = makeManager();
    manager->setSelectedDeviceID(headset.id);
    EXPECT_EQ(stored().toString(), QStringLiteral("22"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].deviceID, headset.id);
    EXPECT_EQ(reports[0].reason, Reason::selectionChanged);

    // The same choice again: nothing stored, nothing reported.
    userDefaults()->setValue(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey), QStringLiteral("marker"));
    manager->setSelectedDeviceID(headset.id);
    EXPECT_EQ(stored().toString(), QStringLiteral("marker"));
    EXPECT_EQ(reports.size(), 1u);

    // The system default: the key goes, the default input is reported.
    manager->setSelectedDeviceID(std::nullopt);
    EXPECT_FALSE(stored().isValid());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].deviceID, builtIn.id);

    // Choosing the default input explicitly reports although the device in effect stays.
    manager->setSelectedDeviceID(builtIn.id);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].deviceID, builtIn.id);
    EXPECT_EQ(reports[2].reason, Reason::selectionChanged);
}

TEST_F(AudioDeviceManagerTest, choosingTheDefaultWhenItIsNotListedReportsTheFirstDevice)
{
    audioSystem->setDefaultInputDeviceID(99);
    auto manager = makeManager();
    manager->setSelectedDeviceID(headset.id);
    manager->setSelectedDeviceID(std::nullopt);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].deviceID, builtIn.id);
}

struct StoredCase
{
    const char *name;
    QVariant stored;
    std::optional<uint32_t> expected;
};

class AudioDeviceManagerStoredTest : public AudioDeviceManagerTest,
                                     public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(AudioDeviceManagerStoredTest, readsOnlyAnUnsigned32BitStoredChoice)
{
    userDefaults()->setValue(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey), GetParam().stored);
    auto manager = makeManager();
    EXPECT_EQ(manager->selectedDeviceID(), GetParam().expected);
    EXPECT_TRUE(reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, AudioDeviceManagerStoredTest,
    ::testing::Values(StoredCase{"number", QVariant(qulonglong(22)), 22u},
                      StoredCase{"text", QVariant(QStringLiteral("4294967295")), 4294967295u},
                      StoredCase{"wholeDouble", QVariant(22.0), 22u},
                      StoredCase{"tooLarge", QVariant(QStringLiteral("4294967296")), std::nullopt},
                      StoredCase{"negative", QVariant(-1), std::nullopt},
                      StoredCase{"fraction", QVariant(2.5), std::nullopt},
                      StoredCase{"words", QVariant(QStringLiteral("headset")), std::nullopt}),
    [](const ::testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

TEST_F(AudioDeviceManagerTest, aStoredChoiceThatIsAbsentFallsBackUntilItReturns)
{
    userDefaults()->setValue(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey), 33);
    auto manager = makeManager();
    EXPECT_EQ(manager->selectedDeviceID(), webcam.id);
    EXPECT_EQ(manager->resolvedSelectedDeviceID(), builtIn.id);
    EXPECT_EQ(stored().toString(), QStringLiteral("33"));

    // Plugging it in reports it, after the debounce, as a topology change.
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset, webcam});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].deviceID, webcam.id);
    EXPECT_EQ(reports[0].reason, Reason::topologyChanged);
    EXPECT_EQ(manager->inputDevices().size(), 3u);
}

TEST_F(AudioDeviceManagerTest, aBurstOfNoticesGivesOneReportWithTheLastReason)
{
    auto manager = makeManager(150ms);
    manager->setSelectedDeviceID(headset.id);
    reports.clear();

    // Unplugging the chosen device: the list and then the default change.
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    audioSystem->sendChange(AudioSystem::Change::defaultInput);
    audioSystem->sendChange(AudioSystem::Change::defaultOutput); // not about microphones
    ASSERT_TRUE(processEventsUntil([&] { return !reports.empty(); }));
    processEventsFor(300);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].deviceID, builtIn.id);
    EXPECT_EQ(reports[0].reason, Reason::defaultChanged);

    // Plugging it in again reports it again.
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].deviceID, headset.id);
    EXPECT_EQ(reports[1].reason, Reason::topologyChanged);
}

TEST_F(AudioDeviceManagerTest, changesThatKeepTheDeviceInEffectReportNothing)
{
    auto manager = makeManager();
    int listChanges = 0;
    QObject::connect(manager.get(), &AudioDeviceManager::inputDevicesChanged, [&] { ++listChanges; });

    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset, webcam});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    audioSystem->setDefaultInputDeviceID(builtIn.id);
    audioSystem->sendChange(AudioSystem::Change::defaultInput);
    ASSERT_TRUE(processEventsUntil([&] { return listChanges == 1; }));
    settle();
    EXPECT_TRUE(reports.empty());

    // The same list again is no change for observers either.
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    settle();
    EXPECT_EQ(listChanges, 1);
}

TEST_F(AudioDeviceManagerTest, anUnreadableListKeepsTheOldOne)
{
    auto manager = makeManager();
    audioSystem->setInputDevices(std::nullopt);
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    settle();
    EXPECT_EQ(manager->inputDevices().size(), 2u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AudioDeviceManagerTest, withoutDevicesThereIsNoDeviceInEffect)
{
    auto manager = makeManager();
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{});
    audioSystem->setDefaultInputDeviceID(std::nullopt);
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].deviceID, std::nullopt);
    EXPECT_EQ(manager->resolvedSelectedDeviceID(), std::nullopt);
    EXPECT_EQ(manager->selectedDevice(), std::nullopt);

    // From none to a device is a change as well.
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{webcam});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].deviceID, webcam.id);
}

TEST_F(AudioDeviceManagerTest, aDestroyedManagerHearsNothingMore)
{
    auto manager = makeManager();
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    manager.reset();
    EXPECT_EQ(audioSystem->changeListenerCount(), 0u);
    settle();
    EXPECT_TRUE(reports.empty());
}

TEST(AudioDeviceChangeReasonTest, rawValuesAreTheCaseNames)
{
    EXPECT_EQ(AudioDeviceManager::rawValue(Reason::selectionChanged), QStringLiteral("selectionChanged"));
    EXPECT_EQ(AudioDeviceManager::rawValue(Reason::topologyChanged), QStringLiteral("topologyChanged"));
    EXPECT_EQ(AudioDeviceManager::rawValue(Reason::defaultChanged), QStringLiteral("defaultChanged"));
}
