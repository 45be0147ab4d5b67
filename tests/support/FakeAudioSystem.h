#pragma once

#include "Platform/AudioSystem.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// A scripted audio system for unit tests: the test sets the devices and defaults, sends change
// notices, and pushes blocks into the open output capture. Change notices and blocks are delivered
// on the calling thread.
class FakeAudioSystem : public AudioSystem
{
public:
    FakeAudioSystem();
    ~FakeAudioSystem() override;

    // What the audio system reports. An absent device list reads as "cannot be read".
    void setInputDevices(std::optional<std::vector<InputDevice>> devices);
    void setDefaultInputDeviceID(std::optional<uint32_t> id);
    // By default one output at 16 kHz mono, so that pushed blocks need no conversion.
    void setDefaultOutputDevice(std::optional<OutputDevice> device);
    // Converters for outputs that do not run at 16 kHz; none by default.
    void setConverterFactory(AudioConverterFactory factory);
    // Makes the next opens or starts of an output capture throw Error with this code.
    void failOpenOutputCapture(std::optional<int> code);
    void failStartOutputCapture(std::optional<int> code);

    void sendChange(Change change);

    // The server goes away: the running capture stops delivering, the lists and the output read as
    // unreadable, nothing can be opened and reconnect() fails; then serverLost is sent.
    void loseServer();
    // The server answers again: reconnect() succeeds from now on (no notice is sent).
    void restoreServer();
    int reconnectAttempts() const;
    // From holdReconnects() until releaseReconnects(), each reconnect() decides its answer as it
    // is called, then waits before giving it, as one does against a server that takes its time.
    // A held call waits at most ten seconds, so that a test whose reconnect() is called on the
    // thread that would release it fails instead of hanging; a stop requested meanwhile ends the
    // wait and the call answers false. No lock of the fake is held meanwhile: other calls go on.
    void holdReconnects();
    void releaseReconnects();
    // The reconnect() calls running now, held or not.
    int runningReconnects() const;
    // The reconnect() calls that answered false because their stop was requested.
    int abandonedReconnects() const;

    // Delivers one block to the running output capture; false when none runs.
    bool pushBlock(const std::vector<float> &interleaved);

    int openOutputCaptureCount() const;
    int runningOutputCaptureCount() const;
    QString lastCaptureDeviceUID() const;
    QString lastCaptureStreamName() const;
    size_t changeListenerCount() const;

    // AudioSystem
    std::optional<std::vector<InputDevice>> inputDevices() override;
    std::optional<uint32_t> defaultInputDeviceID() override;
    std::optional<OutputDevice> defaultOutputDevice() override;
    bool reconnect(std::stop_token stop) override;
    int addChangeListener(ChangeHandler handler) override;
    void removeChangeListener(int token) override;
    std::unique_ptr<OutputCapture> openOutputCapture(const OutputDevice &device, const QString &streamName,
                                                     OutputBlockHandler onBlock) override;
    std::unique_ptr<AudioConverter> makeConverter(const PcmFormat &from, const PcmFormat &to) override;

private:
    class Capture;
    friend class Capture;

    // One recursive lock stands for the audio system's thread: handlers and blocks run under it,
    // so once a listener is removed or a capture destroyed, none of its calls is running.
    mutable std::recursive_mutex m_mutex;
    std::optional<std::vector<InputDevice>> m_inputDevices{std::vector<InputDevice>{}};
    std::optional<uint32_t> m_defaultInputDeviceID;
    std::optional<OutputDevice> m_defaultOutputDevice;
    AudioConverterFactory m_converterFactory;
    std::optional<int> m_failOpen;
    std::optional<int> m_failStart;
    bool m_serverUp = true;
    int m_reconnectAttempts = 0;
    // The hold on reconnect(), apart from m_mutex so that a held call blocks nothing else.
    mutable std::mutex m_reconnectMutex;
    std::condition_variable_any m_reconnectReleased;
    bool m_holdReconnects = false;
    int m_runningReconnects = 0;
    int m_abandonedReconnects = 0;
    std::map<int, ChangeHandler> m_listeners;
    int m_nextToken = 1;
    Capture *m_runningCapture = nullptr;
    int m_openCount = 0;
    int m_runningCount = 0;
    QString m_lastCaptureDeviceUID;
    QString m_lastCaptureStreamName;
};
