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

inline void high_pass(const float* input, const Coefficients& k, int32_t count,
                      float* output) {
  const int32_t zeros = count < 4 ? count : 4;
  for (int32_t i = 0; i < zeros; ++i) output[i] = 0.0f;
  if (count <= 4) return;

  const double a = k.previous_weight;
  const double b = k.before_weight;
  const double g = k.difference_gain;
  float x2 = input[2], x1 = input[3];
  float y2 = 0.0f, y1 = 0.0f;
  for (int32_t i = 4; i < count; ++i) {
    const float x0 = input[i];
    const float second_difference = (x0 - (x1 + x1)) + x2;
    const double w = (static_cast<double>(second_difference) * g +
                      static_cast<double>(y1) * a) +
                     static_cast<double>(y2) * b;
    const float y0 = static_cast<float>(w);
    output[i] = y0;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
  }
}

}  // namespace kestravane

#endif
