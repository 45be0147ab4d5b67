#pragma once

#include "Platform/Pulse/PulseConnection.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

// A record stream on one source that delivers frames in the sample format asked for (the
// source's own, so the server converts nothing, or one the server converts to), as raw bytes of
// whole frames. PulseRecordStream is the float32 form of it.
class PulseRawRecordStream
{
public:
    // Whole interleaved frames, on the connection's main loop thread with its lock held.
    using DataCallback = std::function<void(const void *bytes, size_t byteCount)>;
    // The server ended the stream while the connection stayed up; same thread and lock.
    using EndCallback = std::function<void()>;

    // fragmentUsec: the size of the blocks the server is asked to deliver.
    PulseRawRecordStream(std::shared_ptr<PulseConnection> connection, QString streamName,
                         pa_usec_t fragmentUsec = 10 * PA_USEC_PER_MSEC);
    ~PulseRawRecordStream();
    PulseRawRecordStream(const PulseRawRecordStream &) = delete;
    PulseRawRecordStream &operator=(const PulseRawRecordStream &) = delete;

    // Starts recording from sourceName (empty: the default source) in spec. Throws Error (domain
    // "PulseAudio", code: the server's error code) when the stream cannot start. A running stream
    // is stopped first. With stayOnSource the server ends the stream when its source goes away
    // instead of moving it to another source, and onEnded (when given) is told once; never after
    // stop(), nor when the connection to the server is lost.
    void start(const QString &sourceName, const pa_sample_spec &spec, DataCallback onData, bool stayOnSource = false,
               EndCallback onEnded = {});
    // Returns once no callback runs any more. Must not be called from the data callback.
    void stop();

    bool isRunning() const;
    // The source the server connected the stream to (valid while running).
    QString deviceName() const;

private:
    void stopLocked();
    [[noreturn]] void fail(const QString &what, int code);
    static void onStateChanged(pa_stream *stream, void *userdata);
    void reportEndByServer(pa_stream *stream);
    static void onReadable(pa_stream *stream, size_t bytes, void *userdata);
    void readAvailable();
    void deliver(const char *bytes, size_t size);

    std::shared_ptr<PulseConnection> m_connection;
    QString m_streamName;
    pa_usec_t m_fragmentUsec;
    // Guarded by the main loop's lock.
    pa_stream *m_stream = nullptr;
    DataCallback m_onData;
    EndCallback m_onEnded; // set once the stream runs
    size_t m_frameBytes = 0;
    QByteArray m_pending; // the start of a frame split between two fragments
};
