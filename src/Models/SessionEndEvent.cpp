/*
 * Stamps the record with the ISO 8601 formatter's current time.
 */
#include "Models/SessionEndEvent.h"

#include "Extensions/DateFormatters.h"

SessionEndEvent::SessionEndEvent(qint64 durationSeconds, QString status, std::optional<QString> imagesDir)
    : timestamp(iso8601Formatter().now()), durationSeconds(durationSeconds), status(std::move(status)),
      imagesDir(std::move(imagesDir))
{}
