#include "Models/Pages/OnboardingRules.h"
#include "Models/Pages/PageFrameRules.h"
#include "Models/Pages/SettingsRules.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr qreal notReported = std::numeric_limits<qreal>::infinity();

} // namespace

TEST(PageFrameRules, theFadeShowsHowFarTheContentReachesBelowTheVisibleArea)
{
    const PageFrameRules rules;
    struct Case
    {
        qreal height, sentinelBottom, opacity;
        const char *what;
    };
    const Case cases[] = {
        {400, 300, 0, "content shorter than the area"},
        {400, 400, 0, "content that just fits"},
        {400, 430, 0.5, "30 points below, at the top"},
        {400, 415, 0.25, "after scrolling 15 of them"},
        {400, 600, 1, "200 points below"},
        {400, 460, 1, "after scrolling 140 of 200"},
        {400, 430, 0.5, "after scrolling 170 of 200"},
        {0, 900, 0, "the height is not measured yet"},
        {0, notReported, 0, "nothing measured at all"},
        {400, notReported, 1, "measured, but no report from the content yet"},
        {-5, 900, 0, "a height below zero counts as unmeasured"},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(rules.fadeOpacity(c.height, c.sentinelBottom), c.opacity) << c.what;
}

TEST(SettingsRules, modelNamesLoseTheirEnginePrefix)
{
    const SettingsRules rules;
    const std::vector<std::pair<QString, QString>> cases = {
        {"openai_whisper-base", "base"},
        {"distil-whisper_distil-large-v3", "distil-large-v3"},
        {"openai_whisper-large-v3-v20240930_626MB", "large-v3-v20240930_626MB"},
        {"en-us", "en-us"}, // the pocketsphinx model of this system holds neither part
        {"OpenAI_Whisper-base", "OpenAI_Whisper-base"},
        {"", ""},
    };
    for (const auto &[model, shown] : cases)
        EXPECT_EQ(rules.shortModelName(model), shown) << model.toStdString();
}

TEST(SettingsRules, theModelStatusTakesTheFirstStateThatHolds)
{
    using Status = SettingsRules::ModelStatus;
    const SettingsRules rules;
    const QString none, failed = QStringLiteral("Model loaded but not ready for transcription");
    struct Case
    {
        bool loaded, loading;
        QString error;
        Status status;
        const char *label;
    };
    const Case cases[] = {
        {true, true, failed, Status::ready, "Ready"},
        {true, false, none, Status::ready, "Ready"},
        {false, true, failed, Status::loading, "Loading..."},
        {false, true, none, Status::loading, "Loading..."},
        {false, false, failed, Status::error, "Error"},
        {false, false, QStringLiteral(""), Status::notLoaded, "Not Loaded"}, // a failure always says something
        {false, false, none, Status::notLoaded, "Not Loaded"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rules.modelStatus(c.loaded, c.loading, c.error), c.status) << c.label;
        EXPECT_EQ(rules.modelStatusLabel(c.status), QString::fromLatin1(c.label));
    }
}

TEST(SettingsRules, theMicrophoneTriggerNamesTheDeviceInEffect)
{
    using Device = AudioDeviceManager::AudioDevice;
    const Device usb{7, "USB Mic"}, builtIn{3, "Built-in"};
    const std::vector<Device> both{builtIn, usb};
    struct Case
    {
        std::optional<uint32_t> chosen;
        std::vector<Device> devices;
        std::optional<Device> inEffect;
        QString trigger;
    };
    const Case cases[] = {
        {std::nullopt, both, usb, "System Default (USB Mic)"},
        {std::nullopt, both, builtIn, "System Default (Built-in)"},
        {std::nullopt, {}, std::nullopt, "System Default"},
        {7u, both, usb, "USB Mic"},
        {7u, {builtIn}, builtIn, "No input devices"}, // the chosen microphone was unplugged
        {9u, {}, std::nullopt, "No input devices"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsRules::microphoneTriggerText(c.chosen, c.devices, c.inEffect), c.trigger)
            << c.trigger.toStdString();
}

TEST(SettingsRules, segmentsCaptionsAndLanguageNames)
{
    const SettingsRules rules;
    auto labels = [](const QVariantList &segments) {
        QStringList pairs;
        for (const QVariant &segment : segments)
            pairs << segment.toMap().value("value").toString() + "=" + segment.toMap().value("label").toString();
        return pairs;
    };
    EXPECT_EQ(labels(rules.layoutSegments()), QStringList({"horizontal=Horizontal", "vertical=Vertical"}));
    EXPECT_EQ(labels(rules.themeSegments()), QStringList({"0=System", "1=Dark", "2=Light"}));
    EXPECT_EQ(labels(rules.captureModeSegments()), QStringList({"mic=Microphone", "device=Device", "both=Both (Beta)"}));

    EXPECT_EQ(rules.captureModeCaption("mic"), "Captures microphone audio only");
    EXPECT_EQ(rules.captureModeCaption("device"), "Captures system/device audio only");
    EXPECT_EQ(rules.captureModeCaption("both"),
              QStringLiteral("Captures mic + device audio — experimental, may have rough edges"));
    EXPECT_TRUE(rules.showsAudioInput("mic"));
    EXPECT_FALSE(rules.showsAudioInput("device"));
    EXPECT_TRUE(rules.showsAudioInput("both"));

    EXPECT_EQ(rules.interfaceLanguageName("zh-Hans"), QStringLiteral("中文"));
    EXPECT_EQ(rules.interfaceLanguageName("en"), "English");
    EXPECT_EQ(rules.interfaceLanguageName("fr"), "English");
    const std::vector<std::tuple<QString, QString, QString>> transcription = {
        {"zh", "zh-Hans", QStringLiteral("中文（测试版）")},
        {"en", "zh-Hans", QStringLiteral("英文")},
        {"zh", "en", "Chinese (Experimental)"},
        {"en", "en", "English"},
        {"de", "en", "English"},
    };
    for (const auto &[code, interface, name] : transcription)
        EXPECT_EQ(rules.transcriptionLanguageName(code, interface), name) << code.toStdString();
}

TEST(SettingsRules, theCardsMarkTheLanguageHeldAndNoTerminal)
{
    const SettingsRules rules;
    auto rows = [](const QVariantList &choices) {
        QStringList shown;
        for (const QVariant &choice : choices) {
            const QVariantMap row = choice.toMap();
            shown << row.value("icon").toString() + "|" + row.value("title").toString() + "=" + row.value("value").toString();
        }
        return shown;
    };
    EXPECT_EQ(rows(rules.interfaceLanguageChoices({"en", "zh-Hans"}, "zh-Hans")),
              QStringList({"|English=en", QStringLiteral("checkmark|中文=zh-Hans")}));
    EXPECT_EQ(rows(rules.transcriptionLanguageChoices({"en", "zh"}, "en", "zh-Hans")),
              QStringList({QStringLiteral("checkmark|英文=en"), QStringLiteral("|中文（测试版）=zh")}));
    EXPECT_EQ(rows(rules.transcriptionLanguageChoices({"en", "zh"}, "zh", "en")),
              QStringList({"|English=en", "checkmark|Chinese (Experimental)=zh"}));
    EXPECT_EQ(rows(rules.terminalChoices({"Terminal", "Warp"})),
              QStringList({"terminal|Terminal=Terminal", "terminal|Warp=Warp"}));
}

TEST(OnboardingRules, theProgressTextAndPercentage)
{
    const OnboardingRules rules;
    const std::vector<std::tuple<double, QString, QString>> cases = {
        {0, "Downloading model...", "0%"},
        {0.2, "Downloading model...", "20%"},
        {0.299, "Downloading model...", "29%"},
        {0.3, "Loading speech engine...", "30%"},
        {0.5, "Loading speech engine...", "50%"},
        {0.599, "Loading speech engine...", "59%"},
        {0.6, "Almost ready...", "60%"},
        {0.999, "Almost ready...", "99%"},
        {1, "Almost ready...", "100%"},
    };
    for (const auto &[progress, label, percent] : cases) {
        EXPECT_EQ(rules.modelProgressLabel(progress), label) << progress;
        EXPECT_EQ(rules.progressPercentText(progress), percent) << progress;
    }
}

TEST(OnboardingRules, finishingTiesTheTranscriptionLanguageToTheInterfaceLanguage)
{
    const OnboardingRules rules;
    EXPECT_EQ(rules.transcriptionLanguageFor("zh-Hans"), "zh");
    EXPECT_EQ(rules.transcriptionLanguageFor("en"), "en");
    EXPECT_EQ(rules.totalSteps(), 3);
}

TEST(OnboardingRules, thePrimaryButtonWaitsForTheModelOnTheSpeechEngineStepOnly)
{
    const OnboardingRules rules;
    const std::vector<std::tuple<int, bool, QString, bool>> cases = {
        {0, false, "Get Started", false},
        {1, false, "Downloading...", true},
        {1, true, "Continue", false},
        {2, false, "Start Using Pallwyn", false},
    };
    for (const auto &[step, loaded, label, waits] : cases) {
        EXPECT_EQ(rules.primaryButtonLabel(step, loaded), label);
        EXPECT_EQ(rules.primaryButtonWaits(step, loaded), waits) << label.toStdString();
    }
}
