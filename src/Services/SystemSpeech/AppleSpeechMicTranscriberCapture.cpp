// The microphone capture path of AppleSpeechMicTranscriber: device set-up, one IO cycle, tear-down.

#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"

#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"
#include "Services/SystemSpeech/MicSampleDecoding.h"
#include "Services/SystemSpeech/SystemSpeechMicCapture.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppleSpeech)

using E = AppleSpeechMicTranscriberError;

namespace {

Error statusError(int32_t status, const QString &text)
{
    return Error(MicrophoneCapture::statusErrorDomain(), status, text);
}

} // namespace

uint32_t AppleSpeechMicTranscriber::resolveCaptureDeviceID()
{
    if (m_inputDeviceID)
        return *m_inputDeviceID;
    uint32_t deviceID = 0;
    const int32_t status = m_dependencies.microphone->defaultInputDevice(deviceID);
    if (status != 0 || deviceID == 0)
        throw statusError(status, QStringLiteral("Failed to resolve the default microphone device."));
    return deviceID;
}

AudioStreamDescription AppleSpeechMicTranscriber::readInputStreamDescription(uint32_t deviceID)
{
    AudioStreamDescription description;
    const int32_t status = m_dependencies.microphone->inputStreamDescription(deviceID, description);
    if (status != 0)
        throw statusError(status, QStringLiteral("Failed to read microphone stream format for device %1.").arg(deviceID));
    return description;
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

    std::weak_ptr<AppleSpeechMicTranscriber> weakSelf = weak_from_this();
    MicrophoneCapture::IOProcID ioProcID = 0;
    const int32_t createStatus = microphone.createIOProc(
        deviceID, m_captureQueue,
        [weakSelf, description](const AudioBufferList &buffers) {
            if (auto self = weakSelf.lock())
                self->processCaptureInput(buffers, description);
        },
        ioProcID);
    if (createStatus != 0 || ioProcID == 0)
        throw statusError(createStatus, QStringLiteral("Failed to create microphone IO proc (%1).").arg(createStatus));

    {
        std::lock_guard lock(m_stateLock);
        m_captureDeviceID = deviceID;
        m_captureIOProcID = ioProcID;
        m_captureSourceFormat = sourceFormat;
        m_captureResampler = resampler;
        m_analysisConverter = analysisConverter;
        m_retainedAnalyzerBuffers.clear();
    }

    const int32_t startStatus = microphone.startDevice(deviceID, ioProcID);
    if (startStatus != 0) {
        microphone.destroyIOProc(deviceID, ioProcID);
        {
            std::lock_guard lock(m_stateLock);
            m_captureDeviceID.reset();
            m_captureIOProcID.reset();
            m_captureSourceFormat.reset();
            m_captureResampler.reset();
            m_analysisConverter.reset();
        }
        throw statusError(startStatus, QStringLiteral("Failed to start microphone capture (%1).").arg(startStatus));
    }
}

void AppleSpeechMicTranscriber::stopCaptureIOProc(std::optional<uint32_t> deviceID,
                                                  std::optional<MicrophoneCapture::IOProcID> ioProcID)
{
    if (!deviceID || !ioProcID)
        return;
    MicrophoneCapture &microphone = *m_dependencies.microphone;
    if (const int32_t status = microphone.stopDevice(*deviceID, *ioProcID))
        qCCritical(lcAppleSpeech, "AudioDeviceStop failed for microphone device %u: %d", *deviceID, status);
    if (const int32_t status = microphone.destroyIOProc(*deviceID, *ioProcID))
        qCCritical(lcAppleSpeech, "AudioDeviceDestroyIOProcID failed for microphone device %u: %d", *deviceID,
                   status);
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
    PcmBufferPtr captureBuffer = SystemSpeechMicCapture::makePCMBuffer(samples, *sourceFormat);
    if (resampler)
        captureBuffer = SystemSpeechMicCapture::convert(*captureBuffer, *resampler, captureFormat());
    if (captureBuffer->frameLength() == 0)
        return;
    PcmBufferPtr analyzerBuffer = captureBuffer;
    if (targetFormat && analysisConverter)
        analyzerBuffer = SystemSpeechMicCapture::convert(*captureBuffer, *analysisConverter, *targetFormat);

    {
        std::lock_guard lock(m_stateLock);
        SystemSpeechMicCapture::retainAnalyzerBuffer(m_retainedAnalyzerBuffers, analyzerBuffer);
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
