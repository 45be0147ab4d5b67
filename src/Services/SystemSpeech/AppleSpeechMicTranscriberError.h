#pragma once

#include "Extensions/Error.h"

#include <QString>

// The coded errors of the system speech microphone transcriber (domain "AppleSpeechMicTranscriber").
class AppleSpeechMicTranscriberError
{
public:
    enum Code {
        notAvailable = 1,
        unsupportedLanguage = 2,
        assetsUnavailable = 3,
        invalidStreamFormat = 4,
        sourceFormatFailed = 5,
        resamplerFailed = 6,
        analyzerConverterFailed = 7,
        unsupportedStreamFormat = 8,
        pcmBufferAllocationFailed = 9,
        pcmBufferNoChannelData = 10,
        convertedBufferAllocationFailed = 11,
        conversionFailed = 12,
    };

    static QString domain() { return QStringLiteral("AppleSpeechMicTranscriber"); }

    // The error of a code; detail is the language code (2), the locale identifier (3) or unused.
    static Error make(Code code, const QString &detail = {});

    // Error 8 for a stream of the given bits per channel and format flags.
    static Error unsupportedFormat(uint32_t bitsPerChannel, uint32_t formatFlags);
};
