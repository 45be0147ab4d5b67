#include "Models/TranscriptionChunkEvent.h"

#include "Extensions/DateFormatters.h"

TranscriptionChunkEvent::TranscriptionChunkEvent(QString text, double confidence, AudioSource source)
    : timestamp(iso8601Formatter().now()), text(std::move(text)), confidence(confidence), source(source)
{}
