#pragma once

#include "Models/Audio/AudioBufferList.h"
#include "Models/Audio/AudioStreamDescription.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class SerialWorkQueue;

// Raw capture of an input device in the device's own sample format, as the system speech
// microphone path uses it: the default input, the device's stream description, and an IO
// procedure whose block runs once per captured block on a serial queue.
//
// Failures: every operation throws Error in statusErrorDomain(), whose code is the audio server's
// status and whose text is the server's own wording; callers that report it keep the domain and
// the code and say in their own words what failed.
// Threads: the operations may be called from any thread; the block runs on the queue given to
// createIOProc, never on the audio server's own thread.
class MicrophoneCapture
{
public:
    using IOProcID = uint64_t;
    // One capture cycle's buffers, valid only during the call. Runs on the IO procedure's queue,
    // one cycle at a time and in order.
    using IOBlock = std::function<void(const AudioBufferList &buffers)>;

    // The error domain of the audio server's statuses.
    static QString statusErrorDomain() { return QStringLiteral("com.pallwyn.audio.status"); }

    virtual ~MicrophoneCapture() = default;

    // The system's default input device; none when the system has none.
    virtual std::optional<uint32_t> defaultInputDevice() = 0;
    // The device's input stream format.
    virtual AudioStreamDescription inputStreamDescription(uint32_t deviceID) = 0;
    // An IO procedure on the device whose block runs on queue (which must outlive the procedure);
    // its id is never 0.
    virtual IOProcID createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block) = 0;
    // Starts delivering blocks through the IO procedure.
    virtual void startDevice(uint32_t deviceID, IOProcID ioProcID) = 0;
    // Stops delivering; when it returns no new block is queued for this IO procedure.
    virtual void stopDevice(uint32_t deviceID, IOProcID ioProcID) = 0;
    virtual void destroyIOProc(uint32_t deviceID, IOProcID ioProcID) = 0;
};

// Copies one cycle's buffers (valid only during the audio server's callback) and runs block on
// queue with the copies. For MicrophoneCapture backends; may be called from any thread.
void deliverMicrophoneCycle(SerialWorkQueue &queue, const MicrophoneCapture::IOBlock &block,
                            const AudioBufferList &buffers);
