#include "Theme/ThemePalette.h"

ThemePalette ThemePalette::forDarkTheme(bool isDark)
{
    ThemePalette palette;
    palette.primary = isDark ? QColor(255, 255, 255) : QColor(26, 26, 26);
    palette.secondary = isDark ? QColor(161, 161, 170) : QColor(110, 110, 110);
    palette.tertiary = isDark ? QColor(113, 113, 122) : QColor(138, 138, 138);
    palette.control = isDark ? QColor(225, 225, 225) : QColor(26, 26, 26);
    palette.surface = isDark ? QColor(24, 24, 24) : QColor(255, 255, 255);
    palette.contrast = isDark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    palette.divider = withOpacity(palette.contrast, 0.1);
    palette.hoverFill = withOpacity(palette.contrast, 0.06);
    palette.pressedFill = withOpacity(palette.primary, 0.12);
    palette.subtleFill = withOpacity(palette.contrast, 0.03);
    return palette;
}

namespace NamedColors {
QColor recording()
{
    return QColor(239, 68, 68);
}

QColor green()
{
    return QColor(34, 197, 94);
}

QColor agent(bool isDark)
{
    return isDark ? QColor(96, 165, 250) : QColor(59, 130, 246);
}

QColor rowHighlight()
{
    return QColor(34, 34, 34);
}

QColor rowHighlightContent()
{
    return ThemePalette::forDarkTheme(true).primary;
}
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}
