#pragma once

#include <cstdint>
#include <vector>

// One buffer of raw audio as a capture callback hands it over (not owned).
struct AudioBuffer
{
    const void *data = nullptr;
    uint32_t byteSize = 0;
};

// The buffers of one capture cycle: one for interleaved data, one per channel otherwise.
using AudioBufferList = std::vector<AudioBuffer>;
