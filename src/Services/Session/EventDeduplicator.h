#pragma once

#include "Models/SessionEvent.h"
#include "Services/Session/TranscriptionDedup.h"

#include <QHash>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

// The walk behind the de-duplicated event view, one event at a time: a transcription chunk that
// repeats one of the last windowSize kept chunks (of either source) is dropped, judged by the
// policy of the chunk's own source and the session's language; every other event is kept. Because
// it remembers the window, a list that only grows is de-duplicated by feeding it the new events.
class EventDeduplicator
{
public:
    EventDeduplicator(QString languageCode, int windowSize);

    // Whether the event is kept; a kept chunk joins the window.
    bool keep(const SessionEvent &event);

    // Forgets the window and the token numbering, and judges by languageCode from now on.
    void reset(QString languageCode);

    const QString &languageCode() const { return m_languageCode; }

private:
    // A kept chunk's text with its tokens, made once per kind of tokens on first need.
    struct WindowEntry
    {
        QString text;
        std::optional<TranscriptionDedup::TokenIds> words;
        std::optional<TranscriptionDedup::TokenIds> pairs;
    };
    const TranscriptionDedup::TokenIds &tokens(WindowEntry &entry, const TranscriptionDedup::Policy &policy);

    QString m_languageCode;
    // The policy of each source for the language, worked out once.
    TranscriptionDedup::Policy m_micPolicy;
    TranscriptionDedup::Policy m_devicePolicy;
    int m_windowSize;
    std::deque<WindowEntry> m_window;
    QHash<QString, int> m_table; // one numbering for every token the walk has seen
    std::vector<const TranscriptionDedup::TokenIds *> m_recent;
};
