#pragma once

#include "Models/AudioSource.h"

// Which source the streaming loop transcribes next, if any.
enum class TranscriptionTurn { none, mic, device };

// What the streaming loop knows of its two sources at the top of an iteration.
struct SourceReadiness {
    // The loop transcribes the microphone (not the system speech transcriber), and it holds at
    // least a second of audio that no pass has seen.
    bool micHasNewAudio = false;
    bool micVoiced = false;
    // The least time between two microphone turns has passed since the last one.
    bool micTurnDue = false;
    // The system audio is captured and holds at least a second of audio that no pass has seen.
    bool deviceHasNewAudio = false;
    bool deviceVoiced = false;
};

// The turn for a capture mode: in mode both, voiced system audio goes first, and the microphone
// gets a turn then only when it is voiced and due.
TranscriptionTurn nextTranscriptionTurn(AudioCaptureMode mode, const SourceReadiness &sources);
