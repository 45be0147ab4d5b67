#pragma once

// The operating system's own speech analyzer, which can transcribe the microphone in place of the
// speech engine. Where the system has none, the microphone always goes through the speech engine.
class SystemSpeech
{
public:
    virtual ~SystemSpeech() = default;

    // Whether the system's speech analyzer can be used on this machine at all.
    virtual bool isAvailable() const = 0;
};
