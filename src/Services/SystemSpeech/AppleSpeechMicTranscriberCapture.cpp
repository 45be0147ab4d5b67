// The microphone capture path of AppleSpeechMicTranscriber: device set-up, one IO cycle, tear-down.

#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"

#include "Services/SystemSpeech/AnalyzerBuffers.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"
#include "Services/SystemSpeech/MicSampleDecoding.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppleSpeech)

using E = AppleSpeechMicTranscriberError;

namespace {

// The microphone's failure as the transcriber reports it: in its own words, keeping the audio
// server's domain and status.
Error describedAs(const Error &error, const QString &text)
{
    return Error(error.domain(), error.code(), text);
}

} // namespace

uint32_t AppleSpeechMicTranscriber::resolveCaptureDeviceID()
{
    if (m_inputDeviceID)
        return *m_inputDeviceID;
    const QString failure = QStringLiteral("Failed to resolve the default microphone device.");
    std::optional<uint32_t> deviceID;
    try {
        deviceID = m_dependencies.microphone->defaultInputDevice();
    } catch (const Error &error) {
        throw describedAs(error, failure);
    }
    if (!deviceID || *deviceID == 0)
        throw Error(MicrophoneCapture::statusErrorDomain(), 0, failure);
    return *deviceID;
}

AudioStreamDescription AppleSpeechMicTranscriber::readInputStreamDescription(uint32_t deviceID)
{
    try {
        return m_dependencies.microphone->inputStreamDescription(deviceID);
    } catch (const Error &error) {
        throw describedAs(error, QStringLiteral("Failed to read microphone stream format for device %1.").arg(deviceID));
    }
}

void AppleSpeechMicTranscriber::startCaptureIOProc(const PcmFormat &targetFormat)
{
    MicrophoneCapture &microphone = *m_dependencies.microphone;
    const uint32_t deviceID = resolveCaptureDeviceID();
    const AudioStreamDescription description = readInputStreamDescription(deviceID);
    if (!(description.sampleRate > 0) || description.channelsPerFrame == 0)
        throw E::make(E::invalidStreamFormat);
    // A sample kind no decoder takes would fail on every cycle; refuse it once, here, so that the
    // caller can fall back to another recorder.
    MicSampleDecoding::requireDecodable(description);

    const PcmFormat sourceFormat = PcmFormat::monoFloat(description.sampleRate);
    if (!sourceFormat.isValid())
        throw E::make(E::sourceFormatFailed);
    std::shared_ptr<AudioConverter> resampler;
    if (!formatsEqual(sourceFormat, captureFormat())) {
        resampler = m_dependencies.makeConverter(sourceFormat, captureFormat());
        if (!resampler)
            throw E::make(E::resamplerFailed);
    }
    std::shared_ptr<AudioConverter> analysisConverter;
    if (!formatsEqual(captureFormat(), targetFormat)) {
        analysisConverter = m_dependencies.makeConverter(captureFormat(), targetFormat);
        if (!analysisConverter)
            throw E::make(E::analyzerConverterFailed);
    }

    // The cycles run on the capture queue, which the transcriber destroys (joins) before the rest
    // of its state.
    MicrophoneCapture::IOProcID ioProcID = 0;
    try {
        ioProcID = microphone.createIOProc(deviceID, m_captureQueue, [this, description](const AudioBufferList &buffers) {
            processCaptureInput(buffers, description);
        });
    } catch (const Error &error) {
        throw describedAs(error, QStringLiteral("Failed to create microphone IO proc (%1).").arg(error.code()));
    }
    if (ioProcID == 0)
        throw Error(MicrophoneCapture::statusErrorDomain(), 0, QStringLiteral("Failed to create microphone IO proc (0)."));

    {
        std::lock_guard lock(m_stateLock);
        m_captureDeviceID = deviceID;
        m_captureIOProcID = ioProcID;
        m_captureSourceFormat = sourceFormat;
        m_captureResampler = resampler;
        m_analysisConverter = analysisConverter;
        m_retainedAnalyzerBuffers.clear();
    }

    try {
        microphone.startDevice(deviceID, ioProcID);
    } catch (const Error &error) {
        destroyIOProc(deviceID, ioProcID);
        {
            std::lock_guard lock(m_stateLock);
            m_captureDeviceID.reset();
            m_captureIOProcID.reset();
            m_captureSourceFormat.reset();
            m_captureResampler.reset();
            m_analysisConverter.reset();
        }
        throw describedAs(error, QStringLiteral("Failed to start microphone capture (%1).").arg(error.code()));
    }
}

void AppleSpeechMicTranscriber::stopCaptureIOProc(std::optional<uint32_t> deviceID,
                                                  std::optional<MicrophoneCapture::IOProcID> ioProcID)
{
    if (!deviceID || !ioProcID)
        return;
    try {
        m_dependencies.microphone->stopDevice(*deviceID, *ioProcID);
    } catch (const Error &error) {
        qCCritical(lcAppleSpeech, "AudioDeviceStop failed for microphone device %u: %d", *deviceID, error.code());
    }
    destroyIOProc(*deviceID, *ioProcID);
}

void AppleSpeechMicTranscriber::destroyIOProc(uint32_t deviceID, MicrophoneCapture::IOProcID ioProcID)
{
    try {
        m_dependencies.microphone->destroyIOProc(deviceID, ioProcID);
    } catch (const Error &error) {
        qCCritical(lcAppleSpeech, "AudioDeviceDestroyIOProcID failed for microphone device %u: %d", deviceID,
                   error.code());
    }
}

void AppleSpeechMicTranscriber::processCaptureInput(const AudioBufferList &buffers,
                                                    const AudioStreamDescription &description)
{
    try {
        processCaptureCycle(buffers, description);
    } catch (const Error &error) {
        reportError(QStringLiteral("Apple Speech mic capture failed: ") + error.localizedDescription());
    } catch (const std::exception &error) {
        reportError(QStringLiteral("Apple Speech mic capture failed: ") + QString::fromUtf8(error.what()));
    }
}

void AppleSpeechMicTranscriber::processCaptureCycle(const AudioBufferList &buffers,
                                                    const AudioStreamDescription &description)
{
    std::optional<PcmFormat> sourceFormat;
    std::shared_ptr<AudioConverter> resampler;
    std::shared_ptr<AudioConverter> analysisConverter;
    std::optional<PcmFormat> targetFormat;
    std::shared_ptr<AnalyzerInputStream> continuation;
    {
        std::lock_guard lock(m_stateLock);
        if (m_stopped)
            return;
        sourceFormat = m_captureSourceFormat;
        resampler = m_captureResampler;
        analysisConverter = m_analysisConverter;
        targetFormat = m_targetFormat;
        continuation = m_analyzerInputContinuation;
    }
    if (!sourceFormat)
        return;

    const std::vector<float> samples = MicSampleDecoding::decodeMonoSamples(buffers, description);
    if (samples.empty())
        return;
    PcmBufferPtr captureBuffer = AnalyzerBuffers::makePCMBuffer(samples, *sourceFormat);
    if (resampler)
        captureBuffer = AnalyzerBuffers::convert(*captureBuffer, *resampler, captureFormat());
    if (captureBuffer->frameLength() == 0)
        return;
    PcmBufferPtr analyzerBuffer = captureBuffer;
    if (targetFormat && analysisConverter)
        analyzerBuffer = AnalyzerBuffers::convert(*captureBuffer, *analysisConverter, *targetFormat);

    {
        std::lock_guard lock(m_stateLock);
        AnalyzerBuffers::retainAnalyzerBuffer(m_retainedAnalyzerBuffers, analyzerBuffer);
    }
    if (continuation)
        continuation->yield(AnalyzerInput{analyzerBuffer});
}

AppleSpeechMicTranscriber::CaptureState AppleSpeechMicTranscriber::captureState() const
{
    std::lock_guard lock(m_stateLock);
    CaptureState state;
    state.deviceID = m_captureDeviceID;
    state.hasIOProc = m_captureIOProcID.has_value();
    state.sourceFormat = m_captureSourceFormat;
    state.hasResampler = m_captureResampler != nullptr;
    state.targetFormat = m_targetFormat;
    state.hasAnalysisConverter = m_analysisConverter != nullptr;
    state.retainedBufferCount = m_retainedAnalyzerBuffers.size();
    if (!m_retainedAnalyzerBuffers.empty())
        state.newestRetainedBuffer = m_retainedAnalyzerBuffers.back();
    return state;
}
