// The exported high-pass filter.
#include "high_pass.h"

#include "kestravane.h"

extern "C" KESTRAVANE_API void KESTRAVANE_CALL HighPass(const float* input, int32_t period,
                                                        int32_t count, float* output) {
  // A zero or negative count leaves output untouched.
  if (count <= 0) return;
  // Period 0 yields NaN weights, so output[4] onward is NaN after four zeros.
  kestravane::high_pass(input, kestravane::coefficients(period), count, output);
}
