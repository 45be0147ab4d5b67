#include "Services/Audio/SystemAudioCapture.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcCapture, "com.pallwyn.app.SystemAudioCapture")

constexpr int64_t kIoLogInterval = 188;
constexpr int64_t kConverterErrorLogInterval = 100;
constexpr int64_t kBufferLogSamples = 2 * speechSampleRate; // a log line every two seconds of audio
constexpr size_t kNonZeroProbeSamples = 256;
constexpr float kNonZeroThreshold = 1e-8f;

float largestMagnitude(const float *samples, size_t count)
{
    float largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::fabs(samples[i]));
    return largest;
}
} // namespace

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<AudioSystem> audioSystem, const Clock &clock,
                                       std::chrono::milliseconds rebuildDelay)
    : m_audioSystem(std::move(audioSystem)),
      m_rebuildDelay(rebuildDelay),
      m_controlQueue(clock)
{
}

SystemAudioCapture::~SystemAudioCapture()
{
    stopCapture();
    // A rebuild that is already running finds the capture stopped and does nothing.
    m_controlQueue.shutdown();
}

// ---- Lifecycle ----

std::optional<SystemAudioError> SystemAudioCapture::startCapture()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
    if (m_isCapturing)
        stopCaptureLocked();
    if (m_outputCapture)
        stopCaptureLocked();

    m_ioCallbackCount = 0;
    m_ioNonZeroCount = 0;
    ++m_samplesGeneration;
    try {
        buildPipelineLocked();
    } catch (const SystemAudioError &error) {
        qCCritical(lcCapture).noquote() << "System audio capture failed:" << error.localizedDescription();
        stopCaptureLocked();
        return error;
    }
    m_isCapturing = true;
    installOutputDeviceListener();
    qCInfo(lcCapture) << "System audio capture started";
    return std::nullopt;
}

void SystemAudioCapture::stopCapture()
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
    stopCaptureLocked();
}

void SystemAudioCapture::stopCaptureLocked()
{
    if (!m_isCapturing && !m_outputCapture && !m_audioConverter)
        return;
    m_isCapturing = false;
    removeOutputDeviceListener();
    m_controlQueue.cancel();
    tearDownPipelineLocked();

    // No block runs any more: the window in progress and the converter can go.
    m_currentFrameEnergy = 0;
    m_samplesInCurrentFrame = 0;
    m_audioConverter.reset();
    std::lock_guard<std::mutex> samples(m_samplesLock);
    m_audioSamples.clear();
    m_relativeEnergy.clear();
    m_audioSamples.shrink_to_fit();
    m_relativeEnergy.shrink_to_fit();
    m_trimmedInWindow = 0;
    m_samplesRemoved = 0;
    ++m_samplesGeneration;
}

void SystemAudioCapture::buildPipelineLocked()
{
    const std::optional<AudioSystem::OutputDevice> device = m_audioSystem->defaultOutputDevice();
    if (!device)
        throw SystemAudioError::noOutputDevice();
    if (!(device->sampleRate > 0) || device->channels < 1)
        throw SystemAudioError::formatReadFailed();

    const double sourceRate = device->sampleRate;
    const int channels = device->channels;
    qCInfo(lcCapture).noquote() << QString::asprintf("Output ASBD: %fHz, %dch, float=1, nonInterleaved=0 (%s)",
                                                     sourceRate, channels, qPrintable(device->uid));

    // The formats and the converter are replaced only here, while no block can be processed.
    m_audioConverter.reset();
    m_monoSourceFormat = PcmFormat::monoFloat(sourceRate);
    m_monoTargetFormat = PcmFormat::monoFloat(targetSampleRate);
    m_audioConverter = m_audioSystem->makeConverter(*m_monoSourceFormat, *m_monoTargetFormat);
    if (!m_audioConverter && sourceRate != targetSampleRate)
        throw SystemAudioError::formatReadFailed();
    if (m_audioConverter)
        qCInfo(lcCapture).noquote() << QString::asprintf("AVAudioConverter created: %fHz mono → 16kHz mono", sourceRate);

    auto onBlock = [this, sourceRate, channels](const float *interleaved, size_t frames) {
        const AudioBufferList buffers{
            AudioBuffer{interleaved, uint32_t(frames * size_t(channels) * sizeof(float))}};
        processAudioInput(buffers, sourceRate, channels, false);
    };
    try {
        m_outputCapture = m_audioSystem->openOutputCapture(*device, QString::fromLatin1(streamName), onBlock);
    } catch (const Error &error) {
        throw SystemAudioError::ioProcFailed(error.code());
    }
    if (!m_outputCapture)
        throw SystemAudioError::ioProcFailed(0);
    m_captureDeviceUID = device->uid;
    try {
        m_outputCapture->start();
    } catch (const Error &error) {
        throw SystemAudioError::deviceStartFailed(error.code());
    }
}

void SystemAudioCapture::tearDownPipelineLocked()
{
    // Destroying the capture returns once no block runs any more.
    m_outputCapture.reset();
    m_captureDeviceUID.clear();
}

QString SystemAudioCapture::captureDeviceUID() const
{
    std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
    return m_captureDeviceUID;
}

// ---- Following the default output ----

void SystemAudioCapture::installOutputDeviceListener()
{
    m_outputDeviceListener = m_audioSystem->addChangeListener(
        [this](AudioSystem::Change change) { onAudioSystemChange(change); });
}

void SystemAudioCapture::removeOutputDeviceListener()
{
    // Once removed, the handler is not running and never runs again.
    if (m_outputDeviceListener)
        m_audioSystem->removeChangeListener(*m_outputDeviceListener);
    m_outputDeviceListener.reset();
}

void SystemAudioCapture::onAudioSystemChange(AudioSystem::Change change)
{
    if (change != AudioSystem::Change::defaultOutput || !m_isCapturing)
        return;
    qCInfo(lcCapture) << "System output device changed — scheduling aggregate device recreation";
    m_controlQueue.schedule(m_rebuildDelay, [this] {
        std::lock_guard<std::mutex> lifecycle(m_lifecycleLock);
        rebuildLocked();
    });
}

void SystemAudioCapture::rebuildLocked()
{
    if (!m_isCapturing)
        return;
    qCInfo(lcCapture) << "Recreating full audio pipeline after output device change";
    tearDownPipelineLocked();
    try {
        buildPipelineLocked();
        qCInfo(lcCapture) << "Audio pipeline recreated successfully after output device change";
    } catch (const SystemAudioError &error) {
        qCCritical(lcCapture).noquote() << "Failed to recreate audio pipeline after output change:"
                                        << error.localizedDescription();
        // Nothing captures any more, so the capture must not claim to.
        stopCaptureLocked();
        qCCritical(lcCapture) << "System audio capture stopped";
    }
}

// ---- Sample path ----

void SystemAudioCapture::processAudioInput(const AudioBufferList &buffers, double sourceRate, int sourceChannels,
                                           bool isNonInterleaved)
{
    if (buffers.empty() || !buffers.front().data)
        return;
    const int64_t callbackCount = ++m_ioCallbackCount;

    mixDown(buffers, sourceChannels, isNonInterleaved);
    if (m_mono.empty())
        return;

    const size_t probe = std::min(m_mono.size(), kNonZeroProbeSamples);
    if (std::any_of(m_mono.begin(), m_mono.begin() + long(probe),
                    [](float x) { return std::fabs(x) > kNonZeroThreshold; }))
        ++m_ioNonZeroCount;

    if (callbackCount % kIoLogInterval == 0)
        qCInfo(lcCapture).noquote() << QString::asprintf(
            "[sac-io] cb: %ld, nz: %ld, frames: %ld, maxIn: %s", long(callbackCount), long(m_ioNonZeroCount.load()),
            long(m_mono.size()), qPrintable(QString::asprintf("%.6f", largestMagnitude(m_mono.data(), m_mono.size()))));

    const float *output = m_mono.data();
    size_t outputCount = m_mono.size();
    PcmBufferPtr converted;
    if (sourceRate != targetSampleRate) {
        converted = convertToTargetRate(sourceRate);
        if (!converted)
            return;
        output = converted->floatChannelData();
        outputCount = converted->frameLength();
    }

    std::vector<float> newEnergy;
    accumulateEnergy(output, outputCount, newEnergy);
    appendSamples(output, outputCount, newEnergy);
}

void SystemAudioCapture::mixDown(const AudioBufferList &buffers, int sourceChannels, bool isNonInterleaved)
{
    m_mono.clear();
    const AudioBuffer &first = buffers.front();
    const auto *firstSamples = static_cast<const float *>(first.data);

    if (isNonInterleaved) {
        if (first.byteSize < sizeof(float))
            return;
        const size_t frames = first.byteSize / sizeof(float);
        m_mono.resize(frames);
        if (sourceChannels >= 2 && buffers.size() >= 2 && buffers[1].data) {
            // Never read past the second buffer: frames it does not hold keep the first channel.
            const auto *second = static_cast<const float *>(buffers[1].data);
            const size_t mixed = std::min<size_t>(frames, buffers[1].byteSize / sizeof(float));
            for (size_t i = 0; i < mixed; ++i)
                m_mono[i] = (firstSamples[i] + second[i]) * 0.5f;
            std::memcpy(m_mono.data() + mixed, firstSamples + mixed, (frames - mixed) * sizeof(float));
        } else {
            std::memcpy(m_mono.data(), firstSamples, frames * sizeof(float));
        }
        return;
    }

    const size_t channels = sourceChannels >= 2 ? size_t(sourceChannels) : 1;
    const size_t frames = first.byteSize / (channels * sizeof(float));
    if (frames < 1)
        return;
    m_mono.resize(frames);
    if (channels == 1) {
        std::memcpy(m_mono.data(), firstSamples, frames * sizeof(float));
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        const float *frame = firstSamples + i * channels;
        float sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += frame[c];
        m_mono[i] = sum / float(channels);
    }
}

PcmBufferPtr SystemAudioCapture::convertToTargetRate(double sourceRate)
{
    if (!m_audioConverter || !m_monoSourceFormat || !m_monoTargetFormat)
        return nullptr;
    const auto frames = uint32_t(m_mono.size());
    PcmBufferPtr input = PcmBuffer::make(*m_monoSourceFormat, frames);
    if (!input)
        return nullptr;
    std::memcpy(input->floatChannelData(), m_mono.data(), frames * sizeof(float));
    input->setFrameLength(frames);

    const auto capacity = uint32_t(std::ceil(double(frames) * (targetSampleRate / sourceRate)));
    PcmBufferPtr output = PcmBuffer::make(*m_monoTargetFormat, capacity);
    if (!output)
        return nullptr;

    // The stream's end is never signalled, so the converter keeps its state for the next block.
    QString failure;
    AudioConverter::Status status = AudioConverter::Status::error;
    try {
        status = m_audioConverter->convert(*input, *output);
    } catch (const Error &error) {
        failure = error.localizedDescription();
    }
    if (status == AudioConverter::Status::error) {
        if (m_ioCallbackCount % kConverterErrorLogInterval == 0)
            qCCritical(lcCapture).noquote() << "[sac] AVAudioConverter error:"
                                            << (failure.isEmpty() ? QStringLiteral("unknown") : failure);
        return nullptr;
    }
    if (output->frameLength() == 0 || !output->floatChannelData())
        return nullptr;
    return output;
}

void SystemAudioCapture::accumulateEnergy(const float *samples, size_t count, std::vector<float> &newEnergy)
{
    for (size_t i = 0; i < count; ++i) {
        const float x = samples[i];
        m_currentFrameEnergy += x * x;
        ++m_samplesInCurrentFrame;
        if (m_samplesInCurrentFrame == m_energyWindowSize) {
            newEnergy.push_back(std::sqrt(m_currentFrameEnergy / float(m_samplesInCurrentFrame)));
            m_currentFrameEnergy = 0;
            m_samplesInCurrentFrame = 0;
        }
    }
}

void SystemAudioCapture::appendSamples(const float *samples, size_t count, const std::vector<float> &newEnergy)
{
    int64_t countBefore = 0;
    int64_t countAfter = 0;
    {
        std::lock_guard<std::mutex> guard(m_samplesLock);
        countBefore = int64_t(m_audioSamples.size());
        m_audioSamples.insert(m_audioSamples.end(), samples, samples + count);
        m_relativeEnergy.insert(m_relativeEnergy.end(), newEnergy.begin(), newEnergy.end());
        countAfter = int64_t(m_audioSamples.size());
        if (countAfter > maximumHeldSamples)
            countAfter -= removeOldestLocked(countAfter - maximumHeldSamples * 3 / 4);
    }
    if (countBefore / kBufferLogSamples != countAfter / kBufferLogSamples)
        qCInfo(lcCapture).noquote() << QString::asprintf(
            "[sac] buf: %ld (%ss), maxAmp: %s", long(countAfter),
            qPrintable(QString::asprintf("%.1f", double(countAfter) / targetSampleRate)),
            qPrintable(QString::asprintf("%.6f", largestMagnitude(samples, count))));
}

// ---- Reading and trimming ----

void SystemAudioCapture::withSamples(
    const std::function<void(const std::vector<float> &, const std::vector<float> &)> &fn) const
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    fn(m_audioSamples, m_relativeEnergy);
}

int64_t SystemAudioCapture::sampleCount() const
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    return int64_t(m_audioSamples.size());
}

SystemAudioCapture::SampleSpan SystemAudioCapture::sampleSpan() const
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    return {int64_t(m_audioSamples.size()), m_samplesRemoved};
}

std::vector<float> SystemAudioCapture::copySamples(int64_t from, int64_t to) const
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    const int64_t end = m_samplesRemoved + int64_t(m_audioSamples.size());
    from = std::clamp<int64_t>(from, 0, end);
    to = std::clamp<int64_t>(to, from, end);
    std::vector<float> copy(size_t(to - from), 0.0f);
    const int64_t heldFrom = std::max(from, m_samplesRemoved);
    const auto held = [&](int64_t position) { return m_audioSamples.begin() + (position - m_samplesRemoved); };
    if (heldFrom < to)
        std::copy(held(heldFrom), held(to), copy.begin() + (heldFrom - from));
    return copy;
}

int64_t SystemAudioCapture::trimSamples(int64_t keepingLast)
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    const auto count = int64_t(m_audioSamples.size());
    if (keepingLast < 0 || keepingLast >= count)
        return 0;
    return removeOldestLocked(count - keepingLast);
}

int64_t SystemAudioCapture::dropSamplesFrom(int64_t from)
{
    std::lock_guard<std::mutex> guard(m_samplesLock);
    const auto count = int64_t(m_audioSamples.size());
    const int64_t kept = std::clamp<int64_t>(from - m_samplesRemoved, 0, count);
    m_audioSamples.resize(size_t(kept));
    // The energy values of the whole windows dropped go with them; the window in progress belongs to
    // the capture's thread and goes on counting, so the track may be off by part of a window after.
    const int64_t window = std::max(m_energyWindowSize, 1);
    m_relativeEnergy.resize(std::min(m_relativeEnergy.size(), size_t((m_trimmedInWindow + kept) / window)));
    giveBackFreedRoomLocked();
    return count - kept;
}

int64_t SystemAudioCapture::removeOldestLocked(int64_t removed)
{
    m_audioSamples.erase(m_audioSamples.begin(), m_audioSamples.begin() + removed);
    m_samplesRemoved += removed;

    // Energy value k stands for window k of everything captured; the trimmed samples that do not
    // fill a whole window are carried over, so repeated trims never let the track drift.
    const int64_t window = std::max(m_energyWindowSize, 1);
    const int64_t trimmed = m_trimmedInWindow + removed;
    const int64_t energyToDrop = std::min<int64_t>(trimmed / window, int64_t(m_relativeEnergy.size()));
    m_trimmedInWindow = trimmed % window;
    m_relativeEnergy.erase(m_relativeEnergy.begin(), m_relativeEnergy.begin() + energyToDrop);
    giveBackFreedRoomLocked();
    return removed;
}

// An erase keeps the room it freed: after a large cut (the audio of an outage let go) it is given
// back, while the steady cuts of a running loop keep theirs to grow into again.
void SystemAudioCapture::giveBackFreedRoomLocked()
{
    if (m_audioSamples.capacity() > 2 * m_audioSamples.size() + size_t(speechSampleRate)) {
        m_audioSamples.shrink_to_fit();
        m_relativeEnergy.shrink_to_fit();
    }
}
