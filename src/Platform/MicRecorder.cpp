#include "Platform/MicRecorder.h"

#include <algorithm>
#include <cmath>

MicRecorder::MicRecorder(double retainedSeconds)
    : m_retainedSamples(std::max<int64_t>(static_cast<int64_t>(retainedSeconds * sampleRate), sampleRate))
{
}

int64_t MicRecorder::sampleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_firstHeld + static_cast<int64_t>(m_samples.size());
}

std::vector<float> MicRecorder::copySamples(int64_t from, int64_t to) const
{
    std::lock_guard lock(m_mutex);
    const int64_t recorded = m_firstHeld + static_cast<int64_t>(m_samples.size());
    from = std::clamp<int64_t>(from, 0, recorded);
    to = std::clamp<int64_t>(to, from, recorded);
    std::vector<float> copy(static_cast<size_t>(to - from), 0.0f);
    const int64_t heldFrom = std::max(from, m_firstHeld);
    if (heldFrom < to)
        std::copy(m_samples.begin() + (heldFrom - m_firstHeld), m_samples.begin() + (to - m_firstHeld),
                  copy.begin() + (heldFrom - from));
    return copy;
}

std::vector<float> MicRecorder::recentEnergy(size_t count) const
{
    std::lock_guard lock(m_mutex);
    count = std::min(count, m_energy.size());
    return std::vector<float>(m_energy.end() - static_cast<std::ptrdiff_t>(count), m_energy.end());
}

void MicRecorder::setOnRecordingEnded(EndCallback callback)
{
    std::lock_guard lock(m_endMutex);
    m_onRecordingEnded = std::move(callback);
}

void MicRecorder::reportRecordingEnded() const
{
    EndCallback onRecordingEnded;
    {
        std::lock_guard lock(m_endMutex);
        onRecordingEnded = m_onRecordingEnded;
    }
    if (onRecordingEnded)
        onRecordingEnded();
}

void MicRecorder::appendSamples(const float *samples, size_t count)
{
    std::lock_guard lock(m_mutex);
    m_samples.insert(m_samples.end(), samples, samples + count);
    for (size_t i = 0; i < count; ++i) {
        m_blockSquares += double(samples[i]) * samples[i];
        if (++m_blockFill == energyBlockSamples) {
            m_energy.push_back(relativeEnergyLevel(std::sqrt(m_blockSquares / energyBlockSamples)));
            m_blockSquares = 0;
            m_blockFill = 0;
        }
    }
    dropOldAudioLocked();
}

void MicRecorder::resetBuffer()
{
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_firstHeld = 0;
    m_energy.clear();
    m_blockSquares = 0;
    m_blockFill = 0;
}

// Old audio goes in large steps (a quarter of what is kept) so that the cost of moving the rest
// is spread over many appends.
void MicRecorder::dropOldAudioLocked()
{
    const int64_t slack = m_retainedSamples / 4;
    if (static_cast<int64_t>(m_samples.size()) > m_retainedSamples + slack) {
        const int64_t drop = static_cast<int64_t>(m_samples.size()) - m_retainedSamples;
        m_samples.erase(m_samples.begin(), m_samples.begin() + drop);
        m_firstHeld += drop;
    }
    const int64_t retainedBlocks = m_retainedSamples / energyBlockSamples;
    if (static_cast<int64_t>(m_energy.size()) > retainedBlocks + retainedBlocks / 4) {
        const int64_t drop = static_cast<int64_t>(m_energy.size()) - retainedBlocks;
        m_energy.erase(m_energy.begin(), m_energy.begin() + drop);
    }
}

float relativeEnergyLevel(double rootMeanSquare)
{
    if (rootMeanSquare <= 0)
        return 0;
    const double decibels = 20.0 * std::log10(rootMeanSquare);
    return static_cast<float>(std::clamp((decibels + 60.0) / 60.0, 0.0, 1.0));
}

bool energyHoldsVoice(const std::vector<float> &relativeEnergy, float nextBufferSeconds, float silenceThreshold)
{
    const auto blocks = static_cast<size_t>(std::ceil(std::max(nextBufferSeconds, 0.0f) * MicRecorder::energyBlocksPerSecond));
    const size_t count = std::min(std::max<size_t>(blocks, 1), relativeEnergy.size());
    return std::any_of(relativeEnergy.end() - static_cast<std::ptrdiff_t>(count), relativeEnergy.end(),
                       [&](float level) { return level > silenceThreshold; });
}
