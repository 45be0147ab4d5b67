#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A backend that transcribes the microphone by itself (the system's speech analyzer), in place of
// the speech engine's recorder and the streaming loop.
class MicSpeechTranscribing
{
public:
    // The callbacks run on the backend's own threads, one result at a time; the receiver moves
    // what it needs to its own thread. They must return without waiting for the thread that
    // stops or destroys the backend.
    struct Callbacks {
        // Unconfirmed text with its confidence; an empty text clears it.
        std::function<void(const QString &text, double confidence)> onPartial;
        // Final text with its confidence.
        std::function<void(const QString &text, double confidence)> onFinal;
        // Problems that occur after a successful start.
        std::function<void(const QString &message)> onError;
    };

    virtual ~MicSpeechTranscribing() = default;

    // Prepares and starts the capture; blocks until running. Throws Error when it cannot start.
    virtual void start() = 0;
    // Stops everything; synchronous and idempotent.
    virtual void stop() = 0;
};

// Makes a microphone transcriber for one streaming start: the input device (none: the system's
// default input), the stream's language code and the three callbacks. Making it starts nothing.
// Called on the thread that starts streaming.
using MicSpeechTranscriberFactory = std::function<std::shared_ptr<MicSpeechTranscribing>(
    std::optional<uint32_t> inputDeviceID, const QString &languageCode,
    MicSpeechTranscribing::Callbacks callbacks)>;
