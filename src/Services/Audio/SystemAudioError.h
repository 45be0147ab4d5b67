#pragma once

#include "Extensions/Error.h"

#include <cstdint>

// Why the system-audio capture could not start or be rebuilt. Statuses are the audio system's
// own codes.
class SystemAudioError : public Error
{
public:
    enum class Kind {
        tapCreationFailed,
        aggregateDeviceFailed,
        ioProcFailed,
        deviceStartFailed,
        noTapDescription,
        noOutputDevice,
        formatReadFailed,
    };

    static SystemAudioError tapCreationFailed(int32_t status)
    {
        return {Kind::tapCreationFailed, status, withStatus("Process tap creation failed (", status)};
    }
    static SystemAudioError aggregateDeviceFailed(int32_t status)
    {
        return {Kind::aggregateDeviceFailed, status, withStatus("Aggregate device creation failed (", status)};
    }
    static SystemAudioError ioProcFailed(int32_t status)
    {
        return {Kind::ioProcFailed, status, withStatus("IO proc creation failed (", status)};
    }
    static SystemAudioError deviceStartFailed(int32_t status)
    {
        return {Kind::deviceStartFailed, status, withStatus("Audio device start failed (", status)};
    }
    static SystemAudioError noTapDescription()
    {
        return {Kind::noTapDescription, 0, QStringLiteral("No tap description available")};
    }
    static SystemAudioError noOutputDevice()
    {
        return {Kind::noOutputDevice, 0, QStringLiteral("No system output device found")};
    }
    static SystemAudioError formatReadFailed()
    {
        return {Kind::formatReadFailed, 0, QStringLiteral("Failed to read tap audio format")};
    }

    Kind kind() const { return m_kind; }
    int32_t status() const { return m_status; }

private:
    SystemAudioError(Kind kind, int32_t status, const QString &text)
        : Error(QStringLiteral("SystemAudioError"), int(kind), text),
          m_kind(kind),
          m_status(status)
    {
    }

    static QString withStatus(const char *prefix, int32_t status)
    {
        return QLatin1String(prefix) + QString::number(status) + QLatin1Char(')');
    }

    Kind m_kind;
    int32_t m_status;
};
