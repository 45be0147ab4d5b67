#pragma once

#include <QColor>
#include <QQuickImageProvider>

// Draws the icons of the views at any size and tint, for image URLs of the form
//   image://lucide/<kind>/<name>/<rrggbbaa>/<stroke width>
// made by the Icons singleton: kind "lucide" names a Lucide icon by its id, kind "symbol" names
// a symbol of the icon table. The stroke width is in the icon's 24-unit box (Lucide draws 2).
// A Lucide icon fills the image with its whole box, the margin Lucide leaves around the drawing
// included. A symbol stands for a glyph of a font at the image's size, which the ink of the glyph
// spans: its drawing, without the box's margin, fills the image in its longer direction, centred.
// An id or symbol the set does not hold is drawn as the "questionmark.circle" symbol (fitted as a
// symbol), at the same size and in the same colour. Runs on the thread Qt Quick loads images on.
class LucideImageProvider : public QQuickImageProvider
{
public:
    static constexpr const char *providerId = "lucide";

    LucideImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The image URL of a Lucide icon or a symbol in color.
    static QString source(const QString &kind, const QString &name, const QColor &color, qreal strokeWidth);

    // How an icon's drawing is fitted into its image.
    enum class Fit {
        Box, // the whole 24-unit box, Lucide's margin included
        Ink, // the drawing alone, its longer side across the image, centred
    };

    // The icon drawn into a size-by-size image: strokes (or, when filled, the first shape filled
    // with the other strokes cut out) in color.
    static QImage render(const QByteArray &svg, bool filled, const QColor &color, qreal strokeWidth, QSize size,
                         Fit fit = Fit::Box);
};
