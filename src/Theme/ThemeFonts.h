#pragma once

#include <QFont>

// The system font of the views (Inter) and its monospaced design (JetBrains Mono), with Noto CJK
// behind both for Chinese.
//
// Sizes are given in the views' own unit, the logical pixel in which every frame and padding is
// measured, so that a 13-point label sits in a 38-point pill as designed. QFont takes fractional
// sizes only in typographic points, so the size is converted with the screen's logical DPI (the
// same DPI Qt converts back with): 12.5 and 13.5 stay exact.
enum class FontDesign { standard, monospaced };

QFont systemFont(qreal size, int weight = QFont::Normal, FontDesign design = FontDesign::standard);

// The em size in logical pixels that font is drawn at.
qreal fontPixelSize(const QFont &font);

// The named fonts of the views.
namespace NamedFonts {
QFont body();         // 13.5 regular: plain body text
QFont timestamp();    // 11 regular, monospaced: times beside entries
QFont timer();        // 13 medium, monospaced: the elapsed time in the toolbar
QFont streamBody();   // 13.5 regular: transcribed speech
QFont streamNote();   // 13.5 medium: typed and agent notes
QFont heading();      // 15 semibold: page titles
QFont sectionLabel(); // 11 semibold: section labels
}
