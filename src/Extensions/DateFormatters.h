#pragma once

#include "Extensions/Iso8601Formatter.h"
#include "Extensions/PatternDateFormatter.h"

// The three shared formatters, each made once on first use (also when first used from two threads).

// Event timestamps: "2026-03-05T14:30:45Z".
const Iso8601Formatter &iso8601Formatter();
// Times shown to the user: "2:30 PM" in the user's locale.
const PatternDateFormatter &displayTimestampFormatter();
// The date in session folder names: "2026-03-05_143045", whatever the user's locale.
const PatternDateFormatter &sessionDateFormatter();
