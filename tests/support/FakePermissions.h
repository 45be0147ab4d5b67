#pragma once

#include "Platform/Permissions.h"

#include <atomic>
#include <functional>

// Scripted permissions: the answers are set by the test; the requests are counted. A test may
// install onRequestRecordPermission to block or act while a start waits for the answer.
class FakePermissions : public Permissions
{
public:
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    SpeechRecognitionAuthorization speech = SpeechRecognitionAuthorization::restricted;
    // The authorization a request for microphone access leaves behind when it was undecided.
    MicrophoneAuthorization microphoneAnswer = MicrophoneAuthorization::authorized;
    SpeechRecognitionAuthorization speechAnswer = SpeechRecognitionAuthorization::authorized;
    std::function<void()> onRequestRecordPermission;

    std::atomic<int> recordRequests{0};
    std::atomic<int> speechRequests{0};

    MicrophoneAuthorization microphoneAuthorization() const override;
    bool requestRecordPermission() override;
    SpeechRecognitionAuthorization speechRecognitionAuthorization() const override;
    SpeechRecognitionAuthorization requestSpeechRecognitionAuthorization() override;
};
