// The built-in sample series, for a first look without data of one's own.
#ifndef KESTRAVANE_TEXT_SAMPLE_H
#define KESTRAVANE_TEXT_SAMPLE_H

#include "reader.h"

namespace kestravane::tool {

// 1000 daily closes: a slow trend, cycles of 60 and 17 days and noise, from a
// fixed integer generator, so the series is the same on every platform.
// Feeds its rows to `sink` (keyed by day number); false if the sink stopped.
bool feed_sample(RowSink& sink);

constexpr int sample_size = 1000;

}  // namespace kestravane::tool

#endif
