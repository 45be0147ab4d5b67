#include "App/Composition/LinuxMicSpeechTranscriberFactory.h"

#include "Platform/Pulse/PulseMicrophoneCapture.h"
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"

MicSpeechTranscriberFactory makeLinuxMicSpeechTranscriberFactory(std::shared_ptr<SystemSpeech> systemSpeech)
{
    return AppleSpeechMicTranscriber::factory(AppleSpeechMicTranscriber::Dependencies{
        std::move(systemSpeech), std::make_shared<PulseMicrophoneCapture>(), SoxrAudioConverter::factory()});
}
