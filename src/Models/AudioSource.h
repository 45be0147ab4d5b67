#pragma once

#include <QString>
#include <array>
#include <optional>

// Where transcribed speech came from.
enum class AudioSource { mic, device };

inline QString rawValue(AudioSource source)
{
    return source == AudioSource::mic ? QStringLiteral("mic") : QStringLiteral("device");
}

inline std::optional<AudioSource> audioSourceFromRaw(const QString &raw)
{
    if (raw == QLatin1String("mic"))
        return AudioSource::mic;
    if (raw == QLatin1String("device"))
        return AudioSource::device;
    return std::nullopt;
}

// What a session records: the microphone, the sound the computer plays, or both.
enum class AudioCaptureMode { micOnly, deviceOnly, both };

inline constexpr std::array<AudioCaptureMode, 3> allAudioCaptureModes{
    AudioCaptureMode::micOnly, AudioCaptureMode::deviceOnly, AudioCaptureMode::both};

inline QString rawValue(AudioCaptureMode mode)
{
    switch (mode) {
    case AudioCaptureMode::micOnly: return QStringLiteral("mic");
    case AudioCaptureMode::deviceOnly: return QStringLiteral("device");
    case AudioCaptureMode::both: return QStringLiteral("both");
    }
    return {};
}

inline std::optional<AudioCaptureMode> audioCaptureModeFromRaw(const QString &raw)
{
    for (AudioCaptureMode mode : allAudioCaptureModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}
