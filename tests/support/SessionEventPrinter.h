#pragma once

#include "Models/SessionEvent.h"
#include "Models/SessionEventEncoder.h"

#include <ostream>

// Shows texts readably in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Shows an event as its log line in test failures.
inline void PrintTo(const SessionEvent &event, std::ostream *out)
{
    try {
        *out << SessionEventEncoder().encode(event).toStdString();
    } catch (...) {
        *out << "<event that cannot be encoded: " << event.id().toStdString() << ">";
    }
}
