// Edge cases of both exports, as tables: each row names what it checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bits.h"
#include "kestravane.h"
#include "oscillator.h"
#include "reference.h"
#include "series.h"

namespace kestravane::test {
namespace {

// Fills output arrays before a call. It is neither zero nor NaN, so an element the export left
// unwritten fails the zero and NaN checks below.
constexpr float kSentinel = -12345.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> high_pass(const std::vector<float>& x, int32_t period) {
  std::vector<float> y(x.size(), kSentinel);
  HighPass(x.data(), period, static_cast<int32_t>(x.size()), y.data());
  return y;
}

// Takes the short period and the ratio, as the export does, whereas reference_oscillator takes the
// long period and then the short one: (5, 2) here matches (10, 5) there.
std::vector<float> oscillator(const std::vector<float>& x, int32_t short_period, int32_t ratio) {
  std::vector<float> y(x.size(), kSentinel);
  Kestravane(x.data(), short_period, ratio, static_cast<int32_t>(x.size()), y.data());
  return y;
}

bool all_of(const std::vector<float>& y, size_t from, size_t to, bool (*test)(float)) {
  for (size_t i = from; i < to; ++i)
    if (!test(y[i])) return false;
  return true;
}
bool is_nan(float v) { return std::isnan(v); }
bool is_not_finite(float v) { return !std::isfinite(v); }
bool is_finite(float v) { return std::isfinite(v); }
// Compares bits, as -0.0 == 0.0 would let a negative zero through.
bool is_positive_zero(float v) { return bits(v) == 0; }

std::vector<float> with(std::vector<float> x, size_t at, float value) {
  x[at] = value;
  return x;
}

// Counts below 1 touch nothing; counts 1 to 4 write that many zeros and read
// nothing (a null input would fault); count 5 is d * G after four zeros.
TEST(HighPass, ShortCounts) {
  for (int32_t count : {-2, -1, 0, 1, 2, 3, 4}) {
    // Six slots leave two past the largest count, so an overrun shows: at count 3, slots 0 to 2
    // must be +0 and slots 3 to 5 still the sentinel.
    std::vector<float> y(6, kSentinel);
    HighPass(nullptr, 10, count, y.data());
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(bits(y[i]), bits(i < count ? 0.0f : kSentinel)) << "count " << count << " [" << i << "]";
  }
  const std::vector<float> x = {9.0f, 7.0f, 1.5f, 2.25f, 4.0f};
  const ReferenceCoefficients c = reference_coefficients(7);
  // The first two inputs take no part. Here d = (4 - 4.5) + 1.5 = 1, so the fifth output is the
  // gain itself, rounded once from double to single.
  const float d = (4.0f - (2.25f + 2.25f)) + 1.5f;
  const std::vector<float> want = {0, 0, 0, 0, static_cast<float>(static_cast<double>(d) * c.g)};
  EXPECT_TRUE(same_series(high_pass(x, 7), want));
}

TEST(HighPass, Edges) {
  const std::vector<float> walk = random_walk(7, 300);
  std::vector<float> line(64);
  // Quarters up to 18.75 are exact in single precision, so the second differences are truly zero
  // and not merely small.
  for (size_t i = 0; i < line.size(); ++i) line[i] = 3.0f + 0.25f * static_cast<float>(i);
  std::vector<float> alternating(400);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) ? -1.0f : 1.0f;
  std::vector<float> integers(12);
  for (size_t i = 0; i < integers.size(); ++i)
    integers[i] = static_cast<float>((static_cast<int>(i * 37) % 23) - 11);

  struct Row {
    const char* checks;
    std::function<bool(void)> holds;
  } rows[] = {
      {"constant series gives +0 everywhere",
       [&] { return all_of(high_pass(std::vector<float>(50, 1.7e38f), 10), 0, 50, is_positive_zero); }},
      {"series with zero second differences gives +0 everywhere",
       [&] { return all_of(high_pass(line, 10), 0, line.size(), is_positive_zero); }},
      {"period 0 gives zeros, then NaN from index 4",
       [&] {
         const auto y = high_pass(walk, 0);
         return all_of(y, 0, 4, is_positive_zero) && all_of(y, 4, y.size(), is_nan);
       }},
      {"alternating +1/-1 settles to exactly +1/-1 at period 10",
       [&] {
         const auto y = high_pass(alternating, 10);
         // The start from zeros leaves a transient that has to shrink below rounding before exact
         // equality can hold, hence the first 300 values are passed over.
         for (size_t i = 300; i < y.size(); ++i)
           if (y[i] != alternating[i]) return false;
         return true;
       }},
      {"period 2147483647 takes away the line through x[2], x[3]",
       [&] {
         const auto y = high_pass(integers, 2147483647);
         for (size_t i = 4; i < y.size(); ++i) {
           // The series starts -11, 3, -6, 8, -1, so the slope is 8 - (-6) = 14, the line stands
           // at 22 for index 4 and the output expected there is -1 - 22 = -23. Small integers keep
           // all of this exact.
           const float slope = integers[3] - integers[2];
           const float on_line = integers[3] + slope * static_cast<float>(i - 3);
           if (bits(y[i]) != bits(integers[i] - on_line)) return false;
         }
         return true;
       }},
      {"negative period grows without bound into infinity or NaN",
       [&] {
         // A negative period makes K1 / p positive, so the radius exceeds 1 and the fed-back
         // outputs grow.
         const auto y = high_pass(impulse(3000, 10), -10);
         return std::fabs(y[100]) > std::fabs(y[50]) && !std::isfinite(y.back());
       }},
      {"NaN at index 7 leaves indices below 7 and makes every later value NaN",
       [&] {
         const auto y = high_pass(with(walk, 7, kNaN), 10);
         return same_series(y.data(), high_pass(walk, 10).data(), 7) && all_of(y, 7, y.size(), is_nan);
       }},
      {"NaN at index 2 makes every value from index 4 NaN",
       [&] {
         const auto y = high_pass(with(walk, 2, kNaN), 10);
         return all_of(y, 0, 4, is_positive_zero) && all_of(y, 4, y.size(), is_nan);
       }},
      {"infinity at index 9 makes every value from 9 on infinite or NaN",
       [&] {
         const auto y = high_pass(with(walk, 9, -kInf), 10);
         return same_series(y.data(), high_pass(walk, 10).data(), 9) && all_of(y, 9, y.size(), is_not_finite);
       }},
      {"above half the largest float at index 20 overflows when doubled at 21",
       [&] {
         // x[i] enters output i once and output i + 1 doubled: 0.6 of the largest float is finite
         // at 20, but 1.2 of it is infinite at 21. Output 3, which would double x[2], is a fixed
         // zero, which is why the next row stays finite.
         const auto y = high_pass(with(walk, 20, 0.6f * FLT_MAX), 10);
         return all_of(y, 0, 21, is_finite) && all_of(y, 21, y.size(), is_not_finite);
       }},
      {"index 2 is never doubled: a value above half the largest float stays finite",
       [&] { return all_of(high_pass(with(walk, 2, 0.6f * FLT_MAX), 10), 0, walk.size(), is_finite); }},
  };
  for (const Row& row : rows) EXPECT_TRUE(row.holds()) << row.checks;
}

TEST(Kestravane, Edges) {
  const std::vector<float> walk = random_walk(11, 300);
  // The scale is taken from the first 100 differences. A series flat through index 120 makes them
  // all zero, the sum of squares is 0 and the mean square falls back to 1, so the output is not
  // scaled.
  std::vector<float> late_change(300, 50.0f);
  for (size_t i = 121; i < late_change.size(); ++i) late_change[i] = 50.0f + static_cast<float>(i % 7);
  std::vector<float> tiny = random_walk(12, 300, 0.0, 1.0);
  // A difference near 2^-88 squares to about 2^-176, far under the smallest single, 2^-149, so the
  // squares round to zero.
  for (float& v : tiny) v = std::ldexp(v, -90);

  auto difference = [](const std::vector<float>& x, int32_t long_period, int32_t short_period) {
    const auto l = reference_high_pass(x, long_period);
    const auto s = reference_high_pass(x, short_period);
    std::vector<float> d(x.size());
    for (size_t i = 0; i < x.size(); ++i) d[i] = l[i] - s[i];
    return d;
  };

  // In the clamping rows the reference is handed the long period already clamped: 100000 x 100000
  // is 10^10, above 2147483647.
  struct Row {
    const char* checks;
    std::function<bool(void)> holds;
  } rows[] = {
      {"ratio 1 gives +0 everywhere",
       [&] { return all_of(oscillator(walk, 12, 1), 0, walk.size(), is_positive_zero); }},
      {"a series flat through index 120 gives the unscaled difference",
       [&] { return same_series(oscillator(late_change, 8, 3), difference(late_change, 24, 8)); }},
      {"differences whose squares underflow give the unscaled difference",
       [&] { return same_series(oscillator(tiny, 8, 3), difference(tiny, 24, 8)); }},
      {"squares that overflow give zeros with the sign of the difference",
       [&] {
         // At index 50 the spike falls among the first 100 differences and its square is far
         // beyond the single range, so the mean square is infinite. Finite differences scaled by
         // that become zeros, those before the spike included; an infinite or NaN difference gives
         // NaN.
         const auto x = with(walk, 50, 1e25f);
         const auto y = oscillator(x, 8, 3);
         const auto d = difference(x, 24, 8);
         for (size_t i = 0; i < x.size(); ++i) {
           // The sign needs its own comparison, since -0.0 equals 0.0.
           const bool ok = std::isnan(d[i]) || std::isinf(d[i])
                               ? std::isnan(y[i])
                               : y[i] == 0.0f && std::signbit(y[i]) == std::signbit(d[i]);
           if (!ok) return false;
         }
         return true;
       }},
      {"NaN among the first 100 differences makes every value NaN, the first four too",
       [&] { return all_of(oscillator(with(walk, 50, kNaN), 8, 3), 0, walk.size(), is_nan); }},
      {"NaN at index 120 leaves earlier values and makes later ones NaN",
       [&] {
         // Index 120 lies past the 100 differences that set the scale, so unlike in the row above
         // the NaN cannot reach earlier values.
         const auto y = oscillator(with(walk, 120, kNaN), 8, 3);
         return same_series(y.data(), oscillator(walk, 8, 3).data(), 120) &&
                all_of(y, 120, y.size(), is_nan);
       }},
      {"short period 0 gives NaN everywhere",
       [&] { return all_of(oscillator(walk, 0, 3), 0, walk.size(), is_nan); }},
      {"a long period above the int32 range is clamped to 2147483647",
       [&] { return same_series(oscillator(walk, 100000, 100000), reference_oscillator(walk, 2147483647, 100000)); }},
      {"a long period below the int32 range is clamped to -2147483648",
       [&] { return same_series(oscillator(walk, -100000, 100000), reference_oscillator(walk, INT32_MIN, -100000)); }},
      {"a ratio below 1 is still the filter at the product minus the one at the short period",
       [&] { return same_series(oscillator(walk, 20, -1), reference_oscillator(walk, -20, 20)); }},
      {"a series of 50 is normalised by the mean square of its 50 differences",
       [&] {
         const std::vector<float> x(walk.begin(), walk.begin() + 50);
         return same_series(oscillator(x, 5, 2), reference_oscillator(x, 10, 5));
       }},
  };
  for (const Row& row : rows) EXPECT_TRUE(row.holds()) << row.checks;

  for (int32_t count : {-2, -1, 0}) {
    std::vector<float> y(4, kSentinel);
    Kestravane(nullptr, 10, 2, count, y.data());
    EXPECT_TRUE(all_of(y, 0, 4, [](float v) { return bits(v) == bits(kSentinel); })) << count;
  }
}

TEST(Normaliser, SquaresAreRoundedToSingleBeforeTheyAreSummed) {
  // Its square is a little over 2^-150 * (1 + 2^-22), just above half the smallest subnormal
  // 2^-149, so it rounds up, where 2^-75 itself is a tie and goes to zero.
  const float just_above = std::nextafter(0x1p-75f, 1.0f);
  struct Row {
    const char* checks;
    std::vector<float> difference;
    double q, m;
  } rows[] = {
      {"all zero: m stays 1", std::vector<float>(100, 0.0f), 0.0, 1.0},
      {"2^-75 squares to 2^-150, a tie that rounds to zero", std::vector<float>(100, 0x1p-75f), 0.0, 1.0},
      {"just above 2^-75 squares to the smallest subnormal",
       with(std::vector<float>(100, 0.0f), 60, just_above), 0x1p-149, 0x1p-149 / 100.0},
      {"2^64 squares to infinity", with(std::vector<float>(100, 1.0f), 99, 0x1p64f), HUGE_VAL, HUGE_VAL},
      {"only the first 100 differences count",
       with(std::vector<float>(150, 0.0f), 100, 5.0f), 0.0, 1.0},
      {"the square of 1 + 2^-12 is rounded to single before widening",
       std::vector<float>(100, 1.0f + 0x1p-12f),
       100.0 * static_cast<double>((1.0f + 0x1p-12f) * (1.0f + 0x1p-12f)),
       static_cast<double>((1.0f + 0x1p-12f) * (1.0f + 0x1p-12f))},
      {"3 values of 2: Q = 12, m = 4", std::vector<float>(3, 2.0f), 12.0, 4.0},
  };
  // In the 1 + 2^-12 row the exact square is 1 + 2^-11 + 2^-24. Single precision drops the last
  // term; squares widened to double first would keep it and change Q.
  for (const Row& row : rows) {
    const int32_t count = static_cast<int32_t>(row.difference.size());
    const double q = sum_of_squares(row.difference.data(), count);
    EXPECT_EQ(bits(q), bits(row.q)) << row.checks << ": Q " << describe(q);
    EXPECT_EQ(bits(mean_square(q, count)), bits(row.m)) << row.checks << ": m " << describe(mean_square(q, count));
  }
  // NaN is checked apart from the table, whose bit comparison would depend on the NaN's payload.
  EXPECT_TRUE(std::isnan(mean_square(sum_of_squares(with(std::vector<float>(100, 1.0f), 3, kNaN).data(), 100), 100)));
}

TEST(Oscillator, LongPeriodAndScratchSizeCannotOverflow) {
  struct Row {
    int32_t short_period, ratio, product;
  } products[] = {{10, 2, 20}, {-7, 3, -21}, {65536, 32768, INT32_MAX}, {-65536, 32768, INT32_MIN},
                  {INT32_MIN, -1, INT32_MAX}, {INT32_MIN, 1, INT32_MIN}, {46341, 46340, 2147441940}};
  // 65536 x 32768 is 2^31, one above INT32_MAX, and is clamped; its negative is exactly INT32_MIN
  // and needs no clamping. 46341 x 46340 = 2147441940 just fits.
  for (const Row& row : products)
    EXPECT_EQ(long_period(row.short_period, row.ratio), row.product)
        << row.short_period << " x " << row.ratio;

  // A negative count yields the largest size_t, a size no allocation can meet, rather than a small
  // wrapped one.
  EXPECT_EQ(scratch_bytes(-1), SIZE_MAX);
  EXPECT_EQ(scratch_bytes(INT32_MIN), SIZE_MAX);
  EXPECT_EQ(scratch_bytes(0), 0u);
  EXPECT_EQ(scratch_bytes(25), 100u);
  // With a 32-bit size_t, 2^30 floats need 2^32 bytes, which would wrap to 0; with 64 bits even
  // the largest count fits.
  if (sizeof(size_t) == 4)
    EXPECT_EQ(scratch_bytes(1 << 30), SIZE_MAX);
  else
    EXPECT_EQ(scratch_bytes(INT32_MAX), static_cast<size_t>(INT32_MAX) * 4);
}

}  // namespace
}  // namespace kestravane::test
