#pragma once

#include <QColor>

// The colours every view shares. The palette roles have a dark and a light value; the translucent
// roles are derived from the opaque ones, so both themes keep the same relations.
struct ThemePalette
{
    QColor primary;     // main text and icons, the filled button, the base of the pressed fill
    QColor secondary;   // quieter text and icons, ghost-button labels
    QColor tertiary;    // hints, times, units, the inactive recording dot
    QColor control;     // the icons of the toolbar, the idle pill and the device picker
    QColor surface;     // the page colour: label of the filled button, card tint, page fades
    QColor contrast;    // the base of every translucent fill and line
    QColor divider;     // contrast at 0.1: dividers, hairlines, outlines
    QColor hoverFill;   // contrast at 0.06: a hovered icon button or row
    QColor pressedFill; // primary at 0.12: a pressed icon button
    QColor subtleFill;  // contrast at 0.03: text fields and cards

    static ThemePalette forDarkTheme(bool isDark);
};

// The named colours: the recording red and the ready green are the same in both themes; the
// colour of an outside agent's notes has a value per theme.
namespace NamedColors {
QColor recording();
QColor green();
QColor agent(bool isDark);
// A dropdown row under the pointer: its fill, the same in both themes, and the colour in which the
// light theme draws the row's title and icons on it (its own dark primary would vanish there): the
// dark theme's primary.
QColor rowHighlight();
QColor rowHighlightContent();
}

// color with its alpha multiplied by opacity.
QColor withOpacity(QColor color, qreal opacity);
