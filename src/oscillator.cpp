// The band oscillator.
//
//   P    = shortPeriod * periodRatio, formed in 64 bits and clamped to the
//          int32 range (the longest representable period stands in for one
//          that does not fit)
//   L, S = the high-pass filter of the input at P and at shortPeriod
//   D[i] = L[i] - S[i]                                       single precision
//   m    = the mean square of D[0] .. D[n-1], n = min(count, 100), or 1
//          (see oscillator.h)
//   y[i] = double(D[i]) / m rounded to single                a true division
//
// Both filters read the same input, so one pass computes the shared second
// difference once and runs the two recursions side by side: they are
// independent chains, and a core overlaps them, so the pass costs little more
// than one filter. Each step is the filter's own (next_output), so L and S
// are bit for bit what two separate passes give. The scaling pass is a plain
// loop of widen, divide, narrow that the compiler vectorises without changing
// a bit (every lane is the same correctly rounded division).
//
// L, S and D are taken from the heap in that order, count * 4 bytes each,
// and released in the same order on every path. If any request fails, every
// output value is a quiet NaN: a failure must not look like a result.
//
// The input is read only by the filter pass and the output written only
// after it, so output may be the same array as input.
#include <limits>
#include <stdlib.h>

#include "high_pass.h"
#include "kestravane.h"
#include "oscillator.h"

namespace kestravane {

void band_oscillator(const float* input, int32_t short_period, int32_t ratio, int32_t count,
                     float* longer, float* shorter, float* difference, float* output) {
  const Coefficients kl = coefficients(long_period(short_period, ratio));
  const Coefficients ks = coefficients(short_period);

  const int32_t zeros = count < 4 ? count : 4;
  for (int32_t i = 0; i < zeros; ++i) longer[i] = shorter[i] = difference[i] = 0.0f;
  if (count > 4) {
    float x2 = input[2], x1 = input[3];
    float l2 = 0.0f, l1 = 0.0f, s2 = 0.0f, s1 = 0.0f;
    for (int32_t i = 4; i < count; ++i) {
      const float x0 = input[i];
      const float d = second_difference(x0, x1, x2);
      const float l0 = next_output(d, l1, l2, kl);
      const float s0 = next_output(d, s1, s2, ks);
      longer[i] = l0;
      shorter[i] = s0;
      difference[i] = l0 - s0;
      x2 = x1;
      x1 = x0;
      l2 = l1;
      l1 = l0;
      s2 = s1;
      s1 = s0;
    }
  }

  const double m = mean_square(sum_of_squares(difference, count), count);
  for (int32_t i = 0; i < count; ++i)
    output[i] = static_cast<float>(static_cast<double>(difference[i]) / m);
}

}  // namespace kestravane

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
    band_oscillator(input, shortPeriod, periodRatio, count, longer, shorter, difference, output);
  } else {
    for (int32_t i = 0; i < count; ++i) output[i] = std::numeric_limits<float>::quiet_NaN();
  }

  free(longer);
  free(shorter);
  free(difference);
}
