#pragma once

#include "Platform/SystemSpeech.h"
#include "Services/SystemSpeech/MicSpeechTranscribing.h"

#include <memory>

// The factory the transcription service makes its system speech microphone transcriber with, on
// this system's backends: the given speech layer, the microphone on the audio server, and soxr for
// the sample-rate and format conversions. Plugged in where the service is built:
//     service.setMicSpeechTranscriberFactory(makeLinuxMicSpeechTranscriberFactory(systemSpeech));
MicSpeechTranscriberFactory makeLinuxMicSpeechTranscriberFactory(std::shared_ptr<SystemSpeech> systemSpeech);
