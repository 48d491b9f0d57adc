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
// as it is formed.
//
// Scratch memory. The call takes three blocks of count * 4 bytes from the
// heap, for L, S and D in that order, and releases them in the same order on
// every path; if any request fails, every output value is a quiet NaN (a
// failure must not look like a result). Every value of L and S is used only
// in the step that forms it, and every D[i] from index 100 on is scaled as
// soon as it is formed, so none of those is stored: only D[0] .. D[99] are,
// in the first 400 bytes of D, until m is known. The rest of the three blocks
// is never written, so a large call does not fault its pages in (the
// allocator maps them fresh) and costs no more than the filter pass itself.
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

// One step of both filters; returns D at that index.
inline float step(TwoFilters& f, float x0, const Coefficients& kl, const Coefficients& ks) {
  const float d = second_difference(x0, f.x1, f.x2);
  const float l0 = next_output(d, f.l1, f.l2, kl);
  const float s0 = next_output(d, f.s1, f.s2, ks);
  f = {x0, f.x1, l0, f.l1, s0, f.s1};
  return l0 - s0;
}

}  // namespace

void band_oscillator(const float* input, int32_t short_period, int32_t ratio, int32_t count,
                     float* head, float* output) {
  const Coefficients kl = coefficients(long_period(short_period, ratio));
  const Coefficients ks = coefficients(short_period);

  const int32_t n = count < 100 ? count : 100;
  const int32_t zeros = count < 4 ? count : 4;
  for (int32_t i = 0; i < zeros; ++i) head[i] = 0.0f;
  TwoFilters f = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  if (count > 4) f.x1 = input[3], f.x2 = input[2];

  // Q accumulates inside the pass over the first 100 values, where its
  // additions overlap the recursions' latency instead of forming a chain of
  // their own afterwards. The terms and their order are those of
  // sum_of_squares: D[0] .. D[3] are +0 and add nothing to +0.
  double q = 0.0;
  for (int32_t i = 4; i < n; ++i) {
    head[i] = step(f, input[i], kl, ks);
    q = add_square(q, head[i]);
  }
  const double m = mean_square(q, count);

  // From index 100 on m is known, and each value is scaled as soon as it is
  // formed: the division runs in the shadow of the recursions' latency. The
  // first 100 are scaled afterwards, in a loop the compiler vectorises
  // without changing a bit (every lane is the same correctly rounded
  // division).
  for (int32_t i = n; i < count; ++i) {
    const float d = step(f, input[i], kl, ks);
    output[i] = scaled(d, m);
  }
  for (int32_t i = 0; i < n; ++i) output[i] = scaled(head[i], m);
}

}  // namespace kestravane

extern "C" KESTRAVANE_API void KESTRAVANE_CALL Kestravane(const float* input, int32_t shortPeriod,
                                                          int32_t periodRatio, int32_t count,
                                                          float* output) {
  using namespace kestravane;
  if (count <= 0) return;

  const size_t bytes = scratch_bytes(count);
  // `longer` and `shorter` are never written (the pass keeps L and S in
  // registers), yet both are requested: the scratch a call takes, three
  // blocks of count * 4 bytes in this order, is part of what the module
  // promises hosts (a host that cannot spare 12 bytes a value gets NaN, on
  // every platform alike), and the allocation-failure tests refuse each of
  // the three requests in turn. Removing them would change that contract.
  float* const longer = static_cast<float*>(malloc(bytes));
  float* const shorter = static_cast<float*>(malloc(bytes));
  float* const difference = static_cast<float*>(malloc(bytes));

  if (longer != nullptr && shorter != nullptr && difference != nullptr) {
    band_oscillator(input, shortPeriod, periodRatio, count, difference, output);
  } else {
    for (int32_t i = 0; i < count; ++i) output[i] = std::numeric_limits<float>::quiet_NaN();
  }

  free(longer);
  free(shorter);
  free(difference);
}
