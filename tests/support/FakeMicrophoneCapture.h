#pragma once

#include "Platform/MicrophoneCapture.h"

#include <QStringList>
#include <mutex>

// A scripted microphone: the default device (0: none), its stream description and the statuses
// are set by the test, and an operation whose status is not 0 throws it; deliver() runs one
// capture cycle through the installed IO procedure's queue.
class FakeMicrophoneCapture : public MicrophoneCapture
{
public:
    uint32_t defaultDevice = 7;
    int32_t defaultDeviceStatus = 0;
    AudioStreamDescription description = floatDescription(48000, 1);
    int32_t descriptionStatus = 0;
    int32_t createStatus = 0;
    int32_t startStatus = 0;
    int32_t stopStatus = 0;
    int32_t destroyStatus = 0;

    static AudioStreamDescription floatDescription(double rate, uint32_t channels);
    static AudioStreamDescription int16Description(double rate, uint32_t channels);

    std::optional<uint32_t> defaultInputDevice() override;
    AudioStreamDescription inputStreamDescription(uint32_t deviceID) override;
    IOProcID createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block) override;
    void startDevice(uint32_t deviceID, IOProcID ioProcID) override;
    void stopDevice(uint32_t deviceID, IOProcID ioProcID) override;
    void destroyIOProc(uint32_t deviceID, IOProcID ioProcID) override;

    // Runs one cycle with buffers on the capture queue when the device is started; false otherwise.
    bool deliver(const AudioBufferList &buffers);
    // Waits until every cycle delivered so far has run.
    void drain();
    bool isRunning() const;
    QStringList calls() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
    SerialWorkQueue *m_queue = nullptr;
    IOBlock m_block;
    bool m_running = false;
};
