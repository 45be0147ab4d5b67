#include "support/FakePermissions.h"

MicrophoneAuthorization FakePermissions::microphoneAuthorization() const
{
    return microphone;
}

bool FakePermissions::requestRecordPermission()
{
    ++recordRequests;
    if (onRequestRecordPermission)
        onRequestRecordPermission();
    if (microphone == MicrophoneAuthorization::notDetermined)
        microphone = microphoneAnswer;
    return microphone == MicrophoneAuthorization::authorized;
}

SpeechRecognitionAuthorization FakePermissions::speechRecognitionAuthorization() const
{
    return speech;
}

SpeechRecognitionAuthorization FakePermissions::requestSpeechRecognitionAuthorization()
{
    ++speechRequests;
    if (speech == SpeechRecognitionAuthorization::notDetermined)
        speech = speechAnswer;
    return speech;
}
