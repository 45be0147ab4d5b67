#include "App/PlatformChoice.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {
QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> variables)
{
    QProcessEnvironment made;
    for (const auto &[name, value] : variables)
        made.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return made;
}
} // namespace

// Where an X display is there the program starts on it, unless the person chose a platform; on a
// Wayland desktop Qt's Wayland platform runs where that display does not answer.
TEST(PlatformChoiceTest, AnXDisplayMeansXcbUnlessThePersonChose)
{
    struct Case
    {
        const char *name;
        QProcessEnvironment environment;
        std::optional<QByteArray> platform;
    };
    const Case cases[] = {
        {"X11 session", environment({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}), "xcb"},
        {"Wayland session with XWayland",
         environment({{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}),
         "xcb;wayland"},
        {"an empty choice is no choice", environment({{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", ""}}), "xcb"},
        {"the person chose Wayland",
         environment({{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "wayland"}}),
         std::nullopt},
        {"the person chose offscreen", environment({{"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "offscreen"}}),
         std::nullopt},
        {"Wayland without XWayland",
         environment({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}), std::nullopt},
        {"no display at all", environment({}), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatformChoice(c.environment).platformToSet(), c.platform) << c.name;
}

// The choice holds for the making of the application only: the programs Pallwyn starts later (a
// terminal, a file manager) get the desktop's own environment.
TEST(PlatformChoiceTest, TheChoiceIsTakenBackOnceTheApplicationIsMade)
{
    ScopedEnvironment noChoice("QT_QPA_PLATFORM", QByteArray());
    qunsetenv("QT_QPA_PLATFORM");
    const PlatformChoice choice(environment({{"DISPLAY", ":5"}}));
    choice.applyBeforeStart();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
    choice.finishStart();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
}
