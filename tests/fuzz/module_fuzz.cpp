// Fuzz target: both exports on any settings and any float bit patterns.
//
// Input bytes: [export selector][period or short period: 4][ratio: 4]
// [prefix length: 2][values: 4 each]. The arrays are sized exactly to the
// count, so AddressSanitizer sees any access past them. Checked, bit for bit
// (NaN as NaN):
//   - the export against the plain reference recurrence;
//   - the oscillator in place against the oscillator into a second array;
//   - a prefix of the series gives the same first outputs (the filter at any
//     length, the oscillator from 100 values on).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kestravane.h"
#include "same_bits.h"
#include "reference.h"

namespace {

int32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

int32_t clamped_product(int32_t a, int32_t b) {
  const long long p = static_cast<long long>(a) * b;
  return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  const bool oscillator = data[0] & 1;
  const int32_t period = read32(data + 1);
  const int32_t ratio = read32(data + 5);
  const size_t prefix_wanted = static_cast<size_t>(data[9]) | static_cast<size_t>(data[10]) << 8;
  const size_t count = (size - 11) / 4;
  std::vector<float> x(count);
  if (count) std::memcpy(x.data(), data + 11, count * 4);
  const auto n = static_cast<int32_t>(count);

  // Exactly sized heap arrays; a null pointer for an empty series.
  float* input = count ? static_cast<float*>(std::malloc(count * 4)) : nullptr;
  float* output = count ? static_cast<float*>(std::malloc(count * 4)) : nullptr;
  if (count) std::memcpy(input, x.data(), count * 4);

  if (!oscillator) {
    HighPass(input, period, n, output);
    const std::vector<float> want = kestravane::test::reference_high_pass(x, period);
    expect_same(output, want.data(), count);
    const size_t prefix = count ? prefix_wanted % (count + 1) : 0;
    float* shorter = prefix ? static_cast<float*>(std::malloc(prefix * 4)) : nullptr;
    HighPass(input, period, static_cast<int32_t>(prefix), shorter);
    expect_same(shorter, output, prefix);
    std::free(shorter);
  } else {
    Kestravane(input, period, ratio, n, output);
    const std::vector<float> want =
        kestravane::test::reference_oscillator(x, clamped_product(period, ratio), period);
    expect_same(output, want.data(), count);
    Kestravane(input, period, ratio, n, input);  // in place
    expect_same(input, output, count);
    if (count > 100) {
      std::memcpy(input, x.data(), count * 4);
      const size_t prefix = 100 + prefix_wanted % (count - 99);
      float* shorter = static_cast<float*>(std::malloc(prefix * 4));
      Kestravane(input, period, ratio, static_cast<int32_t>(prefix), shorter);
      expect_same(shorter, output, prefix);
      std::free(shorter);
    }
  }
  std::free(input);
  std::free(output);
  return 0;
}
