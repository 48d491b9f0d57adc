// The band oscillator and the pieces of it that stand on their own.
#ifndef KESTRAVANE_OSCILLATOR_H
#define KESTRAVANE_OSCILLATOR_H

#include <stddef.h>
#include <stdint.h>

#include "high_pass.h"

namespace kestravane {

// The long period shortPeriod * ratio, formed in 64 bits (no signed overflow)
// and clamped to the int32 range.
static inline int32_t long_period(int32_t short_period, int32_t ratio) {
  const int64_t p = static_cast<int64_t>(short_period) * ratio;
  if (p > INT32_MAX) return INT32_MAX;
  if (p < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(p);
}

// count * 4 bytes, or SIZE_MAX when that does not fit in size_t (a negative
// count, or 2^30 or more on a 32-bit size_t), so that the request fails
// instead of returning a block that is too small.
static inline size_t scratch_bytes(int32_t count) {
  if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(float)) return SIZE_MAX;
  return static_cast<size_t>(count) * sizeof(float);
}

// Q: the single-precision squares of D[0] .. D[n-1], n = min(count, 100),
// each widened and added in order in double precision. Rounding each square
// to single before widening is part of the result. (Like the filter's steps,
// these are written once for a value and for lanes of values.)
template <class F, class W>
static inline W add_square(W q, F d) {
  const F square = d * d;
  return q + convert<W>(square);
}

static inline double sum_of_squares(const float* difference, int32_t count) {
  const int32_t n = count < 100 ? count : 100;
  double q = 0.0;
  for (int32_t i = 0; i < n; ++i) q = add_square(q, difference[i]);
  return q;
}

// m: the mean square Q / n, or 1 when Q is zero. Q / n of a positive Q is
// never zero in double, so m is never zero; a NaN or infinite Q passes on.
template <class W>
static inline W mean_square(W q, int32_t count) {
  const double n = count < 100 ? count : 100;
  return q == 0.0 ? W{} + 1.0 : q / n;
}

// One output value: D[i] widened, divided by m (a true division, m not
// rounded to single), rounded once to single.
template <class F, class W>
static inline F scaled(F d, W m) {
  return convert<F>(convert<W>(d) / m);
}

// The oscillator of count > 0 values; `head` receives D[0] .. D[n-1],
// n = min(count, 100), on the way (see oscillator.cpp).
void band_oscillator(const float* input, int32_t short_period, int32_t ratio, int32_t count,
                     float* head, float* output);

}  // namespace kestravane

#endif
