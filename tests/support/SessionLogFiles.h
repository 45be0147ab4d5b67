#pragma once

// What the tests of the session log share: its files read and written as another process does,
// and the notes they hold, all at one fixed time.
#include "Models/SessionEvent.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace SessionLogFiles {

inline const QString kTime = QStringLiteral("2026-03-05T14:30:45Z");

// The file's bytes; "<unreadable>" when it cannot be read.
inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the bytes (the file emptied first unless the mode appends), as another process would.
inline void writeBytes(const QString &path, const QByteArray &bytes,
                       QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline void appendBytes(const QString &path, const QByteArray &bytes)
{
    writeBytes(path, bytes, QIODevice::Append);
}

inline SessionEvent userNote(const QString &text)
{
    return UserNoteEvent{QStringLiteral("user_note"), kTime, text};
}

// A typed note's line as the store writes it.
inline QByteArray userNoteLine(const QString &text)
{
    return R"({"text":")" + text.toUtf8() +
           R"(","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})"
           "\n";
}

inline SessionEvent agentNote(const QString &text)
{
    return AgentNoteEvent{QStringLiteral("agent_note"), kTime, text, QStringLiteral("claude")};
}

// An agent's note as an agent writes it (keys in its own order, spaces after the separators).
inline QByteArray agentNoteLine(const QString &text)
{
    return R"({"type": "agent_note", "timestamp": "2026-03-05T14:30:45Z", "text": ")" + text.toUtf8() +
           R"(", "agent": "claude"})"
           "\n";
}

// The agent's notes' lines, in order.
inline QByteArray notesLines(const QStringList &texts)
{
    QByteArray lines;
    for (const QString &text : texts)
        lines += agentNoteLine(text);
    return lines;
}

// The texts of the notes, typed and the agent's, sorted.
inline QStringList sortedNoteTexts(const QList<SessionEvent> &events)
{
    QStringList texts;
    for (const SessionEvent &event : events) {
        if (const auto *note = event.as<AgentNoteEvent>())
            texts.append(note->text);
        if (const auto *note = event.as<UserNoteEvent>())
            texts.append(note->text);
    }
    texts.sort();
    return texts;
}

} // namespace SessionLogFiles
