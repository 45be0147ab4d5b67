#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"

namespace {

QString textFor(AppleSpeechMicTranscriberError::Code code, const QString &detail)
{
    using E = AppleSpeechMicTranscriberError;
    switch (code) {
    case E::notAvailable: return QStringLiteral("Apple Speech transcription is not available on this Mac.");
    case E::unsupportedLanguage:
        return QStringLiteral("Apple Speech does not support language ") + detail + QStringLiteral(".");
    case E::assetsUnavailable:
        return QStringLiteral("Speech assets are unavailable for locale ") + detail + QStringLiteral(".");
    case E::invalidStreamFormat:
        return QStringLiteral("Selected microphone device exposes an invalid stream format.");
    case E::sourceFormatFailed: return QStringLiteral("Failed to create microphone source format.");
    case E::resamplerFailed: return QStringLiteral("Failed to create microphone resampler.");
    case E::analyzerConverterFailed: return QStringLiteral("Failed to create SpeechAnalyzer converter.");
    case E::unsupportedStreamFormat: return detail;
    case E::pcmBufferAllocationFailed: return QStringLiteral("Failed to allocate microphone PCM buffer.");
    case E::pcmBufferNoChannelData: return QStringLiteral("Microphone PCM buffer has no channel data.");
    case E::convertedBufferAllocationFailed: return QStringLiteral("Failed to allocate converted audio buffer.");
    case E::conversionFailed: return QStringLiteral("Apple Speech audio conversion failed.");
    }
    return {};
}

} // namespace

Error AppleSpeechMicTranscriberError::make(Code code, const QString &detail)
{
    return Error(domain(), code, textFor(code, detail));
}

Error AppleSpeechMicTranscriberError::unsupportedFormat(uint32_t bitsPerChannel, uint32_t formatFlags)
{
    return make(Code::unsupportedStreamFormat, QStringLiteral("Unsupported microphone stream format (%1-bit, flags %2).")
                                                   .arg(bitsPerChannel)
                                                   .arg(formatFlags));
}
