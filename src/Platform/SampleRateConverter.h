#pragma once

#include <QString>
#include <cstddef>

// A streaming converter of mono 32-bit float samples from one rate to another. It keeps its filter
// state from one call to the next, so consecutive blocks join without clicks; it never signals the
// end of the stream.
class SampleRateConverter
{
public:
    virtual ~SampleRateConverter() = default;

    // Converts inFrames samples into out (room for outCapacity samples). Sets outFrames to the number
    // written and returns true, or sets error and returns false. Input that does not fit into out now
    // is kept and comes out with a later call.
    virtual bool convert(const float *in, size_t inFrames, float *out, size_t outCapacity,
                         size_t &outFrames, QString &error) = 0;
};
