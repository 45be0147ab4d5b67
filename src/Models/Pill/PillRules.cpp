#include "Models/Pill/PillRules.h"

#include <algorithm>

QString PillRules::statusText(bool hasPendingPairing, bool hasActiveCompanion, const QString &elapsedTimeString,
                              const QString &groupedPairCode) const
{
    return !hasPendingPairing || hasActiveCompanion ? elapsedTimeString : groupedPairCode;
}

QString PillRules::trimmedNote(const QString &text) const
{
    return text.trimmed();
}

qreal PillRules::collapsedNoteFieldHeight(qreal textHeight) const
{
    return std::min(collapsedNoteMaxLines * collapsedNoteLineHeight, textHeight);
}

qreal PillRules::inputBarFieldHeight(qreal textHeight) const
{
    return std::clamp(textHeight, inputBarLineHeight, inputBarMaxLines * inputBarLineHeight);
}
