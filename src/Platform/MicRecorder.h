#pragma once

#include "Models/Audio/SpeechSampleRate.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The speech engine's live microphone recorder: 16 kHz mono float samples since recording began,
// with an energy track. Positions are absolute (counted from the first sample of the recording),
// while memory stays bounded: only the newest retainedSeconds of audio are held, and older
// samples read as silence.
class MicRecorder
{
public:
    static constexpr int sampleRate = speechSampleRate;
    // One energy value per 0.1 second.
    static constexpr int energyBlockSamples = 1600;
    static constexpr int energyBlocksPerSecond = sampleRate / energyBlockSamples;

    // Every captured block, on the recorder's capture thread, one block at a time.
    using BufferCallback = std::function<void(const std::vector<float> &samples)>;
    // A recording ended without stopRecording: its device went away. On the capture thread, which
    // stopRecording waits for: it must not stop the recording itself, only hand the news on.
    using EndCallback = std::function<void()>;

    explicit MicRecorder(double retainedSeconds = 120.0);
    virtual ~MicRecorder() = default;
    MicRecorder(const MicRecorder &) = delete;
    MicRecorder &operator=(const MicRecorder &) = delete;

    // Starts recording from the input device (none: the system's default input), after emptying
    // the buffer. callback gets every captured block. Throws Error when recording cannot start.
    virtual void startRecordingLive(std::optional<uint32_t> inputDeviceID, BufferCallback callback) = 0;
    // Records again from the device of the last start, after that recording ended on its own (its
    // device went away, and is back under the same name): the samples go on after those held, to
    // that start's callback. Throws Error when the device cannot be recorded (still away).
    virtual void reopenRecordingLive() = 0;
    // Stops recording; returns once no block arrives any more. The samples stay readable.
    virtual void stopRecording() = 0;
    // Who is told when a recording ends without a stop; any thread. A recording never follows its
    // device's sound to another device: it ends instead.
    void setOnRecordingEnded(EndCallback callback);

    // Samples recorded since recording began, including those no longer held.
    int64_t sampleCount() const;
    // The samples at absolute positions [from, to), clamped to what was recorded; samples no
    // longer held come back as zeros so that times stay right.
    virtual std::vector<float> copySamples(int64_t from, int64_t to) const;
    // The newest `count` values of the energy track (fewer when fewer exist), oldest first.
    // Each value is the level of one block of energyBlockSamples, from 0 (silence) to 1 (full scale).
    virtual std::vector<float> recentEnergy(size_t count) const;

protected:
    // Appends captured samples and their energy; any thread.
    void appendSamples(const float *samples, size_t count);
    void resetBuffer();
    // The recording ended without a stop: tells whoever setOnRecordingEnded named.
    void reportRecordingEnded() const;

private:
    void dropOldAudioLocked();

    const int64_t m_retainedSamples;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;     // the held samples, the first one at m_firstHeld
    int64_t m_firstHeld = 0;
    std::vector<float> m_energy;      // the newest energy values
    double m_blockSquares = 0;        // sum of squares of the block in progress
    int m_blockFill = 0;
    mutable std::mutex m_endMutex; // guards m_onRecordingEnded, never held while it runs
    EndCallback m_onRecordingEnded;
};

// The energy level of a block: its root mean square in decibels full scale, -60 dB and below
// as 0, 0 dB as 1.
float relativeEnergyLevel(double rootMeanSquare);

// The voice test over an energy track as MicRecorder keeps it: voice when any of the values
// covering the newest nextBufferSeconds is above silenceThreshold.
bool energyHoldsVoice(const std::vector<float> &relativeEnergy, float nextBufferSeconds, float silenceThreshold);
