#pragma once

#include "Models/SessionEvent.h"

#include <QList>
#include <QString>

namespace EventTransforms {

// How many kept chunks a chunk is compared with: in the live view and in Session.md alike.
inline constexpr int kTranscriptWindow = 10;

// The events without every transcription chunk that repeats one of the last windowSize kept
// chunks (of either source), judged by the policy of the chunk's own source and the session's
// language. Everything else passes unchanged and in order.
QList<SessionEvent> deduplicated(const QList<SessionEvent> &events, const QString &languageCode,
                                 int windowSize);

} // namespace EventTransforms
