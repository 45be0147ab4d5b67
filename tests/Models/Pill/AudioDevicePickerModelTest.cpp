/*
 * Tests that the device picker model mirrors an AudioDeviceManager built over a fake audio system:
 * the device names it lists, whether a row or the system-default header is marked, and which
 * choices reach the manager. Each test starts with two input devices, the built-in one as the
 * system default, and no stored selection. The manager's device-changed callback records every
 * reason it reports, so counting reasons shows how many choices actually changed the selection.
 * Device-list changes arrive either synchronously through refreshDevices or through the fake
 * system's change notification followed by an event-loop wait.
 */
#include "Models/Pill/AudioDevicePickerModel.h"

#include "Extensions/UserDefaults.h"
#include "Services/Audio/AudioDeviceManager.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Reason = AudioDeviceManager::DeviceChangeReason;

// The ids 11 and 22 are the values tests pass to chooseDevice and compare with selectedDeviceID.
const AudioSystem::InputDevice builtIn{11, QStringLiteral("Built-in Microphone"), QStringLiteral("builtin")};
const AudioSystem::InputDevice headset{22, QStringLiteral("Headset"), QStringLiteral("headset")};

class AudioDevicePickerModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing the stored selection key makes each test start with no device chosen, whatever
        // an earlier test saved.
        userDefaults()->remove(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey));
        audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn, headset});
        audioSystem->setDefaultInputDeviceID(builtIn.id);
        // The manager is built only after the fake system holds its devices and default, so it
        // starts from that state.
        manager = std::make_unique<AudioDeviceManager>(audioSystem, 5ms);
        // Every reported reason is appended, so a test can count how many calls really changed the
        // selection.
        manager->setOnDeviceChanged([this](std::optional<uint32_t>, Reason reason) { reasons.push_back(reason); });
        picker.setManager(manager.get());
    }

    std::shared_ptr<FakeAudioSystem> audioSystem = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AudioDeviceManager> manager;
    std::vector<Reason> reasons;
    AudioDevicePickerModel picker;
};

} // namespace

TEST_F(AudioDevicePickerModelTest, theHeaderIsMarkedWhileNoDeviceIsChosen)
{
    EXPECT_EQ(picker.deviceNames(), QStringList({"Built-in Microphone", "Headset"}));
    EXPECT_TRUE(picker.isHeaderSelected());
    EXPECT_EQ(picker.chosenIndex(), -1);

    // The headset is second in the two-device list, so the marked row becomes 1.
    picker.chooseDevice(headset.id);
    EXPECT_EQ(manager->selectedDeviceID(), headset.id);
    EXPECT_FALSE(picker.isHeaderSelected());
    EXPECT_EQ(picker.chosenIndex(), 1);

    picker.chooseSystemDefault();
    EXPECT_EQ(manager->selectedDeviceID(), std::nullopt);
    EXPECT_TRUE(picker.isHeaderSelected());
    // One reason per real change: the headset chosen, then the system default again.
    EXPECT_EQ(reasons, std::vector<Reason>({Reason::selectionChanged, Reason::selectionChanged}));
}

TEST_F(AudioDevicePickerModelTest, choosingWhatIsAlreadyChosenRestartsNothing)
{
    // Choosing the default while nothing is chosen, the same device twice, and an id that is not
    // in the list each leave the selection as it was; only the first chooseDevice reports.
    picker.chooseSystemDefault();
    picker.chooseDevice(builtIn.id);
    picker.chooseDevice(builtIn.id);
    picker.chooseDevice(7); // no such device
    EXPECT_EQ(reasons, std::vector<Reason>({Reason::selectionChanged}));
}

TEST_F(AudioDevicePickerModelTest, aRowOfAnOpenCardChoosesTheDeviceItShowedAfterTheListChanged)
{
    // The rows of a card opened before a USB microphone was plugged in ahead of the others.
    const QVariantList shown = picker.deviceRows();
    // Each row map carries the device id next to its position, so a card opened earlier can still
    // choose by id.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].toMap(), QVariantMap({{"name", "Headset"}, {"row", 1}, {"id", qint64(headset.id)}}));
    const AudioSystem::InputDevice usb{33, QStringLiteral("USB Microphone"), QStringLiteral("usb")};
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{usb, builtIn, headset});
    manager->refreshDevices();

    // After the USB microphone is inserted at the front, the saved row 1 now sits at position 2,
    // yet choosing by its saved id still picks the headset.
    picker.chooseDevice(shown[1].toMap().value("id").toLongLong());
    EXPECT_EQ(manager->selectedDeviceID(), headset.id);
    EXPECT_EQ(picker.chosenIndex(), 2);

    // The row of a device unplugged since changes nothing.
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{usb, headset});
    manager->refreshDevices();
    // Row 0 of the old card is the built-in microphone, which is gone now, so the choice is
    // ignored and the headset stays selected.
    picker.chooseDevice(shown[0].toMap().value("id").toLongLong());
    EXPECT_EQ(manager->selectedDeviceID(), headset.id);
}

TEST_F(AudioDevicePickerModelTest, anUnpluggedChoiceMarksNoRowAndNotTheHeader)
{
    picker.chooseDevice(headset.id);
    QSignalSpy names(&picker, &AudioDevicePickerModel::deviceNamesChanged);
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn});
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    // The change notification is handled asynchronously, so the test runs the event loop until
    // deviceNamesChanged has fired at least once.
    ASSERT_TRUE(processEventsUntil([&] { return names.count() > 0; }));
    EXPECT_EQ(picker.deviceNames(), QStringList({"Built-in Microphone"}));
    // The headset stays the selection after it is unplugged: no row matches it, and the header
    // stays unmarked because a device is still chosen.
    EXPECT_EQ(picker.chosenIndex(), -1);
    EXPECT_FALSE(picker.isHeaderSelected());
}

TEST_F(AudioDevicePickerModelTest, anEmptyListLeavesTheHeaderAlone)
{
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{});
    manager->refreshDevices();
    EXPECT_TRUE(picker.deviceNames().isEmpty());
    // With nothing chosen, the header stays marked even when there are no devices to list.
    EXPECT_TRUE(picker.isHeaderSelected());
}
