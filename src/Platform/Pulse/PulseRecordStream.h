#pragma once

#include "Models/Audio/SpeechSampleRate.h"
#include "Platform/Pulse/PulseConnection.h"
#include "Platform/Pulse/PulseRawRecordStream.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// A record stream on one source of the PulseAudio server, delivering 32-bit float little-endian
// interleaved frames at the asked rate and channel count (the server converts).
class PulseRecordStream
{
public:
    struct Format
    {
        uint32_t rate = speechSampleRate;
        uint8_t channels = 1;
    };
    // Runs on the connection's main loop thread, one block at a time.
    using DataCallback = std::function<void(const float *interleaved, size_t frames)>;
    using EndCallback = PulseRawRecordStream::EndCallback;

    PulseRecordStream(std::shared_ptr<PulseConnection> connection, QString streamName);
    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Starts recording from sourceName (empty: the default source). Throws Error (domain
    // "PulseAudio", code: the server's error code) when the stream cannot start. A running stream
    // is stopped first. With stayOnSource the server ends the stream when its source goes away
    // instead of moving it to another source, and onEnded (when given) is told once, on the loop
    // thread; never after stop(), nor when the connection to the server is lost.
    void start(const QString &sourceName, Format format, DataCallback onData, bool stayOnSource = false,
               EndCallback onEnded = {});

    // Returns once no callback runs any more. Must not be called from the data callback.
    void stop();

    bool isRunning() const;
    // The source the server connected the stream to (valid while running).
    QString deviceName() const;

private:
    PulseRawRecordStream m_stream; // stopped on destruction
};
