#include "Models/CodingAgentTexts.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

namespace CodingAgentTexts {

namespace {

// Pieces of the AppleScripts; the escaped folder goes between them.
const char kTerminalBeforeFirstPath[] = R"(if application "Terminal" is not running then
    activate application "Terminal"
    delay 0.5
    tell application "Terminal"
        do script "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of ")";
const char kTerminalBetweenPaths[] = R"(" & " && claude" in front window
    end tell
else
    tell application "Terminal"
        activate
        do script "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of ")";
const char kTerminalAfterSecondPath[] = R"(" & " && claude"
    end tell
end if)";
const char kITermNewWindow[] = R"(tell application "iTerm2"
    activate
    set newWindow to (create window with default profile)
    tell current session of newWindow
        write text "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of ")";
const char kITermCurrentWindow[] = R"(tell application "iTerm2"
    activate
    tell current session of current window
        write text "unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd " & quoted form of ")";
const char kITermAfterPath[] = R"(" & " && claude"
    end tell
end tell)";

const char kWarpBounds[] = R"(tell application "Warp"
    set bounds of front window to {100, 100, 780, 620}
end tell)";

bool breaksALine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

QString escapeFor(QChar c)
{
    switch (c.unicode()) {
    case '\n': return QStringLiteral("\\n");
    case '\r': return QStringLiteral("\\r");
    case '\t': return QStringLiteral("\\t");
    default: return QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
}

QStringList componentsOf(const QString &path)
{
    return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

QString agentShellLine()
{
    return QStringLiteral("unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; claude");
}

QString emulatorShellLine()
{
    return QStringLiteral("unset CLAUDECODE CLAUDE_CODE_ENTRYPOINT; cd -- \"$1\" && claude; exec \"${SHELL:-/bin/sh}\"");
}

QString escapedPath(const QString &folder)
{
    QString escaped = folder;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return escaped;
}

bool isLaunchablePath(const QString &folder)
{
    return std::none_of(folder.cbegin(), folder.cend(), breaksALine);
}

QString visiblePath(const QString &folder)
{
    QString visible;
    for (QChar c : folder)
        visible += breaksALine(c) ? escapeFor(c) : QString(c);
    return visible;
}

QString terminalScript(const QString &escaped)
{
    return QLatin1String(kTerminalBeforeFirstPath) + escaped + QLatin1String(kTerminalBetweenPaths) + escaped
        + QLatin1String(kTerminalAfterSecondPath);
}

QString iTermScript(const QString &escaped, bool iTermWasRunning)
{
    return QLatin1String(iTermWasRunning ? kITermNewWindow : kITermCurrentWindow) + escaped
        + QLatin1String(kITermAfterPath);
}

QString warpLaunchConfiguration(const QString &name, const QString &escaped)
{
    return QStringLiteral("name: ") + name + QStringLiteral("\n"
                                                            "windows:\n"
                                                            "  - tabs:\n"
                                                            "    - title: Claude Code\n"
                                                            "      layout:\n"
                                                            "        cwd: \"")
        + escaped + QStringLiteral("\"\n"
                                   "        commands:\n"
                                   "          - exec: \"")
        + agentShellLine() + QLatin1Char('"');
}

QString warpBoundsScript()
{
    return QLatin1String(kWarpBounds);
}

QString sessionInstructions(const QString &imagesPath)
{
    return QStringLiteral(
               "# Session Transcript Data\n"
               "\n"
               "## Format\n"
               "`session.jsonl` is a JSONL transcript — one JSON event per line, each with a `type` and "
               "`timestamp` field.\n"
               "\n"
               "## Event Types\n"
               "- **session_start** — session metadata (title, topic, audio source, model, language)\n"
               "- **transcription_chunk** — a confirmed speech segment with `text`, `confidence`, and `source` "
               "(mic/device)\n"
               "- **user_note** — manually typed note\n"
               "- **screenshot** — full-screen capture (filename points to image in images dir)\n"
               "- **pasted_image** — user-pasted image (filename points to image in images dir)\n"
               "- **session_end** — session end marker with duration\n"
               "\n"
               "## Images\n"
               "Screenshots and pasted images are stored at: `")
        + imagesPath
        + QStringLiteral("`\n"
                         "\n"
                         "## Note\n"
                         "This session may still be actively recording — the JSONL file is being appended to in "
                         "real time.");
}

QString relativePath(const QString &base, const QString &target)
{
    const QStringList from = componentsOf(base);
    const QStringList to = componentsOf(target);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    QStringList steps;
    for (qsizetype i = common; i < from.size(); ++i)
        steps << QStringLiteral("..");
    steps << to.mid(common);
    return steps.join(QLatin1Char('/'));
}

} // namespace CodingAgentTexts
