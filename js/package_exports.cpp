// The package's own exports, beside the module's and the series library's.
//
// kestravane_oscillator_series(input, short_period, ratio, count, output)
//   writes what Kestravane writes, for settings the package has checked
//   (both periods and their product from 1 to 2^31 - 1), with the same
//   arithmetic (band_oscillator) but without Kestravane's scratch of
//   12 bytes a value: its first 100 differences are kept on the stack. The
//   export's contract is NaN everywhere when that scratch cannot be had,
//   which a script could not tell from a result; here a series needs only
//   its input and output, which the package allocates and checks itself.
//
// kestravane_high_pass_stream_size(), kestravane_oscillator_stream_size()
//   the sizes of the stream states, which the package allocates in the
//   module's memory and copies whole to clone a stream.
//
// kestravane_lanes()
//   how many series the series library runs side by side, so that the
//   package can hand it series in whole groups.
#include "kernels.h"
#include "kestravane_series.h"
#include "oscillator.h"

#define PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

PACKAGE_EXPORT void kestravane_oscillator_series(const float* input, int32_t short_period, int32_t ratio,
                                                 int32_t count, float* output) {
  if (count <= 0) return;
  float head[100];
  kestravane::band_oscillator(input, short_period, ratio, count, head, output);
}

PACKAGE_EXPORT int32_t kestravane_high_pass_stream_size() {
  return static_cast<int32_t>(sizeof(kestravane_high_pass_stream));
}

PACKAGE_EXPORT int32_t kestravane_oscillator_stream_size() {
  return static_cast<int32_t>(sizeof(kestravane_oscillator_stream));
}

PACKAGE_EXPORT int32_t kestravane_lanes() {
  return kestravane::series::kernels_for(kestravane::series::best_instruction_set())->lanes;
}
