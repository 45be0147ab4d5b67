#pragma once

#include "Platform/SystemSpeech.h"

// Linux has no system speech analyzer: the microphone always goes through the speech engine.
class LinuxSystemSpeech : public SystemSpeech
{
public:
    bool isAvailable() const override;
};
