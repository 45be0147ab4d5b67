#pragma once

// The user's decisions about microphone recording and speech recognition.
enum class MicrophoneAuthorization { notDetermined, restricted, denied, authorized };
enum class SpeechRecognitionAuthorization { notDetermined, denied, restricted, authorized };

class Permissions
{
public:
    virtual ~Permissions() = default;

    // The microphone authorization as it stands; asks nothing.
    virtual MicrophoneAuthorization microphoneAuthorization() const = 0;
    // Asks for microphone recording permission (the user is asked only while undecided) and
    // blocks until the answer; true when recording is allowed. Never call on the main thread.
    virtual bool requestRecordPermission() = 0;

    // The speech-recognition authorization as it stands; asks nothing.
    virtual SpeechRecognitionAuthorization speechRecognitionAuthorization() const = 0;
    // Asks for speech-recognition authorization when undecided and blocks until the answer.
    virtual SpeechRecognitionAuthorization requestSpeechRecognitionAuthorization() = 0;
};
