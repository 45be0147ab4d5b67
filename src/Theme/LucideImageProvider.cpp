#include "Theme/LucideImageProvider.h"

#include "Theme/IconTable.h"

#include <QPainter>
#include <QSvgRenderer>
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
};

std::optional<ResolvedIcon> resolveSymbol(const QString &name)
{
    const auto entry = IconTable::shared().symbol(name);
    if (!entry)
        return std::nullopt;
    const auto svg = IconTable::lucideSvg(entry->lucideId);
    if (!svg)
        return std::nullopt;
    return ResolvedIcon{*svg, entry->filled};
}

std::optional<ResolvedIcon> resolve(const QString &kind, const QString &name)
{
    if (kind == QLatin1String("symbol"))
        return resolveSymbol(name);
    if (kind == QLatin1String("lucide")) {
        if (const auto svg = IconTable::lucideSvg(name))
            return ResolvedIcon{*svg, false};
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

void paintSvg(QPainter &painter, const QByteArray &svg, const QRectF &bounds)
{
    QSvgRenderer renderer(svg);
    renderer.render(&painter, bounds);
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
    return render(icon->svg, icon->filled, color, strokeWidth, imageSize);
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
                                   QSize size)
{
    QByteArray stroked = svg;
    stroked.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(strokeWidth) + '"');

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(size));

    const SvgParts parts = splitSvg(stroked);
    if (filled && !parts.shapes.isEmpty()) {
        // The first shape is the body of the symbol: filled, its outline kept so that it has the
        // outer size of the stroked icon; the inner strokes are then cut out of it.
        QByteArray body = parts.shapes.first();
        body.insert(body.indexOf(' '), " fill=\"#000\"");
        paintSvg(painter, document(parts.opening, {body}), bounds);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        paintSvg(painter, document(parts.opening, parts.shapes.mid(1)), bounds);
    } else {
        paintSvg(painter, stroked, bounds);
    }
    // Tint: whatever was drawn takes the colour, its coverage kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(bounds, color);
    return image;
}
