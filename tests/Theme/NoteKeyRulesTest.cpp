#include "Theme/NoteKeyRules.h"
#include "Theme/TimerFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteKeyRulesTest, KeysOfBothFields)
{
    using R = NoteKeyRules;
    const struct
    {
        const char *keys;
        int key;
        Qt::KeyboardModifiers modifiers;
        R::Action collapsed;
        R::Action expanded;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, R::Submit, R::Submit},
        {"Ctrl+Alt+Meta+Return", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
         R::Submit, R::Submit},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, R::LineBreak, R::LineBreak},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, R::LineBreak, R::LineBreak},
        {"Ctrl+period", Qt::Key_Period, Qt::ControlModifier, R::Cancel, R::Editor},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, R::Editor, R::Editor},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, R::Editor, R::Paste},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, R::Editor, R::Paste},
        {"Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, R::Editor, R::Editor},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, R::Editor, R::Editor},
        {"a", Qt::Key_A, Qt::NoModifier, R::Editor, R::Editor},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(R::actionFor(c.key, int(c.modifiers), R::CollapsedField), c.collapsed) << c.keys;
        EXPECT_EQ(R::actionFor(c.key, int(c.modifiers), R::ExpandedField), c.expanded) << c.keys;
    }
}

TEST(TimerFormatTest, AdaptiveUnitAtItsEdges)
{
    const auto lowerCase = [](const QString &english) { return QStringLiteral("<%1>").arg(english); };
    const struct
    {
        qint64 seconds;
        const char *value;
        const char *unit;
    } cases[] = {
        {0, "0", "<sec>"},     {59, "59", "<sec>"},   {60, "1", "<min>"},     {3599, "59", "<min>"},
        {3600, "1.0", "<hr>"}, {3659, "1.0", "<hr>"}, {5400, "1.5", "<hr>"}, {36000, "10.0", "<hr>"},
    };
    for (const auto &c : cases) {
        const TimerFormat::Reading reading = TimerFormat::adaptiveTimerUnit(c.seconds, lowerCase);
        EXPECT_EQ(reading.value, QString::fromLatin1(c.value)) << c.seconds;
        EXPECT_EQ(reading.unit, QString::fromLatin1(c.unit)) << c.seconds;
    }
}

} // namespace
