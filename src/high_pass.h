// The two-pole high-pass recursion over a series.
//
//   y[i] = +0                                           for i < 4
//   d    = (x[i] - (x[i-1] + x[i-1])) + x[i-2]          single precision,
//                                                       rounded per operation
//   w    = ((d * G) + (y[i-1] * A)) + (y[i-2] * B)      double precision,
//                                                       left to right
//   y[i] = w rounded to single                          for i >= 4
//
// The state is the last two outputs as stored (single precision) and the last
// two inputs; both are carried in locals, so no element is read twice and
// input[0], input[1] are never read. With count <= 4 the input is not read at
// all. Input and output must not overlap.
#ifndef KESTRAVANE_HIGH_PASS_H
#define KESTRAVANE_HIGH_PASS_H

#include <stdint.h>

#include "coefficients.h"

namespace kestravane {

// The second difference, in single precision and in this grouping:
// (x0 - 2 x1) + x2 is not x0 + x2 - 2 x1 in floating point.
inline float second_difference(float x0, float x1, float x2) { return (x0 - (x1 + x1)) + x2; }

// One step of the recursion: the next output from the second difference and
// the two previous outputs as stored. The widenings are exact; the two
// additions go left to right and the result is rounded once.
inline float next_output(float d, float y1, float y2, const Coefficients& k) {
  const double w = (static_cast<double>(d) * k.difference_gain +
                    static_cast<double>(y1) * k.previous_weight) +
                   static_cast<double>(y2) * k.before_weight;
  return static_cast<float>(w);
}

inline void high_pass(const float* input, const Coefficients& k, int32_t count, float* output) {
  const int32_t zeros = count < 4 ? count : 4;
  for (int32_t i = 0; i < zeros; ++i) output[i] = 0.0f;
  if (count <= 4) return;

  float x2 = input[2], x1 = input[3];
  float y2 = 0.0f, y1 = 0.0f;
  for (int32_t i = 4; i < count; ++i) {
    const float x0 = input[i];
    const float y0 = next_output(second_difference(x0, x1, x2), y1, y2, k);
    output[i] = y0;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
  }
}

}  // namespace kestravane

#endif
