// Bit-for-bit comparison for the fuzz targets (NaN as NaN; payloads are not
// fixed). A mismatch aborts, which libFuzzer reports with the input.
#ifndef KESTRAVANE_FUZZ_SAME_BITS_H
#define KESTRAVANE_FUZZ_SAME_BITS_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool same(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y || (std::isnan(a) && std::isnan(b));
}

inline void expect_same(const float* a, const float* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!same(a[i], b[i])) std::abort();
}

#endif
