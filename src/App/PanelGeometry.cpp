#include "App/PanelGeometry.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace PanelGeometry {

namespace {

constexpr qreal pillThickness = 38;
constexpr qreal resizableMinimumHeight = 300;
constexpr qreal resizableMaximumHeight = 900;
// The expanded page without a fixed width, the only page that has none.
const QSizeF horizontalPageMinimum(320, resizableMinimumHeight);
const QSizeF horizontalPageMaximum(600, resizableMaximumHeight);
const QSizeF verticalPageMinimum(360, resizableMinimumHeight);
const QSizeF verticalPageMaximum(700, 500);
constexpr qreal offsetBelowTop = 60;
constexpr qreal minimumFittedWidth = 60;
constexpr qreal minimumFittedHeight = 38;

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QPointF centredIn(const QRectF &visible, QSizeF size, qreal y)
{
    return {visible.center().x() - size.width() / 2, y};
}

const ScreenFrames *mainOrFirst(const QList<ScreenFrames> &screens, std::optional<qsizetype> mainScreen)
{
    if (mainScreen && *mainScreen >= 0 && *mainScreen < screens.size())
        return &screens[*mainScreen];
    return screens.isEmpty() ? nullptr : &screens.first();
}

qreal areaOf(const QRectF &rect)
{
    return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

// How far apart a rectangle and a screen are: 0 where they touch or overlap.
qreal distanceBetween(const QRectF &rect, const QRectF &screen)
{
    // The gap between two spans of one axis.
    const auto gap = [](qreal start, qreal length, qreal otherStart, qreal otherLength) {
        return std::max({otherStart - (start + length), 0.0, start - (otherStart + otherLength)});
    };
    return std::hypot(gap(rect.left(), rect.width(), screen.left(), screen.width()),
                      gap(rect.top(), rect.height(), screen.top(), screen.height()));
}

// The screen that holds most of the frame, the first of equals; where it lies on none, the nearest.
const ScreenFrames *screenHoldingMostOf(const QRectF &frame, const QList<ScreenFrames> &screens)
{
    const ScreenFrames *best = nullptr;
    qreal bestArea = 0;
    for (const ScreenFrames &screen : screens) {
        const qreal area = areaOf(screen.frame.intersected(frame));
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (best)
        return best;
    const auto nearer = [&](const ScreenFrames &a, const ScreenFrames &b) {
        return distanceBetween(frame, a.frame) < distanceBetween(frame, b.frame);
    };
    const auto nearest = std::min_element(screens.begin(), screens.end(), nearer);
    return nearest == screens.end() ? nullptr : &*nearest;
}

} // namespace

std::optional<QSizeF> fixedSize(PillSize size, LayoutMode layout)
{
    switch (size) {
    case PillSize::expanded:
        return layout == LayoutMode::vertical ? QSizeF(500, 360) : QSizeF(380, 440);
    case PillSize::settings:
        return QSizeF(380, 565);
    case PillSize::exportView:
        return QSizeF(380, 500);
    case PillSize::renameSession:
        return QSizeF(380, 290);
    case PillSize::onboarding:
        return QSizeF(380, 480);
    case PillSize::collapsedIdle:
    case PillSize::expandedIdle:
    case PillSize::recordingMini:
        break;
    }
    return std::nullopt;
}

std::optional<QSizeF> pillSize(PillSize size, LayoutMode layout)
{
    const bool vertical = layout == LayoutMode::vertical;
    switch (size) {
    case PillSize::collapsedIdle:
        return vertical ? QSizeF(pillThickness, 68) : QSizeF(68, pillThickness);
    case PillSize::expandedIdle:
        return vertical ? QSizeF(pillThickness, 195) : QSizeF(195, pillThickness);
    case PillSize::recordingMini:
        return vertical ? QSizeF(pillThickness, 159) : QSizeF(216, pillThickness);
    default:
        return std::nullopt;
    }
}

qreal cornerRadius(PillSize size)
{
    return PillContentView::isPillSize(size) ? pillCornerRadius : pageCornerRadius;
}

SizeLimits sizeLimits(bool resizable, std::optional<qreal> fixedWidth, LayoutMode layout)
{
    if (!resizable) {
        const qreal largest = std::numeric_limits<qreal>::max();
        return {false, QSizeF(0, 0), QSizeF(largest, largest)};
    }
    if (fixedWidth)
        return {true, QSizeF(*fixedWidth, resizableMinimumHeight), QSizeF(*fixedWidth, resizableMaximumHeight)};
    if (layout == LayoutMode::vertical)
        return {true, verticalPageMinimum, verticalPageMaximum};
    return {true, horizontalPageMinimum, horizontalPageMaximum};
}

bool isSameSize(QSizeF current, QSizeF target)
{
    return std::abs(current.width() - target.width()) < 1 && std::abs(current.height() - target.height()) < 1;
}

QRectF frameBelow(QPointF topLeft, QSizeF size)
{
    return {QPointF(topLeft.x(), topLeft.y() - size.height()), size};
}

QPointF topLeftOf(const QRectF &frame)
{
    return {frame.left(), frame.top() + frame.height()};
}

QRectF keptOnScreen(const QRectF &frame, const QList<ScreenFrames> &screens)
{
    const ScreenFrames *screen = screenHoldingMostOf(frame, screens);
    if (!screen)
        return frame;
    // The left edge is applied after the right, and the top after the bottom: a frame larger than the
    // visible frame keeps its top-left corner, where the pill's place and a page's title bar are.
    const QRectF &visible = screen->visibleFrame;
    const qreal x = std::max(visible.left(), std::min(frame.left(), visible.left() + visible.width() - frame.width()));
    const qreal y = std::min(visible.top() + visible.height() - frame.height(), std::max(frame.top(), visible.top()));
    return {QPointF(x, y), frame.size()};
}

QSizeF fittedPillSize(QSizeF fitting, bool inInputMode, LayoutMode layout)
{
    if (!inInputMode && layout == LayoutMode::vertical)
        return {pillThickness, std::max(fitting.height(), minimumFittedWidth)};
    return {std::max(fitting.width(), minimumFittedWidth), std::max(fitting.height(), minimumFittedHeight)};
}

bool frameContains(const QRectF &frame, QPointF point)
{
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() && point.y() >= frame.top()
        && point.y() < frame.top() + frame.height();
}

std::optional<QPointF> savedPosition(const QVariant &stored, const QList<ScreenFrames> &screens)
{
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    const QVariant x = map.value(QStringLiteral("x"));
    const QVariant y = map.value(QStringLiteral("y"));
    if (!isNumber(x) || !isNumber(y))
        return std::nullopt;
    const QPointF origin(x.toDouble(), y.toDouble());
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
                                      [&](const ScreenFrames &screen) { return frameContains(screen.visibleFrame, origin); });
    return onScreen ? std::optional<QPointF>(origin) : std::nullopt;
}

QVariantMap storedPosition(QPointF origin)
{
    return {{QStringLiteral("x"), origin.x()}, {QStringLiteral("y"), origin.y()}};
}

QPointF defaultPosition(QSizeF size, const QList<ScreenFrames> &screens, std::optional<QPointF> mouse,
                        std::optional<qsizetype> mainScreen)
{
    const ScreenFrames *screen = nullptr;
    if (mouse) {
        auto underPointer = std::find_if(screens.begin(), screens.end(),
                                         [&](const ScreenFrames &candidate) { return frameContains(candidate.frame, *mouse); });
        if (underPointer != screens.end())
            screen = &*underPointer;
    }
    if (!screen)
        screen = mainOrFirst(screens, mainScreen);
    if (!screen)
        return fallbackPosition;
    const QRectF &visible = screen->visibleFrame;
    return centredIn(visible, size, visible.top() + visible.height() - size.height() - offsetBelowTop);
}

QPointF centeredPosition(QSizeF size, const QList<ScreenFrames> &screens, std::optional<qsizetype> mainScreen)
{
    const ScreenFrames *screen = mainOrFirst(screens, mainScreen);
    if (!screen)
        return fallbackPosition;
    const QRectF &visible = screen->visibleFrame;
    return centredIn(visible, size, visible.center().y() - size.height() / 2);
}

QRectF fromScreen(const QRectF &qtRect, const QRectF &primary)
{
    const qreal primaryBottom = primary.y() + primary.height();
    return {qtRect.x() - primary.x(), primaryBottom - qtRect.y() - qtRect.height(), qtRect.width(), qtRect.height()};
}

QRectF toScreen(const QRectF &panelRect, const QRectF &primary)
{
    const qreal primaryBottom = primary.y() + primary.height();
    return {panelRect.x() + primary.x(), primaryBottom - panelRect.y() - panelRect.height(), panelRect.width(),
            panelRect.height()};
}

QPointF pointFromScreen(QPointF qtPoint, const QRectF &primary)
{
    // The pointer stands on a pixel; it counts as that pixel's lower-left corner, so the top row of
    // a screen still lies inside it.
    return fromScreen(QRectF(qtPoint, QSizeF(1, 1)), primary).topLeft();
}

} // namespace PanelGeometry
