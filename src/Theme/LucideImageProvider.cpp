#include "Theme/LucideImageProvider.h"

#include "Theme/IconTable.h"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <optional>

namespace {
constexpr int defaultIconSize = 24;

struct IconRequest
{
    QString kind;
    QString name;
    QColor color;
    qreal strokeWidth = 2;
};

std::optional<IconRequest> parseRequest(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 4)
        return std::nullopt;
    bool rgbaOk = false;
    const uint rgba = parts.at(2).toUInt(&rgbaOk, 16);
    bool widthOk = false;
    const qreal strokeWidth = parts.at(3).toDouble(&widthOk);
    if (!rgbaOk || !widthOk || parts.at(2).size() != 8)
        return std::nullopt;
    const QColor color(int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff), int(rgba & 0xff));
    return IconRequest{parts.at(0), parts.at(1), color, strokeWidth};
}

struct ResolvedIcon
{
    QByteArray svg;
    bool filled = false;
    // A symbol stands for a glyph and is fitted by its ink; a Lucide icon by its box.
    LucideImageProvider::Fit fit = LucideImageProvider::Fit::Box;
};

std::optional<ResolvedIcon> resolveSymbol(const QString &name)
{
    const auto entry = IconTable::shared().symbol(name);
    if (!entry)
        return std::nullopt;
    const auto svg = IconTable::lucideSvg(entry->lucideId);
    if (!svg)
        return std::nullopt;
    return ResolvedIcon{*svg, entry->filled, LucideImageProvider::Fit::Ink};
}

std::optional<ResolvedIcon> resolve(const QString &kind, const QString &name)
{
    if (kind == QLatin1String("symbol"))
        return resolveSymbol(name);
    if (kind == QLatin1String("lucide")) {
        if (const auto svg = IconTable::lucideSvg(name))
            return ResolvedIcon{*svg, false, LucideImageProvider::Fit::Box};
    }
    return std::nullopt;
}

// The SVG split into its opening tag and its shapes, one element per line as Lucide writes them.
struct SvgParts
{
    QByteArray opening;
    QList<QByteArray> shapes;
};

SvgParts splitSvg(const QByteArray &svg)
{
    SvgParts parts;
    const qsizetype start = svg.indexOf("<svg");
    const qsizetype openingEnd = svg.indexOf('>', start);
    if (start < 0 || openingEnd < 0)
        return parts;
    parts.opening = svg.mid(start, openingEnd - start + 1);
    for (const QByteArray &line : svg.mid(openingEnd + 1).split('\n')) {
        const QByteArray shape = line.trimmed();
        if (shape.startsWith('<') && !shape.startsWith("</"))
            parts.shapes.append(shape);
    }
    return parts;
}

QByteArray document(const QByteArray &opening, const QList<QByteArray> &shapes)
{
    return opening + '\n' + shapes.join('\n') + "\n</svg>\n";
}

// Draws the part viewBox of the icon's 24-unit box (all of it when none) into bounds.
void paintSvg(QPainter &painter, const QByteArray &svg, const QRectF &bounds, std::optional<QRectF> viewBox)
{
    QSvgRenderer renderer(svg);
    if (viewBox)
        renderer.setViewBox(*viewBox);
    renderer.render(&painter, bounds);
}

// Strokes, or the first shape filled with the other strokes cut out, in black.
void paintIcon(QPainter &painter, const SvgParts &parts, const QByteArray &svg, bool filled, const QRectF &bounds,
               std::optional<QRectF> viewBox)
{
    if (filled && !parts.shapes.isEmpty()) {
        // The first shape is the body of the symbol: filled, its outline kept so that it has the
        // outer size of the stroked icon; the inner strokes are then cut out of it.
        QByteArray body = parts.shapes.first();
        body.insert(body.indexOf(' '), " fill=\"#000\"");
        paintSvg(painter, document(parts.opening, {body}), bounds, viewBox);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        paintSvg(painter, document(parts.opening, parts.shapes.mid(1)), bounds, viewBox);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        paintSvg(painter, svg, bounds, viewBox);
    }
}

constexpr qreal boxUnits = 24;

// The square of the 24-unit box centred on the icon's ink whose side is the ink's longer side:
// drawn into a square image, the ink spans it in its longer direction. Found on a drawing at ten
// pixels a unit, which places the edges of the ink to a tenth of a unit.
QRectF inkSquare(const SvgParts &parts, const QByteArray &svg, bool filled)
{
    constexpr int pixelsPerUnit = 10;
    const int side = int(boxUnits) * pixelsPerUnit;
    QImage ink(side, side, QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, parts, svg, filled, QRectF(0, 0, side, side), std::nullopt);
    }
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(ink.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return QRectF(0, 0, boxUnits, boxUnits);
    const QRectF inkPixels(QPointF(left, top), QPointF(right + 1, bottom + 1));
    const QRectF inkUnits(inkPixels.topLeft() / pixelsPerUnit, inkPixels.size() / pixelsPerUnit);
    const qreal longer = std::max(inkUnits.width(), inkUnits.height());
    QRectF square(0, 0, longer, longer);
    square.moveCenter(inkUnits.center());
    return square;
}
}

LucideImageProvider::LucideImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage LucideImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QSize imageSize = requestedSize.isValid() && !requestedSize.isEmpty()
                                ? requestedSize
                                : QSize(defaultIconSize, defaultIconSize);
    if (size)
        *size = imageSize;
    const auto request = parseRequest(id);
    const QColor color = request ? request->color : QColor(Qt::black);
    const qreal strokeWidth = request ? request->strokeWidth : 2;
    auto icon = request ? resolve(request->kind, request->name) : std::nullopt;
    if (!icon)
        icon = resolveSymbol(IconTable::fallbackSymbol());
    if (!icon)
        return QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
    return render(icon->svg, icon->filled, color, strokeWidth, imageSize, icon->fit);
}

QString LucideImageProvider::source(const QString &kind, const QString &name, const QColor &color, qreal strokeWidth)
{
    const QColor rgb = color.toRgb();
    const QString rgba = QStringLiteral("%1%2%3%4")
                             .arg(rgb.red(), 2, 16, QLatin1Char('0'))
                             .arg(rgb.green(), 2, 16, QLatin1Char('0'))
                             .arg(rgb.blue(), 2, 16, QLatin1Char('0'))
                             .arg(rgb.alpha(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("image://%1/%2/%3/%4/%5")
        .arg(QLatin1String(providerId), kind, name, rgba, QString::number(strokeWidth));
}

QImage LucideImageProvider::render(const QByteArray &svg, bool filled, const QColor &color, qreal strokeWidth,
                                   QSize size, Fit fit)
{
    QByteArray stroked = svg;
    stroked.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth) + '"');
    const SvgParts parts = splitSvg(stroked);
    const std::optional<QRectF> viewBox =
        fit == Fit::Ink ? std::optional<QRectF>(inkSquare(parts, stroked, filled)) : std::nullopt;

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    paintIcon(painter, parts, stroked, filled, bounds, viewBox);
    // Tint: whatever was drawn takes the colour, its coverage kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(bounds, color);
    return image;
}
