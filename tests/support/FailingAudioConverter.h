#pragma once

#include "Platform/AudioConverter.h"

// A converter that reports failure without an error of its own and writes no frames.
class FailingAudioConverter : public AudioConverter
{
public:
    Status convert(const PcmBuffer &, PcmBuffer &output) override
    {
        output.setFrameLength(0);
        return Status::error;
    }
};
