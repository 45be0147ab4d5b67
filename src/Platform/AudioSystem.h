#pragma once

#include "Platform/AudioConverter.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// The computer's audio devices as the application sees them: the microphones, the default input,
// the output that plays the computer's sound, and change notices for all three. The Linux backend
// talks to the PulseAudio server; tests use a scripted fake.
class AudioSystem
{
public:
    // A microphone. `id` stays the same for the same device across restarts of the audio server and
    // of the application; `uid` is the backend's own name for it (a PulseAudio source name);
    // `deviceClass` the backend's kind of device ("sound" for hardware, "filter" for a filter or
    // remapped source, empty when unknown).
    struct InputDevice
    {
        uint32_t id = 0;
        QString name;
        QString uid;
        QString deviceClass;

        bool operator==(const InputDevice &other) const
        {
            return id == other.id && name == other.name && uid == other.uid && deviceClass == other.deviceClass;
        }
        bool operator!=(const InputDevice &other) const { return !(*this == other); }
    };

    // The output that plays the computer's sound, with the format its sound is captured in.
    struct OutputDevice
    {
        QString uid;
        QString name;
        double sampleRate = 0;
        int channels = 0;
    };

    // serverLost: the connection to the audio server ended (the server stopped, crashed or was
    // restarted); every capture on it has stopped delivering, and no change notice comes until
    // reconnect() succeeds. Reported once per lost connection.
    enum class Change { inputDevices, defaultInput, defaultOutput, serverLost };

    // Called on the audio system's own thread, quickly and without calling back into the audio
    // system; receivers hand the notice over to their own thread.
    using ChangeHandler = std::function<void(Change)>;

    // Interleaved 32-bit float frames in the output device's format, on the audio system's thread,
    // one block at a time.
    using OutputBlockHandler = std::function<void(const float *interleaved, size_t frames)>;

    // A capture of everything an output device plays. Destroying it stops it and returns once no
    // block handler runs any more.
    class OutputCapture
    {
    public:
        virtual ~OutputCapture() = default;
        // Starts the delivery of blocks; throws Error (code: the backend's status) when it cannot.
        virtual void start() = 0;
    };

    virtual ~AudioSystem() = default;

    // The microphones in the backend's order (sources that only mirror an output are left out), or
    // nothing when the list cannot be read.
    virtual std::optional<std::vector<InputDevice>> inputDevices() = 0;

    // The system's default input, or nothing when it cannot be read.
    virtual std::optional<uint32_t> defaultInputDeviceID() = 0;

    // The output that plays the computer's sound now, or nothing when there is none.
    virtual std::optional<OutputDevice> defaultOutputDevice() = 0;

    // Connects to the audio server when there is no live connection (after serverLost); true when a
    // server answers, after which change notices come again and captures can be opened. Blocks for
    // one connection attempt: a server that is not there fails at once, but one that is starting or
    // accepts without answering holds it until the backend gives up (half a minute for PulseAudio),
    // so it belongs on a worker. The other members, called meanwhile on other threads, do not wait
    // for it. A stop requested through `stop` (from any thread) abandons the attempt: it returns
    // false promptly, whatever the server does, and leaves no connection behind. Any thread but the
    // audio system's own.
    virtual bool reconnect(std::stop_token stop) = 0;

    // Registers a handler; returns a token for removeChangeListener. Once removeChangeListener
    // returns, the handler is not running and is never called again.
    virtual int addChangeListener(ChangeHandler handler) = 0;
    virtual void removeChangeListener(int token) = 0;

    // Prepares a capture of the device's sound under the given stream name; throws Error (code: the
    // backend's status) when it cannot be made. Blocks arrive only after start().
    virtual std::unique_ptr<OutputCapture> openOutputCapture(const OutputDevice &device,
                                                             const QString &streamName,
                                                             OutputBlockHandler onBlock) = 0;

    // A streaming converter between two formats, or nothing when none can be made.
    virtual std::unique_ptr<AudioConverter> makeConverter(const PcmFormat &from, const PcmFormat &to) = 0;
};
