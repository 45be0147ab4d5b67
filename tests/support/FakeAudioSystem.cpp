#include "support/FakeAudioSystem.h"

#include "Extensions/Error.h"

class FakeAudioSystem::Capture : public AudioSystem::OutputCapture
{
public:
    Capture(FakeAudioSystem &system, OutputBlockHandler onBlock)
        : m_system(system),
          m_onBlock(std::move(onBlock))
    {
    }

    ~Capture() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_system.m_mutex);
        if (m_started)
            --m_system.m_runningCount;
        if (m_system.m_runningCapture == this)
            m_system.m_runningCapture = nullptr;
    }

    void start() override
    {
        std::lock_guard<std::recursive_mutex> guard(m_system.m_mutex);
        if (m_system.m_failStart)
            throw Error(QStringLiteral("FakeAudioSystem"), *m_system.m_failStart, QStringLiteral("start failed"));
        m_started = true;
        ++m_system.m_runningCount;
        m_system.m_runningCapture = this;
    }

    void deliver(const std::vector<float> &interleaved, int channels)
    {
        m_onBlock(interleaved.data(), interleaved.size() / size_t(std::max(channels, 1)));
    }

private:
    FakeAudioSystem &m_system;
    OutputBlockHandler m_onBlock;
    bool m_started = false;
};

FakeAudioSystem::FakeAudioSystem()
{
    m_defaultOutputDevice = OutputDevice{QStringLiteral("fake-output"), QStringLiteral("Fake Output"), 16000.0, 1};
}

FakeAudioSystem::~FakeAudioSystem() = default;

void FakeAudioSystem::setInputDevices(std::optional<std::vector<InputDevice>> devices)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_inputDevices = std::move(devices);
}

void FakeAudioSystem::setDefaultInputDeviceID(std::optional<uint32_t> id)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_defaultInputDeviceID = id;
}

void FakeAudioSystem::setDefaultOutputDevice(std::optional<OutputDevice> device)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_defaultOutputDevice = std::move(device);
}

void FakeAudioSystem::setConverterFactory(AudioConverterFactory factory)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_converterFactory = std::move(factory);
}

void FakeAudioSystem::failOpenOutputCapture(std::optional<int> code)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_failOpen = code;
}

void FakeAudioSystem::failStartOutputCapture(std::optional<int> code)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_failStart = code;
}

void FakeAudioSystem::sendChange(Change change)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const auto listeners = m_listeners;
    for (const auto &entry : listeners)
        entry.second(change);
}

void FakeAudioSystem::loseServer()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        m_serverUp = false;
        m_runningCapture = nullptr;
    }
    sendChange(Change::serverLost);
}

void FakeAudioSystem::restoreServer()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_serverUp = true;
}

int FakeAudioSystem::reconnectAttempts() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_reconnectAttempts;
}

void FakeAudioSystem::holdReconnects()
{
    std::lock_guard<std::mutex> guard(m_reconnectMutex);
    m_holdReconnects = true;
}

void FakeAudioSystem::releaseReconnects()
{
    {
        std::lock_guard<std::mutex> guard(m_reconnectMutex);
        m_holdReconnects = false;
    }
    m_reconnectReleased.notify_all();
}

int FakeAudioSystem::runningReconnects() const
{
    std::lock_guard<std::mutex> guard(m_reconnectMutex);
    return m_runningReconnects;
}

int FakeAudioSystem::abandonedReconnects() const
{
    std::lock_guard<std::mutex> guard(m_reconnectMutex);
    return m_abandonedReconnects;
}

bool FakeAudioSystem::reconnect(std::stop_token stop)
{
    bool answer = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        ++m_reconnectAttempts;
        answer = m_serverUp;
    }
    std::unique_lock<std::mutex> hold(m_reconnectMutex);
    ++m_runningReconnects;
    m_reconnectReleased.wait_for(hold, stop, std::chrono::seconds(10), [this] { return !m_holdReconnects; });
    --m_runningReconnects;
    if (stop.stop_requested()) {
        ++m_abandonedReconnects;
        return false;
    }
    return answer;
}

bool FakeAudioSystem::pushBlock(const std::vector<float> &interleaved)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_runningCapture)
        return false;
    m_runningCapture->deliver(interleaved, m_defaultOutputDevice ? m_defaultOutputDevice->channels : 1);
    return true;
}

int FakeAudioSystem::openOutputCaptureCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_openCount;
}

int FakeAudioSystem::runningOutputCaptureCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_runningCount;
}

QString FakeAudioSystem::lastCaptureDeviceUID() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_lastCaptureDeviceUID;
}

QString FakeAudioSystem::lastCaptureStreamName() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_lastCaptureStreamName;
}

size_t FakeAudioSystem::changeListenerCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_listeners.size();
}

std::optional<std::vector<AudioSystem::InputDevice>> FakeAudioSystem::inputDevices()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_serverUp ? m_inputDevices : std::nullopt;
}

std::optional<uint32_t> FakeAudioSystem::defaultInputDeviceID()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_serverUp ? m_defaultInputDeviceID : std::nullopt;
}

std::optional<AudioSystem::OutputDevice> FakeAudioSystem::defaultOutputDevice()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_serverUp ? m_defaultOutputDevice : std::nullopt;
}

int FakeAudioSystem::addChangeListener(ChangeHandler handler)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const int token = m_nextToken++;
    m_listeners.emplace(token, std::move(handler));
    return token;
}

void FakeAudioSystem::removeChangeListener(int token)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_listeners.erase(token);
}

std::unique_ptr<AudioSystem::OutputCapture> FakeAudioSystem::openOutputCapture(const OutputDevice &device,
                                                                               const QString &streamName,
                                                                               OutputBlockHandler onBlock)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_serverUp)
        throw Error(QStringLiteral("FakeAudioSystem"), -1, QStringLiteral("No audio server"));
    if (m_failOpen)
        throw Error(QStringLiteral("FakeAudioSystem"), *m_failOpen, QStringLiteral("open failed"));
    ++m_openCount;
    m_lastCaptureDeviceUID = device.uid;
    m_lastCaptureStreamName = streamName;
    return std::make_unique<Capture>(*this, std::move(onBlock));
}

std::unique_ptr<AudioConverter> FakeAudioSystem::makeConverter(const PcmFormat &from, const PcmFormat &to)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_converterFactory ? m_converterFactory(from, to) : nullptr;
}
