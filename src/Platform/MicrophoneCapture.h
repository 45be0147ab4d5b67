#pragma once

#include "Models/Audio/AudioBufferList.h"
#include "Models/Audio/AudioStreamDescription.h"

#include <QString>
#include <cstdint>
#include <functional>

class SerialWorkQueue;

// Raw capture of an input device in the device's own sample format, as the system speech
// microphone path uses it: the default input, the device's stream description, and an IO
// procedure whose block runs once per captured block on a serial queue. Every operation answers
// with a status, 0 for success; the caller builds its errors from it.
class MicrophoneCapture
{
public:
    using IOProcID = uint64_t;
    // One capture cycle's buffers; valid only during the call.
    using IOBlock = std::function<void(const AudioBufferList &buffers)>;

    // The error domain of the statuses these operations answer.
    static QString statusErrorDomain() { return QStringLiteral("com.pallwyn.audio.status"); }

    virtual ~MicrophoneCapture() = default;

    // The system's default input device; deviceID 0 with status 0 when there is none.
    virtual int32_t defaultInputDevice(uint32_t &deviceID) = 0;
    // The device's input stream format.
    virtual int32_t inputStreamDescription(uint32_t deviceID, AudioStreamDescription &description) = 0;
    // An IO procedure on the device whose block runs on queue; ioProcID 0 when none was made.
    virtual int32_t createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block, IOProcID &ioProcID) = 0;
    // Starts delivering blocks through the IO procedure.
    virtual int32_t startDevice(uint32_t deviceID, IOProcID ioProcID) = 0;
    // Stops delivering; when it returns no new block is queued for this IO procedure.
    virtual int32_t stopDevice(uint32_t deviceID, IOProcID ioProcID) = 0;
    virtual int32_t destroyIOProc(uint32_t deviceID, IOProcID ioProcID) = 0;
};

// Copies one cycle's buffers (valid only during the audio server's callback) and runs block on
// queue with the copies. For MicrophoneCapture backends.
void deliverMicrophoneCycle(SerialWorkQueue &queue, const MicrophoneCapture::IOBlock &block,
                            const AudioBufferList &buffers);
