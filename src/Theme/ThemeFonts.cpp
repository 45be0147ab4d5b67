#include "Theme/ThemeFonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
// The DPI Qt itself converts point sizes with when it draws text.
qreal logicalDpi()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInchY());
    }
    return 96;
}

constexpr qreal pointsPerInch = 72;
}

QFont systemFont(qreal size, int weight, FontDesign design)
{
    QFont font;
    const QString family = design == FontDesign::monospaced ? QStringLiteral("JetBrains Mono")
                                                            : QStringLiteral("Inter");
    font.setFamilies({family, QStringLiteral("Noto Sans CJK SC")});
    if (design == FontDesign::monospaced)
        font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(size * pointsPerInch / logicalDpi());
    font.setWeight(QFont::Weight(weight));
    return font;
}

qreal fontPixelSize(const QFont &font)
{
    return font.pointSizeF() * logicalDpi() / pointsPerInch;
}

namespace NamedFonts {
QFont body()
{
    return systemFont(13.5);
}

QFont timestamp()
{
    return systemFont(11, QFont::Normal, FontDesign::monospaced);
}

QFont timer()
{
    return systemFont(13, QFont::Medium, FontDesign::monospaced);
}

QFont streamBody()
{
    return systemFont(13.5);
}

QFont streamNote()
{
    return systemFont(13.5, QFont::Medium);
}

QFont heading()
{
    return systemFont(15, QFont::DemiBold);
}

QFont sectionLabel()
{
    return systemFont(11, QFont::DemiBold);
}
}
