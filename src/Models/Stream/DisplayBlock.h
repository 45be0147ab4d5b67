#pragma once

#include "Models/AudioSource.h"
#include "Models/SessionEvent.h"

#include <QString>

// What one row of the live transcript shows.
struct DisplayBlock
{
    enum class Kind {
        mergedTranscription, // a run of consecutive speech segments of one source
        singleEvent,         // a typed note, a screenshot, a pasted image, a pending or a delivered photo
        agentNote            // a note that an outside coding agent wrote into the log
    };

    Kind kind = Kind::mergedTranscription;
    // The row's identity: the id of the run's first segment, of the agent note or of the single
    // event. Not unique (two notes stamped in one second share it), so views key rows by index.
    QString id;
    QString text;                          // the run's texts joined with spaces; the agent note's text
    AudioSource source = AudioSource::mic; // of a run
    SessionEvent event;                    // of a single event
    QString agent;                         // of an agent note, as written
    QString timestamp;                     // of an agent note: the time as shown, possibly empty

    bool operator==(const DisplayBlock &) const = default;
};
