/*
 * Tests the PreferredTerminal helpers: raw values and bundle identifiers in the order of
 * allPreferredTerminals, exact parsing back from raw text, which terminals a FakeAppRegistry
 * reports as installed, and the terminal chosen at start from a stored settings value.
 */
#include "Models/PreferredTerminal.h"

#include "support/FakeAppRegistry.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The bundle identifiers that the fake registry is told to install.
const QString kTerminal = QStringLiteral("com.apple.Terminal");
const QString kITerm = QStringLiteral("com.googlecode.iterm2");
const QString kWarp = QStringLiteral("dev.warp.Warp-Stable");

TEST(PreferredTerminalTest, rawValuesAndBundleIdentifiersInCaseOrder)
{
    QStringList raws, identifiers;
    for (PreferredTerminal terminal : allPreferredTerminals) {
        raws << rawValue(terminal);
        identifiers << bundleIdentifier(terminal);
        // Every raw value must parse back to its own terminal.
        EXPECT_EQ(preferredTerminalFromRaw(rawValue(terminal)), terminal);
    }
    EXPECT_EQ(raws, (QStringList{"Terminal", "iTerm2", "Warp"}));
    EXPECT_EQ(identifiers, (QStringList{kTerminal, kITerm, kWarp}));
    // Parsing is exact: a different case, a leading space, or an empty string gives nullopt.
    for (const char *raw : {"warp", "terminal", "ITerm2", " Warp", ""})
        EXPECT_EQ(preferredTerminalFromRaw(QString::fromLatin1(raw)), std::nullopt) << raw;
}

TEST(PreferredTerminalTest, installedListsTheFoundTerminalsInCaseOrderAnewEachTime)
{
    FakeAppRegistry registry;
    EXPECT_TRUE(installedTerminals(registry).isEmpty());
    registry.install(kWarp);
    registry.install(kTerminal);
    // Warp was installed before Terminal but is listed after it, so the list follows case order,
    // not install order.
    EXPECT_EQ(installedTerminals(registry), (QList{PreferredTerminal::terminal, PreferredTerminal::warp}));
    EXPECT_FALSE(isInstalled(PreferredTerminal::iterm2, registry));
    registry.uninstall(kTerminal);
    // The registry is queried again on each call, so an uninstall shows at once.
    EXPECT_EQ(installedTerminals(registry), QList{PreferredTerminal::warp});
}

TEST(PreferredTerminalTest, startValueIsTheStoredTerminalOnlyWhenItIsInstalled)
{
    struct Case
    {
        const char *name;
        QVariant stored;
        QStringList installed;
        PreferredTerminal expected;
    };
    // The rule the cases fix: the stored raw value wins only if it parses and that terminal is
    // installed; otherwise the first installed terminal in case order is chosen; with none
    // installed it falls back to terminal. A wrong-case or non-text value is treated as nothing
    // stored, so "warp" gives warp only because Warp is the first one installed.
    const QList<Case> cases{
        {"nothing stored, nothing installed", QVariant(), {}, PreferredTerminal::terminal},
        {"nothing stored picks the first installed", QVariant(), {kITerm, kWarp}, PreferredTerminal::iterm2},
        {"stored and installed", QStringLiteral("Warp"), {kTerminal, kWarp}, PreferredTerminal::warp},
        {"stored Warp, not installed", QStringLiteral("Warp"), {kTerminal, kITerm}, PreferredTerminal::terminal},
        {"stored Warp, only iTerm2 installed", QStringLiteral("Warp"), {kITerm}, PreferredTerminal::iterm2},
        {"stored Warp, nothing installed", QStringLiteral("Warp"), {}, PreferredTerminal::terminal},
        {"wrong case", QStringLiteral("warp"), {kWarp}, PreferredTerminal::warp},
        {"not text", QVariant(QStringList{"Warp", "iTerm2"}), {kITerm, kWarp}, PreferredTerminal::iterm2},
    };
    for (const Case &c : cases) {
        // A fresh registry per case, so installs never carry over between cases.
        FakeAppRegistry registry;
        for (const QString &identifier : c.installed)
            registry.install(identifier);
        EXPECT_EQ(preferredTerminalAtStart(c.stored, registry), c.expected) << c.name;
    }
}

} // namespace
