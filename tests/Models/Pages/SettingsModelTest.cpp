#include "Models/Pages/SettingsModel.h"

#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"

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
    EXPECT_EQ(m_model.microphoneTriggerText(), QStringLiteral("没有输入设备"));
    m_manager->setSelectedDeviceID(std::nullopt);
    EXPECT_EQ(m_model.microphoneTriggerText(), QStringLiteral("系统默认 (Built-in Microphone)"));
}

TEST_F(SettingsModelTest, theMicrophoneRowsMarkTheChoiceAndNoneWhenItIsGone)
{
    auto names = [&] {
        QStringList shown;
        for (const QVariant &row : m_model.microphones())
            shown << QString::number(row.toMap().value("id").toUInt()) + "=" + row.toMap().value("name").toString();
        return shown;
    };
    EXPECT_EQ(names(), QStringList({"11=Built-in Microphone", "22=Headset"}));
    EXPECT_TRUE(m_model.isSystemDefaultChosen());
    EXPECT_FALSE(m_model.chosenMicrophone().isValid());

    m_model.chooseMicrophone(22);
    EXPECT_FALSE(m_model.isSystemDefaultChosen());
    EXPECT_EQ(m_model.chosenMicrophone().toMap().value("name").toString(), "Headset");

    QSignalSpy changed(&m_model, &SettingsModel::microphonesChanged);
    m_audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{builtIn});
    m_audioSystem->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_FALSE(m_model.chosenMicrophone().isValid()) << "no row marked, the header neither";
    EXPECT_FALSE(m_model.isSystemDefaultChosen());

    m_model.chooseSystemDefault();
    EXPECT_TRUE(m_model.isSystemDefaultChosen());
    EXPECT_FALSE(userDefaults()->contains(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey)));
}
