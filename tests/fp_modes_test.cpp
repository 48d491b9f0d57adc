// The caller's floating-point modes. Under each rounding mode, and with
// flush-to-zero and denormals-are-zero set, both exports must finish on a
// corpus of series and settings (the coefficients' exp and cos too, which are
// written for round to nearest), touch nothing outside the arrays (guarded
// pages), and leave the modes exactly as they found them. Bit-exact results
// are promised for the default modes only, so the results are not compared.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "guarded.h"
#include "kestravane.h"
#include "series.h"

namespace kestravane::test {
namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
// The control bits only (rounding, masks, FTZ, DAZ): arithmetic sets the
// sticky status flags as IEEE 754 says, and those are the caller's to read.
unsigned control_word() { return _mm_getcsr() & ~0x3Fu; }
void set_control_word(unsigned w) { _mm_setcsr((_mm_getcsr() & 0x3Fu) | w); }
#else
unsigned control_word() { return 0; }
void set_control_word(unsigned) {}
#endif

std::vector<std::vector<float>> corpus() {
  std::vector<std::vector<float>> series;
  series.push_back(random_walk(1, 400));
  series.push_back(random_walk(2, 130, 0.0, 1e-40));  // subnormal values
  series.push_back(random_walk(3, 150, 1e38, 1e36));  // near the top of the range
  std::vector<float> odd = random_walk(4, 200);
  odd[50] = std::numeric_limits<float>::quiet_NaN();
  odd[120] = std::numeric_limits<float>::infinity();
  series.push_back(odd);
  series.push_back(random_walk(5, 3));
  return series;
}

TEST(FloatingPointModes, ExportsFinishStayInBoundsAndLeaveTheModes) {
  struct Mode {
    const char* name;
    int rounding;
    bool flush;
  } modes[] = {{"to nearest", FE_TONEAREST, false},
               {"upward", FE_UPWARD, false},
               {"downward", FE_DOWNWARD, false},
               {"toward zero", FE_TOWARDZERO, false},
               {"to nearest, flush-to-zero and denormals-are-zero", FE_TONEAREST, true}};
  const int32_t periods[] = {0, 1, 2, 3, 5, 6, 10, 77, 12345, 2147483647, -1, -10, INT32_MIN};
  const int32_t settings[][2] = {{10, 2}, {1, 1}, {3, 7}, {100000, 100000}, {0, 4}, {-5, 3}};

  const unsigned default_word = control_word();
  for (const Mode& mode : modes) {
#if !(defined(__x86_64__) || defined(__i386__))
    if (mode.flush) continue;
#endif
    SCOPED_TRACE(mode.name);
    ASSERT_EQ(std::fesetround(mode.rounding), 0);
    if (mode.flush) set_control_word(control_word() | kFlushToZero | kDenormalsAreZero);
    const unsigned word = control_word();
    int calls = 0;
    for (const std::vector<float>& x : corpus()) {
      const auto n = static_cast<int32_t>(x.size());
      const Placement placement = calls % 2 ? Placement::against_lower_guard : Placement::against_upper_guard;
      for (int32_t p : periods) {
        GuardedSeries input(n, n > 4 ? 2 : n, placement), output(n, 0, placement);
        input.fill(x);
        HighPass(input.data(), p, n, output.data());
        EXPECT_EQ(std::fegetround(), mode.rounding) << "HighPass period " << p;
        EXPECT_EQ(control_word(), word) << "HighPass period " << p;
        ++calls;
      }
      for (const auto& s : settings) {
        GuardedSeries input(n, 0, placement), output(n, 0, placement);
        input.fill(x);
        Kestravane(input.data(), s[0], s[1], n, output.data());
        EXPECT_EQ(std::fegetround(), mode.rounding) << "Kestravane " << s[0] << " x " << s[1];
        EXPECT_EQ(control_word(), word) << "Kestravane " << s[0] << " x " << s[1];
        ++calls;
      }
    }
    set_control_word(default_word);
    std::fesetround(FE_TONEAREST);
  }
}

}  // namespace
}  // namespace kestravane::test
