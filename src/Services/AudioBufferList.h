#pragma once

#include <cstdint>
#include <vector>

// One block of captured samples as the capture hands it over: either one buffer of interleaved
// frames, or one buffer per channel. The data belongs to the caller and lives for the call only.
struct AudioBuffer
{
    const void *data = nullptr;
    uint32_t byteSize = 0;
};

using AudioBufferList = std::vector<AudioBuffer>;
