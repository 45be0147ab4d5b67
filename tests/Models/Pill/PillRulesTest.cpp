/*
 * Tests the pure rules in PillRules: which status text shows, how a note is trimmed and judged
 * blank, how the note fields' heights are clamped, and when the idle spinner replaces the logo.
 */
#include "Models/Pill/PillRules.h"

#include <gtest/gtest.h>

TEST(PillRules, thePairingCodeStandsInForTheTimeWhileAPhonePairs)
{
    const PillRules rules;
    const QString time = QStringLiteral("00:01:05"), code = QStringLiteral("1234 5678");
    // Only the argument pair true, false shows the code; when the second flag is set, the time
    // shows whatever the first flag is.
    EXPECT_EQ(rules.statusText(false, false, time, code), time);
    EXPECT_EQ(rules.statusText(true, false, time, code), code);
    EXPECT_EQ(rules.statusText(true, true, time, code), time);
    EXPECT_EQ(rules.statusText(false, true, time, code), time);
}

TEST(PillRules, aNoteIsSentTrimmedAndABlankOneNotAtAll)
{
    const PillRules rules;
    const std::vector<std::pair<QString, QString>> cases = {
        {"  word \n", "word"},
        {"two\nlines", "two\nlines"},
        {" \n\t ", ""},
        {"", ""},
        {QStringLiteral("\u3000note\u00a0"), "note"}, // wide and no-break spaces are white space too
    };
    for (const auto &[typed, sent] : cases) {
        // Both ends are trimmed of any white space, including U+3000 and U+00A0, while inner
        // newlines stay. A note counts as blank exactly when its trimmed form is empty.
        EXPECT_EQ(rules.trimmedNote(typed), sent) << typed.toStdString();
        EXPECT_EQ(rules.isBlankNote(typed), sent.isEmpty()) << typed.toStdString();
    }
}

// Each field height is the text height clamped to a minimum and maximum: 130 becomes 72 and 0
// becomes 17 under the expanded pill's limits.
TEST(PillRules, noteFieldsGrowToFourLinesAndThenScroll)
{
    const PillRules rules;
    // The collapsed pill's field: 18 points a line plus what the field adds, at most 72.
    for (auto [text, field] : {std::pair{18.0, 18.0}, {40.0, 40.0}, {72.0, 72.0}, {130.0, 72.0}})
        EXPECT_EQ(rules.collapsedNoteFieldHeight(text), field) << text;
    // The expanded pill's field: 17 to 68.
    for (auto [text, field] : {std::pair{0.0, 17.0}, {17.0, 17.0}, {20.0, 20.0}, {85.0, 68.0}})
        EXPECT_EQ(rules.inputBarFieldHeight(text), field) << text;
}

TEST(PillRules, theSpinnerTakesTheLogosPlaceOnlyWhileCollapsed)
{
    const PillRules rules;
    // True only for the pair true, false; the second flag set or the first one clear hides the
    // spinner.
    EXPECT_TRUE(rules.idleShowsLogoSpinner(true, false));
    EXPECT_FALSE(rules.idleShowsLogoSpinner(true, true));
    EXPECT_FALSE(rules.idleShowsLogoSpinner(false, false));
}
