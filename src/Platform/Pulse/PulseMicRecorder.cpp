#include "Platform/Pulse/PulseMicRecorder.h"

#include "Extensions/Error.h"
#include "Platform/Pulse/PulseConnection.h"
#include "Platform/Pulse/PulseRecordStream.h"

#include <algorithm>

PulseMicRecorder::PulseMicRecorder(std::shared_ptr<AudioSystem> audioSystem, double retainedSeconds)
    : MicRecorder(retainedSeconds), m_audioSystem(std::move(audioSystem))
{
}

PulseMicRecorder::~PulseMicRecorder()
{
    stopRecording();
}

QString PulseMicRecorder::sourceName(std::optional<uint32_t> inputDeviceID) const
{
    const std::optional<std::vector<AudioSystem::InputDevice>> devices =
        m_audioSystem ? m_audioSystem->inputDevices() : std::nullopt;
    if (!inputDeviceID) {
        // With no microphone left the server's default source is a sink's monitor: recording it
        // would pass the computer's own sound off as the microphone.
        if (devices && devices->empty())
            throw Error(QStringLiteral("PulseAudio"), -1, QStringLiteral("No microphone is connected."));
        return {};
    }
    if (devices) {
        for (const AudioSystem::InputDevice &device : *devices)
            if (device.id == *inputDeviceID)
                return device.uid;
    }
    throw Error(QStringLiteral("PulseAudio"), -1,
                QStringLiteral("The microphone %1 is not available.").arg(*inputDeviceID));
}

void PulseMicRecorder::startRecordingLive(std::optional<uint32_t> inputDeviceID, BufferCallback callback)
{
    std::lock_guard lock(m_streamMutex);
    closeStreamLocked();
    const QString source = sourceName(inputDeviceID);
    resetBuffer();
    m_callback = std::move(callback);
    openStreamLocked(source);
    // The source the server took, also where the system default was asked for: a reopen goes back
    // to that microphone and to no other that has become the default meanwhile.
    m_sourceRecorded = m_stream->deviceName();
}

void PulseMicRecorder::reopenRecordingLive()
{
    std::lock_guard lock(m_streamMutex);
    if (m_stream && m_stream->isRunning())
        return;
    closeStreamLocked();
    if (!isListedMicrophone(m_sourceRecorded))
        throw Error(QStringLiteral("PulseAudio"), -1,
                    QStringLiteral("The microphone %1 is not available.").arg(m_sourceRecorded));
    openStreamLocked(m_sourceRecorded);
}

bool PulseMicRecorder::isListedMicrophone(const QString &source) const
{
    const std::optional<std::vector<AudioSystem::InputDevice>> devices =
        m_audioSystem ? m_audioSystem->inputDevices() : std::nullopt;
    return !source.isEmpty() && devices
        && std::any_of(devices->begin(), devices->end(),
                       [&](const AudioSystem::InputDevice &device) { return device.uid == source; });
}

void PulseMicRecorder::openStreamLocked(const QString &source)
{
    auto stream = std::make_unique<PulseRecordStream>(PulseConnection::shared(), QString::fromLatin1(streamName));
    // The stream stays on its microphone: when that goes away, the server would move it to the
    // default source, the speakers' monitor when no microphone is left.
    stream->start(
        source, PulseRecordStream::Format{static_cast<uint32_t>(sampleRate), 1},
        [this, callback = m_callback](const float *samples, size_t frames) {
            appendSamples(samples, frames);
            if (callback)
                callback(std::vector<float>(samples, samples + frames));
        },
        true, [this] { reportRecordingEnded(); });
    m_stream = std::move(stream);
}

void PulseMicRecorder::stopRecording()
{
    std::lock_guard lock(m_streamMutex);
    closeStreamLocked();
}

void PulseMicRecorder::closeStreamLocked()
{
    if (!m_stream)
        return;
    m_stream->stop();
    m_stream.reset();
}
