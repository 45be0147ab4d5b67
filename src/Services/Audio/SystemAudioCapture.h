#pragma once

#include "Platform/AudioSystem.h"
#include "Models/Audio/PcmBuffer.h"
#include "Models/Audio/SpeechSampleRate.h"
#include "Models/Audio/AudioBufferList.h"
#include "Services/Audio/SystemAudioCaptureControlQueue.h"
#include "Services/Audio/SystemAudioError.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The capture of everything the computer plays, kept as 16 kHz mono samples with an energy track
// (one root-mean-square value per 768 samples). It records the default output's monitor and
// rebuilds itself on the new output when the default output changes.
//
// Locks: m_lifecycleLock (start, stop, rebuild) is always taken before m_samplesLock (the two
// sample arrays and the trim state); nothing takes them the other way round.
class SystemAudioCapture
{
public:
    static constexpr const char *streamName = "Pallwyn System Audio";
    static constexpr double targetSampleRate = speechSampleRate;
    // The most the capture holds, whoever reads it: three minutes. A streaming loop keeps far
    // less; this bounds what is kept while none reads it (the microphone out, a session recording
    // only the microphone). Past it the oldest quarter goes at once, so that the rest moves seldom.
    static constexpr int64_t maximumHeldSamples = 180 * speechSampleRate;

    // rebuildDelay: how long after the last change of the default output the capture is rebuilt,
    // measured on clock (which must outlive the capture).
    explicit SystemAudioCapture(std::shared_ptr<AudioSystem> audioSystem, const Clock &clock = Clock::steady(),
                                std::chrono::milliseconds rebuildDelay = std::chrono::milliseconds(500));
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture &) = delete;
    SystemAudioCapture &operator=(const SystemAudioCapture &) = delete;

    bool isCapturing() const { return m_isCapturing.load(); }
    // Tells apart the sample runs of successive captures: each start and each stop (which empties
    // the samples) moves it on, so that positions counted in one run are not taken for another's.
    uint64_t samplesGeneration() const { return m_samplesGeneration.load(); }

    // Runs fn with the samples and the energy track while holding the sample lock; fn must not
    // call back into the capture.
    void withSamples(const std::function<void(const std::vector<float> &audioSamples,
                                              const std::vector<float> &relativeEnergy)> &fn) const;
    int64_t sampleCount() const;

    // The samples held and the number cut from their front since the capture started (by
    // trimSamples and by the capture's own bound), read together.
    struct SampleSpan {
        int64_t count = 0;
        int64_t removed = 0;
    };
    SampleSpan sampleSpan() const;
    // The samples at [from, to), counted from the first sample of the capture (removed ones
    // included); the part no longer held comes back as silence, so that positions stay right
    // whatever was cut meanwhile.
    std::vector<float> copySamples(int64_t from, int64_t to) const;

    // Removes all but the newest keepingLast samples (not negative) and the energy values of the
    // windows that went with them; returns the number of samples removed. Takes the sample lock.
    int64_t trimSamples(int64_t keepingLast);
    // Removes the samples from `from` (counted as copySamples counts) to the newest, and the energy
    // values of their whole windows: what comes next follows those before them. Returns the number
    // removed. Takes the sample lock.
    int64_t dropSamplesFrom(int64_t from);

    // One block from the capture: down-mix to mono, convert to 16 kHz, energy, append.
    void processAudioInput(const AudioBufferList &buffers, double sourceRate, int sourceChannels,
                           bool isNonInterleaved);

    // Starts capturing the default output (a running capture is stopped first, losing its samples).
    // Returns the failure, also logged, or nothing on success.
    std::optional<SystemAudioError> startCapture();
    // Stops capturing, releases the stream and empties the samples; nothing when not capturing.
    void stopCapture();

    int energyWindowSize() const { return m_energyWindowSize; }
    int64_t ioCallbackCount() const { return m_ioCallbackCount.load(); }
    int64_t ioNonZeroCount() const { return m_ioNonZeroCount.load(); }
    // The output whose sound is being captured (empty when none).
    QString captureDeviceUID() const;
    // A rebuild after a change of the default output waits for its delay or runs.
    bool hasPendingRebuild() const { return !m_controlQueue.isIdle(); }

private:
    void stopCaptureLocked();
    void buildPipelineLocked();          // throws SystemAudioError
    void tearDownPipelineLocked();
    void rebuildLocked();
    void onAudioSystemChange(AudioSystem::Change change);
    void installOutputDeviceListener();
    void removeOutputDeviceListener();

    void mixDown(const AudioBufferList &buffers, int sourceChannels, bool isNonInterleaved);
    PcmBufferPtr convertToTargetRate(double sourceRate);
    void accumulateEnergy(const float *samples, size_t count, std::vector<float> &newEnergy);
    void appendSamples(const float *samples, size_t count, const std::vector<float> &newEnergy);
    int64_t removeOldestLocked(int64_t count);
    void giveBackFreedRoomLocked();

    const std::shared_ptr<AudioSystem> m_audioSystem;
    const std::chrono::milliseconds m_rebuildDelay;
    const int m_energyWindowSize = 768;

    // Guarded by m_samplesLock.
    mutable std::mutex m_samplesLock;
    std::vector<float> m_audioSamples;
    std::vector<float> m_relativeEnergy;
    int64_t m_trimmedInWindow = 0; // samples trimmed since the last energy window boundary
    int64_t m_samplesRemoved = 0;  // cut from the front since the capture started

    // Guarded by m_lifecycleLock (read lock-free where atomic).
    mutable std::mutex m_lifecycleLock;
    std::atomic<bool> m_isCapturing{false};
    std::atomic<uint64_t> m_samplesGeneration{0};
    std::unique_ptr<AudioSystem::OutputCapture> m_outputCapture;
    QString m_captureDeviceUID;
    std::optional<int> m_outputDeviceListener;

    // The capture thread's own state: changed by the lifecycle only while no block is processed.
    std::optional<PcmFormat> m_monoSourceFormat;
    std::optional<PcmFormat> m_monoTargetFormat;
    std::unique_ptr<AudioConverter> m_audioConverter;
    float m_currentFrameEnergy = 0;
    int64_t m_samplesInCurrentFrame = 0;
    std::atomic<int64_t> m_ioCallbackCount{0};
    std::atomic<int64_t> m_ioNonZeroCount{0};
    std::vector<float> m_mono;

    SystemAudioCaptureControlQueue m_controlQueue;
};
