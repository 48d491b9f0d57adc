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
// all. The export's contract keeps input and output apart; the loop itself
// reads input[i] before it writes output[i] and never again.
//
// The steps are written once, for a single value (float and double) and for
// lanes of values (compiler vectors of floats and of doubles of the same
// length), so that every lane of a vectorised filter does exactly the scalar
// arithmetic: the same operations, in the same order, rounded the same way.
// They are static: every translation unit has its own copies, so the copies
// compiled for one instruction set (the vector kernels) are never linked in
// place of another's.
#ifndef KESTRAVANE_HIGH_PASS_H
#define KESTRAVANE_HIGH_PASS_H

#include <stdint.h>

#include <type_traits>

#include "coefficients.h"

namespace kestravane {

// A value converted to another precision (float to double exactly, double to
// float rounded once); lanes are converted lane by lane.
template <class To, class From>
static inline To convert(From x) {
  if constexpr (std::is_arithmetic_v<From>) {
    return static_cast<To>(x);
  } else {
    return __builtin_convertvector(x, To);
  }
}

// The second difference, in single precision and in this grouping:
// (x0 - 2 x1) + x2 is not x0 + x2 - 2 x1 in floating point.
template <class F>
static inline F second_difference(F x0, F x1, F x2) {
  return (x0 - (x1 + x1)) + x2;
}

// One step of the recursion: the next output from the second difference and
// the two previous outputs as stored, with the weights G, A and B. The
// widenings are exact; the two additions go left to right and the result is
// rounded once. The previous outputs may be passed already widened (Y the
// wide type), which is the same value.
template <class F, class Y, class W>
static inline F recursion_step(F d, Y y1, Y y2, W gain, W previous, W before) {
  const W w = (convert<W>(d) * gain + convert<W>(y1) * previous) + convert<W>(y2) * before;
  return convert<F>(w);
}

static inline float next_output(float d, float y1, float y2, const Coefficients& k) {
  return recursion_step(d, y1, y2, k.difference_gain, k.previous_weight, k.before_weight);
}

static inline void high_pass(const float* input, const Coefficients& k, int32_t count, float* output) {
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
