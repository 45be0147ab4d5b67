#pragma once

#include "Platform/MicrophoneCapture.h"
#include "Platform/Pulse/PulseConnection.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <pulse/sample.h>

class PulseRawRecordStream;

// Raw microphone capture on a PulseAudio server. Device ids are those of the audio system (derived
// from source names); an IO procedure is a record stream on the source in the source's own sample
// format, whose blocks are copied and handed to the caller's queue. Error codes are the server's.
class PulseMicrophoneCapture : public MicrophoneCapture
{
public:
    PulseMicrophoneCapture();
    ~PulseMicrophoneCapture() override;

    std::optional<uint32_t> defaultInputDevice() override;
    AudioStreamDescription inputStreamDescription(uint32_t deviceID) override;
    IOProcID createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block) override;
    void startDevice(uint32_t deviceID, IOProcID ioProcID) override;
    void stopDevice(uint32_t deviceID, IOProcID ioProcID) override;
    void destroyIOProc(uint32_t deviceID, IOProcID ioProcID) override;

    // The stream description of a sample format: the flag bits and sizes of its sample kind. Byte
    // order is given as little-endian: the stream asks for that order (the server swaps bytes).
    static AudioStreamDescription describe(const pa_sample_spec &spec);
    // The sample format a source of this sample format is recorded in: the same, in little-endian
    // byte order.
    static pa_sample_spec littleEndian(const pa_sample_spec &spec);

private:
    struct Source
    {
        QString name;
        pa_sample_spec spec;
    };
    struct IOProc
    {
        uint32_t deviceID = 0;
        Source source;
        SerialWorkQueue *queue = nullptr;
        IOBlock block;
        std::unique_ptr<PulseRawRecordStream> stream;
    };

    // The shared connection; throws when there is no server.
    static std::shared_ptr<PulseConnection> connection();
    // The source whose device id is deviceID; throws when there is none or the list cannot be read.
    static Source findSource(uint32_t deviceID);
    // The IO procedure of that id on that device, taken out of the list when remove; throws if none.
    std::shared_ptr<IOProc> ioProc(uint32_t deviceID, IOProcID ioProcID, bool remove);

    std::mutex m_mutex; // never held while waiting on the server
    std::map<IOProcID, std::shared_ptr<IOProc>> m_ioProcs;
    IOProcID m_nextIOProcID = 1;
};
