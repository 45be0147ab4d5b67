#include "Models/CodingAgentTexts.h"

#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QStringList>
#include <gtest/gtest.h>

using namespace CodingAgentTexts;

namespace {

// A folder with an apostrophe, double quotes and a backslash, and the same path escaped.
const QString kFolder = QStringLiteral(R"(/home/jo/Jo's "Notes"\draft)");
const QString kEscaped = QStringLiteral(R"(/home/jo/Jo's \"Notes\"\\draft)");

TEST(CodingAgentTextsTest, escapingDoublesBackslashesFirstThenEscapesQuotes)
{
    const QList<std::pair<QString, QString>> cases{
        {"/plain/folder", "/plain/folder"},
        {R"(/a"b)", R"(/a\"b)"},
        {R"(/a\b)", R"(/a\\b)"},
        {R"(/a\"b)", R"(/a\\\"b)"},
        {"/it's/here", "/it's/here"},
        {kFolder, kEscaped},
    };
    for (const auto &[folder, escaped] : cases)
        EXPECT_EQ(escapedPath(folder), escaped) << folder.toStdString();
}

TEST(CodingAgentTextsTest, terminalScriptRunsTheLineInANewOrTheFrontWindow)
{
    EXPECT_EQ(terminalScript(kEscaped), QStringLiteral(R"(if application "Terminal" is not running then
    activate application "Terminal"
    delay 0.5
    tell application "Terminal"
        do script "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of "/home/jo/Jo's \"Notes\"\\draft" & " && claude" in front window
    end tell
else
    tell application "Terminal"
        activate
        do script "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of "/home/jo/Jo's \"Notes\"\\draft" & " && claude"
    end tell
end if)"));
}

TEST(CodingAgentTextsTest, iTermScriptDependsOnWhetherItWasRunning)
{
    EXPECT_EQ(iTermScript(kEscaped, true), QStringLiteral(R"(tell application "iTerm2"
    activate
    set newWindow to (create window with default profile)
    tell current session of newWindow
        write text "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of "/home/jo/Jo's \"Notes\"\\draft" & " && claude"
    end tell
end tell)"));
    EXPECT_EQ(iTermScript(kEscaped, false), QStringLiteral(R"(tell application "iTerm2"
    activate
    tell current session of current window
        write text "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of "/home/jo/Jo's \"Notes\"\\draft" & " && claude"
    end tell
end tell)"));
}

TEST(CodingAgentTextsTest, warpConfigurationAndWindowScript)
{
    EXPECT_EQ(warpLaunchConfiguration("pallwyn-0F8E5A2C-1B7D-4E3A-9C6B-2D4F8A1E7B3C", kEscaped),
              QStringLiteral(R"(name: pallwyn-0F8E5A2C-1B7D-4E3A-9C6B-2D4F8A1E7B3C
windows:
  - tabs:
    - title: Claude Code
      layout:
        cwd: "/home/jo/Jo's \"Notes\"\\draft"
        commands:
          - exec: "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; claude")"));
    EXPECT_EQ(warpBoundsScript(), QStringLiteral(R"(tell application "Warp"
    set bounds of front window to {100, 100, 780, 620}
end tell)"));
}

TEST(CodingAgentTextsTest, sessionInstructionsHoldTheImagesPathOnLine15)
{
    EXPECT_EQ(sessionInstructions("../../../sessions/Work/S/images"), QStringLiteral(R"(# Session Transcript Data

## Format
`session.jsonl` is a JSONL transcript — one JSON event per line, each with a `type` and `timestamp` field.

## Event Types
- **session_start** — session metadata (title, topic, audio source, model, language)
- **transcription_chunk** — a confirmed speech segment with `text`, `confidence`, and `source` (mic/device)
- **user_note** — manually typed note
- **screenshot** — full-screen capture (filename points to image in images dir)
- **pasted_image** — user-pasted image (filename points to image in images dir)
- **session_end** — session end marker with duration

## Images
Screenshots and pasted images are stored at: `../../../sessions/Work/S/images`

## Note
This session may still be actively recording — the JSONL file is being appended to in real time.)"));
}

TEST(CodingAgentTextsTest, pathsThatWouldBreakALineAreNotLaunchable)
{
    for (const QString &fine : {kFolder, QStringLiteral("/home/jo/$(rm -rf ~)`x`; y"), QStringLiteral("/家/メモ é")})
        EXPECT_TRUE(isLaunchablePath(fine)) << fine.toStdString();
    const QList<std::pair<QString, QString>> refused{
        {"/a\nb", R"(/a\nb)"},
        {"/a\rb", R"(/a\rb)"},
        {"/a\tb", R"(/a\tb)"},
        {QStringLiteral("/a") + QChar(0x1b) + "b", R"(/a\u001bb)"},
        {QStringLiteral("/a") + QChar(0x7f) + "b", R"(/a\u007fb)"},
        {QStringLiteral("/a") + QChar(0x85) + "b", R"(/a\u0085b)"},
        {QStringLiteral("/a") + QChar(0x2028) + "b", R"(/a\u2028b)"},
        {QStringLiteral("/a") + QChar(0x2029) + "b", R"(/a\u2029b)"},
    };
    for (const auto &[path, visible] : refused) {
        EXPECT_FALSE(isLaunchablePath(path)) << visible.toStdString();
        EXPECT_EQ(visiblePath(path), visible);
    }
}

TEST(CodingAgentTextsTest, relativePathClimbsToTheCommonFolder)
{
    struct Case
    {
        QString base;
        QString target;
        QString expected;
    };
    const QList<Case> cases{
        {"/root/data/topic/name", "/root/sessions/topic/name/images", "../../../sessions/topic/name/images"},
        {"/root/data/topic/name", "/root/data/topic/name", ""},
        {"/root/data/topic/name/", "/root/data/topic/name", ""},
        {"/root/data", "/root/data/topic/name", "topic/name"},
        {"/root/data/topic/name", "/root", "../../.."},
        {"/root/./data/x/../topic", "/root/sessions/topic", "../../sessions/topic"},
        {"/a/b", "/c/d", "../../c/d"},
        {"/root/Data", "/root/data", "../data"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativePath(c.base, c.target), c.expected) << c.base.toStdString() << " to " << c.target.toStdString();
}

} // namespace
