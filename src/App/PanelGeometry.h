#pragma once

#include "Models/LayoutMode.h"
#include "Models/Pill/PillSize.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <optional>

// The floating panel's sizes, corner radii and positions, as pure functions. Points and rectangles
// here are in the panel's own screen coordinates: the origin at the lower-left corner of the
// primary screen and y growing upwards, so that "keep the top edge" and "60 points below the top"
// read as they are meant. Only fromScreen() and toScreen() meet Qt's top-left coordinates.
namespace PanelGeometry {

using PillContentView::PillSize;

// One screen: its whole frame and the part that panels and docks leave free.
struct ScreenFrames
{
    QRectF frame;
    QRectF visibleFrame;
};

// The minimum and maximum size of the panel, and whether the user may resize it at all.
struct SizeLimits
{
    bool resizable = false;
    QSizeF minimum;
    QSizeF maximum;
};

// Panel size while the note field of the recording pill is open, before it is measured.
inline const QSizeF inputModeBaseSize(280, 76);
inline constexpr qreal pillCornerRadius = 10;
inline constexpr qreal pageCornerRadius = 14;
// Where the panel goes when there is no screen at all.
inline const QPointF fallbackPosition(100, 100);

// The size of the five fixed pages (expanded, settings, export, renameSession, onboarding); nothing
// for the three pill sizes.
std::optional<QSizeF> fixedSize(PillSize size, LayoutMode layout);

// The size of the three pill sizes outside note input; nothing for the fixed pages.
std::optional<QSizeF> pillSize(PillSize size, LayoutMode layout);

// 10 for the pill sizes, 14 for every page.
qreal cornerRadius(PillSize size);

// Resizable: at the fixed width and 300 to 900 high; without one, the expanded page's limits: 320
// to 600 wide and 300 to 900 high in the horizontal layout, 360 to 700 wide and 300 to 500 high in
// the vertical one, whose toolbar runs down the side. Not resizable: no limits at all.
SizeLimits sizeLimits(bool resizable, std::optional<qreal> fixedWidth, LayoutMode layout);

// Both sides within one point of each other: a resize to it changes nothing.
bool isSameSize(QSizeF current, QSizeF target);

// The frame of the given size whose top-left corner is at topLeft: a panel that changes its size
// keeps its top edge.
QRectF frameBelow(QPointF topLeft, QSizeF size);
// The top-left corner of a frame, as frameBelow takes it.
QPointF topLeftOf(const QRectF &frame);

// Any frame the panel takes, the pill's forms and every page alike: moved in from whichever edge it
// crosses, just enough to lie wholly within the visible frame of the screen that holds most of it,
// or, where it lies on no screen, of the nearest one; where it is larger than that visible frame,
// with its top-left corner on it. Unmoved without screens.
QRectF keptOnScreen(const QRectF &frame, const QList<ScreenFrames> &screens);

// The size the pill takes in note input from the root view's fitting size: in input mode at least
// 60 wide and 38 high; input mode just ended: in the vertical layout 38 wide and at least 60 high,
// else as in input mode.
QSizeF fittedPillSize(QSizeF fitting, bool inInputMode, LayoutMode layout);

// The stored "panelPosition" (a map with the numbers "x" and "y"), when it lies inside the visible
// frame of one of the screens (left and lower edges included, right and upper edges excluded).
std::optional<QPointF> savedPosition(const QVariant &stored, const QList<ScreenFrames> &screens);

// The stored form of a panel origin.
QVariantMap storedPosition(QPointF origin);

// Centred 60 points below the top of the visible frame of the first screen that holds the mouse
// pointer, else of the main screen; (100, 100) without screens.
QPointF defaultPosition(QSizeF size, const QList<ScreenFrames> &screens, std::optional<QPointF> mouse,
                        std::optional<qsizetype> mainScreen);

// Centred on the visible frame of the main screen, else of the first screen; (100, 100) without
// screens.
QPointF centeredPosition(QSizeF size, const QList<ScreenFrames> &screens, std::optional<qsizetype> mainScreen);

// Contains in the lower-left sense: left and lower edges in, right and upper edges out.
bool frameContains(const QRectF &frame, QPointF point);

// Between Qt's screen coordinates (origin top-left of the virtual desktop, y down) and the panel's
// (origin lower-left of the primary screen, y up). primary is the primary screen's geometry in Qt's
// coordinates.
QRectF fromScreen(const QRectF &qtRect, const QRectF &primary);
QRectF toScreen(const QRectF &panelRect, const QRectF &primary);
// The pointer's position: the lower-left corner of the pixel it stands on.
QPointF pointFromScreen(QPointF qtPoint, const QRectF &primary);

} // namespace PanelGeometry
