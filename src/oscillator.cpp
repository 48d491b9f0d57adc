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
// are bit for bit what two separate passes give. The pass also takes Q over
// the first 100 differences and, once m is known, scales every later value
// as it is formed; the first 100 are scaled at the end, in a loop the
// compiler vectorises without changing a bit (every lane is the same
// correctly rounded division). See band_oscillator.
//
// L, S and D are taken from the heap in that order, count * 4 bytes each,
// and released in the same order on every path. If any request fails, every
// output value is a quiet NaN: a failure must not look like a result.
//
// Each input value is read before the output value of the same index is
// written, and never again, so output may be the same array as input.
#include <limits>
#include <stdlib.h>

#include "high_pass.h"
#include "kestravane.h"
#include "oscillator.h"

namespace kestravane {
namespace {

// The state of both recursions: the last two inputs and each filter's last
// two outputs.
struct TwoFilters {
  float x1, x2, l1, l2, s1, s2;
};

// One step of both filters at index i; returns D[i].
inline float step(TwoFilters& f, float x0, const Coefficients& kl, const Coefficients& ks,
                  float* longer, float* shorter, float* difference, int32_t i) {
  const float d = second_difference(x0, f.x1, f.x2);
  const float l0 = next_output(d, f.l1, f.l2, kl);
  const float s0 = next_output(d, f.s1, f.s2, ks);
  longer[i] = l0;
  shorter[i] = s0;
  difference[i] = l0 - s0;
  f = {x0, f.x1, l0, f.l1, s0, f.s1};
  return l0 - s0;
}

}  // namespace

void band_oscillator(const float* input, int32_t short_period, int32_t ratio, int32_t count,
                     float* longer, float* shorter, float* difference, float* output) {
  const Coefficients kl = coefficients(long_period(short_period, ratio));
  const Coefficients ks = coefficients(short_period);

  const int32_t zeros = count < 4 ? count : 4;
  for (int32_t i = 0; i < zeros; ++i) longer[i] = shorter[i] = difference[i] = 0.0f;
  TwoFilters f = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  if (count > 4) f.x1 = input[3], f.x2 = input[2];

  // Q accumulates inside the pass over the first 100 values, where its
  // additions overlap the recursions' latency instead of forming a chain of
  // their own afterwards. The terms and their order are those of
  // sum_of_squares: D[0] .. D[3] are +0 and add nothing to +0.
  const int32_t head = count < 100 ? count : 100;
  double q = 0.0;
  for (int32_t i = 4; i < head; ++i) {
    q = add_square(q, step(f, input[i], kl, ks, longer, shorter, difference, i));
  }
  const double m = mean_square(q, count);

  // From index 100 on m is known, and each value is scaled as soon as it is
  // formed: the division then runs in the shadow of the recursions' latency
  // rather than in a pass of its own. input[i] is read before output[i] is
  // written and never again, so output may still be the input array.
  for (int32_t i = head; i < count; ++i) {
    const float d = step(f, input[i], kl, ks, longer, shorter, difference, i);
    output[i] = static_cast<float>(static_cast<double>(d) / m);
  }
  for (int32_t i = 0; i < head; ++i)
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
