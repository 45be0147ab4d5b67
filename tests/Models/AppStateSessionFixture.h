#pragma once

// What the tests of a session's start and of its end share: an application state on fakes with
// its model loaded, and readers of the files a session leaves.
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

inline QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString relative(const AppStateHarness &app, const QString &path)
{
    return QDir(app.root()).relativeFilePath(path);
}

// The log of a session folder, as the store reads it back.
inline QList<SessionEvent> readLog(const QString &dataDirectory)
{
    SessionStore reader;
    return reader.loadEvents(SessionStore::resolveJsonlURL(dataDirectory));
}

inline QStringList typesOf(const QList<SessionEvent> &events)
{
    QStringList types;
    for (const SessionEvent &event : events)
        types.append(typeString(event.kind()));
    return types;
}

inline QStringList textsOf(const QList<SessionEvent> &events)
{
    QStringList texts;
    for (const SessionEvent &event : events)
        if (const auto *chunk = event.as<TranscriptionChunkEvent>())
            texts.append(chunk->text);
    return texts;
}

class AppStateSession : public ::testing::Test
{
protected:
    void SetUp() override { app.loadModel(); }

    // The session's folders as the start made them.
    Session session() const { return *const_cast<AppStateHarness &>(app)->currentSession(); }

    AppStateHarness app;
};
