#pragma once

#include <QString>
#include <array>
#include <optional>

// The orientation of the pill; stored by its raw text under "layoutMode".
enum class LayoutMode { horizontal, vertical };

inline constexpr std::array<LayoutMode, 2> allLayoutModes{LayoutMode::horizontal, LayoutMode::vertical};

inline QString rawValue(LayoutMode mode)
{
    return mode == LayoutMode::vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

inline std::optional<LayoutMode> layoutModeFromRaw(const QString &raw)
{
    for (LayoutMode mode : allLayoutModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}
