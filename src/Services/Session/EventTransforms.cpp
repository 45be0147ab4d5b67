#include "Services/Session/EventTransforms.h"

#include "Services/Session/EventDeduplicator.h"

namespace EventTransforms {

QList<SessionEvent> deduplicated(const QList<SessionEvent> &events, const QString &languageCode,
                                 int windowSize)
{
    QList<SessionEvent> result;
    result.reserve(events.size());
    EventDeduplicator deduplicator(languageCode, windowSize);
    for (const SessionEvent &event : events)
        if (deduplicator.keep(event))
            result.append(event);
    return result;
}

} // namespace EventTransforms
