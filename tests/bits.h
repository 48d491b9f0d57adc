// Bit-pattern comparison of series, for tests. Two values agree when their bit
// patterns are equal, or when both are NaN (NaN payloads are not fixed).
#ifndef KESTRAVANE_TESTS_BITS_H
#define KESTRAVANE_TESTS_BITS_H

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestravane::test {

inline uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
inline uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

inline bool same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}
inline bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

inline std::string describe(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (0x%08x)", v, bits(v));
  return text;
}
inline std::string describe(double v) {
  char text[80];
  std::snprintf(text, sizeof text, "%.17g (0x%016llx)", v,
                static_cast<unsigned long long>(bits(v)));
  return text;
}

// Checks two series bit for bit and reports the first few mismatches in hex.
inline ::testing::AssertionResult same_series(const float* actual, const float* expected,
                                              size_t count) {
  size_t mismatches = 0;
  std::string report;
  for (size_t i = 0; i < count; ++i) {
    if (same(actual[i], expected[i])) continue;
    if (++mismatches <= 5)
      report += "\n  [" + std::to_string(i) + "] got " + describe(actual[i]) + ", want " +
                describe(expected[i]);
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << mismatches << " of " << count << " values differ:" << report;
}

inline ::testing::AssertionResult same_series(const std::vector<float>& actual,
                                              const std::vector<float>& expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "length " << actual.size() << ", want " << expected.size();
  return same_series(actual.data(), expected.data(), actual.size());
}

}  // namespace kestravane::test

#endif
