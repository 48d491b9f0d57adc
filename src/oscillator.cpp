// The exported band oscillator.
//
//   P    = shortPeriod * periodRatio, formed in 64 bits and clamped to the
//          int32 range (the longest representable period stands in for one
//          that does not fit)
//   L, S = the high-pass filter of the input at P and at shortPeriod
//   D[i] = L[i] - S[i]                                     single precision
//   n    = min(count, 100)
//   Q    = sum over i < n, in order, of double(D[i] * D[i])  (square rounded
//          to single, then widened and added in double)
//   m    = 1 if Q == 0, else Q / n                          double
//   y[i] = double(D[i]) / m rounded to single               a true division
//
// With count >= 100 the normaliser is the mean square of D[0] .. D[99]; a
// shorter series uses the differences it has. No square root is taken: m is
// the mean square.
//
// L, S and D are taken from the heap in that order, count * 4 bytes each
// (a size that cannot wrap: anything that does not fit becomes SIZE_MAX, so
// the request fails rather than return a short block), and released in the
// same order on every path. If any request fails, every output value is a
// quiet NaN: a failure must not look like a result.
//
// The input is read only by the two filter passes and the output written only
// after them, so output may be the same array as input.
#include <limits>
#include <stdlib.h>

#include "high_pass.h"
#include "oscillator.h"
#include "kestravane.h"

extern "C" KESTRAVANE_API void KESTRAVANE_CALL Kestravane(const float* input, int32_t shortPeriod,
                                                          int32_t periodRatio, int32_t count,
                                                          float* output) {
  using namespace kestravane;
  if (count <= 0) return;

  const size_t bytes = scratch_bytes(count);
  float* const longer = static_cast<float*>(malloc(bytes));
  float* const shorter = static_cast<float*>(malloc(bytes));
  float* const difference = static_cast<float*>(malloc(bytes));

  if (longer != nullptr && shorter != nullptr && difference != nullptr) {
    high_pass(input, coefficients(long_period(shortPeriod, periodRatio)), count, longer);
    high_pass(input, coefficients(shortPeriod), count, shorter);
    for (int32_t i = 0; i < count; ++i) difference[i] = longer[i] - shorter[i];
    const double m = mean_square(sum_of_squares(difference, count), count);
    for (int32_t i = 0; i < count; ++i)
      output[i] = static_cast<float>(static_cast<double>(difference[i]) / m);
  } else {
    for (int32_t i = 0; i < count; ++i) output[i] = std::numeric_limits<float>::quiet_NaN();
  }

  free(longer);
  free(shorter);
  free(difference);
}
