#pragma once

#include "Platform/AudioSystem.h"
#include "Platform/MicRecorder.h"

#include <memory>
#include <mutex>

class PulseRecordStream;

// The speech engine's live recorder on PulseAudio: a record stream at 16 kHz mono float on the
// chosen microphone, or on the default source while some microphone is connected.
class PulseMicRecorder : public MicRecorder
{
public:
    static constexpr const char *streamName = "Pallwyn Microphone";

    // audioSystem resolves input device ids to PulseAudio sources.
    explicit PulseMicRecorder(std::shared_ptr<AudioSystem> audioSystem, double retainedSeconds = 180.0);
    ~PulseMicRecorder() override;

    void startRecordingLive(std::optional<uint32_t> inputDeviceID, BufferCallback callback) override;
    void reopenRecordingLive() override;
    void stopRecording() override;

private:
    QString sourceName(std::optional<uint32_t> inputDeviceID) const;
    bool isListedMicrophone(const QString &source) const;
    void openStreamLocked(const QString &source);
    void closeStreamLocked();

    const std::shared_ptr<AudioSystem> m_audioSystem;
    std::mutex m_streamMutex;
    std::unique_ptr<PulseRecordStream> m_stream; // and the two below, under m_streamMutex
    QString m_sourceRecorded;                    // the source the last start recorded
    BufferCallback m_callback;
};
