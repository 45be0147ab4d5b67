#pragma once

#include "Services/Transcription/TranscriptionService.h"

// What the tests set or read of the service that its owner never touches directly.
class TranscriptionServiceTestAccess
{
public:
    static void setLanguage(TranscriptionService &service, const QString &language)
    {
        std::lock_guard lock(service.m_configMutex);
        service.m_configuredLanguage = language;
    }
    static void updateLatestUnconfirmed(TranscriptionService &service, const QString &text, double confidence,
                                        AudioSource source)
    {
        service.updateLatestUnconfirmed(text, confidence, source);
    }
    static std::vector<TranscriptionService::UnconfirmedItem> consumeLatestUnconfirmed(TranscriptionService &service)
    {
        return service.consumeLatestUnconfirmed();
    }
    static void shiftAfterTrim(TranscriptionService::StreamState &state, int64_t removed)
    {
        TranscriptionService::shiftAfterTrim(state, removed);
    }
    static void setPartialText(TranscriptionService &service, AudioSource source, const QString &text)
    {
        service.setPartialText(source, text);
    }
};
