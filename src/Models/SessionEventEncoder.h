#pragma once

#include "Models/SessionEvent.h"

#include <QByteArray>

// Writes an event as the exact bytes of one log line (without its line feed): the payload record
// as a compact JSON object with its keys in ascending order, slashes escaped, non-ASCII as raw
// UTF-8 and every number in its shortest form.
class SessionEventEncoder
{
public:
    // Throws Error when the event holds a confidence that is not a finite number.
    QByteArray encode(const SessionEvent &event) const;
};
