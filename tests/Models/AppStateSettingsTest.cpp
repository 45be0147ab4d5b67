/*
 * Checks how the application state reads its stored settings at start, which values it falls back
 * to, that reading never writes back to the store, and that each setter stores even an unchanged
 * value but signals only a real change. Each test builds its own AppStateHarness, seeded through
 * StoredSettings and, for terminals, a list of installed app identifiers. `stored` then reads what
 * the user-defaults store holds for a key, so a test can compare it with what the state reports.
 * Two static text helpers and the label lookup through the installed translator are checked at the
 * end.
 */
#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "support/AppStateHarness.h"
#include "support/SessionEventPrinter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Reads the raw entry straight from the shared store, so an invalid QVariant means the key was
// never written, not that it holds a default.
QVariant stored(const QString &key)
{
    return userDefaults()->value(key);
}

// A harness with no StoredSettings: every getter returns its fallback, and none of the six keys
// may be created as a side effect of reading.
TEST(AppStateSettings, NothingStoredGivesTheDefaultsAndWritesNothing)
{
    AppStateHarness app;
    EXPECT_EQ(app->layoutMode(), LayoutMode::horizontal);
    EXPECT_EQ(app->appLanguage(), "en");
    EXPECT_EQ(app->selectedLanguage(), "en");
    EXPECT_EQ(app->audioCaptureMode(), AudioCaptureMode::micOnly);
    EXPECT_EQ(app->preferredTerminalRaw(), "Terminal");
    EXPECT_TRUE(app->showOnboarding());
    EXPECT_EQ(app->selectedModel(), "fake-model");
    // Checked after all the getters have run, so a getter that persisted its fallback would fail
    // here.
    for (const char *key : {"layoutMode", "appLanguage", "selectedLanguage", "audioCaptureMode",
                            "preferredTerminal", "hasCompletedOnboarding"})
        EXPECT_FALSE(stored(QString::fromLatin1(key)).isValid()) << key;
}

// Each stored value, what it reads as, and that the store keeps it as it was.
TEST(AppStateSettings, StoredValuesReadByTheirRulesAndAreNeverWrittenBack)
{
    // Each row holds one stored key and raw value, the getter to read it through, and the text
    // that getter yields. Each row gets a fresh harness, so rows cannot leak into one another.
    struct Case
    {
        const char *key;
        QVariant value;
        std::function<QString(AppState &)> read;
        QString expected;
    };
    // Enum getters are compared through rawValue, so the expected results are the stored
    // spellings, e.g. LayoutMode::horizontal as "horizontal".
    const auto layout = [](AppState &s) { return rawValue(s.layoutMode()); };
    const auto language = [](AppState &s) { return s.appLanguage(); };
    const auto transcription = [](AppState &s) { return s.selectedLanguage(); };
    const auto mode = [](AppState &s) { return rawValue(s.audioCaptureMode()); };
    // Reading is exact and case-sensitive: "Vertical" and "BOTH" fall back, and a list value falls
    // back. The enum name "deviceOnly" is not a raw value, so it reads as "mic". An appLanguage of
    // "zh" or "" reads as "en", while the transcription language keeps any text, even "klingon".
    const Case cases[] = {
        {"layoutMode", "vertical", layout, "vertical"},
        {"layoutMode", "Vertical", layout, "horizontal"},
        {"layoutMode", QStringList{"vertical", "x"}, layout, "horizontal"},
        {"appLanguage", "zh-Hans", language, "zh-Hans"},
        {"appLanguage", "zh", language, "en"},
        {"appLanguage", "", language, "en"},
        {"selectedLanguage", "zh", transcription, "zh"},
        {"selectedLanguage", "klingon", transcription, "klingon"},
        {"audioCaptureMode", "both", mode, "both"},
        {"audioCaptureMode", "device", mode, "device"},
        {"audioCaptureMode", "deviceOnly", mode, "mic"},
        {"audioCaptureMode", "BOTH", mode, "mic"},
    };
    for (const Case &c : cases) {
        AppStateHarness app(StoredSettings{{QString::fromLatin1(c.key), c.value}});
        EXPECT_EQ(c.read(app.state()), c.expected) << c.key << " " << c.value.toString().toStdString();
        // The store must still hold the seeded value, rejected ones included, so a fallback is
        // never written over what the user had.
        EXPECT_EQ(stored(QString::fromLatin1(c.key)), c.value) << c.key;
    }
}

TEST(AppStateSettings, OnboardingShowsUntilCompletedAndStaysCompleted)
{
    {
        // A flag stored as "yes" does not count as completed, so onboarding still shows.
        AppStateHarness app(StoredSettings{{"hasCompletedOnboarding", "yes"}});
        EXPECT_TRUE(app->showOnboarding());
        QSignalSpy changed(&app.state(), &AppState::showOnboardingChanged);
        // Completing hides onboarding, emits exactly one change and stores a boolean true. The
        // inner scope ends this harness before the second one is built.
        app->completeOnboarding();
        EXPECT_FALSE(app->showOnboarding());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(stored("hasCompletedOnboarding").toBool(), true);
    }
    // The settings file keeps the flag as text.
    AppStateHarness again(StoredSettings{{"hasCompletedOnboarding", "true"}});
    // The text "true" reads as completed.
    EXPECT_FALSE(again->showOnboarding());
}

// Every assignment is stored, also of the value already held; observers hear only of a change.
TEST(AppStateSettings, EveryAssignmentIsStoredButOnlyChangesNotify)
{
    // Seeded with "zh", which reads as "en", so the following assignment of "en" hands the state
    // the value it already holds.
    AppStateHarness app(StoredSettings{{"appLanguage", "zh"}});
    QSignalSpy languageChanged(&app.state(), &AppState::appLanguageChanged);
    QSignalSpy layoutChanged(&app.state(), &AppState::layoutModeChanged);
    QSignalSpy modeChanged(&app.state(), &AppState::audioCaptureModeChanged);

    app->setAppLanguage("en"); // held already (the stored "zh" read as "en")
    EXPECT_EQ(stored("appLanguage").toString(), "en");
    EXPECT_EQ(languageChanged.count(), 0);
    app->setAppLanguage("zh-Hans");
    EXPECT_EQ(languageChanged.count(), 1);
    EXPECT_EQ(languageChanged.at(0).at(0).toString(), "zh-Hans");

    app->setLayoutMode(LayoutMode::horizontal);
    EXPECT_EQ(stored("layoutMode").toString(), "horizontal");
    EXPECT_EQ(layoutChanged.count(), 0);
    // setProperty goes through the meta-object with a raw string. The property write converts
    // "vertical" to LayoutMode::vertical and signals the change once.
    app.state().setProperty("layoutMode", "vertical");
    EXPECT_EQ(app->layoutMode(), LayoutMode::vertical);
    EXPECT_EQ(layoutChanged.count(), 1);

    app->setAudioCaptureMode(AudioCaptureMode::micOnly);
    EXPECT_EQ(stored("audioCaptureMode").toString(), "mic");
    EXPECT_EQ(modeChanged.count(), 0);
    // The same path for the capture mode: the raw "both" is applied and stored under that raw
    // spelling.
    app.state().setProperty("audioCaptureMode", "both");
    EXPECT_EQ(app->audioCaptureMode(), AudioCaptureMode::both);
    EXPECT_EQ(stored("audioCaptureMode").toString(), "both");


    // The transcription language is stored even though this harness never had it set before.
    app->setSelectedLanguage("en");
    EXPECT_EQ(stored("selectedLanguage").toString(), "en");
}

// The terminal read at start depends on what is installed; the stored choice stays as it was.
TEST(AppStateSettings, TheTerminalIsTheStoredOneWhenInstalledElseTheFirstInstalled)
{
    // Bundle identifiers as the fake registry knows them. The expected values below are the
    // display names that preferredTerminalRaw returns.
    const QString terminal = QStringLiteral("com.apple.Terminal");
    const QString iterm = QStringLiteral("com.googlecode.iterm2");
    const QString warp = QStringLiteral("dev.warp.Warp-Stable");
    struct Case
    {
        QVariant stored;
        QStringList installed;
        const char *expected;
    };
    // With nothing stored, the first installed terminal wins, and "Terminal" wins when none is
    // installed. A stored choice is kept only when it is installed; otherwise the first installed
    // one wins. A lowercase "warp" with only that terminal installed reads as "Warp".
    const Case cases[] = {
        {QVariant(), {}, "Terminal"},
        {QVariant(), {iterm, warp}, "iTerm2"},
        {"Warp", {terminal, iterm}, "Terminal"},
        {"Warp", {iterm}, "iTerm2"},
        {"Warp", {terminal, warp}, "Warp"},
        {"warp", {warp}, "Warp"},
    };
    for (const Case &c : cases) {
        StoredSettings settings;
        if (c.stored.isValid())
            settings.insert(QStringLiteral("preferredTerminal"), c.stored);
        AppStateHarness app(settings, c.installed);
        EXPECT_EQ(app->preferredTerminalRaw(), QString::fromLatin1(c.expected)) << c.stored.toString().toStdString();
        // Whatever was read, the stored entry stays as seeded, absent entries included.
        EXPECT_EQ(stored("preferredTerminal"), c.stored);
    }
    AppStateHarness app(StoredSettings{}, {warp, terminal});
    // The list comes out in a fixed order, not the order given: warp then terminal go in, and
    // "Terminal" then "Warp" come out.
    EXPECT_EQ(app->installedTerminals(), (QStringList{"Terminal", "Warp"}));
    QSignalSpy changed(&app.state(), &AppState::preferredTerminalChanged);
    app->setPreferredTerminal(PreferredTerminal::terminal); // held already: stored, nobody told
    EXPECT_EQ(stored("preferredTerminal").toString(), "Terminal");
    EXPECT_EQ(changed.count(), 0);
}

TEST(AppStateTexts, ElapsedTimeString)
{
    // Seconds are truncated, not rounded: 3725.9 gives 1 h 2 min 5 s, and 59.999 stays at 59.
    // Hours are not capped at two digits, so 360000 s shows as 100 hours.
    const std::pair<double, const char *> cases[] = {
        {3725.9, "01:02:05"}, {0, "00:00:00"}, {59.999, "00:00:59"}, {360000, "100:00:00"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(AppState::elapsedTimeString(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(AppStateTexts, PairCodeInRunsOfFour)
{
    // Groups of four are counted from the left and separated by one space, with the last group
    // holding the rest. An empty code stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"12345678", "1234 5678"}, {"", ""}, {"123", "123"}, {"1234567", "1234 567"}, {"123456789", "1234 5678 9"}};
    for (const auto &[code, shown] : cases)
        EXPECT_EQ(AppState::formatPairCode(QString::fromLatin1(code)), QString::fromLatin1(shown)) << code;
}

// Labels come from the table of the language in use: the Chinese one gives the Chinese wording, and
// a key that no table holds comes back as it is.
TEST(AppStateTexts, LabelsComeFromTheInstalledTableAndAnUnknownKeyIsItself)
{
    // The InterfaceTranslator installed here decides the wording. Switching it back to "en"
    // changes what L returns for the same harness.
    AppStateHarness app(StoredSettings{{"appLanguage", "zh-Hans"}});
    InterfaceTranslator translator;
    ASSERT_TRUE(translator.setLanguage(QStringLiteral("zh-Hans")));
    EXPECT_EQ(app->L("System Default"), QStringLiteral("系统默认"));
    EXPECT_EQ(app->L("Open in Finder"), QStringLiteral("在文件管理器中打开"));
    // A key no table holds comes back unchanged rather than as an empty string.
    EXPECT_EQ(app->L("A label no table holds"), "A label no table holds");

    ASSERT_TRUE(translator.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(app->L("System Default"), "System Default");
}

} // namespace
