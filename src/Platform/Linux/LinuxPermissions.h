#pragma once

#include "Platform/Permissions.h"

// On Linux the audio server is the gatekeeper of the microphone: recording is allowed when the
// server accepts this client and refused when it answers with an access error. There is no system
// speech recognition to authorize.
class LinuxPermissions : public Permissions
{
public:
    MicrophoneAuthorization microphoneAuthorization() const override;
    bool requestRecordPermission() override;
    SpeechRecognitionAuthorization speechRecognitionAuthorization() const override;
    SpeechRecognitionAuthorization requestSpeechRecognitionAuthorization() override;
};
