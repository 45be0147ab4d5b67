#pragma once

#include <QObject>

// The frame that the settings and export pages share. Stateless; any thread.
class PageFrameRules : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The opacity of the fade over the bottom of a page's scroll area, from the visible height of
    // the area and the bottom edge of its content in the area's own coordinates (0 at the top of
    // the visible part, growing downwards; +infinity before the content reported it): fully shown
    // while 60 points or more of content lie below the visible part, thinning out over the last
    // 60, gone once the end is visible; 0 while the height is not measured yet.
    Q_INVOKABLE qreal fadeOpacity(qreal scrollFrameHeight, qreal sentinelBottomY) const;

    static constexpr qreal fadeDistance = 60;
};
