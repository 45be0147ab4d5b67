#include "Services/Transcription/TranscriptionTurn.h"

TranscriptionTurn nextTranscriptionTurn(AudioCaptureMode mode, const SourceReadiness &sources)
{
    const TranscriptionTurn micIfNew = sources.micHasNewAudio ? TranscriptionTurn::mic : TranscriptionTurn::none;
    switch (mode) {
    case AudioCaptureMode::micOnly:
        return micIfNew;
    case AudioCaptureMode::deviceOnly:
        return sources.deviceHasNewAudio ? TranscriptionTurn::device : TranscriptionTurn::none;
    case AudioCaptureMode::both:
        if (sources.deviceHasNewAudio && sources.deviceVoiced)
            return sources.micVoiced && sources.micTurnDue ? TranscriptionTurn::mic : TranscriptionTurn::device;
        return micIfNew;
    }
    return TranscriptionTurn::none;
}
