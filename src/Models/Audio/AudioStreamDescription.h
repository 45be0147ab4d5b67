#pragma once

#include <cstdint>

// The raw stream format a capture device reports: how its samples are laid out in the buffers it
// hands over. The flag bits keep the values the capture code has always compared against.
struct AudioStreamDescription
{
    enum Flags : uint32_t {
        isFloat = 0x1,
        isBigEndian = 0x2,
        isSignedInteger = 0x4,
        isPacked = 0x8,
        isNonInterleaved = 0x20,
    };

    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;

    bool isNonInterleavedLayout() const { return (formatFlags & isNonInterleaved) != 0; }
};
