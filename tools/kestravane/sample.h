// The built-in sample series, for a first look without data of one's own.
#ifndef KESTRAVANE_TOOL_SAMPLE_H
#define KESTRAVANE_TOOL_SAMPLE_H

#include "reader.h"

namespace kestravane::tool {

// 1000 daily closes: a slow trend, cycles of 60 and 17 days and noise, from a
// fixed integer generator, so the series is the same on every platform.
Series sample_series();

}  // namespace kestravane::tool

#endif
