#pragma once

#include "Models/AudioSource.h"

#include <QString>

// "transcription_chunk": one confirmed speech segment.
struct TranscriptionChunkEvent
{
    QString type = QStringLiteral("transcription_chunk");
    QString timestamp;
    QString text;
    double confidence = 0;
    AudioSource source = AudioSource::mic;

    TranscriptionChunkEvent() = default;
    // Stamps the kind and the current time.
    TranscriptionChunkEvent(QString text, double confidence, AudioSource source);

    bool operator==(const TranscriptionChunkEvent &) const = default;
};
