#pragma once

#include "Models/SessionEvent.h"

#include <QByteArrayView>

// Reads one log line back into an event. Lenient about form (key order, white space, escapes,
// unknown keys), strict about content: the "type" must name one of the nine kinds and every
// required key must be present with its JSON type.
class SessionEventDecoder
{
public:
    // Throws Error (domain "SessionEventDecoding") when the line does not decode.
    SessionEvent decode(QByteArrayView line) const;
};
