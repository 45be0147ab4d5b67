#pragma once

#include "Models/Pill/PillFlags.h"

// What the pill's router reads and writes of the application state. Main thread only.
class PillStateAccess
{
public:
    virtual ~PillStateAccess() = default;

    virtual PillFlags flags() const = 0;
    virtual void setPillExpanded(bool expanded) = 0;
    virtual void completeOnboarding() = 0;
};
