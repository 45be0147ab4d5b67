#include "Models/Pages/PageFrameRules.h"

#include <algorithm>
#include <cmath>

qreal PageFrameRules::fadeOpacity(qreal scrollFrameHeight, qreal sentinelBottomY) const
{
    if (!(scrollFrameHeight > 0))
        return 0;
    const qreal below = (sentinelBottomY - scrollFrameHeight) / fadeDistance;
    if (std::isnan(below) || below <= 0)
        return 0;
    return std::min<qreal>(below, 1);
}
